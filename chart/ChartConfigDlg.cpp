/*
 * Runs the modal dialog that edits a chart, in two different ways. The first and third tabs hold
 * plain settings: they are loaded into the controls when the dialog is shown and go to the chart
 * when OK or Apply calls ApplyChanges. The plot list tab acts on the chart at once: its tree
 * mirrors plots, signals and recordings, the current node gets a freshly built property panel, and
 * edits go through the helpers of ChartConfig.h. FBuilding marks tree changes made by the code
 * itself, so they are not taken for the user's. ShowChartConfig opens the dialog, and reject puts
 * the plots' visibility back.
 */
#include "ChartConfigDlg.h"

#include <QScreen>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSpinBox>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "SmartMDIChildForm.h"
#include "ChartData.h"
#include "ChartTexts.h"
#include "DialogService.h"
#include "GrphUtils.h"
#include "GuiConvert.h"
#include "Properties.h"
#include "VkChart.h"

namespace corvanta {

namespace {

// T looks a key up in the chart's own texts, C in the dialog's language group, which exists only
// after InitChartConfigTexts has run. The two tables are separate, so a key has to go to the right
// one.
QString T(const char* Key) { return ToQ(ChartText(Key)); }
QString C(const char* Key) { return ToQ(ChartConfigText(Key)); }

// A tree item keeps its chart object as an address and a kind. ObjOf needs both, because the
// address alone does not tell which class it points to.
constexpr int kObjRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;
// kNone is zero on purpose: an item whose kind role was never set reads as 0 through toInt and so
// counts as showing no object.
enum : int { kNone, kPlot, kSignal, kPointSet };

// Grey of the text-box size edit that the chosen location does not use.
constexpr TColor kUnusedColor = 0xBAC5C9;

void SetBase(QWidget* W, TColor Color) {
  QPalette pal = W->palette();
  pal.setColor(QPalette::Base, ToQColor(Color));
  W->setPalette(pal);
}

// Makes a widget that needs nothing but a parent and gives it the object name by which it can be
// found later. A null parent is for widgets that get their owner afterwards, such as the tab
// pages.
template <class W>
W* Named(QWidget* Parent, const char* Name) {
  auto* w = new W(Parent);
  w->setObjectName(Name);
  return w;
}

}  // namespace

// ---- the tree

TPlotTreeWidget::TPlotTreeWidget(QWidget* Parent) : QTreeWidget(Parent) {
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  // Copy is also the default action, so a drag starts out as a copy before the first move event
  // has set anything. QAbstractItemView removes the dragged rows itself when a drag ends as a
  // move.
  setDefaultDropAction(Qt::CopyAction);
}

// Only a drag that began in this same tree is let in; rows or text from other widgets, even in
// this dialog, are refused here.
void TPlotTreeWidget::dragEnterEvent(QDragEnterEvent* Event) {
  if (Event->source() == this) Event->acceptProposedAction();
  else Event->ignore();
}

// Decides for each position whether the row under the pointer takes the dragged one. The dragged
// row is the tree's current item, and over empty space itemAt gives null, which the dialog's
// CanDrop answers with false. The base class handler is not called, so Qt's own rules for item
// drops play no part.
void TPlotTreeWidget::dragMoveEvent(QDragMoveEvent* Event) {
  QTreeWidgetItem* target = itemAt(Event->position().toPoint());
  if (Event->source() == this && CanDropFn && CanDropFn(currentItem(), target)) {
    Event->setDropAction(Qt::CopyAction);
    Event->accept();
  } else {
    Event->ignore();
  }
}

void TPlotTreeWidget::dropEvent(QDropEvent* Event) {
  QTreeWidgetItem* target = itemAt(Event->position().toPoint());
  QTreeWidgetItem* node = currentItem();
  // Copy: the view must not take the dragged rows away; the dialog moves the nodes.
  Event->setDropAction(Qt::CopyAction);
  Event->accept();
  // The target is checked again at the moment of the drop, against the position of the drop event
  // itself. The event is already accepted as a copy at this point, so a refused target simply
  // changes nothing.
  if (Event->source() == this && DropFn && CanDropFn && CanDropFn(node, target)) DropFn(node, target);
}

// ---- the dialog

TfrmChartConfig::TfrmChartConfig(TVkChart& Chart) : QDialog(&Chart), FChart(Chart), FEditor(Chart) {
  // Has to come before the pages are created: CreatePage1 and CreatePage2 already fetch texts
  // through C.
  InitChartConfigTexts();
  setObjectName("frmChartConfig");
  setSizeGripEnabled(true);
  resize(663, 561);
  pcPages = Named<QTabWidget>(this, "pcPages");
  // The pages start without a parent because addTab gives them to the tab widget. The order of the
  // addTab calls fixes the tab numbers 0, 1 and 2 that TranslateForm uses.
  tsGeneral = Named<QWidget>(nullptr, "tsGeneral");
  tsPlotList = Named<QWidget>(nullptr, "tsPlotList");
  tsOptions = Named<QWidget>(nullptr, "tsOptions");
  pcPages->addTab(tsGeneral, "");
  pcPages->addTab(tsPlotList, "");
  pcPages->addTab(tsOptions, "");
  CreatePage1();
  CreatePage2();
  CreatePage3();

  auto* pnlBottom = Named<QWidget>(this, "pnlBottom");
  btnOK = Named<QPushButton>(pnlBottom, "btnOK");
  btnCancel = Named<QPushButton>(pnlBottom, "btnCancel");
  btnApply = Named<QPushButton>(pnlBottom, "btnApply");
  // Enter belongs to the edits (they commit with it).
  for (QPushButton* b : {btnOK, btnCancel, btnApply}) b->setAutoDefault(false);
  auto* bottom = new QHBoxLayout(pnlBottom);
  bottom->addStretch();
  bottom->addWidget(btnOK);
  bottom->addWidget(btnCancel);
  bottom->addWidget(btnApply);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pcPages, 1);
  layout->addWidget(pnlBottom);

  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(btnApply, &QPushButton::clicked, this, [this] { btnApplyClick(); });
  // Connected only after the pages exist. Adding the first tab already changes the current index,
  // and DisplayNodes would then reach for tvPlots before CreatePage2 has made it.
  connect(pcPages, &QTabWidget::currentChanged, this, [this] {
    DisplayNodes();
    FitPlotListSoon();
  });
  // Sets the texts once for the layout's first size. FormShow calls it again, so a dialog shown
  // later follows the language then in force.
  TranslateForm();
}

