#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "DateTime.h"

namespace corvanta {


constexpr int64_t SecsPerDay = 86400;
constexpr int64_t MSecsPerDay = 86400000;
constexpr int64_t microSecPerDay = 86400000000LL;
constexpr int64_t SecsPerWeek = 604800;

// A broken-down time stamp as the COMTRADE parsers fill it.
struct TFineSystemTime {
  uint16_t Year = 0;
  uint16_t Month = 0;
  uint16_t Day = 0;
  uint16_t Hour = 0;
  uint16_t Min = 0;
  uint16_t Sec = 0;
  double usec = 0;  // microseconds within the second, may carry a fraction
};

enum TTimeUnit {
  tgAuto = 0,
  tgUsec = 1,
  tgMsec = 2,
  tgSec = 3,
  tgMin = 4,
  tgHour = 5,
  tgDay = 6,
  tgWeek = 7,
  tgMonth = 8,
  tgYear = 9,
  tgYears = 10
};

// The unit words of the current language: six groups of ten (singular, singular
// short, plural, plural short, genitive plural, genitive plural short), each running
// year, month, week, day, hour, minute, second, msec, usec, nsec. The dictionary key
// of a word is its name in upper case.
enum class TLocalWord {
  year, month, week, day, hour, minute, second, msec, usec, nsec,
  year_short, month_short, week_short, day_short, hour_short, minute_short, second_short, msec_short,
  usec_short, nsec_short,
  years, months, weeks, days, hours, minutes, seconds, msecs, usecs, nsecs,
  years_short, months_short, weeks_short, days_short, hours_short, minutes_short, seconds_short,
  msecs_short, usecs_short, nsecs_short,
  years_genit, months_genit, weeks_genit, days_genit, hours_genit, minutes_genit, seconds_genit,
  msecs_genit, usecs_genit, nsecs_genit,
  years_genit_short, months_genit_short, weeks_genit_short, days_genit_short, hours_genit_short,
  minutes_genit_short, seconds_genit_short, msecs_genit_short, usecs_genit_short, nsecs_genit_short
};

struct TLocalNames {
  std::string Language;
  std::array<std::string, 60> Words;
  const std::string& operator[](TLocalWord w) const { return Words[static_cast<size_t>(w)]; }
};

// The words in force. Readers keep the snapshot they got; LoadLanguage swaps in a
// new one, so worker threads may format while the language changes.
std::shared_ptr<const TLocalNames> VkbLocals();

// Locale formats of display texts (the windowed program fills them from the user's
// locale at start-up; tools without windows keep the defaults). Format letters as in
// FormatDateTime below; ":" and "/" in a format stand for the separators.
struct TFormatSettings {
  char DecimalSeparator = '.';
  char DateSeparator = '-';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "yyyy/mm/dd";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
};

const TFormatSettings& LocaleFormatSettings();
// Called once at start-up, before other threads run.
void SetLocaleFormatSettings(const TFormatSettings& settings);
// The decimal separator of the C library's locale in force (LC_NUMERIC, which a windowed
// program takes from the user's environment) into the record above, so that the numbers
// the program formats for the user and reads back from the user agree with the ones
// printf writes. Called once at start-up, after the locale is set.
void LoadLocaleFormatSettings();

// The record of CSV output: the locale's, with decimal ",", date "/", time ":",
// "dd/mm/yyyy" and "HH:mm:ss".
void LoadCsvFormatSettings(TFormatSettings& Settings);
const TFormatSettings& CsvFormatSettings();

// Start-up of the unit: fills the CSV record, registers the language group "VkBase"
// and loads the words of the dictionary's language.
void InitVkBase();
// Reloads the unit words when the dictionary's language differs from the loaded one.
void LoadLanguage();

// --- COMTRADE text to broken-down time. RevYear 0 or 1 (first revision) reads
// month-first dates. The Try operations never raise.
bool TryStrToCmtrDate(int16_t RevYear, std::string_view s, TFineSystemTime& D, std::string& ErrStr);
bool TryStrToCmtrTime(int16_t RevYear, std::string_view s, TFineSystemTime& D, std::string& ErrStr);
bool TryStrToCmtrDateTime(int16_t RevYear, std::string_view s, TFineSystemTime& D, std::string& ErrStr);

// --- Broken-down time to a date-time value.
bool TryCmtrToDate(const TFineSystemTime& D, TDateTime& Value);
bool TryCmtrToTime(const TFineSystemTime& D, TDateTime& Value);
TDateTime CmtrDtToDate(const TFineSystemTime& D);  // raises "invalid cmtr date"
TDateTime CmtrDtToTime(const TFineSystemTime& D);  // raises "invalid cmtr time"
long double CmtrDtToDateTimeEx(const TFineSystemTime& D);

// --- COMTRADE text to a date-time value.
bool cmtrTryStrToDate(std::string_view s, TDateTime& Value, std::string& ErrStr, int16_t RevYear);
bool cmtrTryStrToTime(std::string_view s, TDateTime& Value, std::string& ErrStr, int16_t RevYear);
bool cmtrTryStrToDateTime(std::string_view s, TDateTime& Value, std::string& ErrStr, int16_t RevYear);
bool cmtrTryStrToDateTime(std::string_view s, long double& Value, std::string& ErrStr, int16_t RevYear);
TDateTime cmtrStrToTime(std::string_view s, int16_t RevYear);      // raises "CmtrStrToTime: ..."
TDateTime cmtrStrToDateTime(std::string_view s, int16_t RevYear);  // raises "CmtrStrToDateTime: ..."

// --- Writing COMTRADE text: "dd/mm/yyyy" and "hh:mm:ss.uuuuuu". The value is
// rounded to whole microseconds once, so date and time always agree (a stamp that
// rounds up to midnight is written as 00:00:00.000000 of the next day). The revision
// year does not change the output.
std::string CmtrFormatDate(unsigned Year, unsigned Month, unsigned Day);
std::string CmtrFormatTime(unsigned Hour, unsigned Minute, unsigned Second, unsigned USec);
std::string CmtrDateToStr(int16_t revYear, double Value);
std::string CmtrDateToStr(int16_t revYear, long double Value);
std::string CmtrTimeToStr(int16_t revYear, double Value);
std::string CmtrTimeToStr(int16_t revYear, long double Value);
std::string CmtrDateTimeToStr(int16_t revYear, double Value);
std::string CmtrDateTimeToStrEx(int16_t revYear, long double Value);

// --- Time arithmetic.
long double DateTimeToMSec(long double Value);
long double MSecToDateTime(long double MSec);
long double DateTimeToSec(long double Value);
double SecToDateTime(double Sec);
long double SecToDateTime(long double Sec);
long double TruncFloat(long double Value);
long double GetSubSecond(long double Value);  // seconds below the whole second
double TrimMsec(double Value);                // drops everything below the whole second
long double TrimMsec(long double Value);
long double TrimUsec(long double Value);      // drops everything below the whole millisecond

// Calendar helpers over date-time values.
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Value);
// False (all parts 0) outside the years 1..9999.
bool DecodeDate(TDateTime Value, int& Year, int& Month, int& Day);

