#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "CommaLocale.h"
#include "Language.h"
#include "LanguageCode.h"
#include "SafeFile.h"
#include "TempFolder.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

void WriteFile(const std::string& name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

std::string LangFile(const std::string& language, const std::string& charset, const std::string& body) {
  return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<LANG_CFG LANGUAGE=\"" +
         language + "\" DEFAULT_CHARSET=\"" + charset + "\">\r\n" + body + "</LANG_CFG>\r\n";
}

const char kEnglishBody[] =
    "  <LANG_GROUP NAME=\"PublicDef\">\r\n"
    "    <LANG_ITEM NAME=\"tx001\" TEXT=\"Yes\" ORGTXT=\"Tak (old)\"/>\r\n"
    "    <LANG_ITEM NAME=\"TX002\" TEXT=\"\" ORGTXT=\"Nie\"/>\r\n"
    "    <LANG_ITEM NAME=\"ZZZ\" TEXT=\"unknown key\" ORGTXT=\"x\"/>\r\n"
    "  </LANG_GROUP>\r\n"
    "  <LANG_GROUP NAME=\"Unknown\">\r\n"
    "    <LANG_ITEM NAME=\"TX001\" TEXT=\"other group\" ORGTXT=\"x\"/>\r\n"
    "  </LANG_GROUP>\r\n";

// A program with its texts registered, a module path in a temporary folder, and a
// fresh registry and dictionary.
class LanguageTest : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitLanguage();
    Module = FDir + "/CorvantaV3";
    Lang = FDir + "/LANG/";
    fs::create_directories(Lang);
    TXLangGroup* pub = GlobDictionary().AddGroup("PublicDef");
    pub->AddItem("TX001", "Tak");
    pub->AddItem("TX002", "Nie");
    pub->AddItem("TX003", "Anuluj & zamknij");
    GlobDictionary().AddGroup("ToolUnit")->AddItem("TL1", "Narzędzia");
    // A second unit that uses the same group name.
    GlobDictionary().AddGroup("PublicDef")->AddItem("D1", "Dup");
    Pub = pub;
  }

  TScopedRegNodeList FReg;
  TScopedDictionary FDict;
  TempFolder FFolder;
  const std::string FDir = FFolder.Path;
  std::string Module, Lang;
  TXLangGroup* Pub = nullptr;
};

}  // namespace

TEST_F(LanguageTest, LookupsAndMissingKeys) {
  EXPECT_EQ(Pub->Value("TX001"), "Tak");
  EXPECT_EQ(Pub->Value("tx001"), "Tak");
  EXPECT_EQ(Pub->Value("TX999"), "!!Not found in dictionary:PublicDef\\TX999");
  EXPECT_EQ(GlobDictionary().Find("publicdef"), Pub);
  EXPECT_EQ(GlobDictionary().Find("Nothing"), nullptr);
  EXPECT_EQ(Pub->RootLanguage(), "");
  GlobDictionary().LoadDefaults("Polski");
  EXPECT_EQ(Pub->RootLanguage(), "Polski");
  EXPECT_EQ(GlobDictionary().GetItem(2)->Value("D1"), "Dup");
  auto loose = NewNode<TXLangGroup>();
  std::string s;
  EXPECT_FALSE(loose->GetRootLanguage(s));
}

TEST_F(LanguageTest, RegisteringAGroupAddsOnlyTheMissingTexts) {
  // A second start-up, or a second unit sharing the group, finds it and keeps its texts.
  TXLangGroup* tools = RegisterLangGroup("toolunit", {{"TL1", "Inne"}, {"TL2", "Opcje"}});
  EXPECT_EQ(tools, GlobDictionary().Find("ToolUnit"));
  EXPECT_EQ(tools->Value("TL1"), "Narzędzia");
  EXPECT_EQ(tools->Value("TL2"), "Opcje");
  EXPECT_EQ(RegisterLangGroup("ToolUnit", {{"TL2", "Inne"}}), tools);
  EXPECT_EQ(tools->Value("TL2"), "Opcje");
  EXPECT_EQ(tools->GetItem(2), nullptr);

  static constexpr TLangText kNew[] = {{"N1", "Pierwszy"}, {"N2", "Drugi"}};
  TXLangGroup* fresh = RegisterLangGroup(GlobDictionary(), "NewUnit", kNew);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(LangText("NewUnit", "N2"), "Drugi");
  EXPECT_EQ(GlobDictionary().GetItem(4), nullptr);  // PublicDef, ToolUnit, PublicDef, NewUnit
}

