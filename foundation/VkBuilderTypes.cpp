/*
 * Converts values of named machine data types between user text, TValue and raw device memory.
 * InitVkBuilderTypes has to fill a registry before a TVkbProfile is built from it, because the
 * profile's constructor makes one alias for each type registered at that moment. Each alias owns
 * its own engine, which carries that alias's kind and value list. The Simplify methods turn text
 * into a TValue, and an engine's ValToMem checks it and writes the bytes; MemToValue and the
 * ValToString methods go the opposite way. Byte order and precision come from the profile passed
 * to the engine.
 */
#include "VkBuilderTypes.h"

#include <bit>
#include <cctype>
#include <cfloat>
#include <cmath>

#include "AsciiText.h"
#include "DotNumber.h"
#include "Exception.h"
#include "InputFaults.h"
#include "Round.h"
#include "XmlLightFormat.h"

namespace corvanta {
namespace {

// Default words for a truth value, used by LoadBoolList when no list is configured and by
// SimplifyStdValue as its last attempt.
constexpr std::string_view kTrueWords[] = {"1", "YES", "TAK", "TRUE"};
constexpr std::string_view kFalseWords[] = {"0", "NO", "NIE", "FALSE"};
// The position of a word is its code, so the order must follow boIntel and boMotorola.
constexpr std::string_view kByteOrderWords[] = {"Intel", "Motorola"};
// Indexed by the vk constants, so the order must follow them.
constexpr std::string_view kValueKindWords[] = {"STANDARD", "BOOLEAN", "SELECT", "POINTER"};

const char* const kNotRecognised = "Nie rozpoznana wartość ";
const char* const kFormatError = "Blad formatu zmiennej";

// Position of the first matching item, or -1. SimplifySelectValue stores this position as the
// value itself, so reordering a list changes what is written to the device.
int IndexOfText(const std::vector<std::string>& list, std::string_view text) {
  for (size_t i = 0; i < list.size(); ++i)
    if (XmlSameText(list[i], text)) return static_cast<int>(i);
  return -1;
}

template <size_t N>
bool InWords(const std::string_view (&words)[N], std::string_view text) {
  for (std::string_view w : words)
    if (XmlSameText(w, text)) return true;
  return false;
}

}  // namespace

uint8_t StrToByteOrder(std::string_view Text) {
  for (uint8_t i = 0; i < 2; ++i)
    if (Text == kByteOrderWords[i]) return i;
  return boMotorola;
}

uint8_t StrToValueKind(std::string_view Text) {
  if (Text == kValueKindWords[vkBOOLEAN]) return vkBOOLEAN;
  if (Text == kValueKindWords[vkSELECT]) return vkSELECT;
  return vkSTANDARD;
}

std::string ByteToBin(uint8_t B) {
  std::string s(8, '0');
  // The mask starts at bit 7, so the text reads from the most significant bit: 0x05 gives
  // "00000101".
  for (int i = 0; i < 8; ++i)
    if (B & (0x80 >> i)) s[static_cast<size_t>(i)] = '1';
  return s;
}

// The shift is done on an unsigned copy, so a negative number shows its two's complement bytes: -2
// with two bytes gives "11111111.11111110". ByteCount may be at most 8, since a shift by 64 bits
// is undefined; 0 gives an empty text.
std::string IntToBin(int64_t V, int ByteCount) {
  std::string s;
  for (int i = ByteCount - 1; i >= 0; --i) {
    if (!s.empty()) s += '.';
    s += ByteToBin(static_cast<uint8_t>(static_cast<uint64_t>(V) >> (8 * i)));
  }
  return s;
}

// Example: 0x40000001 has M = 16384 and E = 1, so the result is 0.5 * 2 = 1.0.
double DFloatToFloat(uint32_t D) {
  if (D == 0) return 0;
  const int16_t M = static_cast<int16_t>(D >> 16);
  const int16_t E = static_cast<int16_t>(D & 0xFFFF);
  const double x = std::ldexp(M / 32768.0, E);
  // E may reach 32767, far beyond what a double holds; ldexp then gives infinity, which is
  // reported as NaN.
  return std::isfinite(x) ? x : std::nan("");
}

uint32_t FloatToDFloat(double X) {
  // Narrowing to single comes first, so that a number too large for it turns infinite and is
  // refused below, while one too small becomes 0.
  const float S = static_cast<float>(X);
  if (!std::isfinite(S)) throw Exception(kFormatError);
  // Catches negative zero as well, which therefore gets the same all-zero pattern.
  if (S == 0) return 0;
  // frexp gives |S| = m * 2^e with m in [0.5, 1): m * 32768 is 0x4000 plus the 14
  // leading fraction bits (the rest dropped), e the biased exponent minus 126. It
  // also normalises the smallest (subnormal) singles.
  int e = 0;
  const double m = std::frexp(std::fabs(static_cast<double>(S)), &e);
  // The cast cuts towards zero and m is below 1, so M is at most 32767 and fits the signed 16-bit
  // half.
  int32_t M = static_cast<int32_t>(m * 32768.0);
  if (S < 0) M = -M;
  // Both halves pass through 16-bit types so that the sign extension of a negative exponent cannot
  // overwrite the mantissa. Example: 0.25 has e = -1 and gives 0x4000FFFF.
  return (static_cast<uint32_t>(static_cast<uint16_t>(M)) << 16) | static_cast<uint16_t>(static_cast<int16_t>(e));
}

// ------------------------------------------------------------------------ TVkbEngine

uint32_t TVkbEngine::DSwap(uint32_t X) {
  return (X >> 24) | ((X >> 8) & 0xFF00) | ((X << 8) & 0xFF0000) | (X << 24);
}

// The low byte is written first after an optional swap, so the result does not depend on the
// host's own byte order. Example: 0x1234 in Motorola order becomes 0x3412 and is stored as 12 34.
// Mem is indexed unchecked; the engines call CheckSize beforehand.
void TVkbEngine::SetWord(uint8_t ByteOrder, std::span<uint8_t> Mem, uint16_t W) {
  if (ByteOrder == boMotorola) W = static_cast<uint16_t>((W >> 8) | (W << 8));
  Mem[0] = static_cast<uint8_t>(W);
  Mem[1] = static_cast<uint8_t>(W >> 8);
}

void TVkbEngine::SetDWord(uint8_t ByteOrder, std::span<uint8_t> Mem, uint32_t D) {
  if (ByteOrder == boMotorola) D = DSwap(D);
  for (int i = 0; i < 4; ++i) Mem[static_cast<size_t>(i)] = static_cast<uint8_t>(D >> (8 * i));
}

// Mirror of SetWord: the bytes 12 34 are assembled as 0x3412 and, for Motorola, swapped back to
// 0x1234.
uint16_t TVkbEngine::GetWord(uint8_t ByteOrder, std::span<const uint8_t> Mem) {
  const uint16_t W = static_cast<uint16_t>(Mem[0] | (Mem[1] << 8));
  return ByteOrder == boMotorola ? static_cast<uint16_t>((W >> 8) | (W << 8)) : W;
}

uint32_t TVkbEngine::GetDWord(uint8_t ByteOrder, std::span<const uint8_t> Mem) {
  uint32_t D = 0;
  // Each byte is widened to uint32_t before the shift; as a promoted int, a byte of 0x80 or more
  // shifted by 24 would run into the sign bit.
  for (int i = 0; i < 4; ++i) D |= static_cast<uint32_t>(Mem[static_cast<size_t>(i)]) << (8 * i);
  return ByteOrder == boMotorola ? DSwap(D) : D;
}

// CfgStr takes precedence over the alias's own ValueList. Only the part before the first ";"
// counts, and it is split at "|": "A|B;C|D" gives A and B.
void TVkbEngine::LoadValueList(std::vector<std::string>& List, std::string_view CfgStr) const {
  List.clear();
  std::vector<std::string> entries;
  StringToStrings(CfgStr.empty() ? std::string_view(ValueList) : CfgStr, entries, ';');
  if (!entries.empty()) StringToStrings(entries[0], List, '|');
  // Guarantees at least two items, which ValToStringBool relies on when it takes items 0 and 1
  // without a check.
  if (List.size() < 2) List = {"OFF", "ON"};
}

// Unlike LoadValueList, this reads all the ";" entries, each a no|yes pair of synonyms:
// "OFF|ON;NIE|TAK" puts OFF and NIE into SL_NO, ON and TAK into SL_YES.
void TVkbEngine::LoadBoolList(std::vector<std::string>& SL_NO, std::vector<std::string>& SL_YES,
                              std::string_view CfgStr) const {
  SL_NO.clear();
  SL_YES.clear();
  const std::string_view text = CfgStr.empty() ? std::string_view(ValueList) : CfgStr;
  if (text.empty()) {
    SL_NO.assign(std::begin(kFalseWords), std::end(kFalseWords));
    SL_YES.assign(std::begin(kTrueWords), std::end(kTrueWords));
    return;
  }
  std::vector<std::string> entries, parts;
  StringToStrings(text, entries, ';');
  for (const std::string& entry : entries) {
    StringToStrings(entry, parts, '|');
    // An entry without exactly two parts is skipped, which keeps both lists the same length. If no
    // entry is usable both stay empty, and SimplifyBoolValue then refuses every text.
    if (parts.size() != 2) continue;
    SL_NO.push_back(parts[0]);
    SL_YES.push_back(parts[1]);
  }
}

bool TVkbEngine::StrToFloatSmart(std::string_view Text, double& X) {
  return TryTextToFloat(Text, '.', X) || TryTextToFloat(Text, ',', X);
}

std::string TVkbEngine::FloatToDotStr(double X) { return FloatToStrDot(X); }

bool TVkbEngine::SimplifyBoolValue(const TVkbProfile*, std::string_view InpValue, std::string_view CfgStr,
                                   TValue& Value, std::string& Mess) const {
  std::vector<std::string> no, yes;
  LoadBoolList(no, yes, CfgStr);
  // The "no" words are searched first, so a word present in both lists means 0.
  if (IndexOfText(no, InpValue) >= 0) {
    Value = TValue::UInt8(0);
    return true;
  }
  if (IndexOfText(yes, InpValue) >= 0) {
    Value = TValue::UInt8(1);
    return true;
  }
  Value = TValue::Null();
  Mess = kNotRecognised + std::string(InpValue);
  return false;
}

// The value is the zero-based position in the list: with "A|B|C" the text "C" gives 2, which
// ValToStringSelect turns back into "C".
bool TVkbEngine::SimplifySelectValue(const TVkbProfile*, std::string_view InpValue, std::string_view CfgStr,
                                     TValue& Value, std::string& Mess) const {
  std::vector<std::string> list;
  LoadValueList(list, CfgStr);
  const int index = IndexOfText(list, InpValue);
  if (index < 0) {
    Value = TValue::Null();
    Mess = kNotRecognised + std::string(InpValue);
    return false;
  }
  Value = TValue::Int32(index);
  Mess.clear();
  return true;
}

// Tries hexadecimal, decimal integer, float and truth word, in that order. The order decides the
// type: "1" becomes an integer here and not a truth value. On failure Value keeps what it held.
bool TVkbEngine::SimplifyStdValue(const TVkbProfile*, std::string_view InpValue, std::string_view,
                                  TValue& Value, std::string& Mess) const {
  auto integerValue = [](int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX ? TValue::Int32(static_cast<int32_t>(v)) : TValue::Int64(v);
  };
  const std::string_view text = TrimText(InpValue);
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    // A bit pattern: up to 32 bits an unsigned 32-bit number (0xFFFFFFFF is all bits
    // set, in a DWORD and in an INT32 field alike), wider ones as 64 bits.
    int64_t v = 0;
    // The character after "0x" must be a hexadecimal digit, so that a sign or a blank is not
    // handed on behind the "$". A malformed text fails right here and is not tried as a float or a
    // word.
    if (text.size() == 2 || !std::isxdigit(static_cast<unsigned char>(text[2])) ||
        !TextToInt("$" + std::string(text.substr(2)), v)) {
      Mess = NotIntegerText(InpValue);
      return false;
    }
    Value = v <= UINT32_MAX ? TValue::UInt32(static_cast<uint32_t>(v)) : TValue::Int64(v);
    Mess.clear();
    return true;
  }
  int64_t i = 0;
  // The character filter keeps other notations away from TextToInt. A text it lets through but
  // TextToInt refuses goes on to the float attempt.
  if (!text.empty() && text.find_first_not_of("+-0123456789") == std::string_view::npos && TextToInt(text, i)) {
    Value = integerValue(i);
    Mess.clear();
    return true;
  }
  double x = 0;
  if (StrToFloatSmart(InpValue, x)) {
    // A fraction is stored as text with a dot, not as a double: the INT16 engine recognises a
    // fraction by that dot, and the FLOAT engine parses texts with the dot only.
    Value = TValue(FloatToDotStr(x));
    Mess.clear();
    return true;
  }
  if (InWords(kTrueWords, InpValue) || InWords(kFalseWords, InpValue)) {
    Value = TValue::UInt8(InWords(kTrueWords, InpValue) ? 1 : 0);
    Mess.clear();
    return true;
  }
  Mess = "Wartość jest pusta";
  return false;
}

