/*
 * Reads a COMTRADE set into the words and bits that a simulated recorder's image holds, and lists
 * the sets of a folder. The sample count and its split at the trigger are settled first, because
 * both kinds of channel are cut to that count. Analog channels are then scaled by their own peaks,
 * and status channels are copied as bits.
 */
#include "TrvkSimSet.h"

#include <algorithm>
#include <cmath>

#include "AsciiText.h"
#include "ComtradeFiles.h"
#include "Cp1250.h"

namespace corvanta::sim {

bool ReadTrvkSet(const std::string& CfgFile, size_t MaxSamples, TrvkSet& Set, std::string& Error) {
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
  // A negative count becomes 0 before the cast, which would otherwise turn it into a huge size.
  const size_t n = std::min<size_t>(size_t(std::max(rec.GetProbCnt(), 0)), MaxSamples);
  const double rate = std::round(rec.RateList().Items(0)->Freq);
  const TObFileParam& fp = rec.FileParam;
  const int64_t before = fp.UsWzwTime.ToMicroseconds() - fp.UsStartPomTime.ToMicroseconds();
  // With 0.1 s before the trigger at 1000 samples per second, Pre is 100. The clamp keeps Pre +
  // Post equal to n when the trigger lies outside the samples taken.
  const int64_t pre = std::clamp<int64_t>(std::llround(double(before) * rate / 1e6), 0, int64_t(n));
  Set.Pre = uint32_t(pre);
  Set.Post = uint32_t(n - size_t(pre));
  Set.Rate = uint32_t(rate);
  Set.Trigger = fp.UsWzwTime;
  Set.Station = Utf8ToCp1250(fp.Station_Name);
  Set.Analogs.clear();
  for (TAnalogDescr* a : rec.AnList()) {
    TrvkSetAnalog c;
    c.Name = Utf8ToCp1250(a->Name());
    c.Descr = Utf8ToCp1250(a->Opis());
    c.Unit = Utf8ToCp1250(a->Units());
    double peak = 0;
    bool exist = false;
    for (size_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(a->GetValue(dmPrimary, int32_t(i), exist)));
    // The largest value takes 16000 of the 16383 counts.
    c.Range = peak > 0 ? float(peak * 16384.0 / 16000.0) : 1.0f;
    for (size_t i = 0; i < n; ++i) {
      const double v = a->GetValue(dmPrimary, int32_t(i), exist);
      // A peak of 100 gives Range 102.4, so that sample becomes word 16000. A missing sample
      // becomes 0.
      c.Words.push_back(exist ? int16_t(std::lround(v * 16384.0 / c.Range)) : 0);
    }
    Set.Analogs.push_back(std::move(c));
  }
  Set.Binaries.clear();
  for (TCyfrDescr* d : rec.CyfList()) {
    TrvkSetBinary c;
    c.Name = Utf8ToCp1250(d->Name());
    c.Descr = Utf8ToCp1250(d->Opis());
    for (size_t i = 0; i < n; ++i) c.Bits.push_back(d->FGetValue(int32_t(i)));
    Set.Binaries.push_back(std::move(c));
  }
  return true;
}

std::vector<std::filesystem::path> TrvkSetFiles(const std::string& Folder) {
  namespace fs = std::filesystem;
  std::vector<fs::path> sets;
  for (const auto& e : fs::directory_iterator(Folder))
    if (e.is_regular_file() && AsciiLowerCase(e.path().extension().string()) == ".cfg") sets.push_back(e.path());
  // The directory iterator promises no order.
  std::sort(sets.begin(), sets.end());
  return sets;
}

}  // namespace corvanta::sim
