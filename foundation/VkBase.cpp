/*
 * Reads, writes and computes with dates, times and durations: COMTRADE text, display text shaped
 * by format settings, and day numbers whose fraction is the time of day. The COMTRADE readers fill
 * a TFineSystemTime, which is range-checked and then turned into a day number. The writers go the
 * other way: they split the value into a calendar day and a rounded count of units, and take the
 * fields from those. Unit words and format settings live in one shared state, where a lock guards
 * the table of words. InitVkBase registers the texts before LoadLanguage fetches the words in the
 * dictionary's language.
 */
#include "VkBase.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <mutex>
#include <vector>

#include "AsciiText.h"
#include "Cp1250.h"
#include "DateTime.h"
#include "DotNumber.h"
#include "Exception.h"
#include "InputFaults.h"
#include "Language.h"
#include "ModulePath.h"
#include "Round.h"

namespace corvanta {
namespace {

// The group "VkBase": keys and Polish texts in registration order; the first 60 are
// the unit words in the order of TLocalWord.
struct TextItem {
  const char* key;
  const char* polish;
};
constexpr TextItem kVkBaseTexts[63] = {
    {"YEAR", "rok"}, {"MONTH", "miesięc"}, {"WEEK", "tydzień"}, {"DAY", "dzień"}, {"HOUR", "godzina"},
    {"MINUTE", "minuta"}, {"SECOND", "sekunda"}, {"MSEC", "milisekunda"}, {"USEC", "mikrosekunda"},
    {"NSEC", "nanosekundy"},
    {"YEAR_SHORT", "r"}, {"MONTH_SHORT", "msc"}, {"WEEK_SHORT", "tydz"}, {"DAY_SHORT", "d"},
    {"HOUR_SHORT", "h"}, {"MINUTE_SHORT", "min"}, {"SECOND_SHORT", "s"}, {"MSEC_SHORT", "ms"},
    {"USEC_SHORT", "us"}, {"NSEC_SHORT", "ns"},
    {"YEARS", "lata"}, {"MONTHS", "miesięce"}, {"WEEKS", "tygodnie"}, {"DAYS", "dni"}, {"HOURS", "godziny"},
    {"MINUTES", "minuty"}, {"SECONDS", "sekundy"}, {"MSECS", "milisekundy"}, {"USECS", "mikrosekundy"},
    {"NSECS", "nanosekundy"},
    {"YEARS_SHORT", "lata"}, {"MONTHS_SHORT", "mies"}, {"WEEKS_SHORT", "tyg"}, {"DAYS_SHORT", "dni"},
    {"HOURS_SHORT", "godz"}, {"MINUTES_SHORT", "min"}, {"SECONDS_SHORT", "s"}, {"MSECS_SHORT", "ms"},
    {"USECS_SHORT", "us"}, {"NSECS_SHORT", "ns"},
    {"YEARS_GENIT", "lat"}, {"MONTHS_GENIT", "miesięcy"}, {"WEEKS_GENIT", "tygodni"}, {"DAYS_GENIT", "dni"},
    {"HOURS_GENIT", "godzin"}, {"MINUTES_GENIT", "minut"}, {"SECONDS_GENIT", "sekund"},
    {"MSECS_GENIT", "milisekund"}, {"USECS_GENIT", "mikrosekund"}, {"NSECS_GENIT", "nanosekund"},
    {"YEARS_GENIT_SHORT", "lat"}, {"MONTHS_GENIT_SHORT", "m"}, {"WEEKS_GENIT_SHORT", "tyg"},
    {"DAYS_GENIT_SHORT", "d"}, {"HOURS_GENIT_SHORT", "g"}, {"MINUTES_GENIT_SHORT", "min"},
    {"SECONDS_GENIT_SHORT", "s"}, {"MSECS_GENIT_SHORT", "ms"}, {"USECS_GENIT_SHORT", "us"},
    {"NSECS_GENIT_SHORT", "ns"},
    {"TXT_SAMP_TYPE_ANALOG", "Analogowe"}, {"TXT_SAMP_TYPE_DIGITAL", "Cyfrowe"}, {"TXT_NO_BYTES", "Bajtów"},
};

// Pairs words with TLocalWord by position alone, so moving a row of kVkBaseTexts changes which
// word a unit gets without any compile error. Rows past Words.size() are left to the dictionary.
std::shared_ptr<const TLocalNames> DefaultLocals() {
  auto names = std::make_shared<TLocalNames>();
  for (size_t i = 0; i < names->Words.size(); ++i) names->Words[i] = kVkBaseTexts[i].polish;
  return names;
}

struct UnitState {
  std::mutex lock;
  // A published table is not altered in place. InitVkBase and LoadLanguage build a new one and
  // swap the pointer under the lock, so a reader has a complete table for as long as it holds its
  // copy of the pointer.
  std::shared_ptr<const TLocalNames> locals = DefaultLocals();
  TFormatSettings locale;
  TFormatSettings csv;
};

// Built on the first call, so it is ready even for code that runs during static initialisation.
UnitState& State() {
  static UnitState state;
  return state;
}

const char* const kInvalidFloatOp = "Invalid floating point operation";

// Year, month and day of a whole day number.
void CivilFromDays(int64_t day, int& y, int& m, int& d) {
  const TDateTimeParts p = DecodeDateTime(static_cast<double>(day));
  y = p.Year;
  m = p.Month;
  d = p.Day;
}

constexpr long double kMinDate = -693593;      // 1 January 0001
// An exclusive end: day 2958465, 31 December 9999, is the last one with a date.
constexpr long double kMaxDate = 2958466;      // 1 January 10000

bool IsLeapYear(int y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// The month indexes the table, so it must be 1 to 12 before the call.
int DaysInMonth(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// A value split into its calendar day (the integer part, as the platform counts it)
// and the time of day in units of 1/unitsPerDay, rounded once; a time that rounds up
// to a whole day moves to the next calendar day.
struct DaySplit {
  int64_t day;
  int64_t units;
};

// Truncation goes toward zero and the fraction loses its sign, so -1.25 is day -1 at 06:00, not
// 18:00 of day -2. NaN, infinity and values a full day or more outside the calendar fail and leave
// out untouched. Day 2958466 still passes, so callers that need a date test the day again.
bool TrySplitDateTime(long double v, int64_t unitsPerDay, DaySplit& out) {
  if (!std::isfinite(v) || v <= kMinDate - 1 || v >= kMaxDate + 1) return false;
  long double whole = std::trunc(v);
  long double frac = std::fabs(v - whole);
  int64_t units = static_cast<int64_t>(RoundHalfEven(static_cast<double>(frac * unitsPerDay)));
  // frac * unitsPerDay fits a double exactly enough at microsecond resolution
  // (below 2^37), so rounding through double loses nothing.
  int64_t day = static_cast<int64_t>(whole);
  if (units >= unitsPerDay) {
    units -= unitsPerDay;
    ++day;
  }
  out = {day, units};
  return true;
}

DaySplit SplitOrRaise(long double v, int64_t unitsPerDay) {
  DaySplit s{};
  if (!TrySplitDateTime(v, unitsPerDay, s)) throw Exception(kInvalidFloatOp);
  return s;
}

struct TimeParts {
  int64_t hour, minute, second, usec;
};

// Expects less than one day, as the hour is not wrapped: 3723000004 gives 1 h, 2 min, 3 s and 4
// µs.
TimeParts PartsOfDayUs(int64_t us) {
  return {us / 3600000000LL, us / 60000000 % 60, us / 1000000 % 60, us % 1000000};
}

// The width counts digits without the sign, so Pad(-5, 3) is "-005"; a longer number is not cut.
std::string Pad(int64_t n, int width) {
  std::string s = std::to_string(n < 0 ? -n : n);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
  return n < 0 ? "-" + s : s;
}

bool IsSep(char c, std::string_view seps) { return seps.find(c) != std::string_view::npos; }

// A run of separators counts as one and no empty token is produced, so "1//2" gives two tokens.
// The tokens are views into s, which must outlive them.
std::vector<std::string_view> SplitTokens(std::string_view s, std::string_view seps) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsSep(s[i], seps)) ++i;
    size_t start = i;
    while (i < s.size() && !IsSep(s[i], seps)) ++i;
    if (i > start) tokens.push_back(s.substr(start, i - start));
  }
  return tokens;
}

bool ReadInt(std::string_view token, int64_t& value) { return TextToInt(TrimText(token), value); }

}  // namespace

