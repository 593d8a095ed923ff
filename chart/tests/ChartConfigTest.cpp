// The configuration dialog: its logic on a chart without a window (settings values,
// the plot tree, drop rules, moves, panel edits), and the dialog itself driven through
// its controls on a shown chart.
#include <gtest/gtest.h>

#include <clocale>
#include <numbers>

#include <QGuiApplication>
#include <QScreen>
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QSplitter>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <memory>

#include "ChartConfig.h"
#include "ChartConfigDlg.h"
#include "ChartTestSupport.h"
#include "CommaLocale.h"
#include "Exception.h"
#include "GrphUtils.h"
#include "GuiConvert.h"
#include "ScriptedDialogService.h"
#include "TempFolder.h"
#include "VkBase.h"
#include "VkChart.h"

using namespace corvanta;
using namespace corvanta::testing_support;

namespace {

// Two analog plots (the first with three signals) and one binary plot, the binary one
// added between them.
template <class Chart>
struct Content {
  // The channels sit in this base and the chart is a member of the derived fixture. C++ destroys
  // members before bases, so the chart goes first and cannot outlive the data its recordings read.
  TFakeSource source;
  // The two channels have the same 1001 samples, 0.001 apart. That makes the traces of the two
  // analog plots comparable, and one recording spans 1000 intervals, which the dialog shows as
  // 1000.0.
  TFakeChannel a = Regular(1001, 0, 0.001, Sine);
  TFakeChannel b = Regular(1001, 0, 0.001, Sine);
  TFakeChannel bits = Regular(11, 0, 0.1, Bit);
  // Borrowed pointers into the chart. A plot owns its signals (RemoveSignal hands one out as a
  // unique_ptr), and the pointers stay usable when a signal moves to another plot, so the tests
  // follow objects by them.
  TPlot *a1 = nullptr, *a2 = nullptr, *d1 = nullptr;
  TSignal *s1 = nullptr, *s2 = nullptr, *s3 = nullptr, *s4 = nullptr;

  // Builds the content inside one update, so the chart sorts its plot lists once, at the closing
  // EndUpdate. Call it once on an empty chart and before OnChange is hooked, or building the
  // content could count as changes.
  void Fill(Chart& chart) {
    source.Attach(chart);
    chart.BeginUpdate();
    a1 = chart.Plots().AddPlot();
    // The loop runs over the addresses of the three members, so each member ends up holding the
    // signal made for it. All three read channel a with one shared range of -100 to 100.
    for (TSignal** s : {&s1, &s2, &s3}) {
      *s = a1->AddSignal();
      (*s)->SetUnits("kV");
      AddChannel(**s, a, pskAnalog)->SetRangeMinMax(-100, 100);
    }
    s1->SignalName()->Value = "U1";
    s2->SignalName()->Value = "U2";
    s3->SignalName()->Value = "U3";
    // Added between the analog plots on purpose: the chart's order is a1, d1, a2 while the tree
    // shows a1, a2, d1. Code that mixes up a chart index and a tree row fails on this content.
    d1 = chart.Plots().AddPlot();
    AddChannel(*d1->AddSignal(), bits, pskBinary);
    d1->GetSignal(0)->SignalName()->Value = "Wyl";
    a2 = chart.Plots().AddPlot();
    s4 = a2->AddSignal();
    s4->SignalName()->Value = "I1";
    TPointSet* ps = AddChannel(*s4, b, pskAnalog);
    ps->SetRangeMinMax(-100, 100);
    // This is the one recording given an identifier, so its tree node is the one that must end in
    // "R7".
    ps->RecId()->Value = "R7";
    // Labels are built with the signal name as the single option turned on, which keeps their
    // texts predictable for the renaming tests.
    chart.SetDisplayOptions2(OptionBit(voSignalName));
    chart.EndUpdate();
  }
};

// Runs the dialog's logic on a chart core without a window; the counter tells how many times an
// operation reported a change to the owner.
struct ConfigLogic : ::testing::Test, Content<TChartCore> {
  TChartCore chart;
  int changes = 0;
  // The handler is hooked after Fill, so the counter starts at 0 and the tests can compare it with
  // exact numbers.
  void SetUp() override {
    Fill(chart);
    chart.OnChange = [this] { ++changes; };
  }
};

}  // namespace

// ---- logic

TEST_F(ConfigLogic, TreeListsAnalogPlotsThenBinaryWithSignalsAndRecordings) {
  // The tree has three levels: plot, signal, recording. Analog and binary plots are numbered apart
  // from each other, so a2, the third plot of the chart, is "Plot A2" and d1 is "Plot D1".
  const auto tree = BuildPlotTree(chart);
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_EQ(tree[0].Text, "Plot A1) " + a1->GetTitle());
  EXPECT_EQ(tree[1].Text, "Plot A2) " + a2->GetTitle());
  EXPECT_EQ(tree[2].Text, "Plot D1) " + d1->GetTitle());
  EXPECT_EQ(tree[0].Obj.Plot, a1);
  ASSERT_EQ(tree[0].Children.size(), 3u);
  EXPECT_EQ(tree[0].Children[2].Obj.Signal, s3);
  EXPECT_EQ(tree[0].Children[2].Text, s3->GetLabelText());
  ASSERT_EQ(tree[1].Children[0].Children.size(), 1u);
  const TPlotTreeItem& rec = tree[1].Children[0].Children[0];
  EXPECT_EQ(rec.Text, "Rejestracja 1; " + s4->GetPointSet(0)->RecId()->GetLabel() + ": R7");
  // The node text grows by a labelled part when the comment gets a value; before that the empty
  // comment left no trace in rec.Text. The second argument of PointSetNodeText is the number
  // written after "Rejestracja".
  s4->GetPointSet(0)->WaveComment()->Value = "po zmianie";
  EXPECT_EQ(PointSetNodeText(*s4->GetPointSet(0), 1),
            rec.Text + "; " + s4->GetPointSet(0)->WaveComment()->GetLabel() + ": po zmianie");
}

