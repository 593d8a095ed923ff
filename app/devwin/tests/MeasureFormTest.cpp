// The measurement panel as tables (definitions and data blocks give the views' texts
// and lamps, rendered), its column layout and tree, and the measurement window's
// polling against a fake device with a clock the test sets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QWheelEvent>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "DeviceTestSupport.h"
#include "FakeDeviceInterf.h"
#include "GuiImages.h"
#include "MeasCpxBox.h"
#include "MeasureForm.h"
#include "ProgCfg.h"
#include "ScriptedDialogService.h"
#include "SettingsTools.h"
#include "TempFolder.h"

using namespace corvanta;

namespace {

// Every kind of view, a bit item reading the word of the item after it, and a bit item
// at the end that has no bytes of its own.
const char* kDef =
    "<GROUP NAME=\"M\" BYTE_ORDER=\"Intel\">"
    "<GROUP NAME=\"G1\" DESCR=\"Grupa\">"
    "<ITEM NAME=\"B1\" DESCR=\"Bit 2\" TYPE=\"BOOL\" STT_TYPE=\"ppBITWORD\" BIT_MASK=\"4\" VALUE=\"0\"/>"
    "<ITEM NAME=\"W1\" DESCR=\"Slowo\" TYPE=\"INT\" STT_TYPE=\"ppWORD\" MIN=\"0\" MAX=\"65535\" VALUE=\"0\"/>"
    "<ITEM NAME=\"F1\" DESCR=\"Napiecie\" TYPE=\"FLOAT\" STT_TYPE=\"ppFLOAT\" UNITS=\"V\" MIN=\"-400\" MAX=\"400\" "
    "VALUE=\"0\"/>"
    "<ITEM NAME=\"S1\" DESCR=\"Nazwa\" TYPE=\"STR\" STT_TYPE=\"ppSTR\" MAX=\"6\" VALUE=\"\"/>"
    "<ITEM NAME=\"SEL\" DESCR=\"Tryb\" TYPE=\"SELECT\" STT_TYPE=\"ppSELECT\" ITEMS=\"Praca;Test\" VALUE=\"0\"/>"
    "<ITEM NAME=\"L1\" DESCR=\"Lampka\" TYPE=\"BOOL\" STT_TYPE=\"ppWBOOL\" VALUE=\"0\"/>"
    "<ITEM NAME=\"I1\" DESCR=\"Calkowita\" TYPE=\"INT\" STT_TYPE=\"ppINT\" VALUE=\"0\"/>"
    "</GROUP>"
    "<ITEM NAME=\"END\" DESCR=\"Ostatni bit\" TYPE=\"BOOL\" STT_TYPE=\"ppBITBYTE\" BIT_MASK=\"1\" VALUE=\"0\"/>"
    "</GROUP>";
// W1 4, F1 5.2, S1 "AB", SEL 1, L1 0, I1 -5 (little-endian).
const std::string kData = "0400" "6666A640" "414200000000" "0100" "0000" "FBFF";

std::string Bytes(const std::string& Hex) {
  std::string s;
  HexStrToStream(s, Hex);
  return s;
}

class MeasureFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitProgCfg();
    InitMeasureForm();
    Box.MsgOut = [this](const std::string& L) { Lines.push_back(L); };
  }
  TGraphBase& View(const std::string& Name) {
    for (auto& v : Box.List.Items)
      if (v->Name == Name) return *v;
    throw std::runtime_error("no view " + Name);
  }
  std::string Text(const std::string& Name) { return dynamic_cast<TTextPanelBase&>(View(Name)).Text; }
  TDigitPanel& Lamp(const std::string& Name) { return dynamic_cast<TDigitPanel&>(View(Name)); }

  // The value engines before the panel's profile takes them.
  struct TInit {
    TInit() { apptest::InitDeviceUnits(); }
  } Init;
  TempConfigHome Home;
  TScopedDictionary Dict;
  TXMeasCpxBox Box;
  std::vector<std::string> Lines;
};

