// The data sheet of a settings group: its cells for small trees, the edit rule of its
// cells, the XML copy of a range; then the value grid that shows it (selection by
// mouse, pick list, colours) and the panel's data-sheet view (clipboard, widths).
#include <fstream>
#include <set>
#include <sstream>

#include <QAbstractItemView>
#include <QAccessible>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidget>

#include "Language.h"
#include "QvPropEdit.h"
#include "QvTestSupport.h"
#include "ScriptedDialogService.h"
#include "SettingsTools.h"
#include "SheetCells.h"
#include "TempFolder.h"
#include "XCfgCpxBox.h"
#include "XObject.h"

using namespace corvanta;

namespace {

using TTable = std::vector<std::vector<std::string>>;

// The trees below are UTF-8 documents.
std::string Utf8Document(const std::string& Xml) {
  // The byte order mark and the declaration both say UTF-8, which the Polish descriptions in the
  // trees need. The hex escape ends at "<" because that is not a hex digit.
  return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n" + Xml;
}

// Stands in for the sheet's owner: messages are kept for the tests to read, and a setting put into
// Listed makes its cell count as modified even though its value is unchanged.
struct TOwner : ISheetOwner {
  void SheetMsg(const std::string& Text) override { Messages.push_back(Text); }
  bool IsListed(const TSttObject* Object) const override { return Listed.count(Object) > 0; }
  std::vector<std::string> Messages;
  std::set<const TSttObject*> Listed;
};

// The cells of a sheet point at settings of Tree, so a sheet is good only until the next Load.
// Members are destroyed in reverse order: Owner and Tree go first, while the dictionary and the
// node registration still stand.
class DataSheetTest : public testing::Test {
protected:
  void SetUp() override {
    InitXObject();
    InitSettingsTools();
    InitXCfgCpxBox();
  }
  // Replaces the tree and frees the one before it, so references and cells taken from an earlier
  // Load end here. A failed load is only recorded, with the XML in the message, and the test goes
  // on with whatever tree there is.
  TSettGroup& Load(const std::string& Xml) {
    Tree = NewNode<TSettGroup>(nullptr, "GROUP");
    std::istringstream in(Utf8Document(Xml));
    EXPECT_TRUE(Tree->LoadFromStream(in)) << Xml;
    return *Tree;
  }
  // The path begins with the name of the root group, as in Root\G\S1\X, unlike FindGroup("G"),
  // which starts below the root.
  TSettItem* Sett(const char* Path) { return Tree->GetSetting(Path); }

  TScopedRegNodeList Nodes;
  TScopedDictionary Dictionary;
  std::unique_ptr<TSettGroup> Tree;
  TOwner Owner;
};

// Sub-groups share the columns of their depth, one row each.
const char* kTwoSubGroups = R"(<GROUP NAME="Root">
  <GROUP NAME="G" DESCR="Grupa">
    <ITEM NAME="a" DESCR="Pierwsza" TYPE="INT" VALUE="1"/>
    <ITEM NAME="b" TYPE="BOOL" VALUE="1"/>
    <ITEM NAME="h" TYPE="INT" VALUE="1" IS_VISIBLE="0"/>
    <GROUP NAME="S1" DESCR="Jeden">
      <ITEM NAME="X" DESCR="Iks" TYPE="INT" VALUE="10"/>
      <ITEM NAME="Y" DESCR="Igrek" TYPE="FLOAT" PREC="2" VALUE="1.5"/>
    </GROUP>
    <GROUP NAME="S2" DESCR="Dwa">
      <ITEM NAME="X" DESCR="Iks" TYPE="INT" VALUE="20"/>
      <ITEM NAME="Z" DESCR="Zet" TYPE="SELECT" ITEMS="A|B|C" ITEMDESCR="Alfa|Beta|Gamma" VALUE="C"/>
    </GROUP>
  </GROUP>
</GROUP>)";

// A group without settings shares the row of its first sub-group; a trailing empty
// group has no row and so no title.
const char* kEmptyGroups = R"(<GROUP NAME="Root">
  <GROUP NAME="G" DESCR="Grupa">
    <GROUP NAME="E" DESCR="Pusta">
      <GROUP NAME="F" DESCR="Pełna">
        <ITEM NAME="q" DESCR="Ku" TYPE="STR" VALUE="tekst"/>
      </GROUP>
    </GROUP>
    <GROUP NAME="T" DESCR="Ostatnia"/>
  </GROUP>
</GROUP>)";