TEST_F(ConfigLogic, NodeImagesFollowKindAndVisibility) {
  // Expected pictures: 2 and 3 for a visible and a hidden analog plot, 4 and 5 for a binary one, 0
  // for a recording, 1 for an empty object.
  const struct {
    TChartObj Obj;
    bool Visible;
    bool Children;
    int Image;
  } cases[] = {
      {{a1}, true, true, 2},       {{a1}, false, true, 3},      {{d1}, true, true, 4},
      {{d1}, false, true, 5},      {{nullptr, s1}, true, true, 2}, {{nullptr, s1}, false, true, 3},
      {{nullptr, nullptr, s1->GetPointSet(0)}, true, false, 0}, {{}, true, true, 1},
  };
  // The loop changes the visibility of the plots alone. The signal rows still expect 2 and then 3,
  // so a signal's picture follows the plot it belongs to.
  for (const auto& c : cases) {
    a1->SetVisible(c.Visible);
    d1->SetVisible(c.Visible);
    EXPECT_EQ(NodeImage(c.Obj, c.Children), c.Image);
  }
}

TEST_F(ConfigLogic, DropRules) {
  TPointSet* p1 = s1->GetPointSet(0);
  // In a TChartObj one of the three pointers is set and tells what the node is: plot, signal or
  // recording. With none set it stands for no object, which can be neither dragged nor dropped
  // onto.
  const TChartObj plotA{a1}, plotB{a2}, sig1{nullptr, s1}, sig2{nullptr, s2}, sig4{nullptr, s4},
      rec{nullptr, nullptr, p1}, none{};
  // A signal may go onto a plot, its own included, or onto a signal of the same plot; a recording
  // goes onto a signal; a plot goes onto another plot. Dropping an object onto itself is refused
  // for plots and recordings.
  const struct {
    TChartObj Node, Target;
    bool Allowed;
  } cases[] = {
      {sig1, plotB, true},  {sig1, plotA, true},  {rec, sig4, true},   {plotA, plotB, true},
      {sig1, sig2, true},   {sig1, sig4, false},  {plotA, plotA, false}, {plotA, sig1, false},
      {rec, plotA, false},  {sig1, rec, false},   {none, plotA, false}, {plotA, none, false},
      {rec, rec, false},
  };
  for (const auto& c : cases) EXPECT_EQ(CanDrop(c.Node, c.Target), c.Allowed);
}

TEST_F(ConfigLogic, MovesActOnTheChartAndRaiseOnChange) {
  // The result tells the caller what to do with its own nodes: Moved means the object has a new
  // parent, Exchanged that two plots swapped places, Nothing that the chart's structure stayed as
  // it was.
  EXPECT_EQ(MoveObject(chart, {nullptr, s2}, {a2}), TMoveResult::Moved);
  EXPECT_EQ(s2->Plot, a2);
  EXPECT_EQ(a2->SignalCount(), 2);
  EXPECT_EQ(a1->IndexOfSignal(s2), -1);
  TPointSet* p4 = s4->GetPointSet(0);
  EXPECT_EQ(MoveObject(chart, {nullptr, nullptr, p4}, {nullptr, s1}), TMoveResult::Moved);
  EXPECT_EQ(p4->Signal, s1);
  EXPECT_EQ(s1->PointSetCount(), 2);
  // A signal onto its sibling: allowed by the cursor, nothing moves.
  EXPECT_EQ(MoveObject(chart, {nullptr, s1}, {nullptr, s3}), TMoveResult::Nothing);
  EXPECT_EQ(a1->IndexOfSignal(s1), 0);
  const int ia = chart.Plots().IndexOf(a1), ib = chart.Plots().IndexOf(a2);
  // Plots trade positions instead of one being inserted before the other: a1 goes from index 0 to
  // 2 and a2 from 2 to 0.
  EXPECT_EQ(MoveObject(chart, {a1}, {a2}), TMoveResult::Exchanged);
  EXPECT_EQ(chart.Plots().IndexOf(a1), ib);
  EXPECT_EQ(chart.Plots().IndexOf(a2), ia);
  // Four calls, four notifications: the call that returned Nothing raised OnChange as well, so a
  // handler must not take the event as proof that something moved.
  EXPECT_EQ(changes, 4);
  EXPECT_FALSE(chart.Updating());
}

// A plot whose signals were all moved away is no band of the chart any more; a plot left
// with binary signals only is drawn as a binary one.
TEST_F(ConfigLogic, APlotEmptiedByMovesLeavesTheChart) {
  using Plots = std::vector<TPlot*>;
  // s4 is the only signal of a2, so the move leaves a2 empty. MoveObject brings the plot lists up
  // to date itself; the height then counts a1 alone, which has no height of its own and takes the
  // default.
  ASSERT_EQ(MoveObject(chart, {nullptr, s4}, {a1}), TMoveResult::Moved);
  EXPECT_EQ(a2->GetKind(), pskNone);
  EXPECT_EQ(chart.AnalogPlots(), (Plots{a1}));
  EXPECT_DOUBLE_EQ(chart.AnalogTotalHeight(), chart.DefAnalogPlotHeight);
  // The emptied plot has no node in the tree, yet it still exists in the chart. That is why the
  // pointer a2 can serve as a target again below.
  const auto tree = BuildPlotTree(chart);
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0].Obj.Plot, a1);
  EXPECT_EQ(tree[1].Obj.Plot, d1);

  // Moved back, the plot returns as an analog one.
  ASSERT_EQ(MoveObject(chart, {nullptr, s4}, {a2}), TMoveResult::Moved);
  EXPECT_EQ(chart.AnalogPlots(), (Plots{a1, a2}));

  // The binary channel joins the analog plot; when the analog one leaves, the binary
  // channel keeps the plot as a binary band.
  TSignal* bit = d1->GetSignal(0);
  // a2 now holds an analog and a binary signal and counts as analog until the analog one leaves.
  // d1 has lost its only signal, so no binary band and no binary height remain.
  ASSERT_EQ(MoveObject(chart, {nullptr, bit}, {a2}), TMoveResult::Moved);
  EXPECT_EQ(chart.BinaryPlots(), Plots{});
  EXPECT_DOUBLE_EQ(chart.BinaryTotalHeight(), 0);
  ASSERT_EQ(MoveObject(chart, {nullptr, s4}, {a1}), TMoveResult::Moved);
  EXPECT_EQ(a2->GetKind(), pskBinary);
  EXPECT_EQ(chart.AnalogPlots(), (Plots{a1}));
  EXPECT_EQ(chart.BinaryPlots(), (Plots{a2}));

  // A signal taken out by the caller empties its plot the same way.
  std::unique_ptr<TSignal> taken = a2->RemoveSignal(0);
  // RemoveSignal works on the plot without MoveObject, so the caller has to ask for the new lists;
  // the signal itself now belongs to the unique_ptr above.
  chart.RebuildPlotLists();
  EXPECT_EQ(a2->GetKind(), pskNone);
  EXPECT_EQ(chart.BinaryPlots(), Plots{});
}

