#pragma once
// The table behind the chart's view settings file (TChartCore reads and writes it).
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

// How a property's value is written.
enum class TSettingsForm { Text, Integer, Set, Ident, Number, Empty };

struct TSettingsEntry {
  std::string Name;
  TSettingsForm Form;
  bool ReadBack;  // a value in a file is applied
};

// The properties in the file's order.
std::vector<TSettingsEntry> SettingsTable();

// A number as the file holds it: up to 15 significant digits, "." as separator, no
// trailing zeros, an exponent below 0.00001 and above 15 integer digits ("1E-6").
std::string SettingsNumberText(double v);
// A text with every byte of its code-page form outside the plain set as "&#xHH;".
std::string SettingsTextValue(std::string_view Text);

}  // namespace corvanta
