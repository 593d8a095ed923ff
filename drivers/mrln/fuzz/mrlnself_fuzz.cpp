// Fuzz target of what the Mrln recorder reports about itself, as its driver reads it:
// the status, the software versions, the device information, the signal processor's
// status, both event logs and the event definitions, the measurement definition and
// values, the main and the service configuration, and the firmware table (the version
// file of its firmware folder and the stamps of the firmware files, saved into a package
// that is then compared with the device). The recorder is the simulator's model
// (drivers/recorder/fuzz/RecorderSelfFuzz.h says how the input changes it); every
// answer must be one the program reads, never a crash or a hang.

#include <filesystem>

#include "DriverExports.h"
#include "MrlnDevice.h"
#include "MrlnSimDevice.h"
#include "MrlnSimService.h"
#include "RecorderSelfFuzz.h"
#include "SettingsTools.h"
#include "UserCommands.h"

using namespace corvanta;
using namespace corvanta::fuzz::recorder_self;
namespace fs = std::filesystem;

namespace {

// The recorder as devsim serves it, its clock and events fixed, and the firmware files
// that a package takes from the device by FTP where it lacks them here (none is reached).
struct TRecorder {
  TAnswering<sim::MrlnSimDevice> Dev;
  sim::MrlnSimService Service{Dev};

  TRecorder() {
    Service.SetConfiguration(sim::MrlnSimService::BuiltInConfiguration());
    Dev.PutFile("A:\\CFG.XML", Service.Configuration());
    Service.ApplyDifferences = sim::MrlnSimService::ApplySettingsDifferences;
    Service.SeedEventsAndMeasurements();
    for (uint16_t code = 1; code <= 5; ++code)
      Service.AddEvent(code, "2026-01-01 1" + std::to_string(code) + ":00:00.000");
    Service.AddEvent(3, "2026-01-02 08:00:00.000", true);
    Dev.PutFile("A:\\FIRMWARE\\RSTAC.EXE", "");
    Dev.PutFile("A:\\FIRMWARE\\XLX_BECK.BIN", "");
  }
};

// The firmware: the device's files saved into a package, which is then compared with it.
void Firmware(TRecorderDevice& Dev, TCmdParser& Cmd) {
  const std::string folder = fuzz::FuzzFolder("mrlnselffuzz") + "/package";
  fs::remove_all(folder);
  fs::create_directories(folder);
  Run(Dev, Cmd, TCmdBldr::CommandText("READ_FIRMWARE", folder));
  for (const auto& e : fs::directory_iterator(folder))
    Run(Dev, Cmd, TCmdBldr::CommandText("CHECK_FIRMWARE", e.path().string()));
}

// A firmware image's stamp, as the image files carry it in their first kilobyte.
std::string Stamped(const std::string& Info) {
  return std::string(32, '\xFF') + "Date : 24.01.15 Time : 12:00:00 Ver.003 Rev.012 " + std::string(16, '*') +
         Info + std::string(16 - Info.size() % 16, ' ') + std::string(16, '*');
}

void WriteSeeds(const std::string& Folder) {
  TRecorder r;
  TSeed plain(0, -1, -10);
  ReportPieces(plain, r.Dev);
  plain.Write(Folder, "recorder");

  TSeed firmware(cMend, 2, 3);
  ReportPieces(firmware, r.Dev);
  firmware.Piece(kFile, "A:\\FIRMWARE\\VER.INF",
                 "H:BOOT      =  3.012  2024.01.15 12:00:00 [boot]\r\n"
                 "H:MAIN      =  3.012  2024.01.15 12:00:00 [main]\r\n"
                 "A:RSTAC.EXE =  1.001  2023.06.30 08:00:00\r\n");
  firmware.Piece(kFile, "A:\\FIRMWARE\\BOOT.BIN", Stamped("boot loader"));
  firmware.Piece(kFile, "A:\\FIRMWARE\\MAIN.BIN", Stamped("main program of the recorder"));
  firmware.Piece(kFile, "A:\\FIRMWARE\\RSTAC.EXE",
                 "MZ....VERSION_INFO [1.001 Date:Jun 30 2023 Time:08:00:00 'station']....");
  firmware.Piece(kFile, "A:\\FIRMWARE\\DSP_PRG", Stamped("dsp"));
  firmware.Write(Folder, "firmware");

  // The counters of both logs pointing past what the files hold.
  TSeed counters(cMend, 100000, -50);
  counters.Piece(kAnswer, "EVENTSTATUS", "NR=100000;FILENR=2;POS=900;EVPERFILE=1000;MAXFILENR=3");
  counters.Piece(kAnswer, "REGSTATUS", "NR=70000;POS=65000;EVPERFILE=65536");
  counters.Write(Folder, "counters");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitDriverFramework();
  StartMrlnDriver();
  if (const char* folder = std::getenv("CORVANTA_FUZZ_WRITE_SEEDS")) {
    WriteSeeds(folder);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TRecorder r;
  const TInput in = Place(r.Dev, data, size);
  sim::OrxSimulator sim(r.Dev);
  auto dev = NewDevice<TMrlnDevice>("Mrln", sim);
  Ask(*dev, in, [&](TCmdParser& Cmd) { Firmware(*dev, Cmd); });
  return 0;
}
