/*
 * Pins down the XML a chart writes for its settings and the rules by which it reads that XML back.
 * A new chart is compared with a stored golden text, a changed chart is saved and loaded into a
 * second one, and handwritten XML probes letter case, escapes, ignored elements and bad values.
 * Tests that write files do so in a TempFolder of their own. Beside NAME.xml the chart keeps
 * NAME_ChartPlugins.ini, and the tests follow the two together. Several checks run again under
 * another locale, because the text must not depend on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "ChartCore.h"
#include "ChartSettings.h"
#include "ChartTestSupport.h"
#include "CommaLocale.h"
#include "Exception.h"
#include "LocaleBytes.h"
#include "ModulePath.h"
#include "SafeFile.h"
#include "TempFolder.h"
#include "UserLocale.h"

using namespace corvanta;

namespace {

// The stored text holds a placeholder where the default settings name the program's folder, which
// differs from machine to machine. The folder passes through SettingsTextValue so that it is
// escaped just as GetXml escapes it.
std::string Golden() {
  std::string text = ReadWholeFile(std::string(CORVANTA_TEST_DATA) + "/default_settings.xml");
  const std::string dir = SettingsTextValue(std::filesystem::path(ProgramFileName()).parent_path().string());
  // Replaces every occurrence, searching from the start each time; 13 is the length of the
  // placeholder.
  for (size_t at; (at = text.find("@PROGRAM_DIR@")) != std::string::npos;) text.replace(at, 13, dir);
  return text;
}

void WriteFile(const std::string& name, const std::string& bytes) {
  // Binary mode keeps the \r\n pairs as given. The stream is a temporary, so the file is flushed
  // and closed before the function returns and can be loaded at once.
  std::ofstream(name, std::ios::binary) << bytes;
}

// Passing true makes a failed load throw, and the message is returned for comparison. An empty
// result means that nothing was thrown, which includes a load that merely returned false.
std::string LoadError(TChartCore& chart, const std::string& file) {
  try {
    chart.LoadSettingsFile(file, true);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

TEST(ChartSettings, DefaultChartMatchesTheGoldenFile) {
  TChartCore chart;
  const std::string golden = Golden();
  EXPECT_EQ(chart.GetXml(), golden);
  // The same whatever decimal separator the process uses.
  TScopedLocale comma;
  // Without a named comma locale this half is skipped, so the test does not require one on the
  // machine. The second chart is built inside the locale, so its defaults and its writing both run
  // under it.
  if (!comma.Name().empty()) {
    TChartCore other;
    EXPECT_EQ(other.GetXml(), golden);
  }
}

TEST(ChartSettings, TableOrderIsTheNamesInCapitals) {
  const std::vector<TSettingsEntry> table = SettingsTable();
  // A new setting changes this count and the golden file as well. The check must stop the test, as
  // front() and back() need a table that is not empty.
  ASSERT_EQ(table.size(), 102u);
  EXPECT_EQ(table.front().Name, "Align");
  EXPECT_EQ(table.back().Name, "WindowStartTime");
  std::vector<std::string> names;
  for (const auto& e : table) names.push_back(e.Name);
  auto upper = [](std::string s) {
    // toupper is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  // Capitals matter for the order: DEBUGHANDLE comes before DXSTEP, while in plain byte order
  // DXStep would come before DebugHandle. The strict comparison applies to the capital forms.
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                             [&](const std::string& a, const std::string& b) { return upper(a) < upper(b); }));
  // Every line of a saved chart, in that order.
  TChartCore chart;
  const std::string xml = chart.GetXml();
  size_t pos = 0;
  for (const auto& e : table) {
    // Each search starts where the last tag was found, so an element written too early is not
    // found and fails here, just like a missing one.
    pos = xml.find("<" + e.Name + ">", pos);
    ASSERT_NE(pos, std::string::npos) << e.Name;
  }
}

// Numbers keep at most 15 significant digits and always use a point. 0.00001 is still written out,
// while 1e-6 turns to an exponent, with a capital E and neither plus sign nor padding.
TEST(ChartSettings, NumberTexts) {
  struct Case {
    double v;
    const char* text;
  } cases[] = {{0.25, "0.25"},   {50, "50"},         {0.1, "0.1"},   {1e-6, "1E-6"},
               {1.5e20, "1.5E20"}, {0.00005, "0.00005"}, {0.00001, "0.00001"}, {-0.000012, "-0.000012"},
               {0, "0"},         {123456789012345678.0, "1.23456789012346E17"}, {-2.5, "-2.5"}};
  for (const Case& c : cases) EXPECT_EQ(SettingsNumberText(c.v), c.text) << c.v;
  // Letters beyond ASCII are written as their windows-1250 byte, so ą is &#xB9; and not its
  // Unicode number. Brackets and the underscore stay as they are.
  EXPECT_EQ(SettingsTextValue("a<b>&\"ą_[x]"), "a&#x3C;b&#x3E;&#x26;&#x22;&#xB9;_[x]");
}

TEST(ChartSettings, RoundTripOfChangedValues) {
  TempFolder dir;
  TChartCore chart;
  chart.SetTitle("Zakłócenie ą <1>");
  chart.PenWidth = 0.35;
  chart.SetDisplayOptions2(OptionBit(voPoints) | OptionBit(voMeasures));
  chart.SetEditMode(gmZoomOut);
  chart.SetTextBoxLocation(tbBottom);
  chart.SetSecPerDiv(0.02);
  chart.SetAxisColor(0x123456);
  chart.Marker2MathWindowPos = mwRight;
  ASSERT_TRUE(chart.SaveSettingsFile(dir / "a.xml", true));
  const std::string bytes = ReadWholeFile(dir / "a.xml");
  // In windows-1250, ł is B3, ó is F3 and ą is B9; the angle brackets are escaped too, so a title
  // cannot break the markup.
  EXPECT_NE(bytes.find("<Title>Zak&#xB3;&#xF3;cenie &#xB9; &#x3C;1&#x3E;</Title>"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir / "a_ChartPlugins.ini"));

  TChartCore loaded;
  {
    // Loading happens under the comma locale, where a reader that followed the locale would stop
    // at the point in 0.35. The block ends before the checks, which puts the old locale back.
    TScopedLocale comma;
    EXPECT_TRUE(loaded.LoadSettingsFile(dir / "a.xml", true));
  }
  EXPECT_EQ(loaded.Title(), "Zakłócenie ą <1>");
  EXPECT_EQ(loaded.PenWidth, 0.35);
  EXPECT_EQ(loaded.DisplayOptions2(), OptionBit(voPoints) | OptionBit(voMeasures));
  EXPECT_EQ(loaded.EditMode(), gmZoomOut);
  EXPECT_EQ(loaded.TextBoxLocation(), tbBottom);
  EXPECT_EQ(loaded.SecPerDiv(), 0.02);
  // The loaded value has to reach the screen scale too, not just the stored property.
  EXPECT_EQ(loaded.ScreenScale().SecPerDiv, 0.02);
  EXPECT_EQ(loaded.AxisColor(), 0x123456);
  EXPECT_EQ(loaded.Marker2MathWindowPos, mwRight);
  EXPECT_EQ(loaded.SettingsFileName(), dir / "a.xml");
  // Comparing the whole text covers the settings not checked one by one above.
  EXPECT_EQ(loaded.GetXml(), chart.GetXml());
}

// A chart's settings files hold the same bytes whatever the user's locale.
TEST(ChartSettings, ItsFilesAreTheSameInAPolishUsersLocale) {
  TempFolder dir;
  // Every call builds its own chart, so nothing carries over from one locale to the next. The
  // values have fractions on purpose, and the title holds a point that must stay a point.
  // ASSERT_TRUE inside requires the lambda to return void.
  auto save = [](const std::string& Folder) {
    TChartCore chart;
    chart.SetTitle("Zakłócenie 1.5");
    chart.PenWidth = 0.35;
    chart.SetSecPerDiv(0.025);
    chart.SetDisplayOptions2(OptionBit(voPoints) | OptionBit(voMeasures));
    ASSERT_TRUE(chart.SaveSettingsFile(Folder + "/a.xml", true));
  };
  testfiles::ExpectSameBytesInEveryLocale<TScopedUserLocale>(dir.Path, {{"chart settings", save}});
}

TEST(ChartSettings, ReadingRules) {
  TempFolder dir;
  const std::string file = dir / "v.xml";
  // The root is found in any letter case, but not when nested in another element. Text is trimmed,
  // in CDATA as well, and $FF is read as hexadecimal 255. Unknown names and an empty PenWidth are
  // passed over without an error.
  WriteFile(file,
            "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n"
            "<!DOCTYPE x [ <!ELEMENT ClientSettings ANY> ]>"
            "<Other><clientsettings><Title>inside another</Title></clientsettings></Other>"
            "<CLIENTSETTINGS>"
            "<title>  Nowy &#xB9;  </title>\r\n"
            "<WindowStartTime>42000.5</WindowStartTime>\r\n"
            "<DebugHandle>3</DebugHandle><DebugOn>True</DebugOn>\r\n"
            "<NoSuchProperty>1</NoSuchProperty>\r\n"
            "<PenWidth></PenWidth>\r\n"
            "<AxisColor>$FF</AxisColor>\r\n"
            "<LabelKind>LKFULL</LabelKind>\r\n"
            "<Caption>ignored</Caption>\r\n"
            "<PrinterTitle>ignored too</PrinterTitle>\r\n"
            "<DXStep><![CDATA[ 7.5]]></DXStep>\r\n"
            "<InfoFileds>-1</InfoFileds>\r\n"
            "</CLIENTSETTINGS>");
  TChartCore chart;
  // Taken before the load, because the element in the file must leave the start time as it was.
  const double window = static_cast<double>(chart.WindowStartTime());
  ASSERT_TRUE(chart.LoadSettingsFile(file, true));
  EXPECT_EQ(chart.Title(), "Nowy ą");
  EXPECT_EQ(static_cast<double>(chart.WindowStartTime()), window);
  EXPECT_EQ(chart.DebugHandle, 0xFFFFFFFFu);  // never a descriptor from a file
  EXPECT_FALSE(chart.DebugOn);
  EXPECT_EQ(chart.PenWidth, 0.25);
  EXPECT_EQ(chart.AxisColor(), 0xFF);
  EXPECT_EQ(chart.LabelKind(), lkFull);
  EXPECT_EQ(chart.DXStep, 7.5);
  // The -1 in the file sets every bit, and just the known fields remain.
  EXPECT_EQ(chart.InfoFileds(), kAllInfoFields);
  EXPECT_EQ(chart.ControlProps().Caption, "");

  // A bad value stops the reading: what stood before it is applied, the rest is not.
  WriteFile(file,
            "<ClientSettings><DYStep>9</DYStep>\r\n<DXStep>abc</DXStep>\r\n<DefLineFreq>60</DefLineFreq>\r\n"
            "</ClientSettings>");
  TChartCore bad;
  // The message is three parts joined without separators: the prefix for loading, the reason in
  // brackets and the reader's own text.
  EXPECT_EQ(LoadError(bad, file), "Błąd w trakcie ładowania ustawień wykresu: ('abc' nie jest liczbą)"
                                  "Error Processing XML - ClientSettings");
  EXPECT_EQ(bad.DYStep, 9);
  EXPECT_EQ(bad.DXStep, 5);
  EXPECT_EQ(bad.DefLineFreq(), 50);
  // A load that throws must still end its update, or the chart would go on counting as updating.
  EXPECT_FALSE(bad.Updating());
  // With false the same failure is reported by the return value instead of an exception.
  EXPECT_FALSE(bad.LoadSettingsFile(file, false));

  // Values later steps divide by, and identifiers the chart does not know, fail the same way.
  struct Case {
    const char* element;
    const char* message;
  } cases[] = {
      {"<SecPerDiv>0</SecPerDiv>", "(Invalid property value: 0)Error Processing XML - ClientSettings"},
      {"<MilimetersPerDiv>-30</MilimetersPerDiv>", "(Invalid property value: -30)Error Processing XML - ClientSettings"},
      {"<EditMode>gmFly</EditMode>", "(Invalid property value: gmFly)Error Processing XML - ClientSettings"},
      {"<HorPages>1.5</HorPages>", "('1.5' nie jest liczbą całkowitą)Error Processing XML - ClientSettings"},
  };
  for (const Case& c : cases) {
    TChartCore chart2;
    try {
      // SetXml reads from memory, so its message lacks the prefix that loading a file adds.
      // Reaching the next line means that the bad value was accepted.
      chart2.SetXml(std::string("<ClientSettings>") + c.element + "</ClientSettings>");
      ADD_FAILURE() << c.element;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // A refused value must not be stored, so both properties still hold their defaults after every
    // case.
    EXPECT_EQ(chart2.SecPerDiv(), 0.1);
    EXPECT_EQ(chart2.MilimetersPerDiv(), 30);
  }
}

TEST(ChartSettings, FilesAndToolsBesideThem) {
  TempFolder dir;
  TChartCore chart;
  // A missing file is no error; its path is remembered.
  EXPECT_FALSE(chart.LoadSettingsFile(dir / "none.xml", true));
  EXPECT_EQ(chart.SettingsFileName(), dir / "none.xml");
  EXPECT_EQ(chart.GetToolsFileName(), dir / "none_ChartPlugins.ini");

  chart.SetTitle("x");
  // Writes to the path remembered from the failed load above, which is how none.xml comes to
  // exist.
  chart.SaveSettingsToCurrentFile();
  EXPECT_TRUE(std::filesystem::exists(dir / "none.xml"));
  EXPECT_TRUE(std::filesystem::exists(dir / "none_ChartPlugins.ini"));

  // Loading a file without its tools file makes an empty one.
  std::filesystem::copy_file(dir / "none.xml", dir / "b.xml");
  TChartCore other;
  EXPECT_TRUE(other.LoadSettingsFile(dir / "b.xml", true));
  EXPECT_EQ(other.Title(), "x");
  EXPECT_TRUE(std::filesystem::exists(dir / "b_ChartPlugins.ini"));
  ASSERT_NE(other.Tools().Plugins(), nullptr);
  EXPECT_TRUE(other.Tools().Plugins()->empty());

  // A folder that cannot be written: the save fails with its prefix, nothing half written.
  std::filesystem::create_directory(dir / "ro");
  std::filesystem::permissions(dir / "ro", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Some users, root among them, may write in spite of the permissions; the check is then skipped,
  // since the save would succeed.
  if (::access((dir / "ro").c_str(), W_OK) != 0) {
    EXPECT_FALSE(chart.SaveSettingsFile(dir / "ro/c.xml", false));
    try {
      chart.SaveSettingsFile(dir / "ro/c.xml", true);
      ADD_FAILURE();
    } catch (const Exception& e) {
      // Searching backwards from position 0 can match just at the start, so this tests for the
      // prefix.
      EXPECT_EQ(std::string(e.what()).rfind("Błąd w trakcie zapisu ustawień wykresu: ", 0), 0u) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "ro/c.xml"));
  }
}

}  // namespace
