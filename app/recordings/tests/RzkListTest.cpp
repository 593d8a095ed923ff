// What the recordings window shows, as tables of device answers: updating the items,
// archive days, row texts, sort order and status texts.
#include <gtest/gtest.h>

#include "CommaLocale.h"
#include "FakeDeviceInterf.h"
#include "Language.h"
#include "RzkList.h"
#include "XmlTools.h"

using namespace corvanta;

namespace {

// Each test turns a device answer into XML text, parses it with Answer, feeds it to a list through
// UpdateFromInfo and reads the result back as the texts a row shows. GoogleTest builds a new
// fixture per test, so node registrations and items start afresh every time.
class RzkListTest : public ::testing::Test {
protected:
  void SetUp() override {
    XmlRegister<TRecorderInfoList>(raERROR);
    XmlRegister<TRecorderInfoItem>(raERROR);
    XmlRegister<TRecorderArchiwFolderList>(raERROR);
    XmlRegister<TRecorderArchiwFolderItem>(raERROR);
    InitRzkList();
  }
  // An RZK_INFO_LIST answer with the given items ("ID|RMT_NAME|extra attributes").
  std::unique_ptr<TRecorderInfoList> Answer(const std::vector<std::string>& Items, const std::string& Day = "") {
    // The archive attributes appear only with a Day: "D1" gives ARCHIW="1" ARCHIWPATH="D1", while
    // an empty Day gives an answer about the current recordings.
    std::string xml = "<RZK_INFO_LIST" + std::string(Day.empty() ? "" : " ARCHIW=\"1\" ARCHIWPATH=\"" + Day + "\"") + ">";
    for (const std::string& i : Items) {
      // With a single bar, as in "1|\FAULT\a", bar2 is npos and the length bar2 - bar - 1 is huge;
      // substr clamps it, so the rest of the text becomes RMT_NAME. Nothing is escaped here, so
      // items must carry XML entities themselves, such as &gt;.
      size_t bar = i.find('|'), bar2 = i.find('|', bar + 1);
      xml += "<RZK_INFO_ITEM ID=\"" + i.substr(0, bar) + "\" RMT_NAME=\"" + i.substr(bar + 1, bar2 - bar - 1) + "\" " +
             (bar2 == std::string::npos ? "" : i.substr(bar2 + 1)) + "/>";
    }
    xml += "</RZK_INFO_LIST>";
    auto list = NewNode<TRecorderInfoList>();
    // EXPECT and not ASSERT, because ASSERT macros return without a value and this function
    // returns the list.
    EXPECT_TRUE(list->LoadFromStr(xml)) << xml;
    return list;
  }
  std::vector<std::string> Ids(const TRzkItemList& L) {
    std::vector<std::string> r;
    // Column 0 carries the test mark as well as the number, so a test recording reads "5T".
    for (size_t i = 0; i < L.Count(); ++i) r.push_back(RzkRowTexts(*L.Items(i))[0]);
    return r;
  }

