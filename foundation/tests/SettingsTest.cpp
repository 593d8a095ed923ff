/*
 * Takes settings trees through loading, correcting, saving, comparing and reporting. Trees come
 * from the all_types.set data file or are built in the test, then changed through items, text
 * lines or XML. Settings are addressed by paths from the root's name down, joined by backslashes
 * and matched without regard to case. Messages gathers what the tree says, loading included, so a
 * test that checks one step's messages empties it just before that step. Long outputs are compared
 * with golden files in the data directory.
 */
#include <sstream>

#include "SettingsTestEnv.h"

using namespace corvanta;
using corvanta::test::SettingsEnv;

namespace {

// Gives the tests a tree loaded from the data file and a comparison with a golden file.
class Settings : public SettingsEnv {
protected:
  std::unique_ptr<TSettGroup> LoadFixture() {
    // Created without a name: the ROOT that the paths start with comes from the loaded file.
    auto root = NewRoot("");
    // Expects true although the file holds values that need correcting. Corrections mark the tree
    // wrong but do not make the load itself fail.
    EXPECT_TRUE(root->LoadFromFile(DataFile("all_types.set")));
    return root;
  }
  // The output compared with a golden file; CORVANTA_UPDATE_GOLDEN=1 rewrites it.
  void ExpectGolden(const std::string& actual, const std::string& golden) {
    // The rewrite happens before the comparison, so with the variable set the check reads back
    // what was just written and passes. Only a run without it compares against the stored golden.
    if (std::getenv("CORVANTA_UPDATE_GOLDEN")) WriteFile(DataFile(golden), actual);
    EXPECT_EQ(actual, ReadFile(DataFile(golden))) << golden;
  }
};

// Four characters at run time: a backslash and w, a backslash and n. It is no line break.
const char kSep[] = "\\w\\n";

}  // namespace

// Shows the three outcomes of a questionable value: corrected with a message (COUNT), corrected
// silently (MODE), or kept as it was and only reported (PORT).
TEST_F(Settings, LoadingCorrectsValuesAndMarksThemChanged) {
  auto root = LoadFixture();
  struct Row {
    const char* path;
    const char* value;
    bool changed;
  };
  // The changed column follows correction, not complaint. PORT keeps "x1" and FILE keeps its path,
  // both unchanged though both are reported, while ENABLED, MODE, WHEN and RATIO are rewritten to
  // their standard text and flagged without any message.
  const Row rows[] = {
      {"ROOT\\MAIN\\ENABLED", "1", true},
      {"ROOT\\MAIN\\COUNT", "20", true},
      {"ROOT\\MAIN\\MAX SPEED", "500", false},
      {"ROOT\\MAIN\\GAIN", "1.5", false},  // held in its standard text from the start
      {"ROOT\\MAIN\\LABEL", "abc", true},
      {"ROOT\\MAIN\\MODE", "B", true},
      {"ROOT\\NET\\IP", "0.0.0.0", true},
      {"ROOT\\NET\\GATEWAY", "10.0.0.1", false},
      {"ROOT\\NET\\PORT", "x1", false},
      {"ROOT\\NET\\WHEN", "05/03/2024,10:00:00.000000", true},
      {"ROOT\\NET\\DAY", "2024-03-05", false},
      {"ROOT\\NET\\HOUR", "10:00", false},
      {"ROOT\\NET\\FILE", "/nonexistent/x.cfg", false},
      {"ROOT\\NET\\RAW", "7", false},
      {"ROOT\\NET\\BYTE", "255", true},
      {"ROOT\\NET\\LIMIT", "42", false},
      {"ROOT\\NET\\RATIO", "1.25", true},  // a comma number is kept and corrected, not zeroed
      {"ROOT\\NET\\SECRET", "admin", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    TSettItem* item = root->GetSetting(r.path);
    // An assertion, because a path not found would give null and the next line uses the item.
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->FGetCurrValue(), r.value);
    EXPECT_EQ(item->FChanged, r.changed);
  }
  // A type not known to the program does not lose the item: it stays in the tree with its value,
  // under xmUnknown.
  EXPECT_EQ(root->GetSetting("ROOT\\NET\\RAW")->FGetSettType(), xmUnknown);
  // "admin" is read from this item above although no current value is set, so a text from
  // FGetCurrValue does not prove that one was stored.
  EXPECT_FALSE(root->GetSetting("ROOT\\NET\\SECRET")->CurrValueSet());
  // A changed item also marks its group.
  EXPECT_TRUE(root->FindGroup("main")->FChanged);
  EXPECT_TRUE(root->FindGroup("NET")->FChanged);
  EXPECT_TRUE(root->FCfgIsWrong);
  EXPECT_EQ(root->DevType(), "MRLN");
  EXPECT_EQ(root->FGetByteOrder(), "Motorola");
  EXPECT_TRUE(root->SetInDevTimeExist());
  EXPECT_FALSE(root->BildTimeExist());
  // Six messages, compared as a whole and in order, so a value reported twice or a new silent
  // correction that starts to speak fails here.
  const std::vector<std::string> expected = {
      std::string("Wartość jest większa od maximum dla nastawy:ROOT\\\\MAIN\\\\COUNT") + kSep,
      std::string("uwaga: Obcięcie napisu 'abcdef' do 'abc'") + kSep,
      std::string("Podany ciąg nie jest adresem IP dla nastawy:ROOT\\\\NET\\\\IP") + kSep,
      std::string("Nie istnieje port komunikacyjny o numerze:x1") + kSep,
      std::string("Plik nie istnieje /nonexistent/x.cfg") + kSep,
      std::string("Wartość jest większa od maximum dla nastawy:ROOT\\\\NET\\\\BYTE") + kSep,
  };
  EXPECT_EQ(Messages, expected);
}