// A signal whose recordings were all moved away keeps its plot's band, so that a
// recording can be dropped back onto it.
TEST_F(ConfigLogic, ASignalWithoutRecordingsKeepsItsPlot) {
  // Taking the only recording leaves s4 without a kind, but a2 stays analog. A plot's kind
  // therefore cannot be worked out from its signals' present kinds alone; losing the last signal
  // is what clears it, as the test above shows.
  TPointSet* p4 = s4->GetPointSet(0);
  ASSERT_EQ(MoveObject(chart, {nullptr, nullptr, p4}, {nullptr, s1}), TMoveResult::Moved);
  EXPECT_EQ(s4->GetKind(), pskNone);
  EXPECT_EQ(a2->GetKind(), pskAnalog);
  // Adding and removing a second signal makes the plot look at its signals again while s4, which
  // has no recording, is still there. The analog kind must survive that too.
  TSignal* extra = a2->AddSignal();
  std::unique_ptr<TSignal> taken = a2->RemoveSignal(a2->IndexOfSignal(extra));
  EXPECT_EQ(a2->GetKind(), pskAnalog);
  ASSERT_EQ(BuildPlotTree(chart).size(), 3u);
}

TEST_F(ConfigLogic, SettingsValuesShowMillisecondsAndApplyOnlyWhenEveryNumberReads) {
  // The chart keeps seconds per division and the dialog shows milliseconds, so 0.1 loads as "100"
  // and the "20" typed below is written back as 0.02.
  chart.SetSecPerDiv(0.1);
  TChartConfigValues v;
  v.Load(chart);
  EXPECT_EQ(v.MsecPerDiv, "100");
  EXPECT_EQ(v.PenWidth, LocaleDecimals("0.25"));
  EXPECT_EQ(v.PlotSeparatorH, LocaleDecimals("0.0"));
  EXPECT_EQ(v.DefaultDrawMode, 0);

  v.MsecPerDiv = "20";
  v.Title = "Nowy";
  // -1 is what a list gives when nothing is chosen. Apply turns it into lkFull and does not keep
  // the chart's earlier value.
  v.LabelKind = -1;
  v.PageOrientation = poLandscape;
  v.Apply(chart);
  EXPECT_DOUBLE_EQ(chart.SecPerDiv(), 0.02);
  EXPECT_EQ(chart.Title(), "Nowy");
  EXPECT_EQ(chart.LabelKind(), lkFull);
  EXPECT_EQ(chart.PageOrientation, poLandscape);

  // A bad number anywhere: named in the error, nothing written, also the fields before it.
  // The decimal separator that is not the user's.
  const std::string otherSeparator = LocaleDecimals("0.3") == "0.3" ? "0,3" : "0.3";
  // Each row spoils one field through a member pointer and names the caption the error must
  // contain. "0" and "-3" do read as numbers, but a scale has to be above zero, so they are
  // refused like unreadable text.
  const struct {
    std::string TChartConfigValues::*Field;
    std::string Text;
    const char* Named;
  } bad[] = {
      {&TChartConfigValues::BottomMargin, "5x", "Dolny"},
      {&TChartConfigValues::PenWidth, otherSeparator, "Grubość kreski przebiegu"},
      {&TChartConfigValues::MsecPerDiv, "0", "Siatka osi czasu"},
      {&TChartConfigValues::MilimetersPerDiv, "-3", "Siatka osi Y"},
      {&TChartConfigValues::DefAnalogPlotH, "", "Domyślna wysokość przebiegu analogowego"},
  };
  // Values are loaded afresh in each round, so one bad field is the sole reason to fail. The title
  // gets a valid new text every time; finding "Nowy" afterwards shows that the numbers are read
  // before the first write.
  for (const auto& c : bad) {
    TChartConfigValues w;
    w.Load(chart);
    w.Title = "Nie";
    w.*c.Field = c.Text;
    try {
      w.Apply(chart);
      ADD_FAILURE() << c.Text;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.Named), std::string::npos) << e.what();
    }
    EXPECT_EQ(chart.Title(), "Nowy");
  }
}

TEST_F(ConfigLogic, HiddenAndUnboxedOptionBitsSurviveApply) {
  const TChartOptions hidden = OptionBit(voXGrids) | OptionBit(voMarkManyStates) | OptionBit(voMeasures);
  chart.SetDisplayOptions2(hidden | OptionBit(voPoints));
  TChartConfigValues v;
  v.Load(chart);
  v.Options &= ~OptionBit(voPoints);
  v.Options &= ~OptionBit(voMeasures);  // it has no box: the chart's value stays
  v.Options |= OptionBit(voUnits);
  v.Apply(chart);
  // Traced: the chart starts with the hidden bits and voPoints; the values drop voPoints and
  // voMeasures and add voUnits. voPoints is gone and voUnits is there, while voMeasures comes back
  // from the chart because the dialog has no box for it.
  EXPECT_EQ(chart.DisplayOptions2(), hidden | OptionBit(voUnits));
}

