// devsim: a generic simulated device for trying the suite by hand. Serves the TCP
// module's protocol and answers discovery on 127.0.0.1 until interrupted.
//   devsim [--port N] [--udp-port N] [--version 1|2|3] [--type NAME] [--id ID]
//          [--mrln FOLDER | --plc FOLDER] [--files FOLDER] [--plx1 N | --qndr N]
//          [--read-delay-ms N] [--archive FOLDER] [--trvk FOLDER [--cfg-level N] | --trvkev ID]
// --mrln and --plc serve a Mrln recorder (or the PLC) whose disturbance recordings are
// the COMTRADE sets of FOLDER (with FOLDER's EVENT.TXT, MEAS.XML and MEAS, when there,
// as its event definitions, measurement definition and data; else built-in ones; and
// FOLDER's CFG.XML, when there, as its configuration, which takes the values sent to it).
// --archive FOLDER adds the COMTRADE sets of FOLDER to that recorder's archive, each in
// the day folder of its trigger time.
// --files puts the files of FOLDER on the device's drives
// as they are (FOLDER/A/EVENT.TXT is A:\EVENT.TXT). --plx1 and --qndr serve an
// earth-fault relay (or a resonance detector) on a pseudo-terminal, to be entered in
// the registry store as port "COM N" (--register-port: devsim enters it itself). --read-delay-ms paces every file read by N ms,
// so a download lasts long enough to watch (or to stop the simulator in its middle).
// --op serves an OP recorder (an older Mrln) whose fault recordings are the COMTRADE
// sets of FOLDER.
// --trvk serves a version-2 Trvk recorder whose memory recordings are made from the
// COMTRADE sets of FOLDER; with python3-pyftpdlib its disk (CHIP.INI and the same
// recordings as disk files) is served by FTP on the port printed as "ftp port N".
// --header-only N adds to its memory, as the newest, recording N as a header alone that
// announces 2,000,000 samples (a damaged header, or a hostile device).
// --trvkev serves a version-3 Trvk recorder (TrvkEV) with the device identifier ID;
// --version chooses its protocol (3: file session on channel 1, 2: none, and with a
// folder and python3-pyftpdlib the card by FTP on the port printed as "ftp port N").
// --cfg-level N makes the version-2 recorder refuse a configuration below level N itself.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>
#include <string>
#include <string_view>

#include "Cp1250.h"
#include "DiscoveryResponder.h"
#include "MrlnSimDevice.h"
#include "MrlnSimService.h"
#include "OpSimDevice.h"
#include "OrxFrame.h"
#include "OrxSimulator.h"
#include "PlxSimDevice.h"
#include "Registry.h"
#include "SimClock.h"
#include "SafeFile.h"
#include "SettingsTools.h"
#include "XObject.h"
#include "SerialPorts.h"
#include "SimPty.h"
#include "FtpServer.h"
#include "TrvkSimDevice.h"
#include "TrvkSimEvDevice.h"
#include "TrvkSimImage.h"
#include "TrvkSimImageV3.h"

using namespace corvanta::sim;