// Builds the settings page from two grids side by side: the drawing defaults on the left and the
// printing group on the right, under a common title row. It creates and places the controls only;
// list items come from FillLists and values from LoadControls.
void TfrmChartConfig::CreatePage1() {
  auto label = [&](const char* name) { return Named<QLabel>(tsGeneral, name); };
  auto edit = [&](const char* name) {
    auto* e = Named<QLineEdit>(tsGeneral, name);
    e->setMaximumWidth(90);
    return e;
  };
  lbTitle = label("lbTitle");
  edTitle = Named<QLineEdit>(tsGeneral, "edTitle");
  lbDefAnalogPlotH = label("lbDefAnalogPlotH");
  lbDefStatusPlotH = label("lbDefStatusPlotH");
  lbPenWidth = label("lbPenWidth");
  lbMinorGridWidth = label("lbMinorGridWidth");
  lbMajorGridWidth = label("lbMajorGridWidth");
  lbLowStatePenWidth = label("lbLowStatePenWidth");
  lbHighStatePenWidth = label("lbHighStatePenWidth");
  lbPlotSeparatorH = label("lbPlotSeparatorH");
  lbFont = label("lbFont");
  lbDefaultDrawMode = label("lbDefaultDrawMode");
  lbTimeGridType = label("lbTimeGridType");
  lbMilimetersPerDiv = label("lbMilimetersPerDiv");
  lbTimePerDiv = label("lbTimePerDiv");
  edDefAnalogPlotH = edit("edDefAnalogPlotH");
  edDefStatusPlotH = edit("edDefStatusPlotH");
  edPenWidth = edit("edPenWidth");
  edMinorGridWidth = edit("edMinorGridWidth");
  edMajorGridWidth = edit("edMajorGridWidth");
  edLowStatePenWidth = edit("edLowStatePenWidth");
  edHighStatePenWidth = edit("edHighStatePenWidth");
  edDefPlotSeparatorH = edit("edDefPlotSeparatorH");
  edMilimetersPerDiv = edit("edMilimetersPerDiv");
  edMsecPerDiv = edit("edMsecPerDiv");
  edFontExample = Named<QLineEdit>(tsGeneral, "edFontExample");
  edFontExample->setReadOnly(true);
  edFontExample->setMinimumWidth(160);
  btnSelDefFont = Named<QToolButton>(tsGeneral, "btnSelDefFont");
  btnSelDefFont->setText("...");
  btnSelDefFont->setToolTip(C("FONT_HINT"));
  cbDefaultDrawMode = Named<QComboBox>(tsGeneral, "cbDefaultDrawMode");
  cbTimeGridType = Named<QComboBox>(tsGeneral, "cbTimeGridType");
  chbWireTimeLimitOn = Named<TQvCheckBox>(tsGeneral, "chbWireTimeLimitOn");

  auto* main = new QGridLayout;
  int row = 0;
  // Adds one line of label, field and unit and moves row on, so the rows follow the order of the
  // calls. The first eight calls fill rows 0 to 7, the font line takes row 8, the two labelled
  // lists rows 9 to 12 and the check box row 13; the last two calls then use rows 14 and 15.
  auto unitRow = [&](QLabel* l, QLineEdit* e, const char* unit) {
    main->addWidget(l, row, 0);
    main->addWidget(e, row, 1);
    main->addWidget(new QLabel(unit, tsGeneral), row, 2);
    ++row;
  };
  unitRow(lbDefAnalogPlotH, edDefAnalogPlotH, "[mm]");
  unitRow(lbDefStatusPlotH, edDefStatusPlotH, "[mm]");
  unitRow(lbPenWidth, edPenWidth, "[mm]");
  unitRow(lbMinorGridWidth, edMinorGridWidth, "[mm]");
  unitRow(lbMajorGridWidth, edMajorGridWidth, "[mm]");
  unitRow(lbLowStatePenWidth, edLowStatePenWidth, "[mm]");
  unitRow(lbHighStatePenWidth, edHighStatePenWidth, "[mm]");
  unitRow(lbPlotSeparatorH, edDefPlotSeparatorH, "[mm]");
  main->addWidget(lbFont, row, 0);
  auto* fontRow = new QHBoxLayout;
  fontRow->addWidget(edFontExample, 1);
  fontRow->addWidget(btnSelDefFont);
  main->addLayout(fontRow, row++, 1, 1, 2);
  // The choices under their labels: their items are longer than the number rows' fields.
  for (auto [l, c] : {std::pair{lbDefaultDrawMode, cbDefaultDrawMode}, std::pair{lbTimeGridType, cbTimeGridType}}) {
    main->addWidget(l, row++, 0, 1, 3);
    main->addWidget(c, row++, 0, 1, 3);
  }
  main->addWidget(chbWireTimeLimitOn, row++, 0, 1, 3);
  unitRow(lbMilimetersPerDiv, edMilimetersPerDiv, "[mm]");
  unitRow(lbTimePerDiv, edMsecPerDiv, "[ms]");
  // The row after the last used one, here 16, takes all spare height, which keeps the lines above
  // packed at the top instead of spread over the page.
  main->setRowStretch(row, 1);

  auto* print = Named<QGroupBox>(tsGeneral, "gbPrinting");
  lbPrinting = label("lbPrinting");
  lbPageOrientation = label("lbPageOrientation");
  lbMarginsHdr = label("lbMarginsHdr");
  lbLeftMargin = label("lbLeftMargin");
  lbRightMargin = label("lbRightMargin");
  lbTopMargin = label("lbTopMargin");
  lbBottomMargin = label("lbBottomMargin");
  lbHorPagesNo = label("lbHorPagesNo");
  cbPageOrientation = Named<QComboBox>(print, "cbPageOrientation");
  edLeftMargin = edit("edLeftMargin");
  edRightMargin = edit("edRightMargin");
  edTopMargin = edit("edTopMargin");
  edBottomMargin = edit("edBottomMargin");
  edHorPages = Named<QSpinBox>(print, "edHorPages");
  // The spin box clamps whatever it is given. A chart that holds 150 pages shows 100 here, and 100
  // is what the next apply writes back.
  edHorPages->setRange(1, kMaxHorPages);
  chbFitToPageHor = Named<QCheckBox>(print, "chbFitToPageHor");
  chbRollModeOn = Named<QCheckBox>(print, "chbRollModeOn");
  chbForceBlackAndWhite = Named<QCheckBox>(print, "chbForceBlackAndWhite");
  // The labels and margin edits were created as children of tsGeneral. Adding them to the layout
  // of the group box makes them its children, so they are drawn inside its frame.
  auto* pg = new QGridLayout(print);
  int r = 0;
  pg->addWidget(lbPrinting, r++, 0, 1, 3);
  pg->addWidget(lbPageOrientation, r++, 0, 1, 3);
  pg->addWidget(cbPageOrientation, r++, 0, 1, 3);
  pg->addWidget(lbMarginsHdr, r++, 0, 1, 3);
  for (auto [l, e] : {std::pair{lbLeftMargin, edLeftMargin}, std::pair{lbRightMargin, edRightMargin},
                      std::pair{lbTopMargin, edTopMargin}, std::pair{lbBottomMargin, edBottomMargin}}) {
    pg->addWidget(l, r, 0);
    pg->addWidget(e, r, 1);
    pg->addWidget(new QLabel("[mm]", print), r++, 2);
  }
  pg->addWidget(chbFitToPageHor, r++, 0, 1, 3);
  pg->addWidget(lbHorPagesNo, r, 0);
  pg->addWidget(edHorPages, r++, 1);
  pg->addWidget(chbRollModeOn, r++, 0, 1, 3);
  pg->addWidget(chbForceBlackAndWhite, r++, 0, 1, 3);
  pg->setRowStretch(r, 1);

  auto* page = new QGridLayout(tsGeneral);
  page->addWidget(lbTitle, 0, 0);
  page->addWidget(edTitle, 0, 1, 1, 2);
  page->addLayout(main, 1, 0, 1, 2);
  page->addWidget(print, 1, 2);
  page->setColumnStretch(1, 1);
  connect(btnSelDefFont, &QToolButton::clicked, this, [this] { btnSelDefFontClick(); });
}

// Builds the plot list page: toolbar, tree and property panel in a splitter, and the cut and paste
// menu. The tree stays empty until FormShow calls BuildPlotTree.
void TfrmChartConfig::CreatePage2() {
  tbPlotList = Named<QToolBar>(tsPlotList, "tbPlotList");
  acExpand = new QAction(this);
  acCollapse = new QAction(this);
  acShowAll = new QAction(this);
  acHideAll = new QAction(this);
  acExpand->setObjectName("acExpand");
  acCollapse->setObjectName("acCollapse");
  acShowAll->setObjectName("acShowAll");
  acHideAll->setObjectName("acHideAll");
  for (QAction* a : {acExpand, acCollapse, acShowAll, acHideAll}) tbPlotList->addAction(a);
  tbPlotList->setToolButtonStyle(Qt::ToolButtonTextOnly);

  splitter = Named<QSplitter>(tsPlotList, "Splitter1");
  tvPlots = new TPlotTreeWidget(splitter);
  tvPlots->setObjectName("tvPlots");
  tvPlots->setHeaderHidden(true);
  tvPlots->setColumnCount(1);
  // The title of a plot can be edited in the tree itself, with the edit key or a click on a row
  // already selected. The result arrives through itemChanged below.
  tvPlots->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  tvPlots->setContextMenuPolicy(Qt::CustomContextMenu);
  // The tree knows nothing of the chart. These two hooks give it the dialog's rules and moves, so
  // dragging and the paste command go through the same CanDrop and MoveNode.
  tvPlots->CanDropFn = [this](QTreeWidgetItem* n, QTreeWidgetItem* t) { return CanDrop(n, t); };
  tvPlots->DropFn = [this](QTreeWidgetItem* n, QTreeWidgetItem* t) { MoveNode(n, t); };
  propPanel = Named<QWidget>(splitter, "propPanel");
  splitter->addWidget(tvPlots);
  splitter->addWidget(propPanel);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 1);
  propPanel->setMinimumWidth(260);
  splitter->setSizes({300, 320});
  // The panel has a grid layout at all times, even when empty. The panel builders cast
  // propPanel->layout() to QGridLayout without a check, and ClearPanel keeps this true by making a
  // new one.
  new QGridLayout(propPanel);

  PopupMenu1 = Named<QMenu>(this, "PopupMenu1");
  miCut = PopupMenu1->addAction(C("MNU_CUT"));
  miCut->setObjectName("miCut");
  miCut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
  miPaste = PopupMenu1->addAction(C("MNU_PASTE"));
  miPaste->setObjectName("miPaste");
  miPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
  for (QAction* a : {miCut, miPaste}) {
    // The keys work only while the tree itself has the focus, which is also why the actions are
    // added to the tree and not just to the menu. With a wider context Ctrl+X and Ctrl+V would
    // compete with cutting and pasting text in the property edits.
    a->setShortcutContext(Qt::WidgetShortcut);
    tvPlots->addAction(a);
  }

  auto* layout = new QVBoxLayout(tsPlotList);
  layout->addWidget(tbPlotList);
  layout->addWidget(splitter, 1);

  connect(acExpand, &QAction::triggered, this, [this] {
    tvPlots->expandAll();
    ActionList1Update();
  });
  connect(acCollapse, &QAction::triggered, this, [this] {
    tvPlots->collapseAll();
    ActionList1Update();
  });
  connect(acShowAll, &QAction::triggered, this, [this] { SetAllVisible(true); });
  connect(acHideAll, &QAction::triggered, this, [this] { SetAllVisible(false); });
  connect(miCut, &QAction::triggered, this, [this] { miCutClick(); });
  connect(miPaste, &QAction::triggered, this, [this] { miPasteClick(); });
  connect(tvPlots, &QTreeWidget::currentItemChanged, this, [this] {
    DisplayNodes();
    ActionList1Update();
  });
  connect(tvPlots, &QTreeWidget::itemExpanded, this, [this] { ActionList1Update(); });
  connect(tvPlots, &QTreeWidget::itemCollapsed, this, [this] { ActionList1Update(); });
  // Qt raises itemChanged for texts, icons and data alike, whoever sets them. Without the
  // FBuilding test, filling the tree or changing an icon would be handled as if the user had typed
  // a new title.
  connect(tvPlots, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    if (!FBuilding) tvPlotsEdited(item);
  });
  // The enabled states are refreshed just before the menu opens, so paste reflects the node cut
  // last and the row now current. The point is relative to the viewport, not to the tree's frame,
  // hence the mapping through viewport().
  connect(tvPlots, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    ActionList1Update();
    PopupMenu1->popup(tvPlots->viewport()->mapToGlobal(p));
  });
}

