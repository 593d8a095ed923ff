// Index lines, folder listing lines, remote names and containers of the Mrln recorder.

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>

#include "HxStrUtils.h"
#include "Language.h"
#include "RecorderConteners.h"
#include "MrlnTexts.h"
#include "PublicCommands.h"
#include "XObject.h"
#include "XmlTools.h"

using namespace corvanta;

namespace {

// The scoped node list and dictionary are members, so they exist before SetUp registers into them
// and go away after each test; no test sees what another registered.
class MrlnLists : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitXmlTools();
  }
  TScopedRegNodeList FReg;
  TScopedDictionary FDict;
};

// The encoding is itself expected to succeed, so a mistyped date in a case fails here and not as a
// puzzling difference later.
TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
  TDateTime t = 0;
  EXPECT_TRUE(TryEncodeDateTime({y, mo, d, h, mi, s, ms}, t));
  return t;
}

}  // namespace

TEST_F(MrlnLists, IndexLines) {
  // By position: number, acknowledged flag, valid flag, trigger time, file size, seconds recorded
  // before the trigger, acknowledge time, priority, reason code, reason.
  const std::string full = "12;0;1;2009-01-15 12:34:56.250;123456;1.5;2009-01-15 13:00:00;2;7;Zwarcie";
  // With the acknowledge time left out, the rest 2;7;Zwarcie shifts by one place: 2 is read as the
  // time and gives 0, 7 becomes the priority, Zwarcie is no number and gives reason code 0, and no
  // reason remains. A line whose number is unreadable is still kept, but without a remote name; an
  // unreadable trigger time leaves the PC name empty.
  struct Case {
    std::string Line;
    bool Test, Archive;
    size_t Items;
    std::string RmtName, PcName;
    int32_t Priority, ReasonCode;
    std::string Reason;
    TDateTime AckTime;
  } cases[] = {
      {full, false, false, 1, "A:\\R_FAULT\\R00012.cfg", "20090115_123456_250", 2, 7, "Zwarcie",
       At(2009, 1, 15, 13, 0, 0, 0)},
      // An empty field drops out and the fields after it move up.
      {"12;0;1;2009-01-15 12:34:56.250;123456;1.5;;2;7;Zwarcie", false, false, 1, "A:\\R_FAULT\\R00012.cfg",
       "20090115_123456_250", 7, 0, "", 0},
      {full, true, false, 1, "A:\\R_FAULT\\TEST\\P00012.cfg", "20090115_123456_250", 2, 7, "Zwarcie",
       At(2009, 1, 15, 13, 0, 0, 0)},
      {full, false, true, 1, "A:\\R_FAULT\\12_34_56.cfg", "20090115_123456_250", 2, 7, "Zwarcie",
       At(2009, 1, 15, 13, 0, 0, 0)},
      {"12;0;0;2009-01-15 12:34:56.250;123456;1.5", false, false, 0, "", "", 0, 0, "", 0},  // not valid
      {"12;0;1;2009-01-15 12:34:56.250", false, false, 0, "", "", 0, 0, "", 0},             // four fields
      {"x;1;1;2009-01-15 12:34:56;99", false, false, 1, "", "20090115_123456_000", 0, 0, "", 0},
      {"3;1;1;yesterday;abc;;;; Awaria  ", false, false, 1, "A:\\R_FAULT\\R00003.cfg", "", 0, 0, "", 0},
  };
  for (const Case& c : cases) {
    auto list = NewNode<TRecorderInfoList>();
    TTxtStream strm(c.Line + "\r\n");
    // The loader builds the remote name from this letter, the folder and the five-digit number, so
    // 12 gives R00012.cfg or P00012.cfg. In the archive case the letter is not used: the name
    // comes from the trigger time, 12_34_56.cfg.
    const char letter = c.Test ? 'P' : 'R';
    const std::string folder = c.Test ? "A:\\R_FAULT\\TEST\\" : "A:\\R_FAULT\\";
    LoadRzkListFromStream(*list, c.Test, c.Archive, letter, folder, strm);
    ASSERT_EQ(list->ChildCount(), c.Items) << c.Line;
    // A rejected line leaves the list empty, so there is no entry 0 to look at.
    if (c.Items == 0) continue;
    const TRecorderInfoItem* it = list->GetItem(0);
    EXPECT_EQ(it->RmtName, c.RmtName) << c.Line;
    EXPECT_EQ(it->PcFileName, c.PcName) << c.Line;
    EXPECT_EQ(it->Priority, c.Priority) << c.Line;
    EXPECT_EQ(it->ReasonCode, c.ReasonCode) << c.Line;
    EXPECT_EQ(it->Reason, c.Reason) << c.Line;
    EXPECT_DOUBLE_EQ(it->AckTime, c.AckTime) << c.Line;
    // The test flag comes from the call and not from the line, which is the same text in both
    // modes.
    EXPECT_EQ(it->TestMode, c.Test) << c.Line;
  }

  // The first case in full: numbers, times and the start 1.5 s before the trigger.
  auto list = NewNode<TRecorderInfoList>();
  // One line ends in CR LF and the other in LF alone, and both must be read. The repeated number
  // 12 gives a second entry; the list does not merge duplicates.
  TTxtStream strm(full + "\r\n" + full + "\n");
  LoadRzkListFromStream(*list, false, false, 'R', "A:\\R_FAULT\\", strm);
  ASSERT_EQ(list->ChildCount(), 2u);
  const TRecorderInfoItem* it = list->GetItem(0);
  EXPECT_EQ(it->ID, 12);
  EXPECT_FALSE(it->Ack);
  EXPECT_EQ(it->FileSize, 123456);
  EXPECT_DOUBLE_EQ(it->TimeRej, 1.5);
  EXPECT_DOUBLE_EQ(it->WzwTime, At(2009, 1, 15, 12, 34, 56, 250));
  // 56.250 s less 1.5 s is 54.750 s. Comparing the text also covers the rounding of the day
  // fraction to whole milliseconds.
  EXPECT_EQ(HxDateTimeToStr(it->StartTime), "2009.01.15 12:34:54.750");
}

