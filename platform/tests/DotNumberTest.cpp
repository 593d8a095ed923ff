/*
 * Checks number texts in both directions: floats with a point whatever the locale says, floats
 * with a chosen separator, and integers in decimal and hex. The tests run tables of cases, and the
 * float readers get a marker value first, so that a refused text can be seen to leave it alone.
 * One table is shared by two tests, the second of which runs it under a comma locale.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <limits>

#include "CommaLocale.h"
#include "DotNumber.h"

using namespace corvanta;

namespace {

void CheckFloatTexts() {
  // Texts carry at most 15 significant digits: 2.0 / 3 * 1000 gives three whole digits and twelve
  // decimals. 1e15 has 16 whole digits and so takes the exponent form, while 123456789012345 has
  // 15 and does not.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {100, "100"},
      {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {1.5e-7, "1.5E-7"},
      {-1.25e30, "-1.25E30"},
      {2.0 / 3 * 1000, "666.666666666667"},
  };
  for (const auto& c : cases) EXPECT_EQ(DotFloatToStr(c.value), c.text) << c.text;

  const struct {
    const char* text;
    bool ok;
    double value;
  } reads[] = {
      {"1.5", true, 1.5}, {"-0.25", true, -0.25}, {"+3", true, 3}, {"1E3", true, 1000},
      {"2.5e-2", true, 0.025}, {".5", true, 0.5}, {"1,5", false, 0}, {"", false, 0},
      {" 1", false, 0}, {"1 ", false, 0}, {"inf", false, 0}, {"nan", false, 0}, {"--1", false, 0},
      {"+-1", false, 0}, {"abc", false, 0},
  };
  for (const auto& r : reads) {
    // 42 is no value of the table, so finding it afterwards shows that a refused text wrote
    // nothing.
    double v = 42;
    EXPECT_EQ(DotStrToFloat(r.text, v), r.ok) << r.text;
    EXPECT_EQ(v, r.ok ? r.value : 42) << r.text;
  }
}

}  // namespace

TEST(DotNumber, FloatTexts) { CheckFloatTexts(); }

TEST(DotNumber, FloatTextsUnderCommaLocale) {
  std::string name = UseCommaLocale();
  if (name.empty()) GTEST_SKIP() << "no comma-decimal locale available on this machine";
  // If the locale kept the point, the table would pass without testing anything new.
  EXPECT_STREQ(std::localeconv()->decimal_point, ",");
  CheckFloatTexts();
  // Later tests in this process would otherwise run with a decimal comma.
  UseClassicLocale();
}

TEST(DotNumber, IntegerTexts) {
  const struct {
    const char* text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"0", true, 0}, {"-17", true, -17}, {"+5", true, 5}, {"$1F", true, 31}, {"0x10", true, 16},
      {"-$10", true, -16}, {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN}, {"9223372036854775808", false, 0},
      {"", false, 0}, {"-", false, 0}, {"12a", false, 0}, {" 1", false, 0}, {"1.0", false, 0},
      {"$", false, 0}, {"--1", false, 0},
  };
  for (const auto& c : cases) {
    int64_t v = 99;
    EXPECT_EQ(TextToInt(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  // The type of the output sets the range: 2147483648 is one more than int32_t holds and is
  // refused, not wrapped.
  int32_t small = 0;
  EXPECT_TRUE(TextToInt("2147483647", small));
  EXPECT_EQ(small, 2147483647);
  EXPECT_FALSE(TextToInt("2147483648", small));
}

namespace {

TEST(DotNumber, GeneralFormat) {
  // expDigits is the least width of the exponent, filled with zeros. The form is chosen after
  // rounding: 99999.5 at five digits becomes 100000, which has six whole digits, hence 1E5.
  struct Case {
    long double x;
    int precision, expDigits;
    char sep;
    const char* text;
  } cases[] = {
      {0, 15, 0, '.', "0"},
      {1.5, 15, 0, '.', "1.5"},
      {1.5, 15, 0, ',', "1,5"},
      {-2.25, 15, 0, '.', "-2.25"},
      {100, 15, 0, '.', "100"},
      {1.0 / 3.0, 15, 0, '.', "0.333333333333333"},
      {0.1 + 0.2, 15, 0, '.', "0.3"},
      {0.0001, 15, 0, '.', "0.0001"},
      {0.00001, 15, 0, '.', "1E-5"},
      {1.5e-7, 15, 0, '.', "1.5E-7"},
      {1e20, 15, 0, '.', "1E20"},
      {123456789012345.0, 15, 0, '.', "123456789012345"},
      {1234567890123456.0, 15, 0, '.', "1.23456789012346E15"},
      {123.456, 4, 0, '.', "123.5"},
      {123456, 4, 6, '.', "1.235E0005"},  // the exponent width is at most four
      {0.000012345, 3, 5, ',', "1,23E-0005"},
      {99999.5, 5, 0, '.', "1E5"},
      {std::numeric_limits<double>::quiet_NaN(), 15, 0, '.', "NAN"},
      {-std::numeric_limits<double>::infinity(), 15, 0, '.', "-INF"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FloatToStrGeneral(c.x, c.precision, c.expDigits, c.sep), c.text) << c.text;
}

// Unlike DotStrToFloat, this reader accepts blanks around the number. Only the given separator
// counts, and 1e999, too large for a double, is refused rather than read as infinity.
TEST(DotNumber, Reading) {
  struct Case {
    const char* text;
    char sep;
    bool ok;
    double value;
  } cases[] = {
      {"1.5", '.', true, 1.5},     {" -1.5 ", '.', true, -1.5}, {"+2", '.', true, 2},
      {"1,5", '.', false, 0},      {"1,5", ',', true, 1.5},     {"1.5", ',', false, 0},
      {".5", '.', true, 0.5},      {"5.", '.', true, 5},        {"1E3", '.', true, 1000},
      {"1.5e-7", '.', true, 1.5e-7}, {"1e", '.', false, 0},     {"e5", '.', false, 0},
      {"", '.', false, 0},         {".", '.', false, 0},        {"inf", '.', false, 0},
      {"nan", '.', false, 0},      {"0x10", '.', false, 0},     {"1.2.3", '.', false, 0},
      {"1e999", '.', false, 0},    {"1 2", '.', false, 0},
  };
  for (const Case& c : cases) {
    double v = -99;
    EXPECT_EQ(TryTextToFloat(c.text, c.sep, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : -99) << c.text;
  }
}

}  // namespace

// The second argument is a least width, filled with zeros on the left: 0x1f at 4 gives 001F.
TEST(DotNumber, IntToHex) {
  EXPECT_EQ(IntToHex(0, 4), "0000");
  EXPECT_EQ(IntToHex(0x1f, 4), "001F");
  EXPECT_EQ(IntToHex(0xFFFFFFFFu, 4), "FFFFFFFF");  // never cut
  EXPECT_EQ(IntToHex(0xabcdef, 0), "ABCDEF");
}
