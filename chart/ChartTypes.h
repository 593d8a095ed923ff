#pragma once
// Small value types that every part of the chart shares.
#include <cstdint>
#include <limits>

namespace corvanta {

// Chart times are date-times (days since 30 December 1899) in extended precision:
// a double cannot hold the microseconds of today's dates.
using TChartTime = long double;
static_assert(std::numeric_limits<TChartTime>::digits >= 64, "chart times need 80-bit extended precision");
// Seconds and milliseconds of a day, to turn chart times into either.
constexpr TChartTime kSecPerDay = 86400.0L;
constexpr TChartTime kMsPerDay = 86400000.0L;

// Colours as blue-green-red integers ($00BBGGRR); system colours carry $80000000.
using TColor = int32_t;
constexpr TColor ColorRed = 0x0000FF;
constexpr TColor ColorGreen = 0x008000;
constexpr TColor ColorWhite = 0xFFFFFF;
constexpr TColor ColorBlack = 0;

// Kind of a plot, signal or point set.
enum TPointSetKind : uint8_t { pskNone = 0, pskBinary = 1, pskAnalog = 2 };

// How neighbouring samples are joined.
enum TDrawMode : uint8_t { dmDEFAULT = 0, dmCROSS = 1, dmSTAIRS = 2 };

enum TLabelKind : uint8_t { lkFull = 0, lkShort = 1, lkNone = 2 };

// What the chart draws; a set held as bits (bit i = option with ordinal i).
enum TViewOption : uint8_t {
  voPoints, voDevName, voStationName, voSignalName, voSignalDescr, voUnits, voComments, voZoom,
  voXGrids, voYGrids, voFrames, voTrigPoints, voMarkManyStates, voMeasures, voMarkerWindow
};
using TChartOptions = uint16_t;
constexpr TChartOptions OptionBit(TViewOption o) { return static_cast<TChartOptions>(1u << o); }
constexpr bool HasOption(TChartOptions set, TViewOption o) { return (set & OptionBit(o)) != 0; }
constexpr TChartOptions kAllViewOptions = (1u << (voMarkerWindow + 1)) - 1;

// Measured values of the marker boxes; a set held as bits.
enum TInfoField : uint8_t { ifCurrent, ifRMS, ifAVR, ifRMZ, ifMAX, ifMIN, ifStdDev };
using TInfoFields = uint8_t;
constexpr TInfoFields kAllInfoFields = (1u << (ifStdDev + 1)) - 1;

enum TGraphMode : uint8_t { gmNone, gmMeasure, gmHandGrab, gmZoomIn, gmZoomOut, gmMoveMarker };
enum TTextLocation : uint8_t { tbOnPlot, tbLeft, tbRight, tbTop, tbBottom };
enum TMathWindowPos : uint8_t { mwLeft, mwCenter, mwRight };
enum TTimeGridKind : uint8_t { tsAbsolute, tsRelative };
enum TVkPageOrientation : uint8_t { poFromPrinter, poPortrait, poLandscape };

// A rectangle as the chart's geometry counts it: right and bottom edges exclusive.
struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TRect&) const = default;
};
struct TPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};

}  // namespace corvanta