// Builds the page of visible elements. The check boxes get their values through OptionBoxes,
// except the start and trigger time boxes, which are flags of their own in TChartConfigValues.
void TfrmChartConfig::CreatePage3() {
  auto check = [&](const char* name) { return Named<QCheckBox>(tsOptions, name); };
  chbSignalNameVisible = check("chbSignalNameVisible");
  chbSignalDescrVisible = check("chbSignalDescrVisible");
  chbUnitsVisible = check("chbUnitsVisible");
  chbDevNameVisible = check("chbDevNameVisible");
  chbStationNameVisible = check("chbStationNameVisible");
  chbCommentsVisible = check("chbCommentsVisible");
  chbZoomVisible = check("chbZoomVisible");
  chbPointsVisible = check("chbPointsVisible");
  chbTrigPointsVisible = check("chbTrigPointsVisible");
  chbMarkManyStates = check("chbMarkManyStates");
  chbMarkerWindowVisible = check("chbMarkerWindowVisible");
  chbXGridsVisible = check("chbXGridsVisible");
  chbYgridsVisible = check("chbYgridsVisible");
  chbFramesVisible = check("chbFramesVisible");
  chbShowStartTime = check("chbShowStartTime");
  chbShowTrigTime = check("chbShowTrigTime");
  // Loaded and written back, never shown: their bits keep their values.
  for (QCheckBox* c : {chbMarkManyStates, chbXGridsVisible, chbYgridsVisible}) c->setVisible(false);
  lbLabelKind = Named<QLabel>(tsOptions, "lbLabelKind");
  lbTextBoxLocation = Named<QLabel>(tsOptions, "lbTextBoxLocation");
  lbTextBoxWidth = Named<QLabel>(tsOptions, "lbTextBoxWidth");
  lbTextBoxHeight = Named<QLabel>(tsOptions, "lbTextBoxHeight");
  cbLabelKind = Named<TQvFlatComboBox>(tsOptions, "cbLabelKind");
  cbTextBoxLocation = Named<QComboBox>(tsOptions, "cbTextBoxLocation");
  edTextBoxWidth = Named<QSpinBox>(tsOptions, "edTextBoxWidth");
  edTextBoxHeight = Named<QSpinBox>(tsOptions, "edTextBoxHeight");
  // Both sizes are whole millimetres from 0 to kMaxTextBoxMm. As with the page count, a value
  // outside the range is clamped on loading.
  for (QSpinBox* s : {edTextBoxWidth, edTextBoxHeight}) s->setRange(0, kMaxTextBoxMm);

  auto* layout = new QGridLayout(tsOptions);
  int row = 0;
  layout->addWidget(lbLabelKind, row, 0);
  layout->addWidget(cbLabelKind, row++, 1);
  for (QCheckBox* c : {chbSignalNameVisible, chbSignalDescrVisible, chbUnitsVisible, chbDevNameVisible,
                       chbStationNameVisible, chbCommentsVisible, chbZoomVisible, chbPointsVisible,
                       chbTrigPointsVisible, chbMarkerWindowVisible, chbFramesVisible})
    layout->addWidget(c, row++, 0, 1, 2);
  layout->addWidget(lbTextBoxLocation, row, 0);
  layout->addWidget(cbTextBoxLocation, row++, 1);
  layout->addWidget(lbTextBoxWidth, row, 0);
  layout->addWidget(edTextBoxWidth, row++, 1);
  layout->addWidget(lbTextBoxHeight, row, 0);
  layout->addWidget(edTextBoxHeight, row++, 1);
  layout->addWidget(chbShowStartTime, row++, 0, 1, 2);
  layout->addWidget(chbShowTrigTime, row++, 0, 1, 2);
  layout->setRowStretch(row, 1);
  layout->setColumnStretch(2, 1);
  connect(cbTextBoxLocation, &QComboBox::currentIndexChanged, this, [this] { TextBoxLocationChanged(); });
}

// The single table that ties check boxes to option bits. LoadControls and ControlValues both walk
// it, so a pair added here is loaded and written back without further code, while a box left out
// is ignored in both directions. voMeasures has no box and therefore no entry.
std::vector<std::pair<QCheckBox*, TViewOption>> TfrmChartConfig::OptionBoxes() const {
  return {{chbPointsVisible, voPoints},         {chbSignalNameVisible, voSignalName},
          {chbSignalDescrVisible, voSignalDescr}, {chbDevNameVisible, voDevName},
          {chbStationNameVisible, voStationName}, {chbUnitsVisible, voUnits},
          {chbCommentsVisible, voComments},     {chbZoomVisible, voZoom},
          {chbXGridsVisible, voXGrids},         {chbYgridsVisible, voYGrids},
          {chbFramesVisible, voFrames},         {chbTrigPointsVisible, voTrigPoints},
          {chbMarkManyStates, voMarkManyStates}, {chbMarkerWindowVisible, voMarkerWindow}};
}

