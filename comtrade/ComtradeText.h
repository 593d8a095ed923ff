#pragma once
// Small text and calendar helpers of the recording files: number texts with "."
// whatever the locale, field splitting, the 8-bit edge of the files.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "DateTime.h"

namespace corvanta {

// Date of a day number counted from 30 December 1899.
void CivilFromDays(int64_t days, int& y, unsigned& m, unsigned& d);
bool IsValidDate(int64_t y, int64_t m, int64_t d);

// Cuts UTF-8 text to at most maxChars characters.
std::string CutChars(const std::string& s, size_t maxChars);
std::string Trim(std::string_view s);
std::string UpperCase(std::string_view s);

// Splits at every separator, without quoting; empty fields are kept.
std::vector<std::string> CmtrStringToStrings(std::string_view text, char sep);
std::string CmtrStringsToString(const std::vector<std::string>& fields);
// Splits into lines at CR, LF or CR LF; a final line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);
// Lines joined by CR LF, with CR LF after the last one.
std::string JoinLines(const std::vector<std::string>& lines);

// Text of an 8-bit recording file as UTF-8 (a UTF-8 byte-order mark is honoured,
// anything else is code page 1250), and back to code page 1250.
std::string FileTextToUtf8(std::string_view bytes);
std::string Utf8ToFileText(std::string_view text);

// Trimmed field as a number with "."; throws the platform's conversion error text.
double ComStrToFloat(std::string_view s);
double ComStrToFloatDef(std::string_view s, double def);
int64_t ComStrToInt(std::string_view s);
// The value with exactly digits decimals and a full stop.
std::string CmdFloatToStr(int digits, double value);
std::string FormatFixed(double value, int digits);
// FormatFixed's text written at p, with sep in place of the full stop; returns its
// end. p has room for kFixedTextRoom characters.
constexpr size_t kFixedTextRoom = 400;
char* PutFixed(char* p, double value, int digits, char sep);
// Shortest text that reads back as the same double.
std::string FormatShortest(double value);
// Zero-padded unsigned decimal of at least width digits.
std::string PadNum(uint64_t v, int width);

}  // namespace corvanta
