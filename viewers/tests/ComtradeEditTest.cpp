// The recording editor's decisions without widgets: rows, deleting with the
// questions' answers, moving within a list, writing back the channel panel.
#include <gtest/gtest.h>

#include "ComtradeEdit.h"
#include "Language.h"
#include "ViewerTestSupport.h"

namespace corvanta {
namespace {

using viewtest::MakeRecording;

// Checks the channel editing behind the recording editor's window without creating a widget. Each
// fixture test starts from a fresh recording of three analog and two digital channels, changes it
// through the editor or the panel writer, and reads the result back as rows or descriptor fields.
// Callbacks with prepared answers take the place of the questions to the user. The text tests at
// the end do without this setup.
class ChannelEdit : public testing::Test {
protected:
  void SetUp() override {
    c = MakeRecording({{"U1"}, {"U2"}, {"U3"}});
    viewtest::AddDigital(*c, "D1", true);
    viewtest::AddDigital(*c, "D2", false);
    c->OnDrawComtrade = [this](TComtrade*) { ++redraws; };
  }
  // Goes through ChannelRows, which puts analog channels before digital ones, so one comparison
  // covers the order of both lists.
  std::vector<std::string> Names() const {
    std::vector<std::string> n;
    for (const TChannelRow& r : ChannelRows(*c, '.')) n.push_back(r.Columns[0]);
    return n;
  }
  std::unique_ptr<TComtradeEx> c;
  int redraws = 0;
  // Declared after the recording and so destroyed before it, along with the deleted channels it
  // still keeps.
  TChannelEditor editor;
};

TEST_F(ChannelEdit, Rows) {
  TAnalogDescr* u2 = c->AnList().GetItem(1);
  u2->SetOpis("opis");
  u2->Primary = 110000;
  u2->Secondary = 100;
  u2->SetVisible(false);
  std::vector<TChannelRow> rows = ChannelRows(*c, ',');
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1].Caption, "A2");
  EXPECT_EQ(rows[1].Columns, (std::vector<std::string>{"U2", "opis", "V", "110000", "100"}));
  EXPECT_FALSE(rows[1].Visible);
  EXPECT_TRUE(rows[1].Analog);
  // Digital captions count from 1 again: the fourth row is C1, not C4. Its two columns are name
  // and description, with no unit or ranges.
  EXPECT_EQ(rows[3].Caption, "C1");
  EXPECT_EQ(rows[3].Columns, (std::vector<std::string>{"D1", ""}));
  EXPECT_FALSE(rows[4].Analog);
  EXPECT_EQ(rows[4].Channel, c->CyfList().GetItem(1));
  c->AnList().GetItem(0)->Primary = 0.5;
  EXPECT_EQ(ChannelRows(*c, ',')[0].Columns[3], "0,5");
}

TEST_F(ChannelEdit, DeleteAnsweredNoThenYesToAll) {
  std::vector<TSygDescr*> selected = {c->AnList().GetItem(0), c->AnList().GetItem(1), c->AnList().GetItem(2)};
  std::vector<std::string> asked;
  // U3 is asked about first and stays, U2 goes with Yes to all, and U1 then goes without a
  // question, which makes two deletions. A third question would make at() throw and fail the test.
  std::vector<TDeleteAnswer> answers = {TDeleteAnswer::No, TDeleteAnswer::YesToAll};
  int n = editor.DeleteChannels(*c, selected, [&](const std::string& name) {
    asked.push_back(name);
    return answers.at(asked.size() - 1);
  });
  EXPECT_EQ(n, 2);
  EXPECT_EQ(asked, (std::vector<std::string>{"U3", "U2"}));  // last row first, one question after Yes to all
  EXPECT_EQ(Names(), (std::vector<std::string>{"U3", "D1", "D2"}));
  EXPECT_EQ(editor.DeletedCount(), 2u);
  // The deleted channels live on with the editor.
  EXPECT_EQ(selected[0]->Name(), "U1");
}

TEST_F(ChannelEdit, DeleteStopsAtCancelAndRedrawsWhileAsking) {
  std::vector<TSygDescr*> selected = {c->AnList().GetItem(0), c->CyfList().GetItem(0), c->CyfList().GetItem(1)};
  // The walk runs backwards over both classes: D2 is deleted, Cancel at D1 ends it, and U1 is
  // never asked about. The deletion made before Cancel stands.
  std::vector<TDeleteAnswer> answers = {TDeleteAnswer::Yes, TDeleteAnswer::Cancel};
  size_t i = 0;
  EXPECT_EQ(editor.DeleteChannels(*c, selected, [&](const std::string&) { return answers.at(i++); }), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"U1", "U2", "U3", "D1"}));
  EXPECT_EQ(redraws, 1);
}

