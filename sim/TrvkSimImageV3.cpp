/*
 * Builds version-3 recording images and fills a simulated recorder with them from a folder of
 * COMTRADE sets. An image is a 184-byte header, a 132-byte head and samples per channel, and eight
 * closing bytes. Seeding offers each readable set to the device's memory, then puts it under
 * another number on drive B: and, when a folder is named, writes the same bytes there for FTP.
 */
#include "TrvkSimImageV3.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "TrvkSimBytes.h"
#include "TrvkSimEvDevice.h"
#include "TrvkSimSet.h"

namespace corvanta::sim {

namespace {

using trvkbytes::Be16;
using trvkbytes::Be32;
using trvkbytes::Samples;
using trvkbytes::Text;
using trvkbytes::WithFormatText;

// kSign stands at byte 4 of the image, behind the size; the other two open a channel's head and
// tell its kind.
constexpr uint32_t kSign = 0x2537AC22, kAnalog = 0x2537AC56, kBinary = 0x2537AC44;

void BeFloat(std::vector<uint8_t>& b, size_t at, float v) { Be32(b, at, std::bit_cast<uint32_t>(v)); }

void AddChannelHead(std::vector<uint8_t>& b, const TrvkV3Channel& c) {
  const size_t at = b.size();
  b.resize(at + 132, 0);
  Be32(b, at, c.Analog ? kAnalog : kBinary);
  Be32(b, at + 4, c.Flags);
  Be16(b, at + 8, c.Number);
  Be16(b, at + 10, uint16_t(c.Offset));
  // These run from Range at 12 to PriHigh at 32. Bytes 36 to 43 stay zero, and Factor stands apart
  // at 44.
  const float f[] = {c.Range, c.Multip, c.SecLow, c.SecHigh, c.PriLow, c.PriHigh};
  for (size_t i = 0; i < 6; ++i) BeFloat(b, at + 12 + 4 * i, f[i]);
  BeFloat(b, at + 44, c.Factor);
  Text(b, at + 48, c.Name, 6);
  Text(b, at + 54, c.Descr, 64);
  Text(b, at + 118, c.UnitSec, 6);
  Text(b, at + 124, c.UnitPri, 6);
}

}  // namespace

std::vector<uint8_t> TrvkV3Image::Bytes() const {
  std::vector<uint8_t> b(184, 0);
  Be32(b, 4, kSign);
  Be32(b, 20, Number);
  Be16(b, 24, Year);
  b[26] = Month;
  b[27] = Day;
  b[28] = Hour;
  b[29] = Minute;
  b[30] = Second;
  Be16(b, 32, MilliSecond);
  Be32(b, 52, Serial);
  Be32(b, 60, Pre);
  Be32(b, 64, Post);
  Be32(b, 68, Rate);
  Text(b, 80, Station, 79);
  Be16(b, 162, Cause);
  Be32(b, 164, Param);
  const size_t n = size_t(Pre) + Post;
  for (const TrvkV3Channel& c : Channels) {
    AddChannelHead(b, c);
    Samples(b, c.Analog, c.Words, c.Bits, n);
  }
  // The eight zero bytes behind the last block count towards the size: an image without channels
  // says 192.
  b.resize(b.size() + 8, 0);
  Be32(b, 0, uint32_t(b.size()));
  return b;
}

// Unlike version 2, no offset is taken off: range 200, multiplier and factor 1 and word 8192 give
// 100.
double TrvkV3Image::Value(const TrvkV3Channel& c, int16_t Word) {
  return double(c.Range) * c.Multip * c.Factor * std::clamp<int32_t>(Word, -16383, 16383) / 16384.0;
}

std::vector<uint8_t> TrvkV3CardFile(const std::vector<uint8_t>& image) {
  return WithFormatText("[Trvk FORMAT 1.3S  ]", image);
}

// Image stays unchanged when the set cannot be read; otherwise fields not set here keep the
// caller's values. The set's unit goes to the primary side only.
bool TrvkV3ImageFromComtrade(const std::string& CfgFile, uint32_t Number, size_t MaxSamples, TrvkV3Image& Image,
                             std::string& Error) {
  TrvkSet set;
  if (!ReadTrvkSet(CfgFile, MaxSamples, set, Error)) return false;
  Image.Number = Number;
  Image.Pre = set.Pre;
  Image.Post = set.Post;
  Image.Rate = set.Rate;
  SetTrvkTime(Image, set.Trigger);
  Image.Station = std::move(set.Station);
  Image.Channels.clear();
  uint16_t nr = 0;
  for (TrvkSetAnalog& a : set.Analogs) {
    TrvkV3Channel c;
    c.Number = nr++;
    c.Name = std::move(a.Name);
    c.Descr = std::move(a.Descr);
    c.UnitPri = std::move(a.Unit);
    c.Range = a.Range;
    c.Words = std::move(a.Words);
    Image.Channels.push_back(std::move(c));
  }
  uint16_t input = 0;
  for (TrvkSetBinary& d : set.Binaries) {
    TrvkV3Channel c;
    c.Analog = false;
    // Sixteen inputs share a high byte: input 15 gets 15, input 16 gets 256 and input 35 gets 515.
    // The count covers binary channels only.
    c.Number = uint16_t(256 * (input / 16) + input % 16);
    ++input;
    c.Name = std::move(d.Name);
    c.Descr = std::move(d.Descr);
    c.Bits = std::move(d.Bits);
    Image.Channels.push_back(std::move(c));
  }
  return true;
}

int SeedTrvkEvFromFolder(TrvkEvSimDevice& Dev, const std::string& Folder, const std::string& FtpFolder) {
  namespace fs = std::filesystem;
  const std::vector<fs::path> sets = TrvkSetFiles(Folder);
  {
    // Files() is used under the device's lock, here and in the loop; the inner block releases it
    // before the next call on Dev.
    auto l = Dev.Lock();
    Dev.Files().AddDrive("B:");
  }
  Dev.SetCardState(3);
  int count = 0;
  for (const fs::path& p : sets) {
    TrvkV3Image img;
    std::string error;
    // A fifth of the recording memory at most for a set of a few channels.
    if (!TrvkV3ImageFromComtrade(p.string(), uint32_t(count + 1), 20000, img, error)) {
      std::fprintf(stderr, "devsim: %s\n", error.c_str());
      continue;
    }
    // Only an image that fits the memory is counted; false enters it as not acknowledged.
    if (Dev.AddRecordingV3(img.Bytes(), false)) ++count;
    // The card keeps older recordings under numbers of their own.
    img.Number += 100;
    char name[40];
    // The FTP names below are cut from this one, four digits of the serial number at 6 and four of
    // the recording number at 15, which holds only while the serial number prints as four digits.
    // Recording 1 gives T01_0101 here and R01_0101 there.
    std::snprintf(name, sizeof name, "B:\\RZ_%04u\\T01_%04u.TVK", unsigned(img.Serial), unsigned(img.Number));
    const std::vector<uint8_t> card = TrvkV3CardFile(img.Bytes());
    {
      auto l = Dev.Lock();
      Dev.Files().PutFile(name, card);
    }
    if (!FtpFolder.empty()) {
      // Over FTP the recorder's card names its recordings "R..".
      const fs::path folder = fs::path(FtpFolder) / "B:" / ("RZ_" + std::string(name + 6, 4));
      fs::create_directories(folder);
      std::ofstream(folder / ("R01_" + std::string(name + 15, 4) + ".TVK"), std::ios::binary)
          .write(reinterpret_cast<const char*>(card.data()), std::streamsize(card.size()));
    }
  }
  // Phase voltages on the first eight channels, currents on the next eight, and two
  // inputs of the first card on.
  for (size_t i = 0; i < 16; ++i) Dev.SetAnalogValue(i, i < 8 ? 63.5f + 0.25f * float(i) : 120.0f + 2.0f * float(i));
  // Bits 0 and 2 are the two inputs.
  Dev.SetCardWord(0, 0x0005);
  Dev.SetStatusBlock(0, 12);
  return count;
}

}  // namespace corvanta::sim