std::shared_ptr<const TLocalNames> VkbLocals() {
  std::lock_guard<std::mutex> g(State().lock);
  return State().locals;
}

// The reference shows the live settings: a later SetLocaleFormatSettings changes what its holder
// reads.
const TFormatSettings& LocaleFormatSettings() { return State().locale; }

void SetLocaleFormatSettings(const TFormatSettings& settings) { State().locale = settings; }

// Takes the decimal separator from the C library's current locale; the other fields keep their
// values.
void LoadLocaleFormatSettings() {
  const char* point = std::localeconv()->decimal_point;
  // A separator of more than one byte (no locale the program speaks) stays ".".
  const bool single = point && point[0] != '\0' && point[1] == '\0';
  State().locale.DecimalSeparator = single ? point[0] : '.';
}

// Starts from the locale's settings, so fields not set below follow them as they are at this
// moment. A later change of the locale settings reaches the copy only through another call.
void LoadCsvFormatSettings(TFormatSettings& Settings) {
  Settings = LocaleFormatSettings();
  Settings.DecimalSeparator = ',';
  Settings.DateSeparator = '/';
  Settings.TimeSeparator = ':';
  Settings.ShortDateFormat = "dd/mm/yyyy";
  Settings.LongTimeFormat = "HH:mm:ss";
}

const TFormatSettings& CsvFormatSettings() { return State().csv; }

void InitVkBase() {
  LoadCsvFormatSettings(State().csv);
  {
    // The language is blanked so that LoadLanguage cannot take its early return. This works on a
    // copy because the published table is const and may be in use. The inner block releases the
    // lock before LoadLanguage takes it again; the mutex is not recursive, so holding it longer
    // would deadlock.
    std::lock_guard<std::mutex> g(State().lock);
    auto cleared = std::make_shared<TLocalNames>(*State().locals);
    cleared->Language.clear();
    State().locals = cleared;
  }
  // The items must be in the group before LoadLanguage runs, since it looks up its words there by
  // key.
  TXLangGroup* group = GlobDictionary().AddGroup("VkBase");
  for (const TextItem& item : kVkBaseTexts) group->AddItem(item.key, item.polish);
  LoadLanguage();
}

