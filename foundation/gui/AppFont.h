#pragma once
// The four fonts the user sets for the program and every child window applies:
// edit boxes, labels and list headers, trees, lists. Stored in the settings file under
// "EDITBOX_FONT", "LABEL_FONT", "TREE_FONT", "LIST_FONT" in the font text of
// TExtIniFile. The main window posts them to its children as a TAppFontPtr in
// TGuiMessage::Object (WM_MDICHILD_SETFONT, WM_APP_FONT); GuiConvert.h maps one to a
// QFont.
#include <memory>
#include <string_view>

#include "ExtIniFile.h"

namespace corvanta {

class TAppFont {
public:
  TAppFont();

  TFontInfo EditBoxFont;
  TFontInfo LabelFont;
  TFontInfo TreeFont;
  TFontInfo ListFont;

  void SaveToIni(TExtIniFile& Ini, std::string_view Section) const;
  // A missing key leaves that font as it is.
  void LoadFromIni(const TExtIniFile& Ini, std::string_view Section);

  bool operator==(const TAppFont&) const = default;
};

// What a message carries: a snapshot, so a child applies the fonts as they were posted
// whatever happens to the settings meanwhile.
using TAppFontPtr = std::shared_ptr<const TAppFont>;

}  // namespace corvanta
