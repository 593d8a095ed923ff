// Device file lists on temporary folders: scans, the index file, the view and the row
// actions, with fakes of the main window's view and dialogs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>

#include "FileManager.h"
#include "Language.h"
#include "Trash.h"
#include "ProgCfg.h"
#include "SafeFile.h"
#include "TempFolder.h"
#include "TestFiles.h"

using namespace corvanta;
namespace fs = std::filesystem;

namespace {

// Makes the parent folders first, so a test can name a file in a container folder that does not
// exist yet. Binary mode puts "\r\n" on disk byte for byte, and an existing file is replaced,
// which the tests that rewrite one index or .cfg rely on.
void WriteText(const std::string& Path, const std::string& Text) {
  fs::create_directories(fs::path(Path).parent_path());
  std::ofstream(Path, std::ios::binary) << Text;
}

// Stands in for the window's list: rows stay in the order they were added and the tests set the
// selection directly. It holds plain node pointers and owns none, so a row has to be removed
// before its node is freed.
class TFakeView : public IFileListView {
public:
  struct TRow {
    TFileNode* Node;
    std::string Caption, Name, Trigger, Comment;
  };
  std::vector<TFileNode*> RowNodes() const override {
    std::vector<TFileNode*> r;
    for (const TRow& row : Rows) r.push_back(row.Node);
    return r;
  }
  std::vector<TFileNode*> SelectedNodes() const override { return Selected; }
  void AddRow(TFileNode& Node) override { Rows.push_back({&Node, "", "", "", ""}); }
  // Drops the node from the selection as well as from the rows; a pointer left in Selected would
  // be handed out again by SelectedNodes after the node is gone.
  void RemoveRow(TFileNode& Node) override {
    Rows.erase(std::remove_if(Rows.begin(), Rows.end(), [&](const TRow& r) { return r.Node == &Node; }), Rows.end());
    Selected.erase(std::remove(Selected.begin(), Selected.end(), &Node), Selected.end());
  }
  // Replaces the whole row, all four texts at once. A node without a row is ignored.
  void SetRowTexts(TFileNode& Node, const std::string& Caption, const std::string& Name, const std::string& Trigger,
                   const std::string& Comment) override {
    for (TRow& r : Rows)
      if (r.Node == &Node) r = {&Node, Caption, Name, Trigger, Comment};
  }
  void Repaint() override { ++Repaints; }
  // The result points into Rows, so it holds only until a row is added or removed. It is nullptr
  // for a node that has no row.
  const TRow* Row(const TFileNode* Node) const {
    for (const TRow& r : Rows)
      if (r.Node == Node) return &r;
    return nullptr;
  }

  std::vector<TRow> Rows;
  std::vector<TFileNode*> Selected;
  int Repaints = 0;
};

// Plays the user and the windows: answers come from what a test queued beforehand, and each
// request is recorded as text for the test to compare. Windows are only numbers with an alive
// flag.
class TFakeHost : public IFileListHost {
public:
  // Records the question with a mark for the number of buttons, " [4]" when several sets are asked
  // about and " [2]" for one. With no answer queued it says no, so a question the test did not
  // plan for deletes nothing.
  TAnswer Confirm(const std::string& Text, bool Several) override {
    Questions.push_back(Text + (Several ? " [4]" : " [2]"));
    if (Answers.empty()) return anNo;
    TAnswer a = Answers.front();
    Answers.pop_front();
    return a;
  }
  // Records the value offered before overwriting it, so a test can see what the dialog would have
  // started with. It always confirms: an empty Input is therefore an empty text entered, not a
  // cancelled dialog.
  bool InputText(const std::string& Caption, const std::string& Prompt, std::string& Value) override {
    Inputs.push_back(Caption + "|" + Prompt + "|" + Value);
    Value = Input;
    return true;
  }
  void SetClipboardText(const std::string& Text) override { Clipboard = Text; }
  // The first window gets handle 100, the next 101 and so on. The handle is marked alive before
  // the counter moves, so the number returned is the one marked.
  int64_t OpenWindow(TFileNode& Node, bool V2) override {
    Opened.push_back(Node.GetFullPath() + (V2 ? " V2" : " V1"));
    Alive[NextHandle] = true;
    return NextHandle++;
  }
  // A handle that was never given out counts as not alive, just like a closed one.
  bool WindowAlive(int64_t Handle) override { return Alive.count(Handle) && Alive[Handle]; }
  // A closed window is refused and not recorded, so Raised lists only windows that were really
  // brought forward.
  bool BringToFront(int64_t Handle) override {
    if (!WindowAlive(Handle)) return false;
    Raised.push_back(Handle);
    return true;
  }
  void CloseWindow(int64_t Handle) override { Alive[Handle] = false; }
  void ShowHeader(const std::string& CfgPath) override { Headers.push_back(CfgPath); }
  // Answers from the fake's own V2 field, not from ProgCfg, so a test can make the two disagree.
  bool ViewerV2() const override { return V2; }
  // Goes to the program's real configuration, which is where the test of opening looks for the
  // file afterwards.
  void AddRecentFile(const std::string& FileName) override { ProgCfg().ReopenList.AddFile(FileName); }

  bool V2 = true;