  // Members are built before SetUp runs and outlive the locals of a test body, so lists may keep
  // the address of Device.
  TScopedRegNodeList Registry;
  TScopedDictionary Dict;
  apptest::TFakeDevice Device;
};

TEST_F(RzkListTest, ListAnswersUpdateInPlaceAndDropWhatTheDeviceNoLongerHas) {
  TRzkItemList current(&Device, "FAULT");
  current.UpdateFromInfo(true, *Answer({"1|\\FAULT\\a", "2|\\FAULT\\b", "5|\\fault\\TeSt\\c"}));
  EXPECT_EQ(Ids(current), (std::vector<std::string>{"1", "2", "5T"}));
  // The pointer is compared and read after the next answer, so that update has to change item 2 in
  // place; recreating it would leave keep dangling.
  TRzkItem* keep = current.FindItem(false, 2);
  current.UpdateFromInfo(true, *Answer({"2|\\FAULT\\b|ACK=\"1\"", "5|\\fault\\TeSt\\c", "7|\\FAULT\\d"}));
  EXPECT_EQ(Ids(current), (std::vector<std::string>{"2", "5T", "7"}));
  EXPECT_EQ(current.FindItem(false, 2), keep);
  EXPECT_TRUE(keep->Ack);
  // An archive answer never touches the current items.
  TRzkItemList archive(&Device, "FAULT");
  archive.UpdateFromInfo(false, *Answer({"9|\\ARCH\\x"}, "D1"));
  EXPECT_EQ(current.Count(), 3u);
}

TEST_F(RzkListTest, TwoAnswersForOneDayReplaceOnlyThatDay) {
  TRzkItemList archive(&Device, "FAULT");
  archive.UpdateFromInfo(false, *Answer({"1|\\A\\1", "2|\\A\\2"}, "D1"));
  archive.UpdateFromInfo(false, *Answer({"3|\\A\\3"}, "D2"));
  archive.DeleteArchivePath("D1");
  // The false flag only adds, so items 1 and 2 have to leave through DeleteArchivePath first. The
  // new item of D1 goes to the end, after 3.
  archive.UpdateFromInfo(false, *Answer({"4|\\A\\4"}, "D1"));
  EXPECT_EQ(Ids(archive), (std::vector<std::string>{"3", "4"}));
  EXPECT_EQ(archive.FindItem(false, 4, "D1")->ArchivePath, "D1");
  // Days number their recordings on their own: equal IDs of two days are two items.
  archive.UpdateFromInfo(false, *Answer({"3|\\B\\3"}, "D3"));
  EXPECT_EQ(Ids(archive), (std::vector<std::string>{"3", "4", "3"}));
  EXPECT_EQ(archive.FindItem(false, 3, "D2")->RemoteName, "\\A\\3");
  EXPECT_EQ(archive.FindItem(false, 3, "D3")->RemoteName, "\\B\\3");
  // Without a day the search does not fall back to archive items, although two of them have ID 3.
  EXPECT_EQ(archive.FindItem(false, 3), nullptr);
  // A day's answer that drops what its day no longer holds leaves the other days' items.
  TRzkItem* kept = archive.FindItem(false, 3, "D2");
  // The true flag drops missing items only within the answer's own day: 4 goes, both items 3 stay.
  archive.UpdateFromInfo(true, *Answer({"5|\\A\\5"}, "D1"));
  EXPECT_EQ(Ids(archive), (std::vector<std::string>{"3", "3", "5"}));
  EXPECT_EQ(archive.FindItem(false, 3, "D2"), kept);
  EXPECT_EQ(archive.FindItem(false, 4, "D1"), nullptr);
}

TEST_F(RzkListTest, RowTextsOfAnItem) {
  TRzkItemList l(&Device, "FAULT");
  // The empty REASON makes the row fall back to "Kod=5"; item 6 has the same code but shows its
  // own text. 2560 bytes are 2560 / 1024 = 2.50 kB.
  l.UpdateFromInfo(true, *Answer({"5|\\rec\\test\\r5.cfg|REASON=\"\" REASONCODE=\"5\" FILE_SIZE=\"2560\" LENGTH=\"1.5\" "
                                  "PRIORITY=\"3\" WZW_TIME=\"2024.01.02 03:04:05.006\"",
                                  "6|\\rec\\r6.cfg|REASON=\"U1&gt;\" REASONCODE=\"5\" ACK=\"1\""}));
  EXPECT_EQ(RzkRowTexts(*l.Items(0)),
            (std::vector<std::string>{"5T", "TAK", "2024.01.02 03:04:05.006", LocaleDecimals("1.5"), "Kod=5", "3", "Nie", "",
                                      LocaleDecimals("2.50 kB"), "\\rec\\test\\r5.cfg"}));
  std::vector<std::string> six = RzkRowTexts(*l.Items(1));
  EXPECT_EQ(six[0], "6");
  EXPECT_EQ(six[1], "");
  EXPECT_EQ(six[3], "-");
  EXPECT_EQ(six[4], "U1>");
  EXPECT_EQ(six[6], "Tak");
}

TEST_F(RzkListTest, LengthsShowWholeMilliseconds) {
  // Lengths round to three decimals without trailing zeros: 2.0016 gives 2.002. Below a
  // millisecond that would leave 0, so significant digits are kept instead: 5 / 15360 = 0.00032552
  // gives 0.000326.
  const std::pair<double, const char*> cases[] = {
      {100.0 / 3000, "0.033"}, {1.5, "1.5"}, {1, "1"}, {2.0004, "2"}, {2.0016, "2.002"}, {0, "-"}, {0.0004, "0.0004"}, {5 / 15360.0, "0.000326"},
  };
  for (const auto& [seconds, text] : cases) {
    TRzkItem item;
    item.Length = seconds;
    EXPECT_EQ(RzkRowTexts(item)[3], LocaleDecimals(text)) << seconds;
  }
  // With false as second argument zero is written as "0", not as the dash a row shows.
  EXPECT_EQ(RzkLengthText(0, false), "0");
}

TEST_F(RzkListTest, EachColumnSortsByItsKeyAndLpDoesNothing) {
  TRzkItem a, b;
  a.ID = 1, b.ID = 2;
  a.Test = false, b.Test = true;
  a.TriggerTime = 2, b.TriggerTime = 1;
  a.Length = 5, b.Length = 1;  // a is longer but smaller on disk
  a.FileSize = 10, b.FileSize = 20;
  a.Reason = "b", b.Reason = "a";
  // Equal on purpose, so that column 6 checks a tie.
  a.Priority = 1, b.Priority = 1;
  a.AckTime = 1, b.AckTime = 2;
  a.RemoteName = "x", b.RemoteName = "y";
  // Column numbers are one higher than the indexes of RzkRowTexts, as 0 is the row number: length
  // is text 3 but column 4. Column 11 lies past the last one and compares as equal.
  struct {
    int Column;
    int Expected;
  } cases[] = {{0, 0}, {1, -1}, {2, -1}, {3, 1}, {4, 1}, {5, 1}, {6, 0}, {7, -1}, {8, -1}, {9, -1}, {10, -1}, {11, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(RzkCompare(c.Column, false, a, b), c.Expected) << c.Column;
    // Descending order negates the result, so a tie must stay 0 both ways.
    EXPECT_EQ(RzkCompare(c.Column, true, a, b), -c.Expected) << c.Column;
  }
}

TEST_F(RzkListTest, ArchiveDaysColoursAndStatusPanels) {
  auto folders = NewNode<TRecorderArchiwFolderList>();
  ASSERT_TRUE(folders->LoadFromStr("<RZK_ARCH_FOLDER_LIST><RZK_ARCH_FOLDER_ITEM PATH=\"D1\" CAPTION=\"2024-01-01\"/>"
                                   "<RZK_ARCH_FOLDER_ITEM PATH=\"D2\" CAPTION=\"2024-01-02\"/>"
                                   "<RZK_ARCH_FOLDER_ITEM PATH=\"D3\" CAPTION=\"2024-01-03\"/></RZK_ARCH_FOLDER_LIST>"));
  TArchiwFolderList days;
  days.LoadFolders(*folders);
  // ASSERT stops the test here, since the lines below index Items up to 2.
  ASSERT_EQ(days.Items.size(), 3u);
  EXPECT_EQ(days.Items[1].Caption, "2024-01-02");
  // The marks give each day a different state: D1 shown, D2 untouched, D3 shown and loaded.
  // AssignColours runs after them because it derives the colours from these states.
  days.MarkShown("D1");
  days.MarkShown("D3");
  days.MarkLoaded("D3");
  EXPECT_FALSE(days.IsShown("D2"));
  EXPECT_FALSE(days.IsShown("none"));
  days.AssignColours();
  EXPECT_EQ(days.Items[0].Color, 0xFFF0FF);
  EXPECT_EQ(days.Items[1].Color, 0xFFFFFF);
  EXPECT_EQ(days.Items[2].Color, 0xF0FFFF);

  // The second and third cases share their first two flags, so the later flags decide between
  // "Trwa zapis..." and "Zablokowany".
  struct {
    TRzkState State;
    const char *P1, *P2, *P3;
    int32_t C1;
  } cases[] = {{{true, false, true, false, true, false}, "Gotowy", "Nie zablokowany", "Tryb NORMAL", 0x008000},
               {{true, true, false, false, false, false}, "Trwa zapis...", "", "", 0x00FF00},
               {{true, true, true, true, true, true}, "Zablokowany", "Zablokowany", "Tryb TEST", 0x0000FF},
               {{false, false, false, false, false, false}, "", "", "", 0x808080}};
  for (const auto& c : cases) {
    auto p = RzkStatusPanels(c.State);
    EXPECT_EQ(p[0].Text, c.P1);
    EXPECT_EQ(p[0].Color, c.C1);
    EXPECT_EQ(p[1].Text, c.P2);
    EXPECT_EQ(p[2].Text, c.P3);
  }
}

}  // namespace
