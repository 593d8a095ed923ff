// The translation editor: the language-file work on its own (checks and imports, as
// tables of cases) and the real main window driven under the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusTipEvent>
#include <QToolButton>
#include <QLineEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTest>

#include <chrono>
#include <filesystem>

#include "AccessibleWalk.h"
#include "Cp1250.h"
#include "Exception.h"
#include "ExtMemo.h"
#include "GuiImages.h"
#include "LangEdit.h"
#include "LangLoadProgress.h"
#include "Language.h"
#include "MainForm.h"
#include "ScriptedDialogService.h"
#include "TempFolder.h"
#include "TestFiles.h"
#include "VkAboutForm.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

// Begins with the three bytes of the UTF-8 byte-order mark, then the XML declaration and CR LF.
// The save and filter tests compare the first kHeader.size() bytes of a saved file with it, so it
// must stay byte for byte what SaveLangFile writes.
const std::string kHeader = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// One LANG_ITEM with the name of its group. The tables fill it by position, translation before
// source: {"Main", "A", "Yes", "Tak"} is the Polish "Tak" translated as "Yes". As all four fields
// are strings, a swapped pair still compiles.
struct TPhrase {
  std::string Group, Name, Text, Org;
};

// Builds a language file from a flat list, opening a LANG_GROUP whenever the group name differs
// from the previous phrase's. Phrases of one group must therefore stand together, or the name is
// written as a second group. Values go in without escaping, so a double quote in a phrase would
// end its attribute early.
std::string LangFile(const std::string& Language, const std::vector<TPhrase>& Phrases, const std::string& Name = "Plik") {
  std::string s = kHeader + "<LANG_CFG NAME=\"" + Name + "\" LANGUAGE=\"" + Language + "\">\r\n";
  std::string group;
  for (const TPhrase& p : Phrases) {
    // With kPhrases, A opens Main, B and C join it, and D closes Main and opens Other. The
    // comparison starts from an empty name, so a first phrase with an empty group name would get
    // no LANG_GROUP around it.
    if (p.Group != group) {
      if (!group.empty()) s += "  </LANG_GROUP>\r\n";
      s += "  <LANG_GROUP NAME=\"" + p.Group + "\">\r\n";
      group = p.Group;
    }
    s += "    <LANG_ITEM NAME=\"" + p.Name + "\" TEXT=\"" + p.Text + "\" ORGTXT=\"" + p.Org + "\"/>\r\n";
  }
  // The loop closes a group only when the next one begins, so the last is still open here. An
  // empty list opened none and gets no closing tag.
  if (!group.empty()) s += "  </LANG_GROUP>\r\n";
  return s + "</LANG_CFG>\r\n";
}

// Main: A translated, B and C untranslated ("Tak" twice); Other: D untranslated "Tak",
// E translated.
const std::vector<TPhrase> kPhrases = {{"Main", "A", "Yes", "Tak"},
                                       {"Main", "B", "Nie", "Nie"},
                                       {"Main", "C", "Tak", "Tak"},
                                       {"Other", "D", "Tak", "Tak"},
                                       {"Other", "E", "File", "Plik"}};

// Joins all translations in file order, each followed by "|", so that one comparison checks the
// whole model. An unchanged kPhrases gives "Yes|Nie|Tak|Tak|File|"; the border between groups does
// not show.
std::string Texts(const TXLangCfg& Cfg) {
  std::string s;
  for (size_t g = 0; g < Cfg.ChildCount(); ++g)
    for (size_t i = 0; i < Cfg.GetItem(g)->ChildCount(); ++i) s += Cfg.GetItem(g)->GetItem(i)->Text + "|";
  return s;
}

// Fixture for the language-file functions without a window. Load gives a parsed model to work on,
// Write only the path of a file to import; both write into the test's own temporary folder.
class LangEditTest : public ::testing::Test {
protected:
  void SetUp() override { InitTranslator(); }
  // Goes through a real file and LoadLangFile instead of building the model by hand, so a test
  // starts from what the reader makes of the text. The empty callback drops the load's messages.
  std::unique_ptr<TXLangCfg> Load(const std::vector<TPhrase>& Phrases, const std::string& Language = "English") {
    const std::string name = Dir.Path + "/f" + std::to_string(++FCount) + ".lng";
    WriteAll(name, LangFile(Language, Phrases));
    return LoadLangFile(name, {});
  }
  // For ImportFile, which takes a path and reads the other file itself. A language other than the
  // default is passed to provoke the refusal of a foreign file.
  std::string Write(const std::vector<TPhrase>& Phrases, const std::string& Language = "English") {
    const std::string name = Dir.Path + "/o" + std::to_string(++FCount) + ".lng";
    WriteAll(name, LangFile(Language, Phrases));
    return name;
  }
  TempFolder Dir;
  // Raised before each use by both Load and Write, so no two files of a test share a name: a Load
  // followed by a Write gives f1.lng and o2.lng.
  int FCount = 0;
};

TEST_F(LangEditTest, ImportsAsATableOfCases) {
  // Filled by position. ByGroup and AllItems go to ImportFile as they are, Texts is the expected
  // result in the form of Texts(), and Changes is how often the change callback must run.
  struct Case {
    const char* Name;
    std::vector<TPhrase> Other;
    bool ByGroup, AllItems;
    std::string Texts;
    int Changes;
  };
  // A phrase counts as untranslated while its text equals its source. For the source "Tak" these
  // are C and D, hence 2 changes, and 3 when AllItems adds A. Entries are applied one after
  // another: with AllItems B goes from "Nie" to "First" to "Last", which makes 2 changes, while
  // without it the first step already makes B translated and the second is passed over.
  const std::vector<Case> cases = {
      {"untranslated phrases of the other file are never imported", {{"Main", "X", "Tak", "Tak"}}, false, true,
       "Yes|Nie|Tak|Tak|File|", 0},
      {"without AllItems only untranslated phrases take it, in every group", {{"Q", "X", "Oui", "Tak"}}, false, false,
       "Yes|Nie|Oui|Oui|File|", 2},
      {"with AllItems translated ones are overwritten too", {{"Q", "X", "Oui", "Tak"}}, false, true,
       "Oui|Nie|Oui|Oui|File|", 3},
      {"by group: only the group of that name", {{"Other", "X", "Oui", "Tak"}}, true, false, "Yes|Nie|Tak|Oui|File|", 1},
      {"by group: a group the open file lacks imports nothing", {{"Missing", "X", "Oui", "Tak"}}, true, true,
       "Yes|Nie|Tak|Tak|File|", 0},
      {"the last of one source wins", {{"Q", "X", "First", "Nie"}, {"Q", "Y", "Last", "Nie"}}, false, true,
       "Yes|Last|Tak|Tak|File|", 2},
      {"without AllItems the first translation makes the phrase translated",
       {{"Q", "X", "First", "Nie"}, {"Q", "Y", "Last", "Nie"}}, false, false, "Yes|First|Tak|Tak|File|", 1},
      {"names and texts compare exactly", {{"main", "X", "Oui", "tak"}}, false, true, "Yes|Nie|Tak|Tak|File|", 0},
  };
  for (const Case& c : cases) {
    // Loaded anew for each case because the import changes the model in place; a shared one would
    // carry the results of one row into the next.
    auto cfg = Load(kPhrases);
    int changes = 0;
    ImportFile(*cfg, Write(c.Other), c.ByGroup, c.AllItems, [&](TXLangItem&, const std::string&) { ++changes; });
    EXPECT_EQ(Texts(*cfg), c.Texts) << c.Name;
    EXPECT_EQ(changes, c.Changes) << c.Name;
  }
  auto cfg = Load(kPhrases);
  // The language check must end the import with an exception. ADD_FAILURE is reached only if
  // ImportFile returns normally, which would otherwise pass unnoticed.
  try {
    ImportFile(*cfg, Write({{"Q", "X", "Oui", "Tak"}}, "French"), false, true, {});
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Nie zgadza się nazwa języka dla importowanego pliku.");
  }
  // With AllItems set, an accepted import would have put "Oui" into A, C and D. Unchanged texts
  // show that the language is compared before the first phrase is touched.
  EXPECT_EQ(Texts(*cfg), "Yes|Nie|Tak|Tak|File|");
}