TEST_F(MeasureFormTest, DefinitionAndBlockGiveTheViewsTextsAndLamps) {
  Box.LoadDef(kDef);
  ASSERT_TRUE(Box.HasItems());
  EXPECT_EQ(Box.List.BlockLen, 18);
  EXPECT_EQ(View("B1").Offset, View("W1").Offset);
  EXPECT_EQ(View("END").Offset, 18);
  EXPECT_EQ(View("W1").Item->GetAttribute("OFFSET"), "0");
  EXPECT_EQ(View("S1").Item->GetAttribute("DATA_SIZE"), "6");
  const std::string block = Bytes(kData);
  Box.ShowData(true, &block);
  EXPECT_EQ(Text("W1"), "4");
  EXPECT_EQ(Text("F1"), "5.200 [V]");  // the value's own digits, not the range 400's "XXX.X"
  EXPECT_EQ(Text("S1"), "AB");
  EXPECT_EQ(Text("SEL"), "Test");
  EXPECT_EQ(Text("I1"), "-5");
  EXPECT_EQ(Lamp("B1").LampColor, 0x0000FF);  // bit 2 of the word
  EXPECT_FALSE(Lamp("B1").Hatched);
  EXPECT_EQ(Lamp("L1").LampColor, 0x808080);
  // The trailing bit item reads nothing past the block: not valid.
  EXPECT_FALSE(View("END").Valid);
  EXPECT_TRUE(Lamp("END").Hatched);
  EXPECT_TRUE(View("W1").Valid);

  Box.resize(640, 260);
  Box.SetColumnCount(2);
  Box.SetDisplCaptionMode(dmALL);
  Box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box));
  SaveTestImage(Box.grab().toImage(), "XMeasCpxBox");
  TMyPanel* lamp = Box.PanelOf(View("B1"));
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(lamp->grab().toImage().pixelColor(15, 10), QColor(255, 0, 0));
  EXPECT_EQ(lamp->Label->text().toStdString(), "B1: Bit 2");
  EXPECT_EQ(Box.PanelOf(View("F1"))->Edit->text().toStdString(), "5.200 [V]");

  // Bit 2 clear: the same word, lamp grey.
  const std::string other = Bytes("0300" + kData.substr(4));
  Box.ShowData(true, &other);
  EXPECT_EQ(Lamp("B1").LampColor, 0x808080);
  EXPECT_EQ(Text("W1"), "3");
}

// A relay sends NaN for Id and Y while Uo is low; the views say so instead of "???".
TEST_F(MeasureFormTest, AFloatTheDeviceCouldNotMeasureShowsAsNan) {
  Box.LoadDef(
      "<GROUP NAME=\"M\" BYTE_ORDER=\"Intel\">"
      "<ITEM NAME=\"Id\" TYPE=\"FLOAT\" STT_TYPE=\"ppFLOAT\" UNITS=\"A\" MIN=\"0\" MAX=\"0.9\" PREC=\"3\" VALUE=\"0\"/>"
      "<ITEM NAME=\"Y\" TYPE=\"FLOAT\" STT_TYPE=\"ppFLOAT\" UNITS=\"S\" MIN=\"0\" MAX=\"100\" PREC=\"3\" VALUE=\"0\"/>"
      "<ITEM NAME=\"U\" TYPE=\"FLOAT\" STT_TYPE=\"ppFLOAT\" UNITS=\"V\" MIN=\"0\" MAX=\"120\" PREC=\"3\" VALUE=\"0\"/>"
      "</GROUP>");
  const std::string block = Bytes("0000C0FF" "0000807F" "0000D040");  // NaN, +infinity (read as NaN), 6.5
  Box.ShowData(true, &block);
  EXPECT_EQ(Text("Id"), " NAN [mA]");
  EXPECT_EQ(Text("Y"), " NAN [S]");
  EXPECT_EQ(Text("U"), "6.500 [V]");
}

