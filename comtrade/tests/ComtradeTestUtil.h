/*
 * Builds a recording with fixed contents and gives tests plain file access and a place to collect
 * warnings. BuildFixture clears the recording it is given, describes the rate and channels, sizes
 * the buffers and only then stores samples. Its values are spelled out in the tests' expected
 * texts and in the stored fixture file, so changing one here means changing those too.
 */
#pragma once
// Shared helpers of the recording tests: temporary folders, fresh registries,
// message capture and a small recording built in code.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Comtrade.h"
#include "TempFolder.h"
#include "ComtradeFiles.h"

namespace corvanta::test {

using TempDir = ::TempFolder;

// Binary mode keeps line ends exactly as given.
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Messages {
  std::vector<std::string> Lines;
  TMsgOut Out() {
    // The callback holds a pointer to this object, which must stay alive and in place while the
    // callback is used.
    return [this](const std::string& s) { Lines.push_back(s); };
  }
  bool Contains(const std::string& part) const {
    for (const auto& l : Lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

// Fresh registries as a deliverable's start-up makes them.
inline void FreshRegistries() {
  ClearComtradeRegistries();
  InitComtradeSubsystem();
}

// 2 analog and 3 digital channels, 10 samples at 1000 Hz, every field set.
inline void BuildFixture(TComtrade& c) {
  c.Clear();
  c.FileParam.Station_Name = "Stacja Łódź";
  c.FileParam.Rec_Dev_Id = "REJ, 7";
  c.FileParam.Rev_Year = 1999;
  c.FileParam.NominalLineFreq = 50;
  c.FileParam.TimeMultiplier = 1;
  c.FileParam.UsStartPomTime.FromMicroseconds(0);
  c.FileParam.UsStartPomTime.Year = 2024;
  c.FileParam.UsStartPomTime.Month = 3;
  c.FileParam.UsStartPomTime.Day = 7;
  c.FileParam.UsStartPomTime.Hour = 12;
  c.FileParam.UsStartPomTime.Min = 30;
  c.FileParam.UsStartPomTime.Sec = 15;
  c.FileParam.UsStartPomTime.Mikro = 250000;
  c.FileParam.UsWzwTime = c.FileParam.UsStartPomTime;
  // 5 ms after the start, which is sample 5 at 1000 Hz.
  c.FileParam.UsWzwTime.Mikro = 255000;
  TRateDescr* r = c.RateList().AddRate();
  r->Freq = 1000;
  // Must agree with the buffer size set below.
  c.RateList().SetSegmentEnd(0, 10);
  TAnalogDescr* ua = c.AnList().AddSyg(mmINT16);
  ua->SetName("Ua");
  ua->SetPhaseIden("A");
  ua->SetOpis("Linia 1");
  ua->SetUnits("kV");
  ua->Multipl = 0.01;
  ua->Offset = 0;
  ua->RangMin = -32767;
  ua->RangMax = 32767;
  ua->Primary = 110000;
  ua->Secondary = 100;
  ua->PS = svSecoundary;
  ua->PenColor = 255;
  TAnalogDescr* ia = c.AnList().AddSyg(mmINT16);
  ia->SetName("Ia");
  ia->SetPhaseIden("A");
  ia->SetUnits("A");
  ia->Multipl = 0.5;
  ia->Offset = 1.5;
  ia->TimeSkew = 2;
  ia->RangMin = -1000;
  ia->RangMax = 1000;
  ia->Primary = 400;
  ia->Secondary = 5;
  ia->PS = svPrimary;
  ia->SetVisible(false);
  ia->SetUserWaveComment("prąd fazy A");
  for (const char* name : {"Wyl", "Zal", "Pobudzenie"}) c.CyfList().AddSyg()->SetName(name);
  c.CyfList().GetItem(1)->NomState = true;
  c.CyfList().GetItem(2)->IsTrigSrc = true;
  // Comes after all channels are added and before any sample is stored.
  c.FSetBufSize(10);
  for (int i = 0; i < 10; ++i) {
    // Raw values run from -5000 to 4000, crossing zero at sample 5.
    ua->FSetBinValue(i, (i - 5) * 1000);
    // Raw values run from -100 to 233, inside the range of -1000 to 1000.
    ia->FSetBinValue(i, i * 37 - 100);
    c.CyfList().GetItem(0)->FSetValue(i, i >= 4);
    c.CyfList().GetItem(1)->FSetValue(i, i % 2 == 0);
    c.CyfList().GetItem(2)->FSetValue(i, i == 9);
  }
  c.RecAttribs.TrigSrcDescr = "Pobudzenie";
  c.RecAttribs.Komment = "próba";
  c.RecAttribs.ID = 42;
  c.HdrFile = {"Nagłówek rejestracji", "druga linia"};
  c.ValidateData();
}

}  // namespace corvanta::test
