/*
 * Parses parameter texts into numbers and window kinds, computes window weights and turns
 * floating-point faults into EMathError. Real numbers go through ReadDouble once the caller has
 * dealt with blanks, whole numbers straight through std::from_chars, and a refused text travels in
 * the exception converted to UTF-8. The Fp functions test a single result each, so a routine that
 * uses them stops at the operation that went wrong.
 */
#include "MathParams.h"

#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

#include "Cp1250.h"

namespace corvanta {

std::span<const TMathMsg> MathMessages() {
  using namespace MathMsg;
  // Static, because the returned span only points at this array. A message added to MathMsg must
  // also be listed here by hand.
  static const TMathMsg all[] = {kUnknownWindow, kBadIlOkr, kBadShift,   kBadBlock,    kBadCounts,
                                 kBadSignal,     kNoSamples, kNotFloat,  kNotInt,      kInvalidOp,
                                 kZeroDivide,    kOverflow,  kOutOfMemory};
  return all;
}

double FpChecked(double v) {
  if (std::isnan(v)) throw EMathError(MathMsg::kInvalidOp);
  if (std::isinf(v)) throw EMathError(MathMsg::kOverflow);
  return v;
}

double FpDivide(double a, double b) {
  // Tested before dividing: 1/0 gives infinity, which FpChecked would report as an overflow, and
  // 0/0 counts as an invalid operation.
  if (b == 0.0) throw EMathError(a == 0.0 || std::isnan(a) ? MathMsg::kInvalidOp : MathMsg::kZeroDivide);
  return FpChecked(a / b);
}

double FpSqrt(double v) {
  // The negated test also catches NaN, for which v >= 0.0 is false.
  if (!(v >= 0.0)) throw EMathError(MathMsg::kInvalidOp);
  return FpChecked(std::sqrt(v));
}

namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

[[noreturn]] void ThrowNotFloat(std::string_view text) {
  throw EMathError(MathMsg::kNotFloat, Cp1250ToUtf8(text));
}

// Whole text as one finite number, "." as separator, no locale involved.
bool ReadDouble(std::string_view text, double& value) {
  // std::from_chars takes no leading plus, so one is removed here and a second one refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
  // Reaching the end refuses "4x"; the finite test refuses "inf" and "nan", which from_chars
  // accepts.
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

}  // namespace

double ParseMathFloat(std::string_view text) {
  double value = 0;
  if (!ReadDouble(TrimBlanks(text), value)) ThrowNotFloat(text);
  return value;
}

double StrToFloatLoc(std::string_view text) {
  std::string cleaned;
  // "1 000,5" becomes "1000.5"; "2,5,1" becomes "2.5.1" and fails because parsing stops at the
  // second point.
  for (char c : text) {
    if (c == ' ') continue;
    cleaned += (c == ',') ? '.' : c;
  }
  double value = 0;
  if (!ReadDouble(cleaned, value)) ThrowNotFloat(text);
  return value;
}

int ParseMathInt(std::string_view text) {
  std::string_view t = TrimBlanks(text);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  int value = 0;
  const char* end = t.data() + t.size();
  auto [ptr, ec] = std::from_chars(t.data(), end, value, 10);
  if (t.empty() || t.front() == '+' || ec != std::errc() || ptr != end)
    throw EMathError(MathMsg::kNotInt, Cp1250ToUtf8(text));
  return value;
}

TWindowKind ParseWindowKind(std::string_view text) {
  // The text is not trimmed, so " SQUARE" is an unknown kind.
  if (text.empty() || text == "SQUARE" || text == "0") return TWindowKind::Square;
  if (text == "TRIANGLE" || text == "1") return TWindowKind::Triangle;
  if (text == "SIN" || text == "2") return TWindowKind::Sin;
  if (text == "COS" || text == "3") return TWindowKind::Cos;
  throw EMathError(MathMsg::kUnknownWindow, Cp1250ToUtf8(text));
}

std::vector<double> WindowWeights(TWindowKind kind, int n) {
  std::vector<double> w(static_cast<size_t>(n));
  const double twoPi = 2.0 * std::numbers::pi;
  for (int i = 0; i < n; ++i) {
    // x stays below 1: for n = 4 the triangle is 0, 1, 2, 1.
    double x = static_cast<double>(i) / n;
    switch (kind) {
      case TWindowKind::Square: w[i] = 1.0; break;
      case TWindowKind::Triangle: w[i] = 2.0 * (1.0 - std::fabs(2.0 * x - 1.0)); break;
      case TWindowKind::Sin: w[i] = std::sin(twoPi * x); break;
      case TWindowKind::Cos: w[i] = std::cos(twoPi * x); break;
    }
  }
  return w;
}

}  // namespace corvanta
