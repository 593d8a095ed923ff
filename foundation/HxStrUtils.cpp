/*
 * Converts between text and the values a program stores or shows: lists, name and value pairs, hex
 * bytes, dates, units, sizes, addresses and lines of a text. The cutting functions NextNameValue
 * and GetUniSubTocken move a caller's cursor through zero-terminated text and pass each piece
 * through CopyAndTrim, so quotes protect separators and are then removed. Most functions depend
 * only on their arguments; TTxtStream keeps a read position in its data, and ShownDecimal takes
 * the decimal separator from the locale settings.
 */
#include "HxStrUtils.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "AsciiText.h"
#include "Cp1250.h"
#include "DotNumber.h"
#include "VkBase.h"

namespace corvanta {

// Empty items are dropped and quotes stay in the item: with ";" the text a;"b;c";;d gives a, "b;c"
// and d. Line ends separate items just as Delim does, except inside quotes.
void StrToStringList(std::string_view Text, TStringList& List, char Delim) {
  List.clear();
  // A zero ends the text, as in the zero-terminated original.
  Text = Text.substr(0, Text.find('\0'));
  auto isSeparator = [Delim](char c) { return c == Delim || c == '\r' || c == '\n' || c == '\'' || c == '"'; };
  size_t tail = 0;
  const size_t end = Text.size();
  while (tail <= end) {
    while (tail < end && (Text[tail] == '\r' || Text[tail] == '\n')) ++tail;
    size_t head = tail;
    char quote = 0;
    // Each round stops at a quote or a separator. An open quote ends only at its own kind, so an
    // apostrophe inside double quotes is plain text; a quote left open runs to the end.
    for (;;) {
      while (tail < end && (quote ? Text[tail] != quote : !isSeparator(Text[tail]))) ++tail;
      if (tail < end && (Text[tail] == '\'' || Text[tail] == '"')) {
        if (quote == 0)
          quote = Text[tail];
        else if (quote == Text[tail])
          quote = 0;
        ++tail;
      } else {
        break;
      }
    }
    if (tail > head) List.emplace_back(Text.substr(head, tail - head));
    // Steps over the separator; at the end of the text this pushes tail past end, which is what
    // stops the outer loop.
    ++tail;
  }
}

// Only upper-case digits are accepted and only the first two characters are read: "1F" gives 1 *
// 16 + 15 = 31, while "1f" throws.
uint8_t HexToByte(std::string_view Text) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  int hi = Text.size() >= 2 ? digit(Text[0]) : -1;
  int lo = Text.size() >= 2 ? digit(Text[1]) : -1;
  if (hi < 0 || lo < 0) throw Exception("Hex conwert Error");
  return static_cast<uint8_t>(hi * 16 + lo);
}

// Bytes are appended to what Stream already holds. A single digit left over at the end is ignored,
// and on a bad pair the bytes converted before it stay in Stream.
bool HexStrToStream(std::string& Stream, std::string_view Text) {
  for (size_t i = 0; i + 1 < Text.size(); i += 2) {
    try {
      Stream.push_back(static_cast<char>(HexToByte(Text.substr(i, 2))));
    } catch (const Exception&) {
      return false;
    }
  }
  return true;
}