  std::deque<TAnswer> Answers;
  std::vector<std::string> Questions, Inputs, Opened, Headers;
  std::vector<int64_t> Raised;
  std::map<int64_t, bool> Alive;
  std::string Input, Clipboard;
  int64_t NextHandle = 100;
};

// The setting that chooses where deleted recordings go, for as long as it lives.
class TScopedTrashSetting {
public:
  // ProgCfg is shared by all tests in the process, so the old value is kept and put back even when
  // an ASSERT leaves the test early.
  explicit TScopedTrashSetting(bool ToTrash) : FOld(ProgCfg().DelToTrash) { ProgCfg().DelToTrash = ToTrash; }
  ~TScopedTrashSetting() { ProgCfg().DelToTrash = FOld; }

private:
  bool FOld;
};

// Binds the manager, which is shared between tests, to a fake view and host, and gives each test
// its own list on an empty folder. Pane collects message lines from both the manager and the list,
// so a count of its lines covers both.
class FileManagerTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitFileManager();
    // The program's start-up, run by a test before, hooks the fault location to the manager.
    FileListManager().OnFaultLocation = nullptr;
    // The manager gets addresses of fixture members, so it must be unbound before the fixture is
    // destroyed; TearDown does that.
    FileListManager().Bind(&View, &Host, [this](const std::string& t) { Pane.push_back(t); });
    List = std::make_unique<TCRV3FileList>();
    List->SetRootDir(Dir.Path);
    List->MessageCallback = [this](const std::string& t) { Pane.push_back(t); };
  }
  void TearDown() override {
    // The list goes first, while the view and host are still bound, because destroying a shown
    // list takes its rows out of the view. Only then is the manager cleared and unbound.
    List.reset();
    FileListManager().ClearFileList();
    FileListManager().Bind(nullptr, nullptr, nullptr);
  }
  // A recording set: .cfg and .dat, with an .inf holding ID when Id is given.
  void Recording(const std::string& Contener, const std::string& Name, int Id = -1, const std::string& Comment = "") {
    WriteText(Dir / (Contener + "/" + Name + ".cfg"), "cfg\r\n");
    WriteText(Dir / (Contener + "/" + Name + ".dat"), "dat");
    // The default of -1 leaves the .inf out, while an Id of 0 still writes one. "Interrupted=1" is
    // there so that a test can check that rewriting the .inf keeps keys it does not change.
    if (Id >= 0)
      WriteText(Dir / (Contener + "/" + Name + ".inf"),
                "[Vorntek RecAttribs]\r\nID=" + std::to_string(Id) + "\r\nKomment=" + Comment +
                    "\r\nTrigSrcDescr=U1>\r\nInterrupted=1\r\n");
  }
  // The index file's bytes as they are on disk, not the list's state in memory.
  std::string Spis(const std::string& Contener) { return ReadWholeFile(Dir / (Contener + "/SPIS.XML")); }

  TempFolder Dir;
  TScopedRegNodeList Registry;
  TScopedDictionary Dict;
  TFakeView View;
  TFakeHost Host;
  std::vector<std::string> Pane;
  std::unique_ptr<TCRV3FileList> List;
};

// The base depends on how many containers of the same type came before. FAULT is the first
// COMTRADE container and gets 0; TEST is the second and gets 1, the events container between them
// not counting. EV gets 4 as the first of its type. An unknown type and a missing container both
// give 0, and container names are matched with their case.
TEST_F(FileManagerTest, ImageBasesFollowTypeAndEarlierContainersOfThatType) {
  List->AddContener("FAULT", ctComtrade);
  List->AddContener("EV", ctEvents);
  List->AddContener("TEST", ctComtrade);
  List->AddContener("X", ctUnknown);
  EXPECT_EQ(List->ContenerImageBase("FAULT"), 0);
  EXPECT_EQ(List->ContenerImageBase("TEST"), 1);
  EXPECT_EQ(List->ContenerImageBase("EV"), 4);
  EXPECT_EQ(List->ContenerImageBase("X"), 0);
  EXPECT_EQ(List->ContenerImageBase("NONE"), 0);
  EXPECT_EQ(List->FindContener("fault"), nullptr);
}

TEST_F(FileManagerTest, ScanFindsEachTypeByItsPatternInAnyCaseAsSeen) {
  List->AddContener("FAULT", ctComtrade);
  List->AddContener("EV", ctEvents);
  Recording("FAULT", "r1", 12, "first");
  Recording("FAULT", "R2");
  // The .inf of R3 says ID=0, which does not count as a number, so the record number comes from
  // the first line of the .cfg: 17.
  WriteText(Dir / "FAULT/R3.CFG", "ID=17 more text\r\n");
  WriteText(Dir / "FAULT/R3.INF", "[Vorntek RecAttribs]\r\nID=0\r\n");
  WriteText(Dir / "EV/a.evd", "");
  // There is no dot before "evd" here, yet the file is listed, under its full name "xevd": the
  // events pattern asks only for the ending. b.txt matches neither pattern, which leaves three
  // recordings and two event files, five nodes.
  WriteText(Dir / "EV/xevd", "");
  WriteText(Dir / "EV/b.txt", "");
  List->ScanContener("FAULT");
  List->ScanContener("EV");
  ASSERT_EQ(List->Count(), 5u);
  struct {
    const char* Contener;
    const char* Name;
    int Record;
    uint8_t Kind;
  } cases[] = {{"FAULT", "R2", -1, ctComtrade},
               {"FAULT", "R3", 17, ctComtrade},
               {"FAULT", "r1", 12, ctComtrade},
               {"EV", "a", -1, ctEvents},
               {"EV", "xevd", -1, ctEvents}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFileNode* n = List->FindNode(c.Contener, c.Name);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->RecordNr, c.Record);
    EXPECT_EQ(n->Kind, c.Kind);
    EXPECT_TRUE(n->Seen);
  }
  // Index items are found in any case, "R1" giving the item of r1, but FindNode two lines below
  // needs the exact case. Code that mixes the two lookups must keep this in mind.
  EXPECT_EQ(List->FindItem("FAULT", "R1")->Comment, "first");
  EXPECT_EQ(List->FindItem("FAULT", "r1")->Trigger, "U1>");
  EXPECT_EQ(List->FindNode("FAULT", "R1"), nullptr);
  // R2 comes first although r1 was written before it, which fits byte order, where 'R' sorts
  // before 'r'.
  EXPECT_EQ(List->GetNode(0)->GetHint(), "Zakłócenie: R2");
  // The parts of a hint are joined by "\r", and an empty comment or trigger adds no part, as the
  // hint of R2 above shows.
  EXPECT_EQ(List->FindNode("FAULT", "r1")->GetHint(), "Zakłócenie: r1\rKomentarz:first\rWyzwalanie:U1>");
  EXPECT_EQ(List->FindNode("EV", "a")->GetHint(), "Zdarzenia: a");
}

