#pragma once
// Harmonic analysis of the recording editor without widgets: the settings and the
// reading of their edit texts, the computation with the reference channel, the
// texts of the table, the bar series and the chart title.

#include <cstdint>
#include <string>
#include <vector>

#include "ComtradeEx.h"

namespace corvanta {

struct THarmSettings {
  int32_t HarmCount = 40;
  double MinPercentRms = 0.01;     // a fraction of the channel's RMS
  double MinPercentRange = 0.001;  // a fraction of the channel's range
  bool ShowPhase = false;
  int DisplayMode = 0;  // 0 absolute, 1 percent of h1, 2 percent of RMS
};

// Numbers as the original's Format writes them, with the user's decimal separator:
// width pads with blanks on the left ("%05.2f" of 1 is " 1.00").
std::string FormatFloat(double v, int width, int precision, char decimalSep);

// value written with the prefix and precision that magnitude m calls for, then unit
// ("123.0mV" for 0.123 V within a range of 0.5).
std::string FormatWithPrefix(const std::string& unit, double m, double value, char decimalSep);

// The edit texts of the settings, read in the order of the fields.
struct THarmSettingTexts {
  std::string HarmCount;
  std::string MinPercentRms;  // percent
  std::string MinPercentRange;
  bool ShowPhase = false;
  int DisplayMode = 0;
};
enum class THarmField { None = -1, HarmCount = 0, MinPercentRms = 1, MinPercentRange = 2 };
// Reads the texts into s in order and stops at the first that does not parse (a
// count below 1 does not parse either); the fields read before keep their new values.
THarmField ReadHarmSettings(const THarmSettingTexts& texts, char decimalSep, THarmSettings& s);
// The text an edit shows for a field's current value.
std::string HarmFieldText(const THarmSettings& s, THarmField field, char decimalSep);

// Statistics and harmonics of the visible analog channels over the whole line periods
// of the view window (the statistics over the same samples as the harmonics); the
// count may be lowered to what one line period allows. When the channel named
// refName has harmonics, phases become relative to its fundamental. Without a visible
// analog channel it raises an Exception that says so, and computes nothing.
void ComputeHarmonics(TComtradeEx& c, THarmSettings& s, const std::string& refName);

// cells[row][column] of the harmonic table: titles, then one column per visible
// analog channel; texts of the table's two fixed titles come from the caller.
using THarmTable = std::vector<std::vector<std::string>>;
THarmTable BuildHarmTable(const TComtradeEx& c, const THarmSettings& s, const std::string& nameTitle,
                          const std::string& rangeTitle, char decimalSep);

struct THarmBar {
  int32_t Order = 0;
  double Value = 0;
};
struct THarmSeries {
  int ChannelIndex = 0;  // in the analog list
  std::string Title;
  uint32_t Color = 0;  // blue-green-red, as the channel stores it
  std::vector<THarmBar> Bars;
};
// One series per analog channel with computed harmonics, with the bars the table shows.
std::vector<THarmSeries> BuildHarmSeries(const TComtradeEx& c, const THarmSettings& s);

// Three title lines: file name, start text and station, view window and rates.
std::vector<std::string> HarmChartTitle(const TComtradeEx& c, const std::string& startText, char decimalSep);

}  // namespace corvanta