bool TVkbEngine::SimplifyPtrValue(const TVkbProfile* Prof, std::string_view InpValue, std::string_view,
                                  TValue& Value, std::string& Mess) const {
  if (!Prof || !Prof->OnGetPtrValue) return false;
  // The callback belongs to the profile's user and may raise; its message is passed on through
  // Mess, in keeping with the other text conversions.
  try {
    Value = TValue::Int32(Prof->OnGetPtrValue(InpValue));
  } catch (const std::exception& e) {
    Mess = e.what();
    return false;
  }
  Mess.clear();
  return true;
}

std::string TVkbEngine::ValToStringBool(const TValue& Value, std::string_view CfgStr) const {
  std::vector<std::string> list;
  LoadValueList(list, CfgStr);
  // Any value other than zero shows the second item, not just 1.
  return Value.ToDouble() == 0 ? list[0] : list[1];
}

std::string TVkbEngine::ValToStringSelect(const TValue& Value, std::string_view CfgStr) const {
  std::vector<std::string> list;
  LoadValueList(list, CfgStr);
  const int64_t v = Value.ToInt64();
  if (v >= 0 && v < static_cast<int64_t>(list.size())) return list[static_cast<size_t>(v)];
  // A number read from a device may lie outside the list, so it is shown as, for example,
  // "[Out:7]" instead of raising.
  return "[Out:" + std::to_string(v) + "]";
}