// The settings become columns 1 to 5 of row 1 in this order, and the tests address them by those
// numbers. Mode has twelve items so that its pick list is longer than the ten rows it shows, and
// Gain holds a text that is not a number.
const char* kKinds = R"(<GROUP NAME="Root">
  <GROUP NAME="G" DESCR="Grupa">
    <ITEM NAME="On" DESCR="Włączony" TYPE="BOOL" LOW_STR="wyłączony" HIGH_STR="włączony" VALUE="0"/>
    <ITEM NAME="Pass" DESCR="Hasło" TYPE="STR" IS_PASSWORD="1" VALUE="tajne" DEFVALUE="abc"/>
    <ITEM NAME="Level" DESCR="Poziom" TYPE="INT" MIN="0" MAX="100" VALUE="7"/>
    <ITEM NAME="Mode" DESCR="Tryb" TYPE="SELECT" ITEMS="M0|M1|M2|M3|M4|M5|M6|M7|M8|M9|M10|M11" VALUE="M2"/>
    <ITEM NAME="Gain" DESCR="Wzmocnienie" TYPE="FLOAT" VALUE="x"/>
  </GROUP>
</GROUP>)";

// Compares whole tables, header row included. In the first tree, h is hidden and gets no column, b
// has no description and is headed by its name, and the two X settings share column 4, while Y and
// Z each leave an empty cell in the other group's row.
TEST_F(DataSheetTest, CellsOfSmallTrees) {
  struct TCase {
    const char* Name;
    const char* Xml;
    TTable Cells;
    // Expected FixedCols: 1 once there is a row below the header, 0 when the sheet is the lone
    // "Nr" cell.
    int Fixed;
  };
  // Cells hold display texts, not stored values: the BOOL 1 reads TAK, 1.5 with PREC 2 reads 1.50,
  // and the SELECT value C reads Gamma. In the second tree the titles of E and F stand side by
  // side in row 1, next to F's setting.
  const TCase cases[] = {
      {"two sub-groups share X", kTwoSubGroups,
       {{"Nr", "Pierwsza", "b", "", "Iks", "Igrek", "Zet"},
        {"1", "1", "TAK", "", "", "", ""},
        {"2", "", "", "Jeden", "10", "1.50", ""},
        {"3", "", "", "Dwa", "20", "", "Gamma"}},
       1},
      {"empty groups", kEmptyGroups, {{"Nr", "", "", "Ku"}, {"1", "Pusta", "Pełna", "tekst"}}, 1},
      {"nothing at all", R"(<GROUP NAME="Root"><GROUP NAME="G"/></GROUP>)", {{"Nr"}}, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TDataSheet sheet = BuildDataSheet(*Load(c.Xml).FindGroup("G"), &Owner);
    EXPECT_EQ(sheet.Rows(), c.Cells);
    EXPECT_EQ(sheet.FixedCols, c.Fixed);
    // The sheet's path is in capitals although the root is named "Root".
    EXPECT_EQ(sheet.XPath, "ROOT\\G");
  }
}

// Level k has its title in column 2k, its value in column 2k+1 and its row at k+1; level 0 is the
// group shown and has no title. Levels 0 to 99 fit, so there are 1 + 100 rows and 1 + 1 + 99 * 2 =
// 200 columns.
TEST_F(DataSheetTest, DeepTreesAreShownDownToAHundredLevels) {
  Tree = NewNode<TSettGroup>(nullptr, "GROUP");
  TSettGroup* top = Tree->AddGroup("G");
  TSettGroup* g = top;
  for (int level = 0; level < 120; ++level) {
    // The setting goes in before g moves down, so the group titled L98 holds the value 99; these
    // two meet in the last row shown.
    g->AddIntSetting("v", "", level, 0);
    g = g->AddGroup("L" + std::to_string(level));
  }
  TDataSheet sheet = BuildDataSheet(*top, &Owner);
  // One row per level with its setting, one title and one value column per level.
  EXPECT_EQ(sheet.RowCount(), 101);
  // Stops the test when the width is wrong, since the lines below read columns 198 and 199.
  ASSERT_EQ(sheet.ColCount(), 200);
  EXPECT_EQ(sheet.Text(1, 1), "0");
  EXPECT_EQ(sheet.Text(198, 100), "L98");
  EXPECT_EQ(sheet.Text(199, 100), "99");
}

// Cell, Text and SetEditText take the column first and the row second. Row numbers and gaps in the
// table have no cell object, so Cell gives null for them; a title has one but refuses edits.
TEST_F(DataSheetTest, CellObjectsBindSettingsAndGroups) {
  TDataSheet sheet = BuildDataSheet(*Load(kTwoSubGroups).FindGroup("G"), &Owner);
  auto* x2 = dynamic_cast<TCellSettItem*>(sheet.Cell(4, 3));
  ASSERT_NE(x2, nullptr);
  EXPECT_EQ(x2->Sett(), Sett("Root\\G\\S2\\X"));
  EXPECT_EQ(x2->FCol, 4);
  EXPECT_EQ(x2->FRow, 3);
  EXPECT_EQ(x2->FEditKind, xmINT);
  auto* title = dynamic_cast<TCellSettGroup*>(sheet.Cell(3, 2));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->FKind, TCellKind::Title);
  EXPECT_FALSE(title->CanEdit());
  EXPECT_EQ(sheet.Cell(0, 1), nullptr);
  EXPECT_EQ(sheet.Cell(5, 3), nullptr);  // S2 has no Y
  EXPECT_FALSE(sheet.SetEditText(3, 2, "inna"));
  EXPECT_EQ(sheet.Text(3, 2), "Jeden");
  // The pick list offers the ITEMDESCR texts, not the stored values A, B and C.
  EXPECT_EQ(dynamic_cast<TCellSettItem*>(sheet.Cell(6, 3))->GetPickList(), (std::vector<std::string>{"Alfa", "Beta", "Gamma"}));
}

