#include "AppFont.h"

#include "GuiConvert.h"

namespace corvanta {

namespace {
constexpr const char* Keys[] = {"EDITBOX_FONT", "LABEL_FONT", "TREE_FONT", "LIST_FONT"};
}

TAppFont::TAppFont() {
  // A new font draws in the window text colour, as the system's fonts do.
  for (TFontInfo* f : {&EditBoxFont, &LabelFont, &TreeFont, &ListFont}) f->Color = clWindowText;
}

void TAppFont::SaveToIni(TExtIniFile& Ini, std::string_view Section) const {
  const TFontInfo* fonts[] = {&EditBoxFont, &LabelFont, &TreeFont, &ListFont};
  for (int i = 0; i < 4; ++i) Ini.WriteFont(Section, Keys[i], *fonts[i]);
}

void TAppFont::LoadFromIni(const TExtIniFile& Ini, std::string_view Section) {
  TFontInfo* fonts[] = {&EditBoxFont, &LabelFont, &TreeFont, &ListFont};
  for (int i = 0; i < 4; ++i) Ini.ReadFont(Section, Keys[i], *fonts[i]);
}

}  // namespace corvanta