std::string TVkbEngine::ValToStringStd(const TVkbProfile*, const TValue& Value, std::string_view) const {
  return Value.ToString();
}

// The base engine leaves memory and value untouched; the concrete types override both methods.
void TVkbEngine::ValToMem(const TVkbProfile&, std::span<uint8_t>, const TValue&) const {}
void TVkbEngine::MemToValue(const TVkbProfile&, std::span<const uint8_t>, TValue&) const {}

std::string TVkbEngine::SelectItemAsString() const {
  return IsBoolean() || IsSelect() ? ValueList : std::string();
}

// Must run before any access to the buffer, since the word and double word helpers index it
// unchecked.
void TVkbEngine::CheckSize(size_t available) const {
  if (available < static_cast<size_t>(Size))
    throw Exception("Za mały obszar pamięci dla typu " + TypeName() + ": " + std::to_string(available) + " B");
}

// The limits are computed in 64 bits, so that signed and unsigned fields of up to 32 bits can be
// compared without wrapping.
int64_t TVkbEngine::IntegerInRange(const TValue& Value, int bits, bool signedField) const {
  int64_t v = 0;
  if (!Value.TryToInt64(v)) throw Exception(kFormatError);
  const int64_t unsignedMax = (int64_t{1} << bits) - 1;
  // For 16 bits unsignedMax is 65535, so a signed field takes -32768 to 32767 and an unsigned one
  // 0 to 65535.
  bool fits = signedField ? v >= -(int64_t{1} << (bits - 1)) && v <= unsignedMax / 2 : v >= 0 && v <= unsignedMax;
  // An unsigned number (a hexadecimal text, a word read from memory) is a bit pattern
  // that a signed field of its size holds as it is.
  const TValue::TInteger* i = Value.AsInteger();
  // Example: the text 0xFFFF arrives as unsigned 65535 and is accepted by an INT16 field, where it
  // is stored as -1. The decimal text 65535 arrives as a signed number and is refused.
  if (!fits && signedField && i && !i->Signed && v >= 0 && v <= unsignedMax) fits = true;
  // A value whose bits do not fit the field is refused rather than cut.
  if (!fits) throw Exception("Wartość " + Value.ToString() + " poza zakresem typu " + TypeName());
  return v;
}