// The first word must be "ID=" in capitals followed directly by a whole number. A space or a tab
// ends the word, so "ID=-3\tz" gives -3, while in "ID= 4" the word ends before the digit and gives
// -1. 99999999999 does not fit an int and gives -1 too. An ID on the second line is not looked at.
TEST_F(FileManagerTest, ReadRecordIdTakesTheFirstWordOfTheFirstLine) {
  struct {
    const char* Text;
    int Id;
  } cases[] = {{"ID=17 rest of line\r\nID=3", 17}, {"ID=5", 5},      {"", -1},
               {"id=5", -1},                      {"ID=x1 a", -1},  {"X\r\nID=4", -1},
               {"ID=-3\tz", -3},                  {"ID= 4", -1},    {"ID=99999999999", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    WriteText(Dir / "f.cfg", c.Text);
    EXPECT_EQ(TCRV3FileList::ReadRecordId(Dir / "f.cfg"), c.Id);
  }
  // A missing file is an exception and not -1, so a caller can tell "no number" from "could not be
  // read".
  EXPECT_THROW(TCRV3FileList::ReadRecordId(Dir / "missing.cfg"), EFileError);
}

TEST_F(FileManagerTest, UnreadableRecordingGetsMinusOneAndTheScanGoesOn) {
  List->AddContener("FAULT", ctComtrade);
  Recording("FAULT", "a");
  Recording("FAULT", "b");
  fs::create_directories(Dir / "FAULT/c.cfg");  // a folder cannot be read as a file
  // The ID of 0 sends the scan on to the .cfg for the number, and reading that fails because it is
  // a folder. Without this .inf the case would not be set up for certain.
  WriteText(Dir / "FAULT/c.inf", "[Vorntek RecAttribs]\r\nID=0\r\n");
  List->ScanContener("FAULT");
  ASSERT_EQ(List->Count(), 3u);
  EXPECT_EQ(List->FindNode("FAULT", "c")->RecordNr, -1);
  // One line for c alone: a and b have no number either, but their files could be read, so nothing
  // is said about them.
  EXPECT_EQ(Pane.size(), 1u);
}

TEST_F(FileManagerTest, SpisXmlIsWrittenAsTheGoldenFileWithBackupAndForeignAttributesKept) {
  List->AddContener("FAULT", ctComtrade);
  // The old index names the item "Żółw" while the recording below is "żółw", so its icon is found
  // only if case folding covers letters beyond ASCII. The container name and type are also
  // deliberately not those of this container.
  WriteText(Dir / "FAULT/SPIS.XML",
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            "<XFILELIST OWNER=\"x\" CONTENERNAME=\"OLD\" TYPE=\"EVENTS\">\r\n"
            "  <XFILEITEM NAME=\"Żółw\" KOMENT=\"stary\" IMAGENR=\"2\" EXTRA=\"keep\"/>\r\n"
            "</XFILELIST>\r\n");
  // Taken before the scan, which rewrites the index; afterwards these bytes are found only in the
  // backup.
  std::string before = Spis("FAULT");
  Recording("FAULT", "żółw");
  Recording("FAULT", "new", 4, "nowy komentarz");
  List->ScanContener("FAULT");
  EXPECT_EQ(ReadWholeFile(Dir / "FAULT/SPIS.~XML"), before);
  EXPECT_EQ(List->FindNode("FAULT", "żółw")->ImageIndex, 2);
  // The whole file is compared byte for byte, so a change in attribute order, indentation, line
  // ends or the byte-order mark fails here, not only a change in values.
  std::string golden = ReadWholeFile(std::string(CORVANTA_TEST_DATA) + "/spis_golden.xml");
  EXPECT_EQ(Spis("FAULT"), golden);
}

// The index files moved aside as damaged, in the container folder.
std::vector<std::string> DamagedFiles(const std::string& Folder) {
  // Only the beginning of the file name is tested, whatever time and number follow. The result is
  // sorted because a directory is read in no fixed order.
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(Folder))
    if (e.path().filename().string().rfind("SPIS_damaged_", 0) == 0) found.push_back(e.path().string());
  std::sort(found.begin(), found.end());
  return found;
}

TEST_F(FileManagerTest, DamagedIndexKeepsTheListMovesTheFileAsideAndSaysSo) {
  auto* c = List->AddContener("FAULT", ctComtrade);
  Recording("FAULT", "a", 1, "keep me");
  // Fills the list with the comment from the .inf and writes a good index, which the next lines
  // replace with one that yields no item at all.
  List->ScanContener("FAULT");
  const std::string damaged = "<XFILELIST><XFILEITEM NA-ME=\"a\" KOMENT=\"x\"/></XFILELIST>";
  WriteText(Dir / "FAULT/SPIS.XML", damaged);
  // Load is called directly, without a scan, so that no new index is written afterwards; this is
  // what lets the test see that SPIS.XML was moved away and not just copied.
  EXPECT_FALSE(c->Load());
  ASSERT_NE(c->FindItem("a"), nullptr);
  EXPECT_EQ(c->FindItem("a")->Comment, "keep me");
  EXPECT_EQ(c->ChildCount(), 1u);
  const auto aside = DamagedFiles(Dir / "FAULT");
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(ReadWholeFile(aside[0]), damaged);
  EXPECT_FALSE(fs::exists(Dir / "FAULT/SPIS.XML"));
  ASSERT_EQ(Pane.size(), 1u);
  EXPECT_NE(Pane[0].find(Dir / "FAULT/SPIS.XML: Uszkodzony plik indeksu"), std::string::npos) << Pane[0];
  EXPECT_NE(Pane[0].find("zachowano jako " + aside[0]), std::string::npos) << Pane[0];
  // The message ends in four ordinary characters, backslash, w, backslash, n, not in a line break.
  EXPECT_EQ(Pane[0].substr(Pane[0].size() - 4), "\\w\\n");
}

