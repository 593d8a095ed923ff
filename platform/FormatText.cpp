/*
 * FormatText scans the text once, copying plain characters and handing each field's kind to
 * TFmtArg::Field, which picks the conversion from the argument's own type. A filled-in value goes
 * straight to the result and is not scanned again, so a "%d" inside it stays text.
 */
#include "FormatText.h"

#include <charconv>
#include <cmath>

#include "DotNumber.h"

namespace corvanta {

namespace {

// to_chars ignores the locale and writes no terminator, hence the length from r.ptr. A negative
// value keeps its sign in hexadecimal too: -255 gives "-ff".
std::string IntegerText(int64_t Value, int Base) {
  char buf[72];
  auto r = std::to_chars(buf, buf + sizeof buf, Value, Base);
  return std::string(buf, r.ptr);
}

std::string UnsignedText(uint64_t Value, int Base) {
  char buf[72];
  auto r = std::to_chars(buf, buf + sizeof buf, Value, Base);
  return std::string(buf, r.ptr);
}

// A real as an integer field: its integral part, what no integer holds as its text.
std::string TruncatedText(double Value, int Base) {
  const double whole = std::trunc(Value);
  // The bound lies just below 2^63 (about 9.22e18), beyond which the cast to int64_t is undefined.
  // -2.7 passes and gives "-2".
  if (!std::isfinite(whole) || std::fabs(whole) >= 9.2e18) return DotFloatToStr(whole);
  return IntegerText(static_cast<int64_t>(whole), Base);
}

}  // namespace

std::string TFmtArg::Field(char Kind, int Decimals) const {
  const int base = Kind == 'x' ? 16 : 10;
  switch (FKind) {
    case TKind::Text: return FText;
    case TKind::Signed: return Kind == 'f' ? FixedText(static_cast<double>(FSigned), Decimals) : IntegerText(FSigned, base);
    case TKind::Unsigned:
      return Kind == 'f' ? FixedText(static_cast<double>(FUnsigned), Decimals) : UnsignedText(FUnsigned, base);
    case TKind::Real:
      if (Kind == 'f') return FixedText(FReal, Decimals);
      return Kind == 's' ? DotFloatToStr(FReal) : TruncatedText(FReal, base);
  }
  return {};
}

std::string FormatText(std::string_view Fmt, std::span<const TFmtArg> Args) {
  std::string out;
  out.reserve(Fmt.size());
  size_t next = 0;
  for (size_t i = 0; i < Fmt.size(); ++i) {
    if (Fmt[i] != '%' || i + 1 == Fmt.size()) {
      out += Fmt[i];
      continue;
    }
    const char k = Fmt[i + 1];
    char kind = 0;
    int decimals = 0;
    size_t length = 2;
    if (k == 's') kind = 's';
    else if (k == 'd' || k == 'i' || k == 'u') kind = 'd';
    else if (k == 'x') kind = 'x';
    else if (k == '.' && i + 3 < Fmt.size() && Fmt[i + 2] >= '0' && Fmt[i + 2] <= '9' && Fmt[i + 3] == 'f') {
      kind = 'f';
      decimals = Fmt[i + 2] - '0';
      length = 4;
    }
    if (k == '%') {
      out += '%';
      ++i;
    } else if (kind == 0) {
      out += '%';
    } else {
      if (next < Args.size()) out += Args[next++].Field(kind, decimals);
      else out.append(Fmt.substr(i, length));
      // The loop adds the last step itself: "%.1f" has length 4, so i moves 3 here. An unfilled
      // field is skipped likewise: "%s-%d" with only "a" gives "a-%d".
      i += length - 1;
    }
  }
  return out;
}

}  // namespace corvanta
