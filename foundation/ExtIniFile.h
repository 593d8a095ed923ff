#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "IniFile.h"

namespace corvanta {

// A font as the ini file keeps it. Nothing is derived or normalised here: the values
// are written back exactly as read, and the windowed code maps them onto its fonts
// (a negative Height is a character height in pixels and wins over Size; Color is the
// stored blue-green-red number, system colours being large negative numbers).
struct TFontInfo {
  std::string Name;
  int32_t Size = 8;
  int32_t Height = -11;
  int32_t Color = 0;
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool StrikeOut = false;
  int32_t Charset = 1;
  bool operator==(const TFontInfo&) const = default;
};

// "name;size;height;colour;style;charset", fields quoted where they hold a blank,
// ";" or a double quote.
std::string FontToText(const TFontInfo& font);
// Applies the fields of Text in order, each only when present; the first field that
// should be a number and is not ends the reading, fields applied before it stay.
void TextToFont(std::string_view Text, TFontInfo& font);

// The program's ini file: the plain ini held in memory (whose ReadFloat/WriteFloat
// already use "." and 15 digits whatever the locale), plus column widths as comma
// text and fonts as one value.
class TExtIniFile : public TMemIniFile {
public:
  explicit TExtIniFile(const std::string& FileName);
  TExtIniFile() = default;

  // Widths are the current column widths of the control; reading changes them in
  // place. Grids take as many widths as both sides have; list views and headers take
  // them only when the counts agree. A bad number ends the reading silently.
  void WriteGridColWidths(std::string_view Section, std::string_view Name, const std::vector<int>& Widths);
  void ReadGridColWidths(std::string_view Section, std::string_view Name, std::vector<int>& Widths) const;
  void WriteListViewColWidths(std::string_view Section, std::string_view Name, const std::vector<int>& Widths);
  void ReadListViewColWidths(std::string_view Section, std::string_view Name, std::vector<int>& Widths) const;
  void WriteHeaderWidths(std::string_view Section, std::string_view Name, const std::vector<int>& Widths);
  void ReadHeaderWidths(std::string_view Section, std::string_view Name, std::vector<int>& Widths) const;

  // A missing key leaves Font unchanged.
  void WriteFont(std::string_view Section, std::string_view Name, const TFontInfo& Font);
  void ReadFont(std::string_view Section, std::string_view Name, TFontInfo& Font) const;

private:
  void ReadWidths(std::string_view Section, std::string_view Name, std::vector<int>& Widths,
                  bool sameCountOnly) const;
  void WriteWidths(std::string_view Section, std::string_view Name, const std::vector<int>& Widths);
};

}  // namespace corvanta
