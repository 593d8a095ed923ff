// A repeated recordings list answer: the items it leaves as they were are not marked
// for drawing, those it changes (or brings) are, so the window redraws only them.
#include <gtest/gtest.h>

#include "FakeDeviceInterf.h"
#include "Language.h"
#include "RzkList.h"
#include "XmlTools.h"

using namespace corvanta;

namespace {

// Feeds hand-built XML answers to one recordings list and checks which items each update marks as
// changed. Answer builds and parses the XML, UpdateFromInfo merges it into the list, and
// ChangedIds reads the marks and clears them. The clearing ties the steps together: each check
// sees only what the latest update marked, so the updates must run in the order written.
class RecordingsRepeatTest : public ::testing::Test {
protected:
  void SetUp() override {
    XmlRegister<TRecorderInfoList>(raERROR);
    XmlRegister<TRecorderInfoItem>(raERROR);
    InitRzkList();
  }
  // An answer with one item per entry: ID and its further attributes.
  static std::unique_ptr<TRecorderInfoList> Answer(const std::vector<std::pair<int, std::string>>& Items) {
    std::string xml = "<RZK_INFO_LIST>";
    for (const auto& [id, attrs] : Items)
      xml += "<RZK_INFO_ITEM ID=\"" + std::to_string(id) + "\" RMT_NAME=\"\\F\\r" + std::to_string(id) + "\" " +
             attrs + "/>";
    auto list = NewNode<TRecorderInfoList>();
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value; the list is returned even after a failed load.
    EXPECT_TRUE(list->LoadFromStr(xml + "</RZK_INFO_LIST>"));
    return list;
  }
  static std::vector<int> ChangedIds(TRzkItemList& L) {
    std::vector<int> ids;
    for (size_t i = 0; i < L.Count(); ++i)
      if (L.Items(i)->Changed) ids.push_back(L.Items(i)->ID);
    for (size_t i = 0; i < L.Count(); ++i) L.Items(i)->Changed = false;  // as the window draws them
    return ids;
  }

  TScopedRegNodeList Registry;
  TScopedDictionary Dict;
  apptest::TFakeDevice Device;
};

TEST_F(RecordingsRepeatTest, OnlyNewAndChangedItemsAreMarkedForDrawing) {
  TRzkItemList list(&Device, "FAULT");
  const std::vector<std::pair<int, std::string>> base = {
      {1, "ACK=\"0\" REASON=\"a\""}, {2, "LENGTH=\"1.5\""}, {3, "REASONCODE=\"5\""}, {4, "FILE_SIZE=\"10\""}};
  list.UpdateFromInfo(true, *Answer(base));
  EXPECT_EQ(ChangedIds(list), (std::vector<int>{1, 2, 3, 4}));
  list.UpdateFromInfo(true, *Answer(base));
  EXPECT_EQ(ChangedIds(list), std::vector<int>{});
  // Item 3 came with REASONCODE="5" and no REASON, so its text is built from the code.
  EXPECT_EQ(list.FindItem(false, 3)->Reason, "Kod=5");

  struct {
    const char* Case;
    std::vector<std::pair<int, std::string>> Items;
    std::vector<int> Changed;
  } cases[] = {
      {"acknowledged", {{1, "ACK=\"1\" REASON=\"a\""}, base[1], base[2], base[3]}, {1}},
      {"length", {{1, "ACK=\"1\" REASON=\"a\""}, {2, "LENGTH=\"2\""}, base[2], base[3]}, {2}},
      {"reason text replaces its code", {{1, "ACK=\"1\" REASON=\"a\""}, {2, "LENGTH=\"2\""}, {3, "REASON=\"b\""}, base[3]},
       {3}},
      {"one gone, one new", {{1, "ACK=\"1\" REASON=\"a\""}, {2, "LENGTH=\"2\""}, {3, "REASON=\"b\""}, {9, ""}}, {9}},
  };
  // Each row repeats the changes of the rows before it, so only its own difference counts: row two
  // still has ACK="1" for item 1 but expects just {2}.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    list.UpdateFromInfo(true, *Answer(c.Items));
    EXPECT_EQ(ChangedIds(list), c.Changed);
  }
  // Item 4 left and item 9 came, so the count stays at four: 1, 2, 3 and 9.
  EXPECT_EQ(list.Count(), 4u);
  EXPECT_EQ(list.FindItem(false, 4), nullptr);
  EXPECT_TRUE(list.FindItem(false, 1)->Ack);
  EXPECT_EQ(list.FindItem(false, 2)->Length, 2.0);
  EXPECT_EQ(list.FindItem(false, 3)->Reason, "b");
}

}  // namespace
