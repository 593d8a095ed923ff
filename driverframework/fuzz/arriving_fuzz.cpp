// Fuzz target of the conversion of a recording as it arrives from a device: any ".cfg"
// and any data, given part by part as the module's transfer gives them and checked
// record by record as the recorder drivers check them, must become a set or fail with
// a reason, never a crash, a hang or memory without bound. A set converted so is the
// one the whole load of the same files followed by its save writes, byte for byte
// (what the record-by-record copy promises), and its data passed the drivers' check of
// the whole file.
//
// The input: a byte of options (bit 0: BINARY data is written, else ASCII; bit 1: the
// set goes under the standard name of its trigger time; bits 4-7: the transfer's part
// length, 1 << (n + 4) bytes), the ".cfg"'s length (2 bytes, big-endian), the ".cfg",
// then the data file.

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "Comtrade.h"
#include "DownloadCheck.h"
#include "FileConwert.h"
#include "FuzzFolder.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

enum : uint8_t { cBinary = 1, cStdName = 2 };

void Check(bool Holds) {
  if (!Holds) __builtin_trap();
}

void Write(const std::string& Path, const std::string& Bytes) {
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << Bytes;
}

std::string Contents(const fs::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files of a folder by name, with their bytes.
std::map<std::string, std::string> Files(const std::string& Folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(Folder)) files[e.path().filename().string()] = Contents(e.path());
  return files;
}

// A fresh folder for one side of the comparison.
std::string Folder(const char* Name) {
  const std::string folder = fuzz::FuzzFolder("arrivingfuzz") + "/" + Name + "/";
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t options = data[0];
  const bool binMode = options & cBinary;
  const bool stdName = options & cStdName;
  const size_t part = size_t(1) << ((options >> 4) + 4);
  const size_t cfgLen = std::min<size_t>((size_t(data[1]) << 8) | data[2], size - 3);
  const std::string cfg(reinterpret_cast<const char*>(data) + 3, cfgLen);
  const std::string dat(reinterpret_cast<const char*>(data) + 3 + cfgLen, size - 3 - cfgLen);

  // As a driver converts it: the ".dat" in parts from the transfer, each part checked.
  const std::string arriving = Folder("arriving");
  Write(arriving + "R00001.cfg", cfg);
  TDatRecordCheck check(arriving + "R00001.cfg");
  size_t at = 0;
  const auto read = [&](char* Buf, size_t Bytes) {
    for (size_t done = 0; done < Bytes;) {
      // The transfer's parts need not meet the records' ends.
      const size_t n = std::min({part, Bytes - done, dat.size() - at});
      if (n == 0) throw Exception("transfer broken off");
      std::memcpy(Buf + done, dat.data() + at, n);
      check.Take(Buf + done, n);
      at += n;
      done += n;
    }
  };
  bool fed = false;
  std::string written, err;
  const bool converted =
      KonwerArrivingComtrade(arriving + "R00001.cfg", binMode, stdName, dat.size(), read, {}, fed, written, err);
  Check(!converted || (fed && !written.empty()));
  if (!converted) return 0;

  // The drivers' check of the whole file passes where the parts passed.
  const std::string whole = Folder("whole");
  Write(whole + "R.cfg", cfg);
  Write(whole + "R.dat", dat);
  try {
    TDatRecordCheck(whole + "R.cfg").CheckFile(whole + "R.dat");
  } catch (const ESpoiltDownload&) {
    Check(false);
  }
  // The whole load and save of the same files writes the same set.
  TComtrade rec;
  rec.LoadFromFile(whole + "R.cfg");
  const std::string saved = Folder("saved");
  SaveComtradeWhole(rec, saved + fs::path(written).filename().string(), binMode, {});
  std::map<std::string, std::string> a = Files(arriving), b = Files(saved);
  Check(a == b);
  return 0;
}