TEST_F(ConfigLogic, PanelEdits) {
  // The editor writes straight to the chart object it is given, with no Apply step. What the
  // panels do through it therefore outlasts a Cancel of the dialog.
  TChartObjEditor ed(chart);
  // Height: own value, ignored garbage, reset to the default.
  EXPECT_EQ(ed.HeightText(*a1), LocaleDecimals("30.000"));
  EXPECT_EQ(ed.HeightText(*d1), LocaleDecimals("3.000"));
  EXPECT_TRUE(ed.SetPlotHeight(*a1, LocaleDecimals("42.5")));
  EXPECT_DOUBLE_EQ(a1->RealHeight, 42.5);
  EXPECT_FALSE(ed.SetPlotHeight(*a1, "duzo"));
  EXPECT_DOUBLE_EQ(a1->RealHeight, 42.5);
  ed.ResetPlotHeight(*a1);
  // A negative RealHeight means that the plot has no height of its own. HeightText then shows the
  // default for its kind, 30 for an analog plot, so the text alone does not tell a set height from
  // a default one.
  EXPECT_LT(a1->RealHeight, 0);
  EXPECT_EQ(ed.HeightText(*a1), LocaleDecimals("30.000"));
  // One change for the height of 42.5 and one for the reset; the unreadable text returned false
  // and raised nothing.
  EXPECT_EQ(changes, 2);

  // Renaming the third signal.
  ed.SetSignalProp(*s3, *s3->SignalName(), "Uc");
  // The number is the signal's place in its plot counted from 1, so s3 at index 2 reads "3) ".
  EXPECT_EQ(SignalOrdinalText(*s3), "3) " + s3->GetLabelText());
  EXPECT_NE(s3->GetLabelText().find("Uc"), std::string::npos);
  EXPECT_EQ(changes, 3);
  // The station name only takes the text.
  ed.SetSignalProp(*s3, *s3->StationName(), "Stacja B");
  EXPECT_EQ(s3->StationName()->Value, "Stacja B");
  EXPECT_EQ(changes, 3);

  // Time correction: the owner may change it; a bad text keeps the old value.
  chart.OnCorrectTime = [](TPointSet&, TChartTime& v) { v = v * 2; };
  // The owner's handler gets the new correction by reference before it is stored: 0.25 is typed,
  // the handler doubles it, and 0.5 is what the recording keeps and the panel shows.
  TPointSet* ps = s1->GetPointSet(0);
  ed.SetTimeCorrection(*ps, LocaleDecimals("0.25"));
  EXPECT_DOUBLE_EQ(static_cast<double>(ps->TimeCorrection), 0.5);
  EXPECT_EQ(TChartObjEditor::CorrectionText(*ps), LocaleDecimals("0.500000"));
  EXPECT_THROW(ed.SetTimeCorrection(*ps, "pół"), Exception);
  EXPECT_DOUBLE_EQ(static_cast<double>(ps->TimeCorrection), 0.5);
  // The refused text threw, and the chart must still not be left inside an open update, since it
  // would then stop rebuilding its lists and drawing.
  EXPECT_FALSE(chart.Updating());

  // Dates in the locale's format, back and forth.
  const std::string text = TChartObjEditor::DateTimeText(ps->StartDateTime);
  EXPECT_FALSE(text.empty());
  // Chart times count days, so the difference is scaled by kDay before it is compared. The
  // tolerance is there because the text form need not carry the full precision of the time.
  EXPECT_NEAR(static_cast<double>(TChartObjEditor::ParseDateTime(text) - ps->StartDateTime) * kDay, 0, 0.001);
  ed.SetTrigTime(*ps, TChartObjEditor::DateTimeText(At(0.25)));
  EXPECT_NEAR(static_cast<double>(ps->TrigDateTime - At(0.25)) * kDay, 0, 0.001);
  EXPECT_THROW(ed.SetStartTime(*ps, "wczoraj"), Exception);
  // A time of zero means that none is set and gives an empty text instead of a date.
  EXPECT_EQ(TChartObjEditor::DateTimeText(0), "");

  // The caption puts the unit in square brackets. A unit already written with them, "[V]", is not
  // bracketed twice, and an empty unit leaves an empty pair.
  EXPECT_EQ(TChartObjEditor::RangeCaption(*ps, true), "Zakres Max[kV]: ");
  s1->SetUnits("[V]");
  EXPECT_EQ(TChartObjEditor::RangeCaption(*ps, false), "Zakres Min[V]: ");
  s1->SetUnits("");
  EXPECT_EQ(TChartObjEditor::RangeCaption(*ps, false), "Zakres Min[]: ");
  EXPECT_EQ(TChartObjEditor::LengthText(*ps), LocaleDecimals("1000.0"));
}

// ---- the dialog on a shown chart

namespace {

// Members are destroyed in reverse order: the scoped service goes first, then the scripted service
// it was made from, then the chart. Keep the declarations in this order.
struct ConfigDialog : ::testing::Test, Content<TVkChart> {
  std::unique_ptr<TVkChart> chart;
  TScriptedDialogService dialogs;
  std::unique_ptr<TScopedDialogService> use;
  int changes = 0;

  // The chart is shown and drawn once before a test starts, so plot bounds and the back bitmap
  // exist. If the window is not exposed, the fatal assertion ends SetUp and the test body does not
  // run.
  void SetUp() override {
    chart = std::make_unique<TVkChart>();
    Fill(*chart);
    chart->OnChange = [this] { ++changes; };
    chart->resize(800, 600);
    chart->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get()));
    chart->DoRedraw();
    use = std::make_unique<TScopedDialogService>(dialogs);
  }
  // Runs Action on the dialog opened by the chart's action Name.
  void Open(const char* Name, const std::function<void(TfrmChartConfig&)>& Action) {
    // The script must be queued before the action is triggered, because it runs while the dialog
    // is open. An ASSERT inside Action leaves just that function, so the closing click after it
    // would be skipped.
    dialogs.AnswerModal([&](QDialog& d) { Action(static_cast<TfrmChartConfig&>(d)); });
    chart->FindAction(Name)->trigger();
  }
  // Selecting the old text first makes the typed keys replace it; the Return key is what commits
  // the edit to the chart.
  static void Type(QLineEdit* e, const QString& Text) {
    e->selectAll();
    QTest::keyClicks(e, Text);
    QTest::keyClick(e, Qt::Key_Return);
  }
};

}  // namespace

TEST_F(ConfigDialog, PropertiesOpenOnThePlotListWithTheActivePlotSelectedAndExpanded) {
  chart->SetActivePlot(a2, true);
  ASSERT_TRUE(chart->FindAction("B_PROPERTY")->isEnabled());
  Open("B_PROPERTY", [&](TfrmChartConfig& d) {
    EXPECT_EQ(d.pcPages->currentWidget(), d.tsPlotList);
    // a2 was made active, so its node is current although it is the chart's third plot and the
    // tree's second row. Its signal is unfolded too, down to the recordings, which is why there is
    // nothing left to expand.
    QTreeWidgetItem* node = d.tvPlots->currentItem();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(d.ObjOf(node).Plot, a2);
    EXPECT_TRUE(node->isExpanded());
    EXPECT_TRUE(node->child(0)->isExpanded());
    EXPECT_TRUE(d.tvPlots->topLevelItem(0)->text(0).startsWith("Plot A1) "));
    EXPECT_TRUE(d.tvPlots->topLevelItem(1)->text(0).startsWith("Plot A2) "));
    EXPECT_TRUE(d.tvPlots->topLevelItem(2)->text(0).startsWith("Plot D1) "));
    EXPECT_EQ(d.edMsecPerDiv->text(), "100");
    EXPECT_NE(d.PanelControl<TMyEdit>("edPlotTitle"), nullptr);
    EXPECT_FALSE(d.acExpand->isEnabled());
    EXPECT_TRUE(d.acCollapse->isEnabled());
    d.btnCancel->click();
  });
  EXPECT_TRUE(dialogs.Done()) << (dialogs.Errors().empty() ? "" : dialogs.Errors()[0]);
}

