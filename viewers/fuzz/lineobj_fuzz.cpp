// Fuzz target of the line-parameter file as the fault-location window reads it (and
// saves it back), and of the locator's result file: any text must give the line, marked
// valid or not, or the results, never a crash. The first byte chooses the file and the
// decimal separator.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "FaultLoc.h"
#include "FuzzFolder.h"

using namespace corvanta;

namespace {

const std::string& Folder() { return fuzz::FuzzFolder("lineobjfuzz"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string file = Folder() + "/line.lin";
  {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data) + 1, static_cast<std::streamsize>(size - 1));
  }
  TFormatSettings fs = DotFormatSettings();
  if (data[0] & 2) fs.DecimalSeparator = ',';
  std::string err;
  if (data[0] & 1) {
    TLocResults results;
    try {
      (void)LoadLocResultsFromFile(file, results, err);
    } catch (const std::exception&) {
    }
    return 0;
  }
  TLineObj line;
  if (line.LoadFromFile(file, fs, err) && line.Valid) (void)line.SaveToFile(Folder() + "/saved.lin", fs);
  return 0;
}