// --- Display texts in the locale formats (default: the process's record).
// Format letters: yyyy/yy year, m/mm month (minutes right after an hour), d/dd day,
// h/hh hour, n/nn minute, s/ss second, z 1-2 letters milliseconds, 3 or more letters
// that many digits of the second's fraction, AMPM / am/pm / a/p, "..." and '...'
// literal text. All parts come from the value rounded to whole microseconds.
std::string FormatDateTime(std::string_view Format, TDateTime Value,
                           const TFormatSettings& fs = LocaleFormatSettings());
std::string GetTimeFormatStr(int Digits, const TFormatSettings& fs = LocaleFormatSettings());
std::string GetDateTimeFormatStr(int Digits, const TFormatSettings& fs = LocaleFormatSettings());
std::string FormatShortDate(TDateTime Value, const TFormatSettings& fs = LocaleFormatSettings());
std::string TimeToStrUs(TDateTime Value, const TFormatSettings& fs = LocaleFormatSettings());
std::string TimeToStrPrec(int Digits, TDateTime Value, const TFormatSettings& fs = LocaleFormatSettings());
// Inverse of TimeToStrUs and TimeToStrPrec; raises on a text that is no time. Uses
// only fs, never changes any process-wide format.
TDateTime StrToTimeEx(std::string_view s, const TFormatSettings& fs = LocaleFormatSettings());
std::string DateToStrByUnit(TTimeUnit Unit, TDateTime Value, const TFormatSettings& fs = LocaleFormatSettings());
std::string TimeSpanToStr(TTimeUnit Unit, TDateTime Value);
std::string DurationToStr(TTimeUnit Unit, bool OmitLastUnit, long double Seconds);

// --- Other helpers.
inline int BoolToInt(bool b) { return b ? 1 : 0; }
std::string ZeroPadIntToStr(int64_t n, int Width);
template <typename T>
void SwapMem(T& A, T& B) {
  std::swap(A, B);
}
bool IsInvalidFloat(long double x);
bool IsValidFloat(long double x);
int GetFracDigits(double x);
std::string CsvFloatToStr(double x);
std::string CsvFloatToStr(long double x);
std::string GetExeFileName();
std::string GetModuleName();
// Every byte below 32 or above 127 of the code-page-1250 form of s becomes c.
std::string ReplaceNonPrintable(std::string_view s, char c);
// The 18 Polish letters become their base letters ("Żółć" gives "Zolc").
void RemovePolishChars(std::string& s);

}  // namespace corvanta
