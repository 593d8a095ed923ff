#pragma once
// A COMTRADE set read for the simulated Trvk recorders' recording images, which both
// recorder versions quantise the same way; and the sets of a folder.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Comtrade.h"

namespace corvanta::sim {

struct TrvkSetAnalog {
  std::string Name, Descr, Unit;  // code page 1250
  float Range = 1;                // the value of word 16384: the largest value takes 16000
  std::vector<int16_t> Words;     // one per sample
};

struct TrvkSetBinary {
  std::string Name, Descr;  // code page 1250
  std::vector<bool> Bits;   // one per sample
};

struct TrvkSet {
  uint32_t Pre = 0, Post = 0, Rate = 0;  // samples before and from the trigger; per second
  TUsTime Trigger;
  std::string Station;  // code page 1250
  std::vector<TrvkSetAnalog> Analogs;
  std::vector<TrvkSetBinary> Binaries;
};

// The first MaxSamples samples of the COMTRADE set CfgFile, primary values; false with
// Error when the set cannot be read or has no sampling rate.
bool ReadTrvkSet(const std::string& CfgFile, size_t MaxSamples, TrvkSet& Set, std::string& Error);

// The trigger time into a recording header with the fields Year ... MilliSecond.
template <class Head>
void SetTrvkTime(Head& h, const TUsTime& t) {
  h.Year = t.Year;
  h.Month = uint8_t(t.Month);
  h.Day = uint8_t(t.Day);
  h.Hour = uint8_t(t.Hour);
  h.Minute = uint8_t(t.Min);
  h.Second = uint8_t(t.Sec);
  h.MilliSecond = uint16_t(t.Mikro / 1000);
}

// The COMTRADE sets (".cfg", any case) in Folder, in name order.
std::vector<std::filesystem::path> TrvkSetFiles(const std::string& Folder);

}  // namespace corvanta::sim