// A beginning of a word is enough: "wy" can only be "wyłączony" and stores 0, "t" stands for "tak"
// and stores 1. An empty or unknown text is refused and leaves the value as it was.
TEST_F(DataSheetTest, BoolCellsTakeDisplayAndYesNoWordsOnly) {
  struct TCase {
    const char* Typed;
    bool Accepted;
    const char* Value;
  };
  const TCase cases[] = {
      {"włączony", true, "1"}, {"wy", true, "0"}, {"tak", true, "1"}, {"t", true, "1"},
      {"ye", true, "1"},       {"no", true, "0"}, {"bzdura", false, "1"}, {"", false, "1"},
  };
  TDataSheet sheet = BuildDataSheet(*Load(kKinds).FindGroup("G"), &Owner);
  TSettItem* on = Sett("Root\\G\\On");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    // Each case starts from 1, so a 0 shows that the edit was stored. The value is set on the
    // setting directly, past the sheet, hence the refresh of the sheet's texts before the edit.
    on->FSetCurrValue("1");
    sheet.RefreshTexts();
    EXPECT_EQ(sheet.SetEditText(1, 1, c.Typed), c.Accepted);
    EXPECT_EQ(on->FGetCurrValue(), c.Value);
    // Whatever was typed, the cell shows the full display word afterwards. The std::string makes
    // this a comparison of texts, not of pointers.
    EXPECT_EQ(sheet.Text(1, 1), c.Value == std::string("1") ? "włączony" : "wyłączony");
  }
}

TEST_F(DataSheetTest, EditsAreCheckedAndPasswordsHidden) {
  Load(kKinds);
  // Makes sure that the current value is no number when the sheet is built, whatever the load made
  // of the attribute.
  Sett("Root\\G\\Gain")->FSetCurrValue("x");
  TDataSheet sheet = BuildDataSheet(*Tree->FindGroup("G"), &Owner);
  // The password shows as a mask, Mode has no ITEMDESCR and so shows the item itself, and Gain is
  // left empty.
  EXPECT_EQ(sheet.Rows()[1], (std::vector<std::string>{"1", "wyłączony", "****", "7", "M2", ""}));
  // A value that does not convert is reported and shown empty.
  ASSERT_EQ(Owner.Messages.size(), 1u);
  // The path in the message leaves out the root group.
  EXPECT_EQ(Owner.Messages[0], "Błąd dla nastawy \\G\\Gain Convert value error.");

  // The refusal holds at both levels: CanEdit keeps an editor from opening, and SetEditText turns
  // down a text that comes without one, as a paste does.
  EXPECT_FALSE(sheet.Cell(2, 1)->CanEdit());
  EXPECT_FALSE(sheet.SetEditText(2, 1, "nowe"));
  EXPECT_EQ(Sett("Root\\G\\Pass")->FGetCurrValue(), "tajne");

  // Letters never reach a number; a good value does.
  EXPECT_FALSE(sheet.SetEditText(3, 1, "abc"));
  EXPECT_EQ(Sett("Root\\G\\Level")->FGetCurrValue(), "7");
  EXPECT_EQ(sheet.Text(3, 1), "7");
  EXPECT_TRUE(sheet.SetEditText(3, 1, "42"));
  EXPECT_EQ(Sett("Root\\G\\Level")->FGetCurrValue(), "42");
  // A cell counts as modified for either of two reasons: its value differs from the loaded one (42
  // against 7), or the owner lists its setting. The owner is asked at the time of the call, so
  // Mode changes its answer without a rebuild of the sheet.
  EXPECT_TRUE(sheet.Cell(3, 1)->IsModified());
  EXPECT_FALSE(sheet.Cell(4, 1)->IsModified());
  Owner.Listed.insert(Sett("Root\\G\\Mode"));
  EXPECT_TRUE(sheet.Cell(4, 1)->IsModified());

  // A SELECT takes a shown text and stores its value.
  EXPECT_TRUE(sheet.SetEditText(4, 1, "M11"));
  EXPECT_EQ(Sett("Root\\G\\Mode")->FGetCurrValue(), "M11");
  EXPECT_FALSE(sheet.SetEditText(4, 1, "nic"));
  EXPECT_EQ(Sett("Root\\G\\Mode")->FGetCurrValue(), "M11");
}

