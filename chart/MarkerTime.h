#pragma once
// The text of a signed time span in the marker time boxes.
#include <string>

namespace corvanta {

// "[-][Nd ][h: ][m: ][Ss ]mmm[,uuu]ms" for a span of Milliseconds.
std::string FormatMarkerTime(long double Milliseconds);

}  // namespace corvanta
