/*
 * Loads and saves the .cfg text of a COMTRADE recording. On loading, LoadCfg converts the text to
 * UTF-8, wraps it in a TSourceList and lets LoadCfgLines consume it strictly top to bottom, since
 * the revision, channel counts and rates found early decide how later lines are read. Errors
 * surface as EComtrade carrying the number of the last line read. On saving, PutCfgLines produces
 * the lines in that same order and hands each to a callback, which the StoreCfg overloads use to
 * fill a list, a stream of pieces or one string. A process-wide switch, gOlderCfgRules, changes
 * how a few fields are judged while loading.
 */
#include "ComtradeCfg.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>

#include "ComtradeLang.h"
#include "ComtradeText.h"
#include "FormatText.h"
#include "InputFaults.h"
#include "Round.h"
#include "VkBase.h"

namespace corvanta {

namespace {

// Empty pieces are dropped, so doubled separators collapse: "12::30" split on ':' gives two
// pieces, not three. Line breaks separate whatever seps holds. Callers have to check the number of
// pieces before indexing.
std::vector<std::string> SplitAny(std::string_view s, std::string_view seps) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (seps.find(c) != std::string_view::npos || c == '\r' || c == '\n') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

// An empty text is not a number here, and signs, spaces and decimal points are refused as well.
// The time parsers rely on this to keep negative parts out before converting.
bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A kind of .cfg line: the key of its name and the fields it needs at least.
struct TCfgLine {
  const char* Key;
  size_t Needs;
};
constexpr TCfgLine kHeaderLine{"KEY_CFG_HEADER_LINE", 2};
constexpr TCfgLine kCountLine{"KEY_CFG_COUNT_LINE", 3};
constexpr TCfgLine kDigitalLine{"KEY_CFG_DIGITAL_LINE", 2};
constexpr TCfgLine kRateLine{"KEY_CFG_RATE_LINE", 2};
constexpr TCfgLine kTimeLine{"KEY_CFG_TIME_LINE", 2};
// An analog line has its primary, secondary and P/S fields from the 1997 revision on.
TCfgLine AnalogLine(uint16_t rev) { return {"KEY_CFG_ANALOG_LINE", rev >= 2 ? 13u : 6u}; }

// A field of a .cfg line; a line without it says what it is and how many it needs.
const std::string& Field(const std::vector<std::string>& f, size_t i, TCfgLine line) {
  // The larger of the two numbers is reported, so the message names the full need of the line and
  // not just the field that was missed. An analog line of revision 2 or later with 4 fields fails
  // at index 4 and is told it needs 13, not 5.
  if (i >= f.size()) RaiseComtrade(TooFewText(DfpText(line.Key), TListItems::Fields, f.size(), std::max(line.Needs, i + 1)));
  return f[i];
}

// Values are parsed as 64-bit and narrowed here, so a number too large for a channel index, range
// or sample count raises instead of wrapping round.
int32_t ToInt32(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    RaiseComtrade(OutOfRangeText("", v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  return static_cast<int32_t>(v);
}

// Accepts a range written with a decimal part. The clamp keeps the value inside what a 64-bit
// integer can hold before rounding; ToInt32 then rejects what does not fit 32 bits. 3e9 passes the
// clamp unchanged and is refused there.
int32_t RoundedInt(std::string_view s) { return ToInt32(RoundToInt64(std::clamp(ComStrToFloat(s), -1e18, 1e18))); }

// Just the first character after trimming decides. A blank field counts as 0, whereas a field that
// is absent raises, so callers can pass an index past the end to report a missing state.
bool ReadNominalState(const std::vector<std::string>& f, size_t pos) {
  if (pos >= f.size()) RaiseComtrade("Brak pola \"Nominal state\"");
  std::string v = Trim(f[pos]);
  if (v.empty()) v = "0";
  if (v[0] == '0') return false;
  if (v[0] == '1') return true;
  RaiseComtrade("Zła wartość w polu \"Nominal state\"");
}

// Shared by all loads in the process and read at each point of use, hence atomic; switching it
// during a load affects the rest of that load. It loosens one check (a P/S field not starting with
// S means primary) and tightens two: the rate line without a fixed rate must start with 0, and a
// usable time multiplier is required.
std::atomic<bool> gOlderCfgRules{false};

// Sample rates in Hz a recording may have (0 aside): from one sample in about eleven
// days to a gigahertz.
constexpr double kMinSampleRate = 1e-6;
constexpr double kMaxSampleRate = 1e9;
// The largest time multiplier that keeps a 32-bit time stamp within a finite time.
constexpr double kMaxTimeMultiplier = 1e15;

// Fields 0 to 5 are required in every revision and go through Field; those after them have
// defaults. The channel is added to the list before its remaining fields are parsed, so an error
// further on leaves it there.
void ReadAnalog(TComtrade& c, const std::vector<std::string>& f, uint16_t rev, const TMsgOut& msgOut) {
  const TCfgLine line = AnalogLine(rev);
  TAnalogDescr* a = c.AnList().AddSygNumbered(mmINT16, ToInt32(ComStrToInt(Field(f, 0, line))));
  a->SetName(Field(f, 1, line));
  a->SetPhaseIden(CutChars(Field(f, 2, line), 2));
  a->SetOpis(Field(f, 3, line));
  a->SetUnits(Field(f, 4, line));
  a->Multipl = ComStrToFloat(Field(f, 5, line));
  a->Offset = (f.size() > 6 && !Trim(f[6]).empty()) ? ComStrToFloat(f[6]) : 0;
  a->TimeSkew = f.size() > 7 ? ComStrToFloatDef(f[7], 0) : 0;
  // Without range fields the limits are those of a 16-bit sample, matching the mmINT16 type the
  // channel is created with.
  a->RangMin = f.size() > 8 ? RoundedInt(f[8]) : -32768;
  a->RangMax = f.size() > 9 ? RoundedInt(f[9]) : 32767;
  if (rev >= 2) {
    // Fields 10 to 12 are indexed directly below, so this check has to come first. A zero primary
    // or secondary is merely reported through msgOut and the load goes on.
    if (f.size() < 13) RaiseComtrade("Brak informacji - [Primary/Secoundary]");
    a->Primary = ComStrToFloat(f[10]);
    if (a->Primary == 0) msgOut("Comtrade warning : PrimaryRange=0 for signal " + a->Name());
    a->Secondary = ComStrToFloat(f[11]);
    if (a->Secondary == 0) msgOut("Comtrade warning : SecondaryRange=0 for signal " + a->Name());
    std::string ps = UpperCase(Trim(f[12]));
    if (gOlderCfgRules) {
      a->PS = !ps.empty() && ps[0] == 'S' ? svSecoundary : svPrimary;
      return;
    }
    if (ps.empty()) RaiseComtrade("Błędne informacje [Primary/Secoundary] dozwolone parametry to P lub S");
    if (ps[0] == 'P') {
      a->PS = svPrimary;
    } else if (ps[0] == 'S') {
      a->PS = svSecoundary;
    } else {
      RaiseComtrade("Błędne informacje [Primary/Secoundary] dozwolone parametry to P lub S");
    }
  } else {
    // RangMax and Multipl must already be set, because the fallback is the full-scale value: 32767
    // with a multiplier of 0.01 gives 327.67.
    a->Primary = f.size() > 10 ? ComStrToFloat(f[10]) : a->RangMax * a->Multipl;
    a->Secondary = a->Primary;
    a->PS = svPrimary;
  }
}

void ReadDigital(TComtrade& c, const std::vector<std::string>& f, uint16_t rev) {
  TCyfrDescr* d = c.CyfList().AddSygNumbered(ToInt32(ComStrToInt(Field(f, 0, kDigitalLine))));
  d->SetName(Field(f, 1, kDigitalLine));
  // Revision 0, a header without a third field, matches neither branch, so NomState is left as
  // AddSygNumbered made it.
  if (rev == 1) {
    d->NomState = ReadNominalState(f, 2);
  } else if (rev >= 2) {
    if (f.size() > 2) d->SetPhaseIden(CutChars(f[2], 2));
    if (f.size() > 3) d->SetOpis(f[3]);
    // The state is taken from the last field, so "1,BRK,A,CB,1" reads index 4 while a shorter line
    // still finds its state at the end. With just two fields the index equals the size, which
    // makes ReadNominalState raise.
    d->NomState = ReadNominalState(f, f.size() > 2 ? f.size() - 1 : f.size());
  }
}

void ReadRates(TComtrade& c, TSourceList& src) {
  TRateList& rates = c.RateList();
  int64_t n = ComStrToInt(src.readln());
  // Reads one rate line and appends one segment. The rate is added first because SetSegmentEnd
  // addresses it by index, Count() - 1. With variable set, the rate is 0 and a missing end counts
  // as 0; otherwise both fields are required.
  auto readSegment = [&](bool variable) {
    std::vector<std::string> f = CmtrStringToStrings(src.readln(), ',');
    TRateDescr* r = rates.AddRate();
    if (variable) {
      if (gOlderCfgRules && Trim(Field(f, 0, kRateLine)).substr(0, 1) != "0")
        RaiseComtrade("W linii " + std::to_string(src.lnr) +
              " powinno być 0 oznaczające że nie jest ustalony okres próbkowania ani numer ostatniej próbki");
      r->Freq = 0;
      int64_t end = f.size() > 1 ? ComStrToInt(f[1]) : 0;
      rates.SetSegmentEnd(rates.Count() - 1, ToInt32(end));
      return;
    }
    r->Freq = ComStrToFloat(Field(f, 0, kRateLine));
    // 0 means the data file's time stamps; a rate outside what any recorder samples
    // at would give times of no meaning (every sample at one instant, or ages apart).
    if (!(r->Freq == 0 || (r->Freq >= kMinSampleRate && r->Freq <= kMaxSampleRate)))
      RaiseComtrade("Incorrect sample rate " + Trim(f[0]));
    rates.SetSegmentEnd(rates.Count() - 1, ToInt32(ComStrToInt(Field(f, 1, kRateLine))));
  };
  if (n < 0) RaiseComtrade("Incorrect number of sample rates: " + std::to_string(n));
  // A count of 0 is still followed by one line, such as "0,4000": no fixed rate, 4000 samples. It
  // has to be consumed here, or the start time would be read from it.
  if (n < 1) {
    readSegment(true);
    return;
  }
  // Each segment takes a line of its own, so a count above what remains is refused before any
  // segment is added.
  if (n > src.Remaining()) RaiseComtrade("Incorrect number of sample rates: " + std::to_string(n));
  for (int64_t i = 0; i < n; ++i) readSegment(false);
}

void ReadTimeStamp(TUsTime& t, uint16_t rev, const std::string& line) {
  std::vector<std::string> f = CmtrStringToStrings(line, ',');
  t.LoadDateFromComTradeStr(rev, Field(f, 0, kTimeLine));
  t.LoadTimeFromComTradeStr(rev, Field(f, 1, kTimeLine));
}

// The order of the reads is the order of the lines in the file; moving one shifts everything after
// it. fileMode is an output, filled once the data mode line is reached.
void LoadCfgLines(TComtrade& c, TSourceList& src, const TMsgOut& msgOut, std::string& fileMode) {
  TObFileParam& fp = c.FileParam;
  std::vector<std::string> f = CmtrStringToStrings(src.readln(), ',');
  fp.Station_Name = CutChars(Field(f, 0, kHeaderLine), 64);
  fp.Rec_Dev_Id = CutChars(Field(f, 1, kHeaderLine), 64);
  // Stays 0 when the header has no third field. A field that is present but unreadable or outside
  // 16 bits becomes DEFAULT_REV_YEAR instead. Later tests compare with 1 and 2, so a full year
  // such as 1999 takes the "2 and above" path.
  fp.Rev_Year = 0;
  if (f.size() > 2) {
    int64_t y;
    try {
      y = ComStrToInt(f[2]);
    } catch (const EComtrade&) {
      y = DEFAULT_REV_YEAR;
    }
    fp.Rev_Year = (y >= 0 && y <= 65535) ? static_cast<uint16_t>(y) : DEFAULT_REV_YEAR;
  }
  const uint16_t rev = fp.Rev_Year;

  f = CmtrStringToStrings(src.readln(), ',');
  int64_t total = ComStrToInt(Field(f, 0, kCountLine));
  std::string fa = Trim(Field(f, 1, kCountLine)), fd = Trim(Field(f, 2, kCountLine));
  // The counts are told apart by their closing letter, in upper case, which is cut off before
  // parsing. "6,4A,2D" yields 4 analog and 2 digital channels, and their sum must equal the
  // leading 6.
  if (fa.empty() || fa.back() != 'A') RaiseComtrade(FormatText(DfpText("KEY_CFG_COUNT_LETTER"), {fa, "A"}));
  if (fd.empty() || fd.back() != 'D') RaiseComtrade(FormatText(DfpText("KEY_CFG_COUNT_LETTER"), {fd, "D"}));
  int64_t na = ComStrToInt(fa.substr(0, fa.size() - 1));
  int64_t nd = ComStrToInt(fd.substr(0, fd.size() - 1));
  if (na + nd != total) RaiseComtrade("Nie zgadza się ilość kanałów analogowych,cyfrowych i ich suma");
  // Every channel needs its own line: a count beyond the file is impossible.
  if (na < 0 || nd < 0 || total > src.Remaining()) RaiseComtrade("Incorrect number of channels: " + std::to_string(total));

  for (int64_t i = 0; i < na; ++i) ReadAnalog(c, CmtrStringToStrings(src.readln(), ','), rev, msgOut);
  for (int64_t i = 0; i < nd; ++i) ReadDigital(c, CmtrStringToStrings(src.readln(), ','), rev);

  fp.NominalLineFreq = ComStrToFloatDef(src.readln(), 50);
  ReadRates(c, src);
  ReadTimeStamp(fp.UsStartPomTime, rev, src.readln());
  ReadTimeStamp(fp.UsWzwTime, rev, src.readln());
  // The upper-cased text goes back to the caller as it stands, while the data format set below
  // knows two cases: exactly "ASCII", and binary for everything else. A caller that must tell
  // other modes apart needs the text.
  fileMode = UpperCase(src.readln());
  c.SetDataFileFormat(fileMode == "ASCII" ? fmASCII : fmBINARY);

  // Before revision 2 no multiplier line is read, so the value is derived. This must follow
  // ReadRates, since it depends on the first rate.
  if (rev < 2) {
    fp.TimeMultiplier = DefaultTimeMultiplier(c.RateList());
    return;
  }
  bool ok = false;
  if (src.Remaining() > 0) {
    // An unreadable multiplier is swallowed and treated like a missing one. ok stays false, and
    // whatever was stored in TimeMultiplier is replaced below unless the older rules raise first.
    try {
      fp.TimeMultiplier = ComStrToFloat(src.readln());
      // Zero, a negative or an endless factor turns the time stamps into nonsense:
      // such a multiplier is as good as none.
      ok = fp.TimeMultiplier > 0 && fp.TimeMultiplier <= kMaxTimeMultiplier;
    } catch (const EComtrade&) {
    }
  }
  if (!ok && gOlderCfgRules) RaiseComtrade("Brak parametru \"TimeMultiplier\"");
  if (!ok) {
    msgOut("Ostrzeżenie: brak parametru \"TimeMultiplier\" w pliku cfg");
    fp.TimeMultiplier = DefaultTimeMultiplier(c.RateList());
  }
}

// The rate lines for the sample range [start, stop).
void prvRateListToComtrTxt(const TRateList& rates, std::vector<std::string>& lines, int32_t start, int32_t stop) {
  // Must be worked out before stop is replaced on the next line. Passing -1 for both means the
  // entire recording; a stop of 0 or less otherwise means up to BufSize().
  bool whole = start == -1 && stop == -1;
  if (stop <= 0) stop = rates.BufSize();
  int32_t from = std::max(start, 0);
  // With no fixed rate, two lines are written: a count of 0 and then "0,samples". ReadRates takes
  // exactly this pair back through its variable branch.
  if (rates.Count() == 0 || (rates.Count() == 1 && rates.Items(0)->Freq == 0)) {
    lines.push_back("0");
    lines.push_back("0," + std::to_string(stop - from));
    return;
  }
  if (whole) {
    lines.push_back(std::to_string(rates.Count()));
    for (int i = 0; i < rates.Count(); ++i)
      lines.push_back(CmdFloatToStr(3, rates.Items(i)->Freq) + "," + std::to_string(rates.Items(i)->EndSamplNumber()));
    return;
  }
  std::vector<std::string> seg;
  int32_t prevEnd = 0;
  for (int i = 0; i < rates.Count(); ++i) {
    const TRateDescr* r = rates.Items(i);
    // Keeps the segments that overlap the range and renumbers their ends from its first sample.
    // With segments ending at 100 and 300 and the range [50, 200), the ends become 100 - 50 = 50
    // and 200 - 50 = 150. It relies on the segment ends ascending.
    if (r->EndSamplNumber() > from && prevEnd < stop) {
      int32_t end = std::min(r->EndSamplNumber(), stop) - from;
      seg.push_back(CmdFloatToStr(3, r->Freq) + "," + std::to_string(end));
    }
    prevEnd = r->EndSamplNumber();
  }
  // The count is known only after the filtering, so the segments are gathered first and written
  // after it.
  lines.push_back(std::to_string(seg.size()));
  lines.insert(lines.end(), seg.begin(), seg.end());
}

// Files of the first revision are read month first (when the first field can be
// a month), so they are written month first: a save and a load keep the date.
std::string CfgTimeText(const TUsTime& t, uint16_t rev) {
  if (rev >= 2) return t.GetComtradeStr();
  return CmtrFormatDate(t.Year, t.Day, t.Month) + "," + CmtrFormatTime(t.Hour, t.Min, t.Sec, uint32_t(t.Mikro));
}

std::string LineFrequencyText(double f) {
  // Whole frequencies keep their integer form; 16.7 Hz stays 16.7.
  if (f == std::floor(f) && std::fabs(f) < 1e15) return CmdFloatToStr(0, f);
  return FormatShortest(f);
}

}  // namespace

void SetOlderCfgRules(bool On) { gOlderCfgRules = On; }

// The sample period in microseconds, from the first rate alone: 1000 Hz gives 1000. With no rates,
// or a first rate of 0, the factor is 1, which also avoids dividing by zero.
double DefaultTimeMultiplier(const TRateList& rates) {
  double f = rates.Count() ? rates.Items(0)->Freq : 0;
  return f == 0 ? 1.0 : 1000000.0 / f;
}

const char* SourceValName(TSourceVal v) { return v == svSecoundary ? "S" : "P"; }
const char* DataFileModeName(TDataFileFormat f) { return f == fmASCII ? "ASCII" : "BINARY"; }

// ---------------------------------------------------------------- time texts

void TUsTime::LoadDateFromComTradeStr(uint16_t revYear, const std::string& s) {
  // Cleared first and set again only at the end. A date that fails to parse therefore raises with
  // the flag down and the former Year, Month and Day untouched.
  ValidDate = false;
  std::vector<std::string> p = SplitAny(s, "-./:");
  int64_t day = 0, month = 0, year = 0;
  bool ok = p.size() >= 3;
  if (ok) {
    try {
      day = ComStrToInt(p[0]);
      month = ComStrToInt(p[1]);
      year = ComStrToInt(p[2]);
    } catch (const EComtrade&) {
      ok = false;
    }
  }
  if (ok) {
    // Years of fewer than four characters get their century from a pivot at 50: "50" becomes 2050
    // and "51" becomes 1951.
    if (Trim(p[2]).size() < 4) {
      year %= 100;
      year += year <= 50 ? 2000 : 1900;
    }
    // Early files put the month first, but a first field above 12 can only be a day. In revision
    // 1, "03/25/95" is swapped to 25 March, while "25/03/95" is taken as it stands.
    if (revYear <= 1 && day <= 12) std::swap(day, month);
    ok = IsValidDate(year, month, day);
  }
  if (!ok) RaiseComtrade(s + " is not valid date");
  Year = static_cast<uint16_t>(year);
  Month = static_cast<uint16_t>(month);
  Day = static_cast<uint16_t>(day);
  ValidDate = true;
}

void TUsTime::LoadTimeFromComTradeStr(uint16_t, const std::string& s) {
  ValidTime = false;
  std::string t = s;
  bool pm = false, am = false;
  // The marker must be in upper case with a space before it. It is removed before splitting so
  // that the last piece holds digits alone.
  if (size_t p = t.find(" PM"); p != std::string::npos) {
    t.erase(p, 3);
    pm = true;
  } else if (size_t q = t.find(" AM"); q != std::string::npos) {
    t.erase(q, 3);
    am = true;
  }
  std::vector<std::string> p = SplitAny(t, ".:/");
  for (std::string& x : p) x = Trim(x);
  // All four parts are required, the fraction included, so "12:30:05" is refused. The digit check
  // also rules out signs, which is why just upper limits are tested further down.
  bool ok = p.size() >= 4 && AllDigits(p[0]) && AllDigits(p[1]) && AllDigits(p[2]) && AllDigits(p[3]) &&
            p[0].size() <= 2 && p[1].size() <= 2 && p[2].size() <= 2;
  int64_t h = 0, m = 0, sec = 0, us = 0;
  if (ok) {
    h = ComStrToInt(p[0]);
    m = ComStrToInt(p[1]);
    sec = ComStrToInt(p[2]);
    // The fraction is a fraction of a second: ".5" is half a second.
    std::string frac = p[3].substr(0, 6);
    // Padded on the right to microseconds: "5" becomes 500000 and "05" becomes 50000. Digits past
    // the sixth were cut off above, not rounded, so the value stays below one second.
    frac.append(6 - frac.size(), '0');
    us = ComStrToInt(frac);
    // 12 AM is midnight and 12 PM noon.
    if (pm && h < 12) h += 12;
    if (am && h == 12) h = 0;
    ok = h <= 23 && m <= 59 && sec <= 59;
  }
  if (!ok) RaiseComtrade(t + " is not valid Time");
  Hour = static_cast<uint16_t>(h);
  Min = static_cast<uint16_t>(m);
  Sec = static_cast<uint16_t>(sec);
  Mikro = static_cast<int32_t>(us);
  ValidTime = true;
}

std::string TUsTime::GetComtradeStr() const {
  return CmtrFormatDate(Year, Month, Day) + "," + CmtrFormatTime(Hour, Min, Sec, static_cast<uint32_t>(Mikro));
}

// Returns the time as a fraction of a day, so "06:00:00.0" gives 0.25. Text it cannot read yields
// 0 and not an error, which a caller cannot tell from midnight. The decimal point is required;
// with two parts before it they are hours and minutes.
TDateTime StrToTimeUsec(const std::string& s) {
  size_t dot = s.find('.');
  if (dot == std::string::npos) return 0;
  std::vector<std::string> p = SplitAny(s.substr(0, dot), ":");
  if (p.size() < 2 || p.size() > 3) return 0;
  int64_t hms[3] = {0, 0, 0};
  for (size_t i = 0; i < p.size(); ++i) {
    std::string v = Trim(p[i]);
    if (!AllDigits(v) || v.size() > 2) return 0;
    hms[i] = ComStrToInt(v);
  }
  if (hms[0] > 23 || hms[1] > 59 || hms[2] > 59) return 0;
  std::string frac = Trim(s.substr(dot + 1));
  // Padding comes before the digit check, so a text ending in a bare point counts as zero
  // microseconds.
  frac.append(frac.size() < 6 ? 6 - frac.size() : 0, '0');
  frac = frac.substr(0, 6);
  if (!AllDigits(frac)) return 0;
  double secs = double(hms[0] * 3600 + hms[1] * 60 + hms[2]);
  return secs / 86400.0 + usecToDateTime(double(ComStrToInt(frac)));
}

TDateTime StrToDateDMY(const std::string& s) {
  // The fields are cut at fixed positions, so day and month need two digits each and the two
  // separators must be the same character. The length test comes first to make the indexing valid.
  if (s.size() < 10 || s[2] != s[5]) RaiseComtrade("Invalid date " + s + ", expected date format is dd/mm/yyyy");
  try {
    int64_t a = ComStrToInt(s.substr(0, 2));
    int64_t b = ComStrToInt(s.substr(3, 2));
    int64_t y = ComStrToInt(s.substr(6));
    int64_t day = a, month = b;
    // Day first is assumed unless the second field cannot be a month: "03/25/2020" is read as 25
    // March, but "03/04/2020" as 3 April.
    if (b >= 13) std::swap(day, month);
    // Raised inside the try on purpose of the flow: the handler below catches it and adds the
    // original text and the expected format.
    if (!IsValidDate(y, month, day)) RaiseComtrade("Invalid argument to date encode");
    return double(DaysFromCivil(int(y), int(month), int(day)));
  } catch (const EComtrade& e) {
    RaiseComtrade("Invalid date " + s + ", error: " + e.what() + "; Expected date format is  dd/mm/yyyy.");
  }
}

// ---------------------------------------------------------------- reader

namespace {

// Where the line starting at From ends (its break or the text's end).
size_t LineEnd(std::string_view Text, size_t From) { return std::min(Text.find_first_of("\r\n", From), Text.size()); }

// Where the line after the one ending at End starts.
size_t NextLine(std::string_view Text, size_t End) {
  if (End >= Text.size()) return Text.size();
  // A CR followed by LF is one break, while a lone CR or LF is a break of its own, so texts with
  // any of these endings give the same line numbers.
  return End + (Text[End] == '\r' && End + 1 < Text.size() && Text[End + 1] == '\n' ? 2 : 1);
}

}  // namespace

// Counts with the same helpers readln uses, so the count and the lines delivered cannot drift
// apart. Blank lines count, but a final break adds none: "a\n\nb\n" has three lines.
TSourceList::TSourceList(std::string text) : FText(std::move(text)) {
  for (size_t at = 0; at < FText.size(); at = NextLine(FText, LineEnd(FText, at))) ++FCount;
}

// Lines come back trimmed, and a blank one as an empty string. lnr goes up before the caller
// parses the line, so during parsing it is the one-based number of that very line.
std::string TSourceList::readln() {
  if (lnr >= FCount) RaiseComtrade(TooFewText("", TListItems::Lines, size_t(FCount), static_cast<size_t>(lnr) + 1));
  const size_t end = LineEnd(FText, FAt);
  std::string line = Trim(std::string_view(FText).substr(FAt, end - FAt));
  FAt = NextLine(FText, end);
  ++lnr;
  return line;
}

std::string LoadCfg(TComtrade& comtrade, std::string data, const TMsgOut& msgOut) {
  // An empty callback is replaced by one that does nothing, so the reading code can call it
  // without testing.
  TMsgOut out = msgOut ? msgOut : [](const std::string&) {};
  TSourceList src(FileTextToUtf8(std::move(data)));
  std::string fileMode;
  try {
    LoadCfgLines(comtrade, src, out, fileMode);
  } catch (const std::exception& e) {
    // Every standard exception leaves as EComtrade with the line number added, not just those
    // raised as such. Channels and rates added before the failure remain in comtrade.
    throw EComtrade(FormatText(DfpText("KEY_CFG_ERROR_LINE"), {int64_t(src.lnr), std::string(e.what())}));
  }
  return fileMode;
}

// ---------------------------------------------------------------- writer

namespace {

// The lines of the .cfg, each handed to Put as soon as it is made.
struct TCfgLines {
  // Held by reference, so the function has to outlive this object. The push_back name lets
  // PutCfgLines write as if into a vector.
  const std::function<void(std::string Line)>& Put;
  void push_back(std::string Line) const { Put(std::move(Line)); }
};

// Channels come from an and cy, not from c, so a selection can be saved; the header, rates and
// times still come from c. start and stop limit the sample range just as in prvRateListToComtrTxt.
void PutCfgLines(const TComtrade& c, const TCfgLines& lines, TDataFileFormat mode, int32_t start, int32_t stop,
                 const TAnalogList& an, const TCyfrList& cy) {
  const TObFileParam& fp = c.FileParam;
  const uint16_t rev = fp.Rev_Year;
  lines.push_back(CmtrStringsToString({fp.Station_Name, fp.Rec_Dev_Id, PadNum(rev, 4)}));
  lines.push_back(std::to_string(an.Count() + cy.Count()) + "," + PadNum(an.Count(), 2) + "A," +
                  PadNum(cy.Count(), 2) + "D");
  for (const TAnalogDescr* a : an) {
    std::vector<std::string> f = {std::to_string(a->Index), a->Name(), a->PhaseIden(), a->Opis(), a->Units(),
                                  CmdFloatToStr(16, a->Multipl), CmdFloatToStr(16, a->Offset),
                                  CmdFloatToStr(16, a->TimeSkew), std::to_string(a->RangMin),
                                  std::to_string(a->RangMax)};
    if (rev >= 2) {
      f.push_back(CmdFloatToStr(16, a->Primary));
      f.push_back(CmdFloatToStr(16, a->Secondary));
      f.push_back(SourceValName(a->PS));
    } else {
      f.push_back(std::to_string(RoundToInt64(CheckedDiv(a->Primary, a->Secondary, a->Name() + " Primary/Secondary"))));
    }
    lines.push_back(CmtrStringsToString(f));
  }
  for (const TCyfrDescr* d : cy) {
    std::vector<std::string> f = {std::to_string(d->Index), d->Name()};
    if (rev >= 2) {
      f.push_back(d->PhaseIden());
      f.push_back(d->Opis());
    }
    f.push_back(d->NomState ? "1" : "0");
    lines.push_back(CmtrStringsToString(f));
  }
  lines.push_back(LineFrequencyText(fp.NominalLineFreq));
  std::vector<std::string> rates;  // a line or two a rate
  prvRateListToComtrTxt(c.RateList(), rates, start, stop);
  for (std::string& r : rates) lines.push_back(std::move(r));
  TUsTime first = fp.UsStartPomTime;
  // A cut recording begins later, so its first time moves forward by the time of sample start; for
  // one second into the recording that is 1000000 microseconds. The shift is made on a copy, and
  // the second time below is written unshifted.
  if (start > 0) first.IncMikro(RoundToInt64(c.RateList().SecFromBegin(start) * 1000000.0));
  lines.push_back(CfgTimeText(first, rev));
  lines.push_back(CfgTimeText(fp.UsWzwTime, rev));
  lines.push_back(DataFileModeName(mode));
  if (rev >= 2) lines.push_back(CmdFloatToStr(12, fp.TimeMultiplier));
}

}  // namespace

void StoreCfg(const TComtrade& c, std::vector<std::string>& lines, TDataFileFormat mode, int32_t start, int32_t stop,
              const TAnalogList& an, const TCyfrList& cy) {
  // Lines are stored without line breaks and without the conversion to the file's encoding, which
  // the piecewise overload applies.
  const std::function<void(std::string)> put = [&lines](std::string Line) { lines.push_back(std::move(Line)); };
  PutCfgLines(c, TCfgLines{put}, mode, start, stop, an, cy);
}

// The text is made line by line and handed on in pieces of about 64 kB: a recording of
// many channels holds neither a list of its lines nor the whole text.
void StoreCfg(const TComtrade& c, TDataFileFormat mode, int32_t start, int32_t stop, const TAnalogList& an,
              const TCyfrList& cy, const std::function<void(std::string_view Piece)>& Write) {
  constexpr size_t kPiece = size_t(64) << 10;
  std::string piece;
  const std::function<void(std::string)> put = [&](std::string Line) {
    piece += Utf8ToFileText(Line);
    piece += "\r\n";
    // The size is tested after a whole line is added, so a piece ends on a line break and can run
    // past 64 kB by part of a line. Write gets a view of a buffer that is cleared straight after,
    // so it must use or copy the bytes before returning.
    if (piece.size() < kPiece) return;
    Write(piece);
    piece.clear();
  };
  PutCfgLines(c, TCfgLines{put}, mode, start, stop, an, cy);
  // Hands on the remainder that never reached the limit; without it a short .cfg would not be
  // written at all.
  if (!piece.empty()) Write(piece);
}

std::string StoreCfg(const TComtrade& c, TDataFileFormat mode, int32_t start, int32_t stop, const TAnalogList& an,
                     const TCyfrList& cy) {
  std::string text;
  StoreCfg(c, mode, start, stop, an, cy, [&text](std::string_view Piece) { text += Piece; });
  return text;
}

}  // namespace corvanta