// Sets texts only and touches no value or selection, so it can run again at each show. The items
// of the lists are texts too, but they are replaced in FillLists because that affects the
// selection.
void TfrmChartConfig::TranslateForm() {
  setWindowTitle(T("STR_CFG_VCL_CAP"));
  btnOK->setText(T("STR_OK"));
  btnCancel->setText(T("STR_CANCEL"));
  btnApply->setText(T("STR_APPLY"));
  pcPages->setTabText(0, T("STR_CFG_VCL_PGC1"));
  pcPages->setTabText(1, T("STR_CFG_VCL_PGC2"));
  pcPages->setTabText(2, T("STR_PRINT_ELEMENTS"));
  const std::pair<QLabel*, QString> labels[] = {
      {lbDefAnalogPlotH, C("DEF_ANALOG_PLOT_H")}, {lbDefStatusPlotH, C("DEF_STATUS_PLOT_H")},
      {lbPenWidth, C("SCR_PEN_WIDTH")},           {lbMinorGridWidth, C("SCR_MINOR_GRID_WIDTH")},
      {lbMajorGridWidth, C("SCR_MAJOR_GRID_WIDTH")}, {lbLowStatePenWidth, C("STATE_L_PEN_W")},
      {lbHighStatePenWidth, C("STATE_H_PEN_W")},  {lbPlotSeparatorH, T("STR_CFG_VCL_SPACE")},
      {lbFont, T("STR_CFG_VCL_FONT")},            {lbPrinting, T("STR_CFG_VCL_PRN")},
      {lbPageOrientation, T("STR_CFG_VCL_ORN")},  {lbMarginsHdr, T("STR_CFG_VCL_MAR")},
      {lbLeftMargin, T("STR_CFG_VCL_LEFT")},      {lbRightMargin, T("STR_CFG_VCL_RG")},
      {lbTopMargin, T("STR_CFG_VCL_TOP")},        {lbBottomMargin, T("STR_CFG_VCL_BTM")},
      {lbDefaultDrawMode, T("STR_DEFAULT_DRAW_MODE")}, {lbMilimetersPerDiv, T("STR_MILIMETERS_PER_DIV")},
      {lbTimePerDiv, T("TIME_PER_DIV")},          {lbHorPagesNo, T("STR_HOR_PAGES_NO")},
      {lbTitle, T("STR_CFG_VCL_TIT")},            {lbTimeGridType, T("STR_TIME_GRID_TYPE")},
      {lbLabelKind, T("LABEL_KIND")},             {lbTextBoxLocation, T("STR_TEXT_BOX_LOCATION")},
      {lbTextBoxWidth, T("STR_TEXT_BOX_WIDTH")},  {lbTextBoxHeight, T("STR_TEXT_BOX_HEIGHT")}};
  for (const auto& [l, text] : labels) l->setText(text);
  edFontExample->setText(T("STR_CFG_VCL_EX"));
  const std::pair<QCheckBox*, QString> checks[] = {
      {chbWireTimeLimitOn, C("WIRE_TIME_LIMIT_ON")},  {chbFitToPageHor, T("STR_FIT_TO_PAGE_H")},
      {chbRollModeOn, T("STR_ROLL_MODE_ON")},          {chbForceBlackAndWhite, T("STR_FORCE_BLACK_AND_WHITE")},
      {chbSignalNameVisible, T("SIGNAL_NAME_VISIBLE")}, {chbSignalDescrVisible, T("SIGNAL_DESCR_VISIBLE")},
      {chbUnitsVisible, T("STR_CHART_DEBUG_UNIT")},    {chbDevNameVisible, T("DEVICE_NAME_VISIBLE")},
      {chbStationNameVisible, T("STATION_NAME_VISIBLE")}, {chbCommentsVisible, T("STR_CHART_DEBUG_COMM")},
      {chbZoomVisible, T("STR_CHART_DEBUG_MAG")},      {chbPointsVisible, T("STR_CHART_DEBUG_MPNT")},
      {chbTrigPointsVisible, T("STR_CHART_DEBUG_IGNP")}, {chbMarkManyStates, T("STR_CHART_MARK_MANY_STATES")},
      {chbMarkerWindowVisible, T("STR_DRAW_MARKER_WINDOW")}, {chbXGridsVisible, T("STR_CHART_DEBUG_GRIDX")},
      {chbYgridsVisible, T("STR_CHART_DEBUG_GRIDY")},  {chbFramesVisible, T("STR_CHART_DEBUG_FRM")},
      {chbShowStartTime, C("TXT_DISPLAY_START_TIME")}, {chbShowTrigTime, C("TXT_DISPLAY_TRIG_TIME")}};
  for (const auto& [c, text] : checks) c->setText(text);
  acExpand->setText(T("STR_EXPAND"));
  acCollapse->setText(T("STR_COLLAPSE"));
  acShowAll->setText(T("STR_SHOW_ALL"));
  acHideAll->setText(T("STR_HIDE_ALL"));
}

// Refills the lists in the current language. An item's position is the value stored in
// TChartConfigValues, so the order of the keys is part of the data: in the time grid list 0 is
// absolute and 1 relative. The selections are lost on the way, and LoadControls has to run
// afterwards.
void TfrmChartConfig::FillLists() {
  auto fill = [](QComboBox* box, std::initializer_list<const char*> keys) {
    // Clearing and refilling moves the current index to -1 and then to 0. With signals blocked,
    // the handler of the text box location does not run for these passing states.
    const QSignalBlocker block(box);
    box->clear();
    for (const char* k : keys) box->addItem(T(k));
  };
  fill(cbDefaultDrawMode, {"STR_CROSS_MODE", "STR_STAIRS_MODE"});
  fill(cbTextBoxLocation, {"STR_TEXT_OVER_PLOT", "STR_TEXT_ON_THE_LEFT", "STR_TEXT_ON_THE_RIGHT",
                           "STR_TEXT_ABOVE_PLOT", "STR_TEXT_UNDER_PLOT"});
  fill(cbTimeGridType, {"STR_TIME_GRID_ABSOLUTE", "STR_TIME_GRID_RELATIVE"});
  fill(cbPageOrientation, {"STR_CFG_DEBUG_PDEF", "STR_CFG_DEBUG_PVER", "STR_CFG_DEBUG_PHOR"});
  // The label kinds: exactly three entries, then their texts.
  while (cbLabelKind->count() < 3) cbLabelKind->addItem("");
  while (cbLabelKind->count() > 3) cbLabelKind->removeItem(cbLabelKind->count() - 1);
  const char* const kinds[] = {"FULL_LABEL", "SHORT_LABEL", "NO_LABEL"};
  for (int i = 0; i < 3; ++i) cbLabelKind->setItemText(i, T(kinds[i]));
  // Each box as wide as its longest item in this language ("Relative (time from the
  // trigger)"): a box's smallest width is otherwise that of its first, empty list, and the
  // layout cuts the text to it.
  for (QComboBox* box : std::initializer_list<QComboBox*>{cbDefaultDrawMode, cbTextBoxLocation, cbTimeGridType,
                                                         cbPageOrientation, cbLabelKind}) {
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->setMinimumWidth(box->sizeHint().width());
  }
}

// Copies the loaded values into the controls, the reverse of ControlValues; a new setting needs a
// line in both. The lists must already be filled, since an index into an empty QComboBox selects
// nothing.
void TfrmChartConfig::LoadControls(const TChartConfigValues& V) {
  edTitle->setText(ToQ(V.Title));
  edLeftMargin->setText(ToQ(V.LeftMargin));
  edRightMargin->setText(ToQ(V.RightMargin));
  edTopMargin->setText(ToQ(V.TopMargin));
  edBottomMargin->setText(ToQ(V.BottomMargin));
  cbPageOrientation->setCurrentIndex(V.PageOrientation);
  edHorPages->setValue(V.HorPages);
  chbRollModeOn->setChecked(V.RollMode);
  chbFitToPageHor->setChecked(V.FitToPageHor);
  chbForceBlackAndWhite->setChecked(V.ForceBlackAndWhite);
  edPenWidth->setText(ToQ(V.PenWidth));
  edMinorGridWidth->setText(ToQ(V.MinorGridWidth));
  edMajorGridWidth->setText(ToQ(V.MajorGridWidth));
  edLowStatePenWidth->setText(ToQ(V.LowStatePenWidth));
  edHighStatePenWidth->setText(ToQ(V.HighStatePenWidth));
  edDefPlotSeparatorH->setText(ToQ(V.PlotSeparatorH));
  edDefAnalogPlotH->setText(ToQ(V.DefAnalogPlotH));
  edDefStatusPlotH->setText(ToQ(V.DefStatusPlotH));
  cbDefaultDrawMode->setCurrentIndex(V.DefaultDrawMode);
  cbTimeGridType->setCurrentIndex(V.TimeGridType);
  chbWireTimeLimitOn->setChecked(V.WireTimeLimitOn);
  edMilimetersPerDiv->setText(ToQ(V.MilimetersPerDiv));
  edMsecPerDiv->setText(ToQ(V.MsecPerDiv));
  cbLabelKind->SetItemIndex(V.LabelKind);
  cbTextBoxLocation->setCurrentIndex(V.TextBoxLocation);
  edTextBoxWidth->setValue(V.TextBoxWidth);
  edTextBoxHeight->setValue(V.TextBoxHeight);
  chbShowStartTime->setChecked(V.ShowStartTime);
  chbShowTrigTime->setChecked(V.ShowTrigTime);
  for (const auto& [box, option] : OptionBoxes()) box->setChecked(HasOption(V.Options, option));
}

