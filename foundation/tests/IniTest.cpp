/*
 * Checks how settings are stored in ini files: numbers, column widths, fonts and the list of
 * recently opened files, and after them the register of module versions. Values go in through
 * TExtIniFile and are compared as stored text, as values read back, or both. An ini object made
 * without a file name serves as a store in memory, while the first test writes a real file. That
 * test also changes the locale of the process and relies on a guard to restore it. The version
 * register is shared too, so its test starts it afresh at both ends.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "CommaLocale.h"
#include "ExtIniFile.h"
#include "ModuleVersions.h"
#include "ReopenList.h"
#include "SafeFile.h"
#include "TempDir.h"

namespace corvanta {

// GoogleTest finds this by the namespace of its argument, so it must stay outside the unnamed
// namespace below. Failed comparisons then show the font as text.
void PrintTo(const TFontInfo& f, std::ostream* os) { *os << FontToText(f); }

namespace {

namespace fs = std::filesystem;

TEST(ExtIniFile, RoundTripWithDotNumbersUnderCommaLocale) {
  if (UseCommaLocale().empty()) GTEST_SKIP() << "no comma-decimal locale available";
  // A guard and not a last statement, because a failed ASSERT leaves the test early and the locale
  // must be restored then too.
  struct Restore {
    ~Restore() { UseClassicLocale(); }
  } restore;
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  ASSERT_STREQ(probe, "1,5");  // the process really formats with a comma now

  TempDir dir;
  const std::string file = dir.File("Corvanta.ini");
  {
    TExtIniFile ini(file);
    ini.WriteFloat("Chart", "Zoom", 1.5);
    ini.WriteFloat("Chart", "Tiny", 1.5e-7);
    ini.WriteFloat("Chart", "Big", 1e20);
    // Fifteen digits are written, so a third does not come back as the same double. It is checked
    // as text only and is absent from the exact comparisons further down.
    ini.WriteFloat("Chart", "Third", 1.0 / 3.0);
    ini.WriteFloat("Chart", "Negative", -2.25);
    ini.WriteString("Chart", "Comma", "1,5");
    ini.WriteGridColWidths("Grid", "Cols", {64, 120, 80});
    ini.WriteFont("Fonts", "EDITBOX_FONT",
                  TFontInfo{"MS Sans Serif", 8, -11, -2147483640, true, false, false, false, 238});
    // Writes the file, which is then read as raw text and by a second object, so nothing can come
    // from the first one's memory.
    ini.UpdateFile();
  }
  const std::string text = ReadWholeFile(file);
  EXPECT_NE(text.find("Zoom=1.5\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Tiny=1.5E-7\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Big=1E20\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Third=0.333333333333333\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Cols=64,120,80\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("EDITBOX_FONT=\"MS Sans Serif\";8;-11;-2147483640;B---;238\r\n"), std::string::npos)
      << text;

  TExtIniFile ini(file);
  EXPECT_EQ(ini.ReadFloat("Chart", "Zoom", 0), 1.5);
  EXPECT_EQ(ini.ReadFloat("Chart", "Tiny", 0), 1.5e-7);
  EXPECT_EQ(ini.ReadFloat("Chart", "Big", 0), 1e20);
  EXPECT_EQ(ini.ReadFloat("Chart", "Negative", 0), -2.25);
  EXPECT_EQ(ini.ReadFloat("Chart", "Comma", 7.0), 7.0);  // a comma number is not a number here
  EXPECT_EQ(ini.ReadFloat("Chart", "Missing", 2.5), 2.5);
  // Sized beforehand, because reading fills the columns that exist and adds none.
  std::vector<int> widths(3);
  ini.ReadGridColWidths("Grid", "Cols", widths);
  EXPECT_EQ(widths, (std::vector<int>{64, 120, 80}));
  TFontInfo font;
  ini.ReadFont("Fonts", "EDITBOX_FONT", font);
  EXPECT_EQ(font, (TFontInfo{"MS Sans Serif", 8, -11, -2147483640, true, false, false, false, 238}));
}

// A list view or header takes the widths only when their count is its own, while a grid takes as
// many as fit. With 50,x,70 the count is right, so 50 is set, the reading ends at x, and the other
// two columns keep 2 and 3.
TEST(ExtIniFile, ColumnWidths) {
  struct Case {
    const char* stored;
    bool grid;  // otherwise a list view (headers follow the same rule)
    std::vector<int> before, after;
  } cases[] = {
      {"50,60", false, {1, 2, 3}, {1, 2, 3}},  // count differs: nothing changes
      {"50,60,70", false, {1, 2, 3}, {50, 60, 70}},
      {"50,x,70", false, {1, 2, 3}, {50, 2, 3}},  // bad number ends the reading
      {"50,x,70", true, {1, 2, 3}, {50, 2, 3}},
      {"50,60", true, {1, 2, 3}, {50, 60, 3}},
      {"50,60,70,80", true, {1, 2}, {50, 60}},
      {"", true, {1, 2}, {1, 2}},
      {" 50 , 60 ", true, {1, 2}, {50, 60}},
  };
  for (const Case& c : cases) {
    TExtIniFile ini;
    ini.WriteString("S", "W", c.stored);
    std::vector<int> w = c.before, h = c.before;
    if (c.grid) {
      ini.ReadGridColWidths("S", "W", w);
      h = w;
    } else {
      ini.ReadListViewColWidths("S", "W", w);
      ini.ReadHeaderWidths("S", "W", h);
    }
    EXPECT_EQ(w, c.after) << c.stored;
    EXPECT_EQ(h, c.after) << c.stored;
  }
  TExtIniFile ini;
  ini.WriteListViewColWidths("S", "L", {5, 6});
  ini.WriteHeaderWidths("S", "H", {});
  EXPECT_EQ(ini.ReadString("S", "L", "?"), "5,6");
  // An empty value and not the default: with no columns the key is still written.
  EXPECT_EQ(ini.ReadString("S", "H", "?"), "");
}

TEST(ExtIniFile, FontText) {
  // Supplies what a text leaves out. Reading stops at the first bad field and the rest stays as it
  // was: in Tahoma;9;abc;255;B;0 only the name and the 9 are taken, and the good fields after abc
  // are ignored.
  const TFontInfo base{"Arial", 10, -13, 0, false, false, false, false, 1};
  struct Case {
    const char* text;
    TFontInfo expected;
  } cases[] = {
      {"Tahoma;9", {"Tahoma", 9, -13, 0, false, false, false, false, 1}},
      {"Tahoma;9;-12;255;BI;0", {"Tahoma", 9, -12, 255, true, true, false, false, 0}},
      {"Tahoma;9;-12;255;-I-S;0", {"Tahoma", 9, -12, 255, false, true, false, true, 0}},
      {"Tahoma;9;-12;255;bi;0", {"Tahoma", 9, -12, 255, false, false, false, false, 0}},
      {"Tahoma;9;abc;255;B;0", {"Tahoma", 9, -13, 0, false, false, false, false, 1}},
      {"Tahoma;x;-12", {"Tahoma", 10, -13, 0, false, false, false, false, 1}},
      {"\"Courier \"\"New\"\"\";12", {"Courier \"New\"", 12, -13, 0, false, false, false, false, 1}},
      {"\"Segoe; UI\";11;-15;-2147483640;--U-;238",
       {"Segoe; UI", 11, -15, -2147483640, false, false, true, false, 238}},
      {"Tahoma;9;-12;255;U;0", {"Tahoma", 9, -12, 255, false, false, false, false, 0}},  // U is not in its place
      {"Tahoma;9;-12;255;B;300", {"Tahoma", 9, -12, 255, true, false, false, false, 1}},
      {"", base},
  };
  // The style letters count only as capitals and only in their own places of BIUS, so a U in the
  // first place sets nothing. A last field of 300 is refused, but the B before it has already been
  // taken.
  for (const Case& c : cases) {
    TFontInfo f = base;
    TextToFont(c.text, f);
    EXPECT_EQ(f, c.expected) << c.text;
  }
  // Writing quotes only where needed and reads back the same.
  for (const TFontInfo& f : {base, TFontInfo{"Courier \"New\"", 12, -16, -2147483633, true, true, true, true, 0},
                             TFontInfo{"", 8, 0, 0, false, false, false, false, 255}}) {
    // Starts with junk, so a field left unread would show, as these true flags would against base.
    TFontInfo back{"?", 1, 1, 1, true, true, true, true, 9};
    TextToFont(FontToText(f), back);
    EXPECT_EQ(back, f) << FontToText(f);
  }
  EXPECT_EQ(FontToText(base), "Arial;10;-13;0;----;1");

  TExtIniFile ini;  // a missing key leaves the font as it was
  TFontInfo f = base;
  ini.ReadFont("Fonts", "NONE", f);
  EXPECT_EQ(f, base);
}

TEST(ReopenList, LoadStopsAtFirstEmptyKey) {
  TExtIniFile ini;
  // The gap at N2 ends the list, so d is not loaded although its key is there.
  ini.SetText("[Reopen]\r\nN0=a\r\nN1=b\r\nN2=\r\nN3=d\r\n");
  TReopenList list(10);
  list.LoadFromIni(ini, "Reopen");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Item(0).FileName, "a");
  EXPECT_EQ(list.Item(1).FileName, "b");
  list.SaveToIni(ini, "Reopen");
  // Saving replaces the whole section, so the old N2 and N3 are gone.
  EXPECT_EQ(ini.GetText(), "[Reopen]\r\nN0=a\r\nN1=b\r\n\r\n");
}

TEST(ReopenList, AddFileOrderAndCase) {
  TReopenList list(10);
  EXPECT_EQ(list.GetLastFile(), "");
  // Each file goes to the front, so the three calls leave a, b, c. Adding c again moves it and
  // makes no second entry.
  for (const char* f : {"c", "b", "a"}) list.AddFile(f);
  list.AddFile("c");  // third becomes first
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list.Item(i).FileName);
  EXPECT_EQ(names, (std::vector<std::string>{"c", "a", "b"}));
  list.AddFile("C");  // another entry: case matters
  EXPECT_EQ(list.Count(), 4);
  EXPECT_EQ(list.GetLastFile(), "C");
}

TEST(ReopenList, MaxCountAndMissingFiles) {
  TempDir dir;
  TReopenList list(10);
  // Counts down so that f0 is added last and stands first, which makes the number in each name its
  // index in the list.
  for (int i = 11; i >= 0; --i) {
    std::string f = dir.File("f" + std::to_string(i) + ".cfg");
    // The third file is not created, so the menu below has one to leave out.
    if (i != 2) std::ofstream(f) << "x";
    list.AddFile(f);
  }
  ASSERT_EQ(list.Count(), 12);  // AddFile does not cut
  TExtIniFile ini;
  list.SaveToIni(ini, "Reopen");
  // The limit of ten applies on saving: N0 to N9 are written, and f10 and f11 are dropped.
  EXPECT_EQ(ini.ReadSection("Reopen").size(), 10u);
  EXPECT_EQ(ini.ReadString("Reopen", "N9", ""), dir.File("f9.cfg"));

  auto entries = list.MenuEntries();
  // The missing file keeps its number and f10 does not move up in its place. So f3 is shown as 4
  // with Tag 3, its index in the list.
  ASSERT_EQ(entries.size(), 9u);  // ten shown at most, the third is missing
  EXPECT_EQ(entries[0].Caption, "1. " + dir.File("f0.cfg"));
  EXPECT_EQ(entries[1].Caption, "2. " + dir.File("f1.cfg"));
  EXPECT_EQ(entries[2].Caption, "4. " + dir.File("f3.cfg"));
  EXPECT_EQ(entries[2].Tag, 3);
  EXPECT_EQ(entries.back().Tag, 9);
}

TEST(ModuleVersions, InStartOrderWithoutClosingMark) {
  // The fresh register already holds the line of its own module, which therefore comes first and
  // is the only one left after the second call.
  InitModuleVersions();
  RegisterModuleVersion("$Id: Alpha.cpp 12 $");
  // Too short to have a closing mark: it comes back as an empty line and is not left out, so the
  // other lines keep their order.
  RegisterModuleVersion("x");
  RegisterModuleVersion("$Id: Beta.cpp 3 $");
  std::vector<std::string> lines{"old"};
  GetModuleVersions(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"$Id: ModuleVersions.cpp", "$Id: Alpha.cpp 12", "", "$Id: Beta.cpp 3"}));
  InitModuleVersions();  // a fresh start
  GetModuleVersions(lines);
  EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace corvanta
