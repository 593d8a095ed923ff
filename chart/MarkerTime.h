#pragma once
// The text of a signed time span in the marker time boxes.
#include <string>

namespace corvanta {

// "[-][Nd ][h: ][m: ][Ss ]mmm[,uuu]ms" for a span of Milliseconds, Decimal before the
// microseconds.
std::string FormatMarkerTime(long double Milliseconds, char Decimal = ',');

// The decimal mark of the interface language: the built-in Polish texts write a comma,
// a loaded other language a point.
char LanguageDecimalMark();

}  // namespace corvanta