// Collects the controls into a value set without judging it. Number fields stay text exactly as
// typed; checking and converting them is left to TChartConfigValues::Apply, which can then refuse
// the whole set at once.
TChartConfigValues TfrmChartConfig::ControlValues() const {
  TChartConfigValues v;
  auto text = [](const QLineEdit* e) { return FromQ(e->text()); };
  v.Title = text(edTitle);
  v.LeftMargin = text(edLeftMargin);
  v.RightMargin = text(edRightMargin);
  v.TopMargin = text(edTopMargin);
  v.BottomMargin = text(edBottomMargin);
  v.PageOrientation = cbPageOrientation->currentIndex();
  v.HorPages = edHorPages->value();
  v.RollMode = chbRollModeOn->isChecked();
  v.FitToPageHor = chbFitToPageHor->isChecked();
  v.ForceBlackAndWhite = chbForceBlackAndWhite->isChecked();
  v.PenWidth = text(edPenWidth);
  v.MinorGridWidth = text(edMinorGridWidth);
  v.MajorGridWidth = text(edMajorGridWidth);
  v.LowStatePenWidth = text(edLowStatePenWidth);
  v.HighStatePenWidth = text(edHighStatePenWidth);
  v.PlotSeparatorH = text(edDefPlotSeparatorH);
  v.DefAnalogPlotH = text(edDefAnalogPlotH);
  v.DefStatusPlotH = text(edDefStatusPlotH);
  v.DefaultDrawMode = cbDefaultDrawMode->currentIndex();
  v.TimeGridType = cbTimeGridType->currentIndex();
  v.WireTimeLimitOn = chbWireTimeLimitOn->isChecked();
  v.MilimetersPerDiv = text(edMilimetersPerDiv);
  v.MsecPerDiv = text(edMsecPerDiv);
  // With nothing chosen the index is -1, which becomes 0, the full label. A chosen entry 1 or 2
  // passes unchanged.
  v.LabelKind = std::max(cbLabelKind->ItemIndex(), 0);
  v.TextBoxLocation = cbTextBoxLocation->currentIndex();
  v.TextBoxWidth = edTextBoxWidth->value();
  v.TextBoxHeight = edTextBoxHeight->value();
  v.ShowStartTime = chbShowStartTime->isChecked();
  v.ShowTrigTime = chbShowTrigTime->isChecked();
  // Built up from zero, so an unchecked box clears its bit. The voMeasures bit is always 0 here;
  // Apply keeps the chart's own value for it.
  v.Options = 0;
  for (const auto& [box, option] : OptionBoxes())
    if (box->isChecked()) v.Options |= OptionBit(option);
  return v;
}

// Shows by colour which text box size counts at the chosen location: on the left or right the
// width is white and the height grey, above or below the plot it is the other way round, and over
// the plot both are grey. Both fields can still be edited, and both values are written back.
void TfrmChartConfig::TextBoxLocationChanged() {
  TColor w = kUnusedColor, h = kUnusedColor;
  // The list index is compared directly with the location constants, so the order of the items in
  // FillLists has to agree with them.
  switch (cbTextBoxLocation->currentIndex()) {
    case tbLeft:
    case tbRight: w = ColorWhite; break;
    case tbTop:
    case tbBottom: h = ColorWhite; break;
    default: break;
  }
  SetBase(edTextBoxWidth, w);
  SetBase(edTextBoxHeight, h);
}

void TfrmChartConfig::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // A spontaneous show comes from the window system, for instance when a minimised window is
  // restored. Loading again at that point would throw away what the user has typed but not yet
  // applied.
  if (!Event->spontaneous()) FormShow();
}

// Brings the whole dialog in line with the chart at the start of a showing. The order matters:
// lists are filled before values select items in them, and the tree is built before a node in it
// can be focused.
void TfrmChartConfig::FormShow() {
  TranslateForm();
  FillLists();
  FDisplayedNode = FCutNode = nullptr;
  // The font is edited as a copy. The chart keeps its own until ApplyChanges finds the two
  // different.
  FEditedFont = FChart.font();
  edFontExample->setFont(FEditedFont);
  TChartConfigValues v;
  v.Load(FChart);
  LoadControls(v);
  BuildPlotTree();
  // Allows one new fit of the splitter for this showing. The call that follows does nothing while
  // the plot list page is hidden; the flag then stays false, and the change to that tab tries
  // again.
  FPlotListFitted = false;
  FitPlotListSoon();
  // Called directly because setCurrentIndex raises no signal when the index stays the same.
  // FillLists leaves the list at 0, so loading location 0 would otherwise keep the colours of the
  // previous location.
  TextBoxLocationChanged();
  pcPages->setCurrentWidget(tsOptions);
  // When the dialog is opened for a certain plot, it starts on the plot list with that plot
  // current and its whole branch open. Otherwise it starts on the page of visible elements.
  if (PlotToFocus && tvPlots->topLevelItemCount() > 0) {
    pcPages->setCurrentWidget(tsPlotList);
    if (QTreeWidgetItem* node = NodeOf(TChartObj{PlotToFocus})) {
      tvPlots->setCurrentItem(node);
      tvPlots->expandRecursively(tvPlots->indexFromItem(node));
    }
  }
  // Remembers each plot's visibility as it is now, before the user can change it. reject needs
  // this because the plot list page changes the chart directly.
  FSavedPlots.clear();
  for (int i = 0; i < FChart.Plots().Count(); ++i) {
    TPlot* p = FChart.Plots().GetPlot(i);
    FSavedPlots.push_back({p, p->Visible()});
  }
  DisplayNodes();
  ActionList1Update();
}

// Writes the two settings pages and the font to the chart and tells whether it worked. False means
// that a value was refused and the user has seen the message; the font is then left alone too.
bool TfrmChartConfig::ApplyChanges() {
  const TChartConfigValues v = ControlValues();
  // Apply opens no batch of its own, so its many setters are bracketed here. Each way out must
  // close the batch again, the failing one included.
  FChart.BeginUpdate();
  try {
    v.Apply(FChart);
  } catch (const std::exception& e) {
    // The batch is closed before the message appears, so the chart is not held in an update while
    // the user reads it.
    FChart.EndUpdate();
    DialogService().MessageDlg(e.what(), "", mtError, mbOK);
    return false;
  }
  // Raised while the batch is still open, so whatever the handler changes in the chart falls into
  // the same update.
  if (FChart.OnChange) FChart.OnChange();
  FChart.EndUpdate();
  // The font is not part of TChartConfigValues and is handled apart. Only a real change pays for
  // invalidating all plots and asking for a rebuild, so applying twice in a row does this work
  // once.
  if (FChart.font() != FEditedFont) {
    FChart.setFont(FEditedFont);
    FChart.Plots().InvalidateAll();
    FChart.RequestRebuild();
  }
  return true;
}

void TfrmChartConfig::btnApplyClick() { ApplyChanges(); }

void TfrmChartConfig::btnOKClick() {
  // A bad number keeps the dialog open with nothing applied.
  if (!ApplyChanges()) return;
  // The settings are already in the chart here. If saving the file fails, the user gets the
  // message and the dialog still closes as accepted.
  try {
    FChart.SaveSettingsToCurrentFile();
  } catch (const std::exception& e) {
    DialogService().MessageDlg(e.what(), "", mtError, mbOK);
  }
  accept();
}

// Runs for the Cancel button and, through QDialog, for Escape and the window's close button. It
// puts back visibility alone: titles, heights, colours and moves made on the plot list page stay,
// as they went to the chart at once. The settings pages need no undoing, since their values reach
// the chart only in ApplyChanges.
void TfrmChartConfig::reject() {
  FChart.BeginUpdate();
  // The saved pointers may be older than the chart's present list of plots. IndexOf looks for the
  // pointer in that list first, and one no longer found there is skipped without being
  // dereferenced.
  for (const TSavePlot& s : FSavedPlots)
    if (FChart.Plots().IndexOf(s.Plot) >= 0) s.Plot->SetVisible(s.Visible);
  FChart.RequestRebuild();
  FChart.EndUpdate();
  QDialog::reject();
}

// Changes the dialog's copy and its sample only. If the user cancels the font dialog, both stay as
// they were.
void TfrmChartConfig::btnSelDefFontClick() {
  TFontInfo info = ToFontInfo(FEditedFont);
  if (!DialogService().ChooseFont(info)) return;
  FEditedFont = ToQFont(info);
  edFontExample->setFont(FEditedFont);
}

// ---- page 2: tree

