/*
 * Builds the program's settings dialog in code and moves values between its controls and a
 * TProgCfg. LoadFrom fills the controls and SaveTo reads them back, throwing at the first field it
 * refuses. OK and Apply first go through Validate, which runs SaveTo on a throwaway configuration;
 * the real one is left to the dialog's owner, told by the accepted result or by OnApply. Fonts are
 * kept in FSampleFonts beside the sample labels, and FClickHandlers holds the reactions of check
 * boxes that enable other fields. Texts come from the language group that InitUstProg registers,
 * and Retranslate sets them again at each show.
 */
#include "UstProg.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "AccessibleNames.h"
#include "DialogService.h"
#include "Exception.h"
#include "GuiConvert.h"
#include "HelpTopics.h"
#include "Language.h"
#include "WrDir.h"
#include "dlgCRV3.h"

namespace corvanta {

namespace {
// Lookups and the registration in InitUstProg share this name; with two different names the keys
// would not be found.
constexpr std::string_view kUstProgGroup = "UstProgUnit";

QString UstProgTr(std::string_view Key) { return ToQ(LangText(kUstProgGroup, Key)); }

// The user's number format without group separators, so "1000" reads back as typed.
QLocale NumberLocale() {
  // The default locale decides the decimal sign, so 2.5 reads "2,5" where a comma is used. Writing
  // and parsing both come through here, which keeps them in step.
  QLocale loc;
  loc.setNumberOptions(QLocale::OmitGroupSeparator);
  return loc;
}

// Adds two grid rows: the label above, the edit with its optional "..." button below. Label and
// Button are handed back through the parameters because Retranslate and the constructor's
// connections need them later.
QLineEdit* AddEditRow(QGridLayout& Grid, QLabel*& Label, QPushButton** Button = nullptr) {
  // Read once, before anything is added, since each addition makes the grid grow. With a count of
  // 5 the label goes to row 5 and the edit to row 6.
  int row = Grid.rowCount();
  Label = new QLabel;
  auto* edit = new QLineEdit;
  // The buddy link lets a shortcut letter in the label move the focus to the edit.
  Label->setBuddy(edit);
  Grid.addWidget(Label, row, 0, 1, 2);
  Grid.addWidget(edit, row + 1, 0);
  // Without Button the second column of the row stays empty.
  if (Button) {
    *Button = new QPushButton("...");
    (*Button)->setFixedWidth(30);
    Grid.addWidget(*Button, row + 1, 1);
  }
  return edit;
}

// Takes the next free row across both columns. The box has no text until Retranslate gives it one.
QCheckBox* AddCheck(QGridLayout& Grid, const char* Name) {
  auto* box = new QCheckBox;
  box->setObjectName(Name);
  Grid.addWidget(box, Grid.rowCount(), 0, 1, 2);
  return box;
}

// The grid joins a layout already installed on Page, so widgets added to it later become children
// of Page and are deleted with it. The stretch below takes the spare height and keeps the rows
// together at the top.
QGridLayout* PageGrid(QWidget* Page) {
  auto* outer = new QVBoxLayout(Page);
  auto* grid = new QGridLayout;
  outer->addLayout(grid);
  outer->addStretch(1);
  return grid;
}
}  // namespace

// Creates the controls page by page, mostly without texts, then makes the connections, and calls
// Retranslate last because that touches controls of all the pages. No configuration is read here;
// the values come with LoadFrom.
TUstProgDlg::TUstProgDlg(QWidget* Parent) : QDialog(Parent) {
  setObjectName("UstProgDlg");
  auto* layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  layout->addWidget(PageControl);

  // General
  MainSheet = new QWidget;
  MainSheet->setObjectName("MainSheet");
  QGridLayout* g = PageGrid(MainSheet);
  SavePathTxt = AddEditRow(*g, SavePathLabel, &SavePathBtn);
  SavePathTxt->setObjectName("SavePathTxt");
  SysTrayBox = AddCheck(*g, "SysTrayBox");
  ShowWorkStatusBarBox = AddCheck(*g, "ShowWorkStatusBarBox");
  DeviceMonitorBox = AddCheck(*g, "DeviceMonitorBox");
  AutoShowStatusFrmBox = AddCheck(*g, "AutoShowStatusFrmBox");
  ShowTaskOnFrameBox = AddCheck(*g, "ShowTaskOnFrameBox");
  DelToTrashBox = AddCheck(*g, "DelToTrashBox");
  // The empty title is filled by Retranslate, which finds the tab through its page widget.
  PageControl->addTab(MainSheet, QString());

  // Fonts
  FontSheet = new QWidget;
  FontSheet->setObjectName("Font");
  auto* fontGrid = new QGridLayout(FontSheet);
  FontEditBox = new QGroupBox;
  FontLabelBox = new QGroupBox;
  FontTreeBox = new QGroupBox;
  FontListBox = new QGroupBox;
  // AddSample also creates the button passed to it, so these four calls must come before the
  // connections of the Select buttons.
  FontEditText = AddSample(FontEditBox, SelectEditBtn);
  FontLabelText = AddSample(FontLabelBox, SelectLabelBtn);
  FontTreeText = AddSample(FontTreeBox, SelectTreeBtn);
  FontListText = AddSample(FontListBox, SelectListBtn);
  fontGrid->addWidget(FontEditBox, 0, 0);
  fontGrid->addWidget(FontLabelBox, 0, 1);
  fontGrid->addWidget(FontTreeBox, 1, 0);
  fontGrid->addWidget(FontListBox, 1, 1);
  // This title is fixed: Retranslate does not set it.
  PageControl->addTab(FontSheet, "Font");

  // Disturbance recorder
  TabSheet2 = new QWidget;
  TabSheet2->setObjectName("TabSheet2");
  g = PageGrid(TabSheet2);
  ScanBox = AddCheck(*g, "ScanBox");
  ScanTimeTxt = AddEditRow(*g, ScanTimeLabel);
  ScanTimeTxt->setObjectName("ScanTimeTxt");
  RekordSchowBox = AddCheck(*g, "RekordSchowBox");
  ZaznaczBox = AddCheck(*g, "ZaznaczBox");
  PlaySndBox = AddCheck(*g, "PlaySndBox");
  WavFileNameTxt = AddEditRow(*g, WavFileNameLabel, &WavFileNameBtn);
  WavFileNameTxt->setObjectName("WavFileNameTxt");
  ComtradeTypeBox = new QGroupBox;
  ComtradeTypeBox->setObjectName("ComtradeTypeBox");
  // Radio buttons under one parent exclude each other in Qt. The group box is that parent, so
  // checking one format unchecks the other.
  auto* radios = new QHBoxLayout(ComtradeTypeBox);
  ComtradeBinBtn = new QRadioButton;
  ComtradeTxtBtn = new QRadioButton;
  radios->addWidget(ComtradeBinBtn);
  radios->addWidget(ComtradeTxtBtn);
  g->addWidget(ComtradeTypeBox, g->rowCount(), 0, 1, 2);
  EquFragmentEdit = AddEditRow(*g, EquFragmentLabel);
  EquFragmentEdit->setObjectName("EquFragmentEdit");
  PageControl->addTab(TabSheet2, QString());

  // Measurements
  TabSheet4 = new QWidget;
  TabSheet4->setObjectName("TabSheet4");
  g = PageGrid(TabSheet4);
  PomiarTimeTxt = AddEditRow(*g, PomiarTimeLabel);
  PomiarTimeTxt->setObjectName("PomiarTimeTxt");
  PageControl->addTab(TabSheet4, QString());

  // Events
  EventSheet = new QWidget;
  EventSheet->setObjectName("EventSheet");
  g = PageGrid(EventSheet);
  ShowEventCntTxt = AddEditRow(*g, ShowEventCntLabel);
  ShowEventCntTxt->setObjectName("ShowEventCntTxt");
  PageControl->addTab(EventSheet, QString());

  // Chart
  TabSheet3 = new QWidget;
  TabSheet3->setObjectName("TabSheet3");
  g = PageGrid(TabSheet3);
  ViewerLabel = new QLabel;
  DefaultComtradeViewerBox = new QComboBox;
  DefaultComtradeViewerBox->setObjectName("DefaultComtradeViewerBox");
  // The order matters: LoadFrom and SaveTo take index 1 as QvViewer on and index 0 as off.
  DefaultComtradeViewerBox->addItems({"Viewer V1", "Viewer V2"});
  ViewerLabel->setBuddy(DefaultComtradeViewerBox);
  g->addWidget(ViewerLabel, 0, 0);
  g->addWidget(DefaultComtradeViewerBox, 0, 1);
  OpenGroup = new QGroupBox;
  auto* open = new QGridLayout(OpenGroup);
  ShowAnalogBox = new QCheckBox;
  ShowAnalogBox->setObjectName("ShowAnalogBox");
  ShowAnalogValue = new QLineEdit;
  ShowAnalogValue->setObjectName("ShowAnalogValue");
  ShowAnalogValue->setMaximumWidth(80);
  ShowAnalogLabel = new QLabel;
  ShowDigitBox = new QCheckBox;
  ShowDigitBox->setObjectName("ShowDigitBox");
  open->addWidget(ShowAnalogBox, 0, 0, 1, 2);
  open->addWidget(ShowAnalogValue, 1, 0);
  open->addWidget(ShowAnalogLabel, 1, 1);
  open->addWidget(ShowDigitBox, 2, 0, 1, 2);
  g->addWidget(OpenGroup, 1, 0, 1, 2);

  ViewerPages = new QTabWidget;
  auto* v1 = new QWidget;
  v1->setObjectName("Viewer V1");
  auto* v1l = new QVBoxLayout(v1);
  WorkGroup = new QGroupBox;
  auto* work = new QVBoxLayout(WorkGroup);
  ConnectByLibBox = new QRadioButton;
  ConnectByLibBox->setObjectName("ConnectByLibBox");
  ConnectByStairsBox = new QRadioButton;
  ConnectByStairsBox->setObjectName("ConnectByStairsBox");
  ShowPointsBox = new QCheckBox;
  ShowPointsBox->setObjectName("ShowPointsBox");
  EquFragmentBox = new QCheckBox;
  EquFragmentBox->setObjectName("EquFragmentBox");
  // Added to the layout of WorkGroup, the two radio buttons get the same parent and so form one
  // exclusive pair, apart from the pair on the second viewer's page.
  for (QWidget* w : std::initializer_list<QWidget*>{ConnectByLibBox, ConnectByStairsBox, ShowPointsBox, EquFragmentBox})
    work->addWidget(w);
  v1l->addWidget(WorkGroup);
  v1l->addStretch(1);
  ViewerPages->addTab(v1, "Viewer V1");
  auto* v2 = new QWidget;
  v2->setObjectName("Viewer V2");
  auto* v2l = new QGridLayout(v2);
  // Shown as on the first viewer's page; the second viewer keeps these itself.
  ConnectByLibBox_V2 = new QRadioButton;
  ConnectByStairsBox_V2 = new QRadioButton;
  ShowPointsBox_V2 = new QCheckBox;
  ConnectByLibBox_V2->setChecked(true);
  // Unlike the three controls above, the zoom limit belongs to the configuration: LoadFrom fills
  // it and SaveTo reads it.
  ZoomLimitOn_V2 = new QCheckBox;
  ZoomLimitOn_V2->setObjectName("ZoomLimitOn_V2");
  ZoomLimitLabel = new QLabel("X");
  ZoomLimitValue_V2 = new QLineEdit;
  ZoomLimitValue_V2->setObjectName("ZoomLimitValue_V2");
  ZoomLimitValue_V2->setMaximumWidth(80);
  // The first rows span three columns because the zoom limit row below needs three: box, "X" and
  // value.
  v2l->addWidget(ConnectByLibBox_V2, 0, 0, 1, 3);
  v2l->addWidget(ConnectByStairsBox_V2, 1, 0, 1, 3);
  v2l->addWidget(ShowPointsBox_V2, 2, 0, 1, 3);
  v2l->addWidget(ZoomLimitOn_V2, 3, 0);
  v2l->addWidget(ZoomLimitLabel, 3, 1);
  v2l->addWidget(ZoomLimitValue_V2, 3, 2);
  // Row 4 holds nothing and takes the spare height, so the rows above stay at the top.
  v2l->setRowStretch(4, 1);
  ViewerPages->addTab(v2, "Viewer V2");
  g->addWidget(ViewerPages, 2, 0, 1, 2);
  PageControl->addTab(TabSheet3, QString());

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  OKBtn = new QPushButton;
  OKBtn->setObjectName("OKBtn");
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton;
  CancelBtn->setObjectName("CancelBtn");
  HelpBtn = new QPushButton;
  HelpBtn->setObjectName("HelpBtn");
  ApplyBtn = new QPushButton;
  ApplyBtn->setObjectName("ApplyBtn");
  for (QPushButton* b : {OKBtn, CancelBtn, HelpBtn, ApplyBtn}) {
    // Push buttons in a Qt dialog are auto-default, so a focused one would take over the Enter
    // key. With this off, OK stays the default while Cancel, Help or Apply has the focus.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  layout->addLayout(buttons);

  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  // Cancel closes without Validate, so refused text in a field does not hold the user back.
  connect(CancelBtn, &QPushButton::clicked, this, [this] { reject(); });
  connect(ApplyBtn, &QPushButton::clicked, this, [this] { ApplyBtnClick(); });
  connect(HelpBtn, &QPushButton::clicked, this, [this] { HelpBtnClick(); });
  connect(SavePathBtn, &QPushButton::clicked, this, [this] { SavePathBtnClick(); });
  connect(WavFileNameBtn, &QPushButton::clicked, this, [this] { WavFileNameBtnClick(); });
  connect(SelectEditBtn, &QPushButton::clicked, this, [this] { ChooseFont(FontEditText); });
  connect(SelectLabelBtn, &QPushButton::clicked, this, [this] { ChooseFont(FontLabelText); });
  connect(SelectTreeBtn, &QPushButton::clicked, this, [this] { ChooseFont(FontTreeText); });
  connect(SelectListBtn, &QPushButton::clicked, this, [this] { ChooseFont(FontListText); });
  // The map must be filled before the loop below connects it. The same handlers are also called by
  // SetCheck, because setting a box from code does not emit clicked.
  FClickHandlers[ScanBox] = [this] { ScanBoxClick(); };
  FClickHandlers[PlaySndBox] = [this] { PlaySndBoxClick(); };
  for (auto& [box, handler] : FClickHandlers) connect(box, &QCheckBox::clicked, this, handler);

  PageControl->setCurrentWidget(MainSheet);
  Retranslate();
}

// Fills Box with a choosing button and a sample label. The label returned is also the key of its
// font in FSampleFonts.
QLabel* TUstProgDlg::AddSample(QGroupBox* Box, QPushButton*& Button) {
  auto* l = new QHBoxLayout(Box);
  Button = new QPushButton;
  auto* sample = new QLabel("Test");
  sample->setAlignment(Qt::AlignCenter);
  sample->setFrameStyle(QFrame::Box | QFrame::Plain);
  // The background role below is painted only with the fill switched on.
  sample->setAutoFillBackground(true);
  sample->setBackgroundRole(QPalette::ToolTipBase);
  sample->setMinimumSize(110, 40);
  l->addWidget(Button);
  l->addWidget(sample, 1);
  // The entry exists from the start, so the at() lookups in SaveTo and ChooseFont find one even
  // before LoadFrom has run.
  FSampleFonts[sample] = TFontInfo();
  return sample;
}

// Keeps the stored font and the one on show equal. Changing the label's font alone would be lost,
// since SaveTo reads the map.
void TUstProgDlg::SetSampleFont(QLabel* Sample, const TFontInfo& Font) {
  FSampleFonts[Sample] = Font;
  ApplyFontInfo(*Sample, Font);
}

// Sets texts and the minimum width but no values, so it can run again on a filled dialog without
// losing what the user typed.
void TUstProgDlg::Retranslate() {
  setWindowTitle(UstProgTr("TXT_PasekTytulu"));
  // OK and Cancel speak the program's language as the other dialogs' buttons do.
  OKBtn->setText(ToQ(OkButtonText()));
  CancelBtn->setText(ToQ(CancelButtonText()));
  HelpBtn->setText(UstProgTr("TXT_Pomoc"));
  ApplyBtn->setText(UstProgTr("TXT_ApplyBtn"));
  // Pages are found by widget, not by number: the Events tab stands before the chart tab, although
  // the chart's key is TXT_Zakladka4.
  PageControl->setTabText(PageControl->indexOf(MainSheet), UstProgTr("TXT_Zakladka1"));
  PageControl->setTabText(PageControl->indexOf(TabSheet2), UstProgTr("TXT_Zakladka2"));
  PageControl->setTabText(PageControl->indexOf(TabSheet4), UstProgTr("TXT_Zakladka3"));
  PageControl->setTabText(PageControl->indexOf(TabSheet3), UstProgTr("TXT_Zakladka4"));
  PageControl->setTabText(PageControl->indexOf(EventSheet), UstProgTr("TXT_ZakladkaEvent"));
  // Every tab shows: the dialog is at least as wide as their row in this language.
  PageControl->tabBar()->setUsesScrollButtons(false);
  // The width only grows. A tab row of 620 with margins of 11 needs 620 + 22 + 8 = 650; a later
  // language that needs 530 leaves it at 650.
  setMinimumWidth(std::max(minimumWidth(), PageControl->tabBar()->sizeHint().width() + 2 * layout()->contentsMargins().left() + 8));
  SavePathLabel->setText(UstProgTr("TXT_PlikZapis"));
  SysTrayBox->setText(UstProgTr("TXT_Schowaj"));
  ShowWorkStatusBarBox->setText(UstProgTr("TXT_ShowStatusBar"));
  DeviceMonitorBox->setText(UstProgTr("TXT_Monitor"));
  AutoShowStatusFrmBox->setText(UstProgTr("Txt_ShowFrame"));
  ShowTaskOnFrameBox->setText(UstProgTr("Txt_TasksOnFrame"));
  DelToTrashBox->setText(UstProgTr("TXT_DoKosza"));
  FontEditBox->setTitle(UstProgTr("TXT_FontEdit"));
  FontLabelBox->setTitle(UstProgTr("TXT_FontLabel"));
  FontTreeBox->setTitle(UstProgTr("TXT_FontTree"));
  FontListBox->setTitle(UstProgTr("TXT_FontList"));
  for (QPushButton* b : {SelectEditBtn, SelectLabelBtn, SelectTreeBtn, SelectListBtn}) b->setText(UstProgTr("TXT_Select"));
  // A screen reader tells the choosing buttons apart by what they choose.
  const std::pair<QPushButton*, QString> chooses[] = {
      {SelectEditBtn, FontEditBox->title()}, {SelectLabelBtn, FontLabelBox->title()},
      {SelectTreeBtn, FontTreeBox->title()}, {SelectListBtn, FontListBox->title()},
      {SavePathBtn, SpokenLabel(UstProgTr("TXT_PlikZapis"))}, {WavFileNameBtn, SpokenLabel(UstProgTr("TXT_PlikSygnal"))}};
  // The names are built from the group box titles, so those have to be set before this point. With
  // the texts registered below, the tree font's button becomes "Wybierz (Drzewa)".
  for (const auto& [button, what] : chooses) SetAccessibleLabel(*button, UstProgTr("TXT_Select") + " (" + what + ")");
  ScanBox->setText(UstProgTr("TXT_Odpytaj"));
  ScanTimeLabel->setText(UstProgTr("TXT_OdpytajCzas"));
  RekordSchowBox->setText(UstProgTr("TXT_PokazPoOdczyt"));
  ZaznaczBox->setText(UstProgTr("TXT_ZaznPrzeczyt"));
  PlaySndBox->setText(UstProgTr("TXT_Sygnal"));
  WavFileNameLabel->setText(UstProgTr("TXT_PlikSygnal"));
  ComtradeTypeBox->setTitle(UstProgTr("TXT_PlikComtr"));
  ComtradeBinBtn->setText(UstProgTr("TXT_PlikComtrBin"));
  ComtradeTxtBtn->setText(UstProgTr("TXT_PlikComtrTxt"));
  EquFragmentLabel->setText(UstProgTr("TXT_CzestPodst"));
  PomiarTimeLabel->setText(UstProgTr("TXT_PomiaryCzas"));
  ShowEventCntLabel->setText(UstProgTr("TXT_EventCntCzas"));
  ViewerLabel->setText(UstProgTr("TXT_CmtrViewer"));
  OpenGroup->setTitle(UstProgTr("TXT_UstWykr0"));
  ShowAnalogBox->setText(UstProgTr("TXT_UstWykr1"));
  ShowAnalogLabel->setText(UstProgTr("TXT_UstWykr2"));
  ShowDigitBox->setText(UstProgTr("TXT_UstWykr4"));
  WorkGroup->setTitle(UstProgTr("TXT_UstWykr5"));
  ConnectByLibBox->setText(UstProgTr("TXT_UstWykr6"));
  ConnectByStairsBox->setText(UstProgTr("TXT_UstWykr7"));
  ShowPointsBox->setText(UstProgTr("TXT_UstWykr8"));
  EquFragmentBox->setText(UstProgTr("TXT_UstWykr9"));
  // The second viewer's page uses the same keys as the first, so both pages read alike.
  ConnectByLibBox_V2->setText(UstProgTr("TXT_UstWykr6"));
  ConnectByStairsBox_V2->setText(UstProgTr("TXT_UstWykr7"));
  ShowPointsBox_V2->setText(UstProgTr("TXT_UstWykr8"));
  ZoomLimitOn_V2->setText(UstProgTr("TXT_ZoomLimitOn"));
}

// Runs before the base class handles the event, so a language changed while the dialog was hidden
// is in place when it appears.
void TUstProgDlg::showEvent(QShowEvent* Event) {
  Retranslate();
  QDialog::showEvent(Event);
}

std::string TUstProgDlg::NumberText(double Value) const {
  return FromQ(NumberLocale().toString(Value, 'g', QLocale::FloatingPointShortest));
}

// The whole trimmed text has to be a number in the user's format; an empty field is refused as
// well. Key names the message for the refusal.
double TUstProgDlg::ParseNumber(QLineEdit* Edit, const char* Key) const {
  bool ok = false;
  double value = NumberLocale().toDouble(Edit->text().trimmed(), &ok);
  // Refuse throws, so the return below is reached only with a parsed value.
  if (!ok) Refuse(Edit, Key);
  return value;
}

// Key is the message for text that is no number, PositiveKey the one for a number not above zero:
// "abc" gets the first, "-5" and "0" the second.
double TUstProgDlg::ParsePositive(QLineEdit* Edit, const char* Key, const char* PositiveKey) const {
  // A number that is no interval gets its own reason: "-5" is a number.
  const double value = ParseNumber(Edit, Key);
  // Written as a negation so that NaN, for which every comparison is false, is refused too.
  if (!(value > 0)) Refuse(Edit, PositiveKey);
  return value;
}

// Does not return. The field is noted before the throw so that Validate can lead the user to it,
// and the message ends with the refused text, as in ("abc").
void TUstProgDlg::Refuse(QLineEdit* Edit, const char* Key) const {
  FRefusedEdit = Edit;
  throw Exception(LangText(kUstProgGroup, Key) + " (\"" + FromQ(Edit->text().trimmed()) + "\")");
}

// Use this instead of setChecked for boxes that control other fields: setChecked does not emit
// clicked, so the handler is run by hand. It runs even when the value stays the same, which puts
// the dependent fields right on the first load.
void TUstProgDlg::SetCheck(QCheckBox* Box, bool Value) {
  Box->setChecked(Value);
  if (auto it = FClickHandlers.find(Box); it != FClickHandlers.end()) it->second();
}

// The interval can be edited only while automatic reading is on.
void TUstProgDlg::ScanBoxClick() { ScanTimeTxt->setEnabled(ScanBox->isChecked()); }

void TUstProgDlg::PlaySndBoxClick() {
  // A disabled box counts as off even when checked, so the file name and its button go grey with
  // it.
  const bool on = PlaySndBox->isChecked() && PlaySndBox->isEnabled();
  WavFileNameTxt->setEnabled(on);
  WavFileNameBtn->setEnabled(on);
}

// Overwrites what the controls held. Numbers go through NumberText, in the format ParseNumber
// expects back, and check boxes go through SetCheck so that the fields depending on them follow.
void TUstProgDlg::LoadFrom(TProgCfg& Cfg) {
  SetCheck(DeviceMonitorBox, Cfg.DeviceMonitor);
  SetCheck(SysTrayBox, Cfg.SysTray);
  SetCheck(ShowWorkStatusBarBox, Cfg.ShowStatusBar);
  SetCheck(ScanBox, Cfg.ScanFlag);
  ScanTimeTxt->setText(ToQ(NumberText(Cfg.ScanTime)));
  PomiarTimeTxt->setText(ToQ(NumberText(Cfg.MeasureTime)));
  ShowEventCntTxt->setText(QString::number(Cfg.ShowEventCnt));
  SetSampleFont(FontEditText, Cfg.Fonts.EditBoxFont);
  SetSampleFont(FontLabelText, Cfg.Fonts.LabelFont);
  SetSampleFont(FontTreeText, Cfg.Fonts.TreeFont);
  SetSampleFont(FontListText, Cfg.Fonts.ListFont);
  SetCheck(RekordSchowBox, Cfg.ShowRecord);
  SetCheck(PlaySndBox, Cfg.PlaySnd);
  SetCheck(AutoShowStatusFrmBox, Cfg.ShowStatusFrame);
  SetCheck(ShowTaskOnFrameBox, Cfg.TaskOnFrame);
  WavFileNameTxt->setText(ToQ(Cfg.PlayFile));
  SetCheck(ZaznaczBox, Cfg.AckRzkFile);
  SetCheck(DelToTrashBox, Cfg.DelToTrash);
  SavePathTxt->setText(ToQ(Cfg.GetWorkDir()));
  (Cfg.ComtradeMode ? ComtradeBinBtn : ComtradeTxtBtn)->setChecked(true);
  // Must match the order in which the constructor adds the two viewers.
  DefaultComtradeViewerBox->setCurrentIndex(Cfg.QvViewer ? 1 : 0);
  const TGraphCfg& graph = Cfg.GetGraphCfg();
  SetCheck(ShowAnalogBox, graph.ShowAnalog);
  ShowAnalogValue->setText(ToQ(NumberText(graph.AnalogLevel)));
  SetCheck(ShowDigitBox, graph.ShowDigit);
  ConnectByLibBox->setChecked(graph.ConnectByLine);
  // Both buttons have to be set. Qt ignores unchecking the checked button of an exclusive pair, so
  // with ConnectByLine false the line above may change nothing, and it is checking this one that
  // clears the other.
  ConnectByStairsBox->setChecked(!graph.ConnectByLine);
  SetCheck(ShowPointsBox, graph.ShowPoint);
  SetCheck(EquFragmentBox, graph.EquFragment);
  // Despite the similar names, this edit holds Cfg.SystemFreq, the base frequency on the recorder
  // page, while EquFragmentBox holds the graph's EquFragment flag.
  EquFragmentEdit->setText(ToQ(NumberText(Cfg.SystemFreq)));
  SetCheck(ZoomLimitOn_V2, graph.ZoomLimitOn);
  ZoomLimitValue_V2->setText(ToQ(NumberText(graph.MaxZoom)));
}

// Throws at the first refused field and leaves Cfg partly written: bad text in ShowAnalogValue is
// found after the times, fonts and folder are already set. Call it on a real configuration only
// after Validate has returned true.
void TUstProgDlg::SaveTo(TProgCfg& Cfg) {
  // A zero or negative interval would stop the automatic reading or the measurements
  // without a word, so it is refused like text.
  Cfg.ScanTime = ParsePositive(ScanTimeTxt, "TXT_CzasOdpyt", "TXT_CzasOdpytDodatni");
  Cfg.MeasureTime = ParsePositive(PomiarTimeTxt, "TXT_CzasOdczyt", "TXT_CzasOdczytDodatni");
  bool ok = false;
  // Two separate refusals follow: "abc" is reported as no whole number, "0" as not above zero. The
  // count reaches Cfg after both tests.
  const int count = NumberLocale().toInt(ShowEventCntTxt->text().trimmed(), &ok);
  if (!ok) Refuse(ShowEventCntTxt, "TXT_EventCnt");
  if (count < 1) Refuse(ShowEventCntTxt, "TXT_EventCntDodatni");
  Cfg.ShowEventCnt = count;

  // Taken from the map and not from the labels, which only show the fonts.
  Cfg.Fonts.EditBoxFont = FSampleFonts.at(FontEditText);
  Cfg.Fonts.LabelFont = FSampleFonts.at(FontLabelText);
  Cfg.Fonts.TreeFont = FSampleFonts.at(FontTreeText);
  Cfg.Fonts.ListFont = FSampleFonts.at(FontListText);

  Cfg.DeviceMonitor = DeviceMonitorBox->isChecked();
  Cfg.SysTray = SysTrayBox->isChecked();
  Cfg.ShowStatusBar = ShowWorkStatusBarBox->isChecked();
  Cfg.ScanFlag = ScanBox->isChecked();
  Cfg.ShowRecord = RekordSchowBox->isChecked();
  Cfg.PlaySnd = PlaySndBox->isChecked();
  Cfg.AckRzkFile = ZaznaczBox->isChecked();
  Cfg.PlayFile = FromQ(WavFileNameTxt->text());
  // The folder is made when the values are applied, not while they are checked.
  Cfg.SetWorkDir(FromQ(SavePathTxt->text()), false);
  // Reading one button is enough, because the other of the pair is its opposite.
  Cfg.ComtradeMode = ComtradeBinBtn->isChecked();
  Cfg.ShowStatusFrame = AutoShowStatusFrmBox->isChecked();
  Cfg.TaskOnFrame = ShowTaskOnFrameBox->isChecked();
  Cfg.QvViewer = DefaultComtradeViewerBox->currentIndex() == 1;
  Cfg.DelToTrash = DelToTrashBox->isChecked();

  // Has to be a reference: with a copy, the graph settings below would not reach Cfg.
  TGraphCfg& graph = Cfg.GetGraphCfg();
  graph.ShowAnalog = ShowAnalogBox->isChecked();
  graph.AnalogLevel = ParseNumber(ShowAnalogValue, "TXT_AnalogLevel");
  graph.ShowDigit = ShowDigitBox->isChecked();
  graph.ConnectByLine = ConnectByLibBox->isChecked();
  graph.ShowPoint = ShowPointsBox->isChecked();
  graph.EquFragment = EquFragmentBox->isChecked();

  Cfg.SystemFreq = ParseNumber(EquFragmentEdit, "TXT_Freq");
  graph.ZoomLimitOn = ZoomLimitOn_V2->isChecked();
  graph.MaxZoom = ParseNumber(ZoomLimitValue_V2, "TXT_InvalidZoomLimitValue");
}

// A trial run: SaveTo checks the fields by writing them to a scratch configuration, so a refusal
// halfway through leaves the real one untouched. On failure the message is shown, the refused
// field is brought up, and false comes back.
bool TUstProgDlg::Validate() {
  TProgCfg scratch;
  // Cleared first, so an exception that did not come from Refuse does not send the user to a field
  // refused earlier.
  FRefusedEdit = nullptr;
  try {
    SaveTo(scratch);
  } catch (const std::exception& e) {
    DialogService().MessageDlg(e.what(), FromQ(windowTitle()), mtError, mbOK);
    // The user is taken to the field the message speaks of.
    if (QLineEdit* edit = FRefusedEdit) {
      // A QTabWidget keeps its pages in an inner stacked widget, so the tab widget is a page's
      // grandparent. The walk goes on to the top because tabs are nested: for ZoomLimitValue_V2 it
      // selects the "Viewer V2" page in ViewerPages, then TabSheet3 in PageControl.
      for (QWidget* w = edit->parentWidget(); w; w = w->parentWidget())
        if (auto* pages = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
          pages->setCurrentWidget(w);
      // Comes after the pages are switched, so the field is on show when it gets the focus. With
      // its text selected, typing replaces the refused entry.
      edit->setFocus(Qt::OtherFocusReason);
      edit->selectAll();
    }
    return false;
  }
  return true;
}

// Stores nothing itself: it closes the dialog with the accepted result, and a refused field keeps
// it open.
void TUstProgDlg::OKBtnClick() {
  if (Validate()) accept();
}

// The dialog stays open. Validate comes first in the condition, so a bad field is reported even
// when no OnApply is set; OnApply gets the dialog and can call SaveTo on it.
void TUstProgDlg::ApplyBtnClick() {
  if (Validate() && OnApply) OnApply(*this);
}

void TUstProgDlg::HelpBtnClick() {
  if (OnHelp) OnHelp(hcSettings);
}

// The chosen folder goes into the field and no further; it reaches a configuration through SaveTo.
void TUstProgDlg::SavePathBtnClick() { SavePathTxt->setText(ToQ(SelectWriteFolder(FromQ(SavePathTxt->text()), this))); }

void TUstProgDlg::WavFileNameBtnClick() {
  TFileDialogRequest request;
  request.DefaultExt = "wav";
  request.Filter = LangText(kUstProgGroup, "TXT_PlikWave") + "|*.wav";
  // FileName works both ways: the current name goes in, and the chosen one is read back when
  // OpenFile returns true. Otherwise the field keeps its text.
  request.FileName = FromQ(WavFileNameTxt->text());
  if (DialogService().OpenFile(request)) WavFileNameTxt->setText(ToQ(request.FileName));
}

void TUstProgDlg::ChooseFont(QLabel* Sample) {
  // The font dialog works on a copy, so when it returns false the sample and the stored font stay
  // as they were.
  TFontInfo font = FSampleFonts.at(Sample);
  if (DialogService().ChooseFont(font)) SetSampleFont(Sample, font);
}

// Registers the Polish texts of the dialog, its refusal messages included. A key must be spelled
// here exactly as at its use, and the prefix is not uniform: "Txt_ShowFrame" stands beside
// "TXT_ShowStatusBar".
void InitUstProg() {
  // Static, so the table stays in place after the call, whatever the registration keeps of it.
  static constexpr TLangText kTexts[] = {
      {"TXT_PasekTytulu", "Ustawienia programu Corvanta"},
      {"TXT_Pomoc", "Pomoc"},
      {"TXT_ApplyBtn", "Zastosuj"},
      {"TXT_Zakladka1", "Ogólne"},
      {"TXT_Zakladka2", "Rejestrator zakłóceń"},
      {"TXT_Zakladka3", "Pomiary"},
      {"TXT_Zakladka4", "Wykres"},
      {"TXT_ZakladkaEvent", "Zdarzenia"},
      {"TXT_PlikZapis", "Folder roboczy"},
      {"TXT_Schowaj", "Schowaj do kosza systemowego"},
      {"TXT_ShowStatusBar", "Pokaż linie statusu dla okienek roboczych"},
      {"TXT_Monitor", "Monitoruj status urządzenia"},
      {"Txt_ShowFrame", "Pokaż ramkę statusu po nawiązaniu połączenia"},
      {"Txt_TasksOnFrame", "Pokaż informację o zadaniach na ramce statusu"},
      {"TXT_DoKosza", "Usuwane rejestracje przenoś do kosza"},
      {"TXT_FontEdit", "Okienka edycyjne"},
      {"TXT_FontLabel", "Etykiety"},
      {"TXT_FontTree", "Drzewa"},
      {"TXT_FontList", "Listy"},
      {"TXT_Select", "Wybierz"},
      {"TXT_Odpytaj", "Automatycznie odpytaj rejestratory"},
      {"TXT_OdpytajCzas", "Czas pomiędzy kolejnymi odpytaniami [sek]"},
      {"TXT_PokazPoOdczyt", "Po odczytaniu pokaż dane"},
      {"TXT_ZaznPrzeczyt", "Po odczytaniu zaznacz w rejestratorze jako przeczytane"},
      {"TXT_Sygnal", "Uruchom sygnał akustyczny"},
      {"TXT_PlikSygnal", "Nazwa pliku .wav"},
      {"TXT_PlikWave", "Pliki muzyczne"},
      {"TXT_PlikComtr", "Format plików comtrade"},
      {"TXT_PlikComtrBin", "binarny"},
      {"TXT_PlikComtrTxt", "tekstowy"},
      {"TXT_CzestPodst", "Częstotliwość podstawowa [Hz] (do obliczeń matematycznych)"},
      {"TXT_PomiaryCzas", "Czas powtórzeń odczytu pomiarów [sek]"},
      {"TXT_EventCntCzas", "Ilość pokazywanych zdarzeń"},
      {"TXT_CmtrViewer", "Domyślna przeglądarka plików comtrade"},
      {"TXT_UstWykr0", "Ustawienia otwarcia wykresu"},
      {"TXT_UstWykr1", "Wyświetl przebiegi analogowe, w których wartość skuteczna uległa zmianie o:"},
      {"TXT_UstWykr2", "[%] zakresu"},
      {"TXT_UstWykr4", "Wyświetl przebiegi cyfrowe, w których zaszły zmiany"},
      {"TXT_UstWykr5", "Ustawienia pracy wykresu"},
      {"TXT_UstWykr6", "Łącz punkty linią"},
      {"TXT_UstWykr7", "Łącz punkty `schodkami`"},
      {"TXT_UstWykr8", "Pokazuj próbki"},
      {"TXT_UstWykr9", "Wyrównaj zaznaczony fragment do wielokrotności okresu"},
      {"TXT_ZoomLimitOn", "Limit wzmocnienia przy dopasowaniu automatycznym"},
      {"TXT_CzasOdpyt", "Czas pomiędzy odpytaniami powinien być liczbą"},
      {"TXT_CzasOdpytDodatni", "Czas pomiędzy odpytaniami powinien być większy od zera"},
      {"TXT_CzasOdczytDodatni", "Czas powtórzeń odczytu pomiarów powinien być większy od zera"},
      {"TXT_EventCntDodatni", "Ilość zdarzeń do odczytu powinna być większa od zera"},
      {"TXT_CzasOdczyt", "Czas powtórzeń odczytu pomiarów powinien być liczbą"},
      {"TXT_EventCnt", "Ilośc zdarzeń do odczytu powinna być liczbą całkowitą"},
      {"TXT_AnalogLevel", "Procent wartości skutecznej powinien być liczbą"},
      {"TXT_Freq", "Częstotliwość powinna być liczbą."},
      {"TXT_InvalidZoomLimitValue", "Niewłaściwa wartość \"Limit Wzmocnienia\""},
      {"TXT_MonitDevice", "Monitoruj status urządzeń"},
      {"TXT_InfoStatusBar", "Pokaż linie status dla okienek roboczych"},
      {"TXT_InfoFrame", "Pokaż ramkę statusu po nawiązaniu połączenia"},
      {"TXT_InfoTask", "Pokaż informację o zadaniach na ramce statusu"},
  };
  RegisterLangGroup(kUstProgGroup, kTexts);
}

}  // namespace corvanta
