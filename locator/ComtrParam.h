#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "MathVFunc.h"

namespace corvanta {

// The six fault loops, in the order every table of the locator uses.
enum TFaultType { zwL1E, zwL2E, zwL3E, zwL12, zwL23, zwL31 };
constexpr int LoopCount = 6;

// "zwL1E" ... and the names used in texts ("L1-E" ...).
const char* FaultTypeName(int loop);
const char* LoopName(int loop);

// LocLoopStatus: 0 in the zone and stable ... 4 no category fits, 5 nothing found.
enum : uint8_t {
  lsFault = 0, lsUnstable = 1, lsOutside = 2, lsNoIo = 3, lsLowCurrent = 4, lsNone = 5
};

// The auxiliary signals of the working recording, in their table order.
enum TAuxSignal {
  asRmsIo, asUobl, asIobl, asSkutIobl, asUR, asUX, asIR, asIX, asZR, asZX, asZ, asStab
};
constexpr int AuxCount = 12;

// Phasors kept with a time point, in this order.
enum TPointPhasor { ppUR, ppUS, ppUT, ppIR, ppIS, ppIT, ppU0, ppI0 };

struct TLocPoint {
  std::string Name;
  uint8_t Status = lsNone;
  double Z = 0.0;
  long Sample = 0;
  TComplex U, I;
  std::array<TComplex, 8> Phasors{};
  uint8_t Manual = 0;
};

struct TLoopEntry {
  double MinZ = 0.0;
  uint8_t Status = lsNone;
  long Sample = 0;
};

// The run's record: channel numbers (from 0, -1 none), line constants, the loop
// results, the two points and the distances.
struct TComtrParam {
  int IR = -1, IS = -1, IT = -1, UR = -1, US = -1, UT = -1, U0 = -1, I0 = -1;
  std::array<int, 6> Channels{-1, -1, -1, -1, -1, -1};  // UR, US, UT, IR, IS, IT
  std::array<int, AuxCount> Aux{};
  double R1 = -1, X1 = -1, R0 = -1, X0 = -1, RM = -1, XM = -1;
  double dl = -1;
  double RANGE = 150;
  TComplex ZonePP, ZoneE;  // (Rb, Xb) of phase and earth loops
  std::array<TLoopEntry, LoopCount> Loops{};
  double KES = 0.0;
  int Selected = zwL1E;
  double DistanceNoCorr = 0.0, DistanceCorr = 0.0;
  TLocPoint Fault, Healthy;
  uint8_t Direction = 0;
  std::string RecFileName, LineFileName;
};

}  // namespace corvanta