TEST_F(FileManagerTest, DamagedIndexGivesUpOnlyWhatCannotBeRead) {
  const std::string head = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                           "<XFILELIST CONTENERNAME=\"FAULT\" TYPE=\"COMTRADE\">\r\n";
  // Serves only as the source of the truncated case, which cuts it three letters into "trzeci".
  // Item c then still counts as read, since its NAME was complete, but its unfinished comment is
  // dropped: three items read, two comments kept.
  const std::string good = head +
                           "  <XFILEITEM NAME=\"a\" KOMENT=\"pierwszy\" IMAGENR=\"2\"/>\r\n"
                           "  <XFILEITEM NAME=\"b\" KOMENT=\"drugi &amp; &lt;ważny&gt;\" TRIG=\"U1\"/>\r\n"
                           "  <XFILEITEM NAME=\"c\" KOMENT=\"trzeci\"/>\r\n"
                           "</XFILELIST>\r\n";
  struct {
    const char* Case;
    std::string Text;
    std::map<std::string, std::string> Comments;  // what is read back, by name
    // Can be higher than the number of comments kept. In the "unended value" case the comment of a
    // runs on into the next item, so a counts without a comment and c is still read whole: 2
    // items, 1 comment.
    size_t Read;                                  // items read from the file
  } cases[] = {
      {"misspelt attribute", head +
                                 "  <XFILEITEM NAME=\"a\" KOMENT=\"pierwszy\" IMAGENR=\"2\"/>\r\n"
                                 "  <XFILEITEM NAME=\"b\" KOMENT=\"drugi &amp; &lt;ważny&gt;\" TRIG=\"U1\"/>\r\n"
                                 "  <XFILEITEM NAME=\"c\" KOMENT=\"trzeci\" IMAGE-NR=2/>\r\n"
                                 "</XFILELIST>\r\n",
       {{"a", "pierwszy"}, {"b", "drugi & <ważny>"}, {"c", "trzeci"}}, 3},
      {"misspelt attribute name", head +
                                      "  <XFILEITEM NAME=\"a\" KOMENT=\"pierwszy\" IMAGENR=\"2\"/>\r\n"
                                      "  <XFILEITEM NA-ME=\"b\" KOMENT=\"drugi\"/>\r\n"
                                      "  <XFILEITEM NAME=\"c\" KOMENT=\"trzeci\" IMAGENR=\"2x\"/>\r\n"
                                      "</XFILELIST>\r\n",
       {{"a", "pierwszy"}, {"c", "trzeci"}}, 2},
      {"truncated", good.substr(0, good.find("trzeci") + 3), {{"a", "pierwszy"}, {"b", "drugi & <ważny>"}}, 3},
      {"unended value", head + "  <XFILEITEM NAME=\"a\" KOMENT=\"pierwszy/>\r\n  <XFILEITEM NAME=\"c\" KOMENT=\"trzeci\"/>",
       {{"c", "trzeci"}}, 2},
      {"garbage around an item",
       std::string("\x00\x13PK\x03\x04", 6) + " <XFILEITEM NAME=\"a\" KOMENT=\"pierwszy\"/> \xFF\xFE<<>>", {{"a", "pierwszy"}}, 1},
      {"garbage", std::string("\x01\x02\x03garbage\xFF<<"), {}, 0},
      // Only a byte-order mark says how the items' values read: a declaration that does
      // not read, or does not end before the items, costs none of them.
      {"unreadable declaration",
       "<?xml version=1.0?>\r\n<XFILELIST>\r\n  <XFILEITEM NAME=\"a\" KOMENT=\"pierwszy\"/>\r\n</XFILELIST>\r\n",
       {{"a", "pierwszy"}}, 1},
      {"declaration ending after the items",
       "<?xml version=\"1.0\"\r\n<XFILELIST>\r\n  <XFILEITEM NAME=\"a\" KOMENT=\"pierwszy\"/>\r\n"
       "  <XFILEITEM NAME=\"b\" KOMENT=\"drugi\"/>\r\n</XFILELIST>?>\r\n",
       {{"a", "pierwszy"}, {"b", "drugi"}}, 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Case);
    // Every case has its own folder, list and pane, because files put aside stay in the folder and
    // would spoil the count of the next case.
    TempFolder dir;
    TCRV3FileList list;
    list.SetRootDir(dir.Path);
    std::vector<std::string> pane;
    list.MessageCallback = [&pane](const std::string& t) { pane.push_back(t); };
    list.AddContener("FAULT", ctComtrade);
    // The files a to d exist whatever the index says, so the list has four nodes in each case. No
    // index here names d, which therefore starts without a comment and can be changed later to
    // force a save.
    for (const char* n : {"a", "b", "c", "d"}) {
      WriteText(dir / (std::string("FAULT/") + n + ".cfg"), "cfg\r\n");
      WriteText(dir / (std::string("FAULT/") + n + ".dat"), "dat");
    }
    WriteText(dir / "FAULT/SPIS.XML", k.Text);
    // Gives the backup a known content, to show that a damaged index is not copied over it.
    WriteText(dir / "FAULT/SPIS.~XML", "older backup");
    list.ScanContener("FAULT");
    ASSERT_EQ(list.Count(), 4u);
    for (const char* n : {"a", "b", "c", "d"}) {
      auto it = k.Comments.find(n);
      EXPECT_EQ(list.FindItem("FAULT", n)->Comment, it == k.Comments.end() ? "" : it->second) << n;
    }
    if (k.Comments.count("a")) {
      // Only item a ever carries a value of exactly "2" in these texts, so finding it anywhere in
      // the text tells which icon number a should have. Without it the number stays at -1.
      EXPECT_EQ(list.FindItem("FAULT", "a")->ImageNr, k.Text.find("\"2\"") != std::string::npos ? 2 : -1);
    }
    // The damaged file stays as it was under a name of its own, which later saves leave
    // alone; the backup slot keeps what it held.
    const auto aside = DamagedFiles(dir / "FAULT");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadWholeFile(aside[0]), k.Text);
    EXPECT_EQ(ReadWholeFile(dir / "FAULT/SPIS.~XML"), "older backup");
    ASSERT_EQ(pane.size(), 1u);
    // The semicolon is part of the search so that the number has to match in full: "2;" is not
    // found in "23;".
    EXPECT_NE(pane[0].find("odczytane pozycje: " + std::to_string(k.Read) + ";"), std::string::npos) << pane[0];
    EXPECT_NE(pane[0].find(aside[0]), std::string::npos) << pane[0];
    // The change makes the first save write a new file; the second has nothing new to write.
    // Neither may touch the file put aside.
    list.FindItem("FAULT", "d")->Comment = "nowy";
    list.SaveContener("FAULT");
    list.SaveContener("FAULT");
    EXPECT_EQ(ReadWholeFile(aside[0]), k.Text);
    EXPECT_EQ(DamagedFiles(dir / "FAULT").size(), 1u);
    if (k.Comments.count("a")) {
      EXPECT_NE(ReadWholeFile(dir / "FAULT/SPIS.XML").find("<XFILEITEM NAME=\"a\" KOMENT="), std::string::npos);
    }
    // The index written now reads back whole.
    TCRV3FileList again;
    // A fresh list has nothing in memory to fall back on, so what it shows after its scan comes
    // from the disk. The comment of b also proves that "&" and "<" are escaped on writing and
    // restored on reading.
    again.SetRootDir(dir.Path);
    again.AddContener("FAULT", ctComtrade);
    again.ScanContener("FAULT");
    EXPECT_EQ(again.FindItem("FAULT", "d")->Comment, "nowy");
    if (k.Comments.count("b")) {
      EXPECT_EQ(again.FindItem("FAULT", "b")->Comment, k.Comments.at("b"));
    }
    // Still the one file from before: the new index did not count as damaged when it was read
    // again.
    EXPECT_EQ(DamagedFiles(dir / "FAULT").size(), 1u);
  }
}

// DamagedFileName only picks a free name and creates nothing. The second call returns the same
// name as the first, and the number goes up to _2 and then _3 only because the test writes a file
// under the name just given.
TEST_F(FileManagerTest, DamagedIndexesOfOneSecondEachKeepTheirOwnName) {
  auto* c = List->AddContener("FAULT", ctComtrade);
  fs::create_directories(Dir / "FAULT");
  TDateTime t = 0;
  ASSERT_TRUE(TryEncodeDateTime({2026, 12, 13, 4, 15, 0, 0}, t));
  EXPECT_EQ(c->DamagedFileName(t), Dir / "FAULT/SPIS_damaged_20261213_041500.XML");
  WriteText(c->DamagedFileName(t), "1");
  EXPECT_EQ(c->DamagedFileName(t), Dir / "FAULT/SPIS_damaged_20261213_041500_2.XML");
  WriteText(c->DamagedFileName(t), "2");
  EXPECT_EQ(c->DamagedFileName(t), Dir / "FAULT/SPIS_damaged_20261213_041500_3.XML");
}