QIcon TfrmChartConfig::NodeIcon(int Index) {
  // The six pictures are drawn on the first call and shared by all later dialogs. Their positions
  // follow NodeImage: 0 a dot, 1 a box, 2 and 3 a sine, 4 and 5 a square wave, where 3 and 5 are
  // the hidden forms, grey with a red stroke. An index outside 0 to 5 gives an empty icon.
  static std::vector<QIcon> icons;
  if (icons.empty()) {
    for (int i = 0; i < 6; ++i) {
      QPixmap pm(16, 16);
      pm.fill(Qt::transparent);
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      const bool hidden = i == 3 || i == 5;
      const QColor ink = hidden ? QColor(160, 160, 160) : i >= 4 ? QColor(0, 128, 0) : QColor(0, 0, 196);
      p.setPen(QPen(ink, 1.5));
      if (i == 0) {
        p.setBrush(QColor(128, 128, 128));
        p.drawEllipse(QPointF(8, 8), 2.5, 2.5);
      } else if (i == 1) {
        p.setPen(QColor(96, 96, 96));
        p.setBrush(QColor(230, 210, 140));
        p.drawRect(2, 4, 12, 9);
      } else if (i <= 3) {  // a sine
        QPainterPath path(QPointF(1, 8));
        path.cubicTo(4, 0, 6, 0, 8, 8);
        path.cubicTo(10, 16, 12, 16, 15, 8);
        p.drawPath(path);
      } else {  // a square wave
        p.drawPolyline(QPolygonF({QPointF(1, 12), QPointF(5, 12), QPointF(5, 4), QPointF(10, 4), QPointF(10, 12),
                                  QPointF(15, 12)}));
      }
      if (hidden) {
        p.setPen(QPen(QColor(200, 0, 0), 1.5));
        p.drawLine(2, 14, 14, 2);
      }
      p.end();
      icons.emplace_back(pm);
    }
  }
  return Index >= 0 && Index < static_cast<int>(icons.size()) ? icons[Index] : QIcon();
}

// Turns an item back into the chart object it shows. A null item or one of kind kNone gives an
// empty object, so callers may pass currentItem() without a test of their own.
TChartObj TfrmChartConfig::ObjOf(const QTreeWidgetItem* Node) const {
  TChartObj o;
  if (!Node) return o;
  // The address went in as a void pointer made from exactly the class that the kind names. The
  // casts below are right only as long as AddNode and this switch agree on that.
  void* p = reinterpret_cast<void*>(Node->data(0, kObjRole).value<quintptr>());
  switch (Node->data(0, kKindRole).toInt()) {
    case kPlot: o.Plot = static_cast<TPlot*>(p); break;
    case kSignal: o.Signal = static_cast<TSignal*>(p); break;
    case kPointSet: o.PointSet = static_cast<TPointSet*>(p); break;
    default: break;
  }
  return o;
}

// Searches the whole tree, collapsed branches included, and compares objects rather than texts, so
// equal titles do not confuse it. It gives null when no item shows the object.
QTreeWidgetItem* TfrmChartConfig::NodeOf(const TChartObj& Obj) const {
  for (QTreeWidgetItemIterator it(tvPlots); *it; ++it)
    if (ObjOf(*it) == Obj) return *it;
  return nullptr;
}