// The corrected values must be stable: once saved and loaded again they need no second correction
// and compare equal to the tree they came from.
TEST_F(Settings, SavedFileMatchesTheGoldenAndLoadsWithoutCorrections) {
  auto root = LoadFixture();
  const std::string out = Dir + "/out.set";
  root->SaveValidToFile(out);
  ExpectGolden(ReadFile(out), "all_types_saved.set");

  Messages.clear();
  // Again without a name, so the root's name also has to survive the trip through the file.
  auto again = NewRoot("");
  ASSERT_TRUE(again->LoadFromFile(out));
  for (const char* path : {"ROOT\\MAIN\\COUNT", "ROOT\\MAIN\\LABEL", "ROOT\\NET\\WHEN", "ROOT\\NET\\BYTE"})
    EXPECT_FALSE(again->GetSetting(path)->FChanged) << path;
  // The two remaining messages do not mark the tree wrong, so the flag and the list of messages
  // must be checked separately.
  EXPECT_FALSE(again->FCfgIsWrong);
  // Only the values this machine cannot accept are still reported.
  EXPECT_EQ(Messages.size(), 2u);
  TDiffList diff;
  // Compares the reloaded tree with the first one after its corrections, not with the original
  // file.
  EXPECT_TRUE(again->CompareToOutList(root.get(), &diff));
  EXPECT_TRUE(diff.empty());
}

// Edits one tree, writes it as text lines and applies the lines to a second tree loaded from the
// same file. The two must then be equal, although the second call reports failure.
TEST_F(Settings, TextListRoundTripAppliesEveryValue) {
  auto edited = LoadFixture();
  const std::string present = Dir + "/present.cfg";
  // The FILE setting complains of a path that does not exist, so a real file is made for it.
  WriteFile(present, "x");
  // The values are given in loose forms that the items bring to standard text: "nie" becomes 0,
  // "3,25" becomes 3.25, "c" becomes the option C and ".5" of a second becomes ".500000".
  const std::pair<const char*, std::string> edits[] = {
      {"ROOT\\MAIN\\ENABLED", "nie"},   {"ROOT\\MAIN\\COUNT", "12"},       {"ROOT\\MAIN\\MAX SPEED", "750"},
      {"ROOT\\MAIN\\GAIN", "3,25"},     {"ROOT\\MAIN\\LABEL", "xyz"},      {"ROOT\\MAIN\\MODE", "c"},
      {"ROOT\\NET\\IP", "192.168.0.5"}, {"ROOT\\NET\\PORT", "3"},          {"ROOT\\NET\\FILE", present},
      {"ROOT\\NET\\WHEN", "29/02/2024,23:59:59.5"},
  };
  for (const auto& [path, value] : edits) {
    std::string msg;
    EXPECT_TRUE(edited->GetSetting(path)->SetValue(value, msg)) << path << " " << msg;
  }
  TStringList list;
  edited->WriteToTxt(list);
  // One line for each item in tree order, edited or not. SECRET is among them with its "admin", so
  // applying the list elsewhere carries that value along.
  const TStringList expectedList = {
      "ROOT\\MAIN\\ENABLED=0",
      "ROOT\\MAIN\\COUNT=12",
      "ROOT\\MAIN\\MAX SPEED=750",
      "ROOT\\MAIN\\GAIN=3.25",
      "ROOT\\MAIN\\LABEL=xyz",
      "ROOT\\MAIN\\MODE=C",
      "ROOT\\NET\\IP=192.168.0.5",
      "ROOT\\NET\\GATEWAY=10.0.0.1",
      "ROOT\\NET\\PORT=3",
      "ROOT\\NET\\WHEN=29/02/2024,23:59:59.500000",
      "ROOT\\NET\\DAY=2024-03-05",
      "ROOT\\NET\\HOUR=10:00",
      "ROOT\\NET\\FILE=" + present,
      "ROOT\\NET\\RAW=7",
      "ROOT\\NET\\BYTE=255",
      "ROOT\\NET\\LIMIT=42",
      "ROOT\\NET\\RATIO=1.25",
      "ROOT\\NET\\SECRET=admin",
  };
  EXPECT_EQ(list, expectedList);

  auto fresh = LoadFixture();
  Messages.clear();
  // Types without a checking tool refuse every value, so the list reports them.
  EXPECT_FALSE(fresh->UpDateFromTxtList(list));
  TDiffList diff;
  // The refused lines cause no difference, because both trees came from the same file and those
  // items were not edited.
  EXPECT_TRUE(fresh->CompareToOutList(edited.get(), &diff));
  // Each difference is reported with its own text, so a failure names the settings and not just a
  // false result.
  for (const TDiffLine& d : diff) ADD_FAILURE() << d.Text;
  // ENABLED heads the list, and its message comes first. The text shows the value after the equals
  // sign as applied.
  EXPECT_EQ(Messages.front(), "Wprowadzono nastawę:ROOT\\\\MAIN\\\\ENABLED = 0\\n");
  EXPECT_NE(std::find(Messages.begin(), Messages.end(), "Nie znany typ danych\\n"), Messages.end());
  EXPECT_NE(std::find(Messages.begin(), Messages.end(), "Wprowadzono nastawę:ROOT\\\\MAIN\\\\MAX SPEED = 750\\n"),
            Messages.end());

  // Unknown names are reported and skipped; a name given twice counts once.
  Messages.clear();
  // Lines without a name or without an equals sign are passed over silently, and only NOPE is
  // named. The two COUNT lines differ in case but mean one setting: the first, 13, is applied and
  // 14 is ignored. None of this makes the result false.
  EXPECT_TRUE(fresh->UpDateFromTxtList(
      {"ROOT\\MAIN\\NOPE=1", "no name", "=5", "root\\main\\count=13", "ROOT\\MAIN\\COUNT=14"}));
  EXPECT_EQ(Messages, (std::vector<std::string>{"Nie znana nastawa: ROOT\\\\MAIN\\\\NOPE\\n",
                                                "Wprowadzono nastawę:root\\\\main\\\\count = 13\\n"}));
  EXPECT_EQ(fresh->GetSetting("ROOT\\MAIN\\COUNT")->FGetCurrValue(), "13");
  Messages.clear();
  // A known name with a refused value does make the result false, unlike an unknown name.
  EXPECT_FALSE(fresh->UpDateFromTxtList({"ROOT\\MAIN\\COUNT=99"}));
  EXPECT_EQ(Messages, (std::vector<std::string>{"Wartość jest większa od maximum dla nastawy:ROOT\\\\MAIN\\\\COUNT\\n"}));
}