namespace {

bool ParseInt(std::string_view text, int& value) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

constexpr const char* Usage =
    "usage: devsim [--port N] [--udp-port N] [--version 1|2|3] [--type NAME] [--id ID]"
    " [--mrln FOLDER | --plc FOLDER] [--files FOLDER] [--plx1 N | --qndr N] [--register-port]"
    " [--read-delay-ms N] [--archive FOLDER] [--trvk FOLDER [--header-only N] [--cfg-level N] | --trvkev ID]\n"
    "  --mrln FOLDER       a Mrln recorder with the COMTRADE sets of FOLDER as recordings;\n"
    "                      its configuration A:\\CFG.XML is FOLDER's CFG.XML or a built-in\n"
    "                      one, and holds what is written to it\n"
    "  --trvk FOLDER       a version-2 Trvk recorder with the COMTRADE sets of FOLDER as\n"
    "                      recordings; its disk by FTP when python3-pyftpdlib is installed\n"
    "                      (connect with \"OTCP;127.0.0.1;<tcp port>;FTP=<ftp port>\")\n"
    "  --header-only N     with --trvk: recording N too, its header alone, announcing\n"
    "                      2,000,000 samples\n"
    "  --cfg-level N       with --trvk: the recorder itself takes a configuration only\n"
    "                      from level N on (1 OPER, 2 ADMIN, 3 PRODUC) and refuses it\n"
    "                      below, as no permission\n"
    "  --trvkev ID         a version-3 Trvk recorder (device type TrvkEV) named ID; a\n"
    "                      folder instead: recordings in memory and on the card from its\n"
    "                      COMTRADE sets (with --version 2 the card by FTP)\n"
    "  --op FOLDER         an OP recorder with the COMTRADE sets of FOLDER as its fault\n"
    "                      recordings (device type TrvkOP), with a built-in configuration\n"
    "  --read-delay-ms N   answers each file read after N ms (0 to 60000)\n"
    "  --archive FOLDER    with --mrln or --plc: the COMTRADE sets of FOLDER as archived\n"
    "                      recordings, in the day folders of their trigger times\n"
    "  --plx1 N, --qndr N  an earth-fault relay (Plx1) or a resonance detector (Qndr) on a\n"
    "                      pseudo-terminal; devsim prints its path and the registry store\n"
    "                      value that makes it port COM N\n"
    "  --register-port     with --plx1 or --qndr: devsim itself writes that value into the\n"
    "                      registry store and removes it when it ends (SIGINT, SIGTERM);\n"
    "                      values that named COM N before are set aside and put back\n"
    "The suite ships no serial module for the relay and the detector; the test module\n"
    "OrxCom.cmm stands in: copy it from the test folder (build/tests) beside CorvantaV3\n"
    "and connect with \"OrxCom;COM N\" (its port is offered in the connection dialog).\n"
    "Passwords of the recorders (LOGIN): \"oper\" gives OPER, \"admin\" ADMIN and \"prod\"\n"
    "PRODUC; the version-3 Trvk recorder also takes its configuration's operator and\n"
    "administrator passwords. A connection starts without a level: the Mrln, OP and\n"
    "version-3 Trvk recorders take a configuration only from ADMIN on (the version-3\n"
    "service configuration from PRODUC). The recorders' clocks run from the computer's\n"
    "local time.\n";

// The documented passwords and the levels they grant.
constexpr std::pair<const char*, uint16_t> Passwords[] = {{"oper", 1}, {"admin", 2}, {"prod", 3}};

// The registry store value that names the relay's line "COM n", made while devsim runs.
// Values that named that port before are set aside and put back at the end, so a store
// the user keeps loses nothing.
class PortRegistration {
public:
  PortRegistration(std::string path, int com) : FPath(std::move(path)), FCom("COM" + std::to_string(com)) {
    for (const std::string& name : FStore.ValueNames(corvanta::TRegRoot::LocalMachine, corvanta::kSerialCommKey)) {
      std::optional<std::string> value;
      try {
        value = FStore.ReadString(corvanta::TRegRoot::LocalMachine, corvanta::kSerialCommKey, name);
      } catch (const corvanta::ERegistryError&) {
        continue;  // a number names no port
      }
      if (!value || corvanta::SerialPortNumber(*value) != com) continue;
      FSetAside.emplace_back(name, *value);
      FStore.DeleteValue(corvanta::TRegRoot::LocalMachine, corvanta::kSerialCommKey, name);
    }
    FStore.WriteString(corvanta::TRegRoot::LocalMachine, corvanta::kSerialCommKey, FPath, FCom);
  }
  ~PortRegistration() {
    try {
      FStore.DeleteValue(corvanta::TRegRoot::LocalMachine, corvanta::kSerialCommKey, FPath);
      for (const auto& [name, value] : FSetAside)
        FStore.WriteString(corvanta::TRegRoot::LocalMachine, corvanta::kSerialCommKey, name, value);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "devsim: %s\n", e.what());
    }
  }
  PortRegistration(const PortRegistration&) = delete;
  PortRegistration& operator=(const PortRegistration&) = delete;

private:
  corvanta::TRegistryStore FStore = corvanta::Registry();
  std::string FPath, FCom;
  std::vector<std::pair<std::string, std::string>> FSetAside;
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(Usage, stdout);
      return 0;
    }
  }
  int port = 0, udpPort = 0, version = 3;
  std::string type = "SIM", id = "SIM01", mrlnFolder, archiveFolder, opFolder, filesFolder, trvkFolder, trvkevId;
  bool plc = false, registerPort = false;
  int plxCom = 0;
  int readDelayMs = 0;
  int headerOnly = 0;  // a version-2 recording that is its header alone
  int cfgLevel = 0;    // the version-2 recorder's own level for a configuration
  PlxSimDevice::Kind plxKind = PlxSimDevice::Relay;
  for (int i = 1; i < argc; i += 2) {
    std::string_view key = argv[i];
    if (key == "--register-port") {  // the one option without a value
      registerPort = true;
      --i;
      continue;
    }
    if (i + 1 >= argc) {
      std::fputs(Usage, stderr);
      return 2;
    }
    std::string_view value = argv[i + 1];
    bool ok = true;
    if (key == "--port") ok = ParseInt(value, port) && port >= 0 && port <= 65535;
    else if (key == "--udp-port") ok = ParseInt(value, udpPort) && udpPort >= 0 && udpPort <= 65535;
    else if (key == "--version") ok = ParseInt(value, version) && version >= 1 && version <= 3;
    else if (key == "--type") type = value;
    else if (key == "--id") id = value;
    else if (key == "--files") filesFolder = value;
    else if (key == "--archive") archiveFolder = value;
    else if (key == "--trvk") trvkFolder = value;
    else if (key == "--trvkev") ok = !(trvkevId = value).empty();
    else if (key == "--header-only") ok = ParseInt(value, headerOnly) && headerOnly > 0;
    else if (key == "--cfg-level") ok = ParseInt(value, cfgLevel) && cfgLevel >= 1 && cfgLevel <= 3;
    else if (key == "--read-delay-ms") ok = ParseInt(value, readDelayMs) && readDelayMs >= 0 && readDelayMs <= 60000;
    else if (key == "--plx1" || key == "--qndr") {
      ok = ParseInt(value, plxCom) && plxCom >= 1 && plxCom <= 255;
      plxKind = key == "--qndr" ? PlxSimDevice::Detector : PlxSimDevice::Relay;
    }
    else if (key == "--op") opFolder = value;
    else if (key == "--mrln" || key == "--plc") {
      mrlnFolder = value;
      plc = key == "--plc";
    }
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "devsim: bad argument %s %s\n", argv[i], argv[i + 1]);
      return 2;
    }
  }
  if (headerOnly > 0 && trvkFolder.empty()) {
    std::fputs("devsim: --header-only needs --trvk\n", stderr);
    return 2;
  }
  if (cfgLevel > 0 && trvkFolder.empty()) {
    std::fputs("devsim: --cfg-level needs --trvk\n", stderr);
    return 2;
  }
  if (registerPort && plxCom == 0) {
    std::fputs("devsim: --register-port needs --plx1 or --qndr\n", stderr);
    return 2;
  }
  // A mistyped folder would otherwise give a recorder without recordings, which looks
  // like a device that has none.
  std::error_code ec;
  if (!opFolder.empty() && !std::filesystem::is_directory(opFolder, ec)) {
    std::fprintf(stderr, "devsim: no recordings folder %s\n", opFolder.c_str());
    return 2;
  }
  if (!mrlnFolder.empty() && !std::filesystem::is_directory(mrlnFolder, ec)) {
    std::fprintf(stderr, "devsim: no recordings folder %s\n", mrlnFolder.c_str());
    return 2;
  }
  if (!archiveFolder.empty() && (mrlnFolder.empty() || !std::filesystem::is_directory(archiveFolder, ec))) {
    std::fprintf(stderr, "devsim: %s %s\n", mrlnFolder.empty() ? "--archive needs --mrln or --plc, not" : "no archive folder",
                 archiveFolder.c_str());
    return 2;
  }
  if (!trvkFolder.empty() && !std::filesystem::is_directory(trvkFolder, ec)) {
    std::fprintf(stderr, "devsim: no recordings folder %s\n", trvkFolder.c_str());
    return 2;
  }
  if (!filesFolder.empty() && !std::filesystem::is_directory(filesFolder, ec)) {
    std::fprintf(stderr, "devsim: no device files folder %s\n", filesFolder.c_str());
    return 2;
  }

  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // before any thread starts

  try {
    // The recorders' configurations are settings trees that take the values written.
    corvanta::InitXObject();
    corvanta::InitSettingsTools();
    // What a recorder's shell does with LOGIN: the documented passwords are accepted.
    // The level it grants stays with the connection; a wrong password leaves none.
    const auto login = [](SimDevice& d, std::string_view args) {
      const std::vector<std::string> given = SimDevice::SplitShellArgs(args);
      for (const auto& [password, level] : Passwords)
        if (given.size() == 1 && given[0] == password) {
          d.SetLevel(level);
          return SimDevice::ShellAnswer{stOk, "OK"};
        }
      d.SetLevel(0);
      return SimDevice::ShellAnswer{stError, {}};
    };
    MrlnSimDevice mrln(plc);
    // Configuration, event logs and firmware folder of the recorder, with a few events.
    MrlnSimService service(mrln);
    // A history of the hours before the start, as the events window of a real recorder shows.
    const corvanta::TDateTime started = corvanta::LocalNow();
    service.AddPastEvents({1, 2, 3, 4, 5}, started);
    service.AddPastEvents({1}, started, true);
    // Event definitions and measurements: the seed folder's, else built in.
    service.SeedEventsAndMeasurements(mrlnFolder);
    // The configuration: the seed folder's or the built-in one, changed by what is sent.
    const bool seededCfg = !mrlnFolder.empty() && std::filesystem::is_regular_file(mrlnFolder + "/CFG.XML", ec);
    service.SetConfiguration(seededCfg ? corvanta::ReadWholeFile(mrlnFolder + "/CFG.XML")
                                       : MrlnSimService::BuiltInConfiguration());
    mrln.PutFile("A:\\CFG.XML", service.Configuration());  // as built at start-up
    service.ApplyDifferences = MrlnSimService::ApplySettingsDifferences;
    mrln.OnShell("LOGIN", login);
    mrln.NeedsLevel("WRCFG", 2);  // a configuration only from the administrator
    mrln.RunClock();
    SimDevice generic;
    OpSimDevice op;  // its own event logs, with a few events, and its configuration
    op.Service().AddPastEvents({1, 2, 3, 4, 5}, started);
    op.Service().AddPastEvents({1, 3}, started, true);
    op.Service().SetConfiguration(MrlnSimService::BuiltInConfiguration());
    op.PutFile("A:\\CFG.XML", op.Service().Configuration());
    op.Service().ApplyDifferences = MrlnSimService::ApplySettingsDifferences;
    op.OnShell("LOGIN", login);
    op.NeedsLevel("WRCFG", 2);
    op.RunClock();
    TrvkSimDevice trvk;
    std::unique_ptr<TrvkSimDisk> trvkDisk;
    TrvkEvSimDevice trvkev;
    std::unique_ptr<TrvkSimDisk> trvkevCard;
    for (TrvkSimDevice* recorder : {&trvk, static_cast<TrvkSimDevice*>(&trvkev)}) {
      recorder->RunClock();
      for (const auto& [password, level] : Passwords) recorder->SetPassword(password, level);
    }
    // A few events in both logs of the version-3 recorder.
    const std::vector<corvanta::TDateTimeParts> logged = PastMoments(started, 5, 9973),
                                                serviced = PastMoments(started, 3, 23011);
    for (uint16_t code = 1; code <= 5; ++code) trvkev.AddEvent(0, code, logged[code - 1u]);
    const uint16_t serviceCodes[] = {1, 3, 4};
    for (size_t i = 0; i < 3; ++i) trvkev.AddEvent(1, serviceCodes[i], serviced[i]);
    // A folder as the value seeds the recorder's memory and card from its COMTRADE sets.
    if (!trvkevId.empty() && std::filesystem::is_directory(trvkevId)) {
      // Without the file session the recorder's card is reached by FTP.
      if (version <= 2 && FtpServer::Available()) trvkevCard = std::make_unique<TrvkSimDisk>("OuinXW", "K482");
      std::printf("recordings %d\n", SeedTrvkEvFromFolder(trvkev, trvkevId, trvkevCard ? trvkevCard->Folder() : ""));
      if (trvkevCard) std::printf("ftp port %d\n", trvkevCard->Port());
    }
    else if (!trvkevId.empty())
      trvkev.SetDeviceId(trvkevId);
    constexpr uint8_t kTakeConfiguration = 1;  // the version-2 recorder's command
    trvk.SetCommandLevel(kTakeConfiguration, uint16_t(cfgLevel));
    SimDevice& device = !trvkevId.empty() ? trvkev : !trvkFolder.empty() ? trvk : !opFolder.empty() ? op : mrlnFolder.empty() ? generic : mrln;
    if (!mrlnFolder.empty()) std::printf("recordings %d\n", mrln.SeedFromFolder(mrlnFolder));
    if (!archiveFolder.empty()) std::printf("archived %d\n", mrln.SeedArchiveFromFolder(archiveFolder));
    if (!opFolder.empty()) std::printf("recordings %d\n", op.SeedFromFolder(opFolder));
    if (!trvkFolder.empty()) {
      if (FtpServer::Available()) trvkDisk = std::make_unique<TrvkSimDisk>(trvk);
      int seeded = SeedTrvkFromFolder(trvk, trvkFolder, trvkDisk ? trvkDisk->Folder() : "");
      if (headerOnly > 0) {
        TrvkSimDevice::RecHead head;
        head.Number = uint32_t(headerOnly);
        head.Pre = 0;
        head.Post = 2000000;
        seeded += trvk.AddRecording(TrvkSimDevice::HeaderImage(head)) != 0;
      }
      std::printf("recordings %d\n", seeded);
      if (trvkDisk) std::printf("ftp port %d\n", trvkDisk->Port());
    }
    if (!filesFolder.empty()) std::printf("files %d\n", device.PutDriveFiles(filesFolder));
    if (trvkFolder.empty() && trvkevId.empty()) {  // the recorders have their own memory maps
      device.AddMemory(0, 0, 1 << 20, 0);
      device.AddMemory(1, 0, 1 << 16, 0);
    }
    SimOptions options;
    options.ProtocolVersion = version;
    OrxSimulator tcp(device, options, static_cast<uint16_t>(port));
    if (readDelayMs > 0)
      for (uint8_t sub : {corvanta::orx::fsRead, corvanta::orx::fsReadNamed})
        tcp.Inject({SimFault::Delay, corvanta::orx::rqFile, sub, 0, -1, readDelayMs, 0, 0});
    DiscoveryResponder udp(DiscoveryResponder::FoundReply(type, id), static_cast<uint16_t>(udpPort));
    std::printf("tcp port %u\nudp port %u\n", tcp.Port(), udp.Port());
    // The relay or detector: its own device, served on the line's master.
    std::unique_ptr<PlxSimDevice> plx;
    std::unique_ptr<SimPty> line;
    std::unique_ptr<OrxSimulator> serial;
    std::unique_ptr<PortRegistration> registration;
    if (plxCom != 0) {
      plx = std::make_unique<PlxSimDevice>(plxKind);
      plx->SeedSamples();
      plx->RunClock();
      line = std::make_unique<SimPty>();
      serial = std::make_unique<OrxSimulator>(*plx, options);
      serial->ServeStream(line->TakeMaster());
      if (registerPort) registration = std::make_unique<PortRegistration>(line->Path(), plxCom);
      // The entry that names the line "COM n" in the registry store (an ini file).
      std::printf("serial line %s\n%s %s: [HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM] %s=COM%d\n",
                  line->Path().c_str(), registration ? "registered in store" : "registry store",
                  corvanta::TRegistryStore::DefaultFileName().c_str(), line->Path().c_str(), plxCom);
    }
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "devsim: %s\n", e.what());
    return 1;
  }
  return 0;
}