// Dates and times are taken in the sheet as in the form: whole, and kept as typed.
TEST_F(DataSheetTest, DateAndTimeCellsTakeOnlyAWholeValue) {
  // The parts need their full width and must exist: 6/3/2024 lacks zeros, 31/02 is no day, and
  // 24:00:00 is past the last hour. A fraction of six digits is taken and one of seven refused;
  // DATE_TIME needs both its parts, seconds included.
  const char* tree = R"(<GROUP NAME="Root">
  <GROUP NAME="G" DESCR="Grupa">
    <ITEM NAME="Day" DESCR="Dzień" TYPE="DATE" VALUE="05/03/2024"/>
    <ITEM NAME="Hour" DESCR="Godzina" TYPE="TIME" VALUE="10:00:00"/>
    <ITEM NAME="When" DESCR="Chwila" TYPE="DATE_TIME" VALUE="05/03/2024,10:00:00.000000"/>
  </GROUP>
</GROUP>)";
  struct TCase {
    int Col;
    const char* Path;
    const char* Typed;
    const char* Stored;  // "" when refused
  } cases[] = {
      {1, "Root\\G\\Day", "06/03/2024", "06/03/2024"},
      {1, "Root\\G\\Day", "31/02/2024", ""},
      {1, "Root\\G\\Day", "6/3/2024", ""},
      {2, "Root\\G\\Hour", "12:34:56", "12:34:56"},
      {2, "Root\\G\\Hour", "12:34:56.123456", "12:34:56.123456"},
      {2, "Root\\G\\Hour", "12:3", ""},
      {2, "Root\\G\\Hour", "24:00:00", ""},
      {2, "Root\\G\\Hour", "12:34:56.1234567", ""},
      {3, "Root\\G\\When", "07/03/2024,08:15:00", "07/03/2024,08:15:00"},
      {3, "Root\\G\\When", "07/03/2024,08:15", ""},
      {3, "Root\\G\\When", "07/03/2024", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    // The tree is loaded anew for each case, so a refused text is compared with the loaded value
    // and not with what an earlier case stored.
    TDataSheet sheet = BuildDataSheet(*Load(tree).FindGroup("G"), &Owner);
    const std::string before = Sett(c.Path)->FGetCurrValue();
    // An empty Stored has the terminating zero as its first character and means that the text must
    // be refused.
    const bool taken = *c.Stored != 0;
    EXPECT_EQ(sheet.SetEditText(c.Col, 1, c.Typed), taken);
    EXPECT_EQ(Sett(c.Path)->FGetCurrValue(), taken ? std::string(c.Stored) : before);
  }
}

// The range runs row by row. Header cells have no object, so they are written with TYPE "None" and
// no OBJECT part; a value cell carries the XML of its setting.
TEST_F(DataSheetTest, SelectionToXmlMasksPasswords) {
  TDataSheet sheet = BuildDataSheet(*Load(kKinds).FindGroup("G"), &Owner);
  // The password must be masked in three places: the cell's text, VALUE and also DEFVALUE, whose
  // loaded text is "abc".
  const std::string expected =
      "<PropertyEditor XPATH=\"ROOT\\G\">\r\n"
      "  <CELL COL=\"1\" ROW=\"0\" TEXT=\"Włączony\" TYPE=\"None\"/>\r\n"
      "  <CELL COL=\"2\" ROW=\"0\" TEXT=\"Hasło\" TYPE=\"None\"/>\r\n"
      "  <CELL COL=\"1\" ROW=\"1\" TEXT=\"wyłączony\" TYPE=\"Value\">\r\n"
      "    <OBJECT XPATH=\"GROUP\\GROUP\\ITEM\">\r\n"
      "      <ITEM NAME=\"On\" DESCR=\"Włączony\" TYPE=\"BOOL\" LOW_STR=\"wyłączony\" HIGH_STR=\"włączony\" "
      "VALUE=\"0\"/>\r\n"
      "    </OBJECT>\r\n"
      "  </CELL>\r\n"
      "  <CELL COL=\"2\" ROW=\"1\" TEXT=\"****\" TYPE=\"Value\">\r\n"
      "    <OBJECT XPATH=\"GROUP\\GROUP\\ITEM\">\r\n"
      "      <ITEM NAME=\"Pass\" DESCR=\"Hasło\" TYPE=\"STR\" IS_PASSWORD=\"1\" VALUE=\"****\" DEFVALUE=\"****\"/>\r\n"
      "    </OBJECT>\r\n"
      "  </CELL>\r\n"
      "</PropertyEditor>\r\n";
  // A range is given as left column, top row, right column, bottom row, with both ends included.
  EXPECT_EQ(sheet.SelectionToXml({1, 0, 2, 1}), expected);
}

