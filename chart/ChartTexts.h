#pragma once
// The chart's language groups, unit words and version lines.
#include <string>
#include <string_view>

namespace corvanta {

class TXLangGroup;

// Start-up of the chart: registers the groups "grphUtils" and "VkChart" with their
// Polish texts and the units' version lines. Runs once per dictionary (a second call
// on the same dictionary adds nothing). The time-unit words stay empty until the chart
// first reloads its texts.
void InitChart();

// The chart's language group "VkChart" (nullptr before InitChart).
TXLangGroup* ChartTexts();
// The text of a key of the group "VkChart" in the current language.
std::string ChartText(std::string_view Key);

// "Hidden n of m" in the current language ("" when none is hidden): every chart and
// panel that hides signals says so with this text.
std::string HiddenSignalsText(int Hidden, int Total);

// The time-unit words of the group "grphUtils", refreshed by ReloadTimeUnitTexts.
struct TTimeUnitWords {
  std::string Days, Hours, Minutes, Seconds, MilliSeconds;
};
const TTimeUnitWords& TimeUnitWords();
void ReloadTimeUnitTexts();

}  // namespace corvanta