// ------------------------------------------------------------------------ engines

TVkbByteType::TVkbByteType() {
  TypeSignChar = 'B';
  Size = 1;
  // Counts 16-bit words, and a single byte still takes a whole one. Size is in bytes and is what
  // CheckSize compares with.
  WordCount = 1;
  IsInteger = true;
  MaxValue = 255;
}

void TVkbByteType::ValToMem(const TVkbProfile&, std::span<uint8_t> Mem, const TValue& Value) const {
  CheckSize(Mem.size());
  // The range check comes before the cast, so 256 raises instead of being stored as 0.
  Mem[0] = static_cast<uint8_t>(IntegerInRange(Value, 8, false));
}

void TVkbByteType::MemToValue(const TVkbProfile&, std::span<const uint8_t> Mem, TValue& Value) const {
  CheckSize(Mem.size());
  Value = TValue::UInt8(Mem[0]);
}

TVkbWordType::TVkbWordType() {
  TypeSignChar = 'W';
  Size = 2;
  WordCount = 1;
  IsInteger = true;
  MaxValue = 65535;
}

void TVkbWordType::ValToMem(const TVkbProfile& Prof, std::span<uint8_t> Mem, const TValue& Value) const {
  CheckSize(Mem.size());
  SetWord(Prof.ByteOrder, Mem, static_cast<uint16_t>(IntegerInRange(Value, 16, false)));
}