TEST_F(LanguageTest, ScanActivateAndFallBack) {
  WriteFile(Lang + "CorvantaV3_EN.lng", LangFile("English", "EASTEUROPE_CHARSET", kEnglishBody));
  WriteFile(Lang + "CorvantaV3_DE.LNG", LangFile("Deutsch", "ANSI_CHARSET", ""));
  WriteFile(Lang + "CorvantaV3_X.lng",
            "\xEF\xBB\xBF<LANG_CFG DEFAULT_CHARSET=\"ANSI_CHARSET\">\r\n</LANG_CFG>\r\n");  // no LANGUAGE
  WriteFile(Lang + "CorvantaV3_Y.lng", LangFile("Other", "ANSI_CHARSET", "  <OTHER/>\r\n"));  // a foreign child
  WriteFile(Lang + "CorvantaV3_Z.lng", "<LANG_CFG LANGUAGE=\"Broken\">\r\n  <A>\r\n</LANG_CFG>\r\n");
  WriteFile(Lang + "Other_FR.lng", LangFile("Francais", "ANSI_CHARSET", ""));
  fs::create_directories(Lang + "CorvantaV3_dir.lng");

  TLanguageList list;
  int fired = 0;
  list.SelectLangProc = [&](TLanguageList& l) {
    ++fired;
    EXPECT_EQ(&l, &list);
  };
  list.LoadLanguages(Module);
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list.GetItem(0).LangName, "Deutsch");
  EXPECT_EQ(list.GetItem(1).LangName, "English");
  EXPECT_EQ(list.GetItem(1).FName, Lang + "CorvantaV3_EN.lng");
  list.LoadLanguages(Module);  // scanned once per module
  EXPECT_EQ(list.Count(), 2u);

  // The menu: checked only on an exact name; a click activates the entry's language.
  list.FSetActivLanguge("english");
  EXPECT_EQ(list.ActivLanguge(), "english");
  EXPECT_EQ(fired, 1);
  auto entries = list.MenuEntries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].Caption, "English");
  EXPECT_EQ(entries[1].Tag, 1);
  EXPECT_FALSE(entries[1].Checked);
  list.OnClickMenuItemProc(5);  // not an entry: nothing happens
  EXPECT_EQ(fired, 1);
  list.OnClickMenuItemProc(1);
  EXPECT_EQ(list.ActivLanguge(), "English");
  EXPECT_TRUE(list.MenuEntries()[1].Checked);
  EXPECT_EQ(fired, 2);
  fired = 1;
  EXPECT_EQ(GlobDictionary().Language, "English");
  EXPECT_EQ(GlobDictionary().DefaultCharset, 238);
  struct Case {
    const char* group;
    const char* key;
    const char* text;
  } english[] = {
      {"PublicDef", "TX001", "Yes"},          {"PublicDef", "TX002", ""},  // an empty translation
      {"PublicDef", "TX003", "Anuluj & zamknij"},                          // not in the file
      {"PublicDef", "ZZZ", "!!Not found in dictionary:PublicDef\\ZZZ"},  // only in the file
      {"ToolUnit", "TL1", "Narzędzia"},
  };
  for (const auto& c : english) EXPECT_EQ(GlobDictionary().Find(c.group)->Value(c.key), c.text) << c.key;
  EXPECT_EQ(GlobDictionary().GetItem(2)->Value("D1"), "Dup");
  EXPECT_EQ(GlobDictionary().Find("Unknown"), nullptr);

  list.FSetActivLanguge("Klingon");
  EXPECT_EQ(list.ActivLanguge(), "Polski");
  EXPECT_EQ(GlobDictionary().Language, "Polski");
  EXPECT_EQ(Pub->Value("TX001"), "Tak");
  EXPECT_EQ(Pub->Value("TX002"), "Nie");
  EXPECT_EQ(fired, 2);
  EXPECT_FALSE(fs::exists(Lang + "CorvantaV3_PL.lng"));  // written only in service mode

  // Another module's scan replaces the list.
  list.LoadLanguages(FDir + "/Nothing.so");
  ASSERT_EQ(list.Count(), 0u);
  list.LoadLanguages(FDir + "/Other");
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.GetItem(0).LangName, "Francais");
}

