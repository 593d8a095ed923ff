#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace corvanta {

// Numbers as files and protocol texts carry them: "." as decimal separator whatever
// the process locale says.

// The general number text with 15 significant digits (as the original's default float
// text): fixed notation while the number has at most 15 integer digits and is not
// below 0.0001, otherwise "1.5E-7" / "1E20"; "0" for zero, "NAN", "INF", "-INF".
std::string DotFloatToStr(double value);

// A decimal number with "." (optional sign, digits, fraction, exponent) that fills
// the whole text. False, value untouched, for anything else (a comma, blanks,
// "inf", "nan", an empty text).
bool DotStrToFloat(std::string_view text, double& value);

// An integer text as the original read integers: optional sign, decimal digits, or
// "$" / "0x" followed by hexadecimal digits; it must fill the text and fit in value.
bool TextToInt(std::string_view text, int64_t& value);
bool TextToInt(std::string_view text, int32_t& value);

}  // namespace corvanta