void TVkbWordType::MemToValue(const TVkbProfile& Prof, std::span<const uint8_t> Mem, TValue& Value) const {
  CheckSize(Mem.size());
  Value = TValue::UInt16(GetWord(Prof.ByteOrder, Mem));
}

TVkbDWordType::TVkbDWordType() {
  TypeSignChar = 'D';
  Size = 4;
  WordCount = 2;
  IsInteger = true;
  MaxValue = -1;  // all 32 bits set
}

void TVkbDWordType::ValToMem(const TVkbProfile& Prof, std::span<uint8_t> Mem, const TValue& Value) const {
  CheckSize(Mem.size());
  SetDWord(Prof.ByteOrder, Mem, static_cast<uint32_t>(IntegerInRange(Value, 32, false)));
}

void TVkbDWordType::MemToValue(const TVkbProfile& Prof, std::span<const uint8_t> Mem, TValue& Value) const {
  CheckSize(Mem.size());
  Value = TValue::UInt32(GetDWord(Prof.ByteOrder, Mem));
}

TVkbInt16Type::TVkbInt16Type() {
  TypeSignChar = 'I';
  Size = 2;
  WordCount = 1;
  IsInteger = true;
  MaxValue = 32767;
  MinValue = -32767;
}

// Format words must match exactly; others give the plain number. Example: 16384 reads "0x4000" as
// HEX, "b01000000.00000000" as BIN and 0.5 as FRAC.
std::string TVkbInt16Type::ValToStringStd(const TVkbProfile*, const TValue& Value, std::string_view Format) const {
  if (Format == "HEX") {
    return "0x" + IntToHex(static_cast<uint32_t>(static_cast<int32_t>(Value.ToInt64())), 4);
  }
  if (Format == "BIN") return "b" + IntToBin(Value.ToInt64(), 2);
  if (Format == "FRAC") return FloatToStrGeneral(Value.ToDouble() / 32768.0, 15);
  return Value.ToString();
}

void TVkbInt16Type::ValToMem(const TVkbProfile& Prof, std::span<uint8_t> Mem, const TValue& Value) const {
  CheckSize(Mem.size());
  const std::string text = Value.ToString();
  // The dot alone selects the fraction path: a value whose text is "1.0" is full scale and stored
  // as 32767, while "1" is stored as the integer 1.
  if (text.find('.') != std::string::npos) {
    // A Q15 fraction: scaled by 32767 on the way in (the display divides by 32768).
    const double X = StrDotToFloat(text);
    if (std::fabs(X) > 1) throw Exception("Za duża wartośc dla liczby w formacie FRAC");
    // The factor 32767 keeps both ends inside the field: 1.0 gives 32767 and -1.0 gives -32767,
    // whereas 32768 would not fit into int16_t.
    SetWord(Prof.ByteOrder, Mem, static_cast<uint16_t>(static_cast<int16_t>(RoundToInt64(X * 32767))));
    return;
  }
  SetWord(Prof.ByteOrder, Mem, static_cast<uint16_t>(IntegerInRange(Value, 16, true)));
}