TEST_F(Settings, ThousandsOfTextLines) {
  // Every line of a long file is applied, and a name given again in another case still
  // counts once, with its first value.
  for (int items : {4000, 16000}) {
    // A new tree for each size, because the names P0, P1 and so on are used again.
    auto root = NewRoot();
    TSettGroup* group = root->AddGroup("MAIN");
    for (int i = 0; i < items; ++i) group->AddIntSetting("P" + std::to_string(i), "", 0, 0);
    TStringList lines;
    for (int i = 0; i < items; ++i) lines.push_back("ROOT\\MAIN\\P" + std::to_string(i) + "=" + std::to_string(i % 1000));
    // Every seventh name once more in lower case with 999. If any of these were applied, the
    // checks of messages and values below would show it.
    for (int i = 0; i < items; i += 7) lines.push_back("root\\main\\p" + std::to_string(i) + "=999");
    Messages.clear();
    EXPECT_TRUE(root->UpDateFromTxtList(lines)) << items;
    // One message for each item and none for the repeated lines. P0 is set to the 0 it already
    // holds and is still announced, so the count equals the number of items.
    EXPECT_EQ(Messages.size(), static_cast<size_t>(items)) << items;
    // Samples the tree in strides of 997. P0 is among the samples and was given again with 999, so
    // it must still hold 0.
    for (int i = 0; i < items; i += 997)
      EXPECT_EQ(root->GetSetting("ROOT\\MAIN\\P" + std::to_string(i))->FGetCurrValue(), std::to_string(i % 1000)) << i;
    // The last item is checked apart, since the stride need not land on it.
    EXPECT_EQ(root->GetSetting("ROOT\\MAIN\\P" + std::to_string(items - 1))->FGetCurrValue(),
              std::to_string((items - 1) % 1000));
  }
}

// Finding by path and changing by a single text line. The tests run on one tree, so the 15 stored
// on the way is relied on further down.
TEST_F(Settings, PathsAndTextUpdates) {
  auto root = LoadFixture();
  struct Row {
    const char* path;
    const char* item;  // nullptr: not found
  };
  // A path must start with the right root name and end at an item. A path that stops at a group
  // gives null, as does an empty one.
  const Row rows[] = {
      {"ROOT\\MAIN\\COUNT", "Count"}, {"Root\\Main\\Max Speed", "Max Speed"}, {"root\\net\\ip", "Ip"},
      {"Root\\Main", nullptr},        {"Root", nullptr},                      {"Other\\Main\\Count", nullptr},
      {"Root\\Nope\\Count", nullptr}, {"Root\\Main\\Nope", nullptr},          {"", nullptr},
  };
  for (const Row& r : rows) {
    TSettItem* item = root->GetSetting(r.path);
    if (!r.item) {
      EXPECT_EQ(item, nullptr) << r.path;
    } else {
      ASSERT_NE(item, nullptr) << r.path;
      // The search ignores case, but the item answers with the name as the file spells it.
      EXPECT_EQ(item->XName(), r.item);
    }
  }
  // The key path leaves out the root's name and begins with a backslash; for the root itself
  // nothing remains, hence the empty text below.
  EXPECT_EQ(root->GetSetting("ROOT\\MAIN\\MAX SPEED")->GetKeyPath(), "\\Main\\Max Speed");
  EXPECT_EQ(root->GetKeyPath(), "");

  struct TxtRow {
    const char* text;
    bool result;
    const char* msg;
  };
  // "unchanged" is what the message holds before the call. The line "=5" expects it back: it is
  // refused without a word, so a caller cannot count on a reason after every failure.
  const TxtRow txt[] = {
      {"no equals", false, "Zły format opisu nastawy :[no equals]"},
      {"=5", false, "unchanged"},
      {"ROOT\\MAIN\\NOPE=1", false, "Nie znana nastawa :[ROOT\\MAIN\\NOPE]"},
      {"ROOT\\MAIN\\COUNT=15", true, "unchanged"},
      {"ROOT\\MAIN\\COUNT=99", false, "Wartość jest większa od maximum dla nastawy:ROOT\\MAIN\\COUNT"},
  };
  for (const TxtRow& r : txt) {
    std::string msg = "unchanged";
    if (std::string(r.msg) != "unchanged" && r.result) msg.clear();
    EXPECT_EQ(root->UpDateItemFromTxt(r.text, msg), r.result) << r.text;
    if (!r.result) {
      EXPECT_EQ(msg, r.msg) << r.text;
    }
  }
  // The 15 came from the fourth line; the refused 99 after it left the value alone.
  EXPECT_EQ(root->GetSetting("ROOT\\MAIN\\COUNT")->FGetCurrValue(), "15");

  // A tree without an object name goes by its class name, in paths and in its lines.
  auto unnamed = NewNode<TSettGroup>();
  unnamed->AddGroup("ENV")->AddIntSetting("T1", "", 5, 0);
  std::string msg;
  // The line changes T1 from 5 to 7, which the written lines then show.
  EXPECT_TRUE(unnamed->UpDateItemFromTxt("GROUP\\ENV\\T1=7", msg));
  TStringList lines;
  unnamed->WriteToTxt(lines);
  EXPECT_EQ(lines, TStringList{"GROUP\\ENV\\T1=7"});

  // A file that cannot be read leaves the tree as it was and says why.
  Messages.clear();
  // The value set earlier by text must survive the failed load. The fixture itself gives 20, so
  // the 15 found below can only be the earlier edit.
  EXPECT_FALSE(root->LoadFromFile(Dir + "/missing.set"));
  ASSERT_FALSE(Messages.empty());
  // The ending is compared as characters, a backslash and e, a backslash and n; the words before
  // it are not fixed by the test.
  EXPECT_TRUE(Messages[0].ends_with("\\e\\n")) << Messages[0];
  EXPECT_EQ(root->GetSetting("ROOT\\MAIN\\COUNT")->FGetCurrValue(), "15");
}