TEST_F(FileManagerTest, PartialSetNamesNeverEnterTheList) {
  List->AddContener("FAULT", ctComtrade);
  Recording("FAULT", "a", 1);
  // Upper-case endings are included because a scan takes .CFG in any case; it is the ".~" at the
  // start that keeps these names out.
  for (const char* f : {".~R00001.cfg", ".~R00001.dat", ".~cnv123_4.cfg", ".~cnv123_4.DAT", ".~X.CFG"})
    WriteText(Dir / (std::string("FAULT/") + f), "cfg\r\n");
  List->ScanContener("FAULT");
  ASSERT_EQ(List->Count(), 1u);
  EXPECT_EQ(List->GetNode(0)->Name, "a");
  // The file exists and its path is right, but AddFile applies the same rule as the scan and
  // returns nullptr. Callers have to expect that.
  EXPECT_EQ(List->AddFile("FAULT", Dir / "FAULT/.~R00001.cfg"), nullptr);
  EXPECT_EQ(List->Count(), 1u);
  EXPECT_EQ(Spis("FAULT").find(".~"), std::string::npos) << Spis("FAULT");
}

TEST_F(FileManagerTest, AnIndexThatHoldsTheSameBytesIsNotWrittenAgain) {
  List->AddContener("FAULT", ctComtrade);
  Recording("FAULT", "a", 1, "komentarz");
  List->ScanContener("FAULT");
  const auto stamp = fs::last_write_time(Dir / "FAULT/SPIS.XML");
  const std::string bytes = Spis("FAULT");
  // Setting the time back an hour makes a rewrite visible: any write would bring it to the
  // present, even within the same tick of the file system's clock.
  fs::last_write_time(Dir / "FAULT/SPIS.XML", stamp - std::chrono::hours(1));
  TCRV3FileList again;
  again.SetRootDir(Dir.Path);
  again.AddContener("FAULT", ctComtrade);
  again.ScanContener("FAULT");
  // Both the scan and AddFile end in a save, so both are checked for leaving an unchanged index
  // alone.
  again.AddFile("FAULT", Dir / "FAULT/a.cfg");
  EXPECT_EQ(fs::last_write_time(Dir / "FAULT/SPIS.XML"), stamp - std::chrono::hours(1));
  EXPECT_EQ(Spis("FAULT"), bytes);
  // A backup would also mean a write took place. There is none from the first scan either, since
  // no index existed then.
  EXPECT_FALSE(fs::exists(Dir / "FAULT/SPIS.~XML"));
  // Shows the other side: with one comment changed the file is written and the previous bytes
  // become the backup.
  again.FindItem("FAULT", "a")->Comment = "inny";
  again.SaveContener("FAULT");
  EXPECT_NE(Spis("FAULT"), bytes);
  EXPECT_EQ(ReadWholeFile(Dir / "FAULT/SPIS.~XML"), bytes);
}

// The index reads its file straight into typed items; the result must be what the XML
// layer's own LoadFromFile gives, for good and for odd files alike.
TEST_F(FileManagerTest, IndexLoadsEveryFileAsTheXmlLayerReadsIt) {
  const std::string bom = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  struct {
    const char* Case;
    std::string Text;
    bool Loaded;       // by the XML layer
    bool Damaged = false;  // for the index, which then keeps what it had (and what it could read)
  } cases[] = {
      {"items", bom + "<XFILELIST A=\"1\"><XFILEITEM NAME=\"b\" KOMENT=\"k\" TRIG=\"U1>\" IMAGENR=\"3\"/>"
                      "<XFILEITEM NAME=\"a\"/></XFILELIST>", true},
      {"empty file", "", true},
      {"no items", "<XFILELIST/>", true},
      {"bad number", "<XFILELIST><XFILEITEM NAME=\"a\" IMAGENR=\"x\"/></XFILELIST>", true},
      {"foreign parts", "<XFILELIST><XFILEITEM NAME=\"a\" EXTRA=\"e\"><SUB X=\"1\"/></XFILEITEM><OTHER Y=\"2\"/>"
                        "<XFILEITEM NAME=\"A\" KOMENT=\"second\"/></XFILELIST>", true},
      {"other root", "<SOMETHING><XFILEITEM NAME=\"z\"/></SOMETHING>", true},
      {"cut short", "<XFILELIST><XFILEITEM NAME=\"a\"/><XFILEITEM NAME=\"b\"", true, true},
      {"cp1250", "<XFILELIST><XFILEITEM NAME=\"\xBF\xF3\xB3w\" KOMENT=\"\xB3\"/></XFILELIST>", true},
      {"bad name", "<XFILELIST><XFILEITEM NA-ME=\"a\"/></XFILELIST>", false},
      {"two roots", "<XFILELIST>\r\n</XFILELIST>\r\n<XFILELIST>\r\n</XFILELIST>\r\n", false},
  };
  TXFileItemList* c = List->AddContener("FAULT", ctComtrade);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Case);
    // Put in again for each case, because a good load replaces the whole list and removes it,
    // while a damaged one leaves it in place.
    c->GetOrAddItem("before")->Comment = "kept";
    WriteText(Dir / "FAULT/SPIS.XML", k.Text);
    auto layer = NewNode<TXFileItemList>();
    // The XML layer must read first: Load on the container moves a damaged file away, and the
    // layer would then find nothing.
    ASSERT_EQ(layer->LoadFromFile(c->GetFileName()), k.Loaded);
    // For the text cut short the two differ on purpose: the layer accepts it, the index reports
    // damage and keeps both its old items and what it could read.
    ASSERT_EQ(c->Load(), k.Loaded && !k.Damaged);
    if (!k.Loaded || k.Damaged) {
      ASSERT_NE(c->FindItem("before"), nullptr);
      EXPECT_EQ(c->FindItem("before")->Comment, "kept");
      if (k.Damaged) {
        EXPECT_NE(c->FindItem("b"), nullptr);  // read up to where the text ends
      }
      continue;
    }
    // The container already has its name and type, but the bare layer knows only what the file
    // says, so both are set to the same values before the saved texts are compared.
    layer->ContenerName = "FAULT";
    layer->ContenerType = ctComtrade;
    c->StdNodeName();  // as a save does
    layer->StdNodeName();
    std::string mine, theirs;
    c->SaveToStr(mine, true, 0, true);
    layer->SaveToStr(theirs, true, 0, true);
    EXPECT_EQ(mine, theirs);
    ASSERT_EQ(c->ChildCount(), layer->ChildCount());
    for (size_t i = 0; i < c->ChildCount(); ++i) {
      auto* x = dynamic_cast<TXFileItem*>(c->FGetChilds(i));
      auto* y = dynamic_cast<TXFileItem*>(layer->FGetChilds(i));
      // A foreign element such as OTHER is a child too, but not an item, so the cast gives
      // nullptr. It has to stand at the same place in both lists.
      ASSERT_EQ(x == nullptr, y == nullptr);
      if (!x) continue;
      EXPECT_EQ(x->Comment, y->Comment);
      EXPECT_EQ(x->Trigger, y->Trigger);
      EXPECT_EQ(x->ImageNr, y->ImageNr);
      // The first item of the name in any case is the one found.
      TXFileItem* first = nullptr;
      // Looks for the earliest item with the same name in any case and stops at item i at the
      // latest, as that matches itself. With "a" followed by "A", looking up "A" must give the
      // first item, the same object and not just an equal one.
      for (size_t j = 0; j <= i && !first; ++j)
        if (auto* f = dynamic_cast<TXFileItem*>(c->FGetChilds(j)); f && HXUpperCase(f->XName()) == HXUpperCase(x->XName()))
          first = f;
      EXPECT_EQ(c->FindItem(x->XName()), first);
    }
    EXPECT_EQ(c->FindItem("before"), nullptr);
  }
  // A line for each file that did not read whole, which was put aside.
  ASSERT_EQ(Pane.size(), 3u);
  for (const std::string& line : Pane) EXPECT_NE(line.find("SPIS_damaged_"), std::string::npos) << line;
}