void TVkbInt16Type::MemToValue(const TVkbProfile& Prof, std::span<const uint8_t> Mem, TValue& Value) const {
  CheckSize(Mem.size());
  // The cast through int16_t restores the sign: the word 0xFFFF becomes -1.
  Value = TValue::Int16(static_cast<int16_t>(GetWord(Prof.ByteOrder, Mem)));
}

TVkbInt32Type::TVkbInt32Type() {
  TypeSignChar = 'J';
  Size = 4;
  WordCount = 2;
  IsInteger = true;
  MaxValue = 2147483647;
  MinValue = -2147483647;
}

void TVkbInt32Type::ValToMem(const TVkbProfile& Prof, std::span<uint8_t> Mem, const TValue& Value) const {
  CheckSize(Mem.size());
  SetDWord(Prof.ByteOrder, Mem, static_cast<uint32_t>(IntegerInRange(Value, 32, true)));
}

void TVkbInt32Type::MemToValue(const TVkbProfile& Prof, std::span<const uint8_t> Mem, TValue& Value) const {
  CheckSize(Mem.size());
  Value = TValue::Int32(static_cast<int32_t>(GetDWord(Prof.ByteOrder, Mem)));
}

// Runs before the constructors of FLOAT and DFLOAT, which therefore only add their sign and sizes.
TVkbUniFloatType::TVkbUniFloatType() { IsFloat = true; }

std::string TVkbUniFloatType::ValToStringStd(const TVkbProfile* Prof, const TValue& Value, std::string_view) const {
  double x = 0;
  // Texts pass through unchanged, among them the "NAN" that MemToValue stores for a pattern that
  // is no finite number.
  if (Value.IsText() || !Value.TryToDouble(x)) return Value.ToString();
  const int precision = Prof ? Prof->Precision : 0;
  return FloatToStrGeneral(x, precision > 0 ? precision : 15, precision + 2);
}

TVkbFloatType::TVkbFloatType() {
  TypeSignChar = 'F';
  Size = 4;
  WordCount = 2;
}

void TVkbFloatType::ValToMem(const TVkbProfile& Prof, std::span<uint8_t> Mem, const TValue& Value) const {
  CheckSize(Mem.size());
  double x = 0;
  const bool ok = Value.IsText() ? TryTextToFloat(Value.ToString(), '.', x) : Value.TryToDouble(x);
  const float f = static_cast<float>(x);
  // Also refuses a number that is finite as a double but becomes infinite as a single.
  if (!ok || !std::isfinite(f)) throw Exception(kFormatError);
  SetDWord(Prof.ByteOrder, Mem, std::bit_cast<uint32_t>(f));
}

void TVkbFloatType::MemToValue(const TVkbProfile& Prof, std::span<const uint8_t> Mem, TValue& Value) const {
  CheckSize(Mem.size());
  const float f = std::bit_cast<float>(GetDWord(Prof.ByteOrder, Mem));
  // Infinities are reported as the text "NAN" too, so a numeric value from here is always finite.
  Value = std::isfinite(f) ? TValue(static_cast<double>(f)) : TValue("NAN");
}

TVkbDFloatType::TVkbDFloatType() {
  TypeSignChar = 'G';
  Size = 4;
  WordCount = 2;
}

void TVkbDFloatType::ValToMem(const TVkbProfile& Prof, std::span<uint8_t> Mem, const TValue& Value) const {
  CheckSize(Mem.size());
  double x = 0;
  // Here a text may also use a decimal comma, which the FLOAT engine does not try.
  const bool ok = Value.IsText() ? StrToFloatSmart(Value.ToString(), x) : Value.TryToDouble(x);
  if (!ok) throw Exception("Blad formatu zmiennej typu real");
  SetDWord(Prof.ByteOrder, Mem, FloatToDFloat(x));
}