// A rule is a condition over settings, judged from the node it is asked of. ".\" starts at that
// node and ".." goes up one group, so from MAIN ".\..\ADVCFG" is the item beside MAIN, and from
// SUB ".\..\ON" is the item in MAIN.
TEST_F(Settings, Rules) {
  auto root = NewRoot();
  TSettItem* adv = root->AddIntSetting("ADVCFG", "", 0, 0);
  TSettGroup* main = root->AddGroup("MAIN");
  TSettItem* on = main->AddIntSetting("ON", "", 1, 0);
  TSettItem* text = main->AddStringSetting("NAME", "", "abc", "", 8);
  TSettGroup* sub = main->AddGroup("SUB");
  struct Row {
    // The starting point matters: the same rule "\MAIN\ON=1" is true when asked of the item and
    // false when asked of its group.
    TSttObject* node;
    const char* rule;
    const char* onValue;
    const char* advValue;
    int expected;  // 1 true, 0 false, -1 raises
  };
  // Both ";" and "*" join conditions that must hold together, and "+" needs only one of them.
  // Names are matched without regard to case, texts can be compared with texts, and an empty rule
  // is false and not an error.
  const Row rows[] = {
      {main, ".\\ON=1;.\\..\\ADVCFG=0", "1", "0", 1},
      {main, ".\\ON=1;.\\..\\ADVCFG=0", "1", "1", 0},
      {main, ".\\OFF=1;.\\..\\ADVCFG=0", "1", "0", 0},  // a missing item stays unassigned
      {main, ".\\on=1*.\\..\\advcfg=0", "1", "0", 1},
      {main, ".\\ON=0+.\\..\\ADVCFG=1", "1", "0", 0},
      {main, ".\\ON=0+.\\..\\ADVCFG=1", "1", "1", 1},
      {main, ".\\ON=1+.\\..\\ADVCFG=0", "1", "0", 1},  // OR of two truths stays true
      {main, ".\\ON=1.0", "1", "0", 1},                // text and number compare as numbers
      {on, "\\MAIN\\ON=1", "1", "0", 1},               // from the item, its root is the tree's root
      {main, "\\MAIN\\ON=1", "1", "0", 0},             // from a group under the root there is none
      {sub, ".\\..\\ON=1", "1", "0", 1},
      {main, "abc=abc", "1", "0", 1},
      {main, ".\\NAME=abc", "1", "0", 1},
      {main, ".\\NAME=1", "1", "0", -1},  // a text that must be a number
      {main, "(.\\ON=1", "1", "0", -1},
      {main, ".\\ON=", "1", "0", -1},
      {main, "", "1", "0", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.rule);
    // All rows share one tree, so both values are set anew for each row and none depends on the
    // row before.
    on->FSetCurrValue(r.onValue);
    adv->FSetCurrValue(r.advValue);
    if (r.expected < 0) {
      // A malformed rule or a text that must be a number raises instead of counting as false, so
      // callers have to expect an exception.
      EXPECT_THROW(r.node->CheckRegule(r.rule), Exception);
    } else {
      EXPECT_EQ(r.node->CheckRegule(r.rule), r.expected == 1);
    }
  }
  (void)text;
}

// Every malformed rule must end in an Exception with a fixed text that points to the kind of
// mistake.
TEST_F(Settings, MalformedRulesRaiseClearErrors) {
  auto root = NewRoot();
  TSettGroup* main = root->AddGroup("MAIN");
  main->AddIntSetting("ON", "", 1, 0);
  main->AddStringSetting("NAME", "", "abc", "", 8);
  struct Row {
    const char* rule;
    const char* error;
  };
  // Equal numbers of brackets are not enough: ")(.\ON=1" closes before it opens and is refused. A
  // lone operand must also be a number, so ".\NAME" fails on its "abc". 1e999 has the form of a
  // number but lies beyond the range of a double.
  const Row rows[] = {
      {"(.\\ON=1", "Błąd nawiasów"},
      {".\\ON=1)", "Błąd nawiasów"},
      {")(.\\ON=1", "Błąd nawiasów"},
      {".\\ON=", "brak argumentów do wykonania operacji"},
      {"=1", "brak argumentów do wykonania operacji"},
      {";", "brak argumentów do wykonania operacji"},
      {".\\ON=1*", "brak argumentów do wykonania operacji"},
      {".\\ON=1;;.\\ON=1", "brak argumentów do wykonania operacji"},
      {"()", "Błąd skracania nawiasów"},
      {"1(2)", "Błąd skracania nawiasów"},
      {"(.\\ON)(1)", "Błąd skracania nawiasów"},
      {".\\ON(1)", "Nie podłączona metoda do wylicznia funkcj"},
      {".\\NAME=1", "Could not convert variant of type (String) into type (Double)"},
      {".\\NAME", "Could not convert variant of type (String) into type (Double)"},
      {"\"unclosed=1", "Could not convert variant of type (String) into type (Double)"},
      {"0x=1", "'0x' nie jest liczbą całkowitą"},
      {"0xFFFFFFFFFFFFFFFFFF=1", "'0xFFFFFFFFFFFFFFFFFF' nie jest liczbą całkowitą"},
      {"1.2.3=1", "'1.2.3' nie jest liczbą"},
      {".\\ON=1e999", "'1e999' nie jest liczbą"},
  };
  for (const Row& r : rows) {
    // A rule that raises nothing leaves this text, so the comparison below then fails and shows
    // what was expected.
    std::string error = "no error";
    try {
      // The result does not matter here, only whether and with what text the call raises.
      main->CheckRegule(r.rule);
    } catch (const Exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, r.error) << r.rule;
  }
}

