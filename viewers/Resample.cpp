/*
 * Lists a recording's rate segments as text and decides whether a new sampling frequency can be
 * used. CheckNewFrequency parses the text, lets ResampledCount turn the frequency into a sample
 * count and ResampleBytes turn that into memory, then compares both with their limits. The memory
 * limit comes from the caller, and AvailableMemory can supply it.
 */
#include "Resample.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "AsciiText.h"
#include "DotNumber.h"
#include "Harmonics.h"

namespace corvanta {

namespace {

std::string FreqText(double f, char sep) { return FloatToStrGeneral(f, 15, 0, sep); }

}  // namespace

std::vector<TRateRow> RateListRows(const TRateList& rates, char sep) {
  std::vector<TRateRow> rows;
  for (int i = 0; i < rates.Count(); ++i) {
    const TRateDescr& r = *rates.Items(i);
    // A segment of rate zero is listed with duration 0, as its samples have no spacing in time.
    const double len = r.Freq != 0 ? r.GetTimeLen() : 0;
    rows.push_back({std::to_string(i + 1), FreqText(r.Freq, sep), std::to_string(r.GetSamplCnt()),
                    FormatFloat(len, 0, 5, sep)});
  }
  if (rates.Count() > 1)
    rows.push_back({"S.", "", std::to_string(rates.GetProbCnt()), FormatFloat(rates.GetTotalTime(), 0, 5, sep)});
  return rows;
}

double LargestFrequency(const TRateList& rates) {
  double f = 0;
  for (int i = 0; i < rates.Count(); ++i) f = std::max(f, rates.Items(i)->Freq);
  return f;
}

// 1000 samples at 1000 Hz and 500 at 250 Hz span 3 s, so 2000 Hz gives 6000. The small addend
// keeps a product rounded to just under 6000 from dropping to 5999.
double ResampledCount(const TRateList& rates, double freq) {
  double span = 0;
  for (int s = 0; s < rates.Count(); ++s)
    if (rates.Items(s)->Freq != 0) span += rates.Items(s)->GetSamplCnt() / rates.Items(s)->Freq;
  return std::floor(span * freq + 1e-9);
}

// Two analog channels held as doubles and three digital ones take 24 + 16 + 3 = 43 bytes a sample.
double ResampleBytes(const TComtradeEx& c, double count) {
  double perSample = 8 + 8 + 8;  // time and sample-number arrays, the work buffer
  for (const TAnalogDescr* a : c.AnList()) perSample += a->MemMode() == mmDOUBLE ? 8 : sizeof(int32_t);
  perSample += c.CyfList().Count();
  return perSample * count;
}

// freq is written only on Ok. The limits are compared as doubles, so a huge count is refused
// before it is converted to an integer.
TNewFreqCheck CheckNewFrequency(const TComtradeEx& c, const std::string& text, char sep, uint64_t available,
                                double& freq) {
  double f = 0;
  if (!TryTextToFloat(TrimText(text), sep, f) || !std::isfinite(f) || !(f > 0)) return TNewFreqCheck::NotANumber;
  const double count = ResampledCount(c.RateList(), f);
  if (count > double(INT32_MAX) || ResampleBytes(c, count) > double(available)) return TNewFreqCheck::TooLarge;
  freq = f;
  return TNewFreqCheck::Ok;
}

// The kernel's figure is in kB. Without it the free pages are counted; if that fails too, the
// largest value is returned, which in effect lifts the memory limit.
uint64_t AvailableMemory() {
  std::ifstream in("/proc/meminfo");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string key;
    uint64_t kb = 0;
    if (s >> key >> kb && key == "MemAvailable:") return kb * 1024;
  }
  const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : UINT64_MAX;
}

}  // namespace corvanta
