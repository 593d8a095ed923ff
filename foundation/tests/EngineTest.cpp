/*
 * Exercises the tagged value and the type engines that carry it to and from device memory. A value
 * goes through ValToMem into two or four bytes, or a single one, in the profile's byte order and
 * comes back through MemToValue; tables check both directions, the refused writes and their exact
 * error texts. The registry has to be filled by InitVkBuilderTypes before a profile is built on
 * it, because the profile takes its first aliases from the registered types. Random patterns from
 * fixed seeds then go through the same path, and some conversions are repeated under a locale with
 * a decimal comma.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <random>

#include "CommaLocale.h"
#include "Exception.h"
#include "SettingsDefDekl.h"
#include "VkBuilderTypes.h"

namespace corvanta {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of TValue
// and outside the unnamed one. The kind is printed too, because UInt8(1) and Int32(1) have the
// same text but compare as different results in these tables.
void PrintTo(const TValue& v, std::ostream* os) { *os << static_cast<int>(v.Kind()) << ":" << v.ToString(); }

namespace {

// Gives the text of a raised Exception, or "no error" when f returns. An exception of another type
// is not caught and fails the calling test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "no error";
}

// GoogleTest builds a new fixture for each test, so aliases or settings changed in one test cannot
// reach the next. A profile made in a test is destroyed before the registry it refers to.
class Engines : public ::testing::Test {
protected:
  Engines() { InitVkBuilderTypes(engines); }
  TVkbEngines engines;
};

TEST(TaggedValue, Conversions) {
  // The number column counts only where isNumber is true. An unset value reads as 0 while Null is
  // refused, and blanks around a number are ignored for the conversion but kept in the text.
  struct Case {
    TValue v;
    bool isNumber;
    double number;
    const char* text;
  } cases[] = {
      {TValue(), true, 0, ""},
      {TValue::Null(), false, 0, ""},
      {TValue(true), true, 1, "1"},  // true is 1
      {TValue(false), true, 0, "0"},
      {TValue::Int16(-5), true, -5, "-5"},
      {TValue::UInt32(4294967295u), true, 4294967295.0, "4294967295"},
      {TValue(2.5), true, 2.5, "2.5"},
      {TValue(1e-7), true, 1e-7, "1E-7"},
      {TValue("12"), true, 12, "12"},
      {TValue(" 1.25 "), true, 1.25, " 1.25 "},
      {TValue("1,25"), false, 0, "1,25"},
      {TValue("abc"), false, 0, "abc"},
  };
  for (const Case& c : cases) {
    double x = -1;
    EXPECT_EQ(c.v.TryToDouble(x), c.isNumber) << c.text;
    if (c.isNumber) {
      EXPECT_EQ(x, c.number) << c.text;
    }
    EXPECT_EQ(c.v.ToString(), c.text);
  }
  int64_t i = 0;
  EXPECT_TRUE(TValue(2.5).TryToInt64(i));
  EXPECT_EQ(i, 2);  // halves to even
  EXPECT_TRUE(TValue("3.5").TryToInt64(i));
  EXPECT_EQ(i, 4);
  // Numbers outside the 64-bit range and NaN are refused before conversion, since casting them to
  // an integer is undefined in C++.
  EXPECT_FALSE(TValue(1e300).TryToInt64(i));
  EXPECT_FALSE(TValue(std::nan("")).TryToInt64(i));
  EXPECT_EQ(ErrorOf([] { TValue::Null().ToDouble(); }), "Could not convert variant of type (Null) into type (Double)");
  EXPECT_EQ(ErrorOf([] { TValue("x").ToInt64(); }), "Could not convert variant of type (String) into type (Int64)");
}

TEST(TaggedValue, Arithmetic) {
  EXPECT_EQ(ValueAdd(TValue::Int32(2), TValue::Int32(3)), TValue::Int64(5));
  EXPECT_EQ(ValueAdd(TValue(true), TValue::UInt8(1)), TValue::Int64(2));  // no cancelling OR
  EXPECT_EQ(ValueAdd(TValue("2"), TValue(0.5)), TValue(2.5));
  // A product that does not fit 64 bits turns into a floating value instead of wrapping: INT64_MAX
  // * 2 gives about 1.8E19.
  EXPECT_EQ(ValueMul(TValue::Int64(INT64_MAX), TValue::Int32(2)), TValue(2.0 * 9223372036854775807.0));
  // Division of two integers is not cut to an integer, so 1 / 4 gives 0.25.
  EXPECT_EQ(ValueDiv(TValue::Int32(1), TValue::Int32(4)), TValue(0.25));
  // Negating widens to Int64, as an unsigned byte could not hold -1.
  EXPECT_EQ(ValueNegate(TValue::UInt8(1)), TValue::Int64(-1));
  EXPECT_EQ(ErrorOf([] { ValueDiv(TValue(1.0), TValue::Int32(0)); }), "dzielenie przez zero");
  EXPECT_THROW(ValueAdd(TValue("a"), TValue(1.0)), Exception);
  EXPECT_THROW(ValueAdd(TValue::Null(), TValue(1.0)), Exception);
  EXPECT_EQ(ValueCompare(TValue("1.0"), TValue::Int32(1)), 0);  // a number text equals the number
  EXPECT_EQ(ValueCompare(TValue::Int32(2), TValue(10.0)), -1);
  EXPECT_EQ(ValueCompare(TValue("abc"), TValue("abd")), -1);
  EXPECT_EQ(ValueCompare(TValue("b"), TValue::Int32(1)), 1);
  // As 32-bit patterns both sides would be FFFFFFFF and equal; the comparison has to go by the
  // numeric values.
  EXPECT_EQ(ValueCompare(TValue::UInt32(4294967295u), TValue::Int32(-1)), 1);
}

TEST(VkbEngine, WordsAndLists) {
  // Words are matched with exact case. "intel" and the empty text both end up as 1, the same as
  // "Motorola", and unknown kind words become vkSTANDARD.
  EXPECT_EQ(StrToByteOrder("Intel"), 0);
  EXPECT_EQ(StrToByteOrder("Motorola"), 1);
  EXPECT_EQ(StrToByteOrder("intel"), 1);
  EXPECT_EQ(StrToByteOrder(""), 1);
  EXPECT_EQ(StrToValueKind("BOOLEAN"), vkBOOLEAN);
  EXPECT_EQ(StrToValueKind("SELECT"), vkSELECT);
  EXPECT_EQ(StrToValueKind("POINTER"), vkSTANDARD);
  EXPECT_EQ(StrToValueKind("select"), vkSTANDARD);
  EXPECT_EQ(ByteToBin(0x12), "00010010");
  // The second argument is a byte count. The highest byte comes first with a dot between bytes,
  // and bits above the count are dropped, so -1 in one byte is eight ones.
  EXPECT_EQ(IntToBin(0x1234, 2), "00010010.00110100");
  EXPECT_EQ(IntToBin(-1, 1), "11111111");

  TVkbByteType e;
  std::vector<std::string> list, no, yes;
  // A list needs at least two items: a lone "A" is replaced by OFF and ON. In "A||B|C;X|Y" the
  // empty item is skipped and reading stops at the semicolon.
  e.LoadValueList(list, "A");
  EXPECT_EQ(list, (std::vector<std::string>{"OFF", "ON"}));
  e.LoadValueList(list, "A||B|C;X|Y");
  EXPECT_EQ(list, (std::vector<std::string>{"A", "B", "C"}));
  // The engine's own list is used when the configuration text is empty.
  e.ValueList = "P|Q";
  e.LoadValueList(list, "");
  EXPECT_EQ(list, (std::vector<std::string>{"P", "Q"}));
  // Here semicolons separate pairs, the "no" word first. "X" has no partner and is left out of
  // both lists.
  e.LoadBoolList(no, yes, "NIE|TAK;OFF|ON;X");
  EXPECT_EQ(no, (std::vector<std::string>{"NIE", "OFF"}));
  EXPECT_EQ(yes, (std::vector<std::string>{"TAK", "ON"}));
  // Without this the engine's P|Q would be taken, and the built-in words below would not be
  // reached.
  e.ValueList.clear();
  e.LoadBoolList(no, yes, "");
  EXPECT_EQ(no, (std::vector<std::string>{"0", "NO", "NIE", "FALSE"}));
  EXPECT_EQ(yes, (std::vector<std::string>{"1", "YES", "TAK", "TRUE"}));
  EXPECT_EQ(e.SelectItemAsString(), "");
  e.Kind = vkSELECT;
  e.ValueList = "A|B";
  EXPECT_EQ(e.SelectItemAsString(), "A|B");
  EXPECT_TRUE(e.CheckIfValueEqu("a", "a"));
  EXPECT_FALSE(e.CheckIfValueEqu("a", "A"));
}

// Three ways to reduce a typed text to a value. A standard hex text gives UInt32 up to 0xFFFFFFFF
// and Int64 above; a decimal integer gives Int32 or, like 3000000000, Int64. A fraction stays text
// with its comma turned into a point, which lets INT16 tell it from an integer later. Boolean and
// select words are matched without regard to letter case, Polish letters included, and select
// gives the index in the list.
TEST(VkbEngine, Simplify) {
  TVkbInt16Type e;
  struct Case {
    int kind;  // 0 std, 1 bool, 2 select
    const char* input;
    const char* cfg;
    bool ok;
    TValue value;
    const char* mess;
  } cases[] = {
      {0, "0x1F", "", true, TValue::UInt32(31), ""},
      {0, "0XFFFFFFFF", "", true, TValue::UInt32(4294967295u), ""},
      {0, "0x1FFFFFFFF", "", true, TValue::Int64(8589934591LL), ""},
      {0, "0x-5", "", false, TValue(), "'0x-5' nie jest liczbą całkowitą"},
      {0, "0xZZ", "", false, TValue(), "'0xZZ' nie jest liczbą całkowitą"},
      {0, "0x", "", false, TValue(), "'0x' nie jest liczbą całkowitą"},
      {0, "12", "", true, TValue::Int32(12), ""},
      {0, "-7", "", true, TValue::Int32(-7), ""},
      {0, "3000000000", "", true, TValue::Int64(3000000000LL), ""},
      {0, "1.25", "", true, TValue("1.25"), ""},
      {0, "1,25", "", true, TValue("1.25"), ""},
      {0, "tak", "", true, TValue::UInt8(1), ""},
      {0, "False", "", true, TValue::UInt8(0), ""},
      {0, "", "", false, TValue(), "Wartość jest pusta"},
      {0, "xyz", "", false, TValue(), "Wartość jest pusta"},
      {1, "tak", "", true, TValue::UInt8(1), "kept"},
      {1, "no", "", true, TValue::UInt8(0), "kept"},
      {1, "Wył", "Wył|Zał", true, TValue::UInt8(0), "kept"},
      {1, "ZAŁ", "Wył|Zał", true, TValue::UInt8(1), "kept"},
      {1, "maybe", "", false, TValue::Null(), "Nie rozpoznana wartość maybe"},
      {2, "b", "A|B|C", true, TValue::Int32(1), ""},
      {2, "D", "A|B|C", false, TValue::Null(), "Nie rozpoznana wartość D"},
      {2, "ON", "", true, TValue::Int32(1), ""},
  };
  for (const Case& c : cases) {
    TValue v;
    // Filled beforehand to show who touches the message: a successful boolean conversion leaves it
    // alone, while the other two clear it.
    std::string mess = "kept";
    bool ok = c.kind == 0   ? e.SimplifyStdValue(nullptr, c.input, c.cfg, v, mess)
              : c.kind == 1 ? e.SimplifyBoolValue(nullptr, c.input, c.cfg, v, mess)
                            : e.SimplifySelectValue(nullptr, c.input, c.cfg, v, mess);
    EXPECT_EQ(ok, c.ok) << c.input;
    EXPECT_EQ(mess, c.mess) << c.input;
    // A refused standard text promises nothing about the output, so only the boolean and select
    // rows check it after a failure, where it must be Null.
    if (c.ok || c.kind != 0) {
      EXPECT_EQ(v, c.value) << c.input;
    }
  }

  TVkbEngines none;
  TVkbProfile prof(none);  // no engines needed here
  TValue v;
  std::string mess;
  // Without a handler a pointer name cannot be resolved, and the call reports failure instead of
  // raising.
  EXPECT_FALSE(e.SimplifyPtrValue(&prof, "X", "", v, mess));
  prof.OnGetPtrValue = [](std::string_view name) -> int32_t {
    if (name == "BAD") throw Exception("unknown pointer BAD");
    return 42;
  };
  EXPECT_TRUE(e.SimplifyPtrValue(&prof, "X", "", v, mess));
  EXPECT_EQ(v, TValue::Int32(42));
  // An exception from the handler does not pass through: its text becomes the message and the
  // result is false.
  EXPECT_FALSE(e.SimplifyPtrValue(&prof, "BAD", "", v, mess));
  EXPECT_EQ(mess, "unknown pointer BAD");
}

TEST(VkbEngine, ValueTexts) {
  TVkbInt16Type i16;
  EXPECT_EQ(i16.ValToStringBool(TValue::UInt8(0), "Nie|Tak"), "Nie");
  EXPECT_EQ(i16.ValToStringBool(TValue::UInt8(7), "Nie|Tak"), "Tak");
  EXPECT_EQ(i16.ValToStringSelect(TValue::Int32(1), "A|B|C"), "B");
  EXPECT_EQ(i16.ValToStringSelect(TValue::Int32(5), "A|B|C"), "[Out:5]");
  EXPECT_EQ(i16.ValToStringSelect(TValue::Int32(-1), "A|B|C"), "[Out:-1]");
  // HEX widens with the sign, so -1 shows eight digits while 0x12 is padded to four. BIN keeps to
  // the two bytes of the type. FRAC shows 16384 as 0.5. Format names are matched with exact case,
  // so "hex" falls through to plain decimal.
  struct Case {
    TValue v;
    const char* format;
    const char* text;
  } cases[] = {
      {TValue::Int16(-1), "HEX", "0xFFFFFFFF"}, {TValue::Int16(0x12), "HEX", "0x0012"},
      {TValue::Int16(16384), "FRAC", "0.5"},    {TValue::Int16(-32768), "FRAC", "-1"},
      {TValue::Int16(0x1234), "BIN", "b00010010.00110100"}, {TValue::Int16(-2), "BIN", "b11111111.11111110"},
      {TValue::Int16(77), "", "77"},           {TValue::Int16(77), "hex", "77"},
  };
  for (const Case& c : cases) EXPECT_EQ(i16.ValToStringStd(nullptr, c.v, c.format), c.text) << c.text;

  TVkbEngines engines;
  TVkbProfile prof(engines);
  TVkbFloatType f;
  EXPECT_EQ(f.ValToStringStd(&prof, TValue(1.0 / 3.0), ""), "0.333333333333333");
  // Precision counts significant digits. 123456 has more than four before the point, so it changes
  // to exponent form: 1.23456 rounded is 1.235, times ten to the fifth.
  prof.Precision = 4;
  EXPECT_EQ(f.ValToStringStd(&prof, TValue(1.0 / 3.0), ""), "0.3333");
  EXPECT_EQ(f.ValToStringStd(&prof, TValue(123456.0), ""), "1.235E0005");
  EXPECT_EQ(f.ValToStringStd(&prof, TValue("NAN"), ""), "NAN");
}

TEST_F(Engines, MemoryTablesInBothByteOrders) {
  TVkbProfile prof(engines);
  // Text with a point and floating values go into INT16 as fractions scaled by 32767: 0.5 gives
  // 16383.5, rounded to 16384 = 0x4000, and -1.0 gives -32767 = 0x8001. DFLOAT keeps the mantissa
  // in the high word and the exponent in the low one: 2.5 is 0x5000 / 32768 = 0.625 times 2 to the
  // power 2. Bytes after the type's size stay zero in both columns.
  struct Case {
    const char* type;
    TValue written;
    std::array<uint8_t, 4> intel, motorola;  // first Size bytes count
    TValue read;
  } cases[] = {
      {"BYTE", TValue::Int32(200), {0xC8}, {0xC8}, TValue::UInt8(200)},
      {"WORD", TValue::Int32(0x1234), {0x34, 0x12}, {0x12, 0x34}, TValue::UInt16(0x1234)},
      {"WORD", TValue("65535"), {0xFF, 0xFF}, {0xFF, 0xFF}, TValue::UInt16(65535)},
      {"DWORD", TValue::Int64(0x12345678), {0x78, 0x56, 0x34, 0x12}, {0x12, 0x34, 0x56, 0x78},
       TValue::UInt32(0x12345678)},
      {"DWORD", TValue::Int64(4294967295LL), {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF},
       TValue::UInt32(4294967295u)},
      {"INT16", TValue::Int32(-2), {0xFE, 0xFF}, {0xFF, 0xFE}, TValue::Int16(-2)},
      {"INT16", TValue("0.5"), {0x00, 0x40}, {0x40, 0x00}, TValue::Int16(16384)},  // 16383.5 to even
      {"INT16", TValue("1.0"), {0xFF, 0x7F}, {0x7F, 0xFF}, TValue::Int16(32767)},
      {"INT16", TValue("-1.0"), {0x01, 0x80}, {0x80, 0x01}, TValue::Int16(-32767)},
      {"INT16", TValue(0.25), {0x00, 0x20}, {0x20, 0x00}, TValue::Int16(8192)},  // 8191.75
      {"INT16", TValue::UInt32(0xFFFF), {0xFF, 0xFF}, {0xFF, 0xFF}, TValue::Int16(-1)},  // a bit pattern
      {"INT32", TValue::UInt32(0xFFFFFFFF), {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, TValue::Int32(-1)},
      {"INT32", TValue::Int32(-2), {0xFE, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFE}, TValue::Int32(-2)},
      {"FLOAT", TValue(1.0), {0x00, 0x00, 0x80, 0x3F}, {0x3F, 0x80, 0x00, 0x00}, TValue(1.0)},
      {"FLOAT", TValue("-2.5"), {0x00, 0x00, 0x20, 0xC0}, {0xC0, 0x20, 0x00, 0x00}, TValue(-2.5)},
      {"DFLOAT", TValue(1.0), {0x01, 0x00, 0x00, 0x40}, {0x40, 0x00, 0x00, 0x01}, TValue(1.0)},
      {"DFLOAT", TValue("2,5"), {0x02, 0x00, 0x00, 0x50}, {0x50, 0x00, 0x00, 0x02}, TValue(2.5)},
  };
  for (const Case& c : cases) {
    TVkbEngine& e = prof.FindEngine(c.type);
    for (uint8_t order : {boIntel, boMotorola}) {
      // The engine looks at the profile's order on each call, so it can change after the engine
      // was found.
      prof.ByteOrder = order;
      std::array<uint8_t, 4> mem{};
      e.ValToMem(prof, mem, c.written);
      const auto& expected = order == boIntel ? c.intel : c.motorola;
      EXPECT_EQ(mem, expected) << c.type << " " << c.written.ToString() << " order " << int(order);
      TValue back;
      // The way back goes through the profile by type name, so this lookup is tested along with
      // the engine.
      prof.MemToValue(c.type, mem, back);
      EXPECT_EQ(back, c.read) << c.type << " " << c.written.ToString();
    }
  }
}

TEST_F(Engines, RefusedWrites) {
  TVkbProfile prof(engines);
  // An unsigned value may fill INT16 as a bit pattern up to 0xFFFF, but a signed 32768 or 40000 is
  // out of range. FLOAT refuses 1e39 because the largest single is about 3.4E38.
  struct Case {
    const char* type;
    TValue value;
    const char* error;
  } cases[] = {
      {"BYTE", TValue::Int32(300), "Wartość 300 poza zakresem typu BYTE"},
      {"BYTE", TValue::Int32(-1), "Wartość -1 poza zakresem typu BYTE"},
      {"DWORD", TValue::Int32(-1), "Wartość -1 poza zakresem typu DWORD"},
      {"INT16", TValue::Int32(32768), "Wartość 32768 poza zakresem typu INT16"},
      {"INT16", TValue::UInt32(65536), "Wartość 65536 poza zakresem typu INT16"},
      {"WORD", TValue::Int32(65536), "Wartość 65536 poza zakresem typu WORD"},
      {"INT16", TValue::Int32(40000), "Wartość 40000 poza zakresem typu INT16"},
      {"INT16", TValue("1.5"), "Za duża wartośc dla liczby w formacie FRAC"},
      {"INT16", TValue("0,5"), "Blad formatu zmiennej"},  // no "." : an integer text, and not one
      {"DWORD", TValue::Int64(4294967296LL), "Wartość 4294967296 poza zakresem typu DWORD"},
      {"INT32", TValue::Int64(-2147483649LL), "Wartość -2147483649 poza zakresem typu INT32"},
      {"BYTE", TValue("abc"), "Blad formatu zmiennej"},
      {"FLOAT", TValue("abc"), "Blad formatu zmiennej"},
      {"FLOAT", TValue("1,5"), "Blad formatu zmiennej"},
      {"FLOAT", TValue(1e39), "Blad formatu zmiennej"},
      {"DFLOAT", TValue("abc"), "Blad formatu zmiennej typu real"},
      {"DFLOAT", TValue::Null(), "Blad formatu zmiennej typu real"},
      {"DFLOAT", TValue(1e39), "Blad formatu zmiennej"},
  };
  for (const Case& c : cases) {
    // Recognisable bytes, so that a write begun before the value was checked would show.
    std::array<uint8_t, 4> mem{1, 2, 3, 4};
    EXPECT_EQ(ErrorOf([&] { prof.FindEngine(c.type).ValToMem(prof, mem, c.value); }), c.error) << c.type;
    EXPECT_EQ(mem, (std::array<uint8_t, 4>{1, 2, 3, 4})) << "memory untouched";
  }
  // Two bytes are too few for a four-byte type; both directions must raise instead of running past
  // the end of the span.
  std::array<uint8_t, 2> small{};
  EXPECT_THROW(prof.FindEngine("DWORD").ValToMem(prof, small, TValue::Int32(1)), Exception);
  TValue v;
  EXPECT_THROW(prof.MemToValue("FLOAT", small, v), Exception);
}

TEST_F(Engines, FloatPatternsThatAreNoNumbers) {
  TVkbProfile prof(engines);
  // High byte first, so the arrays below can be read as the usual hex patterns: 7FC00000 and
  // 7F800001 are NaNs and FF800000 is minus infinity.
  prof.ByteOrder = boMotorola;
  for (std::array<uint8_t, 4> mem : {std::array<uint8_t, 4>{0x7F, 0xC0, 0, 0}, std::array<uint8_t, 4>{0x7F, 0x80, 0, 1},
                                     std::array<uint8_t, 4>{0xFF, 0x80, 0, 0}}) {
    TValue v;
    prof.MemToValue("FLOAT", mem, v);
    EXPECT_EQ(v, TValue("NAN"));
  }
  // DFLOAT exponents that overflow a single.
  TValue v;
  // The mantissa 0x4000 is 0.5 and the exponent 0x00FF is 255, which makes 2 to the power 254, far
  // above the single range that ends below 2 to the power 128.
  prof.MemToValue("DFLOAT", std::array<uint8_t, 4>{0x40, 0x00, 0x00, 0xFF}, v);
  EXPECT_EQ(v, TValue("NAN"));
  prof.MemToValue("DFLOAT", std::array<uint8_t, 4>{0x40, 0x00, 0x7F, 0xFF}, v);
  EXPECT_EQ(v, TValue("NAN"));
  prof.MemToValue("DFLOAT", std::array<uint8_t, 4>{0, 0, 0, 0}, v);
  EXPECT_EQ(v, TValue(0.0));
}

TEST(DFloat, Examples) {
  // The value is the signed high word / 32768, times 2 to the power of the signed low word. For
  // 100.0, 0x6400 is 25600, 25600 / 32768 is 0.78125, and times 128 gives 100. For -1.0, 0xC000 is
  // -16384, so -0.5 times 2.
  struct Case {
    double x;
    uint32_t d;
  } cases[] = {
      {1.0, 0x40000001}, {0.5, 0x40000000}, {3.0, 0x60000002},  {100.0, 0x64000007},
      {-1.0, 0xC0000001}, {-2.5, 0xB0000002}, {0.1, 0x6666FFFD}, {0.0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToDFloat(c.x), c.d) << c.x;
    // 0.1 has no exact form in this mantissa: it is cut to 0x6666 = 26214, and 26214 / 32768 / 8
    // gives the slightly smaller number checked below.
    if (c.x != 0.1) {
      EXPECT_EQ(DFloatToFloat(c.d), c.x) << c.x;
    }
  }
  EXPECT_EQ(DFloatToFloat(0x6666FFFD), 0.09999847412109375);
  EXPECT_TRUE(std::isnan(DFloatToFloat(0x40007FFF)));
  EXPECT_EQ(ErrorOf([] { FloatToDFloat(std::nan("")); }), "Blad formatu zmiennej");
  // The smallest singles are normalised too.
  EXPECT_EQ(DFloatToFloat(FloatToDFloat(std::ldexp(1.0, -140))), std::ldexp(1.0, -140));
}

TEST(DFloat, RandomPatternRoundTrip) {
  std::mt19937 rng(20261212);
  TVkbEngines engines;
  InitVkBuilderTypes(engines);
  TVkbProfile prof(engines);
  TVkbEngine& e = prof.FindEngine("DFLOAT");
  int failures = 0;
  // Ends early after five failures, so a broken conversion does not flood the log. The fixed seed
  // makes the same patterns come up again.
  for (int n = 0; n < 1000000 && failures < 5; ++n) {
    // Canonical patterns: |M| from 0x4000 to 0x7FFF (negative: two's complement of
    // that), E within the single range.
    int32_t magnitude = 0x4000 + static_cast<int32_t>(rng() % 0x4000);
    int16_t M = static_cast<int16_t>(rng() & 1 ? -magnitude : magnitude);
    // The remainder is made signed before the subtraction; in unsigned arithmetic it would wrap. E
    // runs from -124 to 125.
    int16_t E = static_cast<int16_t>(static_cast<int32_t>(rng() % 250) - 124);
    // Both words pass through uint16_t first, as a negative E widened directly would set all bits
    // of the upper word and destroy M.
    uint32_t p = (static_cast<uint32_t>(static_cast<uint16_t>(M)) << 16) | static_cast<uint16_t>(E);
    prof.ByteOrder = static_cast<uint8_t>(n & 1);
    std::array<uint8_t, 4> mem{}, again{};
    TVkbEngine::SetDWord(prof.ByteOrder, mem, p);
    TValue v;
    e.MemToValue(prof, mem, v);
    e.ValToMem(prof, again, v);
    if (again != mem) {
      ++failures;
      ADD_FAILURE() << std::hex << "pattern " << p << " came back as " << TVkbEngine::GetDWord(prof.ByteOrder, again);
    }
  }
}

TEST_F(Engines, EveryEngineRoundTripsRandomBitPatterns) {
  // A million random memory images per engine, in both byte orders: what is read
  // writes back to the same bytes. Float patterns that are no number read as "NAN",
  // which is refused on the way back; device floats that are not in the form the
  // devices write come back as the same value.
  std::mt19937 rng(4711);
  TVkbProfile prof(engines);
  for (int t = 0; t < engines.Count(); ++t) {
    const std::string type = engines.Items(t).TypeName;
    SCOPED_TRACE(type);
    const TVkbEngine& e = prof.FindEngine(type);
    int failures = 0, nans = 0;
    for (int n = 0; n < 1000000 && failures < 5; ++n) {
      prof.ByteOrder = static_cast<uint8_t>(n & 1);
      const uint32_t bits = static_cast<uint32_t>(rng());
      std::array<uint8_t, 4> mem{}, again{};
      for (size_t i = 0; i < mem.size(); ++i) mem[i] = static_cast<uint8_t>(bits >> (8 * i));
      // Bytes beyond the type's size are cleared, because ValToMem leaves them zero in the second
      // array and the comparison covers all four.
      for (size_t i = static_cast<size_t>(e.Size); i < mem.size(); ++i) mem[i] = 0;
      TValue v;
      e.MemToValue(prof, mem, v);
      if (v == TValue("NAN")) {
        ++nans;
        const char* refusal = type == "DFLOAT" ? "Blad formatu zmiennej typu real" : "Blad formatu zmiennej";
        if (const std::string error = ErrorOf([&] { e.ValToMem(prof, again, v); }); error != refusal) {
          ++failures;
          ADD_FAILURE() << "NAN written back: " << error;
        }
        continue;
      }
      e.ValToMem(prof, again, v);
      bool same = again == mem;
      if (type == "DFLOAT") {
        const uint32_t p = TVkbEngine::GetDWord(prof.ByteOrder, mem);
        const int16_t M = static_cast<int16_t>(p >> 16), E = static_cast<int16_t>(p & 0xFFFF);
        // The limits mark patterns a single holds exactly and FloatToDFloat gives back bit for
        // bit. At E = -134 the value is M times 2 to the power -149, a whole multiple of the
        // smallest single; at E = 128 the largest M still stays below 2 to the power 128.
        // INT16_MIN is left out because its magnitude 0x8000 normalises to 0x4000 with the next
        // exponent.
        const bool canonical = M != INT16_MIN && std::abs(M) >= 0x4000 && E >= -134 && E <= 128;
        TValue back;
        e.MemToValue(prof, again, back);
        // The value has to survive in either case; the bytes have to match only for a canonical
        // pattern.
        same = back == v && (!canonical || again == mem);
      }
      if (!same) {
        ++failures;
        ADD_FAILURE() << std::hex << "bits " << bits << " read " << v.ToString() << " wrote "
                      << TVkbEngine::GetDWord(prof.ByteOrder, again);
      }
    }
    EXPECT_EQ(failures, 0);
    // Only the float engines have patterns that are no number.
    EXPECT_EQ(nans > 0, e.IsFloat) << nans;
  }
}

TEST_F(Engines, RegistryProfileAndAliases) {
  // An assertion that ends the test, since the loop below indexes seven entries.
  ASSERT_EQ(engines.Count(), 7);
  const char* names[] = {"BYTE", "WORD", "DWORD", "INT16", "INT32", "FLOAT", "DFLOAT"};
  const char signs[] = {'B', 'W', 'D', 'I', 'J', 'F', 'G'};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(engines.Items(i).TypeName, names[i]);
    EXPECT_EQ(engines.Items(i).TypeSign, signs[i]);
    auto engine = engines.Items(i).Create();
    EXPECT_EQ(engine->TypeSignChar, signs[i]);
  }
  // The registry matches names with exact case, while the profile's FindEngine ignores it, as
  // "int16" shows.
  EXPECT_EQ(ErrorOf([&] { engines.FindByTypeName("byte"); }), "Nie znany typ danych o nazwie :byte");

  TVkbProfile prof(engines);
  EXPECT_EQ(prof.Name, "BYTE");
  EXPECT_EQ(prof.Aliases.Count(), 7);
  EXPECT_EQ(prof.Aliases.Items(3).Tag, 1);
  // Addresses are compared: both spellings must lead to the same engine object, not to two equal
  // ones.
  EXPECT_EQ(&prof.FindEngine("int16"), &prof.FindEngine("INT16"));
  EXPECT_EQ(ErrorOf([&] { prof.FindEngine("NONE"); }), "Nie znany typ danych o nazwie :NONE");

  // An alias added in lower case is found again and not duplicated.
  prof.Aliases.Add("napięcie", "INT16", "SELECT", "A|B", 0);
  // Adding a name that differs only in letter case, Ę included, updates the existing alias, which
  // takes over the new spelling, kind, list and tag.
  prof.Aliases.Add("NAPIĘCIE", "INT16", "BOOLEAN", "N|T", 2);
  EXPECT_EQ(prof.Aliases.Count(), 8);
  TAlias* a = prof.Aliases.Find("Napięcie");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Name, "NAPIĘCIE");
  EXPECT_EQ(a->Engine->Kind, vkBOOLEAN);
  EXPECT_EQ(a->Engine->ValueList, "N|T");
  EXPECT_EQ(a->Tag, 2);
  EXPECT_THROW(prof.Aliases.Add("X", "NOTYPE", "", "", 0), Exception);

  TVkbEngines fresh;
  InitVkBuilderTypes(fresh);
  EXPECT_EQ(fresh.Count(), 7);  // init twice gives the same seven
  InitVkBuilderTypes(fresh);
  EXPECT_EQ(fresh.Count(), 7);
}

TEST(SettingsDefDekl, Table) {
  EXPECT_EQ(GetSettingDefType("ppPARENT"), ppPARENT);
  EXPECT_EQ(GetSettingDefType("ppBSELECT"), ppBSELECT);
  EXPECT_EQ(GetSettingDefType("pp1_15"), pp1_15);
  EXPECT_EQ(ErrorOf([] { GetSettingDefType("ppbyte"); }), "Zła nazwa typu nastawy");
  EXPECT_EQ(VkbTypeNameTab[ppDFLOAT], "DFLOAT");
  EXPECT_EQ(VkbTypeNameTab[ppIP], "DWORD");
  EXPECT_EQ(DefSettingTypeSize[ppDATETIME], 12);
  EXPECT_EQ(DefSettingTypeSize[ppBITWORD], 0);
  EXPECT_TRUE(SttBitOfVar(ppBITDWORD));
  EXPECT_FALSE(SttBitOfVar(ppDWORD));
  TVkbEngines engines;
  InitVkBuilderTypes(engines);
  // Each setting type from 1 on must name a registered engine; entry 0 is exempt. A new type
  // without a matching name in the table would fail here.
  for (int i = 1; i < SettDefTypeCount; ++i) EXPECT_NO_THROW(engines.FindByTypeName(VkbTypeNameTab[i]));
}

TEST_F(Engines, SameResultsUnderCommaLocale) {
  if (UseCommaLocale().empty()) GTEST_SKIP() << "no comma-decimal locale available";
  // The locale is process-wide, so a destructor puts it back on each way out, an exception
  // included.
  struct Restore {
    ~Restore() { UseClassicLocale(); }
  } restore;
  TVkbProfile prof(engines);
  std::array<uint8_t, 4> mem{};
  prof.FindEngine("INT16").ValToMem(prof, mem, TValue("0.5"));
  // GetWord with 0 reads the low byte first, so this also holds that a new profile starts in Intel
  // order; the other order would give 64.
  EXPECT_EQ(TVkbEngine::GetWord(0, mem), 16384);
  prof.FindEngine("FLOAT").ValToMem(prof, mem, TValue("1.5"));
  TValue v;
  prof.MemToValue("FLOAT", mem, v);
  EXPECT_EQ(v.ToString(), "1.5");
  TVkbInt16Type i16;
  EXPECT_EQ(i16.ValToStringStd(nullptr, TValue::Int16(16384), "FRAC"), "0.5");
  std::string mess;
  EXPECT_TRUE(i16.SimplifyStdValue(nullptr, "1,25", "", v, mess));
  EXPECT_EQ(v, TValue("1.25"));
}

}  // namespace
}  // namespace corvanta