// Lists what separates two trees, seen from the one asked: MISS for what only it has, MORE for
// what only the other has, and both values where an item differs.
TEST_F(Settings, ComparisonLines) {
  auto a = NewRoot();
  auto b = NewRoot();
  for (TSettGroup* g : {a.get(), b.get()}) {
    TSettGroup* main = g->AddGroup("MAIN");
    main->AddIntSetting("A", "", 1, 0);
    // The trees are built alike except for B, which is 2 in the first and 3 in the second.
    main->AddIntSetting("B", "", g == a.get() ? 2 : 3, 0);
    g->AddGroup("EMPTY");
  }
  a->FindGroup("MAIN")->AddIntSetting("X", "", 0, 0);
  // A group that the other tree lacks gives one line of its own; its item Q is not listed.
  a->AddGroup("ONLYA")->AddIntSetting("Q", "", 0, 0);
  b->FindGroup("MAIN")->AddIntSetting("Y", "", 0, 0);
  b->FindGroup("EMPTY")->AddIntSetting("Z", "", 0, 0);
  b->AddGroup("ONLYB");

  TDiffList diff;
  EXPECT_FALSE(a->CompareToOutList(b.get(), &diff));
  std::vector<std::string> lines;
  for (const TDiffLine& d : diff) lines.push_back(d.Text);
  // Inside a group the extra items follow the group's own items, and groups present on one side
  // only come after the shared ones.
  const std::vector<std::string> expected = {
      "ROOT\\MAIN\\B : [2]<->[3]", "ROOT\\MAIN\\X;MISS", "ROOT\\MAIN\\Y;MORE",
      "ROOT\\EMPTY\\Z;MORE",  // an empty group against a filled one names what is extra
      "ROOT\\ONLYA;MISS",         "ROOT\\ONLYB;MORE",
  };
  EXPECT_EQ(lines, expected);
  // The line keeps a pointer into the first tree. For an item only the other tree has there is
  // nothing to point at, so users of the list must allow null. The pointer is of use only while
  // that tree lives.
  EXPECT_EQ(diff[1].Object, a->FindGroup("MAIN")->FindItem("X"));
  EXPECT_EQ(diff[2].Object, nullptr);

  std::vector<std::string> out;
  // The same comparison through a callback: its lines have doubled backslashes and an ending
  // added, so they are not equal to the texts in the list.
  EXPECT_FALSE(a->CompareTo(b.get(), [&](const std::string& s) { out.push_back(s); }));
  EXPECT_EQ(out.front(), "ROOT\\\\MAIN\\\\B : [2]<->[3]\\n");
  out.clear();
  // A node that is no settings group is not compared at all: one message and false.
  auto plain = NewNode<TXObject>();
  EXPECT_FALSE(a->CompareTo(plain.get(), [&](const std::string& s) { out.push_back(s); }));
  EXPECT_EQ(out, (std::vector<std::string>{"Porównywany plik nie jest plikiem konfiguracji."}));

  auto c = NewRoot();
  c->AddGroup("MAIN")->AddIntSetting("A", "", 1, 0);
  auto d = NewRoot();
  d->AddGroup("MAIN")->AddIntSetting("A", "", 1, 0);
  // The list may be null when only the answer is wanted.
  EXPECT_TRUE(c->CompareToOutList(d.get(), nullptr));
}

// A device pads a text field with blanks: only the padding makes no difference.
TEST_F(Settings, ComparisonOfTextsIgnoresTheirBlankPadding) {
  struct Row {
    const char* a;
    const char* b;
    bool same;
  } rows[] = {
      {"STACJA 2", "STACJA 2        ", true},
      {"STACJA 2        ", "STACJA 2", true},
      {"", "                ", true},
      {"STACJA 2", " STACJA 2", false},  // leading blanks are part of the text
      {"STACJA 2", "STACJA 3        ", false},
      {"STACJA 2", "STACJA 2\t", false},
  };
  // Each row compares the tree holding the first text with the tree holding the second. The
  // padding appears on either side, and a tab at the end does not count as padding.
  for (const Row& r : rows) {
    auto a = NewRoot();
    auto b = NewRoot();
    a->AddGroup("MAIN")->AddStringSetting("NAME", "", r.a, "", 16);
    b->AddGroup("MAIN")->AddStringSetting("NAME", "", r.b, "", 16);
    TDiffList diff;
    EXPECT_EQ(a->CompareToOutList(b.get(), &diff), r.same) << r.a << "|" << r.b;
    // The list and the answer must agree: equal texts leave no line behind.
    EXPECT_EQ(diff.empty(), r.same) << r.a << "|" << r.b;
  }
  // Other kinds compare their texts exactly.
  auto a = NewRoot();
  auto b = NewRoot();
  // "A" and "A " are two different options here, so ignoring the blank would treat two choices as
  // one.
  a->AddGroup("MAIN")->AddSelectSetting("MODE", "", "A|A ", "", "A", "A");
  b->AddGroup("MAIN")->AddSelectSetting("MODE", "", "A|A ", "", "A ", "A");
  EXPECT_FALSE(a->CompareToOutList(b.get(), nullptr));
}

