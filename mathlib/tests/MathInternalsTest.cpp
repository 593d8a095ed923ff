// Pieces of the library below the exports: parameter texts, window weights and the
// frequency function's library-wide state.
#include <clocale>

#include "MathCall.h"
#include "MathParams.h"
#include "MathTestSupport.h"

namespace corvanta::mathtest {
namespace {

// ParseMathFloat takes a dot as the decimal sign and allows blanks around the number but not
// inside it. Hexadecimal, nan, inf, an unfinished exponent and values too large for a double are
// refused.
TEST(MathParams, FloatTexts) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"1", true, 1},        {"-2.5", true, -2.5},  {"+3", true, 3},      {" 4 ", true, 4},
      {"1e3", true, 1000},   {".5", true, 0.5},     {"5.", true, 5},      {"1,5", false, 0},
      {"", false, 0},        {" ", false, 0},       {"abc", false, 0},    {"1 2", false, 0},
      {"nan", false, 0},     {"inf", false, 0},     {"1e999", false, 0},  {"++1", false, 0},
      {"0x10", false, 0},    {"1e", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.ok) {
      EXPECT_EQ(ParseMathFloat(c.text), c.value);
    } else {
      // Uses try and catch instead of EXPECT_THROW because the message is checked too. It must
      // quote the text unchanged, blanks included.
      try {
        ParseMathFloat(c.text);
        ADD_FAILURE() << "accepted";
      } catch (const EMathError& e) {
        EXPECT_EQ(e.Message(), std::string("'") + c.text + "' nie jest liczbą");
      }
    }
  }
}

// Unlike ParseMathFloat, this parser ignores blanks anywhere, so "1 000" is 1000. One decimal sign
// is allowed, comma or dot; "1.000,5" has two and is refused.
TEST(MathParams, DelayTextsTakeCommaOrDot) {
  const std::pair<const char*, double> ok[] = {
      {"2,5", 2.5}, {"2.5", 2.5}, {" - 2 , 5 ", -2.5}, {"0", 0}, {"1 000", 1000}, {"+1,25", 1.25}};
  for (auto [text, value] : ok) EXPECT_EQ(StrToFloatLoc(text), value) << text;
  for (const char* text : {"", "1.000,5", "2,5,1", "x", "inf"}) EXPECT_THROW(StrToFloatLoc(text), EMathError) << text;
}

// The accepted range ends at the largest 32-bit int: 2147483647 passes and one more is an error,
// not a wrapped value. A fraction is refused even when it is zero, as in "2.0".
TEST(MathParams, WholeNumbers) {
  const std::pair<const char*, int> ok[] = {{"2", 2}, {" 3 ", 3}, {"-1", -1}, {"+7", 7}, {"2147483647", 2147483647}};
  for (auto [text, value] : ok) EXPECT_EQ(ParseMathInt(text), value) << text;
  for (const char* text : {"", "2.0", "1e2", "2147483648", "x", "1 2", "$1F"}) {
    try {
      ParseMathInt(text);
      ADD_FAILURE() << text << " accepted";
    } catch (const EMathError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + text + "' nie jest liczbą całkowitą");
    }
  }
}

// Numbers never follow the process locale, even when one with a decimal comma is set.
TEST(MathParams, LocaleDoesNotMatter) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  std::string saved = old ? old : "C";
  bool comma = false;
  for (const char* name : {"pl_PL.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) {
      comma = true;
      break;
    }
  EXPECT_EQ(ParseMathFloat("2.5"), 2.5);
  EXPECT_THROW(ParseMathFloat("2,5"), EMathError);
  EXPECT_EQ(StrToFloatLoc("2,5"), 2.5);
  // The locale belongs to the whole process, so it is put back for later tests. The checks above
  // are EXPECTs, so a mismatch still reaches this line.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!comma) GTEST_SKIP() << "no decimal-comma locale installed; checked under the C locale only";
}