// A reading shows its significant digits whatever the item's range: the prefix and the
// digits come from the value (at least the item's "PREC" digits), a row the definition
// chose keeps its format, and a value without digits takes the range's prefix.
TEST_F(MeasureFormTest, AReadingKeepsItsDigitsWhateverTheRange) {
  struct Case {
    int MinWidth, Row;
    const char* Units;
    double Value, Range;
    const char* Text;
  } cases[] = {
      // The relay's admittance Y (range 100 S, "PREC" 3): once "0.00 [S]".
      {3, 0, "S", 0.00075, 100, "0.7500 [mS]"},
      {3, 0, "S", 0.005, 100, "5.000 [mS]"},
      {3, 0, "S", 0.0123, 100, "12.30 [mS]"},
      // Eight voltages of a TrvkEV recorder 0.25 kV apart (range 110000, "PREC" 4): once
      // all "0.1 [MV]".
      {4, 0, "kV", 63.5, 110000, "63.50 [kV]"},
      {4, 0, "kV", 63.75, 110000, "63.75 [kV]"},
      {4, 0, "kV", 64.0, 110000, "64.00 [kV]"},
      {4, 0, "kV", 64.25, 110000, "64.25 [kV]"},
      {4, 0, "kV", 64.5, 110000, "64.50 [kV]"},
      {4, 0, "kV", 64.75, 110000, "64.75 [kV]"},
      {4, 0, "kV", 65.0, 110000, "65.00 [kV]"},
      {4, 0, "kV", 65.25, 110000, "65.25 [kV]"},
      {4, 0, "kV", 120.5, 110000, "120.5 [kV]"},
      // Zero, as the Parts count it (10: "X.XXX").
      {3, 0, "S", 0, 100, "0.000 [S]"},
      {4, 0, "kV", 0, 110000, "0.000 [kV]"},
      // Negative values.
      {3, 0, "A", -0.0123, 0.9, "-12.30 [mA]"},
      {3, 0, "S", -0.00075, 100, "-0.7500 [mS]"},
      {4, 0, "kV", -63.75, 110000, "-63.75 [kV]"},
      // Large values.
      {3, 0, "VA", 2.5e9, 20, "2500.0 [MVA]"},
      {0, 0, "W", 250000, 1000, "250.0 [kW]"},
      {0, 0, "V", 1.2346e7, 0, "12.35 [MV]"},
      // Smaller than the smallest prefix: four digits still.
      {0, 0, "A", 5e-8, 0.9, "0.00005000 [mA]"},
      // "PREC" asks for more digits.
      {6, 0, "V", 6.5, 120, "6.50000 [V]"},
      // A row the definition chose keeps its format.
      {0, 2, "A", 0.00075, 0, "0.75 [mA]"},
      {0, 8, "kV", 100, 110000, "0.100 [MV]"},
      // Without digits the range chooses, as before.
      {3, 0, "S", std::nan(""), 100, " NAN [S]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatValue(c.MinWidth, c.Row, c.Units, c.Value, c.Range), c.Text) << c.Value << " row " << c.Row;
}

// The relay's five measurements as its driver describes them, through the panel.
TEST_F(MeasureFormTest, TheRelaysAdmittanceReadsInMilliSiemens) {
  Box.LoadDef(
      "<GROUP NAME=\"M\" BYTE_ORDER=\"Intel\"><GROUP NAME=\"Plx\" DESCR=\"Plx1\">"
      "<ITEM NAME=\"U0\" DESCR=\"Uo\" TYPE=\"FLOAT\" STT_TYPE=\"ppFLOAT\" UNITS=\"V\" MIN=\"0\" MAX=\"120\" PREC=\"3\" VALUE=\"0\"/>"
      "<ITEM NAME=\"I0\" DESCR=\"Io\" TYPE=\"FLOAT\" STT_TYPE=\"ppFLOAT\" UNITS=\"A\" MIN=\"0\" MAX=\"0.9\" PREC=\"4\" VALUE=\"0\"/>"
      "<ITEM NAME=\"S\" DESCR=\"So\" TYPE=\"FLOAT\" STT_TYPE=\"ppFLOAT\" UNITS=\"VA\" MIN=\"0\" MAX=\"20\" PREC=\"3\" VALUE=\"0\"/>"
      "<ITEM NAME=\"Id\" DESCR=\"Id\" TYPE=\"FLOAT\" STT_TYPE=\"ppFLOAT\" UNITS=\"A\" MIN=\"0\" MAX=\"0.9\" PREC=\"3\" VALUE=\"0\"/>"
      "<ITEM NAME=\"Y\" DESCR=\"Y\" TYPE=\"FLOAT\" STT_TYPE=\"ppFLOAT\" UNITS=\"S\" MIN=\"0\" MAX=\"100\" PREC=\"3\" VALUE=\"0\"/>"
      "</GROUP></GROUP>");
  // Uo 100 V, Io 12.5 mA, So 75 mVA, Id 0.75 mA, Y 0.75 mS.
  auto le = [](float F) {
    uint32_t u;
    std::memcpy(&u, &F, 4);
    char hex[9];
    std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", u & 0xFF, (u >> 8) & 0xFF, (u >> 16) & 0xFF, u >> 24);
    return std::string(hex);
  };
  const std::string block = Bytes(le(100) + le(0.0125f) + le(0.075f) + le(0.00075f) + le(0.00075f));
  Box.ShowData(true, &block);
  EXPECT_EQ(Text("U0"), "100.00 [V]");  // 100 is the last value of "XX.XX"
  EXPECT_EQ(Text("I0"), "12.50 [mA]");
  EXPECT_EQ(Text("S"), "75.00 [mVA]");
  EXPECT_EQ(Text("Id"), "0.7500 [mA]");
  EXPECT_EQ(Text("Y"), "0.7500 [mS]");
  // A screen reader reads each value by the measurement's description.
  for (const char* name : {"U0", "I0", "S", "Id", "Y"}) {
    SCOPED_TRACE(name);
    QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(Box.PanelOf(View(name))->Edit);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(QAccessible::Name).toStdString(), View(name).Descr);
    EXPECT_EQ(edit->text(QAccessible::Value).toStdString(), Text(name));
    EXPECT_EQ(edit->text(QAccessible::Description).toStdString(), "");
  }
  EXPECT_EQ(View("U0").Descr, "Uo");
  // A block that came short: the values are not current, and say so.
  const std::string shortBlock = block.substr(0, 8);
  Box.ShowData(true, &shortBlock);
  QAccessibleInterface* y = QAccessible::queryAccessibleInterface(Box.PanelOf(View("Y"))->Edit);
  EXPECT_EQ(y->text(QAccessible::Description).toStdString(), "nieaktualny");
  EXPECT_EQ(y->text(QAccessible::Value).toStdString(), "0.7500 [mS]");
}

// A lamp is colour only: a screen reader reads it by its description with its state in
// words (on, off, unknown for a value it cannot read, and not current while hatched).
TEST_F(MeasureFormTest, AScreenReaderReadsTheLampsInWords) {
  Box.LoadDef(kDef);
  const std::string block = Bytes(kData);
  Box.ShowData(true, &block);
  const struct {
    const char* View;
    const char* Name;
    const char* Value;
  } cases[] = {{"B1", "Bit 2", "włączony"}, {"L1", "Lampka", "wyłączony"}, {"END", "Ostatni bit", "nieznany, nieaktualny"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.View);
    QAccessibleInterface* lamp = QAccessible::queryAccessibleInterface(Box.PanelOf(View(c.View)));
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->text(QAccessible::Name).toStdString(), c.Name);
    EXPECT_EQ(lamp->text(QAccessible::Value).toStdString(), c.Value);
  }
  Box.ShowData(false, nullptr);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Box.PanelOf(View("B1")))->text(QAccessible::Value).toStdString(),
            "włączony, nieaktualny");
}

