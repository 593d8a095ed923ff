#include "TaggedValue.h"

#include <charconv>
#include <cmath>

#include "AsciiText.h"
#include "DotNumber.h"
#include "Exception.h"
#include "InputFaults.h"
#include "Round.h"

namespace corvanta {
namespace {

const char* KindName(TValue::TKind k) {
  switch (k) {
    case TValue::TKind::Empty: return "Empty";
    case TValue::TKind::Null: return "Null";
    case TValue::TKind::Boolean: return "Boolean";
    case TValue::TKind::Integer: return "Integer";
    case TValue::TKind::Double: return "Double";
    case TValue::TKind::Text: return "String";
  }
  return "?";
}

[[noreturn]] void CannotConvert(TValue::TKind from, const char* to) {
  throw Exception(std::string("Could not convert variant of type (") + KindName(from) + ") into type (" + to + ")");
}

// Succeeds only if the whole trimmed text is an integer in range. A leading "+" is removed first
// because from_chars does not accept one. On false, x may still have been written: "12a" leaves 12
// in it.
bool TextToInt64(std::string_view text, int64_t& x) {
  text = TrimText(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto res = std::from_chars(text.data(), text.data() + text.size(), x);
  return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

// 2^63 as a double: the first value that does not fit int64_t.
constexpr double kTwo63 = 9223372036854775808.0;

bool DoubleToInt64(double d, int64_t& x) {
  double r = RoundHalfEven(d);
  // The range is checked before the cast, since casting an out-of-range double is undefined. -2^63
  // itself fits and 2^63 does not.
  if (!std::isfinite(r) || r >= kTwo63 || r < -kTwo63) return false;
  x = static_cast<int64_t>(r);
  return true;
}

// Text is not integral even when it holds digits, so adding the text "2" to the integer 3 gives
// the double 5.
bool IsIntegral(const TValue& v) {
  return v.Kind() == TValue::TKind::Integer || v.Kind() == TValue::TKind::Boolean ||
         v.Kind() == TValue::TKind::Empty;
}

void CheckOperand(const TValue& v) {
  double d;
  if (!v.TryToDouble(d)) CannotConvert(v.Kind(), "Double");
}

template <typename IntOp, typename FloatOp>
TValue Arith(const TValue& a, const TValue& b, IntOp intOp, FloatOp floatOp) {
  CheckOperand(a);
  CheckOperand(b);
  if (IsIntegral(a) && IsIntegral(b)) {
    int64_t r;
    // intOp returns true on overflow; r is then ignored and the sum is redone in double.
    // 9223372036854775807 + 1 thus gives 2^63 as a double.
    if (!intOp(a.ToInt64(), b.ToInt64(), &r)) return TValue::Int64(r);
  }
  return TValue(floatOp(a.ToDouble(), b.ToDouble()));
}

}  // namespace

bool TValue::TryToDouble(double& x) const {
  switch (Kind()) {
    case TKind::Empty: x = 0; return true;
    case TKind::Null: return false;
    case TKind::Boolean: x = std::get<bool>(FData) ? 1 : 0; return true;
    case TKind::Integer: x = static_cast<double>(std::get<TInteger>(FData).Value); return true;
    case TKind::Double: x = std::get<double>(FData); return true;
    case TKind::Text: {
      int64_t i;
      if (TextToInt64(std::get<std::string>(FData), i)) {
        x = static_cast<double>(i);
        return true;
      }
      return TryTextToFloat(std::get<std::string>(FData), '.', x);
    }
  }
  return false;
}

bool TValue::TryToInt64(int64_t& x) const {
  switch (Kind()) {
    case TKind::Integer: x = std::get<TInteger>(FData).Value; return true;
    case TKind::Text:
      // Trying the integer form first keeps every digit: "9007199254740993" would come out as
      // 9007199254740992 by way of double. Text such as "1.5" falls through to the rounding path.
      if (TextToInt64(std::get<std::string>(FData), x)) return true;
      [[fallthrough]];
    default: {
      double d;
      return TryToDouble(d) && DoubleToInt64(d, x);
    }
  }
}

double TValue::ToDouble() const {
  double x;
  if (!TryToDouble(x)) CannotConvert(Kind(), "Double");
  return x;
}

int64_t TValue::ToInt64() const {
  int64_t x;
  if (!TryToInt64(x)) CannotConvert(Kind(), "Int64");
  return x;
}

std::string TValue::ToString() const {
  switch (Kind()) {
    case TKind::Empty:
    case TKind::Null: return "";
    case TKind::Boolean: return std::get<bool>(FData) ? "1" : "0";
    case TKind::Integer: return std::to_string(std::get<TInteger>(FData).Value);
    case TKind::Double: return FloatToStrGeneral(std::get<double>(FData), 15);
    case TKind::Text: return std::get<std::string>(FData);
  }
  return "";
}

TValue ValueAdd(const TValue& a, const TValue& b) {
  return Arith(a, b, [](int64_t x, int64_t y, int64_t* r) { return __builtin_add_overflow(x, y, r); },
               [](double x, double y) { return x + y; });
}

TValue ValueSub(const TValue& a, const TValue& b) {
  return Arith(a, b, [](int64_t x, int64_t y, int64_t* r) { return __builtin_sub_overflow(x, y, r); },
               [](double x, double y) { return x - y; });
}

TValue ValueMul(const TValue& a, const TValue& b) {
  return Arith(a, b, [](int64_t x, int64_t y, int64_t* r) { return __builtin_mul_overflow(x, y, r); },
               [](double x, double y) { return x * y; });
}

// The result is a double even for two integers. Both operands are converted before the zero test,
// so a Null operand raises the conversion error, while an Empty divisor counts as 0 and raises
// division by zero.
TValue ValueDiv(const TValue& a, const TValue& b) {
  const double x = a.ToDouble(), y = b.ToDouble();
  if (y == 0) throw Exception(DivisionByZeroText({}));
  return TValue(x / y);
}

// Subtracting from 0 reuses the overflow handling: negating -2^63 gives 2^63 as a double.
TValue ValueNegate(const TValue& a) { return ValueSub(TValue::Int64(0), a); }

// Compares as numbers if both sides read as numbers, otherwise as text: "10" is above "9" but
// below "9a".
int ValueCompare(const TValue& a, const TValue& b) {
  double x, y;
  if (a.TryToDouble(x) && b.TryToDouble(y)) {
    // Large integers that differ by 1 can become equal as doubles, so integral pairs are compared
    // exactly.
    if (IsIntegral(a) && IsIntegral(b)) {
      const int64_t i = a.ToInt64(), j = b.ToInt64();
      return i < j ? -1 : i > j ? 1 : 0;
    }
    return x < y ? -1 : x > y ? 1 : 0;
  }
  // Must come before the text comparison, where ToString would turn Null into "" and make it equal
  // to empty text.
  if (a.IsNull() || b.IsNull()) CannotConvert(TValue::TKind::Null, "Double");
  const int c = a.ToString().compare(b.ToString());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace corvanta