// A translation stored while its source text carried the message pane's marker at its
// end is taken without the marker, which would now show in the text.
// A library without the program's dictionary (a communication module, the math plug-in)
// takes one group's texts from the same files, by the same language names and keys, as
// the dictionary takes them: the language and the keys without regard to letter case,
// a key the file lacks keeping its built-in text, and no file of another module.
TEST_F(LanguageTest, ALibrarysGroupReadsAsTheDictionaryReadsIt) {
  WriteFile(Lang + "CorvantaV3_EN.lng", LangFile("English", "ANSI_CHARSET", kEnglishBody));
  WriteFile(Lang + "Other_EN.lng", LangFile("Francais", "ANSI_CHARSET", kEnglishBody));
  const TLangText builtIn[] = {{"TX001", "Tak"}, {"TX002", "Nie"}, {"TX003", "Anuluj & zamknij"}};
  const TLangTexts english = ReadLangGroup(Module, "ENGLISH", "publicdef", builtIn);
  EXPECT_EQ(english, (TLangTexts{{"TX001", "Yes"}, {"TX002", ""}, {"TX003", "Anuluj & zamknij"}}));
  // The dictionary, given the same file, says the same.
  GlobDictionary().UpDateFromFile(Lang + "CorvantaV3_EN.lng");
  for (const auto& [key, text] : english) EXPECT_EQ(Pub->Value(key), text) << key;
  // No file of that language beside the module: the built-in texts.
  const TLangTexts none = ReadLangGroup(Module, "Francais", "PublicDef", builtIn);
  EXPECT_EQ(none, (TLangTexts{{"TX001", "Tak"}, {"TX002", "Nie"}, {"TX003", "Anuluj & zamknij"}}));
  // Without the language classes a library's start-up is missing: said, never read wrong.
  TScopedRegNodeList bare;
  EXPECT_THROW(ReadLangGroup(Module, "English", "PublicDef", builtIn), Exception);
  InitLanguageReader();
  InitLanguageReader();  // once is enough, twice harms nothing
  EXPECT_EQ(ReadLangGroup(Module, "English", "PublicDef", builtIn), english);
}

TEST_F(LanguageTest, AStoredTranslationLosesTheMarkerItsSourceNoLongerCarries) {
  WriteFile(Lang + "CorvantaV3_EN.lng",
            LangFile("English", "ANSI_CHARSET",
                     "  <LANG_GROUP NAME=\"PublicDef\">\r\n"
                     "    <LANG_ITEM NAME=\"TX001\" TEXT=\"Yes\\w\" ORGTXT=\"Tak\\w\"/>\r\n"
                     "    <LANG_ITEM NAME=\"TX002\" TEXT=\"Cut at %.3f[s]\\e\\i\" ORGTXT=\"Nie\\e\"/>\r\n"
                     "    <LANG_ITEM NAME=\"TX003\" TEXT=\"C:\\index\\ \" ORGTXT=\"x\"/>\r\n"
                     "  </LANG_GROUP>\r\n"));
  TLanguageList list;
  list.LoadLanguages(Module);
  list.FSetActivLanguge("English");
  ASSERT_EQ(GlobDictionary().Language, "English");
  EXPECT_EQ(Pub->Value("TX001"), "Yes");
  EXPECT_EQ(Pub->Value("TX002"), "Cut at %.3f[s]");
  EXPECT_EQ(Pub->Value("TX003"), "C:\\index\\ ");  // a backslash inside stays
}

