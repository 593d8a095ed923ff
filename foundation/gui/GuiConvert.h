#pragma once
// The one place where stored values meet Qt: UTF-8 text <-> QString, the stored font
// (TFontInfo) <-> QFont, the stored blue-green-red colour number <-> QColor.
//
// Fonts: a negative Height is the character height in pixels and wins; otherwise Size
// is in points. A family the system does not have (or none) gives the application's
// font family; "COURIER" means the system's fixed-pitch font. Colour and character set
// are not part of a QFont: ToFontInfo keeps them from the font it started from, and
// ApplyFontInfo puts the colour into the widget's text roles.
//
// Colours: 0x00BBGGRR; the system colours 0x80000000 + index map to palette roles
// (and are written back unchanged, never resolved); clNone is transparent.
#include <cstdint>
#include <string>

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include "AppFont.h"
#include "ExtIniFile.h"

class QWidget;

namespace corvanta {

inline QString ToQ(const std::string& Text) { return QString::fromStdString(Text); }
inline std::string FromQ(const QString& Text) { return Text.toStdString(); }

// Stored colour numbers that are not plain colours.
constexpr int32_t clSystemColor = static_cast<int32_t>(0x80000000u);
constexpr int32_t clNone = 0x1FFFFFFF;
constexpr int32_t clDefault = 0x20000000;
constexpr int32_t SystemColor(int index) { return clSystemColor | index; }
constexpr int32_t clWindowText = SystemColor(8);
constexpr int32_t clWindow = SystemColor(5);
constexpr int32_t clBtnFace = SystemColor(15);
constexpr int32_t clBlack = 0x000000;
constexpr int32_t clWhite = 0xFFFFFF;
constexpr int32_t RGBColor(int r, int g, int b) { return (b & 0xFF) << 16 | (g & 0xFF) << 8 | (r & 0xFF); }

// Palette: the application's unless given (a widget's palette for its own colours).
QColor ToQColor(int32_t Color);
QColor ToQColor(int32_t Color, const QPalette& Palette);
// A plain colour's number (alpha dropped).
int32_t FromQColor(const QColor& Color);

// A font the user never chose (no family, the settings' default size: TFontInfo's
// defaults) is the desktop's font, so menus, dialogs, trees and lists grow alike with a
// larger desktop font; a chosen one is kept as chosen.
bool IsDesktopFont(const TFontInfo& Font);
QFont ToQFont(const TFontInfo& Font);
// Name, size, height and style from Font; colour and character set from Keep.
TFontInfo ToFontInfo(const QFont& Font, const TFontInfo& Keep = TFontInfo());

// The widget's font and, for the font's colour, its text roles.
void ApplyFontInfo(QWidget& Widget, const TFontInfo& Font);

// The program fonts by kind of control, on Root's children (not Root): edit boxes (line
// edits, spin and date boxes, editable combo boxes, text edits) the edit-box font;
// labels, check boxes, group boxes and list headers the label font; trees the tree
// font; other lists and tables (a tree view without branches too) the list font. What a window does in ApplyAppFont unless
// it has its own rules.
void ApplyAppFontByKind(QWidget& Root, const TAppFont& Fonts);

}  // namespace corvanta
