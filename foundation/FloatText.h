#pragma once
#include <string>
#include <string_view>

namespace corvanta {

// The general number format that texts of the suite are written in (ini values,
// value displays, CSV cells): up to `precision` significant digits, fixed notation
// unless the number has more integer digits than that or is below 0.0001, then
// "d.dddE-n" with at least `minExpDigits` exponent digits and no "+" sign. Trailing
// zeros are dropped. NaN and infinities are written "NAN", "INF" and "-INF".
// Never depends on the process locale.
std::string FloatToStrGeneral(long double x, int precision, int minExpDigits = 0,
                              char decimalSep = '.');

// Reads a number written with `decimalSep`: optional blanks, sign, digits with at
// most one separator, optional exponent "E[+|-]digits", optional blanks. Nothing
// else is accepted (no thousands separators, no "inf"/"nan", no hexadecimal).
bool TryTextToFloat(std::string_view text, char decimalSep, double& x);
bool TryTextToFloat(std::string_view text, char decimalSep, long double& x);

}  // namespace corvanta