TEST_F(ConfigDialog, PropertiesWithoutAnActivePlotOpenOnTheVisibleElements) {
  chart->DeselectAllPlots();
  ASSERT_EQ(chart->GetActivePlot(), nullptr);
  Open("B_PROPERTY", [&](TfrmChartConfig& d) {
    EXPECT_EQ(d.pcPages->currentWidget(), d.tsOptions);
    EXPECT_EQ(d.tvPlots->topLevelItemCount(), 3);
    d.btnCancel->click();
  });
  EXPECT_TRUE(dialogs.Done());
}

TEST_F(ConfigDialog, EditSettingsOpenOnTheVisibleElements) {
  Open("B_EDIT_OPTS", [&](TfrmChartConfig& d) {
    EXPECT_EQ(d.pcPages->currentWidget(), d.tsOptions);
    EXPECT_EQ(d.windowTitle(), "Ustawienia wykresu");
    EXPECT_EQ(d.cbLabelKind->count(), 3);
    EXPECT_EQ(d.cbLabelKind->itemText(2), "Brak");
    EXPECT_EQ(d.chbWireTimeLimitOn->text(), "Nie łącz punktów odległych w czasie o więcej niż 2*dT");
    // The options page is the current one, so a false here means that the box itself is hidden.
    // The chart's voXGrids bit has to survive Apply without a box the user can see.
    EXPECT_FALSE(d.chbXGridsVisible->isVisibleTo(&d));
    // The text-box size edits show which one the location uses.
    d.cbTextBoxLocation->setCurrentIndex(tbTop);
    // A text box along the top edge takes its size from the height, so the height edit is white
    // and the width edit gets the background of a value not in use.
    EXPECT_EQ(d.edTextBoxWidth->palette().color(QPalette::Base), ToQColor(0xBAC5C9));
    EXPECT_EQ(d.edTextBoxHeight->palette().color(QPalette::Base), QColor(Qt::white));
    d.btnCancel->click();
  });
  EXPECT_TRUE(dialogs.Done());
}

TEST_F(ConfigDialog, ApplyTwiceRaisesOnChangeTwiceAndStaysOpen) {
  Open("B_EDIT_OPTS", [&](TfrmChartConfig& d) {
    d.edMsecPerDiv->setText("20");
    d.edTitle->setText("Próba");
    d.btnApply->click();
    // The second click changes no value and still raises OnChange, so the event follows the button
    // and not a difference.
    d.btnApply->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(changes, 2);
    EXPECT_DOUBLE_EQ(chart->SecPerDiv(), 0.02);
    EXPECT_EQ(chart->Title(), "Próba");
    d.btnCancel->click();
  });
  EXPECT_TRUE(dialogs.Done());
  EXPECT_EQ(chart->Title(), "Próba");  // Cancel takes back only visibility
}

TEST_F(ConfigDialog, ABadNumberKeepsTheDialogOpenWithNothingApplied) {
  Open("B_EDIT_OPTS", [&](TfrmChartConfig& d) {
    // The answer to the error message is queued before the click on OK, since the message opens
    // during that click.
    dialogs.AnswerMessage(mrOk);
    d.edTitle->setText("Nie");
    d.edPenWidth->setText("gruba");
    d.btnOK->click();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(chart->Title(), "");
    EXPECT_EQ(changes, 0);
    d.btnCancel->click();
  });
  // Call 0 is the configuration dialog itself, so the error message is call 1.
  ASSERT_GE(dialogs.Calls().size(), 2u);
  EXPECT_NE(dialogs.Calls()[1].Text.find("Grubość kreski przebiegu"), std::string::npos);
  EXPECT_TRUE(dialogs.Done());
}

TEST_F(ConfigDialog, OkWritesTheCurrentSettingsFileOnlyWhenThereIsOne) {
  TempFolder dir;
  Open("B_EDIT_OPTS", [&](TfrmChartConfig& d) { d.btnOK->click(); });
  EXPECT_TRUE(dialogs.Done());
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path));

  const std::string file = dir / "widok.xml";
  // Saving makes this file the chart's current settings file. It is deleted right away, so finding
  // it again after OK proves that OK wrote it.
  ASSERT_TRUE(chart->SaveSettingsFile(file, true));
  std::filesystem::remove(file);
  Open("B_EDIT_OPTS", [&](TfrmChartConfig& d) {
    d.edTitle->setText("Zapisany");
    d.btnOK->click();
  });
  EXPECT_TRUE(dialogs.Done());
  TChartCore loaded;
  ASSERT_TRUE(loaded.LoadSettingsFile(file, true));
  EXPECT_EQ(loaded.Title(), "Zapisany");
}

TEST_F(ConfigDialog, CancelRestoresVisibilityAndKeepsRenames) {
  // a2 is hidden before the dialog opens. Cancel must bring back the state from that moment, with
  // a2 still hidden, and not simply show every plot.
  a2->SetVisible(false);
  Open("B_EDIT_OPTS", [&](TfrmChartConfig& d) {
    d.acHideAll->trigger();
    EXPECT_FALSE(a1->Visible());
    EXPECT_FALSE(d1->Visible());
    d.tvPlots->setCurrentItem(d.NodeOf({nullptr, s3}));
    auto* name = d.PanelControl<TMyEdit>("edSignalName");
    ASSERT_NE(name, nullptr);
    Type(name, "Uc");
    d.btnCancel->click();
  });
  EXPECT_TRUE(dialogs.Done());
  EXPECT_TRUE(a1->Visible());
  EXPECT_FALSE(a2->Visible());
  EXPECT_TRUE(d1->Visible());
  EXPECT_EQ(s3->SignalName()->Value, "Uc");
}