TEST_F(FileManagerTest, AFirstLookTellsTheDeviceOnceAndPutsItsErrorLinesInThePane) {
  TCRV3FileList list;  // a device's list: no message output of its own
  list.SetRootDir(Dir.Path);
  list.AddContener("FAULT", ctComtrade);
  int changes = 0;
  list.OnChange = [&] { ++changes; };
  // The list asks for this when it is first looked at, which SetFileList below causes.
  list.OnNeedLoad = [&] { list.ScanContener("FAULT"); };
  Recording("FAULT", "a");
  Recording("FAULT", "b", 4);
  fs::create_directories(Dir / "FAULT/c.cfg");  // cannot be read for its record number
  WriteText(Dir / "FAULT/c.inf", "[Vorntek RecAttribs]\r\nID=0\r\n");
  FileListManager().SetFileList(&list);
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(View.Rows.size(), 3u);
  // Three recordings were added in one scan, but the change is told once, not once for each.
  EXPECT_EQ(changes, 1);
  // The list has no MessageCallback, so its line about the unreadable c.cfg reaches the pane
  // through the manager.
  ASSERT_EQ(Pane.size(), 1u);
  EXPECT_NE(Pane[0].find("c.cfg"), std::string::npos);
  // A second scan of the same folder adds nothing and tells nobody.
  list.ScanContener("FAULT");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(View.Rows.size(), 3u);
  // The list is a local of this test, so the manager lets go of it before it is destroyed.
  FileListManager().ClearFileList();
}

TEST_F(FileManagerTest, AddFileLoadsOnceRefreshesAListedPathInAnotherCaseAndDrawsItUnseen) {
  List->AddContener("FAULT", ctComtrade);
  int loads = 0;
  List->OnNeedLoad = [&] {
    ++loads;
    List->ScanContener("FAULT");
  };
  Recording("FAULT", "rec", 3);
  FileListManager().SetFileList(List.get());
  // Attaching the list already counts as the first look; AddFile later finds it loaded and does
  // not scan again.
  EXPECT_EQ(loads, 1);
  ASSERT_EQ(View.Rows.size(), 1u);
  TFileNode* n = List->GetNode(0);
  // What the first look finds is not marked unseen; the mark is for recordings that come in
  // through AddFile.
  EXPECT_FALSE(FileListManager().IsUnseen(n));
  EXPECT_EQ(View.Rows[0].Caption, "3");
  WriteText(Dir / "FAULT/rec.inf", "[Vorntek RecAttribs]\r\nID=8\r\n");
  // Only "rec.cfg" is on disk. The path matches the listed one in any case, so the same node comes
  // back with its number read again from the changed .inf, and no second row appears.
  TFileNode* again = List->AddFile("FAULT", Dir / "FAULT/REC.CFG");
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(again, n);
  EXPECT_EQ(List->Count(), 1u);
  EXPECT_TRUE(FileListManager().IsUnseen(n));
  EXPECT_EQ(View.Rows[0].Caption, "8");
  EXPECT_GT(View.Repaints, 0);
  Recording("FAULT", "other");
  TFileNode* added = List->AddFile("FAULT", Dir / "FAULT/other.cfg");
  EXPECT_EQ(View.Rows.size(), 2u);
  // Without an .inf and with no ID in the .cfg the record number is -1, and the caption shows it
  // as it is.
  EXPECT_EQ(View.Row(added)->Caption, "-1");
  EXPECT_NE(Spis("FAULT").find("NAME=\"other\""), std::string::npos);
  EXPECT_EQ(List->FindFile("FAULT", "other"), added);
}

TEST_F(FileManagerTest, CommentAndIconActionsWriteTheIndexAndTheInf) {
  List->AddContener("FAULT", ctComtrade);
  List->AddContener("TEST", ctComtrade);
  Recording("TEST", "r", 5, "old");
  List->ScanContener("FAULT");
  List->ScanContener("TEST");
  FileListManager().SetFileList(List.get());
  TFileNode* n = List->GetNode(0);
  // TEST is the second COMTRADE container, so its recordings start with icon 1.
  EXPECT_EQ(n->ImageIndex, 1);
  View.Selected = {n};
  n->ImageIndex = 5;
  // The icon goes round within its block of four: from 5 to 6, 7, then back to 4 and on to 5. It
  // does not run on into the next block, and each step is saved at once.
  for (int expected : {6, 7, 4, 5}) {
    FileListManager().ChangeIconSelected();
    EXPECT_EQ(n->ImageIndex, expected);
    EXPECT_NE(Spis("TEST").find("IMAGENR=\"" + std::to_string(expected) + "\""), std::string::npos);
  }
  Host.Input = "nowy";
  EXPECT_EQ(FileListManager().CommentSelected(), 1);
  EXPECT_EQ(Host.Inputs.at(0), "r|Komentarz|old");
  EXPECT_EQ(View.Row(n)->Comment, "nowy");
  std::string inf = ReadWholeFile(Dir / "TEST/r.inf");
  EXPECT_NE(inf.find("Komment=nowy"), std::string::npos);
  // The .inf is changed in place: only the comment differs, and keys the list has no use for stay.
  EXPECT_NE(inf.find("Interrupted=1"), std::string::npos);
  EXPECT_NE(inf.find("ID=5"), std::string::npos);
  Host.Input = "";
  FileListManager().CommentSelected();
  // An empty comment removes the attribute from the index instead of leaving KOMENT="".
  EXPECT_EQ(Spis("TEST").find("KOMENT"), std::string::npos);
}

