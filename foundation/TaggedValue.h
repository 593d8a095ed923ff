#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace corvanta {

// The value that the value engines, the expression evaluator and the settings rules
// pass around: empty, null, Boolean, integer of a stated width and signedness, double
// or text.
//
// Conversions: empty is 0 and ""; null converts to nothing (an error) but reads as
// ""; a Boolean is 1 or 0 (true is 1 in arithmetic, so "+" used as OR never cancels);
// a double becomes an integer by rounding halves to even; a text is a number when it
// reads as a decimal integer or as a number with "." (never the locale's separator).
// Texts of numbers use "." and 15 significant digits; a Boolean's text is "1" or "0".
class TValue {
public:
  enum class TKind { Empty, Null, Boolean, Integer, Double, Text };
  struct TNull {
    bool operator==(const TNull&) const = default;
  };
  struct TInteger {
    int64_t Value;
    uint8_t Width;  // bits: 8, 16, 32 or 64
    bool Signed;
    bool operator==(const TInteger&) const = default;
  };

  TValue() = default;
  TValue(bool b) : FData(b) {}
  TValue(double d) : FData(d) {}
  TValue(std::string s) : FData(std::move(s)) {}
  TValue(const char* s) : FData(std::string(s)) {}
  static TValue Null() { return TValue(TNull{}); }
  static TValue Integer(int64_t v, uint8_t width, bool isSigned) { return TValue(TInteger{v, width, isSigned}); }
  static TValue UInt8(uint8_t v) { return Integer(v, 8, false); }
  static TValue UInt16(uint16_t v) { return Integer(v, 16, false); }
  static TValue UInt32(uint32_t v) { return Integer(v, 32, false); }
  static TValue Int16(int16_t v) { return Integer(v, 16, true); }
  static TValue Int32(int32_t v) { return Integer(v, 32, true); }
  static TValue Int64(int64_t v) { return Integer(v, 64, true); }

  TKind Kind() const { return static_cast<TKind>(FData.index()); }
  bool IsEmpty() const { return Kind() == TKind::Empty; }
  bool IsNull() const { return Kind() == TKind::Null; }
  bool IsText() const { return Kind() == TKind::Text; }
  const TInteger* AsInteger() const { return std::get_if<TInteger>(&FData); }

  // True when the value reads as a number (see above); never raises.
  bool TryToDouble(double& x) const;
  bool TryToInt64(int64_t& x) const;
  // The same, raising Exception with the platform's conversion message.
  double ToDouble() const;
  int64_t ToInt64() const;
  std::string ToString() const;
  // Non-zero as a number.
  bool ToBool() const { return ToDouble() != 0; }

  bool operator==(const TValue&) const = default;  // same kind and same contents

private:
  explicit TValue(TNull n) : FData(n) {}
  explicit TValue(TInteger i) : FData(i) {}
  std::variant<std::monostate, TNull, bool, TInteger, double, std::string> FData;
};

// Arithmetic of the evaluator: integers (and Booleans) stay integers while the result
// fits 64 bits, "/" always gives a double; a text that is no number, a null, or a
// division by zero raises Exception.
TValue ValueAdd(const TValue& a, const TValue& b);
TValue ValueSub(const TValue& a, const TValue& b);
TValue ValueMul(const TValue& a, const TValue& b);
TValue ValueDiv(const TValue& a, const TValue& b);
TValue ValueNegate(const TValue& a);
// -1, 0 or 1: as numbers when both read as numbers, else as exact texts.
int ValueCompare(const TValue& a, const TValue& b);

}  // namespace corvanta
