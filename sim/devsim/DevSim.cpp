// devsim: a generic simulated device for trying the suite by hand. Serves the TCP
// module's protocol and answers discovery on 127.0.0.1 until interrupted.
//   devsim [--port N] [--udp-port N] [--version 1|2|3] [--type NAME] [--id ID]
//          [--mrln FOLDER | --plc FOLDER] [--files FOLDER]
// --mrln and --plc serve a Mrln recorder (or the PLC) whose disturbance recordings are
// the COMTRADE sets of FOLDER. --files puts the files of FOLDER on the device's drives
// as they are (FOLDER/A/EVENT.TXT is A:\EVENT.TXT).
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "DiscoveryResponder.h"
#include "MrlnSimDevice.h"
#include "MrlnSimService.h"
#include "OrxSimulator.h"

using namespace corvanta::sim;

namespace {

bool ParseInt(std::string_view text, int& value) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

constexpr const char* Usage =
    "usage: devsim [--port N] [--udp-port N] [--version 1|2|3] [--type NAME] [--id ID]"
    " [--mrln FOLDER | --plc FOLDER] [--files FOLDER]\n";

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
  std::string type = "SIM", id = "SIM01", mrlnFolder, filesFolder;
  bool plc = false;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view key = argv[i], value = argv[i + 1];
    bool ok = true;
    if (key == "--port") ok = ParseInt(value, port) && port >= 0 && port <= 65535;
    else if (key == "--udp-port") ok = ParseInt(value, udpPort) && udpPort >= 0 && udpPort <= 65535;
    else if (key == "--version") ok = ParseInt(value, version) && version >= 1 && version <= 3;
    else if (key == "--type") type = value;
    else if (key == "--id") id = value;
    else if (key == "--files") filesFolder = value;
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
  if (argc % 2 == 0) {
    std::fputs(Usage, stderr);
    return 2;
  }
  // A mistyped folder would otherwise give a recorder without recordings, which looks
  // like a device that has none.
  std::error_code ec;
  if (!mrlnFolder.empty() && !std::filesystem::is_directory(mrlnFolder, ec)) {
    std::fprintf(stderr, "devsim: no recordings folder %s\n", mrlnFolder.c_str());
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
    MrlnSimDevice mrln(plc);
    // Configuration, event logs and firmware folder of the recorder, with a few events.
    MrlnSimService service(mrln);
    for (int i = 0; i < 5; ++i) service.AddEvent(static_cast<uint16_t>(i + 1), "2026-01-01 00:00:00.000");
    service.AddEvent(1, "2026-01-01 00:00:00.000", true);
    SimDevice generic;
    SimDevice& device = mrlnFolder.empty() ? generic : mrln;
    if (!mrlnFolder.empty()) std::printf("recordings %d\n", mrln.SeedFromFolder(mrlnFolder));
    if (!filesFolder.empty()) std::printf("files %d\n", device.PutDriveFiles(filesFolder));
    device.AddMemory(0, 0, 1 << 20, 0);
    device.AddMemory(1, 0, 1 << 16, 0);
    SimOptions options;
    options.ProtocolVersion = version;
    OrxSimulator tcp(device, options, static_cast<uint16_t>(port));
    DiscoveryResponder udp(DiscoveryResponder::FoundReply(type, id), static_cast<uint16_t>(udpPort));
    std::printf("tcp port %u\nudp port %u\n", tcp.Port(), udp.Port());
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "devsim: %s\n", e.what());
    return 1;
  }
  return 0;
}
