#pragma once
// Filling the fields of a text from the dictionary: the one formatter of the suite.
// A translated text never reaches printf, so a translator's text can never read past
// its arguments nor take a field for something else.
//
//   FormatText("%s: %u samples, %.1f%%", {name, count, share})  ->  "A: 12 samples, 2.5%"
//
// Fields, each taking the next argument in order: "%s" (its text; a number as its
// decimal text), "%d", "%i", "%u" (an integer; a real loses its fraction), "%x" (an
// integer in lower-case hexadecimal), "%.Nf" with one digit N (a real with N decimals).
// Numbers are written with "." whatever the process locale: a text the user reads with
// the locale's separator is formatted by the caller and given as text. "%%" is one "%";
// any other "%" stays as it is. A field with no argument left stays as written, so
// that a text asking more than the code gives shows it; arguments left over are unused.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace corvanta {

class TFmtArg {
public:
  TFmtArg(std::string_view Text) : FKind(TKind::Text), FText(Text) {}
  TFmtArg(const std::string& Text) : FKind(TKind::Text), FText(Text) {}
  TFmtArg(const char* Text) : FKind(TKind::Text), FText(Text ? Text : "") {}
  template <std::signed_integral T>
    requires(!std::same_as<T, char>)
  TFmtArg(T Value) : FKind(TKind::Signed), FSigned(Value) {}
  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>)
  TFmtArg(T Value) : FKind(TKind::Unsigned), FUnsigned(Value) {}
  TFmtArg(double Value) : FKind(TKind::Real), FReal(Value) {}

  // The argument as a field of Kind ('s', 'd', 'x', 'f') with Decimals for 'f'.
  std::string Field(char Kind, int Decimals) const;

private:
  enum class TKind { Text, Signed, Unsigned, Real };
  TKind FKind;
  std::string FText;
  int64_t FSigned = 0;
  uint64_t FUnsigned = 0;
  double FReal = 0;
};

std::string FormatText(std::string_view Fmt, std::span<const TFmtArg> Args);
inline std::string FormatText(std::string_view Fmt, std::initializer_list<TFmtArg> Args) {
  return FormatText(Fmt, std::span<const TFmtArg>(Args.begin(), Args.size()));
}

}  // namespace corvanta