TEST_F(ChannelEdit, DropWithinOneClassMovesTheChannel) {
  TSygDescr* u3 = c->AnList().GetItem(2);
  EXPECT_TRUE(editor.Move(*c, u3, c->AnList().GetItem(0)));
  EXPECT_EQ(Names(), (std::vector<std::string>{"U3", "U1", "U2", "D1", "D2"}));
  // The moved channel takes the target's index in either direction: dropped on the first it lands
  // before it, dropped on the last it lands after it.
  EXPECT_TRUE(editor.Move(*c, c->AnList().GetItem(0), c->AnList().GetItem(2)));
  EXPECT_EQ(Names(), (std::vector<std::string>{"U1", "U2", "U3", "D1", "D2"}));
  EXPECT_TRUE(editor.Move(*c, c->CyfList().GetItem(1), c->CyfList().GetItem(0)));
  EXPECT_EQ(Names(), (std::vector<std::string>{"U1", "U2", "U3", "D2", "D1"}));
  EXPECT_FALSE(TChannelEditor::CanDrop(*c, c->AnList().GetItem(0), c->CyfList().GetItem(0)));
  EXPECT_FALSE(editor.Move(*c, c->AnList().GetItem(0), c->CyfList().GetItem(0)));
  EXPECT_EQ(Names(), (std::vector<std::string>{"U1", "U2", "U3", "D2", "D1"}));
  // The list must still own its channels after the moves, or nothing would free them with it.
  EXPECT_TRUE(c->AnList().OwnsObjects());
}

TEST_F(ChannelEdit, PanelWritesInOrderAndRangeErrorsLast) {
  TAnalogDescr* a = c->AnList().GetItem(0);
  TChannelPanelTexts t{std::string(70, 'n'), "opis, nowy", 0x123456, 0x654321, "kV", "7", "abc"};
  a->PS = svPrimary;  // the secondary range is the editable one
  // There is no rollback: "abc" throws only after name, description, colours and unit are written,
  // and those stay changed. The 70-character name is cut to 64, and the comma in the description
  // becomes a dot.
  EXPECT_THROW(WriteChannelPanel(*a, t, '.'), EConvertError);
  EXPECT_EQ(a->Name(), std::string(64, 'n'));
  EXPECT_EQ(a->Opis(), "opis. nowy");
  EXPECT_EQ(a->PenColor, 0x123456u);
  EXPECT_EQ(a->BkColor(), 0x654321u);
  EXPECT_EQ(a->Units(), "kV");
  EXPECT_EQ(a->Primary, 1);
  t.SecondaryRange = "2,5";
  WriteChannelPanel(*a, t, ',');
  EXPECT_EQ(a->Secondary, 2.5);
  EXPECT_EQ(a->Primary, 1);
  // Switching the side makes the primary range the editable one, so the "7" ignored by both calls
  // above is now stored.
  a->PS = svSecoundary;
  WriteChannelPanel(*a, t, ',');
  EXPECT_EQ(a->Primary, 7);
  // A digital channel takes name, description and colours only.
  TCyfrDescr* d = c->CyfList().GetItem(0);
  WriteChannelPanel(*d, t, '.');
  EXPECT_EQ(d->PenColor, 0x123456u);
}

TEST(ComtradeEditTexts, LinesBreakAtEveryCrAndLf) {
  // CR and LF each end a line, so a CR LF pair leaves an empty line between "a" and "b".
  EXPECT_EQ(BreakLines("a\r\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(BreakLines("a\rb\nc"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(BreakLines(""), (std::vector<std::string>{""}));
  EXPECT_EQ(BreakLines("a\r"), (std::vector<std::string>{"a", ""}));
}

TEST(ComtradeEditTexts, LanguageGroupAndTabCaption) {
  TScopedDictionary dict;
  InitComtradeEditUnit();
  AddComtradeEditLanguageGroup();  // a second time keeps the one group
  EXPECT_EQ(dict.Dictionary().ChildCount(), 1u);
  EXPECT_EQ(CeText("TXS_006"), "Źle wprowadzona nazwa sygnału dla wejścia");
  // The double space belongs to the expected text.
  EXPECT_EQ(CeText("TXT_035"), "Wymuszaj  opis sygnału");
  EXPECT_EQ(CeText("TXT_042"), "Sygnał \"%s\" już istnieje. Zmień nazwę.");
  auto c = MakeRecording({{"U1"}});
  EXPECT_EQ(DeviceTabCaption(*c), " REJ1: Stacja");
}

}  // namespace
}  // namespace corvanta