TEST_F(MeasureFormTest, TreeLabelsShowWholeUntilAWidthIsChosen) {
  Box.LoadDef(
      "<GROUP NAME=\"M\" BYTE_ORDER=\"Intel\">"
      "<GROUP NAME=\"G1\" DESCR=\"Napięcia fazowe strony pierwotnej\">"
      "<ITEM NAME=\"U1\" DESCR=\"Napięcie fazowe L1 strona pierwotna\" TYPE=\"FLOAT\" STT_TYPE=\"ppFLOAT\" "
      "UNITS=\"V\" MIN=\"-400\" MAX=\"400\" VALUE=\"0\"/>"
      "</GROUP></GROUP>");
  Box.resize(900, 260);
  Box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box));
  // Every label whole, and inside the tree's window.
  auto whole = [&](bool InView) {
    const QFontMetrics m(Box.Tree->font());
    for (QTreeWidgetItemIterator it(Box.Tree); *it; ++it) {
      const QRect r = Box.Tree->visualItemRect(*it);
      if (r.width() < m.horizontalAdvance((*it)->text(0))) return false;
      if (InView && r.right() > Box.Tree->viewport()->width()) return false;
    }
    return true;
  };
  EXPECT_TRUE(whole(true));
  const int fitted = Box.TreeWidth();
  // A stored width holds; the labels then scroll rather than lose letters.
  Box.SetTreeWidth(60);
  Box.resize(901, 260);
  QApplication::processEvents();
  EXPECT_LT(Box.TreeWidth(), fitted / 2);
  EXPECT_TRUE(whole(false));
}

TEST_F(MeasureFormTest, AShortBlockHatchesLampsAndGreysEditsKeepingTheLastValues) {
  Box.LoadDef(kDef);
  const std::string block = Bytes(kData), shortBlock = Bytes("0000");
  Box.ShowData(true, &block);
  Box.ShowData(true, &shortBlock);
  for (auto& v : Box.List.Items) EXPECT_FALSE(v->Valid) << v->Name;
  EXPECT_TRUE(Lamp("B1").Hatched);
  EXPECT_EQ(Lamp("B1").LampColor, 0x0000FF);
  EXPECT_EQ(Text("W1"), "4");
  EXPECT_TRUE(dynamic_cast<TTextPanelBase&>(View("W1")).Grey);
  Box.resize(640, 260);
  Box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box));
  EXPECT_EQ(Box.PanelOf(View("W1"))->Edit->palette().color(QPalette::Base), QColor(128, 128, 128));
  SaveTestImage(Box.grab().toImage(), "XMeasCpxBoxShortBlock");
  // No block at all and no stream: not valid either.
  Box.ShowData(false, nullptr);
  EXPECT_FALSE(View("F1").Valid);
}

