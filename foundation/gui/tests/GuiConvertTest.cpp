/*
 * Checks how stored font and colour values turn into Qt objects and back, and how a set of four
 * application fonts is saved, loaded and put on widgets. The first tests work on single values: a
 * stored integer becomes a QColor, a stored font text goes through TFontInfo to a QFont. The later
 * ones build on these conversions, sending a TAppFont through an ini section and then applying it
 * to a tree of controls, where pixel sizes tell which font each control took. A font left at its
 * defaults stands for the desktop's font, so several expectations are read from QApplication
 * instead of being written as constants.
 */
#include <QApplication>
#include <QFontDatabase>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "AppFont.h"
#include "GuiConvert.h"
#include "TempFolder.h"

using namespace corvanta;

// A stored colour holds red in the low byte, then green, then blue: 0x00808040 gives red 0x40,
// green 0x80, blue 0x80. System colours carry no components of their own and are looked up in the
// palette passed in.
TEST(GuiConvert, StoredColoursToQColor) {
  // The five roles get five different colours, so a system colour mapped to the wrong role fails
  // instead of matching by chance.
  QPalette pal;
  pal.setColor(QPalette::Base, QColor(1, 2, 3));
  pal.setColor(QPalette::Text, QColor(4, 5, 6));
  pal.setColor(QPalette::Button, QColor(7, 8, 9));
  pal.setColor(QPalette::Highlight, QColor(10, 11, 12));
  pal.setColor(QPalette::ToolTipBase, QColor(13, 14, 15));
  struct Case {
    int32_t stored;
    QColor expected;
  };
  const Case cases[] = {
      {0x000000FF, QColor(255, 0, 0)},        // red sits in the low byte
      {0x0000FF00, QColor(0, 255, 0)},
      {0x00FF0000, QColor(0, 0, 255)},
      {0x00808040, QColor(0x40, 0x80, 0x80)},
      {0x02FF8000, QColor(0, 0x80, 0xFF)},    // palette-relative flag bits are not colour
      {clWindow, QColor(1, 2, 3)},
      {clWindowText, QColor(4, 5, 6)},
      {clBtnFace, QColor(7, 8, 9)},
      {SystemColor(13), QColor(10, 11, 12)},  // highlight
      {SystemColor(24), QColor(13, 14, 15)},  // tool tip background
      {clNone, QColor(Qt::transparent)},
  };
  for (const Case& c : cases) EXPECT_EQ(ToQColor(c.stored, pal), c.expected) << std::hex << c.stored;
  // The way back puts blue on top: 0x40, 0x80, 0xC0 becomes 0x00C08040.
  EXPECT_EQ(FromQColor(QColor(0x40, 0x80, 0xC0)), 0x00C08040);
  // No palette is needed here, as a plain colour does not depend on one.
  EXPECT_EQ(FromQColor(ToQColor(0x00123456)), 0x00123456);
}

