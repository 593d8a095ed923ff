// Tool unit, user command table and the library-mode language.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "DllLanguage.h"
#include "FrameworkTestEnv.h"
#include "ToolUnit.h"
#include "UserCommands.h"

using namespace corvanta;
using namespace corvanta::test;
namespace fs = std::filesystem;

// Checks text parsing, byte swapping, command lookup and language choice by feeding small literal
// inputs and comparing the results exactly. The parsing tests go from one name/value/comment item
// to lists built from strings and streams. The lookup test reuses one info record, so each query
// must overwrite what the previous one left. The language tests work in temporary directories,
// where the files found or written show which language was chosen.
TEST(ToolUnitTest, ValueItemFromText) {
  const struct {
    std::string text, sep1, sep2, name, value, comment;
  } cases[] = {
      {" IP = 10.0.0.5 # adres ", "=", "#", "IP", "10.0.0.5", "adres"},
      {" IP = 10.0.0.5 ", "=", "#", "IP", " 10.0.0.5 ", ""},  // without "#" the value keeps its blanks
      {"  NAME  ", "=", "#", "NAME", "", ""},
      {"A=B=C", "=", "", "A", "B=C", ""},
      {"A:=1", ":=", "", "A", "1", ""},
      {"X=1", "", "#", "X=1", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TValueItem item;
    // The first sep1 splits, so "A=B=C" gives the name "A" and the value "B=C". An empty sep1
    // turns splitting off, and "X=1" stays whole as the name.
    item.LoadFromStr(c.text, c.sep1, c.sep2);
    EXPECT_EQ(item.Name, c.name);
    EXPECT_EQ(item.Value, c.value);
    EXPECT_EQ(item.Comment, c.comment);
  }
  TValueItem item;
  item.Value = "-42";
  EXPECT_EQ(item.GetAsInteger(), -42);
  item.Value = "4x";
  // Digits followed by anything else are refused as a whole; the leading 4 is not returned.
  EXPECT_THROW(item.GetAsInteger(), Exception);
}

TEST(ToolUnitTest, ValueListFromTextAndStream) {
  TValueList list;
  list.LoadFromStr("A=1;B=2\r\nC='x;y';;D", "=", "");
  // Both ";" and the line end separate items, and the empty stretch in ";;" adds none, which
  // leaves A, B, C and D.
  ASSERT_EQ(list.Count(), 4u);
  EXPECT_EQ(list.FGetItem(2)->Value, "'x;y'");  // a quoted stretch stays whole
  std::string s;
  EXPECT_TRUE(list.GetAsStr("B", s));
  EXPECT_EQ(s, "2");
  EXPECT_FALSE(list.GetAsStr("b", s));  // letter case counts
  int32_t v = 7;
  EXPECT_FALSE(list.GetAsInteger("Z", v));
  // A failed lookup leaves the caller's variable alone, so a default set beforehand survives.
  EXPECT_EQ(v, 7);
  EXPECT_TRUE(list.GetAsInteger("A", v));
  EXPECT_EQ(v, 1);

  TValueList lines;
  std::istringstream stream("A=1\r\n\r\nB=2\n");
  lines.LoadFromStream(stream, "=", "");
  ASSERT_EQ(lines.Count(), 1u);  // up to the empty line
  EXPECT_EQ(lines.FGetItem(0)->Name, "A");

  std::istringstream text("one\r\ntwo");
  std::string line;
  EXPECT_TRUE(StreamReadLn(text, line));
  EXPECT_EQ(line, "one");
  EXPECT_TRUE(StreamReadLn(text, line));
  // The last line counts even without a line end; false comes only once nothing is left to read.
  EXPECT_EQ(line, "two");
  EXPECT_FALSE(StreamReadLn(text, line));
}

TEST(ToolUnitTest, ByteSwapping) {
  EXPECT_EQ(DSwap(0x11223344u), 0x44332211u);
  uint16_t w = 0x1234;
  SwapV(w);
  EXPECT_EQ(w, 0x3412);
}

TEST(UserCommandsTest, LookupsByNameAndCode) {
  TUserCmdInfo info{};
  GetUserCmdInfo("DSPRESET", info);
  EXPECT_EQ(info.Cmd, 6);
  GetUserCmdInfo(TUserCommand(9), info);
  EXPECT_EQ(info.Name, "EXECSHELL");
  EXPECT_EQ(info.STyp, svtEXECSHELL);
  GetUserCmdInfo("reset", info);
  EXPECT_EQ(info.Cmd, ucmUnknow);
  EXPECT_EQ(info.Name, "???");
  GetUserCmdInfo("WRITE_FIRMWARE", info);
  EXPECT_EQ(info.STyp, svtGETSAVEFILENAME);
  GetUserCmdInfo(TUserCommand(99), info);
  EXPECT_EQ(info.Cmd, ucmUnknow);
  const int positionsWithOtherCode[] = {6, 7, 8, 9, 10};
  // Position and code differ in this stretch of the table, so a lookup by code has to compare Cmd
  // and cannot use the code as an index.
  for (int p : positionsWithOtherCode) EXPECT_NE(UserCommandTable[p].Cmd, p);
  for (const TUserCmdInfo& e : UserCommandTable) EXPECT_EQ(e.Perm, prmNOPERM);
}

class DllLanguageTest : public FrameworkTest {};

TEST_F(DllLanguageTest, YesNoTextsFollowTheLanguage) {
  EXPECT_EQ(TakNieLang(true), "Tak");
  EXPECT_EQ(TakNieLang(false), "Nie");
  EXPECT_EQ(OkErrorLang(false), "Błąd");
  EXPECT_EQ(OkBrakLang(false), "Brak");
  EXPECT_EQ(OkBrakLang(true), "Ok");
}

TEST_F(DllLanguageTest, LanguageFilesBesideTheLibrary) {
  TTempDir dir;
  const std::string module = dir.Path() + "MrlnDev.so";
  fs::create_directories(dir.Path() + "LANG");
  {
    std::ofstream f(dir.Path() + "LANG/MrlnDev_EN.lng");
    f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LANG_CFG LANGUAGE=\"English\">"
         "<LANG_GROUP NAME=\"ToolUnit\"><LANG_ITEM NAME=\"TXT_YES\" TEXT=\"Yes\"/></LANG_GROUP></LANG_CFG>\n";
  }
  TLanguageList list;
  InitDllMode(list, module, "English", false);
  EXPECT_EQ(list.ActivLanguge(), "English");
  EXPECT_EQ(TakNieLang(true), "Yes");
  // The same list is loaded again, so the Polish texts must replace the English ones.
  InitDllMode(list, module, "Polski", true);  // service mode writes the default file
  EXPECT_EQ(TakNieLang(true), "Tak");
  EXPECT_TRUE(fs::exists(dir.Path() + "LANG/MrlnDev_PL.lng"));
}

TEST_F(DllLanguageTest, LanguageBeforeModuleNameWritesNothing) {
  TTempDir dir;
  const fs::path previous = fs::current_path();
  // With no module name the language path would be relative, so the current directory is moved to
  // where a stray file would be noticed.
  fs::current_path(dir.Path());
  TLanguageList list;
  InitDllMode(list, "", "English", true);
  // Restored before the checks and before the temporary directory goes away, so later tests do not
  // start in a removed directory.
  fs::current_path(previous);
  EXPECT_EQ(list.ActivLanguge(), "Polski");  // the built-in texts
  EXPECT_FALSE(fs::exists(dir.Path() + "LANG/_PL.lng"));
}