TEST_F(LanguageTest, FolderAndDefaultPath) {
  TLanguageList list;
  const std::string module = FDir + "/sub/MrlnDev.so";
  fs::create_directories(FDir + "/sub");
  list.LoadLanguages(module);
  EXPECT_TRUE(fs::is_directory(FDir + "/sub/LANG"));
  EXPECT_EQ(list.GetDefaultLangFPath(), FDir + "/sub/LANG/MrlnDev_PL.lng");
  EXPECT_EQ(TLanguageList::GetDefaultLanguage(), "Polski");
  // A folder that cannot be created leaves the list empty.
  WriteFile(FDir + "/blocked", "");
  list.LoadLanguages(FDir + "/blocked/x/Prog");
  EXPECT_EQ(list.Count(), 0u);
}

TEST_F(LanguageTest, WithoutModulePathNothingIsWrittenBesideTheCurrentFolder) {
  const fs::path previous = fs::current_path();
  const std::string here = FDir + "/cwd";
  fs::create_directories(here);
  fs::current_path(here);
  TLanguageList list;
  list.ServiceMode = true;
  list.LoadLanguages("");
  list.FSetActivLanguge("English");
  list.InitLanguages("");
  EXPECT_EQ(list.ActivLanguge(), "Polski");
  EXPECT_EQ(list.GetDefaultLangFPath(), "LANG/_PL.lng");
  const bool madeAny = !fs::is_empty(here);
  fs::current_path(previous);
  EXPECT_FALSE(madeAny);
}

TEST_F(LanguageTest, BuildLanguageModeWritesTheFiles) {
  WriteFile(Lang + "CorvantaV3_EN.lng", LangFile("English", "EASTEUROPE_CHARSET", kEnglishBody));
  TLanguageList list;
  list.ServiceMode = true;
  list.InitLanguages(Module);
  EXPECT_EQ(list.ActivLanguge(), "Polski");
  EXPECT_EQ(ReadWholeFile(Lang + "CorvantaV3_PL.lng"), ReadWholeFile(CORVANTA_TEST_DATA "/CorvantaV3_PL.golden.lng"));

  const std::string before = ReadWholeFile(Lang + "CorvantaV3_EN.lng");
  list.FSetActivLanguge("English");
  EXPECT_EQ(ReadWholeFile(Lang + "CorvantaV3_EN.lng"), ReadWholeFile(CORVANTA_TEST_DATA "/CorvantaV3_EN.golden.lng"));
  EXPECT_EQ(ReadWholeFile(Lang + "CorvantaV3_EN.~lng"), before);
  // Writing it again changes nothing.
  list.FSetActivLanguge("English");
  EXPECT_EQ(ReadWholeFile(Lang + "CorvantaV3_EN.lng"), ReadWholeFile(CORVANTA_TEST_DATA "/CorvantaV3_EN.golden.lng"));
}

TEST_F(LanguageTest, BuildLanguageModeWritesTheSameFilesUnderCommaLocale) {
  if (UseCommaLocale().empty()) GTEST_SKIP() << "no comma-decimal locale available";
  struct Restore {
    ~Restore() { UseClassicLocale(); }
  } restore;
  WriteFile(Lang + "CorvantaV3_EN.lng", LangFile("English", "EASTEUROPE_CHARSET", kEnglishBody));
  TLanguageList list;
  list.ServiceMode = true;
  list.InitLanguages(Module);
  list.FSetActivLanguge("english");
  EXPECT_EQ(Pub->Value("TX001"), "Yes");
  EXPECT_EQ(ReadWholeFile(Lang + "CorvantaV3_PL.lng"), ReadWholeFile(CORVANTA_TEST_DATA "/CorvantaV3_PL.golden.lng"));
  EXPECT_EQ(ReadWholeFile(Lang + "CorvantaV3_EN.lng"), ReadWholeFile(CORVANTA_TEST_DATA "/CorvantaV3_EN.golden.lng"));
}