void LoadLanguage() {
  TXLangCfg& dictionary = GlobDictionary();
  const std::string language = dictionary.Language;
  // An empty language name does not count as loaded, so the words are then read again on every
  // call. VkbLocals takes the lock itself, so this test must run without holding it.
  if (!language.empty() && language == VkbLocals()->Language) return;
  // Starting from the defaults keeps the Polish words when the dictionary has no such group.
  auto names = std::make_shared<TLocalNames>(*DefaultLocals());
  names->Language = language;
  if (const TXLangGroup* group = dictionary.Find("VkBase"))
    for (size_t i = 0; i < names->Words.size(); ++i) names->Words[i] = group->Value(kVkBaseTexts[i].key);
  std::lock_guard<std::mutex> g(State().lock);
  State().locals = names;
}

// ---------------------------------------------------------------- COMTRADE parsing

bool TryStrToCmtrDate(int16_t RevYear, std::string_view s, TFineSystemTime& D, std::string& ErrStr) {
  D = TFineSystemTime{};
  auto fail = [&] {
    ErrStr = std::string(s) + " is not valid date";
    return false;
  };
  // Line ends are separators too, so a trailing CR LF disappears. Tokens after the third are
  // ignored.
  std::vector<std::string_view> t = SplitTokens(s, "-./:\r\n");
  int64_t day = 0, month = 0, year = 0;
  if (t.size() < 3 || !ReadInt(t[0], day) || !ReadInt(t[1], month) || !ReadInt(t[2], year)) return fail();
  const bool monthFirst = RevYear == 0 || RevYear == 1;
  if (monthFirst && day >= 1 && day <= 12 && month >= 13 && month <= 31) {
    // A first-revision file writes the month first: 03/25/1999 is 25 March.
    std::swap(day, month);
  } else {
    if (day < 1 || day > 31 || month < 1 || month > 12) return fail();
    // When both numbers are at most 12 the revision decides: 03/04/1999 is 4 March for revision 0
    // or 1 and 3 April otherwise. A first number above 12 can only be a day, so 25/03/1999 is 25
    // March for any revision.
    if (monthFirst && day <= 12) std::swap(day, month);
  }
  if (TrimText(t[2]).size() < 4) {
    // A year written with fewer than four characters gets its century here: 50 becomes 2050, 51
    // becomes 1951.
    year %= 100;
    year += year < 51 ? 2000 : 1900;
  }
  if (year < 1 || year > 9999 || day > DaysInMonth(static_cast<int>(year), static_cast<int>(month)))
    return fail();
  D.Year = static_cast<uint16_t>(year);
  D.Month = static_cast<uint16_t>(month);
  D.Day = static_cast<uint16_t>(day);
  return true;
}

bool TryStrToCmtrTime(int16_t, std::string_view s, TFineSystemTime& D, std::string& ErrStr) {
  std::string text(s);
  bool pm = false, am = false;
  // The mark is recognised in capitals with a space before it, and is cut out so that it does not
  // cling to the last number when the text is split.
  if (size_t p = text.find(" PM"); p != std::string::npos) {
    text.erase(p, 3);
    pm = true;
  } else if (size_t a = text.find(" AM"); a != std::string::npos) {
    text.erase(a, 3);
    am = true;
  }
  // Clears the time fields alone, which preserves the date TryStrToCmtrDateTime has just read into
  // D.
  D.Hour = D.Min = D.Sec = 0;
  D.usec = 0;
  std::vector<std::string_view> t = SplitTokens(text, "./:");
  int64_t hour = 0;
  std::string_view hourText = t.empty() ? std::string_view() : TrimText(t[0]);
  // Hour and minute are required, seconds and fraction are not: "12:30" reads as 12:30:00.
  if (t.size() < 2 || hourText.empty() || hourText.size() > 2 || !TextToInt(hourText, hour) || hour < 0 ||
      hour > 23) {
    ErrStr = "invalid hour " + text;
    return false;
  }
  // 12 PM is noon and 12 AM is midnight.
  if (pm && hour != 12) hour += 12;
  if (am && hour == 12) hour = 0;
  int64_t minute = 0, second = 0;
  double usec = 0;
  bool ok = ReadInt(t[1], minute) && (t.size() < 3 || ReadInt(t[2], second));
  if (ok && t.size() >= 4) {
    double fraction = 0;
    // The fourth token holds decimal places, not a count of microseconds: "5" is 500000 µs and
    // "000005" is 5 µs.
    ok = TryTextToFloat("0." + std::string(TrimText(t[3])), '.', fraction);
    usec = fraction * 1e6;
  }
  // The hour is tested a second time because PM can lift it out of range: 13 PM becomes 25. The
  // fraction is tested because a long run of nines can round up to a full second.
  if (!ok || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || usec < 0 ||
      std::floor(usec / 1000) >= 1000) {
    ErrStr = text + " is not valid Time";
    return false;
  }
  D.Hour = static_cast<uint16_t>(hour);
  D.Min = static_cast<uint16_t>(minute);
  D.Sec = static_cast<uint16_t>(second);
  D.usec = usec;
  return true;
}

bool TryStrToCmtrDateTime(int16_t RevYear, std::string_view s, TFineSystemTime& D, std::string& ErrStr) {
  size_t comma = s.find(',');
  if (comma == std::string_view::npos) {
    ErrStr = "missing comma, expected input format: dd/mm/yyyy,hh:mm:ss.zzzzzz";
    return false;
  }
  // The date must come first: its reader resets the whole of D and would wipe a time already
  // stored. Evaluation stops at the first failure, so ErrStr describes the part that was refused.
  return TryStrToCmtrDate(RevYear, s.substr(0, comma), D, ErrStr) &&
         TryStrToCmtrTime(RevYear, s.substr(comma + 1), D, ErrStr);
}