// Names and digits must match exactly: case counts and blanks are not trimmed, unlike in the
// numeric parameters. An empty text means Square.
TEST(MathParams, WindowKinds) {
  const std::pair<const char*, TWindowKind> ok[] = {
      {"", TWindowKind::Square},   {"SQUARE", TWindowKind::Square}, {"0", TWindowKind::Square},
      {"TRIANGLE", TWindowKind::Triangle}, {"1", TWindowKind::Triangle}, {"SIN", TWindowKind::Sin},
      {"2", TWindowKind::Sin},     {"COS", TWindowKind::Cos},       {"3", TWindowKind::Cos}};
  for (auto [text, kind] : ok) EXPECT_EQ(ParseWindowKind(text), kind) << text;
  for (const char* text : {"square", "Cos", "4", " 0", "SQUARE "}) {
    try {
      ParseWindowKind(text);
      ADD_FAILURE() << text << " accepted";
    } catch (const EMathError& e) {
      EXPECT_EQ(e.Message(), std::string("Nieznany typ funkcji okna ") + text);
    }
  }
}

// The triangle of 8 has its peak of 2 at index 4 and ends on 0.5, since the closing 0 belongs to
// the next period. Its values are exact; sine and cosine need a tolerance because pi is rounded.
TEST(MathParams, WindowWeights) {
  std::vector<double> tri = WindowWeights(TWindowKind::Triangle, 8);
  EXPECT_EQ(tri, (std::vector<double>{0, 0.5, 1, 1.5, 2, 1.5, 1, 0.5}));
  EXPECT_EQ(WindowWeights(TWindowKind::Square, 3), (std::vector<double>{1, 1, 1}));
  std::vector<double> sin = WindowWeights(TWindowKind::Sin, 4);
  std::vector<double> cos = WindowWeights(TWindowKind::Cos, 4);
  const double sinExpected[] = {0, 1, 0, -1};
  const double cosExpected[] = {1, 0, -1, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(sin[i], sinExpected[i], 1e-15);
    EXPECT_NEAR(cos[i], cosExpected[i], 1e-15);
  }
}

TEST(MathFields, CutAndTerminate) {
  char field[8];
  // Filling with x first shows that SetField clears the rest of the field and not just the byte
  // after the text.
  std::memset(field, 'x', sizeof field);
  SetField(field, "abc");
  EXPECT_EQ(std::memcmp(field, "abc\0\0\0\0\0", 8), 0);
  // Ten characters into eight bytes keep the first seven and a terminator.
  SetField(field, "0123456789");
  EXPECT_EQ(std::memcmp(field, "0123456\0", 8), 0);
  // With no terminator in the field, FieldText must stop at the field's size.
  std::memset(field, 'y', sizeof field);
  EXPECT_EQ(FieldText(field), "yyyyyyyy");
}

// Q, the frequency function's quarter period, is library-wide: 10 after loading and
// set by every FREQ50 call (a quarter of the rounded samples per period).
TEST(MathFreq50State, QuarterPeriod) {
  TMathLibrary lib;
  // Calls the library object directly, so that FreqQuarter can be read from the same object
  // afterwards.
  auto exec = [&](const char* name, TMathCallBlock* block) -> int32_t { return lib.ExecFunc(name, block); };
  EXPECT_EQ(lib.FreqQuarter(), 10);
  // 4020 / 50 is 80.4, rounded to 80, and a quarter is 20. This rate must stay last: the failing
  // call below runs at 1000 Hz, which would set 5, so finding 20 proves the state was left alone.
  const std::pair<double, int> rates[] = {{4000, 20}, {6400, 32}, {1000, 5}, {3000, 15}, {4020, 20}};
  for (auto [rate, q] : rates) {
    GuardedCall call(2000, rate, 50);
    call.Input({Sine(2000, rate, 50, 1)}).Params({"1"});
    ASSERT_EQ(call.Run(exec, "FREQ50"), 1) << rate;
    EXPECT_EQ(lib.FreqQuarter(), q) << rate;
  }
  // A call that fails on its parameters leaves it as it was.
  GuardedCall bad(2000, 1000, 50);
  bad.Input({Dc(2000, 1)}).Params({"0"});
  EXPECT_EQ(bad.Run(exec, "FREQ50"), 0);
  EXPECT_EQ(lib.FreqQuarter(), 20);
}

}  // namespace
}  // namespace corvanta::mathtest