// The cases show how the size is chosen. A negative height is a pixel size, so -11 gives 11
// pixels; with a positive height the size field counts instead, so ";10;13" gives 10 points. A
// family that is not installed or is empty falls back to the application's, and Courier names in
// either letter case become the system's fixed font.
TEST(GuiConvert, FontInfoToQFont) {
  const QString appFamily = QApplication::font().family();
  const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  struct Case {
    const char* text;  // the stored font text
    QString family;
    // QFont keeps only one of the two sizes, and the one not set reads -1.
    int pixels, points;
    bool bold, italic, underline, strike;
  };
  const Case cases[] = {
      {"\"No Such Family\";8;-11;0;B---;1", appFamily, 11, -1, true, false, false, false},
      {";10;13;0;-I--;238", appFamily, -1, 10, false, true, false, false},  // positive height: the size
      {"COURIER;9;-12;0;--US;0", fixed, 12, -1, false, false, true, true},
      {"Courier New;9;-12;0;----;0", fixed, 12, -1, false, false, false, false},
      // What the settings keep of a font nobody chose: the desktop's, at its size.
      {";8;-11;-2147483640;----;1", appFamily, -1, QApplication::font().pointSize(), false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TFontInfo info;
    TextToFont(c.text, info);
    QFont f = ToQFont(info);
    // QFont::family() answers the requested name, not the matched one, so the fallback must have
    // been made by the conversion itself.
    EXPECT_EQ(f.family(), c.family);
    EXPECT_EQ(f.pixelSize(), c.pixels);
    EXPECT_EQ(f.pointSize(), c.points);
    EXPECT_EQ(f.bold(), c.bold);
    EXPECT_EQ(f.italic(), c.italic);
    EXPECT_EQ(f.underline(), c.underline);
    EXPECT_EQ(f.strikeOut(), c.strike);
  }
}

// A QFont has neither text colour nor charset, so ToFontInfo takes both from its second argument.
// Dropping that argument's values would lose them each time a font is edited through Qt.
TEST(GuiConvert, QFontBackToFontInfoKeepsColourAndCharset) {
  TFontInfo keep;
  keep.Color = 0x0000FF;
  keep.Charset = 238;
  QFont f = QApplication::font();
  f.setPixelSize(14);
  f.setBold(true);
  f.setUnderline(true);
  TFontInfo info = ToFontInfo(f, keep);
  EXPECT_EQ(info.Name, f.family().toStdString());
  // Pixel sizes are stored as negative heights, which ToQFont reads back as 14 pixels below.
  EXPECT_EQ(info.Height, -14);
  EXPECT_TRUE(info.Bold);
  EXPECT_FALSE(info.Italic);
  EXPECT_TRUE(info.Underline);
  EXPECT_EQ(info.Color, 0x0000FF);
  EXPECT_EQ(info.Charset, 238);
  EXPECT_EQ(ToQFont(info).pixelSize(), 14);
}

TEST(GuiConvert, ApplyFontInfoSetsFontAndTextColour) {
  QLabel label("x");
  TFontInfo info;
  info.Height = -17;
  info.Italic = true;
  // Red, since the low byte is red; it must reach the WindowText role, which a QLabel draws its
  // text with.
  info.Color = 0x0000FF;
  ApplyFontInfo(label, info);
  EXPECT_EQ(label.font().pixelSize(), 17);
  EXPECT_TRUE(label.font().italic());
  EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

// The four fonts each differ from the default in another field, so two keys swapped between saving
// and loading would break the final comparison. WORK_DIR is written first to show that saving adds
// its keys after existing ones and leaves those in place.
TEST(AppFont, IniKeysInOrderAndARoundTrip) {
  TempFolder dir;
  TAppFont fonts;
  fonts.EditBoxFont.Name = "Courier New";
  fonts.LabelFont.Bold = true;
  fonts.TreeFont.Height = -14;
  fonts.ListFont.Charset = 238;
  TExtIniFile ini(dir / "a.ini");
  ini.WriteString("PROG_CFG", "WORK_DIR", "/data");
  fonts.SaveToIni(ini, "PROG_CFG");
  EXPECT_EQ(ini.ReadSection("PROG_CFG"), (std::vector<std::string>{"WORK_DIR", "EDITBOX_FONT", "LABEL_FONT", "TREE_FONT", "LIST_FONT"}));
  EXPECT_EQ(ini.ReadString("PROG_CFG", "EDITBOX_FONT", ""), FontToText(fonts.EditBoxFont));
  TAppFont back;
  back.LoadFromIni(ini, "PROG_CFG");
  EXPECT_EQ(back, fonts);
}

TEST(AppFont, AMissingKeyLeavesThatFont) {
  TExtIniFile ini;
  // Only name and size are given; the fields missing at the end must not make the text unreadable.
  ini.WriteString("PROG_CFG", "LABEL_FONT", "Arial;12");
  TAppFont fonts;
  // A value that is not the default shows that an absent key leaves the font as it was and does
  // not reset it.
  fonts.TreeFont.Name = "kept";
  fonts.LoadFromIni(ini, "PROG_CFG");
  EXPECT_EQ(fonts.LabelFont.Name, "Arial");
  EXPECT_EQ(fonts.LabelFont.Size, 12);
  EXPECT_EQ(fonts.TreeFont.Name, "kept");
  EXPECT_EQ(fonts.EditBoxFont, TAppFont().EditBoxFont);
  EXPECT_EQ(fonts.EditBoxFont.Color, clWindowText);
}

// The four fonts have heights -13 to -16, so the pixel size read from a control names the font it
// was given.
TEST(AppFont, AppliedByKindOfControl) {
  QWidget root;
  auto* edit = new QLineEdit(&root);
  auto* label = new QLabel("Nazwa", &root);
  auto* tree = new QTreeWidget(&root);
  auto* list = new QListWidget(&root);
  auto* report = new QTreeWidget(&root);  // rows without branches: a list
  report->setRootIsDecorated(false);
  auto* check = new QCheckBox("włącz", &root);
  auto* combo = new QComboBox(&root);
  combo->setEditable(true);
  auto* push = new QPushButton("OK", &root);
  TAppFont fonts;
  fonts.EditBoxFont.Height = -13;
  fonts.LabelFont.Height = -14;
  fonts.LabelFont.Color = 0x0000FF;
  fonts.TreeFont.Height = -15;
  fonts.ListFont.Height = -16;
  // Read before applying and compared afterwards, because the value depends on the desktop's font
  // and is -1 when that is set in points.
  const int pushBefore = push->font().pixelSize();
  ApplyAppFontByKind(root, fonts);
  EXPECT_EQ(edit->font().pixelSize(), 13);
  EXPECT_EQ(combo->font().pixelSize(), 13);
  EXPECT_EQ(label->font().pixelSize(), 14);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_EQ(check->font().pixelSize(), 14);
  EXPECT_EQ(tree->font().pixelSize(), 15);
  EXPECT_EQ(tree->header()->font().pixelSize(), 14) << "list headers take the label font";
  EXPECT_EQ(list->font().pixelSize(), 16);
  EXPECT_EQ(report->font().pixelSize(), 16);
  EXPECT_EQ(push->font().pixelSize(), pushBefore) << "buttons keep theirs";
}

// A font nobody chose is the desktop's, at the desktop's size, and a control given it
// has no font of its own, so it follows the desktop's later changes; a chosen one keeps
// its size.
TEST(AppFont, AFontNobodyChoseIsTheDesktops) {
  // The application font is shared by the whole process, so it is kept here and put back further
  // down.
  const QFont desktop = QApplication::font();
  QFont large = desktop;
  large.setPointSize(14);
  QApplication::setFont(large);
  QWidget root;
  auto* tree = new QTreeWidget(&root);
  auto* list = new QListWidget(&root);
  TAppFont fonts;
  ASSERT_TRUE(IsDesktopFont(fonts.TreeFont));
  // Name and height turn this into a chosen font, which must stay at 11 pixels whatever the
  // desktop uses.
  fonts.ListFont.Name = "DejaVu Serif";
  fonts.ListFont.Height = -11;
  EXPECT_FALSE(IsDesktopFont(fonts.ListFont));
  ApplyAppFontByKind(root, fonts);
  EXPECT_EQ(QFontInfo(tree->font()).pointSize(), 14);
  // Qt sets this attribute on a widget given a font of its own, and such a widget keeps the
  // attributes set there when the application font changes.
  EXPECT_FALSE(tree->testAttribute(Qt::WA_SetFont)) << "it follows the desktop's later changes";
  EXPECT_EQ(list->font().pixelSize(), 11);
  // Restored before the bold check, which compares with the size of the original desktop font.
  QApplication::setFont(desktop);
  // Bold asked of the desktop's font.
  TFontInfo bold;
  // A style flag alone does not fix a size, so the result is bold at the desktop's point size.
  bold.Bold = true;
  EXPECT_TRUE(ToQFont(bold).bold());
  EXPECT_EQ(ToQFont(bold).pointSize(), desktop.pointSize());
}
