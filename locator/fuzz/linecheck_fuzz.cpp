// Fuzz target of the fault locator's line-parameter file and its checks: any text must
// give the line's constants and channels or one of the checks' errors, never a crash.
// The first byte is the number of analog channels of the recording being located.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzFolder.h"
#include "LocLog.h"
#include "LocatorRun.h"

using namespace corvanta;

namespace {

// The file the text is written to, in the program's scratch folder.
const std::string& LineFile() {
  static const std::string file = fuzz::FuzzFolder("linefuzz") + "/line.lin";
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  {
    std::ofstream f(LineFile(), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
  }
  TLocRun run;
  run.FileChannelCount = data[0];
  TLocLog log;
  try {
    LoadLineParams(run, LineFile(), log);
  } catch (const std::exception&) {
  }
  return 0;
}