TEST_F(MeasureFormTest, FormatValueScalesByTheDisplayRow) {
  struct Case {
    int MinWidth, Row;
    const char* Units;
    double Value, Range;
    const char* Text;
  } cases[] = {
      {0, 0, "V", 0.0052, 0, "5.200 [mV]"},
      {0, 0, "", 0.0052, 0, "5.200 [m]"},
      {6, 5, "", 12.5, 0, "12.5000"},
      {0, 0, "A", 12.5, 100, "12.50 [A]"},
      {0, 0, "", 0, 0, "0.000"},  // zero counts as 10
      {0, 0, "W", 250000, 0, "250.0 [kW]"},
      {0, 7, "", 12.4, 0, "  12"},
      {0, 20, "", 1, 0, "???"},
      // A unit with blanks or a prefix of its own: never "[k A]" or "[kkV]".
      {0, 0, " A", 27681, 0, "27.68 [kA]"},
      {0, 8, "kV", 100, 0, "0.100 [MV]"},
      {0, 0, "mA", 5000, 0, "5.000 [A]"},
      // A value the device could not measure is said, not hidden behind "???".
      {3, 0, "A", std::nan(""), 0.9, " NAN [mA]"},
      {0, 4, "", HUGE_VAL, 0, " INF"},
      {0, 4, "S", -HUGE_VAL, 0, "-INF [S]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatValue(c.MinWidth, c.Row, c.Units, c.Value, c.Range), c.Text) << c.Value << " row " << c.Row;
  EXPECT_EQ(AutoRow(0, 1000), 6);
  EXPECT_EQ(AutoRow(0, 1e60), 14);
  EXPECT_EQ(AutoRow(11, 1), 11);
}

TEST_F(MeasureFormTest, AnInfiniteLimitGivesTheNanHintAndRangeHundred) {
  Box.LoadDef(
      "<GROUP NAME=\"M\"><ITEM NAME=\"F\" TYPE=\"FLOAT\" STT_TYPE=\"ppFLOAT\" MIN=\"-INF\" MAX=\"50\" VALUE=\"0\"/>"
      "<ITEM NAME=\"G\" TYPE=\"FLOAT\" STT_TYPE=\"ppFLOAT\" UNITS=\"V\" MIN=\"-2\" MAX=\"5\" VALUE=\"0\"/></GROUP>");
  auto& f = dynamic_cast<TAnalogPanel&>(View("F"));
  EXPECT_EQ(f.Hint, "Min=NAN");
  EXPECT_EQ(f.Range, 100);
  auto& g = dynamic_cast<TAnalogPanel&>(View("G"));
  EXPECT_EQ(g.Range, 5);
  EXPECT_EQ(g.Hint, "Min=-2.000 [V]  Max=5.000 [V] Format=X.XXX");
  EXPECT_EQ(Box.PanelOf(g)->toolTip().toStdString(), g.Hint);
}

TEST_F(MeasureFormTest, BadDefinitionsAndBadItemsAreReported) {
  Box.LoadDef("<GROUP NAME=\"M\"><ITEM NAME=\"X\" TYPE=\"INT\" STT_TYPE=\"ppNOTHING\" VALUE=\"0\"/>"
              "<ITEM NAME=\"Y\" TYPE=\"INT\" STT_TYPE=\"ppWORD\" VALUE=\"0\"/></GROUP>");
  EXPECT_EQ(Box.List.Count(), 1u);
  bool reported = false;
  for (const std::string& l : Lines) reported |= l == "Źle zdefiniowany pomiar: X\\n";
  EXPECT_TRUE(reported);
  Lines.clear();
  Box.LoadDef("to nie jest XML");
  EXPECT_FALSE(Box.HasItems());
  ASSERT_FALSE(Lines.empty());
  EXPECT_EQ(Lines.back(), "Błędne dane opisujące pomiar \\n");
}

TEST_F(MeasureFormTest, ViewsFillTheColumnsFromTheLastBackwards) {
  std::vector<int> boxOf;
  std::vector<bool> shown;
  DistributeViews({20}, 3, boxOf, shown);
  EXPECT_EQ(boxOf, (std::vector<int>{1}));
  EXPECT_EQ(shown, (std::vector<bool>{false, true, true}));
  DistributeViews({}, 3, boxOf, shown);
  EXPECT_EQ(shown, (std::vector<bool>{false, false, true}));
  DistributeViews({30, 30, 30, 30}, 2, boxOf, shown);
  EXPECT_EQ(boxOf, (std::vector<int>{0, 0, 1, 1}));

  Box.LoadDef("<GROUP NAME=\"M\"><ITEM NAME=\"A\" TYPE=\"BOOL\" STT_TYPE=\"ppWBOOL\" VALUE=\"0\"/></GROUP>");
  Box.resize(500, 200);
  Box.show();
  Box.SetColumnCount(3);
  EXPECT_TRUE(Box.Boxes[0]->isHidden());
  EXPECT_FALSE(Box.Boxes[1]->isHidden());
  EXPECT_FALSE(Box.Boxes[2]->isHidden());
  EXPECT_EQ(Box.PanelOf(View("A"))->parentWidget()->parentWidget(), Box.Boxes[1]->viewport());
  for (int bad : {0, 6}) {
    Box.SetColumnCount(bad);
    EXPECT_EQ(Box.ColumnCount(), 3);
  }
  // A click on the node's icon hides the view: only the last of the three boxes stays, empty.
  QTreeWidgetItem* node = Box.NodeOf(View("A"));
  ASSERT_NE(node, nullptr);
  const QRect r = Box.Tree->visualItemRect(node);
  QTest::mouseClick(Box.Tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left() + 3, r.center().y()));
  EXPECT_FALSE(View("A").Shown);
  EXPECT_EQ(View("A").StateImage(), 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Box.Boxes[size_t(i)]->isHidden(), i != 2) << i;
  // A click on the label does not toggle.
  QTest::mouseClick(Box.Tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.right() - 2, r.center().y()));
  EXPECT_FALSE(View("A").Shown);
  QTest::mouseClick(Box.Tree->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left() + 3, r.center().y()));
  EXPECT_TRUE(View("A").Shown);
}