TEST_F(LanguageTest, BuildLanguageModeNeverOverwritesAFileThatDoesNotParse) {
  WriteFile(Lang + "CorvantaV3_EN.lng", LangFile("English", "ANSI_CHARSET", kEnglishBody));
  std::vector<std::string> messages;
  GlobDictionary().SetMsgOut([&](const std::string& m) { messages.push_back(m); });
  TLanguageList list;
  list.ServiceMode = true;
  list.LoadLanguages(Module);
  ASSERT_EQ(list.Count(), 1u);

  // The translation breaks after the scan (an editor saved half of it).
  const std::string broken = "\xEF\xBB\xBF<LANG_CFG LANGUAGE=\"English\">\r\n  <LANG_GROUP NAME=\"PublicDef\">\r\n</LANG_CFG>\r\n";
  WriteFile(Lang + "CorvantaV3_EN.lng", broken);
  list.FSetActivLanguge("English");
  EXPECT_EQ(ReadWholeFile(Lang + "CorvantaV3_EN.lng"), broken);
  EXPECT_FALSE(fs::exists(Lang + "CorvantaV3_EN.~lng"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Language file \"" + Lang +
                             "CorvantaV3_EN.lng\" not written: XML. Closing wrong node: LANG_CFG\\\\LANG_GROUP\\\\LANG_CFG. "
                             "Line=3 Char=12\\e\\n");
  EXPECT_EQ(list.ActivLanguge(), "English");
  EXPECT_EQ(Pub->Value("TX001"), "Tak");  // nothing was read from it

  // The same holds for the default file at start-up.
  WriteFile(Lang + "CorvantaV3_PL.lng", broken);
  list.InitLanguages(Module);
  EXPECT_EQ(ReadWholeFile(Lang + "CorvantaV3_PL.lng"), broken);
  EXPECT_EQ(messages.size(), 2u);
}

TEST_F(LanguageTest, BuildLanguageModeKeepsAFileThatWasCutShort) {
  // A copy interrupted after the first item: it still loads as far as it goes.
  const std::string whole = LangFile("English", "ANSI_CHARSET", kEnglishBody);
  const std::string cut = whole.substr(0, whole.find("TX002") - 20);
  WriteFile(Lang + "CorvantaV3_EN.lng", cut);
  std::vector<std::string> messages;
  GlobDictionary().SetMsgOut([&](const std::string& m) { messages.push_back(m); });
  TLanguageList list;
  list.ServiceMode = true;
  list.LoadLanguages(Module);
  ASSERT_EQ(list.Count(), 1u);
  list.FSetActivLanguge("English");
  EXPECT_EQ(Pub->Value("TX001"), "Yes");  // what the file still holds is used
  EXPECT_EQ(ReadWholeFile(Lang + "CorvantaV3_EN.lng"), cut);
  EXPECT_FALSE(fs::exists(Lang + "CorvantaV3_EN.~lng"));
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages.back(), "Language file \"" + Lang +
                                 "CorvantaV3_EN.lng\" not written: the file ends inside open elements\\e\\n");
}

TEST_F(LanguageTest, LookupsWhileTheLanguageChanges) {
  WriteFile(Lang + "CorvantaV3_EN.lng", LangFile("English", "ANSI_CHARSET", kEnglishBody));
  TLanguageList list;
  list.LoadLanguages(Module);
  // Build-language mode also writes the dictionary out while it is being read.
  list.ServiceMode = true;
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0}, bad{0};
  GlobDictionary().LoadDefaults("Polski");
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        std::string v = Pub->Value("TX001");
        if (v != "Tak" && v != "Yes") ++bad;
        // Worker threads look texts up by group name.
        std::string w = LangText("ToolUnit", "TL1");
        if (w != "Narzędzia") ++bad;
        if (Pub->RootLanguage().empty()) ++bad;
        if (GlobDictionary().CurrentLanguage().empty()) ++bad;
        ++reads;
      }
    });
  }
  for (int i = 0; i < 200; ++i) list.FSetActivLanguge(i % 2 ? "Polski" : "English");
  // Let every reader see at least some switching before stopping.
  while (reads.load() < 1000) std::this_thread::yield();
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(Pub->Value("TX001"), "Tak");
}

