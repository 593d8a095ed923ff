/*
 * Checks the conversion of numbers to text and back through two tables of cases. In both
 * directions the decimal separator is an argument, so each table has rows with a point and with a
 * comma.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FloatText.h"

namespace corvanta {
namespace {

TEST(FloatText, GeneralFormat) {
  // The precision counts significant digits, and rounding comes before the choice of form: 99999.5
  // at 5 digits becomes 100000, which has six, hence "1E5". Small numbers stay in plain form down
  // to 0.0001. An expDigits of 0 writes the exponent without padding.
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

TEST(FloatText, Reading) {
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
    // A value no row expects, which shows that a refused text leaves the variable untouched.
    // Refused are also "inf", "nan", hexadecimal and, with "1e999", numbers too large for a
    // double.
    double v = -99;
    EXPECT_EQ(TryTextToFloat(c.text, c.sep, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : -99) << c.text;
  }
}

}  // namespace
}  // namespace corvanta