TEST_F(MeasureFormTest, TheWheelOverAColumnScrollsThatColumnByItsDelta) {
  std::string def = "<GROUP NAME=\"M\">";
  for (int i = 0; i < 30; ++i)
    def += "<ITEM NAME=\"W" + std::to_string(i) + "\" TYPE=\"INT\" STT_TYPE=\"ppWORD\" VALUE=\"0\"/>";
  Box.LoadDef(def + "</GROUP>");
  Box.SetColumnCount(1);
  Box.resize(400, 200);
  Box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Box));
  QScrollArea* column = Box.Boxes[0];
  ASSERT_FALSE(column->isHidden());
  QScrollBar* bar = column->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 200);
  QWheelEvent down(QPointF(20, 20), column->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(column->viewport(), &down);
  EXPECT_EQ(bar->value(), 120);
  QWheelEvent up(QPointF(20, 20), column->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, 40),
                 Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(column->viewport(), &up);
  EXPECT_EQ(bar->value(), 80);
}

TEST_F(MeasureFormTest, CustomisationCopiesItsAttributesOntoItemsWithLimits) {
  const char* def =
      "<GROUP NAME=\"M\"><ITEM NAME=\"F\" TYPE=\"FLOAT\" STT_TYPE=\"ppFLOAT\" MIN=\"-5\" MAX=\"5\" VALUE=\"1.5\"/>"
      "<ITEM NAME=\"W\" TYPE=\"INT\" STT_TYPE=\"ppWORD\" VALUE=\"0\"/></GROUP>";
  Box.LoadDef(def);
  TSettGroup* custom = Box.Definition.Custom->FindGroup("CustomSettinngs");
  ASSERT_NE(custom, nullptr);
  TSettItem* made = custom->FindItem(View("F").IdPath);
  ASSERT_NE(made, nullptr);  // made with the item's current value
  EXPECT_EQ(made->FGetCurrValue(), "1.5");
  EXPECT_EQ(custom->FindItem(View("W").IdPath), nullptr);  // no limits, no customisation
  EXPECT_EQ(View("F").Item->GetAttribute("UseCustomFmt"), "0");
  EXPECT_EQ(View("F").Item->GetAttribute("CustomFmtNr"), "");
  EXPECT_EQ(View("F").Item->XName(), "F");  // keeps its own name

  // A customisation file with its own format.
  TempFolder dir;
  const std::string file = dir.Path + "/custom.xml";
  auto tree = NewNode<TSettGroup>();
  TSettItem* item = tree->GetOrAddGroup("CustomSettinngs")->AddSetting("\\F", xmFLOAT);
  item->AttribSet("UseCustomFmt", "1");
  item->AttribSet("CustomFmtNr", "4");
  tree->SaveToFile(file);
  Box.SetCustConfIniName(file);
  Box.LoadDef(def);
  EXPECT_EQ(View("F").Item->GetAttribute("UseCustomFmt"), "1");
  EXPECT_EQ(View("F").Item->GetAttribute("CustomFmtNr"), "4");
}

TEST_F(MeasureFormTest, AGroupHidesItsChildrenAndShowsAMixedState) {
  Box.LoadDef(kDef);
  auto& group = dynamic_cast<TGrapGrBase&>(View("G1"));
  EXPECT_EQ(group.StateImage(), 0);
  Box.ToggleShown(View("W1"));
  EXPECT_EQ(group.StateImage(), 2);
  Box.ToggleShown(group);
  EXPECT_EQ(group.StateImage(), 1);
  EXPECT_FALSE(View("F1").Shown);
}

