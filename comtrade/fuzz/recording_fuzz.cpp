// Fuzz target of recording detection and loading: any bytes, under any of the
// names the formats look for, must load or fail with an error, never crash,
// hang or take unbounded memory. A loaded recording then goes through the
// statistics and the CSV text.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ComtradeEx.h"
#include "ComtradeFiles.h"
#include "FileFormats.h"
#include "FuzzFolder.h"
#include "Plx1File.h"

using namespace corvanta;

namespace {

std::string g_dir;

void Write(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A .cfg whose data file is read by one of the raw kinds.
std::string RawCfg(const char* kind) {
  std::string s = "Fuzz,OP,1999\r\n6,4A,2D\r\n";
  for (int n : {1, 7, 2, 18}) s += std::to_string(n) + ",A,,,V,0.1,0,0,-32768,32767,1,1,S\r\n";
  s += "112,D,,,0\r\n305,D,,,0\r\n50\r\n1\r\n1000,600\r\n";
  s += "01/02/2024,10:00:00.000000\r\n01/02/2024,10:00:00.100000\r\n";
  return s + kind + "\r\n1\r\n";
}

void Exercise(TComtradeEx& c) {
  if (c.GetProbCnt() == 0 || c.GetProbCnt() > 20000) return;
  try {
    c.ViewParam.SetStart(0);
    c.ViewParam.SetStop(c.RateList().GetTimeLength());
    c.CalcValues();
    int32_t count = 8;
    c.CalcHarmonics(count);
  } catch (const std::exception&) {
  }
  try {
    (void)c.CsvText(false, false, dmPrimary);
  } catch (const std::exception&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = fuzz::FuzzFolder("recordingfuzz");
  InitComtradeSubsystem();
  InitRecorderFormats();
  InitComtradeEx();
  SetPlx1RecordQuery([](const std::string&, const std::string&, std::string& answer) {
    answer = "2";
    return true;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kNames[] = {"r.tvk", "r.svo", "r.bin", "r.txt", "rzkl.dat", "r.zip"};
  const uint8_t mode = data[0] % 9;
  ++data;
  --size;
  TComtradeEx c;
  try {
    if (mode < 6) {
      const std::string name = g_dir + "/" + kNames[mode];
      Write(name, data, size);
      int index = -1;
      if (c.LoadFromFileDetectFormat(name, index, nullptr)) Exercise(c);
      unlink(name.c_str());
    } else if (mode == 8) {
      // A whole COMTRADE set: the first two bytes give the length of the .cfg,
      // the rest is its .dat (ASCII, BINARY or whatever the .cfg names).
      if (size < 2) return 0;
      const size_t cfgLen = std::min<size_t>(size - 2, data[0] | size_t(data[1]) << 8);
      const std::string cfg = g_dir + "/set.cfg", dat = g_dir + "/set.dat";
      Write(cfg, data + 2, cfgLen);
      Write(dat, data + 2 + cfgLen, size - 2 - cfgLen);
      int index = -1;
      if (c.LoadFromFileDetectFormat(cfg, index, nullptr)) Exercise(c);
      unlink(cfg.c_str());
      unlink(dat.c_str());
    } else {
      const std::string cfg = g_dir + "/raw.cfg";
      std::string text = RawCfg(mode == 6 ? "RZK_RAW" : "SLOW_RAW");
      Write(cfg, reinterpret_cast<const uint8_t*>(text.data()), text.size());
      Write(g_dir + "/raw.dat", data, size);
      c.LoadFromFile(cfg, nullptr);
      Exercise(c);
    }
  } catch (const std::exception&) {
  }
  return 0;
}