TEST_F(ConfigDialog, SignalPanelCommitsOnEnterOnlyWhenChanged) {
  Open("B_EDIT_OPTS", [&](TfrmChartConfig& d) {
    QTreeWidgetItem* node = d.NodeOf({nullptr, s3});
    d.tvPlots->setCurrentItem(node);
    auto* name = d.PanelControl<TMyEdit>("edSignalName");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "U3");
    // Return on an untouched text commits nothing, so walking through the edits does not raise
    // changes.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(changes, 0);
    Type(name, "Uc");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(node->text(0), "3) " + ToQ(s3->GetLabelText()));
    EXPECT_TRUE(node->text(0).contains("Uc"));
    TPlot* told = nullptr;
    chart->OnPlotAttribsChanged = [&](TPlot* p) { told = p; };
    dialogs.AnswerColor(0x123456);
    d.PanelControl<QPushButton>("btnSetColor")->click();
    EXPECT_EQ(s3->Color, 0x123456);
    // A signal's new colour is reported to the owner with the plot that holds the signal, because
    // the event carries a plot.
    EXPECT_EQ(told, a1);
    EXPECT_EQ(changes, 2);
    d.btnCancel->click();
  });
  EXPECT_TRUE(dialogs.Done());
}

TEST_F(ConfigDialog, PlotPanelHeightResetVisibilityAndTitle) {
  Open("B_EDIT_OPTS", [&](TfrmChartConfig& d) {
    QTreeWidgetItem* node = d.NodeOf({a1});
    d.tvPlots->setCurrentItem(node);
    auto* height = d.PanelControl<TMyEdit>("edRealHeight");
    ASSERT_NE(height, nullptr);
    EXPECT_EQ(height->text(), ToQ(LocaleDecimals("30.000")));
    d.PanelControl<QPushButton>("btnResetHeight")->click();
    EXPECT_EQ(height->text(), ToQ(LocaleDecimals("30.000")));
    EXPECT_LT(a1->RealHeight, 0);
    Type(height, "45");
    EXPECT_DOUBLE_EQ(a1->RealHeight, 45);
    d.PanelControl<QCheckBox>("chbPlotVisible")->click();
    EXPECT_FALSE(a1->Visible());
    Type(d.PanelControl<TMyEdit>("edPlotTitle"), "Napiecia");
    EXPECT_EQ(a1->Title, "Napiecia");
    // A title typed by the user replaces the whole node text, including the "Plot A1) " prefix.
    EXPECT_EQ(node->text(0), "Napiecia");
    // The colour through the dialog service.
    dialogs.AnswerColor(0x00FF00);
    d.PanelControl<QPushButton>("btnSetColor")->click();
    EXPECT_EQ(a1->Color, 0x00FF00);
    d.btnOK->click();
  });
  EXPECT_TRUE(dialogs.Done());
  EXPECT_FALSE(a1->Visible());  // OK keeps what page 2 did
}

TEST_F(ConfigDialog, CutAndPasteMoveASignalAndARecording) {
  Open("B_EDIT_OPTS", [&](TfrmChartConfig& d) {
    QTreeWidgetItem* sig = d.NodeOf({nullptr, s2});
    d.tvPlots->setCurrentItem(sig);
    d.miCut->trigger();
    d.tvPlots->setCurrentItem(d.NodeOf({nullptr, s1}));
    // Called by hand so that the state of the paste action is fresh for the selection made just
    // before.
    d.ActionList1Update();
    EXPECT_TRUE(d.miPaste->isEnabled());  // a sibling signal: allowed, moves nothing
    d.miPaste->trigger();
    EXPECT_EQ(s2->Plot, a1);
    // The paste onto a sibling moved nothing, so the node stays cut and can be pasted elsewhere;
    // the cut mark is cleared once a paste really moves the signal.
    EXPECT_EQ(d.CutNode(), sig);
    QTreeWidgetItem* target = d.NodeOf({a2});
    d.tvPlots->setCurrentItem(target);
    d.miPaste->trigger();
    EXPECT_EQ(s2->Plot, a2);
    EXPECT_EQ(sig->parent(), target);
    EXPECT_EQ(target->child(target->childCount() - 1), sig);
    EXPECT_EQ(d.CutNode(), nullptr);

    // A recording onto another signal, through the drop handler.
    QTreeWidgetItem* rec = d.NodeOf({nullptr, nullptr, s4->GetPointSet(0)});
    QTreeWidgetItem* onto = d.NodeOf({nullptr, s1});
    TPointSet* moved = s4->GetPointSet(0);
    EXPECT_FALSE(d.CanDrop(rec, d.NodeOf({a1})));
    d.tvPlots->DropFn(rec, onto);
    EXPECT_EQ(moved->Signal, s1);
    EXPECT_EQ(rec->parent(), onto);

    // Plots exchange their places; the dragged node goes before the target.
    QTreeWidgetItem* p1 = d.NodeOf({a1});
    QTreeWidgetItem* p2 = d.NodeOf({a2});
    // False does not mean that the move failed: the plots have been exchanged in the chart, and
    // the tree nodes were reordered as well, as the next two checks show.
    EXPECT_FALSE(d.MoveNode(p2, p1));
    EXPECT_EQ(d.tvPlots->indexOfTopLevelItem(p2), 0);
    EXPECT_LT(chart->Plots().IndexOf(a2), chart->Plots().IndexOf(a1));
    d.btnCancel->click();
  });
  EXPECT_TRUE(dialogs.Done());
  // Two pastes, one drop and one plot exchange. The paste onto the sibling counts although it
  // moved nothing, just as MoveObject reports it.
  EXPECT_EQ(changes, 4);
}

