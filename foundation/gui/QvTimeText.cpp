/*
 * Text rules for a time of day in a fixed "hh:mm:ss" layout with optional fraction and AM/PM, kept
 * free of any widget. Typing is checked one character at a time by caret position, so a half-typed
 * text need not be a valid time. Stepping is stricter: it starts from a text the COMTRADE parser
 * accepts, or from the current time formatted afresh, and then edits digits in place. Nothing is
 * kept between calls.
 */
#include "QvTimeText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "VkBase.h"

namespace corvanta {

namespace {

// Shared by the validity check and QvParseTime, so a text accepted for stepping also parses to a
// value.
constexpr int16_t TimeRevYear = 2007;

bool InRange(char c, char lo, char hi) { return c >= lo && c <= hi; }

bool IsValidTime(const std::string& Text) {
  TDateTime v = 0;
  std::string err;
  return !Text.empty() && cmtrTryStrToTime(Text, v, err, TimeRevYear);
}

// The character to put at position p, or 0 when the key is dropped.
char FilterAt(const TQvTimeLayout& L, int p, char c) {
  const int frac = L.FracPos(), ampm = L.AmPmPos();
  switch (p) {
    case 0: return InRange(c, '0', '2') ? c : 0;
    case 1: case 4: case 7: return InRange(c, '0', '9') ? c : 0;
    case 3: case 6: return InRange(c, '0', '5') ? c : 0;
    // Any key gives the colon here, so a digit typed on a separator is used up and must be typed
    // again.
    case 2: case 5: return ':';
  }
  if (frac >= 0 && p == frac) return '.';
  if (frac >= 0 && p - frac >= 1 && p - frac <= L.NumDigits) return InRange(c, '0', '9') ? c : 0;
  if (ampm >= 0) {
    if (p == ampm) return ' ';
    if (p == ampm + 1) return c == 'a' || c == 'A' ? 'A' : c == 'p' || c == 'P' ? 'P' : 0;
    if (p == ampm + 2) return c == 'm' || c == 'M' ? 'M' : 0;
  }
  return c;
}

std::string StepHours(const TQvTimeLayout& L, std::string t, bool Up) {
  char& tens = t[0];
  char& units = t[1];
  auto swapAmPm = [&] {
    size_t at = static_cast<size_t>(L.AmPmPos() + 1);
    if (L.Hour12 && at < t.size()) t[at] = t[at] == 'A' ? 'P' : 'A';
  };
  const std::string hh = t.substr(0, 2);
  if (!L.Hour12) {
    // The wrap cases come before the digit carries, because 23 up would otherwise become 24.
    // Elsewhere 19 up gives 20 and 20 down gives 19.
    if (Up && hh == "23") { tens = units = '0'; }
    else if (!Up && hh == "00") { tens = '2'; units = '3'; }
    else if (Up && units == '9') { units = '0'; ++tens; }
    else if (!Up && units == '0') { units = '9'; --tens; }
    else units += Up ? 1 : -1;
    return t;
  }
  if (Up && hh == "12") { tens = '0'; units = '1'; swapAmPm(); }
  else if (!Up && hh == "01") { tens = '1'; units = '2'; swapAmPm(); }
  else if (Up && units == '9') { units = '0'; ++tens; }
  else if (!Up && units == '0') { tens = '0'; units = '9'; }
  else units += Up ? 1 : -1;
  return t;
}

}  // namespace

TQvTyped QvTypeTimeChar(const TQvTimeLayout& Layout, const std::string& Text, int Caret, char Ch) {
  TQvTyped r;
  const int len = static_cast<int>(Text.size());
  if (Ch == '\b' && Caret >= len) {  // the control deletes the last character
    r.Action = TQvTyped::Insert;
    r.Char = Ch;
    return r;
  }
  char c = FilterAt(Layout, Caret, Ch);
  if (!c) return r;
  // Inside the text a key overwrites, so the length and the separators' positions stay fixed; only
  // at the end does the text grow, up to MaxLen.
  if (Caret < len) {
    r.Action = TQvTyped::Replaced;
    r.Text = Text;
    r.Text[Caret] = c;
    r.Caret = Caret + 1;
    return r;
  }
  if (len >= Layout.MaxLen()) return r;
  r.Action = TQvTyped::Insert;
  r.Char = c;
  return r;
}

std::string QvStepTime(const TQvTimeLayout& Layout, const std::string& Text, int Caret, bool Up, TDateTime Now) {
  std::string t = IsValidTime(Text) ? Text : QvFormatTime(Layout, Now);
  if (Caret >= 0 && Caret <= 2) return t.size() >= 2 ? StepHours(Layout, t, Up) : t;
  // The field under the caret: its first position, width and largest value.
  int start, width, max;
  // The fraction steps in groups: two digits, two more, then the rest. With 6 digits these start
  // at 9, 11 and 13, the last being 2 wide.
  if (Caret >= 13) { start = 13; width = Layout.NumDigits - 4; max = -1; }
  else if (Caret >= 11) { start = 11; width = 2; max = 99; }
  else if (Caret >= 9) { start = 9; width = 2; max = 99; }
  else if (Caret >= 6) { start = 6; width = 2; max = 59; }
  else if (Caret >= 3) { start = 3; width = 2; max = 59; }
  else return t;
  // A fraction group beyond the text's digits has nothing to step.
  const int digitsEnd = Layout.FracPos() >= 0 ? Layout.FracPos() + 1 + Layout.NumDigits : 8;
  // Keeps a step out of the AM/PM suffix. With 3 digits the fraction ends at 12, so the group at
  // 11 would need 13 and the text is returned unstepped.
  if (width <= 0 || start + width > digitsEnd || start + width > static_cast<int>(t.size())) return t;
  if (max < 0) max = static_cast<int>(std::pow(10, width)) - 1;
  int value = 0;
  for (int i = start; i < start + width; ++i) {
    if (t[i] < '0' || t[i] > '9') return t;
    value = value * 10 + (t[i] - '0');
  }
  // Minutes, seconds and fraction groups stop at their limits and never carry: 59 up stays 59, 00
  // down stays 00.
  value = std::clamp(std::min(value, max) + (Up ? 1 : -1), 0, max);
  for (int i = start + width - 1; i >= start; --i, value /= 10) t[i] = static_cast<char>('0' + value % 10);
  return t;
}

std::string QvFormatTime(const TQvTimeLayout& Layout, TDateTime Time) {
  const int digits = std::clamp(Layout.NumDigits, 0, 9);
  const long long scale = static_cast<long long>(std::llround(std::pow(10.0, digits)));
  const long long perDay = 86400LL * scale;
  double dayPart = Time - std::floor(Time);
  // Rounding the whole day in smallest units lets carries spread: at 3 digits 23:59:59.9996 rounds
  // to 86400000 units, which the modulo turns into 00:00:00.000.
  long long units = std::llround(dayPart * static_cast<double>(perDay)) % perDay;
  const long long fraction = units % scale;
  long long secs = units / scale;
  int hour = static_cast<int>(secs / 3600), minute = static_cast<int>(secs / 60 % 60), second = static_cast<int>(secs % 60);
  const char* suffix = "";
  if (Layout.Hour12) {
    suffix = hour < 12 ? " AM" : " PM";
    // Hours 0 and 12 both show as 12, told apart by the suffix chosen before; 13 shows as 01 PM.
    hour = hour % 12 == 0 ? 12 : hour % 12;
  }
  char buf[64];
  const int n = digits > 0
                    ? std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%0*lld%s", hour, minute, second, digits, fraction, suffix)
                    : std::snprintf(buf, sizeof buf, "%02d:%02d:%02d%s", hour, minute, second, suffix);
  return std::string(buf, static_cast<size_t>(std::clamp(n, 0, static_cast<int>(sizeof buf) - 1)));
}

// Midnight also gives 0, so the result alone cannot tell it from an unreadable text.
TDateTime QvParseTime(const std::string& Text) {
  TDateTime v = 0;
  std::string err;
  if (Text.empty() || !cmtrTryStrToTime(Text, v, err, TimeRevYear)) return 0;
  return v;
}

}  // namespace corvanta