void TVkbDFloatType::MemToValue(const TVkbProfile& Prof, std::span<const uint8_t> Mem, TValue& Value) const {
  CheckSize(Mem.size());
  // Narrowing to single turns a number beyond its range into infinity, so it ends as "NAN" just
  // like the NaN from DFloatToFloat. Example: M = 16384 with E = 200 is finite as a double but not
  // as a single.
  const float f = static_cast<float>(DFloatToFloat(GetDWord(Prof.ByteOrder, Mem)));
  Value = std::isfinite(f) ? TValue(static_cast<double>(f)) : TValue("NAN");
}

// ------------------------------------------------------------------------ registry

const TVkbEngineClassItem& TVkbEngines::FindByTypeName(std::string_view Name) const {
  // The comparison is exact, so "byte" raises here although an alias lookup would find it. The
  // returned reference points into the vector and is valid until the registry is cleared or
  // extended.
  for (const TVkbEngineClassItem& item : FItems)
    if (item.TypeName == Name) return item;
  throw Exception("Nie znany typ danych o nazwie :" + std::string(Name));
}

TVkbEngines& VkbEngines() {
  // Created on the first call and empty until InitVkBuilderTypes fills it.
  static TVkbEngines engines;
  return engines;
}

void InitVkBuilderTypes(TVkbEngines& Engines) {
  // Clearing first keeps a repeated call from registering the types twice. The order below matters
  // as well: a new profile takes its Name from the first entry, BYTE.
  Engines.Clear();
  Engines.RegisterType<TVkbByteType>();
  Engines.RegisterType<TVkbWordType>();
  Engines.RegisterType<TVkbDWordType>();
  Engines.RegisterType<TVkbInt16Type>();
  Engines.RegisterType<TVkbInt32Type>();
  Engines.RegisterType<TVkbFloatType>();
  Engines.RegisterType<TVkbDFloatType>();
}

// The list keeps ownership. Aliases are held through unique_ptr, so the returned pointer stays
// valid when the list grows. Gives nullptr for an unknown name.
TAlias* TAliasList::Find(std::string_view Name) const {
  const std::string upper = HXUpperCase(Name);
  for (const auto& alias : FItems)
    if (alias->Name == upper) return alias.get();
  return nullptr;
}

// Adds or updates. For a name already in the list the existing engine stays and TypeName is not
// looked at; only the kind, the item text and the tag are replaced.
TAlias& TAliasList::Add(std::string_view Name, std::string_view TypeName, std::string_view KindName,
                        std::string_view ItemsText, uint8_t Tag) {
  TAlias* alias = Find(Name);
  if (!alias) {
    auto created = std::make_unique<TAlias>();
    // An unknown type raises here, before anything is appended, so the list stays as it was.
    created->Engine = FEngines.FindByTypeName(TypeName).Create();
    // Kept upper-cased: Find compares with the upper-cased name.
    created->Name = HXUpperCase(Name);
    FItems.push_back(std::move(created));
    alias = FItems.back().get();
  }
  alias->Engine->Kind = StrToValueKind(KindName);
  alias->Engine->ValueList = std::string(ItemsText);
  alias->Tag = Tag;
  return *alias;
}

// Aliases keeps a reference to Engines, so the registry must outlive the profile. An empty
// registry gives a profile without a name and without aliases.
TVkbProfile::TVkbProfile(const TVkbEngines& Engines) : Aliases(Engines) {
  if (Engines.Count() > 0) Name = Engines.Items(0).TypeName;
  // Every profile gets engines of its own, so changing the kind or list of an alias does not
  // affect other profiles. The empty kind name gives STANDARD.
  for (int i = 0; i < Engines.Count(); ++i) Aliases.Add(Engines.Items(i).TypeName, Engines.Items(i).TypeName, "", "", 1);
}

// The engine belongs to the alias, so the reference must not outlive the profile. The lookup
// ignores case, as alias names are compared in upper case.
TVkbEngine& TVkbProfile::FindEngine(std::string_view Name) const {
  TAlias* alias = Aliases.Find(Name);
  if (!alias) throw Exception("Nie znany typ danych o nazwie :" + std::string(Name));
  return *alias->Engine;
}

void TVkbProfile::MemToValue(std::string_view TypeName, std::span<const uint8_t> Mem, TValue& Value) const {
  // The profile hands itself over because the engine takes the byte order from it.
  FindEngine(TypeName).MemToValue(*this, Mem, Value);
}

}  // namespace corvanta