// Creates an item and, by recursion, everything below it. A null parent makes a top-level item. It
// must run with FBuilding raised, because the item is in the tree from the start and each role and
// text set on it raises itemChanged.
QTreeWidgetItem* TfrmChartConfig::AddNode(QTreeWidgetItem* Parent, const TPlotTreeItem& Item) {
  auto* node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(tvPlots);
  const int kind = Item.Obj.Plot ? kPlot : Item.Obj.Signal ? kSignal : Item.Obj.PointSet ? kPointSet : kNone;
  void* p = Item.Obj.Plot ? static_cast<void*>(Item.Obj.Plot)
            : Item.Obj.Signal ? static_cast<void*>(Item.Obj.Signal)
                              : static_cast<void*>(Item.Obj.PointSet);
  node->setData(0, kKindRole, kind);
  node->setData(0, kObjRole, QVariant::fromValue(reinterpret_cast<quintptr>(p)));
  node->setText(0, ToQ(Item.Text));
  node->setFlags(node->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
  for (const TPlotTreeItem& c : Item.Children) AddNode(node, c);
  // The picture comes last because NodeImage also looks at whether the item has children, and
  // these exist only after the loop.
  UpdateNodeImage(node);
  return node;
}

void TfrmChartConfig::UpdateNodeImage(QTreeWidgetItem* Node) {
  if (!Node) return;
  // FBuilding is a counter and not a flag, since calls nest: BuildPlotTree raises it to 1, this
  // function to 2 and back to 1, and the tree still counts as being built.
  ++FBuilding;
  Node->setIcon(0, NodeIcon(NodeImage(ObjOf(Node), Node->childCount() > 0)));
  --FBuilding;
}

void TfrmChartConfig::BuildPlotTree() {
  ++FBuilding;
  // The panel goes before the items: the handlers of its edits hold pointers to the displayed
  // item, which clear() deletes. For the same reason FDisplayedNode and FCutNode are reset before
  // it.
  ClearPanel();
  FDisplayedNode = FCutNode = nullptr;
  tvPlots->clear();
  for (const TPlotTreeItem& item : corvanta::BuildPlotTree(FChart)) AddNode(nullptr, item);
  --FBuilding;
}

// Works out how wide the tree must be to show its longest row uncut. Collapsed rows are counted
// too, so opening a branch later does not call for more room.
int TfrmChartConfig::PlotListWidth() const {
  const QFontMetrics fm = tvPlots->fontMetrics();
  const QSize icons = tvPlots->iconSize();
  const int icon = icons.isValid() ? icons.width() : tvPlots->style()->pixelMetric(QStyle::PM_SmallIconSize);
  const int padding = 4 * tvPlots->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
  int widest = 0;
  for (QTreeWidgetItemIterator it(tvPlots); *it; ++it) {
    // A recording has two parents, so with a decorated root its depth is 3. With an indentation of
    // 20, an icon of 16, a padding of 16 and a text of 150 pixels that row needs 60 + 16 + 16 +
    // 150 = 242. The frame and the scroll bar are added once at the end.
    int depth = tvPlots->rootIsDecorated() ? 1 : 0;
    for (const QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
    widest = std::max(widest, depth * tvPlots->indentation() + icon + padding + fm.horizontalAdvance((*it)->text(0)));
  }
  return widest + 2 * tvPlots->frameWidth() + tvPlots->verticalScrollBar()->sizeHint().width();
}

void TfrmChartConfig::FitPlotListSoon() {
  // Once the page is laid out: before, the splitter's sizes are not yet the dialog's.
  QTimer::singleShot(0, this, [this] {
    // Both the showing and a change of tab ask for a fit, and the first one that finds the
    // splitter visible does it. Later requests return here, so a width the user has set by
    // dragging is not undone by switching tabs.
    if (FPlotListFitted || !splitter->isVisible()) return;
    FPlotListFitted = true;
    FitPlotList();
  });
}

// Widens the tree to its rows but never narrows it. Example: rows need 420, the dialog is 663 wide
// and the splitter shares out 640. Half the dialog is 331, and the panel's minimum of 260 leaves
// 380, so the tree gets 331 and the panel 309. If the tree already had 331 or more, nothing
// changes.
void TfrmChartConfig::FitPlotList() {
  QList<int> sizes = splitter->sizes();
  if (sizes.size() != 2) return;
  const int total = sizes[0] + sizes[1];
  const int tree = std::min({PlotListWidth(), width() / 2, total - propPanel->minimumWidth()});
  if (tree <= sizes[0]) return;
  splitter->setSizes({tree, total - tree});
}

bool TfrmChartConfig::CanDrop(QTreeWidgetItem* Node, QTreeWidgetItem* Target) const {
  if (!Node || !Target) return false;
  // The qualified name reaches the free function with the drop rules; the plain one would find
  // this member again.
  return corvanta::CanDrop(ObjOf(Node), ObjOf(Target));
}

// Changes the chart first and then repeats the same step in the tree by moving the existing item.
// The item is not recreated, so pointers such as FCutNode and those held by the panel stay valid.
// The result is true only when a signal or recording went to another parent, not for an exchange
// of plots.
bool TfrmChartConfig::MoveNode(QTreeWidgetItem* Node, QTreeWidgetItem* Target) {
  if (!Node || !Target || Node == Target) return false;
  const TChartObj node = ObjOf(Node), target = ObjOf(Target);
  if (node.Empty() || target.Empty()) return false;
  const TMoveResult r = MoveObject(FChart, node, target);
  // Taking an item out can change the current one, which would rebuild the panel in the middle of
  // the move. DisplayNodes returns at once while FBuilding is raised.
  ++FBuilding;
  if (r == TMoveResult::Exchanged) {
    tvPlots->takeTopLevelItem(tvPlots->indexOfTopLevelItem(Node));
    tvPlots->insertTopLevelItem(tvPlots->indexOfTopLevelItem(Target), Node);
  } else if (r == TMoveResult::Moved) {
    QTreeWidgetItem* oldParent = Node->parent();
    if (oldParent) oldParent->removeChild(Node);
    Target->addChild(Node);
    // All three pictures may differ now. A signal shows the state of its plot, so one dragged from
    // a hidden analog plot to a visible one changes from picture 3 to 2, and a former or new
    // parent may have lost its last child or gained its first.
    UpdateNodeImage(oldParent);
    UpdateNodeImage(Target);
    UpdateNodeImage(Node);
  }
  --FBuilding;
  tvPlots->viewport()->update();
  ActionList1Update();
  return r == TMoveResult::Moved;
}

// Cutting only remembers the item; the tree and the chart change on paste. A second cut replaces
// the first, and with no current item the mark is cleared.
void TfrmChartConfig::miCutClick() { FCutNode = tvPlots->currentItem(); }

void TfrmChartConfig::miPasteClick() {
  // Paste can be called when nothing was cut or when the current row does not suit. CanDrop
  // refuses null items, which covers both sides.
  if (!CanDrop(FCutNode, tvPlots->currentItem())) return;
  // After a move the cut is used up. After an exchange of plots MoveNode gives false and the plot
  // stays marked, so it can be pasted again.
  if (MoveNode(FCutNode, tvPlots->currentItem())) FCutNode = nullptr;
}

// Expand and collapse act on the whole tree but are enabled by the current row: collapse when that
// row is open, expand when it is closed or when there is no current row. Nothing polls these
// states, so code that changes the tree, the current row or the cut mark's use has to call this.
void TfrmChartConfig::ActionList1Update() {
  const bool any = tvPlots->topLevelItemCount() > 0;
  QTreeWidgetItem* sel = tvPlots->currentItem();
  const bool expanded = sel && sel->isExpanded();
  acCollapse->setEnabled(any && expanded);
  acExpand->setEnabled(any && !expanded);
  acShowAll->setEnabled(any);
  acHideAll->setEnabled(any);
  miCut->setEnabled(sel != nullptr);
  miPaste->setEnabled(CanDrop(FCutNode, sel));
}

void TfrmChartConfig::SetAllVisible(bool Visible) {
  SetAllPlotsVisible(FChart, Visible);
  for (QTreeWidgetItemIterator it(tvPlots); *it; ++it) UpdateNodeImage(*it);
  // Rebuilds the panel so that its visibility box shows the new state. SetAllPlotsVisible raises
  // no event that could do this.
  DisplayNodes();
  tvPlots->viewport()->update();
}

// Takes over a title typed in the tree. If the plot's panel is open, its title edit gets the same
// text, so the two places do not disagree.
void TfrmChartConfig::tvPlotsEdited(QTreeWidgetItem* Node) {
  const TChartObj o = ObjOf(Node);
  if (!o.Plot) return;
  FEditor.SetPlotTitle(*o.Plot, FromQ(Node->text(0)));
  if (FDisplayedNode == Node)
    if (auto* e = PanelControl<TMyEdit>("edPlotTitle")) e->SetTextA(FromQ(Node->text(0)));
}

// ---- page 2: property panels

void TfrmChartConfig::ClearPanel() {
  // The old controls are hidden at once but deleted later from the event loop, so one that is
  // still inside its own handler survives this call. Until then they remain children of the panel.
  for (QWidget* w : propPanel->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    w->hide();
    w->deleteLater();
    w->setObjectName(QString());  // a new panel's control of the same name is the one found
  }
  // A widget takes a new layout only when it has none. Deleting the old layout leaves its widgets
  // alone, which is why they are dealt with above.
  delete propPanel->layout();
  new QGridLayout(propPanel);
}

// Replaces the property panel with the one for the current node. With no node, or one without an
// object, the panel stays empty and FDisplayedNode is null.
void TfrmChartConfig::DisplayNodes() {
  if (FBuilding) return;
  ClearPanel();
  FDisplayedNode = nullptr;
  QTreeWidgetItem* node = tvPlots->currentItem();
  const TChartObj o = ObjOf(node);
  if (o.Empty()) return;
  // Set before the builders run: they copy it into the handlers of their edits, which use it later
  // to update the right row.
  FDisplayedNode = node;
  if (o.Plot) BuildPlotPanel(*o.Plot);
  else if (o.Signal) BuildSignalPanel(*o.Signal);
  else BuildPointSetPanel(*o.PointSet);
}

// Runs an edit whose text may fail to convert and shows the error as a message. Without it the
// exception would leave the control's handler and travel into Qt's event processing, which is not
// made for it.
void TfrmChartConfig::Guarded(const std::function<void()>& Change) {
  try {
    Change();
  } catch (const std::exception& e) {
    DialogService().MessageDlg(e.what(), "", mtError, mbOK);
  }
}

namespace {

// Rows of a property panel: a caption and its control.
struct TPanelRows {
  QWidget* Panel;
  QGridLayout* Grid;
  // The next free row. The methods that add something move it on, so directly after Edit the row
  // just filled is Row - 1.
  int Row = 0;
  QLabel* Header(const QString& Text) {
    auto* l = new QLabel(Text, Panel);
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    Grid->addWidget(l, Row++, 0, 1, 3);
    return l;
  }
  TMyEdit* Edit(const QString& Caption, const char* Name, std::string_view Text, bool Stretch = true) {
    auto* e = new TMyEdit(Panel);
    e->setObjectName(Name);
    e->SetTextA(std::string(Text));
    e->setMinimumHeight(20);
    Grid->addWidget(new QLabel(Caption, Panel), Row, 0);
    // Unstretched, the field leaves column 2 free, where a caller can put a button of its own
    // beside it.
    if (Stretch) Grid->addWidget(e, Row, 1, 1, 2);
    else Grid->addWidget(e, Row, 1);
    ++Row;
    return e;
  }
  void Full(QWidget* W) { Grid->addWidget(W, Row++, 0, 1, 3); }
  // A colour sample and "Zmień", which asks the dialog service for a new colour.
  void ColorRow(const QString& Caption, const char* Name, TColor Color, std::function<void(TColor)> Apply) {
    auto* sample = new QLabel(Panel);
    sample->setObjectName(Name);
    sample->setFixedSize(30, 20);
    sample->setAutoFillBackground(true);
    sample->setFrameShape(QFrame::Box);
    auto paint = [sample](TColor c) {
      QPalette pal = sample->palette();
      pal.setColor(QPalette::Window, ToQColor(c));
      sample->setPalette(pal);
    };
    paint(Color);
    auto* change = new QPushButton(T("STR_CFG_DEBUG_CHG"), Panel);
    change->setObjectName("btnSetColor");
    change->setAutoDefault(false);
    Grid->addWidget(new QLabel(Caption, Panel), Row, 0);
    Grid->addWidget(sample, Row, 1, Qt::AlignLeft);
    Grid->addWidget(change, Row++, 2, Qt::AlignLeft);
    // The handler keeps its own copy of the colour, and being mutable it remembers the last
    // choice: a second click opens the colour dialog at the colour now in use, not at the one the
    // panel was built with. A cancelled dialog changes neither the object nor the sample.
    QObject::connect(change, &QPushButton::clicked, change, [Color, paint, Apply]() mutable {
      if (!DialogService().ChooseColor(Color)) return;
      Apply(Color);
      paint(Color);
    });
  }
  // To be called after the last row: the empty row below takes the spare height and column 2 the
  // spare width.
  void End() {
    Grid->setRowStretch(Row, 1);
    Grid->setColumnStretch(2, 1);
  }
};

}  // namespace

void TfrmChartConfig::BuildPlotPanel(TPlot& Plot) {
  TPanelRows rows{propPanel, static_cast<QGridLayout*>(propPanel->layout())};
  rows.Header(T("STR_CFG_PLOT"));
  auto* visible = new QCheckBox(T("STR_CFG_DEBUG_VIS"), propPanel);
  visible->setObjectName("chbPlotVisible");
  visible->setChecked(Plot.Visible());
  rows.Full(visible);
  // The signals below a plot show its state, so their pictures are refreshed along with its own.
  // One level is enough, since recordings do not take their picture from the plot.
  connect(visible, &QCheckBox::clicked, this, [this, &Plot](bool on) {
    FEditor.SetPlotVisible(Plot, on);
    UpdateNodeImage(FDisplayedNode);
    for (int i = 0; FDisplayedNode && i < FDisplayedNode->childCount(); ++i) UpdateNodeImage(FDisplayedNode->child(i));
    tvPlots->viewport()->update();
  });
  TMyEdit* title = rows.Edit(T("STR_CFG_DEBUG_TIT"), "edPlotTitle", Plot.Title);
  QTreeWidgetItem* node = FDisplayedNode;
  title->OnNewVal = [this, &Plot, node, title](QWidget*) {
    FEditor.SetPlotTitle(Plot, title->Text());
    // The row's text follows the edit. With FBuilding raised the change does not come back through
    // tvPlotsEdited, which would set the title a second time.
    ++FBuilding;
    node->setText(0, ToQ(title->Text()));
    --FBuilding;
  };
  TMyEdit* height = rows.Edit(T("STR_CFG_DEBUG_H"), "edRealHeight", FEditor.HeightText(Plot), false);
  height->setFixedWidth(70);
  height->OnNewVal = [this, &Plot, node, height](QWidget*) {
    // A text that is no number, or a number below zero, makes SetPlotHeight give false; the plot
    // then keeps its height and the picture is not touched.
    if (FEditor.SetPlotHeight(Plot, height->Text())) UpdateNodeImage(node);
  };
  auto* reset = new QPushButton(T("STR_CFG_DEBUG_RST"), propPanel);
  reset->setObjectName("btnResetHeight");
  reset->setAutoDefault(false);
  reset->setFixedWidth(70);
  // Edit has already moved on to the next row, so Row - 1 puts the button on the line of the
  // height field.
  rows.Grid->addWidget(reset, rows.Row - 1, 2, Qt::AlignLeft);
  connect(reset, &QPushButton::clicked, this, [this, &Plot, height] {
    FEditor.ResetPlotHeight(Plot);
    // Without a height of its own the plot uses the chart's default for its kind, and this is the
    // value the field now shows.
    height->SetTextA(FEditor.HeightText(Plot));
  });
  rows.ColorRow(T("STR_CFG_DEBUG_BGCOL"), "pnlPlotBKColor", Plot.Color,
                [this, &Plot](TColor c) { FEditor.SetPlotColor(Plot, c); });
  rows.End();
}

void TfrmChartConfig::BuildSignalPanel(TSignal& Signal) {
  TPanelRows rows{propPanel, static_cast<QGridLayout*>(propPanel->layout())};
  rows.Header(T("STR_CFG_DEBUG_WAV"));
  QTreeWidgetItem* node = FDisplayedNode;
  const std::pair<TSignalProp*, const char*> props[] = {{Signal.SignalName(), "edSignalName"},
                                                        {Signal.SignalDescr(), "edSignalDescr"},
                                                        {Signal.DeviceName(), "edDevName"},
                                                        {Signal.StationName(), "edStationName"}};
  for (const auto& [prop, name] : props) {
    TMyEdit* e = rows.Edit(ToQ(prop->GetLabel()), name, prop->Value);
    TSignalProp* p = prop;
    // The row's label is refreshed only after a change of the signal's name or description; the
    // device and station edits store their text and leave the row as it is.
    const bool named = p == Signal.SignalName() || p == Signal.SignalDescr();
    e->OnNewVal = [this, &Signal, p, e, node, named](QWidget*) {
      FEditor.SetSignalProp(Signal, *p, e->Text());
      if (!named) return;
      ++FBuilding;
      node->setText(0, ToQ(SignalOrdinalText(Signal)));
      --FBuilding;
      tvPlots->viewport()->update();
    };
  }
  rows.ColorRow(T("STR_CFG_DEBUG_COL"), "pnlSignalColor", Signal.Color,
                [this, &Signal](TColor c) { FEditor.SetSignalColor(Signal, c); });
  // The owner's own visible properties, shown only.
  for (size_t i = 0; i < Signal.Properties.Count(); ++i) {
    TProperty* p = Signal.Properties.GetItem(i);
    // These eight are left out of the list below: four have edits above, and the other four are
    // not shown on this panel. What remains appears only if the property says it is visible.
    const bool builtIn = p == Signal.WaveTitle() || p == Signal.RecId() || p == Signal.StationName() ||
                         p == Signal.DeviceName() || p == Signal.SignalId() || p == Signal.SignalName() ||
                         p == Signal.SignalDescr() || p == Signal.RecFileName();
    if (builtIn || !p->Visible()) continue;
    rows.Edit(ToQ(p->GetLabel()), p->Name().c_str(), p->Value);
  }
  rows.End();
}

void TfrmChartConfig::BuildPointSetPanel(TPointSet& PointSet) {
  TPanelRows rows{propPanel, static_cast<QGridLayout*>(propPanel->layout())};
  rows.Header(T("STR_CFG_DEBUG_REC2"));
  QTreeWidgetItem* node = FDisplayedNode;
  auto* comment = new TMyEdit(propPanel);
  comment->setObjectName("edPtsetTitle");
  comment->SetTextA(std::string(PointSet.WaveComment()->GetAsString()));
  rows.Full(comment);
  comment->OnNewVal = [this, &PointSet, node, comment](QWidget*) {
    FEditor.SetComment(PointSet, comment->Text());
    ++FBuilding;
    node->setText(0, ToQ(comment->Text()));
    --FBuilding;
  };
  TMyEdit* start = rows.Edit(T("STR_CFG_DEBUG_RECS"), "etStartTime",
                             TChartObjEditor::DateTimeText(PointSet.StartDateTime), false);
  start->OnNewVal = [this, &PointSet, start](QWidget*) {
    // The text has to parse as a date and time. If it does not, the user sees the message and the
    // recording keeps its old time.
    Guarded([&] { FEditor.SetStartTime(PointSet, start->Text()); });
  };
  TMyEdit* trig = rows.Edit(T("STR_CFG_DEBUG_TRIG"), "edTrigTime",
                            TChartObjEditor::DateTimeText(PointSet.TrigDateTime), false);
  trig->OnNewVal = [this, &PointSet, trig](QWidget*) {
    Guarded([&] { FEditor.SetTrigTime(PointSet, trig->Text()); });
  };
  for (TMyEdit* e : {start, trig}) e->setMinimumWidth(180);
  rows.Edit(T("STR_CFG_DEBUG_LEN"), "edRecLength", TChartObjEditor::LengthText(PointSet), false)->setReadOnly(true);
  rows.Edit(T("STR_CFG_DEBUG_CNT"), "edSampCount", std::to_string(PointSet.Count), false)->setReadOnly(true);
  TMyEdit* corr =
      rows.Edit(C("TIME_CORRECTION"), "edTimeCorrection", TChartObjEditor::CorrectionText(PointSet), false);
  corr->OnNewVal = [this, &PointSet, corr](QWidget*) {
    Guarded([&] { FEditor.SetTimeCorrection(PointSet, corr->Text()); });
  };
  // The range rows make sense for analog values only. A recording without a signal has no kind to
  // ask for and is treated as not analog.
  const bool analog = PointSet.Signal && PointSet.Signal->GetKind() == pskAnalog;
  if (analog) {
    rows.Edit(ToQ(TChartObjEditor::RangeCaption(PointSet, false)), "edMinValue", LocaleFloatToStr(PointSet.RangeMin),
              false)
        ->setReadOnly(true);
    rows.Edit(ToQ(TChartObjEditor::RangeCaption(PointSet, true)), "edMaxValue", LocaleFloatToStr(PointSet.RangeMax),
              false)
        ->setReadOnly(true);
  }
  rows.End();
}

// Shows the dialog and returns when it is closed. The geometry lives in a static, so it lasts as
// long as the program runs; on the first call it is empty and the size set in the constructor
// applies.
void ShowChartConfig(TVkChart& Chart, bool ForActivePlot) {
  // The dialog comes back at the size and place the user last gave it.
  static QByteArray geometry;
  TfrmChartConfig dlg(Chart);
  if (!geometry.isEmpty()) {
    dlg.restoreGeometry(geometry);
    // Kept only where it still lies on the screen's free area (the same rule as every window).
    if (QScreen* screen = dlg.screen())
      dlg.setGeometry(PlaceWindow(screen->availableGeometry(), dlg.geometry(), true, {}, std::nullopt, 0));
  }
  // Must be set before ShowModal, because FormShow reads it while the dialog appears. Null means
  // that no plot is focused.
  dlg.PlotToFocus = ForActivePlot ? Chart.GetActivePlot() : nullptr;
  DialogService().ShowModal(dlg);
  // Taken after the dialog has closed, by OK or by Cancel alike, but while the object still
  // exists.
  geometry = dlg.saveGeometry();
}

}  // namespace corvanta