// The edits below produce each kind of comparison line: changed values, an item missing, an item
// added and a group added.
TEST_F(Settings, FixtureComparisonAndReportMatchTheirGoldens) {
  auto loaded = LoadFixture();
  auto edited = LoadFixture();
  std::string msg;
  ASSERT_TRUE(edited->GetSetting("ROOT\\MAIN\\COUNT")->SetValue("12", msg));
  ASSERT_TRUE(edited->GetSetting("ROOT\\MAIN\\GAIN")->SetValue("3,25", msg));
  ASSERT_TRUE(edited->GetSetting("ROOT\\MAIN\\MODE")->SetValue("c", msg));
  // Done by deleting the item outright, so the pointer must not be used again.
  delete edited->FindGroup("MAIN")->FindItem("LABEL");
  edited->FindGroup("NET")->AddStringSetting("EXTRA", "Dodatkowe", "x", "", 4);
  edited->AddGroup("MORE", "Więcej")->AddBoolSetting("ON", "", true, false);
  std::string compared;
  EXPECT_FALSE(loaded->CompareTo(edited.get(), [&](const std::string& line) { compared += line + "\n"; }));
  ExpectGolden(compared, "all_types_compare.txt");

  // Picks the Polish texts before the report is written, so its captions come in one language.
  loaded->FiltrLang("PL");
  TDateTime now = 0;
  // A fixed time is passed into the report; the current one would make every run differ from the
  // golden.
  TryEncodeDateTime({2024, 3, 6, 12, 30, 15, 250}, now);
  std::string report;
  loaded->WriteReport(0, [&](const std::string& line) { report += line + "\n"; }, now);
  ExpectGolden(report, "all_types_report.txt");
}

// The whole report line by line: a head with times and device data, then the items and groups of
// the tree.
TEST_F(Settings, TextReport) {
  auto root = NewRoot();
  root->FSetDevType("MRLN");
  root->FSetDevId("1234");
  TDateTime read = 0, now = 0;
  TryEncodeDateTime({2024, 3, 5, 10, 0, 0, 0}, read);
  TryEncodeDateTime({2024, 3, 6, 12, 30, 15, 250}, now);
  // The file's time is set to ten o'clock, yet the report prints only its date, while its own
  // creation time is printed down to the milliseconds.
  root->FSetRdTime(read);
  root->AddIntSetting("A", "A", 1, 0);
  // The longest caption sets the width: "Long" and two dots make six characters, so "A" gets five
  // dots. The group NET has its own width.
  root->AddIntSetting("L", "Long", 22, 0);
  TSettGroup* net = root->AddGroup("NET", "Sieć");
  net->AddStringSetting("IP", "Adres", "10.0.0.1", "", 16);
  // Neither the group nor the item has a description, so their names stand in the report. The line
  // under a heading is as long as the heading with its indentation, six for "  DEEP", and counts
  // "Sieć" as four characters.
  net->AddGroup("DEEP")->AddBoolSetting("ON", "", true, false);
  std::vector<std::string> lines;
  root->WriteReport(0, [&](const std::string& s) { lines.push_back(s); }, now);
  const std::vector<std::string> expected = {
      "Data utworzenia raportu............. : 2024.03.06 12:30:15.250",
      "Data utworzenia pliku konfiguracji.. : 2024.03.05",
      "Data ostatniej zmiany konfiguracji.. : ",
      "Typ urządzenia...................... : MRLN",
      "ID urządzenia....................... : 1234",
      "Język............................... : ",
      std::string(80, '-'),
      "A..... : 1",
      "Long.. : 22",
      "",
      "Sieć",
      "----",
      "  Adres.. : 10.0.0.1",
      "",
      "  DEEP",
      "------",
      "    ON.. : 1",
  };
  EXPECT_EQ(lines, expected);
}

// Lists typed items with running addresses from a given start and returns the address after the
// last one.
TEST_F(Settings, AddressReport) {
  auto root = NewRoot();
  TSettItem* l = root->AddTypedIntSetting("ppLONG", "CNT", "Liczniki");
  // Repeated three times, the item takes three lines at 100, 102 and 104, each a step of two.
  l->AttribSet("REPEAT_CNT", "3");
  root->AddTypedIntSetting("ppBYTE", "B", "Bajt");
  TSettGroup* g = root->AddGroup("IN");
  TSettItem* bit = g->AddTypedBoolSetting("ppBITWORD", "K1W2", "Wejście");
  // The mask is printed after BOOL as four hexadecimal digits, 002A.
  bit->FGetBTool().FSetBitMask(0x2A);
  // An invisible item stays in the list and is marked "(nieczynne)".
  bit->Tool().FSetIsVisible(false);
  g->AddTypedFloatSetting("ppFLOAT", "L1", "Prąd", "A", -5, 5, 4, 0);
  // Where minimum and maximum are both zero the range is left out of the line, but the unit is
  // printed even when empty.
  g->AddTypedFloatSetting("ppDFLOAT", "L2", "Zero", "", 0, 0, 0, 0);
  // A negative count gives no line and no step, so W is absent.
  g->AddTypedIntSetting("ppWORD", "W", "Słowo")->AttribSet("REPEAT_CNT", "-4");
  TStringList sl;
  // After CNT the address is 106 and stays there through B and K1W2. L1 moves it to 108 and L2 to
  // 110, the result.
  EXPECT_EQ(root->GenerRaport(sl, 100), 110u);
  const TStringList expected = {
      "-----+----------+---------------------+----------------------------------------",
      "Adres| Typ      | Nazwa               | Opis",
      "-----+----------+---------------------+----------------------------------------",
      "  100 INT        CNT                   Liczniki",
      "  102 INT        CNT                   Liczniki",
      "  104 INT        CNT                   Liczniki",
      "  106 INT        B                     Bajt",
      "  106 BOOL:002A  K1W2                  Wejście (nieczynne)",
      "  106 FLOAT      L1                    Prąd; zakres -5.000000 .. 5.000000; jednostka: [A]",
      "  108 FLOAT      L2                    Zero; jednostka: []",
  };
  EXPECT_EQ(sl, expected);

  root->AddTypedIntSetting("ppNOPE", "BAD", "");
  // An unknown type name is accepted when the item is added and raises only when the addresses are
  // worked out.
  EXPECT_THROW(root->GenerRaport(sl, 0), Exception);
  l->AttribSet("REPEAT_CNT", "99999999");
  // The attribute keeps any number, but the count read from it is held to 65536.
  EXPECT_EQ(l->FGetRepeatCnt(), 65536);
}