TEST_F(DataSheetTest, PastedTextsGoThroughTheEditRule) {
  TDataSheet sheet = BuildDataSheet(*Load(kTwoSubGroups).FindGroup("G"), &Owner);
  // The copy of S1's X and Y, pasted onto S2's row: Y has no cell there.
  const std::string copy = sheet.SelectionToXml({4, 2, 5, 2});
  // Changed after the copy was taken, so the 10 that arrives in S2 must come from the copied text
  // and not from S1's setting as it now stands.
  Sett("Root\\G\\S1\\X")->FSetCurrValue("11");
  // Paste returns the number of cells that took their text: X takes 10, and Y's text falls on the
  // gap at column 5, row 3.
  EXPECT_EQ(sheet.Paste(4, 3, PasteTableFromText(copy)), 1);
  EXPECT_EQ(Sett("Root\\G\\S2\\X")->FGetCurrValue(), "10");
  // Tab-separated text: a refused value and a title are left alone.
  EXPECT_EQ(sheet.Paste(3, 2, PasteTableFromText("x\t5\tabc\n\t6\r\n")), 2);
  // Starting at column 3, row 2, the first line offers x to the title, 5 to X and abc to Y; the
  // second offers an empty text to the next title and 6 to its X. Only 5 and 6 are taken, which
  // gives the 2 above.
  EXPECT_EQ(sheet.Text(3, 2), "Jeden");
  EXPECT_EQ(Sett("Root\\G\\S1\\X")->FGetCurrValue(), "5");
  EXPECT_EQ(Sett("Root\\G\\S1\\Y")->FGetCurrValue(), "1.5");
  EXPECT_EQ(Sett("Root\\G\\S2\\X")->FGetCurrValue(), "6");
}

// ---- the grid --------------------------------------------------------------------------------

class ValueEditorTest : public DataSheetTest {
protected:
  // The base set-up comes first, because Load needs the libraries it initialises. The grid must be
  // shown and active before clicks, editors and key presses are tried on it.
  void SetUp() override {
    DataSheetTest::SetUp();
    Grid.SetSheet(BuildDataSheet(*Load(kTwoSubGroups).FindGroup("G"), &Owner));
    Grid.resize(600, 200);
    Grid.show();
    QApplication::setActiveWindow(&Grid);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Grid));
  }
  // Takes column and row in the sheet's order and swaps them for Qt's index(row, column). The
  // point is in viewport coordinates, so mouse events must go to the viewport and not to the grid
  // itself.
  QPoint At(int Col, int Row) { return Grid.visualRect(Grid.model()->index(Row, Col)).center(); }
  void Click(int Col, int Row, Qt::KeyboardModifiers Keys = {}) {
    QTest::mouseClick(Grid.viewport(), Qt::LeftButton, Keys, At(Col, Row));
  }
  // As a member of the derived class it is destroyed before Tree and Owner, to which the cells of
  // its sheet point.
  TValueEditor Grid;
};