TEST_F(FileManagerTest, DeleteKeyRemovesExactlyTheAnsweredSetsAndKeepsTheirIndexItems) {
  TScopedTrashSetting forGood(false);
  List->AddContener("FAULT", ctComtrade);
  for (const char* name : {"a", "b", "c", "d"}) Recording("FAULT", name, 1);
  WriteText(Dir / "FAULT/a.HDR", "h");
  List->ScanContener("FAULT");
  FileListManager().SetFileList(List.get());
  View.Selected = View.RowNodes();
  // Two sets are agreed to, and "no to all" on the third also settles the fourth, so there are
  // three questions for four sets: a and b go, c and d stay.
  Host.Answers = {IFileListHost::anYes, IFileListHost::anYes, IFileListHost::anNoToAll};
  // 46 is the code of the Delete key. The result says whether the key was handled, which for 45 it
  // is not.
  EXPECT_TRUE(FileListManager().KeyDown(46));
  EXPECT_FALSE(FileListManager().KeyDown(45));
  ASSERT_EQ(Host.Questions.size(), 3u);
  EXPECT_EQ(Host.Questions[0],
            "Czy usunąć zbiór: " + Dir / "FAULT/a.cfg?\nZbiór zostanie usunięty na stałe, nie trafi do kosza. [4]");
  EXPECT_EQ(List->Count(), 2u);
  EXPECT_EQ(View.Rows.size(), 2u);
  // All files of the set go with the .cfg, including the .HDR with its ending in capitals.
  for (const char* f : {"a.cfg", "a.dat", "a.inf", "a.HDR", "b.cfg"}) EXPECT_FALSE(fs::exists(Dir / ("FAULT/" + std::string(f)))) << f;
  for (const char* f : {"c.cfg", "c.dat", "d.cfg"}) EXPECT_TRUE(fs::exists(Dir / ("FAULT/" + std::string(f)))) << f;
  List->SaveContener("FAULT");
  // The items of deleted recordings stay in the index through a later save, so their comments are
  // not lost if a set of that name comes back.
  EXPECT_NE(Spis("FAULT").find("NAME=\"a\""), std::string::npos);
}

// The delete question says where the set goes, and it goes there: into the desktop's
// trash (from where it can be restored) or, with the setting off, for good.
TEST_F(FileManagerTest, TheDeleteQuestionSaysWhereTheSetGoes) {
  struct {
    bool ToTrash;
    std::string Question;
  } const cases[] = {
      {true, "Czy przenieść zbiór do kosza: " + Dir / "FAULT/a.cfg? [2]"},
      {false, "Czy usunąć zbiór: " + Dir / "FAULT/a.cfg?\nZbiór zostanie usunięty na stałe, nie trafi do kosza. [2]"},
  };
  List->AddContener("FAULT", ctComtrade);
  FileListManager().SetFileList(List.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ToTrash);
    // The home trash lies under XDG_DATA_HOME, so pointing that at a temporary folder keeps the
    // test out of the user's own trash. A new folder for each case also means no name is taken
    // there yet.
    TempFolder data;
    TScopedEnv home("XDG_DATA_HOME", data.Path);
    TScopedTrashSetting setting(c.ToTrash);
    Recording("FAULT", "a", 1);
    View.Selected = {List->AddFile("FAULT", Dir / "FAULT/a.cfg")};
    Host.Questions.clear();
    Host.Answers = {IFileListHost::anYes};
    EXPECT_EQ(FileListManager().DeleteSelected(), 1);
    ASSERT_EQ(Host.Questions.size(), 1u);
    EXPECT_EQ(Host.Questions[0], c.Question);
    std::vector<std::string> trashed;
    std::error_code ec;
    // With the setting off there may be no trash folder. Passing the error code makes the loop run
    // zero times then instead of throwing.
    for (const auto& e : fs::directory_iterator(data.Path + "/Trash/files", ec)) trashed.push_back(e.path().filename());
    std::sort(trashed.begin(), trashed.end());
    for (const char* f : {"a.cfg", "a.dat", "a.inf"}) EXPECT_FALSE(fs::exists(Dir / ("FAULT/" + std::string(f)))) << f;
    const std::vector<std::string> expected =
        c.ToTrash ? std::vector<std::string>{"a.cfg", "a.dat", "a.inf"} : std::vector<std::string>{};
    EXPECT_EQ(trashed, expected);
  }
}