TEST_F(ConfigDialog, TimeCorrectionShiftsTheDrawnTrace) {
  // A deep copy is kept, because the bitmap is drawn again after the correction and the two
  // pictures are compared.
  chart->DoRedraw();
  const QImage before = chart->BackBitmap().copy();
  Open("B_EDIT_OPTS", [&](TfrmChartConfig& d) {
    d.tvPlots->setCurrentItem(d.NodeOf({nullptr, nullptr, s4->GetPointSet(0)}));
    auto* corr = d.PanelControl<TMyEdit>("edTimeCorrection");
    ASSERT_NE(corr, nullptr);
    EXPECT_EQ(corr->text(), ToQ(LocaleDecimals("0.000000")));
    EXPECT_NE(d.PanelControl<TMyEdit>("edMaxValue"), nullptr);
    EXPECT_EQ(d.PanelControl<TMyEdit>("edSampCount")->text(), "1001");
    Type(corr, ToQ(LocaleDecimals("0.005")));
    d.btnCancel->click();
  });
  EXPECT_TRUE(dialogs.Done());
  EXPECT_DOUBLE_EQ(static_cast<double>(s4->GetPointSet(0)->TimeCorrection), 0.005);
  chart->DoRedraw();
  const QImage after = chart->BackBitmap();
  // Both analog plots show the same sine at the same height: before the correction their
  // traces cover the same rows, afterwards the corrected one has moved against the other.
  auto trace = [](const QImage& img, const TRect& r) {
    // Each dark pixel becomes one number, its column times 10000 plus its row, both measured from
    // the plot's own corner. A pixel 350 to the right and 20 down gives 3500020, so plots at
    // different places on the chart can be compared directly.
    std::vector<int> rows;
    for (int x = (r.Left + r.Right) / 2; x < r.Right - 80; ++x)  // not the value labels
      for (int y = r.Top + 2; y < r.Bottom - 2; ++y)
        if (qGray(img.pixel(x, y)) < 200) rows.push_back((x - r.Left) * 10000 + y - r.Top);
    return rows;
  };
  if (const char* out = std::getenv("CHARTCFG_PNG_DIR")) {
    before.save(QString(out) + "/before.png");
    after.save(QString(out) + "/after.png");
  }
  // The comparison needs equal heights, or the same sine would cover different rows. The check for
  // a non-empty trace comes next because two empty lists would also be equal.
  ASSERT_EQ(RectHeight(a1->Bounds()), RectHeight(a2->Bounds()));
  EXPECT_FALSE(trace(before, a1->Bounds()).empty());
  EXPECT_EQ(trace(before, a1->Bounds()), trace(before, a2->Bounds()));
  EXPECT_NE(trace(after, a1->Bounds()), trace(after, a2->Bounds()));
}

TEST_F(ConfigDialog, FontButtonChangesTheChartOnlyWithApply) {
  TFontInfo chosen;
  chosen.Name = "DejaVu Serif";
  chosen.Size = 14;
  chosen.Height = 0;
  Open("B_EDIT_OPTS", [&](TfrmChartConfig& d) {
    // The choice reaches the sample field at once and the chart's font with Apply.
    dialogs.AnswerFont(chosen);
    d.btnSelDefFont->click();
    EXPECT_EQ(d.edFontExample->font().pointSize(), 14);
    EXPECT_NE(chart->font().pointSize(), 14);
    d.btnApply->click();
    EXPECT_EQ(chart->font().pointSize(), 14);
    d.btnCancel->click();
  });
  EXPECT_TRUE(dialogs.Done());
}

TEST_F(ConfigDialog, TheDialogKeepsTheSizeTheUserGaveIt) {
  // A size that fits the screen's free area with the window's frame (a larger one is cut
  // to it).
  const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size() - QSize(40, 40);
  // Declared outside both scripts, since the first opening sets it and the second compares with
  // it. The first dialog is closed with Cancel, so the size is kept whichever way the dialog ends.
  QSize wanted;
  Open("B_EDIT_OPTS", [&](TfrmChartConfig& d) {
    // On a screen with 800 by 600 free, room is 760 by 560 and that is the size asked for; it is
    // then raised to the dialog's minimum where that is larger.
    wanted = QSize(std::min(900, room.width()), std::min(640, room.height())).expandedTo(d.minimumSizeHint());
    d.resize(wanted);
    d.btnCancel->click();
  });
  Open("B_EDIT_OPTS", [&](TfrmChartConfig& d) {
    EXPECT_EQ(d.size(), wanted);
    d.btnCancel->click();
  });
  EXPECT_TRUE(dialogs.Done());
}

// Every choice of the settings pages reads whole at the dialog's smallest size: a box is
// at least as wide as its longest item in the box's own font (the items are filled after
// the box is made, in the language of the moment).
TEST_F(ConfigDialog, EveryChoiceShowsItsLongestItemWhole) {
  Open("B_EDIT_OPTS", [&](TfrmChartConfig& d) {
    d.resize(d.minimumSizeHint());
    for (QWidget* page : {d.tsGeneral, d.tsOptions}) {
      // The page has to be current and the pending layout done before a box has its real width.
      d.pcPages->setCurrentWidget(page);
      QApplication::processEvents();
      for (QComboBox* box : page->findChildren<QComboBox*>()) {
        // An empty box would leave longest at 0 and pass the width check without proving anything.
        ASSERT_GT(box->count(), 0) << box->objectName().toStdString();
        int longest = 0;
        for (int i = 0; i < box->count(); ++i)
          longest = std::max(longest, box->fontMetrics().horizontalAdvance(box->itemText(i)));
        EXPECT_GE(box->width(), longest) << box->objectName().toStdString();
      }
    }
    d.btnCancel->click();
  });
  EXPECT_TRUE(dialogs.Done());
}

// The plot list opens as wide as its longest name, at any depth, up to half the dialog.
TEST_F(ConfigDialog, PlotListOpensAsWideAsItsLongestName) {
  // 25 letters are meant to fit, so the whole name must be readable; 400 letters are far too wide,
  // so the limit on the list's width is tested instead.
  for (const int length : {25, 400}) {
    SCOPED_TRACE(length);
    s4->SignalName()->Value = "I1 " + std::string(length, 'm');
    chart->SetActivePlot(a2, true);
    Open("B_PROPERTY", [&](TfrmChartConfig& d) {
      QApplication::processEvents();
      const QTreeWidgetItem* node = d.NodeOf({nullptr, s4});
      ASSERT_NE(node, nullptr);
      const QString name = node->text(0);
      ASSERT_TRUE(name.contains(QString(length, 'm')));
      const QRect cell = d.tvPlots->visualItemRect(node);
      const int need = d.tvPlots->fontMetrics().horizontalAdvance(name);
      if (length == 25) {
        // The width is counted from the cell's left edge, because the indentation of the tree
        // level takes part of the viewport.
        EXPECT_GE(d.tvPlots->viewport()->width() - cell.left(), need);
      } else {
        const QList<int> sizes = d.splitter->sizes();
        EXPECT_LE(sizes[0], d.width() / 2);
        // The lower bound leaves 260 pixels for the panel beside the list. With a dialog 1000 wide
        // and 980 shared by both parts, the list must have at least min(500, 720) - 2 = 498 pixels
        // and at most 500.
        EXPECT_GE(sizes[0], std::min(d.width() / 2, sizes[0] + sizes[1] - 260) - 2);
      }
      d.btnCancel->click();
    });
  }
  EXPECT_TRUE(dialogs.Done());
}