// Writes the values in which the newer tree differs from the older one, as key path and value with
// CR LF after each.
TEST_F(Settings, DifferencesAsKeyLines) {
  auto old = LoadFixture();
  auto now = LoadFixture();
  std::string msg;
  now->GetSetting("ROOT\\MAIN\\GAIN")->SetValue("2,75", msg);
  now->GetSetting("ROOT\\MAIN\\MAX SPEED")->SetValue("10", msg);
  now->GetSetting("ROOT\\NET\\GATEWAY")->SetValue("10.0.0.2", msg);
  // The pointer takes over the item before it leaves its group. ExtractSelf must follow, or the
  // group and the pointer would both delete it.
  std::unique_ptr<TSettItem> gone(old->FindGroup("NET")->FindItem("IP"));
  gone->ExtractSelf();  // missing in the old tree: no line
  delete now->FindGroup("NET")->FindItem("IP");
  // IP is given a new value in the newer tree, so it would make a line if an absent old item
  // counted as a difference.
  now->FindGroup("NET")->AddSetting("IP", xmIP)->FSetCurrValue("1.1.1.1");
  TTxtStream strm;
  now->GetDifferencesKey(old.get(), strm);
  // The order is that of the tree, not of the edits: GAIN was changed first but stands after Max
  // Speed.
  EXPECT_EQ(strm.Data(), "\\Main\\Max Speed=10\r\n\\Main\\Gain=2.75\r\n\\Net\\Gateway=10.0.0.2\r\n");
  TTxtStream none;
  // With no older tree to compare with nothing is written, not the whole tree.
  now->GetDifferencesKey(nullptr, none);
  EXPECT_EQ(none.Data(), "");
}

// Builds a tree with the drivers' calls, saves it as XML and loads that text back. Everything must
// return as built except one full fixed field.
TEST_F(Settings, BuilderTreeSavesToItsGolden) {
  auto root = NewRoot("CFG");
  TDateTime built = 0;
  TryEncodeDateTime({2024, 1, 2, 3, 4, 5, 6}, built);
  root->FSetBildTime(built);
  root->SetByteOrder("Intel");
  TSettGroup* main = root->AddGroup("MAIN", "Główne");
  // Names of groups are compared without regard to case. AddGroup refuses the second spelling,
  // GetOrAddGroup returns the group already there.
  EXPECT_EQ(root->AddGroup("main", "again"), nullptr);
  EXPECT_EQ(root->GetOrAddGroup("Main"), main);
  main->AddBoolSetting("ON", "Włączony", true, false);
  main->AddIntSetting("CNT", "Liczba", -3, 7)->FGetITool().FSetMaxVal(10);
  main->AddFloatSetting("GAIN", "Wzmocnienie", 0.1, 2.5);
  // Quotes, an ampersand and angle brackets have a meaning in XML, so they show whether saving and
  // loading escape and restore them.
  main->AddStringSetting("NAME", "Nazwa", "Stacja \"A\" & <B>", "", 20);
  // An x stands after the first zero, so the golden shows where the reading of the field ends.
  char field[8] = {'A', 'B', 'C', 0, 'x', 0, 0, 0};
  main->AddStringSetting("FIELD", "Pole", std::span<const char>(field), "");
  char full[4] = {'W', 'X', 'Y', 'Z'};
  TSettItem* fullItem = main->AddStringSetting("FULL", "", std::span<const char>(full), "");
  // All four characters are held although the maximum is 3: the builder takes the field as it is,
  // and only a later check against the maximum cuts it.
  EXPECT_EQ(fullItem->FGetCurrValue(), "WXYZ");
  EXPECT_EQ(fullItem->FGetSTool()->FGetMaxStrLen(), 3);
  main->AddSelectSetting("MODE", "Tryb", "A|B|C", "", "B", "A");
  // Index 1 of "X|Y" is Y. The default index 5 points past the two options and gives an empty
  // default, not an error.
  main->AddSelectSetting("IDX", "Indeks", "X|Y", "Iks|Igrek", 1, 5);
  TSettGroup* meas = root->AddGroup("MEAS");
  meas->AddTypedIntSetting("ppWORD", "U1", "Napięcie");
  meas->AddTypedBoolSetting("ppBITWORD", "K1W1", "Wejście 1");
  meas->AddTypedFloatSetting("ppFLOAT", "L1", "Prąd", "A", -10, 10, 0, 0);
  meas->AddTypedFloatSetting("ppDFLOAT", "L2", "Moc", "kW", 0, 1e6, 3, sfrXX_XXk);
  EXPECT_EQ(main->FindItem("IDX")->FGetCurrValue(), "Y");
  EXPECT_EQ(main->FindItem("IDX")->FGetDefValue(), "");

  std::string text;
  root->SaveToStr(text, true, 0, true);
  ExpectGolden(text, "settings_built.xml");

  std::istringstream in(text);
  auto loaded = NewRoot("");
  ASSERT_TRUE(loaded->LoadFromStream(in));
  // A full fixed field has one character more than its maximum (room for the zero
  // byte): loading cuts it and says so; everything else is as built.
  TDiffList diff;
  // Asked of the loaded tree, so its value stands first in the difference: [WXY]<->[WXYZ].
  EXPECT_FALSE(loaded->CompareToOutList(root.get(), &diff));
  ASSERT_EQ(diff.size(), 1u);
  EXPECT_EQ(diff[0].Text, "CFG\\MAIN\\FULL : [WXY]<->[WXYZ]");
  EXPECT_EQ(Messages, (std::vector<std::string>{"uwaga: Obcięcie napisu 'WXYZ' do 'WXY'\\w\\n"}));
  // FSetCurrValue stores the four characters without cutting them to the maximum, which makes the
  // two trees equal again.
  loaded->GetSetting("CFG\\MAIN\\FULL")->FSetCurrValue("WXYZ");
  EXPECT_TRUE(loaded->CompareTo(root.get(), {}));
  EXPECT_EQ(loaded->FGetBildTime(), built);
  EXPECT_EQ(loaded->FGetByteOrder(), "Intel");
  EXPECT_EQ(loaded->GetSetting("CFG\\MAIN\\NAME")->FGetCurrValue(), "Stacja \"A\" & <B>");
  EXPECT_EQ(loaded->GetSetting("CFG\\MEAS\\L2")->FGetFTool().FGetDispFormat(), sfrXX_XXk);
  EXPECT_EQ(loaded->GetSetting("CFG\\MEAS\\U1")->ShortDescr, "U1");
}