// The platform's own texts follow the active language: its code comes from the name of
// its file, the built-in texts' from the default file's suffix.
TEST_F(LanguageTest, TheActiveLanguageCodeComesFromItsFileName) {
  WriteFile(Lang + "CorvantaV3_EN.lng", LangFile("English", "ANSI_CHARSET", kEnglishBody));
  WriteFile(Lang + "CorvantaV3_De.lng", LangFile("Deutsch", "ANSI_CHARSET", ""));
  WriteFile(Lang + "CorvantaV3_PL.lng", LangFile("Polski", "ANSI_CHARSET", ""));
  const std::pair<const char*, const char*> cases[] = {
      {"English", "en"}, {"deutsch", "de"}, {"Polski", "pl"}, {"Klingon", "pl"}, {"", "pl"}};
  TLanguageList list;
  list.LoadLanguages(Module);
  for (auto [language, code] : cases) {
    list.FSetActivLanguge(language);
    EXPECT_EQ(ActiveLanguageCode(list), code) << language;
  }
  // A library of an older revision names its default file its own way.
  TLanguageList older;
  older.DefaultLanguage = "Polish";
  older.DefaultFileSuffix = "_pol";
  older.LoadLanguages(FDir + "/TrvkDevOp");
  older.FSetActivLanguge("Polish");
  EXPECT_EQ(ActiveLanguageCode(older), "pol");
}

// At a first start the user's language is taken from the environment in the order the
// C library reads it for messages: Polish for Polish, English for anything else.
TEST(FirstStartLanguage, TheEnvironmentInTheCLibrarysOrder) {
  const struct {
    const char *Language, *All, *Messages, *Lang;
    const char* Expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, nullptr, "English"},
      {nullptr, nullptr, nullptr, "pl_PL.UTF-8", "Polski"},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", "English"},
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", "English"},
      {nullptr, nullptr, nullptr, "pl", "Polski"},
      {nullptr, nullptr, nullptr, "pl_PL@euro", "Polski"},
      {nullptr, nullptr, nullptr, "pl.UTF-8", "Polski"},
      {nullptr, nullptr, nullptr, "plt_XX", "English"},
      {nullptr, nullptr, nullptr, "C", "English"},
      {nullptr, nullptr, "pl_PL.UTF-8", "en_US.UTF-8", "Polski"},
      {nullptr, "en_GB.UTF-8", "pl_PL.UTF-8", "pl_PL.UTF-8", "English"},
      {nullptr, "", "pl_PL.UTF-8", "en_US.UTF-8", "Polski"},
      {"pl:en", nullptr, nullptr, "en_US.UTF-8", "Polski"},
      {"en:pl", nullptr, nullptr, "pl_PL.UTF-8", "English"},
      {":pl_PL:en", nullptr, nullptr, "en_US.UTF-8", "Polski"},
      {"", nullptr, nullptr, "pl_PL.UTF-8", "Polski"},
      {"pl", nullptr, nullptr, "C", "English"},
      {"pl", nullptr, nullptr, "POSIX", "English"},
      {"pl", nullptr, nullptr, nullptr, "English"},
      {"pl", "C.UTF-8", nullptr, "en_US.UTF-8", "Polski"},
  };
  for (const auto& c : cases) {
    const std::map<std::string, const char*> env = {
        {"LANGUAGE", c.Language}, {"LC_ALL", c.All}, {"LC_MESSAGES", c.Messages}, {"LANG", c.Lang}};
    const std::string language = FirstStartLanguage([&](const char* Name) {
      auto it = env.find(Name);
      return it == env.end() ? nullptr : it->second;
    });
    EXPECT_EQ(language, c.Expected) << (c.Language ? c.Language : "-") << " " << (c.All ? c.All : "-") << " "
                                    << (c.Messages ? c.Messages : "-") << " " << (c.Lang ? c.Lang : "-");
  }
}