// ---------------------------------------------------------------- to date-time values

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Value) {
  // The order of the tests matters, as DaysInMonth needs a valid month. On failure Value keeps its
  // old content.
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month))
    return false;
  Value = static_cast<double>(DaysFromCivil(Year, Month, Day));
  return true;
}

bool DecodeDate(TDateTime Value, int& Year, int& Month, int& Day) {
  DaySplit s{};
  // Rounds to milliseconds, so a time less than half a millisecond before midnight already counts
  // as the next day. The day tests turn down day 2958466, which the split lets through.
  if (!TrySplitDateTime(Value, MSecsPerDay, s) || s.day < kMinDate || s.day >= kMaxDate) {
    Year = Month = Day = 0;
    return false;
  }
  CivilFromDays(s.day, Year, Month, Day);
  return true;
}

bool TryCmtrToDate(const TFineSystemTime& D, TDateTime& Value) {
  return TryEncodeDate(D.Year, D.Month, D.Day, Value);
}

bool TryCmtrToTime(const TFineSystemTime& D, TDateTime& Value) {
  // The range of usec is written as a negated condition so that NaN fails as well. Second 60 is
  // refused.
  if (D.Hour > 23 || D.Min > 59 || D.Sec > 59 || !(D.usec >= 0 && D.usec < 1e6)) return false;
  Value = (D.Hour * 3600.0 + D.Min * 60.0 + D.Sec) / SecsPerDay + D.usec / static_cast<double>(microSecPerDay);
  return true;
}

TDateTime CmtrDtToDate(const TFineSystemTime& D) {
  TDateTime v = 0;
  if (!TryCmtrToDate(D, v)) throw Exception("invalid cmtr date");
  return v;
}

TDateTime CmtrDtToTime(const TFineSystemTime& D) {
  TDateTime v = 0;
  if (!TryCmtrToTime(D, v)) throw Exception("invalid cmtr time");
  return v;
}

long double CmtrDtToDateTimeEx(const TFineSystemTime& D) {
  long double date = CmtrDtToDate(D);
  CmtrDtToTime(D);  // range check
  // The time is summed in microseconds and divided once, in long double. Where that type is wider
  // than double, the sum with the date keeps what a double loses: near day 36000 neighbouring
  // doubles lie about 0.6 µs apart.
  long double time = ((D.Hour * 3600.0L + D.Min * 60.0L + D.Sec) * 1e6L + D.usec) / microSecPerDay;
  return date + time;
}

bool cmtrTryStrToDate(std::string_view s, TDateTime& Value, std::string& ErrStr, int16_t RevYear) {
  TFineSystemTime d;
  return TryStrToCmtrDate(RevYear, s, d, ErrStr) && TryCmtrToDate(d, Value);
}

bool cmtrTryStrToTime(std::string_view s, TDateTime& Value, std::string& ErrStr, int16_t RevYear) {
  TFineSystemTime d;
  return TryStrToCmtrTime(RevYear, s, d, ErrStr) && TryCmtrToTime(d, Value);
}

bool cmtrTryStrToDateTime(std::string_view s, TDateTime& Value, std::string& ErrStr, int16_t RevYear) {
  TFineSystemTime d;
  TDateTime date = 0, time = 0;
  if (!TryStrToCmtrDateTime(RevYear, s, d, ErrStr) || !TryCmtrToDate(d, date) || !TryCmtrToTime(d, time))
    return false;
  Value = date + time;
  return true;
}

bool cmtrTryStrToDateTime(std::string_view s, long double& Value, std::string& ErrStr, int16_t RevYear) {
  TFineSystemTime d;
  TDateTime date = 0, time = 0;
  if (!TryStrToCmtrDateTime(RevYear, s, d, ErrStr) || !TryCmtrToDate(d, date) || !TryCmtrToTime(d, time))
    return false;
  // CmtrDtToDateTimeEx raises on fields out of range. The two checks above rule that out, so this
  // function reports bad input by its result; their double values are not used.
  Value = CmtrDtToDateTimeEx(d);
  return true;
}

TDateTime cmtrStrToTime(std::string_view s, int16_t RevYear) {
  TDateTime v = 0;
  std::string err;
  if (!cmtrTryStrToTime(s, v, err, RevYear)) throw Exception("CmtrStrToTime: " + err);
  return v;
}

TDateTime cmtrStrToDateTime(std::string_view s, int16_t RevYear) {
  TDateTime v = 0;
  std::string err;
  if (!cmtrTryStrToDateTime(s, v, err, RevYear)) throw Exception("CmtrStrToDateTime: " + err);
  return v;
}

// ---------------------------------------------------------------- writing COMTRADE text

std::string CmtrFormatDate(unsigned Year, unsigned Month, unsigned Day) {
  return Pad(Day, 2) + "/" + Pad(Month, 2) + "/" + Pad(Year, 4);
}

std::string CmtrFormatTime(unsigned Hour, unsigned Minute, unsigned Second, unsigned USec) {
  return Pad(Hour, 2) + ":" + Pad(Minute, 2) + ":" + Pad(Second, 2) + "." + Pad(USec, 6);
}