// A recording another user's exchange took away from its name while it was moved stays
// where it is, listed, and the pane says why: the list never drops what is still there.
TEST_F(FileManagerTest, ARecordingThatStaysIsSaidAndStaysListed) {
  TempFolder data;
  TScopedEnv home("XDG_DATA_HOME", data.Path);
  TScopedTrashSetting setting(true);
  List->AddContener("FAULT", ctComtrade);
  FileListManager().SetFileList(List.get());
  Recording("FAULT", "a", 1);
  WriteText(Dir / "FAULT/other", "another user's");
  View.Selected = {List->AddFile("FAULT", Dir / "FAULT/a.cfg")};
  // Static, so that the hook below can use them without capturing anything.
  static std::string cfg, other;
  cfg = Dir / "FAULT/a.cfg";
  other = Dir / "FAULT/other";
  // Swaps the two names in one step after the .cfg has been judged and before it is moved, so its
  // path suddenly leads to the other user's file. The deletion has to notice that the file is no
  // longer the one it judged.
  TrashStepHook = [](TTrashStep Step, const std::string& Path, const struct stat&) {
    if (Step == TTrashStep::Judged && Path == cfg)
      renameat2(AT_FDCWD, cfg.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
  };
  Host.Answers = {IFileListHost::anYes};
  EXPECT_EQ(FileListManager().DeleteSelected(), 0);
  // The hook is global and would otherwise run in later tests too.
  TrashStepHook = nullptr;
  EXPECT_EQ(List->Count(), 1u);
  // The two contents are exchanged but both files are still in the folder: nothing was moved to
  // the trash under the wrong name.
  EXPECT_EQ(ReadWholeFile(cfg), "another user's");
  EXPECT_EQ(ReadWholeFile(other), "cfg\r\n");
  ASSERT_FALSE(Pane.empty());
  EXPECT_NE(Pane.back().find(cfg), std::string::npos) << Pane.back();
  EXPECT_NE(Pane.back().find(LangText("TrashRefusal", "TXT_NameTaken")), std::string::npos) << Pane.back();
}

// Read again, the list lets a recording gone from its folder leave; a viewer open on it
// stays open. A list not read yet is left to its first look.
TEST_F(FileManagerTest, AListReadAgainLetsAGoneRecordingLeaveWithItsViewerOpen) {
  List->AddContener("FAULT", ctComtrade);
  int scans = 0;
  List->OnNeedLoad = [&] {
    ++scans;
    List->ScanContener("FAULT");
  };
  Recording("FAULT", "a", 1);
  Recording("FAULT", "b", 2);
  List->Rebuild();
  // Rebuild on a list nobody has looked at does not scan; the first scan comes with SetFileList.
  EXPECT_EQ(scans, 0);
  FileListManager().SetFileList(List.get());
  EXPECT_EQ(scans, 1);
  TFileNode* a = List->FindNode("FAULT", "a");
  ASSERT_NE(a, nullptr);
  ASSERT_TRUE(a->Open(true));
  // Kept apart because Rebuild removes the node, and the pointer a must not be followed after
  // that.
  const int64_t window = a->Window;
  for (const char* f : {"a.cfg", "a.dat", "a.inf"}) fs::remove(Dir / ("FAULT/" + std::string(f)));
  List->Rebuild();
  EXPECT_EQ(List->FindNode("FAULT", "a"), nullptr);
  EXPECT_NE(List->FindNode("FAULT", "b"), nullptr);
  EXPECT_EQ(View.Rows.size(), 1u);
  EXPECT_TRUE(Host.WindowAlive(window));
}

TEST_F(FileManagerTest, OpeningAddsToRecentFilesMarksSeenAndBringsTheSameWindowForward) {
  List->AddContener("FAULT", ctComtrade);
  Recording("FAULT", "rec", 1);
  List->ScanContener("FAULT");
  FileListManager().SetFileList(List.get());
  // The recording was already listed by the scan, but AddFile marks it unseen, which the double
  // click then has to clear.
  TFileNode* n = List->AddFile("FAULT", Dir / "FAULT/rec.cfg");
  EXPECT_TRUE(FileListManager().IsUnseen(n));
  View.Selected = {n};
  FileListManager().DblClick();
  EXPECT_FALSE(FileListManager().IsUnseen(n));
  EXPECT_EQ(ProgCfg().ReopenList.GetLastFile(), Dir / "FAULT/rec.cfg");
  ASSERT_EQ(Host.Opened.size(), 1u);
  FileListManager().DblClick();
  // The window is still alive, so the second double click raises it and opens no other.
  EXPECT_EQ(Host.Opened.size(), 1u);
  EXPECT_EQ(Host.Raised.size(), 1u);
  Host.CloseWindow(n->Window);
  // The argument picks the viewer here, V1, although the host names V2. As the earlier window was
  // closed, a new one is opened.
  EXPECT_TRUE(n->Open(false));
  EXPECT_EQ(Host.Opened.back(), Dir / "FAULT/rec.cfg V1");
  // The viewer is the one the list's host names, whatever the program's settings say.
  Host.CloseWindow(n->Window);
  ProgCfg().QvViewer = true;
  Host.V2 = false;
  FileListManager().DblClick();
  EXPECT_EQ(Host.Opened.back(), Dir / "FAULT/rec.cfg V1");
}

TEST_F(FileManagerTest, MenuCompareClipboardAndSync) {
  List->AddContener("FAULT", ctComtrade);
  List->AddContener("EV", ctEvents);
  Recording("FAULT", "b", 1, "zz");
  Recording("FAULT", "a", 2, "yy");
  WriteText(Dir / "EV/e.evd", "");
  List->ScanContener("FAULT");
  List->ScanContener("EV");
  FileListManager().SetFileList(List.get());
  TFileNode* a = List->FindNode("FAULT", "a");
  TFileNode* b = List->FindNode("FAULT", "b");
  TFileNode* e = List->FindNode("EV", "e");
  std::vector<std::string> captions;
  for (auto& m : FileListManager().BuildMenu(a)) captions.push_back(m.Caption);
  EXPECT_EQ(captions, (std::vector<std::string>{"Otwórz plik (Viewer V2)", "Otwórz plik (Viewer V1)", "Dodaj komentarz",
                                                "Zmień ikonę", "Usuń plik", "Kopiuj ścieżkę", "Pokaż nagłówek"}));
  EXPECT_EQ(FileListManager().BuildMenu(e).front().Caption, "Otwórz plik");
  // An event file has one way to open it where a recording has two, and its menu has five entries
  // against seven.
  EXPECT_EQ(FileListManager().BuildMenu(e).size(), 5u);
  // Mode 0 puts a before b although its record number 2 is higher than 1, so it does not go by
  // that number. Mode 2 fits the comments: none for e, then "yy", then "zz". Mode 3 gives 0, both
  // recordings having the trigger "U1>". A null node sorts before a real one.
  struct {
    int Mode;
    bool Desc;
    TFileNode *X, *Y;
    int R;
  } cases[] = {{0, false, a, b, -1}, {0, true, a, b, 1}, {1, false, a, b, -1}, {2, false, e, a, -1},
               {2, false, a, b, -1}, {3, false, a, b, 0}, {0, false, nullptr, a, -1}, {0, false, a, nullptr, 1}};
  for (const auto& c : cases) EXPECT_EQ(FileListManager().Compare(c.Mode, c.Desc, c.X, c.Y), c.R) << c.Mode;
  // Selected against the name order, to show that the clipboard follows the selection. Each path
  // ends in "\r\n", the last one included.
  View.Selected = {b, a};
  FileListManager().CopyPathSelected();
  EXPECT_EQ(Host.Clipboard, Dir / "FAULT/b.cfg\r\n" + Dir / "FAULT/a.cfg\r\n");
  FileListManager().ShowHeaderSelected();
  EXPECT_EQ(Host.Headers.back(), Dir / "FAULT/a.cfg");
  TCRV3FileList other;
  // Attaching another list takes the rows away but leaves the nodes of the first alive, so they
  // can still be compared, and they get their rows back when their list returns.
  FileListManager().SetFileList(&other);
  EXPECT_TRUE(View.Rows.empty());
  EXPECT_FALSE(a->HasRow);
  EXPECT_EQ(FileListManager().Compare(0, false, a, b), -1);
  FileListManager().SetFileList(List.get());
  EXPECT_EQ(View.Rows.size(), 3u);
  // Destroying the list on show must empty the view by itself; a, b and e are not to be used after
  // this.
  List.reset();
  EXPECT_TRUE(View.Rows.empty());
}

}  // namespace