namespace {

struct TDecimalPrefix {
  std::string_view Text;
  int Exponent;
};
// Order matters where two rows share an exponent: the first one is used for output, so a result of
// -6 is written "u", not with the micro sign.
constexpr TDecimalPrefix kDecimalPrefixes[] = {{"p", -12}, {"n", -9}, {"u", -6}, {"\xC2\xB5", -6}, {"m", -3},
                                               {"k", 3},   {"M", 6},  {"G", 9},  {"T", 12},          {"P", 15}};
// Units whose prefixed forms are recognised; anything else is taken as it stands.
constexpr std::string_view kBaseUnits[] = {"V",  "A",  "W",   "VA",  "var", "VAr", "Var", "VAR", "Hz", "Wh",
                                           "VAh", "varh", "Ohm", "ohm", "om", "\xCE\xA9", "s", "m", "F", "H"};

bool IsBaseUnit(std::string_view u) {
  for (std::string_view b : kBaseUnits)
    if (u == b) return true;
  return false;
}

std::string_view TrimSpacesAndTabs(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

}  // namespace

// Merges two prefixes into one by adding exponents: "k" with "mV" is 3 - 3 = 0 and gives "V", "k"
// with "kV" is 6 and gives "MV". If no prefix has the sum, as for "P" with "kV" (18), the texts
// are simply joined.
std::string PrefixedUnit(std::string_view Prefix, std::string_view Units) {
  const std::string_view u = TrimSpacesAndTabs(Units);
  if (Prefix.empty()) return std::string(u);
  const TDecimalPrefix* outer = nullptr;
  for (const TDecimalPrefix& p : kDecimalPrefixes)
    if (p.Text == Prefix) outer = &p;
  if (!outer) return std::string(Prefix) + std::string(u);
  for (const TDecimalPrefix& inner : kDecimalPrefixes) {
    if (u.size() <= inner.Text.size() || u.substr(0, inner.Text.size()) != inner.Text) continue;
    const std::string_view base = u.substr(inner.Text.size());
    // Without this test the "m" of a unit such as "min" would be taken for milli.
    if (!IsBaseUnit(base)) continue;
    const int e = outer->Exponent + inner.Exponent;
    if (e == 0) return std::string(base);
    for (const TDecimalPrefix& p : kDecimalPrefixes)
      if (p.Exponent == e) return std::string(p.Text) + std::string(base);
  }
  return std::string(Prefix) + std::string(u);
}

// Only spaces are trimmed, and the quotes come off afterwards, so blanks inside quotes survive.
// The length test keeps a lone quote from being taken as a pair.
std::string CopyAndTrim(std::string_view Text) {
  size_t b = 0, e = Text.size();
  while (b < e && Text[b] == ' ') ++b;
  while (e > b && Text[e - 1] == ' ') --e;
  std::string_view s = Text.substr(b, e - b);
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return std::string(s);
}

// Returns true when a ";" ended the pair, not when a pair was found: "A=1;B=2" gives A with true,
// then B with false. A loop must therefore use the result before it tests the return value.
bool NextNameValue(const char*& Cursor, std::string& Name, std::string& Value) {
  const char* start = Cursor;
  const char* p = Cursor;
  const char* eq = nullptr;
  bool quoted = false;
  for (; *p != '\0'; ++p) {
    if (quoted) {
      if (*p == '"') quoted = false;
    } else if (*p == '"') {
      quoted = true;
    } else if (*p == '=') {
      // A later "=" outside quotes overrides an earlier one, so "a=b=c" gives the name "a=b" and
      // the value "c".
      eq = p;
    } else if (*p == ';') {
      break;
    }
  }
  if (eq) {
    Name = CopyAndTrim(std::string_view(start, static_cast<size_t>(eq - start)));
    Value = CopyAndTrim(std::string_view(eq + 1, static_cast<size_t>(p - eq - 1)));
  } else {
    Name = CopyAndTrim(std::string_view(start, static_cast<size_t>(p - start)));
    Value.clear();
  }
  bool more = *p == ';';
  Cursor = more ? p + 1 : p;  // never past the terminating zero
  return more;
}

bool SplitNameValue(const std::string& Text, std::string& Name, std::string& Value) {
  const char* cursor = Text.c_str();
  return NextNameValue(cursor, Name, Value);
}

// Follows the return rule of NextNameValue: the last field comes with false and must still be
// used. Sep is ignored between quotes.
bool GetUniSubTocken(char Sep, const char*& Cursor, std::string& S) {
  const char* start = Cursor;
  const char* p = Cursor;
  bool quoted = false;
  for (; *p != '\0'; ++p) {
    if (*p == '"')
      quoted = !quoted;
    else if (*p == Sep && !quoted)
      break;
  }
  S = CopyAndTrim(std::string_view(start, static_cast<size_t>(p - start)));
  bool separated = *p != '\0';
  Cursor = separated ? p + 1 : p;
  return separated;
}

namespace {

bool IsDateSeparator(char c) { return c == ',' || c == '-' || c == '.' || c == '/' || c == ':'; }

bool FieldToInt(std::string_view field, int& value) {
  int32_t v = 0;
  if (!TextToInt(field, v)) return false;
  value = v;
  return true;
}

}  // namespace

// Zero stands for "no date" and gives question marks in the same 23-character layout, so columns
// stay aligned.
std::string HxDateTimeToStr(TDateTime DT) {
  if (DT == 0) return "????.??.?? ??:??:??.???";
  TDateTimeParts p = DecodeDateTime(DT);
  std::string out = ZeroPadIntToStr(p.Year, 4);
  out += '.' + ZeroPadIntToStr(p.Month, 2) + '.' + ZeroPadIntToStr(p.Day, 2);
  out += ' ' + ZeroPadIntToStr(p.Hour, 2) + ':' + ZeroPadIntToStr(p.Minute, 2) + ':' + ZeroPadIntToStr(p.Second, 2);
  out += '.' + ZeroPadIntToStr(p.MilliSecond, 3);
  return out;
}

bool HxStrToDateTime(TDateTime& DT, std::string_view Text) {
  DT = 0;
  std::string s(Text);
  // The padding lets the fixed positions below, up to 23, be read from a text of any length, even
  // an empty one.
  s.append(35, ' ');
  // 1-based character positions, as the form is described.
  auto at = [&s](size_t pos) { return s[pos - 1]; };
  auto field = [&s](size_t pos, size_t len) { return std::string_view(s).substr(pos - 1, len); };
  if (!IsDateSeparator(at(5)) || !IsDateSeparator(at(8)) || !IsDateSeparator(at(14)) || at(11) != ' ')
    return false;
  TDateTimeParts p;
  if (!FieldToInt(field(1, 4), p.Year) || !FieldToInt(field(6, 2), p.Month) || !FieldToInt(field(9, 2), p.Day) ||
      !FieldToInt(field(12, 2), p.Hour) || !FieldToInt(field(15, 2), p.Minute))
    return false;
  // Seconds and milliseconds are optional. A 16-character text such as "2024-03-05 10:20" has a
  // padding blank at position 17, which skips the field; unreadable digits count as 0 and do not
  // reject the date.
  if (IsDateSeparator(at(17)) && !FieldToInt(field(18, 2), p.Second)) p.Second = 0;
  if (IsDateSeparator(at(20)) && !FieldToInt(field(21, 3), p.MilliSecond)) p.MilliSecond = 0;
  TDateTime result = 0;
  if (!TryEncodeDateTime(p, result)) return false;
  DT = result;
  return true;
}

// A text that cannot be read gives 0, the value HxDateTimeToStr shows as question marks.
TDateTime HxStrToDateTime(std::string_view Text) {
  TDateTime dt = 0;
  HxStrToDateTime(dt, Text);
  return dt;
}

std::string Bool2Str(bool B) { return B ? "1" : "0"; }

bool Str2Bool(std::string_view Text) {
  return Text == "1" || SameText(Text, "TAK") || SameText(Text, "YES");
}

// Counts the bytes that are not continuation bytes (binary 10xxxxxx), so the micro sign followed
// by "V" is 2 characters in 3 bytes.
size_t Utf8Length(std::string_view Text) {
  size_t n = 0;
  for (unsigned char c : Text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Each step takes a lead byte with its continuation bytes, so the cut never falls inside a
// character.
std::string Utf8Left(std::string_view Text, size_t Count) {
  size_t i = 0;
  for (size_t n = 0; i < Text.size() && n < Count; ++n) {
    ++i;
    while (i < Text.size() && (static_cast<unsigned char>(Text[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(Text.substr(0, i));
}

std::string Utf8PadRight(std::string_view Text, size_t Width, char Fill) {
  std::string out(Text);
  const size_t n = Utf8Length(Text);
  if (n < Width) out.append(Width - n, Fill);
  return out;
}

// Only the first dot is replaced, so the text must not contain dots as thousands separators.
std::string ShownDecimal(std::string DotText) {
  const size_t dot = DotText.find('.');
  if (dot != std::string::npos) DotText[dot] = LocaleFormatSettings().DecimalSeparator;
  return DotText;
}

std::string SizeToKBStr(int64_t Count) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(Count) / 1024, std::chars_format::fixed, 2);
  return ShownDecimal(std::string(buf, res.ptr)) + " kB";
}

bool StrToIP(std::string_view Text, uint32_t& IP) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    size_t dot = Text.find('.');
    if (i < 3 && dot == std::string_view::npos) return false;
    std::string_view part = Text.substr(0, dot);  // after a fourth "." the rest is ignored
    if (part.empty()) return false;
    unsigned n = 0;
    auto res = std::from_chars(part.data(), part.data() + part.size(), n);
    // from_chars stops at the first character that is not a digit, so the end pointer must be
    // compared to refuse a part such as "1x".
    if (res.ec != std::errc() || res.ptr != part.data() + part.size() || n > 255) return false;
    value |= n << (8 * i);
    Text = dot == std::string_view::npos ? std::string_view() : Text.substr(dot + 1);
  }
  IP = value;
  return true;
}

std::string BoolToYesNot(bool B, bool Long) {
  std::string word = B ? "yes" : "not";
  return Long ? word : word.substr(0, 1);
}

int CountOccurrences(std::string_view Sub, std::string_view S) {
  // An empty Sub would be found at the same position again and again, and the loop would not end.
  if (Sub.empty()) return 0;
  int count = 0;
  for (size_t pos = S.find(Sub); pos != std::string_view::npos; pos = S.find(Sub, pos + Sub.size())) ++count;
  return count;
}

// Each piece keeps its delimiter, so the pieces joined give S again: "a/b/" yields "a/", "b/" and
// a final empty piece. List therefore has at least one item.
bool SplitAtString(std::string_view Delim, std::string_view S, TStringList& List) {
  List.clear();
  if (!Delim.empty()) {
    for (size_t pos = S.find(Delim); pos != std::string_view::npos; pos = S.find(Delim)) {
      List.emplace_back(S.substr(0, pos + Delim.size()));
      S.remove_prefix(pos + Delim.size());
    }
  }
  List.emplace_back(S);
  return true;
}

// Plain concatenation is enough because the pieces carry their delimiters: "/" with "a/b/c" and 2
// gives "b/c". The result is empty when S has N pieces or fewer, so 3 gives "" here.
std::string JoinLastItems(std::string_view Delim, std::string_view S, int N) {
  TStringList pieces;
  SplitAtString(Delim, S, pieces);
  if (N < 0 || pieces.size() <= static_cast<size_t>(N)) return "";
  std::string out;
  for (size_t i = pieces.size() - static_cast<size_t>(N); i < pieces.size(); ++i) out += pieces[i];
  return out;
}

void TTxtStream::ReadLn(std::string& S) {
  size_t end = FData.find_first_of("\r\n", FPosition);
  if (end == std::string::npos) end = FData.size();
  // FPosition must not exceed the size of FData, or assign throws. At the end of the data S
  // becomes empty, just as for an empty line, so callers need Eof to tell them apart.
  S.assign(FData, FPosition, end - FPosition);
  FPosition = end;
  if (FPosition >= FData.size()) return;
  char first = FData[FPosition++];
  if (FPosition >= FData.size()) return;
  char next = FData[FPosition];
  bool pair = first == '\r' && next == '\n';
  bool lastByte = FPosition + 1 == FData.size();
  if ((next == '\r' || next == '\n') && (pair || !lastByte)) ++FPosition;
}

char TTxtStream::ReadChar() {
  // A zero byte in the data reads the same as the end; only Eof, asked beforehand, separates the
  // two.
  if (Eof()) return '\0';
  return FData[FPosition++];
}

bool TTxtStream::CheckNextByte(std::string_view Chars) const {
  return !Eof() && Chars.find(FData[FPosition]) != std::string_view::npos;
}

void TTxtStream::TrimAtZero() {
  const size_t zero = FData.find('\0');
  if (zero == std::string::npos) return;
  FData.resize(zero);
  // Keeps the position within the shortened data, which ReadLn relies on.
  if (FPosition > zero) FPosition = zero;
}

std::string SizeToMBStr(uint64_t Count) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(Count) / 1048576.0, std::chars_format::fixed, 2);
  return ShownDecimal(std::string(buf, res.ptr)) + " MB";
}

std::string IPToStr(uint32_t Addr) {
  return std::to_string(Addr & 0xFF) + "." + std::to_string((Addr >> 8) & 0xFF) + "." +
         std::to_string((Addr >> 16) & 0xFF) + "." + std::to_string(Addr >> 24);
}

std::string MacToStr(std::span<const uint8_t, 6> Mac) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < Mac.size(); ++i) {
    if (i) text += '-';
    text += kHex[Mac[i] >> 4];
    text += kHex[Mac[i] & 0x0F];
  }
  return text;
}

// The search is bounded by MaxLen, so a field filled to its last byte needs no terminating zero.
// The UTF-8 result can be longer than MaxLen bytes.
std::string StrFromFixed(const char* P, int32_t MaxLen) {
  if (!P || MaxLen <= 0) return {};
  const auto len = static_cast<size_t>(MaxLen);
  return Cp1250ToUtf8(std::string_view(P, std::find(P, P + len, '\0') - P));
}

// Integer arithmetic cuts instead of rounding, and the separator is a dot in every locale. 1536
// gives 512 * 10 / 1024 = 5, hence "1.5 kB", and 1048575 gives "1023.9 kB", never "1024.0 kB".
std::string SizeToText(uint64_t Count) {
  constexpr uint64_t MB = 1048576;
  char buf[64];
  if (Count < MB) {
    std::snprintf(buf, sizeof buf, "%llu.%1llu kB", static_cast<unsigned long long>(Count / 1024),
                  static_cast<unsigned long long>((Count % 1024) * 10 / 1024));
  } else {
    std::snprintf(buf, sizeof buf, "%llu.%02llu MB", static_cast<unsigned long long>(Count / MB),
                  static_cast<unsigned long long>((Count % MB) * 100 / MB));
  }
  return buf;
}

}  // namespace corvanta