TEST_F(ValueEditorTest, CornerHeaderRowAndShiftClickSelect) {
  struct TCase {
    const char* Name;
    int Col, Row;
    bool Shift;
    TGridRect Selected;
  };
  // The cases build on each other and must stay in this order: the shift-click extends from the
  // cell at 1,1 that the case before it made current. Sheet size is 7 columns by 4 rows, so the
  // corner selects 0,0 to 6,3.
  const TCase cases[] = {
      {"a cell", 4, 2, false, {4, 2, 4, 2}},
      {"the corner", 0, 0, false, {0, 0, 6, 3}},
      {"a header cell", 5, 0, false, {5, 0, 5, 3}},
      {"a row number", 0, 2, false, {0, 2, 6, 2}},
      {"a cell again", 1, 1, false, {1, 1, 1, 1}},
      {"shift-click from the current cell", 4, 3, true, {1, 1, 4, 3}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Click(c.Col, c.Row, c.Shift ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(Grid.Selection(), c.Selected);
  }
  // Dragging from a header cell takes whole columns.
  QTest::mousePress(Grid.viewport(), Qt::LeftButton, {}, At(2, 0));
  // Built by hand to look like a drag: no button causes the event, but the left one is held. It
  // ends in row 1, below the header, and the selection must still cover columns 2 to 4 in full
  // height.
  QMouseEvent move(QEvent::MouseMove, At(4, 1), Grid.viewport()->mapToGlobal(At(4, 1)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(Grid.viewport(), &move);
  QTest::mouseRelease(Grid.viewport(), Qt::LeftButton, {}, At(4, 1));
  EXPECT_EQ(Grid.Selection(), (TGridRect{2, 0, 4, 3}));
}

TEST_F(ValueEditorTest, SelectCellsOfferAPickListOfTenRows) {
  // This frees the tree that the grid's present sheet points into, so the new sheet has to be set
  // before the grid is painted or asked for anything.
  Load(kKinds);
  Grid.SetSheet(BuildDataSheet(*Tree->FindGroup("G"), &Owner));
  const QModelIndex mode = Grid.model()->index(1, 4);
  Grid.setCurrentIndex(mode);
  Grid.edit(mode);
  // The editor is created by the edit call as a child widget of the grid, which is why it is
  // looked up by its type.
  auto* list = Grid.findChild<TQvInplaceEditList*>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->maxVisibleItems(), 10);
  EXPECT_EQ(list->count(), 12);
  EXPECT_EQ(list->currentText(), "M2");
  list->setCurrentIndex(5);
  QTest::keyClick(list, Qt::Key_Return);
  // The choice may be stored only after further events have run, so the test waits for it, for two
  // seconds at the most.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Sett("Root\\G\\Mode")->FGetCurrValue() == "M5"; }, 2000));
  // The grid's item function takes the row first, the reverse of the sheet's Cell and Text.
  EXPECT_EQ(FromQ(Grid.item(1, 4)->text()), "M5");

  // A password cell opens no editor; a number cell opens a plain one.
  EXPECT_FALSE(Grid.item(1, 2)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(Grid.item(1, 3)->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(Grid.item(0, 3)->flags() & Qt::ItemIsEditable);
}

TEST_F(ValueEditorTest, CellsAreDrawnByTheirState) {
  Sett("Root\\G\\S1\\X")->FSetCurrValue("99");  // modified against the loaded value
  Grid.RefreshCells();
  // A selected or current cell could be drawn in another colour, which would hide the state
  // colours tested here.
  Grid.clearSelection();
  Grid.setCurrentItem(nullptr);
  const QImage shot = Render(Grid);
  SaveTestImage(shot, "ValueEditor_cells");
  // Samples a point three pixels inside the top left corner, to read the background and not the
  // border.
  auto colorAt = [&](int Col, int Row) {
    const QRect r = Grid.visualRect(Grid.model()->index(Row, Col));
    return QColor(shot.pixel(r.topLeft() + QPoint(3, 3)));
  };
  EXPECT_EQ(colorAt(4, 2), Grid.ModifiedDataCellColor);
  EXPECT_EQ(colorAt(4, 3), Grid.DataCellColor);
  EXPECT_EQ(colorAt(1, 1), Grid.DataCellColor);
  EXPECT_EQ(colorAt(5, 3), Grid.TitleCellColor);  // no object
  const QRect modified = Grid.visualRect(Grid.model()->index(2, 4));
  EXPECT_GT(CountColor(shot, QColor(Qt::red).rgb(), modified), 0);  // red text

  // The same cell had the plain data colour in the first picture, so the new colour comes from the
  // selection alone.
  Grid.SetSelection({4, 3, 4, 3});
  const QImage selected = Render(Grid);
  const QRect r = Grid.visualRect(Grid.model()->index(3, 4));
  EXPECT_EQ(QColor(selected.pixel(r.topLeft() + QPoint(3, 3))), TValueEditor::SelectedCellColor());
}

// ---- the panel's data-sheet view ------------------------------------------------------------

class DataSheetViewTest : public DataSheetTest {
protected:
  // Here the tree belongs to the panel and comes from a file, so the settings are reached through
  // Box.SettGroup() and not through the fixture's Tree. The message handler is set before the load
  // so that it catches messages of the load too.
  void SetUp() override {
    DataSheetTest::SetUp();
    Box.MsgOut = [this](const std::string& m) { Messages.push_back(m); };
    WriteAll(File, Utf8Document(kTwoSubGroups));
    Box.resize(800, 500);
    Box.show();
    ASSERT_TRUE(Box.LoadFromFile(File));
  }
  static void WriteAll(const std::string& Name, const std::string& Text) {
    // Binary mode keeps the line ends as written. The stream is a temporary and closes at the end
    // of the statement, so the file is complete when the panel opens it.
    std::ofstream(Name, std::ios::binary) << Text;
  }
  // Asked anew at each use instead of being stored, since a change of view removes the grids; null
  // means that the form is shown.
  TValueEditor* Grid() { return Box.DataSheets().empty() ? nullptr : Box.DataSheets().back(); }

  // Order matters here: File is built from Config, UseDialogs refers to Dialogs, and Box stands
  // last so that it is destroyed while the dialog service and Messages still exist.
  TempConfigHome Config;
  TScriptedDialogService Dialogs;
  TScopedDialogService UseDialogs{Dialogs};
  std::string File = Config / "sheet.set";
  std::vector<std::string> Messages;
  TXCfgCpxBox Box;
};

TEST_F(DataSheetViewTest, TheViewSwitchesAndShowsComparisons) {
  EXPECT_FALSE(Box.Panels().empty());
  EXPECT_EQ(Grid(), nullptr);
  Box.SetViewStyle(vsDataSheet);
  ASSERT_NE(Grid(), nullptr);
  EXPECT_TRUE(Box.Panels().empty());
  EXPECT_EQ(Grid()->XPath(), "ROOT\\G");
  EXPECT_EQ(FromQ(Grid()->item(3, 6)->text()), "Gamma");

  // A comparison marks the cells of the settings that differ.
  Box.SettGroup().GetSetting("Root\\G\\S2\\X")->FSetCurrValue("21");
  Grid()->RefreshCells();
  // The file still holds 20 for X of S2 while the tree has 21; X of S1 is the same in both, so the
  // cell above stays unmarked.
  Box.CompareWithFile(File, false);
  auto* cell = Grid()->Sheet().Cell(4, 3);
  ASSERT_NE(cell, nullptr);
  EXPECT_TRUE(cell->IsModified());
  EXPECT_FALSE(Grid()->Sheet().Cell(4, 2)->IsModified());
  SaveTestImage(Render(Box), "XCfgCpxBox_datasheet");

  Box.SetViewStyle(vsForm);
  EXPECT_EQ(Grid(), nullptr);
  EXPECT_FALSE(Box.Panels().empty());
}

// A screen reader reads a cell with its column's name: the name of the header row,
// never the column's number; a column of group names is "Grupa", a setting without a
// description its name.
TEST_F(DataSheetViewTest, AScreenReaderNamesTheColumnsAsTheHeaderRowDoes) {
  Box.SetViewStyle(vsDataSheet);
  ASSERT_NE(Grid(), nullptr);
  QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(Grid());
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->text(QAccessible::Name).toStdString(), "Grupa");  // the group shown
  QAccessibleTableInterface* table = grid->tableInterface();
  ASSERT_NE(table, nullptr);
  // Column 3 has an empty header text in the sheet, and "Grupa" is the name it gets for being a
  // column of group titles.
  const std::vector<std::string> names = {"Nr", "Pierwsza", "b", "Grupa", "Iks", "Igrek", "Zet"};
  ASSERT_EQ(table->columnCount(), static_cast<int>(names.size()));
  for (int c = 0; c < table->columnCount(); ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(table->columnDescription(c).toStdString(), names[size_t(c)]);
    QAccessibleInterface* cell = table->cellAt(2, c);
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(cell->tableCellInterface(), nullptr);
    const QList<QAccessibleInterface*> headers = cell->tableCellInterface()->columnHeaderCells();
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers[0]->text(QAccessible::Name).toStdString(), names[size_t(c)]);
    // Qt makes the header cells for the asker and keeps none of them: handed to its
    // cache, they go with it.
    for (QAccessibleInterface* h : headers) QAccessible::deleteAccessibleInterface(QAccessible::registerAccessibleInterface(h));
  }
  // Row 2 is S1, so the cell in column 4 reads out its own text, the X value 10.
  EXPECT_EQ(table->cellAt(2, 4)->text(QAccessible::Name).toStdString(), "10");
  // A setting without a description, in a sheet of its own.
  TDataSheet sheet(2, 2);
  // Only the "Nr" header is set. Column 1 has no header text, so its name has to come from the
  // setting in the cell below; column 2 lies outside the two columns and gives an empty name.
  sheet.SetText(0, 0, "Nr");
  Load(R"(<GROUP NAME="Root"><GROUP NAME="G"><ITEM NAME="bare" TYPE="INT" VALUE="3"/></GROUP></GROUP>)");
  sheet.SetCell(1, 1, std::make_unique<TCellSettItem>(Sett("Root\\G\\bare"), &Owner));
  EXPECT_EQ(sheet.ColumnName(1), "bare");
  EXPECT_EQ(sheet.ColumnName(0), "Nr");
  EXPECT_EQ(sheet.ColumnName(2), "");
}

// The keyboard leaves the data sheet with Tab (the tree is the panel's other control)
// and walks its cells with the arrows.
TEST_F(DataSheetViewTest, TabLeavesTheGridAndArrowsWalkItsCells) {
  Box.SetViewStyle(vsDataSheet);
  ASSERT_NE(Grid(), nullptr);
  Box.activateWindow();
  Grid()->setFocus();
  // Row 3, column 5 is the gap where S2 has no Y: the arrow must walk on from a cell without an
  // object as well.
  Grid()->setCurrentCell(3, 5);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Grid()->hasFocus(); }));
  QTest::keyClick(Grid(), Qt::Key_Right);
  EXPECT_EQ(Grid()->currentColumn(), 6);
  // A Qt table by default uses Tab to step from cell to cell, which would trap the keyboard in the
  // grid.
  QTest::keyClick(Grid(), Qt::Key_Tab);
  EXPECT_FALSE(Grid()->hasFocus());
  EXPECT_TRUE(Box.TreeView()->hasFocus());
  QTest::keyClick(Box.TreeView(), Qt::Key_Backtab);
  EXPECT_TRUE(Grid()->hasFocus());
}