TEST_F(LangEditTest, ArgumentOrdersAndEqualTexts) {
  auto cfg = Load(kPhrases);
  std::vector<std::string> changes;
  // When the callback runs the item already holds its new text, and the old one comes as the
  // second argument. "D:Tak>Oui" reads: phrase D, from "Tak" to "Oui".
  auto note = [&](TXLangItem& I, const std::string& Old) { changes.push_back(I.XName() + ":" + Old + ">" + I.Text); };
  // ImportText: NewTxt before OrgTxt; ImportPhrase: OrgTxt before NewTxt.
  ImportText(*cfg, true, false, "Oui", "Tak", "Other", note);
  // C in Main has the same source and is untranslated too, yet only D changes: the first flag
  // limits the import to the group named "Other".
  EXPECT_EQ(changes, (std::vector<std::string>{"D:Tak>Oui"}));
  ImportPhrase(*cfg->GetItem(0), true, "Tak", "Si", note);
  // The flag of ImportPhrase lets it overwrite translated phrases: A loses its "Yes" along with
  // the untranslated C. D has the same source but lies outside the group passed in, so it keeps
  // "Oui".
  EXPECT_EQ(changes, (std::vector<std::string>{"D:Tak>Oui", "A:Yes>Si", "C:Tak>Si"}));
  // A text already equal changes nothing.
  ImportPhrase(*cfg->GetItem(0), true, "Tak", "Si", note);
  // The count stays at 3 because A and C already read "Si". The callback reports real changes, not
  // matches of the source.
  EXPECT_EQ(changes.size(), 3u);
}