TEST_F(MrlnLists, FolderListingLines) {
  struct Case {
    std::string Line;
    bool Day;
  } cases[] = {
      {"20090115          K          0 2009-01-15 00:00:00", true},
      {"20090115     xxxxxK", true},
      {"20090115          F          0 2009-01-15 00:00:00", false},  // a file
      {"2009011x          K", false},
      {"20090115 x        K", false},
      {"20090115    ", false},  // 12 characters
      {"", false},
  };
  // A day folder has eight digits at the front and a K as the 19th character. The second row shows
  // that characters 14 to 18 may hold anything, while the fifth is refused for an x in the tenth.
  for (const Case& c : cases) EXPECT_EQ(CheckDir(c.Line), c.Day) << c.Line;
}

TEST_F(MrlnLists, NamesAndContainers) {
  EXPECT_EQ(GetContener("FAULT"), cnrFAULT);
  EXPECT_EQ(GetContener("TRENDS"), cnrTRENDS);
  EXPECT_EQ(GetContener("STATE"), cnrSTATE);
  // Container names compare exactly, so lower case is as unknown as an empty name.
  EXPECT_EQ(GetContener("fault"), cnrUNKNOWN);
  EXPECT_EQ(GetContener(""), cnrUNKNOWN);
  EXPECT_EQ(GetContener("???"), cnrUNKNOWN + 0);  // the unknown row matches itself only
  EXPECT_EQ(MainIndexName(cnrTRENDS), "A:\\R_TRENDS\\LIST.TXT");
  EXPECT_EQ(TestIndexName(cnrSTATE), "A:\\R_STATE\\TEST\\LIST.TXT");

  // The file part starts after the last backslash, slash or colon, and a last part of one or two
  // dots counts as no file. The folder part ends with the last backslash only: in the fourth row
  // that is the one after A:, so the slashes behind it add nothing to the folder.
  struct Case {
    std::string Remote, File, Folder;
  } cases[] = {
      {"A:\\R_FAULT\\R00012.cfg", "R00012.cfg", "A:\\R_FAULT\\"},
      {"A:R00012.cfg", "R00012.cfg", ""},
      {"A:\\R_FAULT\\..\\..", "", "A:\\R_FAULT\\..\\"},
      {"A:\\x/../../etc/passwd", "passwd", "A:\\"},
      {"..", "", ""},
      {"A:\\R_FAULT\\.", "", "A:\\R_FAULT\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RemoteFilePart(c.Remote), c.File) << c.Remote;
    EXPECT_EQ(RemoteFolderPart(c.Remote), c.Folder) << c.Remote;
  }
  EXPECT_EQ(ChangeExt("A:\\R_FAULT\\R00012.cfg", ".dat"), "A:\\R_FAULT\\R00012.dat");
  // The dot in the folder a.b is not an extension; the file has none, so the new one is appended.
  EXPECT_EQ(ChangeExt("/tmp/a.b/file", ".inf"), "/tmp/a.b/file.inf");
}

TEST_F(MrlnLists, TextsOfTheDeviceLogic) {
  InitThreadUnitTexts();
  InitThreadUnitTexts();  // once per dictionary
  TXLangGroup* g = GlobDictionary().Find("ThreadUnit");
  ASSERT_NE(g, nullptr);
  // The positions below are pinned as well as the count: a text inserted in the middle shifts
  // those after it and must be matched here.
  EXPECT_EQ(g->ChildCount(), 188u);
  EXPECT_EQ(g->GetItem(0)->XName(), "KEY_OK");
  EXPECT_EQ(g->GetItem(158)->XName(), "KEY_CFG_EQ");
  EXPECT_EQ(g->GetItem(160)->XName(), "KEY_EVENT_CODE");
  EXPECT_EQ(g->GetItem(161)->XName(), "KEY_FW_MISSING_FILE");
  EXPECT_EQ(g->GetItem(180)->XName(), "KEY_DEVDEF_MRLN");  // the device-type descriptions last
  EXPECT_EQ(ThreadText("KEY_DEV_TYPE"), "Typ");  // the first of the two
  EXPECT_EQ(ThreadText("KEY_ERROR_NUMBER"), "Błąd nr ");
  // Every key the logic uses has its text.
  EXPECT_EQ(ThreadText("KEY_REMOTE_FILE_SIZE"), "Rozmiar pliku zdalnego: ");
  EXPECT_EQ(ThreadText("KEY_MISSING_FILE"), "Brak pliku");
  EXPECT_EQ(ThreadText("KEY_VERSION"), "Wersja");
}

// Index files as a damaged disk may give them: any bytes, any field count. Reading them
// never throws and keeps only lines with a valid flag.
TEST_F(MrlnLists, DamagedIndexFiles) {
  // The fixed seed makes the same 200 files in each run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed] {
    // Unsigned arithmetic wraps by definition. The low bits of such a generator repeat quickly, so
    // the result takes 15 bits from the upper half, 0 to 32767.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  // The mix aims at separators, quotes, a byte that is not valid UTF-8, impossible dates and
  // numbers too large for 32 bits. The longest piece has 23 characters and with its terminator
  // just fills the 24.
  const char pieces[][24] = {"1", "0", ";", ";;", "2009-01-15 12:34:56.250", "\r\n", "\n", "-5", "99999999999",
                             "1.5e308", "nan", "\"", "'", "\xff", " ", "2009-13-45 99:99:99"};
  for (int file = 0; file < 200; ++file) {
    std::string text;
    // The count is drawn once, 0 to 199 pieces, so an empty file can occur too.
    for (int i = 0, n = static_cast<int>(next() % 200); i < n; ++i) text += pieces[next() % std::size(pieces)];
    auto list = NewNode<TRecorderInfoList>();
    TTxtStream strm(text);
    ASSERT_NO_THROW(LoadRzkListFromStream(*list, false, file % 2 == 0, 'R', "A:\\R_FAULT\\", strm)) << text;
    TCmdParser reply;
    ASSERT_NO_THROW(reply.SetOutStr(*list));  // the answer as the host gets it
    for (size_t i = 0; i < list->ChildCount(); ++i) {
      const TRecorderInfoItem* it = list->GetItem(i);
      // The start is the trigger time less this value, so 1.5e308 or nan taken over as read would
      // spoil the start checked next.
      EXPECT_TRUE(std::isfinite(it->TimeRej));
      EXPECT_LT(std::fabs(it->StartTime), 2958466.0);
      // rfind from position 0 is a starts-with test: a name is either missing or lies below the
      // folder given to the loader.
      EXPECT_TRUE(it->RmtName.empty() || it->RmtName.rfind("A:\\R_FAULT\\", 0) == 0);
    }
  }
}