namespace {

std::string DateText(long double v) {
  // DateText and TimeText round to the same microsecond, so the halves of a date-time agree. Less
  // than half a microsecond before midnight, both already show the next day and 00:00:00.000000.
  DaySplit s = SplitOrRaise(v, microSecPerDay);
  int y = 0, m = 0, d = 0;
  // A day past the calendar that the split still accepts is written as 00/00/0000; values further
  // out raise in SplitOrRaise.
  if (s.day >= kMinDate && s.day < kMaxDate) CivilFromDays(s.day, y, m, d);
  return CmtrFormatDate(static_cast<unsigned>(y), static_cast<unsigned>(m), static_cast<unsigned>(d));
}

std::string TimeText(long double v) {
  TimeParts p = PartsOfDayUs(SplitOrRaise(v, microSecPerDay).units);
  return CmtrFormatTime(static_cast<unsigned>(p.hour), static_cast<unsigned>(p.minute),
                        static_cast<unsigned>(p.second), static_cast<unsigned>(p.usec));
}

}  // namespace

// The revision does not change the layout: the text is day, month, year whichever one is passed.
std::string CmtrDateToStr(int16_t, double Value) { return DateText(Value); }
std::string CmtrDateToStr(int16_t, long double Value) { return DateText(Value); }
std::string CmtrTimeToStr(int16_t, double Value) { return TimeText(Value); }

std::string CmtrTimeToStr(int16_t, long double Value) {
  try {
    return TimeText(Value);
  } catch (const Exception& e) {
    throw Exception(std::string("wyjątek w CmtrTimeToStr.DateTimeToSec: ") + e.what());
  }
}

std::string CmtrDateTimeToStr(int16_t revYear, double Value) {
  return CmtrDateToStr(revYear, Value) + "," + CmtrTimeToStr(revYear, Value);
}

std::string CmtrDateTimeToStrEx(int16_t revYear, long double Value) {
  return CmtrDateToStr(revYear, Value) + "," + CmtrTimeToStr(revYear, Value);
}

// ---------------------------------------------------------------- time arithmetic

long double DateTimeToMSec(long double Value) { return Value * MSecsPerDay; }
long double MSecToDateTime(long double MSec) { return MSec / MSecsPerDay; }
long double DateTimeToSec(long double Value) { return Value * SecsPerDay; }
double SecToDateTime(double Sec) { return Sec / SecsPerDay; }
long double SecToDateTime(long double Sec) { return Sec / SecsPerDay; }
long double TruncFloat(long double Value) { return std::trunc(Value); }

// The sign is kept: -1.5 seconds gives -0.5.
long double GetSubSecond(long double Value) {
  long double sec = DateTimeToSec(Value);
  return sec - std::trunc(sec);
}

// The cast selects the long double overload; without it the function would call itself without
// end.
double TrimMsec(double Value) { return static_cast<double>(TrimMsec(static_cast<long double>(Value))); }

// Cuts to whole seconds toward zero, without rounding: a time of 1.999 s becomes 1 s.
long double TrimMsec(long double Value) {
  if (Value == 0) return 0;
  return std::trunc(DateTimeToSec(Value)) / SecsPerDay;
}

// Cuts to whole milliseconds: a time of 1.2349 s becomes 1.234 s.
long double TrimUsec(long double Value) { return std::trunc(DateTimeToMSec(Value)) / MSecsPerDay; }

// ---------------------------------------------------------------- display texts

