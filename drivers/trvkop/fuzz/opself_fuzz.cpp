// Fuzz target of what the OP recorder reports about itself, as its driver reads it: the
// status, the software versions, the device information, the signal processor's
// status, both event logs and the event definitions, the measurement definition and
// values, and the main configuration (rebuilt by the recorder when it is missing) and
// the service configuration of its key files. The recorder is the simulator's model
// (drivers/recorder/fuzz/RecorderSelfFuzz.h says how the input changes it); every
// answer must be one the program reads, never a crash or a hang.

#include "DriverExports.h"
#include "OpDevice.h"
#include "OpSimDevice.h"
#include "RecorderSelfFuzz.h"

using namespace corvanta;
using namespace corvanta::fuzz::recorder_self;

namespace {

// The recorder as devsim serves it, its events fixed; its configuration is rebuilt after
// one read that finds none.
struct TRecorder {
  TAnswering<sim::OpSimDevice> Dev;

  TRecorder() {
    Dev.Service().SetConfiguration(sim::MrlnSimService::BuiltInConfiguration());
    Dev.PutFile("A:\\CFG.XML", Dev.Service().Configuration());
    Dev.Service().ApplyDifferences = sim::MrlnSimService::ApplySettingsDifferences;
    for (uint16_t code = 1; code <= 5; ++code)
      Dev.Service().AddEvent(code, "2026-01-01 1" + std::to_string(code) + ":00:00.000");
    Dev.Service().AddEvent(1, "2026-01-02 08:00:00.000", true);
    Dev.Service().AddEvent(3, "2026-01-02 09:00:00.000", true);
    Dev.SetRebuildReads(1);
  }
};

void WriteSeeds(const std::string& Folder) {
  TRecorder r;
  TSeed plain(0, -1, -10);
  ReportPieces(plain, r.Dev);
  plain.Write(Folder, "recorder");

  // No configuration until the recorder builds it; key files with odd lines.
  TSeed keys(cMend, 3, 2);
  ReportPieces(keys, r.Dev);
  keys.Piece(kFile, "A:\\CFG.XML", "");
  keys.Piece(kFile, "A:\\DIGI.KEY", "\"comment\r\n\\IN1\\DESCR=\r\n\\IN1\r\n=\r\n\\\\\\=x\r\n");
  keys.Write(Folder, "keys");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitDriverFramework();
  op::StartOpDriver();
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
  auto dev = NewDevice<op::TOpDevice>("TrvkOP", sim);
  Ask(*dev, in);
  return 0;
}