TEST_F(DataSheetViewTest, CopyAndPasteThroughTheClipboard) {
  Box.SetViewStyle(vsDataSheet);
  Grid()->SetSelection({4, 2, 5, 2});
  Box.CopyToClipboard();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_TRUE(data->hasFormat(kGridXmlMime));
  const std::string xml = data->data(kGridXmlMime).toStdString();
  // With 0 as its start, rfind can match only at the very beginning, so this tests that the text
  // starts with the wrapper elements.
  EXPECT_EQ(xml.rfind("<PROPEDITS>\r\n  <PROPEDIT>\r\n", 0), 0u) << xml;
  EXPECT_NE(xml.find("<PropertyEditor XPATH=\"ROOT\\G\">"), std::string::npos) << xml;
  EXPECT_EQ(FromQ(data->text()), xml);

  // Two cells were copied and one is selected as the target: X takes 10, and Y's text would fall
  // on the gap beside it.
  Grid()->SetSelection({4, 3, 4, 3});
  EXPECT_TRUE(Box.PasteFromClipboard());
  EXPECT_EQ(Box.SettGroup().GetSetting("Root\\G\\S2\\X")->FGetCurrValue(), "10");
  EXPECT_EQ(FromQ(Grid()->item(3, 4)->text()), "10");

  QApplication::clipboard()->setText("nie liczba");
  // False means that no cell took the text. The selection is still X of S2, which keeps its 10.
  EXPECT_FALSE(Box.PasteFromClipboard());
  EXPECT_EQ(Box.SettGroup().GetSetting("Root\\G\\S2\\X")->FGetCurrValue(), "10");

  // The keys of a table do the same in the grid.
  QApplication::setActiveWindow(&Box);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Box));
  Grid()->setFocus();
  QApplication::clipboard()->setText("12");
  QTest::keyClick(Grid(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Box.SettGroup().GetSetting("Root\\G\\S2\\X")->FGetCurrValue(), "12");
  // The clipboard held the plain text 12 until now, so finding the grid's XML format in it proves
  // that the key made a copy.
  Grid()->SetSelection({1, 1, 1, 1});
  QTest::keyClick(Grid(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(kGridXmlMime));
  EXPECT_EQ(Grid()->findChild<QLineEdit*>(), nullptr);  // no editor was opened
}

TEST_F(DataSheetViewTest, ColumnWidthsAreKeptPerGrid) {
  Box.SetViewStyle(vsDataSheet);
  // Column 4 is neither the first nor the last of the seven, so its width stands between two
  // commas in the saved list.
  Grid()->setColumnWidth(4, 123);
  TExtIniFile ini;
  Box.SaveGridLayout(ini, "WIN_TXCfgEditForm");
  const std::string widths = ini.ReadString("WIN_TXCfgEditForm", "ROOT\\G", "");
  EXPECT_NE(widths.find(",123,"), std::string::npos) << widths;

  TXCfgCpxBox again;
  // The widths are read before there is a grid to take them; the panel has to keep them and apply
  // them when the load builds the sheet with the same path.
  again.LoadGridLayout(ini, "WIN_TXCfgEditForm");
  again.resize(800, 500);
  again.show();
  again.SetViewStyle(vsDataSheet);
  ASSERT_TRUE(again.LoadFromFile(File));
  ASSERT_FALSE(again.DataSheets().empty());
  EXPECT_EQ(again.DataSheets()[0]->columnWidth(4), 123);
}

}  // namespace
