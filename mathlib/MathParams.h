#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Exception.h"
#include "FormatText.h"

namespace corvanta {

// One message of the library: its key in the language group and its built-in text
// (UTF-8), "%s" standing for the variable part. A parameter that is no number and a
// division by zero are worded as the suite words them (foundation's InputFaults, which
// this plug-in does not link); the other floating-point faults keep the texts hosts of
// this plug-in family have always shown, in English whatever the language, and the
// English file needs no entry for them.
struct TMathMsg {
  const char* Key;
  const char* BuiltIn;
  bool BuiltInEnglish = false;
};

namespace MathMsg {
inline constexpr TMathMsg kUnknownWindow{"ERR_WINDOW_KIND", "Nieznany typ funkcji okna %s"};
inline constexpr TMathMsg kBadIlOkr{"ERR_IL_OKR", "źle podana wartość parametru IL_OKR"};
inline constexpr TMathMsg kBadShift{"ERR_DT", "źle podana wartość parametru Dt[ms]"};
inline constexpr TMathMsg kBadBlock{"ERR_BLOCK", "Niepoprawny blok wywołania funkcji"};
inline constexpr TMathMsg kBadCounts{"ERR_COUNTS", "Niezgodna liczba sygnałów lub parametrów funkcji"};
inline constexpr TMathMsg kBadSignal{"ERR_SIGNAL", "Niepoprawny rekord sygnału"};
inline constexpr TMathMsg kNoSamples{"ERR_NO_SAMPLES", "Brak próbek sygnału"};
inline constexpr TMathMsg kNotFloat{"ERR_NOT_FLOAT", "'%s' nie jest liczbą"};
inline constexpr TMathMsg kNotInt{"ERR_NOT_INT", "'%s' nie jest liczbą całkowitą"};
inline constexpr TMathMsg kInvalidOp{"ERR_INVALID_OP", "Invalid floating point operation", true};
inline constexpr TMathMsg kZeroDivide{"ERR_ZERO_DIVIDE", "dzielenie przez zero"};
inline constexpr TMathMsg kOverflow{"ERR_OVERFLOW", "Floating point overflow", true};
inline constexpr TMathMsg kOutOfMemory{"ERR_OUT_OF_MEMORY", "Out of memory", true};
}  // namespace MathMsg

// Every message above, for the language texts.
std::span<const TMathMsg> MathMessages();

// A math function's failure: the message and its variable part (UTF-8), which ExecFunc
// words in the library's current language. What() is the built-in text.
class EMathError : public Exception {
public:
  explicit EMathError(const TMathMsg& Msg, std::string Arg = {})
      : Exception(FormatText(Msg.BuiltIn, {Arg})), FMsg(&Msg), FArg(std::move(Arg)) {}
  const TMathMsg& Msg() const { return *FMsg; }
  const std::string& Arg() const { return FArg; }

private:
  const TMathMsg* FMsg;
  std::string FArg;
};

// Floating-point faults are checked explicitly, never trapped: a NaN result is an
// invalid operation, an infinite one an overflow.
double FpChecked(double v);
double FpDivide(double a, double b);
double FpSqrt(double v);

// Parameter texts arrive in code page 1250. Numbers use "." whatever the locale,
// blanks around them are ignored; a text that is not a finite number raises
// kNotFloat ("'<text>' is not a number").
double ParseMathFloat(std::string_view text);
// The delay parameter also takes "," as decimal separator and ignores every blank.
double StrToFloatLoc(std::string_view text);
// A whole number within 32 bits, blanks around it ignored; otherwise kNotInt
// ("'<text>' is not an integer").
int ParseMathInt(std::string_view text);

// Window kinds by name or number; "" counts as SQUARE. Names are upper case only.
enum class TWindowKind { Square, Triangle, Sin, Cos };
TWindowKind ParseWindowKind(std::string_view text);
// The n weights of a window.
std::vector<double> WindowWeights(TWindowKind kind, int n);

}  // namespace corvanta
