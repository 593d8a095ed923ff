#include "TrvkSimImageV3.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Comtrade.h"
#include "ComtradeFiles.h"
#include "Cp1250.h"
#include "IniFile.h"
#include "TrvkSimBytes.h"
#include "TrvkSimEvDevice.h"

namespace corvanta::sim {

namespace {

using trvkbytes::Be16;
using trvkbytes::Be32;
using trvkbytes::Text;

constexpr uint32_t kSign = 0x2537AC22, kAnalog = 0x2537AC56, kBinary = 0x2537AC44;

void BeFloat(std::vector<uint8_t>& b, size_t at, float v) { Be32(b, at, std::bit_cast<uint32_t>(v)); }

void AddChannelHead(std::vector<uint8_t>& b, const TrvkV3Channel& c) {
  const size_t at = b.size();
  b.resize(at + 132, 0);
  Be32(b, at, c.Analog ? kAnalog : kBinary);
  Be32(b, at + 4, c.Flags);
  Be16(b, at + 8, c.Number);
  Be16(b, at + 10, uint16_t(c.Offset));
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
    const size_t at = b.size();
    if (c.Analog) {
      b.resize(at + 2 * n, 0);
      for (size_t i = 0; i < n && i < c.Words.size(); ++i) Be16(b, at + 2 * i, uint16_t(c.Words[i]));
    } else {
      b.resize(at + (n + 15) / 16 * 2, 0);
      for (size_t i = 0; i < n && i < c.Bits.size(); ++i)
        if (c.Bits[i]) b[at + 2 * (i / 16) + (i % 16 < 8 ? 0 : 1)] |= uint8_t(0x80 >> (i % 8));
    }
  }
  b.resize(b.size() + 8, 0);
  Be32(b, 0, uint32_t(b.size()));
  return b;
}

double TrvkV3Image::Value(const TrvkV3Channel& c, int16_t Word) {
  return double(c.Range) * c.Multip * c.Factor * std::clamp<int32_t>(Word, -16383, 16383) / 16384.0;
}

std::vector<uint8_t> TrvkV3CardFile(const std::vector<uint8_t>& image) {
  static constexpr char kText[] = "[Trvk FORMAT 1.3S  ]";
  std::vector<uint8_t> f(20 + image.size());
  std::copy(kText, kText + 20, f.begin());
  std::copy(image.begin(), image.end(), f.begin() + 20);
  return f;
}

bool TrvkV3ImageFromComtrade(const std::string& CfgFile, uint32_t Number, size_t MaxSamples, TrvkV3Image& Image,
                             std::string& Error) {
  if (!FindParser("COMTRADE")) InitComtradeSubsystem();  // a program that never read a set
  TComtrade rec;
  try {
    rec.LoadFromFile(CfgFile);
  } catch (const std::exception& e) {
    Error = e.what();
    return false;
  }
  if (rec.RateList().Count() == 0 || rec.RateList().Items(0)->Freq < 1) {
    Error = "no sampling rate: " + CfgFile;
    return false;
  }
  const size_t n = std::min<size_t>(size_t(std::max(rec.GetProbCnt(), 0)), MaxSamples);
  const double rate = std::round(rec.RateList().Items(0)->Freq);
  const TObFileParam& fp = rec.FileParam;
  const int64_t before = fp.UsWzwTime.ToMicroseconds() - fp.UsStartPomTime.ToMicroseconds();
  const int64_t pre = std::clamp<int64_t>(std::llround(double(before) * rate / 1e6), 0, int64_t(n));
  Image.Number = Number;
  Image.Pre = uint32_t(pre);
  Image.Post = uint32_t(n - size_t(pre));
  Image.Rate = uint32_t(rate);
  const TUsTime& t = fp.UsWzwTime;
  Image.Year = t.Year;
  Image.Month = uint8_t(t.Month);
  Image.Day = uint8_t(t.Day);
  Image.Hour = uint8_t(t.Hour);
  Image.Minute = uint8_t(t.Min);
  Image.Second = uint8_t(t.Sec);
  Image.MilliSecond = uint16_t(t.Mikro / 1000);
  Image.Station = Utf8ToCp1250(fp.Station_Name);
  Image.Channels.clear();
  uint16_t nr = 0;
  for (TAnalogDescr* a : rec.AnList()) {
    TrvkV3Channel c;
    c.Number = nr++;
    c.Name = Utf8ToCp1250(a->Name());
    c.Descr = Utf8ToCp1250(a->Opis());
    c.UnitPri = Utf8ToCp1250(a->Units());
    double peak = 0;
    bool exist = false;
    for (size_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(a->GetValue(dmPrimary, int32_t(i), exist)));
    // The largest value takes 16000 of the 16383 counts.
    c.Range = peak > 0 ? float(peak * 16384.0 / 16000.0) : 1.0f;
    for (size_t i = 0; i < n; ++i) {
      const double v = a->GetValue(dmPrimary, int32_t(i), exist);
      c.Words.push_back(exist ? int16_t(std::lround(v * 16384.0 / c.Range)) : 0);
    }
    Image.Channels.push_back(std::move(c));
  }
  uint16_t input = 0;
  for (TCyfrDescr* d : rec.CyfList()) {
    TrvkV3Channel c;
    c.Analog = false;
    c.Number = uint16_t(256 * (input / 16) + input % 16);
    ++input;
    c.Name = Utf8ToCp1250(d->Name());
    c.Descr = Utf8ToCp1250(d->Opis());
    for (size_t i = 0; i < n; ++i) c.Bits.push_back(d->FGetValue(int32_t(i)));
    Image.Channels.push_back(std::move(c));
  }
  return true;
}

int SeedTrvkEvFromFolder(TrvkEvSimDevice& Dev, const std::string& Folder, const std::string& FtpFolder) {
  namespace fs = std::filesystem;
  std::vector<fs::path> sets;
  for (const auto& e : fs::directory_iterator(Folder))
    if (e.is_regular_file() && AsciiLowerCase(e.path().extension().string()) == ".cfg") sets.push_back(e.path());
  std::sort(sets.begin(), sets.end());
  {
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
    if (Dev.AddRecordingV3(img.Bytes(), false)) ++count;
    // The card keeps older recordings under numbers of their own.
    img.Number += 100;
    char name[40];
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
  Dev.SetCardWord(0, 0x0005);
  Dev.SetStatusBlock(0, 12);
  return count;
}

}  // namespace corvanta::sim
