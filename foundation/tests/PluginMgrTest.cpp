/*
 * Checks how a tool list is read from an XML-like .ini file, held in memory and written back. Most
 * tests load a fixture or a text written to a temporary folder into a TPluginMgr, then look at its
 * list, at the exception thrown or at the bytes saved. The manager carries state from one call to
 * the next: it has no list before the first load, and its first and second save after a load are
 * compared with different expected files. The remaining tests cover file naming, faulty input with
 * its exact messages, and randomly damaged files.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "CommaLocale.h"
#include "ModulePath.h"
#include "PluginMgr.h"
#include "SafeFile.h"
#include "TempDir.h"
#include "XmlLightFormat.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

const std::string kData = std::string(CORVANTA_TEST_DATA) + "/plugins/";

// Loads the hand-written fixture, saves twice; returns both saved files.
std::pair<std::string, std::string> LoadAndSaveTwice(const std::string& folder) {
  // One manager does the load and both saves. The second expected file holds only for a manager
  // that has already saved once, so a fresh one here would test something else.
  TPluginMgr mgr;
  mgr.LoadFromFile(kData + "tools.ini");
  const std::string file = folder + "/Chart_ChartPlugins.ini";
  mgr.SaveToFile(file);
  // Read before the next save, which writes to the same path.
  std::string first = ReadWholeFile(file);
  mgr.SaveToFile(file);
  return {first, ReadWholeFile(file)};
}

}  // namespace

TEST(PluginMgr, ReadsTheToolList) {
  TPluginMgr mgr;
  // Before a load the list is a null pointer, not an empty list, so callers have to test it.
  EXPECT_EQ(mgr.Plugins(), nullptr);
  mgr.LoadFromFile(kData + "tools.ini");
  ASSERT_NE(mgr.Plugins(), nullptr);
  const TPluginList& list = *mgr.Plugins();
  ASSERT_EQ(list.size(), 2u);
  const TPlugin& t = list[0];
  EXPECT_EQ(t.ToolClass, "Analiza");
  EXPECT_EQ(t.Caption, "Analizator zakłóceń");
  EXPECT_EQ(t.ExeName, "C:\\Tools\\an.exe");
  EXPECT_EQ(t.ParamLineDefault, "-f %FILE% &amp; -q");  // no entity decoding
  ASSERT_EQ(t.Switches.size(), 3u);
  EXPECT_EQ(t.Switches[0].Key, "-a");
  EXPECT_TRUE(t.Switches[0].UseDefault);
  EXPECT_EQ(t.Switches[1].Key, "-b");  // "=" standing apart from the name
  EXPECT_FALSE(t.Switches[1].UseDefault);
  EXPECT_EQ(t.Switches[2].Description, "");
  EXPECT_TRUE(t.Switches[2].UseDefault);
  ASSERT_EQ(t.Params.size(), 2u);
  EXPECT_EQ(t.Params[0].Key, "FILE");
  EXPECT_EQ(t.Params[0].TypeName, "string");
  EXPECT_TRUE(t.Params[0].Required);
  EXPECT_EQ(t.Params[1].Description, "Kanał");
  EXPECT_FALSE(t.Params[1].Required);
  EXPECT_EQ(list[1].Caption, "Empty");
  EXPECT_EQ(list[1].ToolClass, "");
  EXPECT_TRUE(list[1].Switches.empty());
  EXPECT_TRUE(list[1].Params.empty());

  // A second load replaces the list rather than adding to it: two tools, not four.
  mgr.LoadFromFile(kData + "captions.ini");
  ASSERT_EQ(mgr.Plugins()->size(), 2u);
  EXPECT_EQ((*mgr.Plugins())[0].Caption, "Tool 0");
  EXPECT_EQ((*mgr.Plugins())[1].Caption, "Tool 2");  // counted among all children
  EXPECT_EQ((*mgr.Plugins())[1].ExeName, "b.exe");
}

TEST(PluginMgr, WritesBothHeaderStates) {
  TempDir dir;
  auto [first, second] = LoadAndSaveTwice(dir.Path);
  EXPECT_EQ(first, ReadWholeFile(kData + "saved_after_load.ini"));
  EXPECT_EQ(second, ReadWholeFile(kData + "saved_again.ini"));
  EXPECT_EQ(ReadWholeFile(dir / "Chart_ChartPlugins.~ini"), first);  // the backup of the first

  // What was written reads back the same.
  TPluginMgr again;
  // This reads the result of the second save, so it also shows that the file with the later header
  // can be loaded again.
  again.LoadFromFile(dir / "Chart_ChartPlugins.ini");
  TPluginMgr orig;
  orig.LoadFromFile(kData + "tools.ini");
  // The sizes are asserted, not merely expected, because the loop indexes both lists by the size
  // of one.
  ASSERT_EQ(again.Plugins()->size(), orig.Plugins()->size());
  for (size_t i = 0; i < orig.Plugins()->size(); ++i) {
    const TPlugin& a = (*again.Plugins())[i];
    const TPlugin& b = (*orig.Plugins())[i];
    EXPECT_EQ(a.Caption, b.Caption);
    EXPECT_EQ(a.ParamLineDefault, b.ParamLineDefault);
    ASSERT_EQ(a.Switches.size(), b.Switches.size());
    ASSERT_EQ(a.Params.size(), b.Params.size());
    for (size_t k = 0; k < a.Switches.size(); ++k) EXPECT_EQ(a.Switches[k].Key, b.Switches[k].Key);
    for (size_t k = 0; k < a.Params.size(); ++k) EXPECT_EQ(a.Params[k].Key, b.Params[k].Key);
  }
}

TEST(PluginMgr, SameFilesUnderCommaLocale) {
  if (UseCommaLocale().empty()) GTEST_SKIP() << "no comma-decimal locale available on this machine";
  TempDir dir;
  auto [first, second] = LoadAndSaveTwice(dir.Path);
  EXPECT_EQ(first, ReadWholeFile(kData + "saved_after_load.ini"));
  EXPECT_EQ(second, ReadWholeFile(kData + "saved_again.ini"));
  // Without this, later tests in the same process would run under the comma locale. A failed
  // EXPECT above does not leave the test, so this line is still reached.
  UseClassicLocale();
}

TEST(PluginMgr, NewFiles) {
  TempDir dir;
  TPluginMgr mgr;
  mgr.CreateNewFile(dir / "new_ChartPlugins.ini");
  // The header here has neither version nor standalone, unlike the one a new manager writes on its
  // first SaveToFile below.
  EXPECT_EQ(ReadWholeFile(dir / "new_ChartPlugins.ini"),
            "<?xml encoding=\"windows-1252\"?>\r\n<CONFIG><TOOLS/>\r\n</CONFIG>\r\n");

  TPluginMgr filled;
  TPlugin tool;
  tool.Caption = "T";
  // The key has 20 characters. The file gets the first 16, up to "P", while the list in memory
  // keeps all 20.
  tool.Params.push_back({"ABCDEFGHIJKLMNOPQRST", "int", true, "d"});
  filled.PluginList().push_back(tool);
  filled.SaveToFile(dir / "fresh.ini");  // first save of a new manager: the full header
  std::string text = ReadWholeFile(dir / "fresh.ini");
  // rfind with start 0 can match only at the beginning, so this asks whether the text starts with
  // the header.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"windows-1252\" standalone=\"yes\"?>\r\n", 0), 0u);
  // The closing quote is part of the search, so a key written longer than 16 characters would not
  // match.
  EXPECT_NE(text.find("KEY=\"ABCDEFGHIJKLMNOP\" "), std::string::npos);
  EXPECT_EQ((*filled.Plugins())[0].Params[0].Key, "ABCDEFGHIJKLMNOPQRST");  // a save never changes the list

  // A double quote cannot be written: refused, the file stays as it was.
  (*filled.Plugins())[0].ExeName = "C:\\a \"b\".exe";
  try {
    filled.SaveToFile(dir / "fresh.ini");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("double quote"), std::string::npos);
  }
  EXPECT_EQ(ReadWholeFile(dir / "fresh.ini"), text);

  // An empty name is refused even though this manager has already created a file: it does not fall
  // back on that path.
  EXPECT_THROW(mgr.SaveToFile(""), XLhException);
  EXPECT_EQ(PluginsFileName("/home/u/CORVANTA/chart.set"), "/home/u/CORVANTA/chart_ChartPlugins.ini");
  // The dot in "v1.d" belongs to a folder, so it is not taken for an extension and nothing is cut.
  EXPECT_EQ(PluginsFileName("/home/u/v1.d/chart"), "/home/u/v1.d/chart_ChartPlugins.ini");
  // Without a chart file the program's path names it (the test program has no extension).
  EXPECT_EQ(PluginsFileName(""), ProgramFileName() + "_ChartPlugins.ini");
}

TEST(PluginMgr, LoadErrors) {
  const std::string head = "<?xml version=\"1.0\"?>\r\n";
  // Leaves CONFIG and TOOLS open after one good tool, so a case can append a faulty tool behind
  // it.
  const std::string tool = "<CONFIG><TOOLS><TOOL CAPTION=\"ok\"/>\r\n";
  const struct {
    std::string text;
    int code;  // 0: plain exception
    std::string message;
    // Tools still listed after the failed load. In the first two cases the good tool read before
    // the fault stays and the faulty one is not added, so a failed load can leave a partial list.
    size_t toolsLeft;
  } cases[] = {
      {head + tool + "<TOOL><PARAMS><PARAM KEY=\"k\" TYPENAME=\"t\" REQUIRED=\"1\"/>\r\n</PARAMS>\r\n</TOOL>\r\n</TOOLS>\r\n</CONFIG>\r\n",
       1, "Nie znany atrybut: CONFIG\\TOOLS\\TOOL\\PARAMS\\PARAM\\DESCRIPTION", 1},
      {head + tool + "<TOOL><SWITCHES><S KEY=\"k\" DESCRIPTION=\"d\" USEDEFAULT=\"maybe\"/>\r\n</SWITCHES>\r\n</TOOL>\r\n</TOOLS>\r\n</CONFIG>\r\n",
       0, "'maybe' nie jest wartością logiczną (true, false lub liczba)", 1},
      {head + "<config><TOOLS/>\r\n</config>\r\n", 0, "PluginsConf: ivalid root node name, expected CONFIG, found: config", 0},
      {"", 0, "PluginsConf: Root node not found", 0},
      {head, 0, "PluginsConf: Root node not found", 0},
      {head + "<CONFIG><TOOLS></TOOLZ>\r\n</CONFIG>\r\n", 2, "XML.Domykanie złego nodu:CONFIG\\TOOLS\\TOOLZ", 0},
      {head + "<CONFIG><TOOLS/>\r\n</config>\r\n", 2, "XML.Domykanie złego nodu:CONFIG\\config", 0},
      {"<?xml version=\"1.0\">\r\n<CONFIG/>\r\n", 6, "Błąd Xml. Zamykanie sekcji Atrybutów XML bez znaku \"?\".", 0},
      {"text <CONFIG/>\r\n", 4, "Xml. Nie otwarta sekcja.", 0},
      {"<CONFIG/>\r\n<CONFIG/>\r\n", 5, "Błąd Xml. Dwa główne nody.", 0},
      {"<CONFIG/>\r\ntrailing\r\n", 4, "Xml. Nie otwarta sekcja.", 0},
      {"<CONFIG><a:b/>\r\n</CONFIG>\r\n", 7, "XML.Nie dopuszczalna nazwa klucza:a:b", 0},
      {"<CONFIG x:y=\"1\"/>\r\n", 7, "XML.Nie dopuszczalna nazwa atrybutu:x:y", 0},
  };
  TempDir dir;
  int i = 0;
  for (const auto& c : cases) {
    std::string file = dir / ("bad" + std::to_string(i++) + ".ini");
    WriteFileSafely(file, c.text);
    TPluginMgr mgr;
    try {
      mgr.LoadFromFile(file);
      // Unlike FAIL, this does not return, so the remaining checks and cases still run.
      ADD_FAILURE() << c.message;
    } catch (const XLhException& e) {
      EXPECT_EQ(e.XLhCode, c.code) << c.message;
      EXPECT_EQ(e.Message(), c.message);
    } catch (const Exception& e) {
      // Only exceptions other than XLhException get here, because that handler stands first. A
      // case that expects a non-zero code therefore fails on this line.
      EXPECT_EQ(c.code, 0) << c.message;
      EXPECT_EQ(e.Message(), c.message);
    }
    // A failed load may leave no list at all, which is counted as zero tools.
    size_t left = mgr.Plugins() ? mgr.Plugins()->size() : 0;
    EXPECT_EQ(left, c.toolsLeft) << c.message;
  }
  TPluginMgr mgr;
  // A missing file and an empty name are told apart by type: EFileError here, XLhException with
  // code 3 below.
  EXPECT_THROW(mgr.LoadFromFile(dir / "missing.ini"), EFileError);
  try {
    mgr.LoadFromFile("");
    FAIL();
  } catch (const XLhException& e) {
    EXPECT_EQ(e.XLhCode, 3);
    EXPECT_EQ(e.Message(), "NO File Name");
  }
}

TEST(PluginMgr, OldReaderRules) {
  const struct {
    std::string text;
    size_t tools;
    // Key expected in the first parameter of the first tool; empty where the case has no parameter
    // to check.
    std::string key;
  } cases[] = {
      // Names compared exactly: a lower-case "tools" is not the list.
      {"<CONFIG><tools><TOOL/>\r\n</tools>\r\n</CONFIG>\r\n", 0, ""},
      // A key of 20 bytes is cut to its first 16.
      {"<CONFIG><TOOLS><TOOL><PARAMS><PARAM KEY=\"ABCDEFGHIJKLMNOPQRST\" TYPENAME=\"t\" REQUIRED=\"False\" "
       "DESCRIPTION=\"d\"/>\r\n</PARAMS>\r\n</TOOL>\r\n</TOOLS>\r\n</CONFIG>\r\n",
       1, "ABCDEFGHIJKLMNOP"},
      // Values stand as written: blanks, line breaks and entities kept.
      {"<CONFIG><TOOLS><TOOL><PARAMS><PARAM KEY=\" a&lt;\r\nb \" TYPENAME=\"t\" REQUIRED=\"0\" "
       "DESCRIPTION=\"d\"/>\r\n</PARAMS>\r\n</TOOL>\r\n</TOOLS>\r\n</CONFIG>\r\n",
       1, " a&lt;\r\nb "},
      // A byte-order mark is skipped as white space; the text is still code page 1250.
      {"\xEF\xBB\xBF<CONFIG><TOOLS><TOOL/>\r\n</TOOLS>\r\n</CONFIG>\r\n", 1, ""},
      // A file cut short ends its open elements.
      {"<CONFIG><TOOLS><TOOL CAPTION=\"x\"/>\r\n", 1, ""},
  };
  TempDir dir;
  int i = 0;
  for (const auto& c : cases) {
    std::string file = dir / ("ok" + std::to_string(i++) + ".ini");
    WriteFileSafely(file, c.text);
    TPluginMgr mgr;
    mgr.LoadFromFile(file);
    // A load that succeeds leaves a list even when no TOOLS node was found, so the pointer can be
    // followed here. The number printed is one above the file's, as i has already been stepped:
    // ok0.ini is reported as 1.
    ASSERT_EQ(mgr.Plugins()->size(), c.tools) << i;
    if (!c.key.empty()) {
      EXPECT_EQ((*mgr.Plugins())[0].Params.at(0).Key, c.key);
    }
  }
}

TEST(PluginMgr, DamagedFilesNeverCrash) {
  // Every damaged variant of a good file either loads or fails with an exception.
  const std::string good = ReadWholeFile(kData + "tools.ini");
  TempDir dir;
  const std::string file = dir / "damaged.ini";
  // A fixed seed repeats the same damage on each run, so a failing round can be reproduced.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after short cycles, so they are dropped. The first
    // call turns 12345 into 3554416254 and returns 13884438; modulo 4 that is 2, so the first
    // round makes 3 edits.
    return seed >> 8;
  };
  for (int round = 0; round < 300; ++round) {
    // Each round starts from the good text, so damage never adds up beyond four edits.
    std::string text = good;
    int edits = 1 + static_cast<int>(next() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t pos = next() % text.size();
      switch (next() % 3) {
        case 0: text[pos] = static_cast<char>(next()); break;
        // Removes one to eight bytes; erase stops at the end of the text if fewer are left.
        case 1: text.erase(pos, 1 + next() % 8); break;
        // The seven characters include the zero byte at index 6, so the reader also meets a NUL in
        // the middle of the text.
        default: text.insert(pos, 1, "<>\"/=?\0"[next() % 7]); break;
      }
      // Keeps the text from being empty, since the next edit takes its position modulo the size.
      if (text.empty()) text = "<";
    }
    WriteFileSafely(file, text);
    TPluginMgr mgr;
    try {
      // Either outcome passes and the list is not looked at. An exception of a type not derived
      // from Exception would escape the handler and fail the test.
      mgr.LoadFromFile(file);
    } catch (const Exception&) {
    }
  }
}