// ---- the window ----------------------------------------------------------------------------

class TMeasDevice : public apptest::TFakeDevice, public ICRV3MeasureInterf {
public:
  TDoObject* ReadMeasureDef(TDoTarget T) override { return Job(T, "MEASURE_GETDEF"); }
  TDoObject* ReadMeasurements(TDoTarget T) override { return Job(T, "MEASURE_GETDATA"); }
};

class MeasureWindowTest : public MeasureFormTest {
protected:
  // The reply of the window's last job, as the device thread posts it.
  void Reply(TTrvkParentForm& Window, uint32_t Msg, const std::string& Out, int32_t Code = 0) {
    Device.Reply(Window, Msg, Out, Code);
  }
  void Bind(TMeasureForm& W) {
    W.Clock = [this] { return Now; };
    W.MeasureIntf = &Device;
    W.DeviceBound = true;
    W.SetDevice(&Device);
  }
  TMeasDevice Device;
  uint32_t Now = 10000;
};

TEST_F(MeasureWindowTest, OneRequestAtATimeAtTheMeasurementInterval) {
  ProgCfg().MeasureTime = 0.5;
  TMeasureForm w;
  Bind(w);
  EXPECT_EQ(w.windowTitle().toStdString(), "Pomiary: Rec1");
  w.RdTimerTimer();
  ASSERT_EQ(Device.Commands, (std::vector<std::string>{"MEASURE_GETDEF"}));
  EXPECT_FALSE(w.RdTimer.Enabled());
  Reply(w, WM_MEASURE_DEF, kDef);
  EXPECT_TRUE(w.DefLoaded);
  EXPECT_EQ(w.RdTimer.Interval(), 50);
  EXPECT_TRUE(w.RdTimer.Enabled());
  // A reply 480 ms after the request: the next one 20 ms later.
  w.RdTimerTimer();
  EXPECT_EQ(Device.Commands.back(), "MEASURE_GETDATA");
  Now += 480;
  Reply(w, WM_MEASURE_DATA, kData);
  EXPECT_EQ(w.RdTimer.Interval(), 20);
  EXPECT_EQ(w.CntText->text().toStdString(), "Ok: 1, Err: 0");
  EXPECT_EQ(dynamic_cast<TTextPanelBase&>(*w.MeasBox->List.Items[2]).Text, "4");
  // A quick reply waits out the rest of the interval; a late one still 20 ms.
  w.RdTimerTimer();
  Now += 100;
  Reply(w, WM_MEASURE_DATA, kData);
  EXPECT_EQ(w.RdTimer.Interval(), 400);
  w.RdTimerTimer();
  Now += 2000;
  Reply(w, WM_MEASURE_DATA, "04G0");  // not hexadecimal
  EXPECT_EQ(w.RdTimer.Interval(), 20);
  EXPECT_EQ(w.CntText->text().toStdString(), "Ok: 2, Err: 1");
  EXPECT_FALSE(w.MeasBox->List.Items[2]->Valid);
  // A zero interval does not make the timer spin.
  ProgCfg().MeasureTime = 0;
  w.RdTimerTimer();
  Reply(w, WM_MEASURE_DATA, kData);
  EXPECT_EQ(w.RdTimer.Interval(), 20);
  EXPECT_EQ(w.PendingJobs(), 0u);
}

TEST_F(MeasureWindowTest, AChangedDefinitionIsReadAgainAndReplacesTheShownOne) {
  TMeasureForm w;
  Bind(w);
  w.RdTimerTimer();
  Reply(w, WM_MEASURE_DEF, kDef);
  w.RdTimerTimer();
  Reply(w, WM_MEASURE_DATA, kData);
  w.RdTimerTimer();
  const size_t before = Device.Commands.size();
  Reply(w, WM_MEASURE_DATA, "", MeasureDefChangedCode);
  ASSERT_EQ(Device.Commands.size(), before + 1);
  EXPECT_EQ(Device.Commands.back(), "MEASURE_GETDEF");
  EXPECT_EQ(w.CntText->text().toStdString(), "Ok: 1, Err: 0");  // nothing shown
  EXPECT_EQ(w.MeasBox->List.Count(), 9u);
  Reply(w, WM_MEASURE_DEF,
        "<GROUP NAME=\"M\"><ITEM NAME=\"N\" TYPE=\"INT\" STT_TYPE=\"ppWORD\" VALUE=\"0\"/></GROUP>");
  EXPECT_EQ(w.MeasBox->List.Count(), 1u);
  // A definition read that fails keeps the window and waits the full interval.
  TMeasureForm other;
  Bind(other);
  other.RdTimerTimer();
  Reply(other, WM_MEASURE_DEF, "", 5);
  EXPECT_FALSE(other.DefLoaded);
  EXPECT_EQ(other.RdTimer.Interval(), other.MeasureInterval());
}

