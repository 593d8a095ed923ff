#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace corvanta {

// Numbers as files and protocol texts carry them: "." as decimal separator whatever
// the process locale says.

// The general number format that texts of the suite are written in (ini values,
// value displays, CSV cells): up to `precision` significant digits, fixed notation
// unless the number has more integer digits than that or is below 0.0001, then
// "d.dddE-n" with at least `minExpDigits` exponent digits and no "+" sign. Trailing
// zeros are dropped. NaN and infinities are written "NAN", "INF" and "-INF".
std::string FloatToStrGeneral(long double x, int precision, int minExpDigits = 0,
                              char decimalSep = '.');

// Reads a number written with `decimalSep`: optional blanks, sign, digits with at
// most one separator, optional exponent "E[+|-]digits", optional blanks. Nothing
// else is accepted (no thousands separators, no "inf"/"nan", no hexadecimal, nothing
// beyond the range of the type).
bool TryTextToFloat(std::string_view text, char decimalSep, double& x);
bool TryTextToFloat(std::string_view text, char decimalSep, long double& x);

// The general number text with 15 significant digits and "." (as the original's
// default float text): "1.5", "1E20", "1.5E-7"; "0" for zero, "NAN", "INF", "-INF".
inline std::string DotFloatToStr(double value) { return FloatToStrGeneral(value, 15); }

// A decimal number with "." (optional sign, digits, fraction, exponent) that fills
// the whole text. False, value untouched, for anything else (a comma, blanks,
// "inf", "nan", an empty text).
bool DotStrToFloat(std::string_view text, double& value);

// A number with `decimals` digits after "." ("%.<decimals>f") whatever the locale;
// "nan", "inf" and "-inf" as the C library writes them.
std::string FixedText(double value, int decimals);

// value in upper-case hexadecimal digits, left-padded with "0" to at least `digits`.
std::string IntToHex(uint64_t value, int digits);

// An integer text as the original read integers: optional sign, decimal digits, or
// "$" / "0x" followed by hexadecimal digits; it must fill the text and fit in value.
bool TextToInt(std::string_view text, int64_t& value);
bool TextToInt(std::string_view text, int32_t& value);

}  // namespace corvanta