// A translation that reads other arguments, or says its text at another level, than its
// source is refused: typed in, imported, or stored in a file.
TEST_F(LangEditTest, ATranslationWhoseConversionsOrMarkersDifferIsRefused) {
  struct Case {
    const char* Source;
    const char* Translation;
    const char* Refusal;  // empty: taken
  };
  // Conversions are compared as an ordered list, so "%2 of %1" is refused although it uses the
  // same two. A percent sign followed by a space is not taken for one, which lets "100% i" become
  // "100% and". Markers are compared separately, and when both differ the refusal names both,
  // joined by a semicolon.
  const Case cases[] = {
      {"Plik %s ma %u bajtów", "File %s has %u bytes", ""},
      {"Obcięcie z %.3f[s] do %.3f[s]", "Cut from %.3f[s] to %.3f[s]", ""},
      {"100% i 50%%", "100% and 50%%", ""},
      {"Zmiana w %s\\%s", "Change in %s\\%s", ""},
      {"%1 z %2", "%2 of %1", "konwersje [%2 %1] zamiast [%1 %2]"},
      {"Plik %s ma %u bajtów", "File %s has %s bytes", "konwersje [%s %s] zamiast [%s %u]"},
      {"Plik %s", "File", "konwersje [] zamiast [%s]"},
      {"Brak %u z %u próbek", "%u samples missing", "konwersje [%u] zamiast [%u %u]"},
      {"Uszkodzenie\\e", "Damage\\e", ""},
      {"Uszkodzenie\\e", "Damage\\w", "znaczniki [\\w] zamiast [\\e]"},
      {"Ostrzeżenie", "Warning\\w", "znaczniki [\\w] zamiast []"},
      {"Linia\\njedna", "Line one", "znaczniki [] zamiast [\\n]"},
      {"%s: ok", "ok\\i", "konwersje [] zamiast [%s]; znaczniki [\\i] zamiast []"},
      {"C:\\\\x", "C:\\\\x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TranslationRefusal(c.Source, c.Translation), c.Refusal) << c.Translation;

  // Imported from another file: refused, the phrase keeps its text.
  auto cfg = Load({{"Main", "A", "Plik %s", "Plik %s"}, {"Main", "B", "Tak", "Tak"}});
  int changes = 0;
  // Both sources match and AllItems is set, so only the refusal can keep the texts: "File" loses
  // the %s and "Yes\e" gains a marker. The callback must stay silent as well, since a refused
  // phrase is no change.
  ImportFile(*cfg, Write({{"Q", "X", "File", "Plik %s"}, {"Q", "Y", "Yes\\e", "Tak"}}), false, true,
             [&](TXLangItem&, const std::string&) { ++changes; });
  EXPECT_EQ(Texts(*cfg), "Plik %s|Tak|");
  EXPECT_EQ(changes, 0);

  // Stored in the file: said, and the source stands until it is translated again.
  auto stored = Load({{"Main", "A", "File", "Plik %s"}, {"Main", "B", "Yes", "Tak"}, {"Main", "C", "Cut\\w", "Cut\\e"}});
  std::vector<std::string> said;
  // Returns false when at least one translation was refused. A and C fall back to their sources,
  // "Plik %s" and "Cut\e", while B passes and keeps "Yes".
  EXPECT_FALSE(RefuseTranslations(*stored, [&](const std::string& T) { said.push_back(T); }));
  EXPECT_EQ(Texts(*stored), "Plik %s|Yes|Cut\\e|");
  // The lines are in the message pane's markup: a backslash that is to be seen is doubled, and the
  // closing "\e\n" is the error marker and the line end. In the pane the first one reads "Main\A"
  // with a single backslash.
  EXPECT_EQ(said, (std::vector<std::string>{
                      "Odrzucono tłumaczenie Main\\\\A: konwersje [] zamiast [%s]\\e\\n",
                      "Odrzucono tłumaczenie Main\\\\C: znaczniki [\\\\w] zamiast [\\\\e]\\e\\n"}));
  // A second pass finds nothing to refuse, because each refused text now equals its source and so
  // has the same conversions and markers.
  EXPECT_TRUE(RefuseTranslations(*stored, {}));
}

TEST_F(LangEditTest, GroupsOfOneNameArePairs) {
  auto cfg = Load({{"G", "a", "x", "x"}, {"H", "b", "x", "x"}});
  EXPECT_TRUE(CheckGroups(*cfg, {}));
  // Written by hand, as LangFile would merge neighbouring groups of one name into one. The
  // lower-case "g" checks that group names are compared with case.
  WriteAll(Dir.Path + "/dup.lng", kHeader + "<LANG_CFG LANGUAGE=\"English\"><LANG_GROUP NAME=\"G\"/>"
                                            "<LANG_GROUP NAME=\"G\"/><LANG_GROUP NAME=\"g\"/><LANG_GROUP NAME=\"G\"/>"
                                            "</LANG_CFG>");
  std::vector<std::string> lines;
  EXPECT_FALSE(CheckGroups(*LoadLangFile(Dir.Path + "/dup.lng", {}), [&](const std::string& L) { lines.push_back(L); }));
  // Every pair gives a line, not every extra group: three groups G make the pairs 1-2, 1-3 and
  // 2-3. With "g" counted as equal there would be six.
  EXPECT_EQ(lines, std::vector<std::string>(3, "Błąd: dwie grupy o tej nazwie : G\\n"));
}

TEST_F(LangEditTest, AManyTimesRepeatedGroupNameIsReportedInBoundedLines) {
  std::string text = kHeader + "<LANG_CFG LANGUAGE=\"English\">";
  for (int i = 0; i < 1500; ++i) text += "<LANG_GROUP NAME=\"G\"/>";
  WriteAll(Dir.Path + "/many.lng", text + "<LANG_GROUP NAME=\"H\"/><LANG_GROUP NAME=\"H\"/></LANG_CFG>");
  std::vector<std::string> lines;
  EXPECT_FALSE(CheckGroups(*LoadLangFile(Dir.Path + "/many.lng", {}), [&](const std::string& L) { lines.push_back(L); }));
  // At most 1000 pairs get a line of their own, and one more line sums up the rest. The 1124250
  // pairs of G and the single pair of H make 1124251; less the 1000 shown, 1123251 are left for
  // the last line.
  ASSERT_EQ(lines.size(), 1001u);
  EXPECT_EQ(lines[999], "Błąd: dwie grupy o tej nazwie : G\\n");
  // 1500 x 1499 / 2 pairs of G and one of H, less the lines shown.
  EXPECT_EQ(lines[1000], "Błąd: dalsze pary grup o jednej nazwie pominięte : 1123251\\n");
}

TEST_F(LangEditTest, ALoadOnItsOwnThreadHandsOverTheModelAndItsMessagesOnTake) {
  WriteAll(Dir.Path + "/t.lng", kHeader + "<LANG_CFG LANGUAGE=\"English\"><LANG_GROUP NAME=\"G\">"
                                          "<LANG_ITEM NAME=\"a\" TEXT=\"A\" ORGTXT=\"B\"/></LANG_GROUP></LANG_CFG>");
  std::vector<std::string> lines;
  auto onMsg = [&](const std::string& L) { lines.push_back(L); };
  // The direct load on the test's own thread sets the standard: the threaded load below must give
  // the same messages in the same order.
  std::unique_ptr<TXLangCfg> direct = LoadLangFile(Dir.Path + "/t.lng", onMsg);
  const std::vector<std::string> directLines = lines;
  // Both loads write into this vector through onMsg. The first load's lines are put aside and the
  // vector emptied, so that the comparison after Take sees the second load's lines alone.
  lines.clear();
  TLangFileLoad load(Dir.Path + "/t.lng", onMsg);
  EXPECT_TRUE(load.WaitFor(std::chrono::seconds(60)));
  std::unique_ptr<TXLangCfg> cfg = load.Take();
  ASSERT_NE(cfg, nullptr);
  EXPECT_EQ(cfg->Language, "English");
  EXPECT_EQ(cfg->GetItem(0)->GetItem(0)->Text, "A");
  EXPECT_EQ(lines, directLines);
  // A file that cannot be loaded: its error comes out of Take.
  TLangFileLoad missing(Dir.Path + "/none.lng", onMsg);
  // Take is called without WaitFor, so it has to last until the load has ended by itself. The
  // exception raised on the loading thread comes out here, on the caller's.
  EXPECT_THROW(missing.Take(), Exception);
  // One never taken is freed with the load.
  TLangFileLoad dropped(Dir.Path + "/t.lng", onMsg);
}

// A load given up (the window closed) reads no further group and gives no model; one
// never stopped gives the whole file.
TEST_F(LangEditTest, AStoppedLoadEndsAfterTheGroupBeingRead) {
  const std::string name = Write(kPhrases);
  std::stop_source stop;
  // This must come before request_stop: a stop_source cannot be reset, and a token taken from it
  // later reports the stop at once.
  EXPECT_EQ(LoadLangFile(name, {}, stop.get_token())->ChildCount(), 2u);
  stop.request_stop();
  EXPECT_THROW(LoadLangFile(name, {}, stop.get_token()), Exception);
  // Stopped on its thread: whether it ended before or after the stop, it ends, and a
  // model it made is either taken or freed with it.
  TLangFileLoad load(name, {});
  // The small file may be read completely before the stop arrives, so neither a model nor an error
  // can be expected for certain. The test asks only that the load ends within the time given.
  load.Stop();
  EXPECT_TRUE(load.WaitFor(std::chrono::seconds(60)));
  // Destroyed at the end of the test without Stop, WaitFor or Take, possibly while its thread is
  // still reading. The destructor has to cope with that.
  TLangFileLoad closed(name, {});
}

TEST_F(LangEditTest, NodeMessagesInThisProgramsWords) {
  // Only the opening word is replaced, "ExecAttrib" by "Atrybut" and "Parameter" by "Parametr";
  // path, brackets and line end pass through. A message that starts otherwise comes back as it
  // was.
  EXPECT_EQ(NodeMessageText("ExecAttrib error : \\A\\B[LANG_ITEM]\\n"), "Atrybut error : \\A\\B[LANG_ITEM]\\n");
  EXPECT_EQ(NodeMessageText("Parameter resolve error : X[Y]\\n"), "Parametr resolve error : X[Y]\\n");
  EXPECT_EQ(NodeMessageText("Inny tekst"), "Inny tekst");
}

TEST_F(LangEditTest, SavesTheUtf8FormWithABackupAndLoadsCodePage1250) {
  const std::string name = Dir.Path + "/pl.lng";
  // A file of the original system: code page 1250, no byte-order mark.
  WriteAll(name, Utf8ToCp1250("<?xml version=\"1.0\" encoding=\"windows-1250\"?>\r\n<LANG_CFG LANGUAGE=\"Polski\">"
                              "<LANG_GROUP NAME=\"G\"><LANG_ITEM NAME=\"a\" TEXT=\"Zażółć\" ORGTXT=\"Gęślą\"/>"
                              "</LANG_GROUP></LANG_CFG>\r\n"));
  // Kept as raw bytes, because the backup is compared byte for byte: it must be the old code page
  // 1250 file and not a converted copy.
  const std::string original = ReadAll(name);
  auto cfg = LoadLangFile(name, {});
  // The literals here are UTF-8 while the file was not, so equality shows that the reader
  // converted the text by the encoding declared in the file.
  EXPECT_EQ(cfg->GetItem(0)->GetItem(0)->Text, "Zażółć");
  EXPECT_EQ(cfg->GetItem(0)->GetItem(0)->OrgText, "Gęślą");
  SaveLangFile(*cfg, name);
  const std::string saved = ReadAll(name);
  // A save writes UTF-8 with a byte-order mark whatever encoding the file was read in, so opening
  // and saving an old file converts it.
  EXPECT_EQ(saved.substr(0, kHeader.size()), kHeader);
  EXPECT_NE(saved.find("TEXT=\"Zażółć\""), std::string::npos);
  // The backup stands beside the file with a tilde put before its extension: pl.lng becomes
  // pl.~lng.
  EXPECT_EQ(ReadAll(Dir.Path + "/pl.~lng"), original);
  auto back = LoadLangFile(name, {});
  EXPECT_EQ(Texts(*back), Texts(*cfg));
  EXPECT_EQ(back->Language, "Polski");
  EXPECT_THROW(LoadLangFile(Dir.Path + "/none.lng", {}), Exception);
  // Cut off inside a tag: the reader has to throw instead of handing over the part it understood.
  WriteAll(Dir.Path + "/bad.lng", "<LANG_CFG><LANG_GROUP");
  EXPECT_THROW(LoadLangFile(Dir.Path + "/bad.lng", {}), Exception);
}

// ---- the window ------------------------------------------------------------------------

class TranslatorFormTest : public ::testing::Test {
protected:
  // Runs after the members are built, so Dir exists by now. A test that needs other contents
  // overwrites File before it calls Start.
  void SetUp() override {
    InitTranslator();
    File = Dir.Path + "/app_EN.lng";
    WriteAll(File, LangFile("English", kPhrases, "Aplikacja"));
  }
  // The window is shown before the arguments are handled, so an error box met while opening
  // appears over a visible window; its answer must be queued before this call. With no arguments
  // the last file of the stored list is opened, which the settings tests rely on.
  std::unique_ptr<TMainForm> Start(std::vector<std::string> Args) {
    auto form = std::make_unique<TMainForm>();
    form->show();
    form->OpenAtStart(Args);
    return form;
  }
  std::string PaneText(TMainForm& F) { return F.ExtMemo->toPlainText().toStdString(); }
  // What the status bar shows: its passing message, else its labels.
  std::string StatusText(TMainForm& F) {
    // A passing message hides the labels, so it goes first. Otherwise the first label with a text
    // wins, as the loop takes nothing more once text is filled. isVisibleTo asks whether the label
    // would show with the window, and so does not depend on the window's own state.
    QString text = F.StatusBar1->currentMessage();
    for (QLabel* l : F.StatusBar1->findChildren<QLabel*>())
      if (text.isEmpty() && l->isVisibleTo(&F)) text = l->text();
    return text.toStdString();
  }
  // A cell without an item reads as "", so a row or column that is not there looks like an empty
  // cell. Tests for which the difference matters check rowCount first.
  std::string Cell(TMainForm& F, int Row, int Col) {
    QTableWidgetItem* c = F.Grid->item(Row, Col);
    return c ? c->text().toStdString() : "";
  }

  TempConfigHome Home;
  TempFolder Dir;
  TScriptedDialogService Dialogs;
  // Declared after Dialogs because it refers to it: members are destroyed in reverse order, so the
  // scripted service is taken out of use before it goes. Tests queue their answers before the
  // action that asks, since a modal box runs inside that call.
  TScopedDialogService UseDialogs{Dialogs};
  std::string File;
};

// A screen reader names every control of the editor with a file open and its message
// pane shown: the group tree, the phrase table, the pane, the tool bar's buttons.
TEST_F(TranslatorFormTest, AScreenReaderNamesEveryControl) {
  auto f = Start({File});
  f->ExtMemo->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
  // Compared with an empty vector instead of asking empty(), so that a failure prints the names of
  // the controls concerned.
  EXPECT_EQ(corvanta::testing_a11y::UnnamedControls(*f), std::vector<std::string>());
  EXPECT_EQ(corvanta::testing_a11y::RepeatedNames(*f, QAccessible::PushButton), std::vector<std::string>());
}

TEST_F(TranslatorFormTest, OpensTheFileGivenOnTheCommandLine) {
  auto f = Start({File});
  EXPECT_EQ(f->windowTitle().toStdString(), File);
  const TGroupModel& tree = f->TreeView->Model();
  const QModelIndex root = tree.Root();
  ASSERT_TRUE(root.isValid());
  EXPECT_EQ(tree.rowCount(), 1);
  EXPECT_EQ(root.data().toString(), "Aplikacja");
  EXPECT_TRUE(f->TreeView->isExpanded(root));
  EXPECT_EQ(f->TreeView->currentIndex(), root);
  // The tree has two levels: the file as the only top row, the groups beneath it, and nothing
  // beneath a group. Group() gives null for the file row, which stands for all groups together.
  ASSERT_EQ(tree.rowCount(root), 2);
  EXPECT_EQ(tree.GroupAt(0).data().toString(), "Main");
  EXPECT_EQ(tree.GroupAt(1).data().toString(), "Other");
  EXPECT_EQ(tree.Group(tree.GroupAt(1)), f->Cfg()->GetItem(1));
  EXPECT_EQ(tree.Group(root), nullptr);
  EXPECT_EQ(tree.rowCount(tree.GroupAt(1)), 0);
  ASSERT_EQ(f->Grid->rowCount(), 5);
  // Joins the cells of the fourth row: running number from 1, group, ident, source, translation.
  // Column 3 is the source and column 4 the translation, the reverse of the order in TPhrase.
  EXPECT_EQ(Cell(*f, 3, 0) + Cell(*f, 3, 1) + Cell(*f, 3, 2) + Cell(*f, 3, 3) + Cell(*f, 3, 4), "4OtherDTakTak");
  std::vector<std::string> headers;
  for (int c = 0; c < 5; ++c) headers.push_back(f->Grid->horizontalHeaderItem(c)->text().toStdString());
  EXPECT_EQ(headers, (std::vector<std::string>{"pl.", "grupa.", "ident.", "orginał", "text"}));
  // A and E of the five are translated, whatever the grid shows.
  EXPECT_EQ(StatusText(*f), "Załadowano 5 wierszy przetłumaczonych 2");
  EXPECT_NE(PaneText(*f).find("Język załadowanego pliku: English"), std::string::npos);
  for (int c = 0; c < 5; ++c)
    EXPECT_EQ(bool(f->Grid->item(0, c)->flags() & Qt::ItemIsEditable), c == 4) << c;
  // A group shows its own phrases.
  f->TreeView->setCurrentIndex(tree.GroupAt(1));
  EXPECT_EQ(f->Grid->rowCount(), 2);
  EXPECT_EQ(StatusText(*f), "Załadowano 2 wierszy przetłumaczonych 1");
  // And by the keyboard: up to the first group, up again to the root.
  f->TreeView->setFocus();
  // The key goes to the tree itself and moves its current row, which must refill the grid just as
  // setCurrentIndex did: Other, then Main with 3 rows, then the file row with all 5.
  QTest::keyClick(f->TreeView, Qt::Key_Up);
  EXPECT_EQ(f->TreeView->CurrentGroup(), f->Cfg()->GetItem(0));
  EXPECT_EQ(f->Grid->rowCount(), 3);
  QTest::keyClick(f->TreeView, Qt::Key_Up);
  EXPECT_EQ(f->TreeView->currentIndex(), root);
  EXPECT_EQ(f->Grid->rowCount(), 5);
  f->resize(900, 560);
  SaveTestImage(f->grab().toImage(), "translator");
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(TranslatorFormTest, TheCountsFollowAnEdit) {
  auto f = Start({File});
  ASSERT_EQ(StatusText(*f), "Załadowano 5 wierszy przetłumaczonych 2");
  // Setting a cell's text takes the same way into the model as an edit by hand, so the tests use
  // it in place of typing. B now differs from its source "Nie" and the count rises from 2 to 3.
  f->Grid->item(1, 4)->setText("No");  // B translated
  EXPECT_EQ(StatusText(*f), "Załadowano 5 wierszy przetłumaczonych 3");
  f->Grid->item(1, 4)->setText("Nie");  // and back to its original
  EXPECT_EQ(StatusText(*f), "Załadowano 5 wierszy przetłumaczonych 2");
  // Replaced alike elsewhere: C in the group shown counts, D in another group does not.
  f->AutoReplaceModeAct->setChecked(true);
  const QModelIndex root = f->TreeView->Model().Root();
  f->TreeView->setCurrentIndex(f->TreeView->Model().GroupAt(0));
  ASSERT_EQ(StatusText(*f), "Załadowano 3 wierszy przetłumaczonych 1");
  // C and D share the source "Tak" and are both untranslated, so automatic replacement sets D in
  // Other along with C. The count goes only from 1 to 2, as it covers the group shown.
  f->Grid->item(2, 4)->setText("Yes");
  EXPECT_EQ(f->Cfg()->GetItem(1)->GetItem(0)->Text, "Yes");
  EXPECT_EQ(StatusText(*f), "Załadowano 3 wierszy przetłumaczonych 2");
  f->TreeView->setCurrentIndex(root);
  // A, C, D and E are translated now; B went back to its source above and is the one left out.
  EXPECT_EQ(StatusText(*f), "Załadowano 5 wierszy przetłumaczonych 4");
  Dialogs.AnswerMessage(mrNo);  // closing the modified file
  f->close();
}

TEST_F(TranslatorFormTest, AnEditThatChangesAConversionIsRefusedWithItsReason) {
  WriteAll(File, LangFile("English", {{"Main", "A", "Plik %s", "Plik %s"}, {"Main", "B", "Brak\\e", "Brak\\e"}}));
  auto f = Start({File});
  f->Grid->item(0, 4)->setText("File");
  // Both sides must return to the old text: the model, which is what gets saved, and the cell,
  // which would otherwise go on showing a translation that was not taken.
  EXPECT_EQ(f->Cfg()->GetItem(0)->GetItem(0)->Text, "Plik %s");
  EXPECT_EQ(Cell(*f, 0, 4), "Plik %s");
  EXPECT_NE(PaneText(*f).find("Odrzucono tłumaczenie Main\\A: konwersje [] zamiast [%s]"), std::string::npos)
      << PaneText(*f);
  f->Grid->item(1, 4)->setText("Missing\\w");
  EXPECT_EQ(f->Cfg()->GetItem(0)->GetItem(1)->Text, "Brak\\e");
  EXPECT_NE(PaneText(*f).find("Odrzucono tłumaczenie Main\\B: znaczniki [\\w] zamiast [\\e]"), std::string::npos);
  EXPECT_EQ(f->windowTitle().toStdString(), File);  // nothing changed
  // Shows that the refusals leave the phrase open to editing: the same cell takes a translation
  // that keeps the %s.
  f->Grid->item(0, 4)->setText("File %s");
  EXPECT_EQ(f->Cfg()->GetItem(0)->GetItem(0)->Text, "File %s");
  Dialogs.AnswerMessage(mrNo);  // closing the modified file
  f->close();
}

TEST_F(TranslatorFormTest, AMegabytePhraseIsShownByItsStartAndKeptWhole) {
  const std::string longText(1 << 20, 'x');
  WriteAll(Dir.Path + "/long.lng", kHeader + "<LANG_CFG LANGUAGE=\"English\"><LANG_GROUP NAME=\"G\">"
                                             "<LANG_ITEM NAME=\"a\" TEXT=\"" + longText + "\" ORGTXT=\"b\"/>"
                                             "</LANG_GROUP></LANG_CFG>");
  auto f = Start({Dir.Path + "/long.lng"});
  ASSERT_EQ(f->Grid->rowCount(), 1);
  EXPECT_EQ(Cell(*f, 0, 4), longText);  // what an edit starts from
  // Asks the delegate of the translation column directly, because shortening is a matter of
  // display only; the cell goes on holding the whole text, as the line before checks.
  QAbstractItemDelegate* d = f->Grid->itemDelegateForIndex(f->Grid->model()->index(0, 4));
  auto* shown = dynamic_cast<QStyledItemDelegate*>(d);
  ASSERT_NE(shown, nullptr);
  const QString text = shown->displayText(QString::fromStdString(longText), QLocale());
  // 1024 characters and one ellipsis, out of 1048576. Drawing and measuring the cell then depend
  // on this bound and not on the length of the phrase.
  EXPECT_EQ(text, QString(1024, 'x') + QChar(0x2026));
  EXPECT_LT(f->Grid->columnWidth(4), 20000);
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(TranslatorFormTest, ALoadThatTakesLongShowsABoxWhoseCancelKeepsTheOpenFile) {
  auto f = Start({File});
  std::string text = kHeader + "<LANG_CFG LANGUAGE=\"English\">";
  for (int g = 0; g < 20000; ++g)
    text += "<LANG_GROUP NAME=\"G" + std::to_string(g) + "\"><LANG_ITEM NAME=\"a\" TEXT=\"t\" ORGTXT=\"o\"/></LANG_GROUP>";
  const std::string big = Dir.Path + "/big.lng";
  WriteAll(big, text + "</LANG_CFG>");
  // Every load counts as long here: none could end before the box is asked for.
  struct Quick {
    // The setter returns the previous value, so one line both sets the time to zero and remembers
    // what to restore. The destructor puts it back even when an ASSERT leaves the test early;
    // otherwise later tests would get the box on each load.
    std::chrono::milliseconds Old = SetLangLoadQuietTime(std::chrono::milliseconds(0));
    ~Quick() { SetLangLoadQuietTime(Old); }
  } quick;
  std::string title;
  // Queued before LoadFile because that call does not return while the box is open; the lambda
  // runs inside it.
  Dialogs.AnswerModal([&](QDialog& d) {
    title = d.windowTitle().toStdString();
    d.reject();  // Cancel
  });
  EXPECT_FALSE(f->LoadFile(big));
  EXPECT_EQ(title, "VkTranslator");
  EXPECT_EQ(f->windowTitle().toStdString(), File);
  // The new file is handed over only when its load is complete, so a cancelled one leaves the tree
  // at the two groups of the first file.
  EXPECT_EQ(f->TreeView->Model().GroupCount(), 2);
  // Left alone, the box closes itself when the load ends, and the file is open.
  Dialogs.AnswerModal([](QDialog& d) { EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 120000)); });
  EXPECT_TRUE(f->LoadFile(big));
  EXPECT_EQ(f->windowTitle().toStdString(), big);
  EXPECT_EQ(f->TreeView->Model().rowCount(f->TreeView->Model().Root()), 20000);
  EXPECT_EQ(f->TreeView->Model().GroupAt(19999).data().toString(), "G19999");
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(TranslatorFormTest, FiltersAndCopies) {
  auto f = Start({File});
  // Edited by typing into the translation column, committed with Enter.
  f->AutoReplaceModeAct->setChecked(true);
  // Focus and shortcuts need an active window, and the offscreen platform has no window manager to
  // make one.
  QApplication::setActiveWindow(f.get());
  f->Grid->setFocus();
  f->Grid->setCurrentCell(2, 4);
  QTest::keyClick(f->Grid, Qt::Key_F2);
  auto* editor = f->Grid->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  QTest::keyClicks(editor, "Yes!");
  EXPECT_EQ(f->Cfg()->GetItem(0)->GetItem(2)->Text, "Tak");  // not before the edit ends
  QTest::keyClick(editor, Qt::Key_Return);
  QCoreApplication::processEvents();  // the delegate commits the edit queued
  EXPECT_EQ(f->Cfg()->GetItem(0)->GetItem(2)->Text, "Yes!");
  // Every untranslated phrase of that source, in every group; the translated A stays.
  EXPECT_EQ(Cell(*f, 3, 4), "Yes!");
  EXPECT_EQ(Cell(*f, 0, 4), "Yes");
  // The pane lists the phrases changed in consequence and not the one edited: C was typed in by
  // hand, so only D is named.
  EXPECT_EQ(PaneText(*f), "Zmiana w Other\\D: z [Tak] na [Yes!]");
  EXPECT_EQ(f->windowTitle().toStdString(), File + "*");

  struct Case {
    const char* Name;
    bool Force;
    int Row;
    std::string Text;
    std::string Pane;
  };
  // The rows build on each other and share one window. The first turns A from "Yes" and D from
  // "Yes!" into "Si" and replaces the pane's earlier line; the second sets A to the "Si" it
  // already has, so nothing happens and the pane keeps the first row's lines.
  const std::vector<Case> cases = {
      {"F7 on: translated ones change too", true, 2, "Si", "Zmiana w Main\\A: z [Yes] na [Si]\nZmiana w Other\\D: z [Yes!] na [Si]"},
      {"an equal text changes nothing", true, 0, "Si", "Zmiana w Main\\A: z [Yes] na [Si]\nZmiana w Other\\D: z [Yes!] na [Si]"},
  };
  for (const Case& c : cases) {
    // F7 toggles, so it is pressed only when the state differs from the one wanted; a press for
    // every row would switch the mode off again in the second.
    if (f->ForceChg() != c.Force) QTest::keyClick(f.get(), Qt::Key_F7);
    ASSERT_EQ(f->ForceChg(), c.Force);
    f->Grid->item(c.Row, 4)->setText(QString::fromStdString(c.Text));
    EXPECT_EQ(PaneText(*f), c.Pane) << c.Name;
  }
  EXPECT_EQ(Cell(*f, 0, 4) + Cell(*f, 2, 4) + Cell(*f, 3, 4), "SiSiSi");

  EXPECT_TRUE(f->SaveFile(File));
  EXPECT_EQ(f->windowTitle().toStdString(), File);
  const std::string saved = ReadAll(File);
  EXPECT_EQ(saved.substr(0, kHeader.size()), kHeader);

  // F5: only untranslated phrases; a file with none shows one row with only "1".
  QTest::keyClick(f.get(), Qt::Key_F5);
  EXPECT_TRUE(f->FilterOn());
  EXPECT_EQ(f->Grid->rowCount(), 1);  // B alone
  EXPECT_EQ(Cell(*f, 0, 2), "B");
  // The status line counts the translated phrases: with the untranslated ones shown,
  // the two add up to the whole.
  EXPECT_EQ(StatusText(*f), "Załadowano 5 wierszy przetłumaczonych 4");
  // B was the last untranslated phrase. The filter is then switched off and on again, so that the
  // grid is filled anew and has no phrase left to show.
  f->Grid->item(0, 4)->setText("No");
  QTest::keyClick(f.get(), Qt::Key_F5);
  EXPECT_FALSE(f->FilterOn());
  QTest::keyClick(f.get(), Qt::Key_F5);
  ASSERT_EQ(f->Grid->rowCount(), 1);
  EXPECT_EQ(Cell(*f, 0, 0), "1");
  for (int c = 1; c < 5; ++c) EXPECT_EQ(Cell(*f, 0, c), "") << c;
  EXPECT_EQ(StatusText(*f), "Załadowano 5 wierszy przetłumaczonych 5");
  Dialogs.AnswerMessage(mrNo);  // closing the modified file
  f->close();
}

TEST_F(TranslatorFormTest, ImportThroughTheModeDialog) {
  auto f = Start({File});
  const std::string other = Dir.Path + "/other_EN.lng";
  WriteAll(other, LangFile("English", {{"Other", "X", "Oui", "Tak"}}));
  // The order matters. By group first, only D in Other takes "Oui"; the second run finds D
  // translated and changes C alone. The other way round, the first run would set both and leave
  // nothing to tell the modes apart.
  for (bool byGroup : {true, false}) {
    // Two answers for two dialogs in the order they appear: the choice of the file, then the
    // import mode.
    Dialogs.AnswerOpen({other});
    Dialogs.AnswerModal([byGroup](QDialog& D) {
      auto& mode = dynamic_cast<TImportModeForm&>(D);
      // Holds in the second round too, although the first was accepted and the second picks the
      // other mode: each opening starts with the group mode chosen.
      EXPECT_TRUE(mode.GroupCheckBox->isChecked());
      (byGroup ? mode.GroupCheckBox : mode.TextOnly)->setChecked(true);
      D.accept();
    });
    f->ImportFrazAct->trigger();
  }
  // By group only D, then without it C as well.
  EXPECT_EQ(Texts(*f->Cfg()), "Yes|Nie|Oui|Oui|File|");
  // The pane holds only the last import's line; the one for D from the first round has gone.
  EXPECT_EQ(PaneText(*f), "Zmiana w Main\\C: z [Tak] na [Oui]");
  const std::string french = Dir.Path + "/other_FR.lng";
  WriteAll(french, LangFile("French", {{"Main", "B", "Non", "Nie"}}));
  Dialogs.AnswerOpen({french});
  Dialogs.AnswerModal([](QDialog& D) { D.accept(); });
  Dialogs.AnswerMessage(mrOk);
  f->ImportFrazAct->trigger();
  EXPECT_EQ(Dialogs.Calls().back().Text, "Nie zgadza się nazwa języka dla importowanego pliku.");
  EXPECT_EQ(Texts(*f->Cfg()), "Yes|Nie|Oui|Oui|File|");
  EXPECT_TRUE(Dialogs.Done());
  Dialogs.AnswerMessage(mrNo);
  f->close();
}

TEST_F(TranslatorFormTest, ModifiedFileAsksBeforeOpeningAnotherOrClosing) {
  const std::string second = Dir.Path + "/second_EN.lng";
  WriteAll(second, LangFile("English", {{"S", "a", "x", "y"}}));
  auto f = Start({File});
  f->Grid->item(1, 4)->setText("No");
  // Cancel keeps the file and its edits.
  Dialogs.AnswerMessage(mrCancel);
  EXPECT_FALSE(f->LoadFile(second));
  EXPECT_EQ(Dialogs.Calls().back().Text, "Plik został zmodyfikowany\rCzy chcesz go zapisać?");
  EXPECT_EQ(Dialogs.Calls().back().Buttons, mbYesNoCancel);
  EXPECT_EQ(f->FileName(), File);
  EXPECT_TRUE(f->Modified());
  // A file that fails to load leaves name, model and edits as they were.
  WriteAll(Dir.Path + "/broken.lng", "<LANG_CFG><LANG_GROUP");
  // Two boxes follow each other: the question about the unsaved edits, answered No, and then the
  // error of the failed load.
  Dialogs.AnswerMessage(mrNo);
  Dialogs.AnswerMessage(mrOk);
  EXPECT_FALSE(f->LoadFile(Dir.Path + "/broken.lng"));
  EXPECT_EQ(Dialogs.Calls().back().Type, mtError);
  EXPECT_EQ(f->FileName(), File);
  // Even after the answer No the edit is still there: the old model is given up only once the new
  // file has loaded.
  EXPECT_EQ(f->Cfg()->GetItem(0)->GetItem(1)->Text, "No");
  // Yes saves first.
  Dialogs.AnswerMessage(mrYes);
  EXPECT_TRUE(f->LoadFile(second));
  // The edit to B must be in the first file before the second one takes its place in the window.
  EXPECT_NE(ReadAll(File).find("TEXT=\"No\""), std::string::npos);
  EXPECT_EQ(f->windowTitle().toStdString(), second);
  // No discards.
  f->Grid->item(0, 4)->setText("z");
  Dialogs.AnswerMessage(mrNo);
  EXPECT_TRUE(f->LoadFile(File));
  EXPECT_EQ(ReadAll(second).find("TEXT=\"z\""), std::string::npos);
  // Closing: Cancel keeps the window and the edits.
  f->Grid->item(0, 4)->setText("kept");
  Dialogs.AnswerMessage(mrCancel);
  EXPECT_FALSE(f->close());
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->Cfg()->GetItem(0)->GetItem(0)->Text, "kept");
  Dialogs.AnswerMessage(mrNo);
  EXPECT_TRUE(f->close());
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(TranslatorFormTest, AFailingSaveKeepsTheWindowOpen) {
  // A folder of its own, so that the test can remove it under the open file and make the next save
  // fail.
  const std::string sub = Dir.Path + "/sub";
  fs::create_directories(sub);
  const std::string file = sub + "/app_EN.lng";
  fs::copy_file(File, file);
  auto f = Start({file});
  f->Grid->item(1, 4)->setText("No");
  // A folder that is not there: the save fails, the edits stay unsaved.
  Dialogs.AnswerSave(Dir.Path + "/missing/x.lng");
  Dialogs.AnswerMessage(mrOk);
  f->FileSaveAs->trigger();
  EXPECT_EQ(Dialogs.Calls().back().Type, mtError);
  EXPECT_TRUE(f->Modified());
  // Save As takes over the new name only when the save succeeds; until then a plain save still
  // goes to the old file.
  EXPECT_EQ(f->FileName(), file);
  // Closing: Yes, the save fails, the window stays with the edits.
  fs::remove_all(sub);
  // Two answers again: Yes to saving, then Ok to the error box. The failed save must cancel the
  // closing, or the edits would be lost with the window.
  Dialogs.AnswerMessage(mrYes);
  Dialogs.AnswerMessage(mrOk);
  EXPECT_FALSE(f->close());
  EXPECT_TRUE(f->isVisible());
  EXPECT_TRUE(f->Modified());
  // Only the folder comes back, not the file, so this save has no earlier file to replace and must
  // still succeed.
  fs::create_directories(sub);
  Dialogs.AnswerMessage(mrYes);
  EXPECT_TRUE(f->close());
  EXPECT_NE(ReadAll(file).find("TEXT=\"No\""), std::string::npos);
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(TranslatorFormTest, SearchFindsCaseInsensitivelyAndEndsAtTheEnd) {
  auto f = Start({File});
  QApplication::setActiveWindow(f.get());
  Dialogs.AnswerInput("tak");
  QTest::keyClick(f.get(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(f->Grid->currentRow(), 0);  // A: source "Tak"
  QTest::keyClick(f.get(), Qt::Key_F3);
  // B in row 1 contains "tak" in neither text and is skipped. C and D follow as rows 2 and 3; E
  // has no match either, so the next F3 ends in the message box and does not wrap round to row 0.
  EXPECT_EQ(f->Grid->currentRow(), 2);
  QTest::keyClick(f.get(), Qt::Key_F3);
  EXPECT_EQ(f->Grid->currentRow(), 3);
  Dialogs.AnswerMessage(mrOk);
  QTest::keyClick(f.get(), Qt::Key_F3);
  EXPECT_EQ(Dialogs.Calls().back().Text, "Koniec pliku");
  EXPECT_EQ(Dialogs.Calls().back().Caption, "Znajdź");
  // The input prompt is recorded in the same list as the message boxes, so the first call is the
  // prompt and the last the message about the end.
  EXPECT_EQ(Dialogs.Calls()[0].Caption, "Znajdź");
  EXPECT_EQ(Dialogs.Calls()[0].Text, "Tekst do szukania");
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(TranslatorFormTest, AboutBoxNamesTheEditorAndHasNoReleaseToFetch) {
  auto f = Start({File});
  Dialogs.AnswerModal([](QDialog& D) {
    // A cast to a reference throws if another dialog has opened, so the lambda never goes on with
    // a wrong one.
    auto& about = dynamic_cast<TVkAboutForm&>(D);
    EXPECT_EQ(about.findChild<QLabel*>("ProductName")->text(), "VkTranslator");
    EXPECT_FALSE(about.DownloadButton()->isEnabled());
    EXPECT_TRUE(about.DownloadButton()->toolTip().contains("brak lokalizacji"));
    D.accept();
  });
  f->AboutItem->trigger();
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(TranslatorFormTest, GroupsOfOneNameAreReportedAndTheFileStaysEditable) {
  WriteAll(File, LangFile("English", {{"G", "a", "x", "x"}, {"H", "b", "y", "y"}}) );
  std::string text = ReadAll(File);
  // LangFile joins neighbouring groups of one name, so the second is written as H and renamed
  // here. The 8 is the length of NAME="H", and the new text is just as long. With the empty group
  // inserted below there are three groups G.
  text.replace(text.find("NAME=\"H\""), 8, "NAME=\"G\"");
  const size_t end = text.find("</LANG_CFG>");
  text.insert(end, "  <LANG_GROUP NAME=\"G\">\r\n  </LANG_GROUP>\r\n");
  WriteAll(File, text);
  // Queued before Start, because the box comes up while the file is being opened.
  Dialogs.AnswerMessage(mrOk);
  auto f = Start({File});
  EXPECT_EQ(Dialogs.Calls().size(), 1u);
  EXPECT_EQ(Dialogs.Calls()[0].Text, "Błąd pliku języka");
  const std::string pane = PaneText(*f);
  size_t count = 0;
  // Advancing by one character after each hit keeps find from returning the same place for ever.
  // Three groups of one name give three pairs, hence three lines but a single message box.
  for (size_t at = 0; (at = pane.find("Błąd: dwie grupy o tej nazwie : G", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 3u);
  f->Grid->item(0, 4)->setText("changed");
  EXPECT_TRUE(f->Modified());
  Dialogs.AnswerMessage(mrNo);
  f->close();
}

TEST_F(TranslatorFormTest, TheCountsStayWhenAMenuHasBeenOpened) {
  auto f = Start({File});
  ASSERT_EQ(StatusText(*f), "Załadowano 5 wierszy przetłumaczonych 2");
  // A menu open and closed again: its items' (empty) tips pass over the status bar.
  QMenu* menu = f->findChild<QMenu*>("PlikMenu");
  ASSERT_NE(menu, nullptr);
  menu->popup(f->mapToGlobal(QPoint(10, 10)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  QTest::mouseMove(menu, menu->actionGeometry(f->FileOpenAct).center());
  // An empty status tip clears a passing message in the status bar. Sending it to the window
  // directly makes the test independent of whether the mouse move above produced one.
  QStatusTipEvent tip{QString()};
  QApplication::sendEvent(f.get(), &tip);
  menu->hide();
  EXPECT_EQ(StatusText(*f), "Załadowano 5 wierszy przetłumaczonych 2");
}

TEST_F(TranslatorFormTest, RecentFilesHoldWholePaths) {
  // The current folder belongs to the whole process. It is put back before the temporary folder
  // goes, and before the second start, which must find the file from elsewhere.
  const fs::path before = fs::current_path();
  fs::current_path(Dir.Path);
  {
    // Only the bare file name is passed, valid in the current folder alone; the stored entry has
    // to be the full path all the same.
    auto f = Start({fs::path(File).filename().string()});
    f->close();
  }
  fs::current_path(before);
  EXPECT_EQ(TExtIniFile(TMainForm::SettingsFileName()).ReadString("ReOpen", "N0", ""), File);
  // A start from another folder opens it again.
  auto f = Start({});
  EXPECT_EQ(f->Grid->rowCount(), 5);
  EXPECT_TRUE(Dialogs.Done());
}

TEST_F(TranslatorFormTest, TheTranslationColumnStaysInViewBesideALongOriginal) {
  const std::string longText(300, 'x');
  WriteAll(File, LangFile("English", {{"Main", "A", "Tak " + longText, "Tak " + longText}, {"Main", "B", "Yes", "Tak"}}));
  auto f = Start({File});
  f->resize(900, 560);
  QApplication::processEvents();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
  // Left edge plus width gives the column's right edge in viewport coordinates. Together with the
  // left edge not being negative, this shows the whole column visible without scrolling sideways,
  // and 120 keeps it from being squeezed to nothing.
  const int right = f->Grid->columnViewportPosition(4) + f->Grid->columnWidth(4);
  EXPECT_GE(f->Grid->columnViewportPosition(4), 0);
  EXPECT_LE(right, f->Grid->viewport()->width());
  EXPECT_GE(f->Grid->columnWidth(4), 120);
  // The editor opens inside the window, too, after the window grew.
  f->resize(1200, 560);
  QApplication::processEvents();
  f->Grid->setCurrentCell(0, 4);
  f->Grid->editItem(f->Grid->item(0, 4));
  QWidget* editor = f->Grid->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_LE(editor->geometry().right(), f->Grid->viewport()->width());
  SaveTestImage(f->grab().toImage(), "translator-long");
}

TEST_F(TranslatorFormTest, EveryCaptionComesFromTheLanguage) {
  auto f = Start({File});
  EXPECT_EQ(f->ExitItem->text().toStdString(), "&Wyjście");
  // Every caption, hint and header follows the group's texts.
  TXLangGroup* group = GlobDictionary().Find("VkTranslatorMain");
  ASSERT_NE(group, nullptr);
  // Each text becomes its own key in angle brackets, so a caption that does not come from the
  // language stands out by lacking them. The dictionary is global and not part of the window,
  // which is why the last line of the test has to restore it.
  for (size_t i = 0; i < group->ChildCount(); ++i) group->GetItem(i)->Text = "<" + group->GetItem(i)->XName() + ">";
  f->Retranslate();
  for (QAction* a : f->findChildren<QAction*>()) {
    // The window's own actions and its menus' titles.
    auto* menu = qobject_cast<QMenu*>(a->parent());
    if (a->parent() != f.get() && !(menu && a == menu->menuAction() && !menu->title().isEmpty())) continue;
    const std::string text = a->text().toStdString();
    EXPECT_TRUE(text.front() == '<' && text.back() == '>') << a->objectName().toStdString() << ": " << text;
    // An action without a hint of its own returns its text here, which begins with the bracket as
    // well, so the check holds for both kinds.
    const std::string hint = a->toolTip().toStdString();
    EXPECT_TRUE(hint.empty() || hint.front() == '<') << a->objectName().toStdString() << ": " << hint;
  }
  EXPECT_EQ(f->Grid->horizontalHeaderItem(0)->text().toStdString(), "<TXT_GridHeader>");
  // The replaced text has no conversions, so the counts drop out and the key alone is shown.
  EXPECT_EQ(StatusText(*f), "<TXT_Loaded>");
  TImportModeForm import(f.get());
  EXPECT_EQ(import.windowTitle().toStdString(), "<TXT_ImportFrazAct>");
  EXPECT_EQ(import.CancelButton->text().toStdString(), "<TXT_Cancel>");
  // No value stands for a cancelled prompt: only the prompt's wording is wanted, without a search.
  Dialogs.AnswerInput(std::nullopt);
  f->Find();
  EXPECT_EQ(Dialogs.Calls().back().Text, "<TXT_FindPrompt>");
  // OrgText holds the built-in text, so copying it back undoes the replacement for the tests that
  // follow in this process.
  for (size_t i = 0; i < group->ChildCount(); ++i) group->GetItem(i)->Text = group->GetItem(i)->OrgText;
}

TEST_F(TranslatorFormTest, SettingsComeBackOnTheNextStart) {
  {
    auto f = Start({File});
    f->ChangeModeAct->setChecked(true);
    f->ForceChgAct->setChecked(true);
    // Of each splitter only the side pane is compared later, 150 and 90; the other part takes what
    // is left of the window and depends on its size.
    f->MainSpliter->setSizes({150, 700});
    f->BottomSpliter->setSizes({400, 90});
    f->setGeometry(40, 50, 820, 530);
    // The inner block ends after close, so the first window is gone before the next one reads the
    // settings, as between two runs of the program.
    f->close();
  }
  {
    auto f = Start({});
    EXPECT_EQ(f->FileName(), File);
    EXPECT_TRUE(f->FilterOn());
    EXPECT_FALSE(f->AutoReplace());
    EXPECT_TRUE(f->ForceChg());
    EXPECT_TRUE(f->ChangeModeAct->isChecked());
    EXPECT_EQ(f->MainSpliter->sizes()[0], 150);
    EXPECT_EQ(f->BottomSpliter->sizes()[1], 90);
    EXPECT_EQ(f->size(), QSize(820, 530));
    f->showMaximized();
    f->close();
  }
  TExtIniFile ini(TMainForm::SettingsFileName());
  EXPECT_EQ(ini.ReadInteger("MainForm", "WinState", -1), 2);
  // The window was closed maximized, yet the stored width is that of its normal size. Storing the
  // maximized one would leave the next start nothing to return to: below, showNormal must give 820
  // x 530 again.
  EXPECT_EQ(ini.ReadInteger("MainForm", "Width", -1), 820);
  EXPECT_EQ(ini.ReadString("ReOpen", "N0", ""), File);
  auto f = Start({});
  EXPECT_TRUE(f->windowState() & Qt::WindowMaximized);
  f->showNormal();
  EXPECT_EQ(f->size(), QSize(820, 530));
}

}  // namespace
