#include "GuiConvert.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTreeView>
#include <QWidget>

#include "AsciiText.h"

namespace corvanta {

namespace {

struct TSystemRole {
  QPalette::ColorGroup Group;
  QPalette::ColorRole Role;
};

// The system colour indexes in their stored order, each with the palette role that
// plays its part here.
TSystemRole SystemRole(int index) {
  using P = QPalette;
  static const TSystemRole roles[] = {
      {P::Active, P::Button},           // 0 scroll bar
      {P::Active, P::Window},           // 1 desktop
      {P::Active, P::Highlight},        // 2 active caption
      {P::Inactive, P::Highlight},      // 3 inactive caption
      {P::Active, P::Window},           // 4 menu
      {P::Active, P::Base},             // 5 window
      {P::Active, P::Shadow},           // 6 window frame
      {P::Active, P::WindowText},       // 7 menu text
      {P::Active, P::Text},             // 8 window text
      {P::Active, P::HighlightedText},  // 9 caption text
      {P::Active, P::Window},           // 10 active border
      {P::Inactive, P::Window},         // 11 inactive border
      {P::Active, P::Dark},             // 12 application workspace
      {P::Active, P::Highlight},        // 13 highlight
      {P::Active, P::HighlightedText},  // 14 highlight text
      {P::Active, P::Button},           // 15 button face
      {P::Active, P::Dark},             // 16 button shadow
      {P::Disabled, P::Text},           // 17 grey text
      {P::Active, P::ButtonText},       // 18 button text
      {P::Inactive, P::HighlightedText},// 19 inactive caption text
      {P::Active, P::Light},            // 20 button highlight
      {P::Active, P::Shadow},           // 21 3D dark shadow
      {P::Active, P::Midlight},         // 22 3D light
      {P::Active, P::ToolTipText},      // 23 info text
      {P::Active, P::ToolTipBase},      // 24 info background
      {P::Active, P::Window},           // 25 (unused)
      {P::Active, P::Link},             // 26 hot light
      {P::Active, P::Highlight},        // 27 gradient active caption
      {P::Inactive, P::Highlight},      // 28 gradient inactive caption
      {P::Active, P::Highlight},        // 29 menu highlight
      {P::Active, P::Window},           // 30 menu bar
  };
  if (index < 0 || index >= static_cast<int>(std::size(roles))) return {P::Active, P::WindowText};
  return roles[index];
}

bool IsFixedPitchName(const std::string& Name) {
  return SameText(Name, "COURIER") || SameText(Name, "COURIER NEW");
}

}  // namespace

QColor ToQColor(int32_t Color) { return ToQColor(Color, QGuiApplication::palette()); }

QColor ToQColor(int32_t Color, const QPalette& Palette) {
  if (Color == clNone) return QColor(Qt::transparent);
  if (Color == clDefault) return Palette.color(QPalette::Active, QPalette::Base);
  if (Color < 0) {  // system colour: the index is in the low byte
    TSystemRole r = SystemRole(Color & 0xFF);
    return Palette.color(r.Group, r.Role);
  }
  return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

int32_t FromQColor(const QColor& Color) {
  QColor c = Color.toRgb();
  return RGBColor(c.red(), c.green(), c.blue());
}

bool IsDesktopFont(const TFontInfo& Font) {
  const TFontInfo none;
  return Font.Name.empty() && Font.Size == none.Size && Font.Height == none.Height;
}

QFont ToQFont(const TFontInfo& Font) {
  if (IsDesktopFont(Font)) {
    // Nothing set but the style: the desktop's font at the desktop's size. A widget given
    // it follows the desktop's later changes too (no attribute of it is its own).
    QFont font;
    if (Font.Bold) font.setBold(true);
    if (Font.Italic) font.setItalic(true);
    if (Font.Underline) font.setUnderline(true);
    if (Font.StrikeOut) font.setStrikeOut(true);
    return font;
  }
  QFont font = QApplication::font();
  if (IsFixedPitchName(Font.Name)) {
    font.setFamily(QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
  } else if (!Font.Name.empty() && QFontDatabase::hasFamily(ToQ(Font.Name))) {
    font.setFamily(ToQ(Font.Name));
  }
  if (Font.Height < 0) font.setPixelSize(-Font.Height);
  else if (Font.Size > 0) font.setPointSize(Font.Size);
  font.setBold(Font.Bold);
  font.setItalic(Font.Italic);
  font.setUnderline(Font.Underline);
  font.setStrikeOut(Font.StrikeOut);
  return font;
}

TFontInfo ToFontInfo(const QFont& Font, const TFontInfo& Keep) {
  TFontInfo info = Keep;
  info.Name = FromQ(Font.family());
  QFontInfo actual(Font);
  info.Size = Font.pointSize() > 0 ? Font.pointSize() : actual.pointSize();
  info.Height = -(Font.pixelSize() > 0 ? Font.pixelSize() : actual.pixelSize());
  info.Bold = Font.bold();
  info.Italic = Font.italic();
  info.Underline = Font.underline();
  info.StrikeOut = Font.strikeOut();
  return info;
}

void ApplyFontInfo(QWidget& Widget, const TFontInfo& Font) {
  Widget.setFont(ToQFont(Font));
  QPalette palette = Widget.palette();
  QColor color = ToQColor(Font.Color, palette);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Active, role, color);
    palette.setColor(QPalette::Inactive, role, color);
  }
  Widget.setPalette(palette);
}

namespace {

// The font of a control of this kind, or nullptr for a control the fonts leave alone.
const TFontInfo* FontByKind(QWidget* w, const TAppFont& f) {
  if (qobject_cast<QHeaderView*>(w)) return &f.LabelFont;
  // A tree view without branches is a list in report style (the file view).
  if (auto* tree = qobject_cast<QTreeView*>(w)) return tree->rootIsDecorated() ? &f.TreeFont : &f.ListFont;
  if (qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) return &f.EditBoxFont;
  if (qobject_cast<QAbstractItemView*>(w)) return &f.ListFont;
  if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w)) return &f.EditBoxFont;
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->isEditable() ? &f.EditBoxFont : &f.ListFont;
  if (qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w)) return &f.LabelFont;
  if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable()) return &f.LabelFont;
  return nullptr;
}

}  // namespace

void ApplyAppFontByKind(QWidget& Root, const TAppFont& Fonts) {
  for (QWidget* w : Root.findChildren<QWidget*>()) {
    // The edit inside a combo or spin box follows its box.
    if (qobject_cast<QLineEdit*>(w) && (qobject_cast<QComboBox*>(w->parentWidget()) ||
                                        qobject_cast<QAbstractSpinBox*>(w->parentWidget())))
      continue;
    if (const TFontInfo* font = FontByKind(w, Fonts)) ApplyFontInfo(*w, *font);
  }
}

}  // namespace corvanta
