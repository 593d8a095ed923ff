#pragma once
// The named colours of lamps and texts in the windows, as 0xBBGGRR.
#include <cstdint>

namespace corvanta {

inline constexpr int32_t kBlack = 0x000000, kRed = 0x0000FF, kGreen = 0x008000, kLime = 0x00FF00,
                         kYellow = 0x00FFFF, kBlue = 0xFF0000, kGray = 0x808080, kSilver = 0xC0C0C0;

}  // namespace corvanta
