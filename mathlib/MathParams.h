#pragma once
#include <string_view>
#include <vector>

#include "Exception.h"

namespace corvanta {

// A math function's failure; ExecFunc turns it into result 0 and the error text.
// Messages are UTF-8 here and leave the library in code page 1250.
class EMathError : public Exception {
public:
  using Exception::Exception;
};

// The library's messages. The floating-point and conversion texts are the ones
// hosts of this plug-in family have always shown for those faults.
namespace MathMsg {
inline constexpr const char* kUnknownWindow = "Nieznany typ funkcji okna ";
inline constexpr const char* kBadIlOkr = "źle podana warość parametru IL_OKR";
inline constexpr const char* kBadShift = "źle podana wartość parametru Dt[ms]";
inline constexpr const char* kBadBlock = "Niepoprawny blok wywołania funkcji";
inline constexpr const char* kBadCounts = "Niezgodna liczba sygnałów lub parametrów funkcji";
inline constexpr const char* kBadSignal = "Niepoprawny rekord sygnału";
inline constexpr const char* kNoSamples = "Brak próbek sygnału";
inline constexpr const char* kInvalidOp = "Invalid floating point operation";
inline constexpr const char* kZeroDivide = "Floating point division by zero";
inline constexpr const char* kOverflow = "Floating point overflow";
inline constexpr const char* kOutOfMemory = "Out of memory";
}  // namespace MathMsg

// Floating-point faults are checked explicitly, never trapped: a NaN result is an
// invalid operation, an infinite one an overflow.
double FpChecked(double v);
double FpDivide(double a, double b);
double FpSqrt(double v);

// Parameter texts arrive in code page 1250. Numbers use "." whatever the locale,
// blanks around them are ignored; a text that is not a finite number raises
// "'<text>' is not a valid floating point value".
double ParseMathFloat(std::string_view text);
// The delay parameter also takes "," as decimal separator and ignores every blank.
double StrToFloatLoc(std::string_view text);
// A whole number within 32 bits, blanks around it ignored; otherwise
// "'<text>' is not a valid integer value".
int ParseMathInt(std::string_view text);

// Window kinds by name or number; "" counts as SQUARE. Names are upper case only.
enum class TWindowKind { Square, Triangle, Sin, Cos };
TWindowKind ParseWindowKind(std::string_view text);
// The n weights of a window.
std::vector<double> WindowWeights(TWindowKind kind, int n);

}  // namespace corvanta