// The filter chooses one language's texts, and the change flags follow the value as it was loaded,
// not as it was corrected.
TEST_F(Settings, LanguageFilterAndChangeFlags) {
  auto root = LoadFixture();
  root->FiltrLang("EN");
  EXPECT_EQ(root->FindGroup("MAIN")->Descr, "Main");
  TSettItem* mode = root->GetSetting("ROOT\\MAIN\\MODE");
  // Descriptions are matched to options by their place: the mode is B, the second option, and is
  // shown as "Beta".
  EXPECT_EQ(mode->FGetSelTool().FGetSelectDescr(), "Alpha|Beta|Gamma");
  EXPECT_EQ(mode->FGetSelTool().ReadAsDisplayTxt(), "Beta");

  // Changing a value back to what was loaded clears the flag, in the item and its group.
  TSettItem* speed = root->GetSetting("ROOT\\MAIN\\MAX SPEED");
  TSettGroup* net = root->FindGroup("NET");
  // Setting every item to its loaded text undoes the corrections made on loading. The flag of the
  // group falls only when none of its items is changed any more, so all have to be gone through.
  for (size_t i = 0; i < net->ChildCount(); ++i)
    if (auto* item = dynamic_cast<TSettItem*>(net->FGetChilds(i))) item->FSetCurrValue(item->LoadedValue());
  EXPECT_FALSE(net->FChanged);
  speed->FSetCurrValue("501");
  EXPECT_TRUE(speed->FChanged);
  // The flag compares with the loaded 500 and does not record that something was set: 501 raises
  // it and 500 lowers it.
  speed->FSetCurrValue("500");
  EXPECT_FALSE(speed->FChanged);
}

TEST_F(Settings, PlainDocumentReadKeepsTypesAndBadTextsFail) {
  TLhXmlDocument doc;
  // The file is read as a plain document here, without the checks that the group's own loading
  // makes.
  doc.LoadFromFile(DataFile("all_types.set"));
  auto* root = dynamic_cast<TSettGroup*>(doc.MainNode.get());
  ASSERT_NE(root, nullptr);
  // Attributes of this path reach no hooks (so names are not known to searches), but
  // the items still take their types and values.
  TSettItem* gain = root->FGetSettGroup(0)->FGetSettItem(3);
  EXPECT_EQ(gain->AttribValueDef("NAME", ""), "Gain");
  EXPECT_EQ(gain->FGetSettType(), xmFLOAT);
  EXPECT_EQ(gain->FGetCurrValue(), "1.5");
  // A position with no item raises instead of giving null.
  EXPECT_THROW(root->FGetSettItem(0), Exception);
  // Read without the check, every item with a value counts as changed.
  EXPECT_TRUE(root->FGetSettGroup(1)->FGetSettItem(1)->FChanged);

  // The hyphen in the attribute name is what fails this load: the text tried next differs from it
  // only there.
  std::istringstream bad("<GROUP NA-ME=\"X\"><ITEM NAME=\"A\" VALUE=\"1\"/></GROUP>");
  auto group = NewRoot("");
  EXPECT_FALSE(group->LoadFromStream(bad));
  std::istringstream typeless("<GROUP NAME=\"X\"><ITEM NAME=\"A\" VALUE=\"1\"/></GROUP>");
  // The same tree takes a good text after the failed one. An item without TYPE does not stop the
  // load.
  EXPECT_TRUE(group->LoadFromStream(typeless));
  std::string msg;
  // Such an item can be read but not changed through SetValue: without a known type there is
  // nothing to check the new value with, and it is refused.
  EXPECT_FALSE(group->GetSetting("X\\A")->SetValue("2", msg));
  EXPECT_EQ(msg, "Nie znany typ danych");
}