// The interval is the one the window's device gives, whatever the program's settings say.
TEST_F(MeasureWindowTest, TheIntervalIsTheDevicesSetting) {
  ProgCfg().MeasureTime = 0.5;
  TMeasureForm w;
  Bind(w);
  TDeviceSettings settings;
  settings.MeasureTime = 2;
  Device.GivenSettings = settings;
  w.RdTimerTimer();
  Reply(w, WM_MEASURE_DEF, kDef);
  w.RdTimerTimer();
  Now += 100;
  Reply(w, WM_MEASURE_DATA, kData);
  EXPECT_EQ(w.RdTimer.Interval(), 1900);
}

// Data comes twice a second: a failure to show it is said once, again when it changes,
// and again after data was shown in between.
TEST_F(MeasureWindowTest, AFailureToShowTheDataIsSaidOnceUntilItChanges) {
  const std::string groupsOnly = "<GROUP NAME=\"M\"><GROUP NAME=\"Empty\"/></GROUP>";  // no byte to show
  TMeasureForm w;
  Bind(w);
  std::vector<std::string> out;  // the window's lines about showing the data
  w.OnMsgOut = [&](const std::string& T) {
    if (T.find("pamięć") != std::string::npos) out.push_back(T);
  };
  auto data = [&](int Times, const std::string& Hex, int32_t Code = 0) {
    for (int i = 0; i < Times; ++i) {
      w.RdTimerTimer();
      Reply(w, WM_MEASURE_DATA, Hex, Code);
    }
  };
  auto definition = [&](const std::string& Def) {
    Reply(w, WM_MEASURE_DATA, "", MeasureDefChangedCode);  // the device asks to read it again
    Reply(w, WM_MEASURE_DEF, Def);
  };
  w.RdTimerTimer();
  Reply(w, WM_MEASURE_DEF, groupsOnly);
  ASSERT_TRUE(w.DefLoaded);
  data(6, kData);
  const std::vector<std::string> once = {"Rec1: Nie przydzielona pamięć na dane\\e\n"};
  EXPECT_EQ(out, once);
  EXPECT_EQ(w.CntText->text().toStdString(), "Ok: 6, Err: 0");
  // Data shown, then the same failure again: said again, once.
  w.RdTimerTimer();
  definition(kDef);
  data(2, kData);
  EXPECT_EQ(out.size(), 1u);
  w.RdTimerTimer();
  definition(groupsOnly);
  data(4, kData);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1], once[0]);
  EXPECT_EQ(w.PendingJobs(), 0u);
}

TEST_F(MeasureWindowTest, ADeviceWithoutMeasurementsSaysSoAndTheWindowCloses) {
  TScriptedDialogService dialogs;
  TScopedDialogService use(dialogs);
  dialogs.AnswerMessage(mrOk);
  QPointer<TMeasureForm> w = new TMeasureForm;
  w->setAttribute(Qt::WA_DeleteOnClose);
  Bind(*w);
  w->show();
  w->RdTimerTimer();
  Reply(*w, WM_MEASURE_DEF, "<GROUP NAME=\"M\"/>");
  EXPECT_TRUE(dialogs.Done());
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_EQ(dialogs.Calls()[0].Caption, "Rec1");
  EXPECT_EQ(dialogs.Calls()[0].Text, "Urządzenie nie udostępnia pomiarów");
  EXPECT_TRUE(apptest::WaitUntil([&] { return w.isNull(); }));
}

TEST_F(MeasureWindowTest, TheWindowIsRenderedWithItsToolbar) {
  TMeasureForm w;
  Bind(w);
  w.RdTimerTimer();
  Reply(w, WM_MEASURE_DEF, kDef);
  w.RdTimerTimer();
  Reply(w, WM_MEASURE_DATA, kData);
  w.resize(671, 400);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.Col2Btn->click();
  EXPECT_EQ(w.MeasBox->ColumnCount(), 2);
  w.ShortDescrBtn->click();
  EXPECT_EQ(w.MeasBox->DisplCaptionMode(), dmALL);
  w.LongDescrBtn->click();
  EXPECT_EQ(w.MeasBox->DisplCaptionMode(), dmSHORTDESCR);
  w.LongDescrBtn->click();
  SaveTestImage(w.grab().toImage(), "MeasureForm");
  w.TreeBtn->click();
  EXPECT_FALSE(w.MeasBox->TreeVisible());
}

}  // namespace