std::string FormatDateTime(std::string_view Format, TDateTime Value, const TFormatSettings& fs) {
  // One split, rounded once to the microsecond, supplies the fields below, so they describe the
  // same instant. A value it refuses raises; on a day past the calendar, year, month and day stay
  // 0.
  DaySplit split = SplitOrRaise(Value, microSecPerDay);
  int year = 0, month = 0, day = 0;
  if (split.day >= kMinDate && split.day < kMaxDate) CivilFromDays(split.day, year, month, day);
  const TimeParts t = PartsOfDayUs(split.units);
  const std::string upperFormat = AsciiUpperCase(Format);
  // Must be known before the loop starts, because the hour usually stands in front of the mark
  // that switches it to the 12-hour form.
  const bool twelveHour = upperFormat.find("AMPM") != std::string::npos ||
                          upperFormat.find("AM/PM") != std::string::npos ||
                          upperFormat.find("A/P") != std::string::npos;
  std::string out;
  // Decides what "m" means: minutes when the last field written was an hour, the month otherwise.
  // Separators leave it unchanged, so "hh:mm" gives minutes while "dd/mm" gives the month.
  bool afterHour = false;
  size_t i = 0;
  while (i < Format.size()) {
    const char c = Format[i];
    const char uc = upperFormat[i];
    size_t run = 1;
    while (i + run < Format.size() && upperFormat[i + run] == uc) ++run;
    if (c == '"' || c == '\'') {
      size_t end = Format.find(c, i + 1);
      // An unclosed quote takes the rest of the format as plain text.
      if (end == std::string_view::npos) end = Format.size();
      out.append(Format.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    // The marks are tried before the single letters; otherwise the M in them would print a month
    // or a minute.
    if (upperFormat.compare(i, 4, "AMPM") == 0) {
      out += t.hour < 12 ? fs.TimeAMString : fs.TimePMString;
      i += 4;
      continue;
    }
    if (upperFormat.compare(i, 5, "AM/PM") == 0) {
      // Copied from the format itself, so "am/pm" prints in lower case, whereas "AMPM" prints the
      // words of the settings.
      out += t.hour < 12 ? Format.substr(i, 2) : Format.substr(i + 3, 2);
      i += 5;
      continue;
    }
    if (upperFormat.compare(i, 3, "A/P") == 0) {
      out += t.hour < 12 ? Format[i] : Format[i + 2];
      i += 3;
      continue;
    }
    bool token = true;
    switch (uc) {
      case 'Y':
        out += run <= 2 ? Pad(year % 100, 2) : Pad(year, 4);
        break;
      case 'M':
        if (afterHour)
          out += Pad(t.minute, run == 1 ? 1 : 2);
        else
          out += Pad(month, run == 1 ? 1 : 2);
        break;
      case 'D':
        out += Pad(day, run == 1 ? 1 : 2);
        break;
      case 'H': {
        int64_t h = t.hour;
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        if (twelveHour) h = h % 12 == 0 ? 12 : h % 12;
        out += Pad(h, run == 1 ? 1 : 2);
        break;
      }
      case 'N':
        out += Pad(t.minute, run == 1 ? 1 : 2);
        break;
      case 'S':
        out += Pad(t.second, run == 1 ? 1 : 2);
        break;
      case 'Z':
        // One or two letters print the milliseconds without padding: 7 ms is "7".
        if (run <= 2) {
          out += std::to_string(t.usec / 1000);
        } else {
          std::string digits = Pad(t.usec, 6);
          // Cuts or extends the six microsecond digits without rounding: 1999 µs is "001999", so
          // "zzz" prints "001", and eight letters add two zeros.
          digits.resize(run, '0');
          out += digits;
        }
        break;
      default:
        token = false;
        if (c == ':')
          out += fs.TimeSeparator;
        else if (c == '/')
          out += fs.DateSeparator;
        else
          out += c;
        // Steps over one character at a time, so a repeated one such as "::" is copied in full.
        run = 1;
        break;
    }
    if (token) afterHour = uc == 'H';
    i += run;
  }
  return out;
}

// With ':' as separator, three digits give "hh:mm:ss.zzz". FormatDateTime reads "mm" as minutes
// here because it follows "hh".
std::string GetTimeFormatStr(int Digits, const TFormatSettings& fs) {
  std::string f = std::string("hh") + fs.TimeSeparator + "mm" + fs.TimeSeparator + "ss";
  if (Digits > 0) f += "." + std::string(static_cast<size_t>(Digits), 'z');
  if (AsciiUpperCase(fs.ShortTimeFormat).find("AMPM") != std::string::npos) f += " AMPM";
  return f;
}

std::string GetDateTimeFormatStr(int Digits, const TFormatSettings& fs) {
  return fs.ShortDateFormat + " " + GetTimeFormatStr(Digits, fs);
}

std::string FormatShortDate(TDateTime Value, const TFormatSettings& fs) {
  return FormatDateTime(fs.ShortDateFormat, Value, fs);
}

std::string TimeToStrUs(TDateTime Value, const TFormatSettings& fs) {
  // The microseconds are taken from the same split that FormatDateTime makes, so a fraction that
  // rounds up to a full second shows as 000000 beside the raised second.
  int64_t us = SplitOrRaise(Value, microSecPerDay).units % 1000000;
  return FormatDateTime(GetTimeFormatStr(0, fs), Value, fs) + " " + Pad(us, 6) + " us";
}

std::string TimeToStrPrec(int Digits, TDateTime Value, const TFormatSettings& fs) {
  std::string text = FormatDateTime(GetTimeFormatStr(0, fs), Value, fs);
  if (Digits <= 0) return text;
  std::string fraction = Pad(SplitOrRaise(Value, microSecPerDay).units % 1000000, 6);
  // Cuts and does not round: 129999 µs at two digits gives "12". Past six digits it adds zeros,
  // not precision.
  fraction.resize(static_cast<size_t>(Digits), '0');
  return text + "." + fraction;
}

namespace {

// Takes the AM or PM word (the locale's or the English one, any letter case) out of
// text when it stands there as a word of its own: 1 for AM, 2 for PM, 0 for none.
int TakeHalfOfDay(std::string& text, const TFormatSettings& fs) {
  // ASCII upper-casing keeps the byte length, so a position found in the copy is valid in text.
  const std::string upper = AsciiUpperCase(text);
  for (const auto& [word, kind] : {std::pair{AsciiUpperCase(fs.TimeAMString), 1}, std::pair{AsciiUpperCase(fs.TimePMString), 2},
                                   std::pair{std::string("AM"), 1}, std::pair{std::string("PM"), 2}}) {
    // An empty word would be found at position 0 of any text, so it is passed over.
    if (word.empty()) continue;
    for (size_t p = upper.find(word); p != std::string::npos; p = upper.find(word, p + 1)) {
      const size_t end = p + word.size();
      if ((p == 0 || upper[p - 1] == ' ') && (end == upper.size() || upper[end] == ' ')) {
        text.erase(p, word.size());
        return kind;
      }
    }
  }
  return 0;
}

// The platform's time reading: hour, optional minute and second separated by the
// locale's time separator; half is the AM/PM word found beside it.
bool TryLocaleTextToTime(std::string_view text, int half, const TFormatSettings& fs, TDateTime& value) {
  // There is one part more than there are separators: "7" alone reads as 07:00:00, and an empty
  // text gives one empty part, which is refused below.
  std::vector<std::string_view> parts;
  std::string_view rest = TrimText(text);
  while (true) {
    size_t p = rest.find(fs.TimeSeparator);
    parts.push_back(TrimText(rest.substr(0, p)));
    if (p == std::string_view::npos) break;
    rest = rest.substr(p + 1);
  }
  if (parts.size() > 3) return false;
  int64_t n[3] = {0, 0, 0};
  for (size_t i = 0; i < parts.size(); ++i) {
    // Accepting digits alone also rules out signs, so the later range test needs to look at the
    // upper limits only.
    if (parts[i].empty() || parts[i].size() > 9 || parts[i].find_first_not_of("0123456789") != std::string_view::npos)
      return false;
    if (!TextToInt(parts[i], n[i])) return false;
  }
  if (half != 0) {
    if (n[0] < 1 || n[0] > 12) return false;
    // Hour 12 becomes 0 before the half day is added: 12 AM is 0, 12 PM is 12 and 1 PM is 13.
    n[0] = n[0] % 12 + (half == 2 ? 12 : 0);
  }
  if (n[0] > 23 || n[1] > 59 || n[2] > 59) return false;
  value = (n[0] * 3600.0 + n[1] * 60.0 + n[2]) / SecsPerDay;
  return true;
}

}  // namespace

TDateTime StrToTimeEx(std::string_view s, const TFormatSettings& fs) {
  // The AM/PM word may stand between the time and the fraction ("01:04:05 PM 123456 us")
  // or behind the fraction; it belongs to the hour either way.
  std::string text(s);
  // Runs before the views below are made, since it erases from the string they point into.
  const int half = TakeHalfOfDay(text, fs);
  std::string_view all = TrimText(text), first = all, second;
  // A dot is preferred as the cut; without one, the first space separates the time from the
  // fraction, as in "01:04:05 123456 us".
  size_t cut = all.find('.');
  if (cut == std::string_view::npos) cut = all.find(' ');
  if (cut != std::string_view::npos) {
    first = all.substr(0, cut);
    second = all.substr(cut + 1);
  }
  TDateTime value = 0;
  if (!TryLocaleTextToTime(first, half, fs, value)) throw Exception(NotTimeText(s));
  // A unit behind the number is dropped, and the digits left are decimal places of a second:
  // "123456 us" adds 0.123456 s.
  std::string_view digits = TrimText(second);
  while (!digits.empty() && (digits.back() < '0' || digits.back() > '9')) digits.remove_suffix(1);
  if (!digits.empty()) {
    double seconds = 0;
    if (!TryTextToFloat("0." + std::string(digits), '.', seconds))
      throw Exception(NotTimeText(s));
    value += seconds / SecsPerDay;
  }
  return value;
}

std::string DateToStrByUnit(TTimeUnit Unit, TDateTime Value, const TFormatSettings& fs) {
  // Relies on the order of TTimeUnit: units up to tgWeek share the short date.
  if (Unit <= tgWeek) return FormatShortDate(Value, fs);
  int y = 0, m = 0, d = 0;
  // The result is not tested because a failed decode sets zeros, which then show as "0000-00" for
  // a month or "0" for a year.
  DecodeDate(Value, y, m, d);
  if (Unit == tgMonth) return Pad(y, 4) + "-" + Pad(m, 2);
  if (Unit == tgYear || Unit == tgYears) return std::to_string(y);
  return "";
}

std::string TimeSpanToStr(TTimeUnit Unit, TDateTime Value) {
  // Takes the time of day alone and drops whole days: 1.5 counts as 12 hours.
  const TimeParts t = PartsOfDayUs(SplitOrRaise(Value, microSecPerDay).units);
  const int64_t ms = t.usec / 1000;
  if (Unit == tgAuto) {
    // Picks the finest field that is not zero, so 1:02:00 reads "1:02". Microseconds have no say
    // in the choice, and a time below one millisecond gives an empty text.
    if (ms != 0)
      Unit = tgMsec;
    else if (t.second != 0)
      Unit = tgSec;
    else if (t.minute != 0)
      Unit = tgMin;
    else if (t.hour != 0)
      Unit = tgHour;
    else
      return "";
  }
  const std::string hms = std::to_string(t.hour) + ":" + Pad(t.minute, 2) + ":" + Pad(t.second, 2);
  switch (Unit) {
    case tgUsec: return hms + "." + Pad(t.usec, 6) + "us";
    case tgMsec: return hms + "." + Pad(ms, 3);
    case tgSec: return hms;
    case tgMin: return std::to_string(t.hour) + ":" + Pad(t.minute, 2);
    case tgHour: return std::to_string(t.hour) + ":00";
    default: return "";
  }
}

// Writes from the largest unit down. A unit appears when it is not zero, when a larger one is
// already written or when it is the one asked for. The text ends at the unit asked for or, from
// hours downward, once the rest is zero. With the Polish words, 3605 s in tgAuto gives "1g 0min
// 5s".
std::string DurationToStr(TTimeUnit Unit, bool OmitLastUnit, long double Seconds) {
  if (Seconds == 0 && Unit == tgAuto) return "0";
  // Beyond this the microsecond count would not fit 64 bits.
  if (!std::isfinite(Seconds) || std::fabs(Seconds) > 9.0e12L) throw Exception(kInvalidFloatOp);
  const std::string sign = Seconds < 0 ? "-" : "";
  // The total is rounded once, with the sign set aside, so a carry reaches the larger units:
  // 59.9999996 s becomes 60000000 µs and reads "1min".
  const int64_t totalUs = static_cast<int64_t>(RoundHalfEven(static_cast<double>(std::fabs(Seconds) * 1e6L)));
  int64_t W = totalUs / 1000000;
  const int64_t F = totalUs % 1000000;
  // Holding this pointer keeps the words alive even if LoadLanguage swaps the table meanwhile.
  const auto locals = VkbLocals();
  const TLocalNames& words = *locals;

  std::string out;
  auto put = [&](int64_t n, TTimeUnit unit, TLocalWord word) {
    if (!out.empty()) out += ' ';
    out += std::to_string(n);
    // The word is left out for the unit asked for, not for larger ones: 3725 s in tgMin with
    // OmitLastUnit reads "1g 2".
    if (!(OmitLastUnit && Unit == unit)) out += words[word];
  };
  if (Unit == tgWeek) {
    // Counts whole weeks and drops the rest; zero weeks read "0" without a word.
    const int64_t weeks = W / SecsPerWeek;
    out = std::to_string(weeks);
    if (weeks != 0 && !OmitLastUnit) out += words[TLocalWord::weeks_genit_short];
    return sign + out;
  }
  const int64_t days = W / SecsPerDay, hours = W % SecsPerDay / 3600, minutes = W % 3600 / 60,
                seconds = W % 60;
  if (days != 0 || Unit == tgDay) {
    put(days, tgDay, TLocalWord::days_genit_short);
    if (Unit == tgDay) return sign + out;
  }
  if (hours != 0 || !out.empty() || Unit == tgHour) {
    put(hours, tgHour, TLocalWord::hours_genit_short);
    if (Unit == tgHour || (minutes == 0 && seconds == 0 && F == 0)) return sign + out;
  }
  if (minutes != 0 || !out.empty() || Unit == tgMin) {
    put(minutes, tgMin, TLocalWord::minutes_genit_short);
    if (Unit == tgMin || (seconds == 0 && F == 0)) return sign + out;
  }
  if (seconds != 0 || !out.empty() || Unit == tgSec) {
    put(seconds, tgSec, TLocalWord::seconds_genit_short);
    if (Unit == tgSec || F == 0) return sign + out;
  }
  if (!out.empty()) out += ' ';
  // tgMsec prints the milliseconds unpadded. tgAuto pads them to three digits when no microseconds
  // are left and otherwise falls to six digits of microseconds: 1.25 s ends in "250ms", 1.2505 s
  // in "250500us".
  if (Unit == tgMsec) {
    out += std::to_string(F / 1000);
    if (!OmitLastUnit) out += words[TLocalWord::msecs_genit_short];
  } else if (Unit == tgAuto && F % 1000 == 0) {
    out += Pad(F / 1000, 3) + words[TLocalWord::msecs_genit_short];
  } else {
    out += Pad(F, 6);
    if (!(OmitLastUnit && Unit == tgUsec)) out += words[TLocalWord::usecs_genit_short];
  }
  return sign + out;
}

// ---------------------------------------------------------------- other helpers

std::string ZeroPadIntToStr(int64_t n, int Width) { return Pad(n, n < 0 ? Width - 1 : Width); }

bool IsInvalidFloat(long double x) { return !std::isfinite(x); }
bool IsValidFloat(long double x) { return std::isfinite(x); }

int GetFracDigits(double x) {
  // The magnitude of the fraction: a negative number has the same decimal places.
  const double f = std::fabs(x - std::trunc(x));
  // NaN ends here with 0, and so does infinity, whose fraction computes to NaN.
  if (!std::isfinite(f) || f <= 0.000001) return 0;
  const double L = std::log10(f);
  if (L >= 0) return 0;
  if (L == std::trunc(L)) return static_cast<int>(-L);
  return static_cast<int>(-(std::trunc(L) - 1));
}

// The comma matches the separator LoadCsvFormatSettings sets and does not depend on the locale.
std::string CsvFloatToStr(double x) { return FloatToStrGeneral(x, 15, 0, ','); }
std::string CsvFloatToStr(long double x) { return FloatToStrGeneral(x, 15, 0, ','); }

std::string GetExeFileName() { return ProgramFileName(); }

std::string GetModuleName() {
  // A static has its address inside the module this code is linked into, which is how that module
  // is identified.
  static const char marker = 0;
  return ModuleFileOf(&marker);
}

// The result is in code page 1250, not UTF-8. Converting first makes a Polish letter one byte, so
// "ł", two bytes in UTF-8, is replaced by a single c. Bytes 32 to 127 stay as they are.
std::string ReplaceNonPrintable(std::string_view s, char c) {
  std::string bytes = Utf8ToCp1250(s);
  for (char& b : bytes)
    if (static_cast<unsigned char>(b) < 32 || static_cast<unsigned char>(b) > 127) b = c;
  return bytes;
}

// Compares whole UTF-8 sequences at each position and writes one ASCII letter for a match, so the
// text can shrink but not grow.
void RemovePolishChars(std::string& s) {
  static constexpr std::pair<std::string_view, char> kLetters[] = {
      {"ą", 'a'}, {"ę", 'e'}, {"ć", 'c'}, {"ł", 'l'}, {"ń", 'n'}, {"ó", 'o'}, {"ś", 's'}, {"ż", 'z'}, {"ź", 'z'},
      {"Ą", 'A'}, {"Ę", 'E'}, {"Ć", 'C'}, {"Ł", 'L'}, {"Ń", 'N'}, {"Ó", 'O'}, {"Ś", 'S'}, {"Ż", 'Z'}, {"Ź", 'Z'}};
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    bool replaced = false;
    for (const auto& [letter, base] : kLetters) {
      if (s.compare(i, letter.size(), letter) == 0) {
        out += base;
        i += letter.size();
        replaced = true;
        break;
      }
    }
    // Bytes of other characters are copied one by one in order, so letters outside the table pass
    // through intact.
    if (!replaced) out += s[i++];
  }
  s = std::move(out);
}

}  // namespace corvanta