TEST_F(ConfigDialog, RenderedPages) {
  chart->SetActivePlot(a1, true);
  Open("B_PROPERTY", [&](TfrmChartConfig& d) {
    d.resize(663, 561);
    for (int page = 0; page < 3; ++page) {
      d.pcPages->setCurrentIndex(page);
      // Selecting a recording fills the right side of the plot list page, so the picture includes
      // an open panel.
      if (page == 1) d.tvPlots->setCurrentItem(d.NodeOf({nullptr, nullptr, s1->GetPointSet(0)}));
      QApplication::processEvents();
      const QImage img = d.grab().toImage();
      EXPECT_EQ(img.size(), d.size());
      if (const char* out = std::getenv("CHARTCFG_PNG_DIR"))
        img.save(QString("%1/page%2.png").arg(out).arg(page + 1));
      // Something is drawn on every page besides the background.
      int dark = 0;
      // Every second pixel in both directions is enough: at 663 by 561 that makes 332 times 281
      // samples, of which more than 200 must be dark.
      for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) dark += qGray(img.pixel(x, y)) < 100;
      EXPECT_GT(dark, 200) << page;
    }
    d.btnCancel->click();
  });
  EXPECT_TRUE(dialogs.Done());
}

TEST_F(ConfigDialog, InPlaceRenameOfAPlotSetsItsTitleAndTheOpenPanel) {
  Open("B_EDIT_OPTS", [&](TfrmChartConfig& d) {
    QTreeWidgetItem* node = d.NodeOf({a2});
    d.tvPlots->setCurrentItem(node);
    // Setting the item's text stands in for editing it in place. The open panel takes the new
    // title too, and the count of 1 shows that filling the panel does not raise a second change.
    node->setText(0, "Prądy");
    EXPECT_EQ(a2->Title, "Prądy");
    EXPECT_EQ(d.PanelControl<TMyEdit>("edPlotTitle")->text(), "Prądy");
    EXPECT_EQ(changes, 1);
    // Other nodes only change their text.
    d.NodeOf({nullptr, s4})->setText(0, "cokolwiek");
    EXPECT_EQ(s4->SignalName()->Value, "I1");
    EXPECT_EQ(changes, 1);
    d.btnCancel->click();
  });
  EXPECT_TRUE(dialogs.Done());
}

TEST_F(ConfigDialog, ExpandCollapseAndShowAllFollowTheSelection) {
  Open("B_EDIT_OPTS", [&](TfrmChartConfig& d) {
    QTreeWidgetItem* node = d.NodeOf({a1});
    d.tvPlots->setCurrentItem(node);
    EXPECT_FALSE(node->isExpanded());
    EXPECT_TRUE(d.acExpand->isEnabled());
    EXPECT_FALSE(d.acCollapse->isEnabled());
    // Expanding works on the whole branch, so the signal nodes open as well and the action then
    // has nothing left to do.
    d.acExpand->trigger();
    EXPECT_TRUE(d.NodeOf({nullptr, s1})->isExpanded());
    EXPECT_FALSE(d.acExpand->isEnabled());
    EXPECT_TRUE(d.acCollapse->isEnabled());
    d.acCollapse->trigger();
    EXPECT_FALSE(node->isExpanded());
    // Hiding all shows in the open panel and the pictures; no event.
    d.acHideAll->trigger();
    EXPECT_FALSE(d.PanelControl<QCheckBox>("chbPlotVisible")->isChecked());
    // Icons are compared as rendered 16-pixel images, with 3 and 2 being the picture numbers of a
    // hidden and a visible analog plot. The check against picture 2 makes sure that the two differ
    // at all.
    EXPECT_EQ(node->icon(0).pixmap(16).toImage(), TfrmChartConfig::NodeIcon(3).pixmap(16).toImage());
    EXPECT_NE(node->icon(0).pixmap(16).toImage(), TfrmChartConfig::NodeIcon(2).pixmap(16).toImage());
    d.acShowAll->trigger();
    EXPECT_TRUE(d.PanelControl<QCheckBox>("chbPlotVisible")->isChecked());
    EXPECT_EQ(changes, 0);
    d.btnCancel->click();
  });
  EXPECT_TRUE(dialogs.Done());
}

// The process's own locale (the windows set the user's, a Polish "," here) changes
// nothing: the texts take the program's separator, and read back.
TEST_F(ConfigLogic, NumbersDoNotFollowTheProcessLocale) {
  // The name is copied into a string because a later setlocale call may overwrite the buffer it
  // returns.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "pl_PL.UTF-8")) GTEST_SKIP() << "no Polish locale on this machine";
  // Taken after the possible skip, so the skipped test leaves no program setting to put back.
  const TFormatSettings saved = LocaleFormatSettings();
  TFormatSettings dot = saved;
  dot.DecimalSeparator = '.';
  SetLocaleFormatSettings(dot);
  TChartConfigValues v;
  v.Load(chart);
  const std::string height = v.DefAnalogPlotH, pen = v.PenWidth;
  // An exception is turned into a flag so that both locales are restored before any result is
  // checked; otherwise a failure here would change the number format for the tests that follow.
  bool applied = true;
  try {
    v.Apply(chart);
  } catch (const std::exception&) {
    applied = false;
  }
  SetLocaleFormatSettings(saved);
  std::setlocale(LC_NUMERIC, before.c_str());
  EXPECT_EQ(height, "30.00");
  EXPECT_EQ(pen, "0.25");
  EXPECT_TRUE(applied);
}

TEST_F(ConfigLogic, NumbersUseTheLocaleDecimalSeparator) {
  const TFormatSettings saved = LocaleFormatSettings();
  TFormatSettings comma = saved;
  comma.DecimalSeparator = ',';
  SetLocaleFormatSettings(comma);
  TChartConfigValues v;
  v.Load(chart);
  EXPECT_EQ(v.PenWidth, "0,25");
  v.PenWidth = "0,35";
  // 2,5 milliseconds per division are stored as 0.0025 seconds.
  v.MsecPerDiv = "2,5";
  v.Apply(chart);
  EXPECT_DOUBLE_EQ(chart.PenWidth, 0.35);
  EXPECT_DOUBLE_EQ(chart.SecPerDiv(), 0.0025);
  v.PenWidth = "0.4";  // the other separator is no number here
  EXPECT_THROW(v.Apply(chart), Exception);
  TChartObjEditor ed(chart);
  EXPECT_EQ(ed.HeightText(*a1), "30,000");
  EXPECT_TRUE(ed.SetPlotHeight(*a1, "12,5"));
  EXPECT_DOUBLE_EQ(a1->RealHeight, 12.5);
  SetLocaleFormatSettings(saved);
}
