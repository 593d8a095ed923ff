/*
 * Runs the recording editor's dialog, whose four sheets share one window and of which SetMode
 * shows one at a time. List rows, device tabs and combo boxes carry the addresses of channels,
 * recordings and functions, so they have to be refilled when the objects behind them change. An
 * edit acts on the recording at once and ends in a redraw; ChannelsChanged joins the two for
 * changes made on the signals sheet. FFilling silences the selection and tab handlers while code,
 * not the user, fills the widgets. The function sheet collects inputs and parameters, and Generate
 * passes them to the engine.
 */
#include "ComtradeEditForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AccessibleNames.h"
#include "ComtradeEditPanel.h"
#include "DialogService.h"
#include "GuiConvert.h"
#include "ReadableColour.h"
#include "HarmonChart.h"
#include "Language.h"
#include "MathEngine.h"

namespace corvanta {

namespace {

// The roles hold object addresses as integers. Equal role numbers do not clash, since each belongs
// to a different widget.
constexpr int kChannelRole = Qt::UserRole;      // the row's channel
constexpr int kImageRole = Qt::UserRole + 1;    // 0 hidden, 1 visible
constexpr int kFuncRole = Qt::UserRole;         // the function of a row
constexpr int kRecordingRole = Qt::UserRole;    // the recording of a device tab

QIcon VisibilityIcon(bool visible) {
  QPixmap pm(14, 14);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(visible ? QColor(0, 110, 0) : Qt::gray, 1.5));
  p.setBrush(visible ? QColor(60, 190, 60) : Qt::transparent);
  p.drawEllipse(QRectF(2, 2, 10, 10));
  return QIcon(pm);
}

QFont CourierFont() {
  QFont f("Courier");
  f.setStyleHint(QFont::TypeWriter);
  f.setFixedPitch(true);
  return f;
}

// The action is added to its owner because a shortcut works only for an action that belongs to a
// widget. The shortcut's context limits the key to times when the focus is in the owner or one of
// its children.
QAction* NewAction(QWidget* owner, const QString& text, const QString& hint, const QKeySequence& key = {}) {
  auto* a = new QAction(text, owner);
  a->setToolTip(hint);
  a->setStatusTip(hint);
  if (!key.isEmpty()) {
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  }
  owner->addAction(a);
  return a;
}

}  // namespace


// A null engine means the program's global one. The sheets are created first, then filled, and the
// language is applied last, because ApplyLanguage writes into widgets from all four sheets without
// checking for null.
TComtradeEditForm::TComtradeEditForm(QWidget* parent, TMathEngine* engine)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FEngine(engine ? engine : &GlobMathEngine()),
      FLabels(std::make_unique<TLabels>()) {
  setObjectName("ComtradeEditForm");
  AddComtradeEditLanguageGroup();  // normally there since start-up
  resize(760, 560);
  auto* layout = new QVBoxLayout(this);
  PageControl = new QTabWidget(this);
  PageControl->setTabPosition(QTabWidget::South);
  layout->addWidget(PageControl);
  HarmonSheet = new QWidget;
  FreqSheet = new QWidget;
  SignalsSheet = new QWidget;
  AddSheet = new QWidget;
  // The tab order must match the values of TMode, which SetMode uses as tab index.
  PageControl->addTab(HarmonSheet, QString());
  PageControl->addTab(FreqSheet, QString());
  PageControl->addTab(SignalsSheet, QString());
  PageControl->addTab(AddSheet, QString());
  while (FPenColors.size() < QColorDialog::customCount()) FPenColors.append(QColor(Qt::white));
  while (FBackColors.size() < QColorDialog::customCount()) FBackColors.append(QColor(Qt::white));
  BuildSignalsSheet();
  BuildMathSheet();
  BuildHarmonSheet();
  BuildFreqSheet();
  ApplyLanguage();
}

TComtradeEditForm::~TComtradeEditForm() = default;

// Gives the separator used both to show and to parse ranges. A separator of several characters or
// outside ASCII does not fit into one plain char, so '.' stands in: a locale with ',' gives ',',
// one with U+066B gives '.'.
char TComtradeEditForm::DecimalSep() const {
  const QString sep = QLocale().decimalPoint();
  return sep.size() == 1 && sep[0].unicode() < 0x80 ? char(sep[0].unicode()) : '.';
}

void TComtradeEditForm::ShowError(const std::string& text) {
  DialogService().MessageDlg(text, "", mtError, mbOK);
}

// ---------------------------------------------------------------- modes

void TComtradeEditForm::SetMode(TMode mode) {
  // The mode is an index into the tabs, the sheets and the captions alike, so a new mode needs an
  // entry at the same place in each.
  FMode = mode;
  QWidget* sheets[] = {HarmonSheet, FreqSheet, SignalsSheet, AddSheet};
  for (int i = 0; i < 4; ++i) {
    PageControl->setTabVisible(i, i == mode);
    // Hidden sheets take no part in the dialog's minimum size.
    sheets[i]->setSizePolicy(i == mode ? QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred)
                                       : QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored));
  }
  PageControl->setCurrentWidget(sheets[mode]);
  const char* captions[] = {"TXS_001", "TXS_002", "TXS_003", "TXS_004"};
  setWindowTitle(ToQ(CeText(captions[mode])));
}

int TComtradeEditForm::RunModal() { return DialogService().ShowModal(*this); }

int TComtradeEditForm::ShowSignals() {
  SetMode(mdSignals);
  // Filled at each call, since the channels may have changed since the form was last shown.
  FillSignalList();
  // The keyboard starts in the list, on a selected row the keys (F2, F4, F5, Delete) act on.
  if (VarListBox->topLevelItemCount() > 0 && VarListBox->selectedItems().isEmpty())
    VarListBox->setCurrentItem(VarListBox->topLevelItem(0));
  VarListBox->setFocus();
  return RunModal();
}

// On the first call the function list is still empty; it is filled by FormActivate when the dialog
// shows, and selecting the first row there builds the input boxes. Later calls have to rebuild the
// boxes here, because they hold addresses of channels that may have been deleted or added in
// between.
int TComtradeEditForm::ShowMath() {
  SetMode(mdMath);
  if (auto* pages = FLabels->InfoPages) pages->setCurrentIndex(1);  // the input signals
  // A form used again offers the channels the recording has now.
  if (!FFirstActivation) SelectFunction(FFunc);
  return RunModal();
}

// The texts are renewed at each showing, so a language changed while the form was closed takes
// effect. Both steps run before the base class handles the event.
void TComtradeEditForm::showEvent(QShowEvent* e) {
  ApplyLanguage();
  FormActivate();
  QDialog::showEvent(e);
}

// Loads the engine's functions once in the form's life; a function added to the engine afterwards
// gets no row.
void TComtradeEditForm::FormActivate() {
  if (!FFirstActivation) return;
  FFirstActivation = false;
  FFilling = true;
  FuncListView->clear();
  for (int i = 0; i < FEngine->FuncCount(); ++i) {
    const TMathFunc* f = FEngine->GetFunc(i);
    auto* item = new QTreeWidgetItem(FuncListView, {ToQ(f->Name), ToQ(f->ShortDescr), ToQ(f->LibName)});
    // The row keeps only the function's address, so the engine must not move or destroy its
    // functions while this form exists.
    item->setData(0, kFuncRole, QVariant::fromValue(reinterpret_cast<quintptr>(f)));
  }
  // The flag has to fall before the first row is selected below: that selection must reach the
  // handler, which calls SelectFunction and fills the rest of the sheet.
  FFilling = false;
  for (int c = 0; c < 3; ++c) FuncListView->resizeColumnToContents(c);
  if (FuncListView->topLevelItemCount() > 0) {
    FuncListView->setCurrentItem(FuncListView->topLevelItem(0));
    FuncListView->topLevelItem(0)->setSelected(true);
  }
}

// Rewrites the captions in the current language. It runs at the end of the constructor and at each
// showing, so it must not change what the user has entered.
void TComtradeEditForm::ApplyLanguage() {
  auto t = [](const char* key) { return ToQ(CeText(key)); };
  TLabels& l = *FLabels;
  l.RelateLabel->setText(t("TXT_001"));
  HarmModeBox->setItemText(0, t("HARM_MODE_ABS"));
  ShowAngleBox->setText(t("TXT_002"));
  l.ModeLabel->setText(t("TXT_003"));
  l.CountLabel->setText(t("TXT_004"));
  l.RmsLabel->setText(t("TXT_005"));
  l.RangeLabel->setText(t("TXT_006"));
  ReSolveBtn->setText(t("TXT_007"));
  l.HarmPages->setTabText(0, t("TXT_008"));
  l.HarmPages->setTabText(1, t("TXT_009"));
  l.FreqLabel->setText(t("TXT_010"));
  RunTimeBtn->setText(t("TXT_011"));
  Close2Btn->setText(t("TXT_012"));
  TimeListView->setHeaderLabels({t("TXT_013"), t("TXT_014"), t("TXT_015"), t("TXT_016")});
  VarListBox->setHeaderLabels({t("TXT_017"), t("TXT_018"), t("TXT_019"), t("TXT_020"), t("TXT_021"), t("TXT_022")});
  ShowAct->setText(t("TXT_023"));
  HideAct->setText(t("TXT_024"));
  EditAct->setText(t("TXT_025"));
  DeleteAct->setText(t("TXT_026"));
  FuncListView->setHeaderLabels({t("TXT_027"), t("TXT_028"), t("TXT_029")});
  // The keys run from TXT_030 to TXT_033 in the order in which BuildMathSheet adds the pages.
  for (int i = 0; i < 4; ++i) l.InfoPages->setTabText(i, ToQ(CeText("TXT_03" + std::to_string(i))));
  l.OutputLabel->setText(t("TXT_034"));
  ForceNamesBox->setText(t("TXT_035"));
  l.NameLabel->setText(t("TXT_036"));
  l.DescrLabel->setText(t("TXT_037"));
  l.UnitLabel->setText(t("TXT_038"));
  AdjustBox->setText(t("TXT_039"));
  GenerujAct->setText(t("TXT_040"));
  l.GenerujBtn->setText(t("TXT_040"));
  PageControl->setTabText(0, t("TXS_001"));
  PageControl->setTabText(1, t("TXS_002"));
  PageControl->setTabText(2, t("TXS_003"));
  PageControl->setTabText(3, t("TXS_004"));
  // For a screen reader: each field named by its label, each list by its page.
  const std::pair<QLabel*, QWidget*> fields[] = {
      {l.RelateLabel, RelateSygBox}, {l.ModeLabel, HarmModeBox},   {l.CountLabel, HarmCntEdit},
      {l.RmsLabel, MinProcRmsEdit},  {l.RangeLabel, MinProcZkrEdit}, {l.FreqLabel, NewFreqEdit},
      {l.NameLabel, NewNameEdit},    {l.DescrLabel, NewDescrEdit},  {l.UnitLabel, NewUnitEdit}};
  for (const auto& [label, field] : fields) SetLabelFor(*label, *field);
  const std::pair<QWidget*, QString> views[] = {
      {HarmGrid, t("TXT_008")},       {TimeListView, t("TXS_002")}, {VarListBox, t("TXS_003")},
      {FuncListView, t("TXS_004")},   {FuncInfoMemo, t("TXT_030")}, {LibraryInfo, t("TXT_033")}};
  for (const auto& [view, name] : views) SetAccessibleLabel(*view, name);
  TChannelPanel& p = *EditSygPanel;
  p.NameLabel->setText(t("TXT_018"));
  p.OpisLabel->setText(t("TXT_019"));
  p.UnitLabel->setText(t("TXT_020"));
  p.PrimLabel->setText(t("TXT_022"));
  p.SecLabel->setText(t("TXT_021"));
  p.ColorLabel->setText(t("EDIT_COLORS"));
  p.OkBtn->setText(t("EDIT_ENTER"));
  p.CloseBtn->setText(t("TXT_012"));
  // The plug-ins' descriptions follow the chosen language too.
  FEngine->SetLanguage(GlobDictionary().CurrentLanguage());
  // Must follow SetLanguage, because it reads the descriptions again from the functions.
  ShowFunctionTexts();
}

// Puts the descriptions of the functions into rows that already exist, so the selection and the
// entered parameters survive a change of language.
void TComtradeEditForm::ShowFunctionTexts() {
  for (int i = 0; i < FuncListView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = FuncListView->topLevelItem(i);
    if (auto* f = reinterpret_cast<const TMathFunc*>(item->data(0, kFuncRole).value<quintptr>()))
      item->setText(1, ToQ(f->ShortDescr));
  }
  // Without a chosen function the two memos are left as they are; SelectFunction has cleared them
  // when the choice was taken away.
  if (!FFunc) return;
  // BreakLines splits at CR and at LF separately, so a CR LF pair in a description shows as a
  // blank line between two lines of text.
  auto lines = [](const std::string& text) {
    QStringList l;
    for (const std::string& s : BreakLines(text)) l << ToQ(s);
    return l.join('\n');
  };
  // Replaces the whole text, so the lines that Generate has appended are gone after this.
  FuncInfoMemo->setPlainText(lines(FFunc->LongDescr));
  LibraryInfo->setPlainText(lines(FEngine->GetLibDescription(FFunc->LibName)));
}

// ---------------------------------------------------------------- channel editing

void TComtradeEditForm::BuildSignalsSheet() {
  auto* v = new QVBoxLayout(SignalsSheet);
  tsDevices = new QTabBar(SignalsSheet);
  tsDevices->setObjectName("tsDevices");
  tsDevices->setShape(QTabBar::RoundedNorth);
  tsDevices->setExpanding(false);
  tsDevices->hide();
  v->addWidget(tsDevices);
  // SetComtradeList adds and removes tabs under FFilling, and without the check each of those
  // steps would switch the recording and refill the list. When no tab is current the index is -1,
  // FComtrade becomes null and the list is emptied.
  connect(tsDevices, &QTabBar::currentChanged, this, [this](int i) {
    if (FFilling || !FComtradeList) return;
    FComtrade = i >= 0 && i < FComtradeList->Count() ? FComtradeList->GetItem(i) : nullptr;
    FillSignalList();
  });

  VarListBox = new TVarListView(SignalsSheet);
  VarListBox->setObjectName("VarListBox");
  VarListBox->setRootIsDecorated(false);
  VarListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  VarListBox->setContextMenuPolicy(Qt::CustomContextMenu);
  VarListBox->setColumnCount(6);
  // Two filters are needed: key presses arrive at the list itself, mouse moves at its viewport.
  // eventFilter tells them apart by the watched object.
  VarListBox->installEventFilter(this);
  VarListBox->viewport()->installEventFilter(this);
  VarListBox->CanDrop = [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return CanDropRow(a, b); };
  VarListBox->Drop = [this](QTreeWidgetItem* a, QTreeWidgetItem* b) { return DropRow(a, b); };
  v->addWidget(VarListBox, 1);

  // The same action object serves the key, the button and the menu entry, so enabling or renaming
  // it once in UpdateActions or ApplyLanguage covers all of them.
  ShowAct = NewAction(this, ToQ(CeText("MNU_SHOW")), ToQ(CeText("MNU_SHOW_HINT")), Qt::Key_F5);
  HideAct = NewAction(this, ToQ(CeText("MNU_HIDE")), ToQ(CeText("MNU_HIDE_HINT")), Qt::Key_F4);
  DeleteAct = NewAction(this, ToQ(CeText("MNU_DELETE")), ToQ(CeText("MNU_DELETE_HINT")), Qt::Key_Delete);
  EditAct = NewAction(this, ToQ(CeText("MNU_EDIT")), ToQ(CeText("MNU_EDIT_HINT")), Qt::Key_F2);
  VarListSelectAll = NewAction(this, ToQ(CeText("MNU_SELECT_ALL")), ToQ(CeText("MNU_SELECT_ALL")),
                               QKeySequence(Qt::CTRL | Qt::Key_A));
  varListDeselectAll = NewAction(this, ToQ(CeText("MNU_DESELECT_ALL")), ToQ(CeText("MNU_DESELECT_ALL")));
  varListCheckAll = NewAction(this, ToQ(CeText("MNU_SHOW_ALL")), ToQ(CeText("MNU_SHOW_ALL")));
  varListUncheckAll = NewAction(this, ToQ(CeText("MNU_HIDE_ALL")), ToQ(CeText("MNU_HIDE_ALL")));
  // Esc closes the dialog itself; the action only carries the key.
  CloseAct = new QAction(ToQ(CeText("MNU_CLOSE")), this);
  connect(ShowAct, &QAction::triggered, this, [this] { ShowSelected(true); });
  connect(HideAct, &QAction::triggered, this, [this] { ShowSelected(false); });
  connect(DeleteAct, &QAction::triggered, this, [this] { DeleteSelected(); });
  connect(EditAct, &QAction::triggered, this, [this] { EditChannel(); });
  connect(VarListSelectAll, &QAction::triggered, this, [this] {
    VarListBox->selectAll();
    UpdateActions();
  });
  connect(varListDeselectAll, &QAction::triggered, this, [this] {
    VarListBox->clearSelection();
    UpdateActions();
  });
  // Acts on both channel lists whatever is selected, and refills the rows because their icons are
  // out of date afterwards.
  connect(varListCheckAll, &QAction::triggered, this, [this] {
    if (!FComtrade) return;
    FComtrade->GetAnList().SetVisibleAll(true);
    FComtrade->GetCyList().SetVisibleAll(true);
    ChannelsChanged(true);
  });
  connect(varListUncheckAll, &QAction::triggered, this, [this] {
    if (!FComtrade) return;
    FComtrade->GetAnList().SetVisibleAll(false);
    FComtrade->GetCyList().SetVisibleAll(false);
    ChannelsChanged(true);
  });

  auto* buttons = new QHBoxLayout;
  for (QAction* a : {ShowAct, HideAct, EditAct, DeleteAct}) {
    auto* b = new QToolButton(SignalsSheet);
    // A tool button with a default action takes over its text and its enabled state, so the
    // buttons need no updating of their own.
    b->setDefaultAction(a);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    buttons->addWidget(b);
    FLabels->SignalButtons.push_back(b);
  }
  buttons->addStretch();
  v->addLayout(buttons);

  VarListPopUpMenu = new QMenu(this);
  VarListPopUpMenu->addActions({HideAct, ShowAct, DeleteAct, EditAct});
  VarListPopUpMenu->addSeparator();
  VarListPopUpMenu->addActions({VarListSelectAll, varListDeselectAll, varListCheckAll, varListUncheckAll});
  VarListPopUpMenu->addSeparator();
  VarListPopUpMenu->addAction(ToQ(CeText("MNU_HIDE_DIGITAL")), this, [this] { SetDigitalVisible(false); });
  VarListPopUpMenu->addAction(ToQ(CeText("MNU_SHOW_DIGITAL")), this, [this] { SetDigitalVisible(true); });
  VarListPopUpMenu->addAction(ToQ(CeText("MNU_SHOW_ACTIVE_DIGITAL")), this, [this] { AutoVisibleDigital(); });
  VarListPopUpMenu->addAction(ToQ(CeText("MNU_HIDE_ANALOG")), this, [this] { SetAnalogVisible(false); });
  VarListPopUpMenu->addAction(ToQ(CeText("MNU_SHOW_ANALOG")), this, [this] { SetAnalogVisible(true); });
  // The position is given relative to the viewport, not to the list with its header, hence the
  // mapping through viewport().
  connect(VarListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    UpdateActions();
    VarListPopUpMenu->popup(VarListBox->viewport()->mapToGlobal(pos));
  });
  // While the list is being filled the selection changes several times, and this would run on
  // half-built rows; FillSignalList updates the actions itself at the end. An open channel panel
  // follows the selection and drops text that was not yet written to the channel.
  connect(VarListBox, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (FFilling) return;
    UpdateActions();
    const auto sel = VarListBox->selectedItems();
    if (EditSygPanel->isVisible() && !sel.isEmpty()) ShowPanelFor(ItemChannel(sel.front()));
  });
  // A double click flips the visibility of one channel. The row's icon is set directly, so
  // ChannelsChanged need not rebuild the list and the selection stays.
  connect(VarListBox, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) {
    TSygDescr* ch = ItemChannel(VarListBox->currentItem());
    if (!ch) return;
    ch->SetVisible(!ch->Visible());
    SetRowImage(VarListBox->currentItem(), ch->Visible());
    ChannelsChanged(false);
  });

  EditSygPanel = new TChannelPanel(this);
  EditSygPanel->hide();
  connect(EditSygPanel->OkBtn, &QPushButton::clicked, this, [this] { WriteChannelPanel(); });
  connect(EditSygPanel->CloseBtn, &QPushButton::clicked, EditSygPanel, &QWidget::hide);
  connect(EditSygPanel->PenShape, &QPushButton::clicked, this, [this] { ChoosePanelColor(true); });
  connect(EditSygPanel->BackShape, &QPushButton::clicked, this, [this] { ChoosePanelColor(false); });
  UpdateActions();
}

// Takes over a list of recordings and offers a tab for each when there are at least two. With a
// null list or a single recording the tabs and FComtrade are not touched, and the rows are
// refilled from the recording already set.
void TComtradeEditForm::SetComtradeList(TComtradeExList* list) {
  FComtradeList = list;
  if (list && list->Count() > 1) {
    FFilling = true;
    while (tsDevices->count() > list->Count()) tsDevices->removeTab(tsDevices->count() - 1);
    while (tsDevices->count() < list->Count()) tsDevices->addTab(QString());
    // The recording shown so far stays current if it is in the new list; otherwise the first one
    // takes its place.
    int current = 0;
    for (int i = 0; i < list->Count(); ++i) {
      tsDevices->setTabText(i, ToQ(DeviceTabCaption(*list->GetItem(i))));
      tsDevices->setTabData(i, QVariant::fromValue(reinterpret_cast<quintptr>(list->GetItem(i))));
      if (list->GetItem(i) == FComtrade) current = i;
    }
    FComtrade = list->GetItem(current);
    tsDevices->setCurrentIndex(current);
    FFilling = false;
  }
  tsDevices->setVisible(tsDevices->count() > 0);
  FillSignalList();
}

// The reverse of the cast in FillSignalList. A null item, or one without the role, gives null,
// which callers use as "no channel".
TSygDescr* TComtradeEditForm::ItemChannel(const QTreeWidgetItem* item) const {
  return item ? reinterpret_cast<TSygDescr*>(item->data(0, kChannelRole).value<quintptr>()) : nullptr;
}

// The icon cannot be read back, so the state is stored beside it for UpdateActions. Code that
// changes a channel's visibility must call this or refill the list, or the wrong actions would be
// enabled.
void TComtradeEditForm::SetRowImage(QTreeWidgetItem* item, bool visible) {
  item->setIcon(0, VisibilityIcon(visible));
  item->setData(0, kImageRole, visible ? 1 : 0);
}

// Rebuilds all rows from the recording and selects the former current row again, found by its
// channel. Other selected rows lose their selection.
void TComtradeEditForm::FillSignalList() {
  // Read before clear() destroys the items. Later the address is only compared, not followed, so a
  // channel that has left the list simply finds no row.
  TSygDescr* focused = nullptr;
  if (QTreeWidgetItem* cur = VarListBox->currentItem(); cur && cur->isSelected()) focused = ItemChannel(cur);
  FFilling = true;
  VarListBox->clear();
  QTreeWidgetItem* again = nullptr;
  if (FComtrade) {
    for (const TChannelRow& r : ChannelRows(*FComtrade, DecimalSep())) {
      QStringList texts{ToQ(r.Caption)};
      for (const std::string& s : r.Columns) texts << ToQ(s);
      auto* item = new QTreeWidgetItem(VarListBox, texts);
      item->setData(0, kChannelRole, QVariant::fromValue(reinterpret_cast<quintptr>(r.Channel)));
      item->setFlags(item->flags() | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
      SetRowImage(item, r.Visible);
      if (r.Channel == focused) again = item;
    }
  }
  // Still under FFilling, so restoring the selection does not refill an open channel panel and
  // thereby discard its text.
  if (again) {
    VarListBox->setCurrentItem(again);
    again->setSelected(true);
  }
  FFilling = false;
  for (int c = 0; c < VarListBox->columnCount(); ++c) VarListBox->resizeColumnToContents(c);
  UpdateActions();
}

// Walks the rows from top to bottom, because TChannelEditor::DeleteChannels expects row order;
// selectedItems() promises no such order.
std::vector<TSygDescr*> TComtradeEditForm::SelectedChannels() const {
  std::vector<TSygDescr*> v;
  for (int i = 0; i < VarListBox->topLevelItemCount(); ++i)
    if (VarListBox->topLevelItem(i)->isSelected()) v.push_back(ItemChannel(VarListBox->topLevelItem(i)));
  return v;
}

// Derives the enabled state of the actions from the rows alone. With three rows, two of them
// selected, one hidden and one visible, both Show and Hide are enabled, and so is Select all,
// since 2 < 3.
void TComtradeEditForm::UpdateActions() {
  bool anyHidden = false, anyVisible = false, anySelected = false, rowsHidden = false, rowsVisible = false;
  int selected = 0;
  const int rows = VarListBox->topLevelItemCount();
  for (int i = 0; i < rows; ++i) {
    QTreeWidgetItem* it = VarListBox->topLevelItem(i);
    const bool vis = it->data(0, kImageRole).toInt() == 1;
    (vis ? rowsVisible : rowsHidden) = true;
    if (!it->isSelected()) continue;
    anySelected = true;
    ++selected;
    (vis ? anyVisible : anyHidden) = true;
  }
  // The four actions for the whole list also need the signals sheet to be in front, as they are
  // owned by the form and their keys could be pressed on another sheet.
  const bool page = PageControl->currentWidget() == SignalsSheet;
  ShowAct->setEnabled(anyHidden);
  HideAct->setEnabled(anyVisible);
  DeleteAct->setEnabled(anySelected);
  EditAct->setEnabled(anySelected);
  VarListSelectAll->setEnabled(page && selected < rows);
  varListDeselectAll->setEnabled(page && anySelected);
  varListCheckAll->setEnabled(page && rows > 0 && rowsHidden);
  varListUncheckAll->setEnabled(page && rows > 0 && rowsVisible);
}

// The common end of a change to the channels. Pass true when the rows no longer match the
// recording, false when the caller has already corrected the icons; in the second case the
// selection survives. The redraw comes last, after the list and the actions are up to date.
void TComtradeEditForm::ChannelsChanged(bool refill) {
  FChanged = true;
  if (refill) {
    FillSignalList();
  } else {
    UpdateActions();
  }
  if (FComtrade) FComtrade->DoDrawComtrade();
}

void TComtradeEditForm::ShowSelected(bool visible) {
  for (int i = 0; i < VarListBox->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = VarListBox->topLevelItem(i);
    if (!it->isSelected()) continue;
    // The selected rows come from FillSignalList and so each carry a channel. The redraw waits
    // until the loop has ended, one for the whole selection.
    ItemChannel(it)->SetVisible(visible);
    SetRowImage(it, visible);
  }
  ChannelsChanged(false);
}

void TComtradeEditForm::SetDigitalVisible(bool visible) {
  if (!FComtrade) return;
  FComtrade->GetCyList().SetVisibleAll(visible);
  ChannelsChanged(true);
}

void TComtradeEditForm::AutoVisibleDigital() {
  if (!FComtrade) return;
  FComtrade->GetCyList().AutoVisible();
  ChannelsChanged(true);
}

void TComtradeEditForm::SetAnalogVisible(bool visible) {
  if (!FComtrade) return;
  FComtrade->GetAnList().SetVisibleAll(visible);
  ChannelsChanged(true);
}

// Works on the current row only, even if several rows are selected; the space key leads here.
void TComtradeEditForm::ToggleCurrent() {
  TSygDescr* ch = ItemChannel(VarListBox->currentItem());
  if (!ch) return;
  ch->SetVisible(!ch->Visible());
  ChannelsChanged(true);
}

namespace {

// The question before a channel goes, with the four answers of the original.
class TDeleteQuestion : public QDialog {
public:
  TDeleteQuestion(QWidget* parent, const QString& text) : QDialog(parent) {
    setObjectName("DeleteQuestion");
    setWindowTitle(ToQ(CeText("DEL_TITLE")));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(text, this));
    auto* h = new QHBoxLayout;
    h->addStretch();
    // Keys of the editor's group.
    const std::pair<const char*, TDeleteAnswer> buttons[] = {{"DEL_YES", TDeleteAnswer::Yes},
                                                              {"DEL_NO", TDeleteAnswer::No},
                                                              {"DEL_CANCEL", TDeleteAnswer::Cancel},
                                                              {"DEL_YES_ALL", TDeleteAnswer::YesToAll}};
    for (auto [caption, answer] : buttons) {
      auto* b = new QPushButton(ToQ(CeText(caption)), this);
      b->setObjectName(QString("Answer%1").arg(int(answer)));
      // Enter keeps the channel: "Nie" is the default and has the focus.
      if (answer == TDeleteAnswer::No) {
        b->setDefault(true);
        b->setFocus();
      }
      // The offset of 100 keeps the answers clear of QDialog's own results: Yes becomes 100 and
      // Yes to all 103, while closing the window or pressing Esc gives 0. The answer is captured
      // through an initialiser because C++17 does not let a lambda capture a structured binding by
      // name.
      connect(b, &QPushButton::clicked, this, [this, answer = answer] { done(int(answer) + 100); });
      h->addWidget(b);
    }
    v->addLayout(h);
  }
};

}  // namespace

void TComtradeEditForm::DeleteSelected() {
  if (!FComtrade) return;
  const std::vector<TSygDescr*> channels = SelectedChannels();
  if (channels.empty()) return;
  // The panel must let go of a channel that is about to leave the list, or its Enter button would
  // write to a channel the recording no longer has. This happens before the questions, so the
  // panel closes even if the user then keeps the channel.
  if (FEditedChannel && std::find(channels.begin(), channels.end(), FEditedChannel) != channels.end()) {
    EditSygPanel->hide();
    FEditedChannel = nullptr;
  }
  FEditor.DeleteChannels(*FComtrade, channels, [this](const std::string& name) {
    TDeleteQuestion q(this, ToQ(CeText("TXS_007") + " :" + name));
    // Undoes the offset of TDeleteQuestion: 101 becomes No, and a dialog closed without a button
    // gives -100, which counts as Cancel.
    const int r = DialogService().ShowModal(q) - 100;
    return r >= 0 && r <= int(TDeleteAnswer::YesToAll) ? TDeleteAnswer(r) : TDeleteAnswer::Cancel;
  });
  // Also brings the one redraw still due for channels deleted after Yes to all.
  ChannelsChanged(true);
}

// Null rows need no check here: ItemChannel turns them into null channels, which CanDrop refuses.
bool TComtradeEditForm::CanDropRow(QTreeWidgetItem* dragged, QTreeWidgetItem* target) const {
  return FComtrade && TChannelEditor::CanDrop(*FComtrade, ItemChannel(dragged), ItemChannel(target));
}

bool TComtradeEditForm::DropRow(QTreeWidgetItem* dragged, QTreeWidgetItem* target) {
  if (!CanDropRow(dragged, target)) return false;
  // The channel is fetched before the refill, because FillSignalList destroys the dragged item
  // along with all other rows. The loop below finds the channel's new row by this address.
  TSygDescr* ch = ItemChannel(dragged);
  if (!FEditor.Move(*FComtrade, ch, ItemChannel(target))) return false;
  FChanged = true;
  FillSignalList();
  for (int i = 0; i < VarListBox->topLevelItemCount(); ++i)
    if (ItemChannel(VarListBox->topLevelItem(i)) == ch) VarListBox->setCurrentItem(VarListBox->topLevelItem(i));
  FComtrade->DoDrawComtrade();
  return true;
}

// Opens the panel for the topmost selected channel, or for the current row when nothing is
// selected.
void TComtradeEditForm::EditChannel(bool focusName) {
  const std::vector<TSygDescr*> sel = SelectedChannels();
  TSygDescr* ch = !sel.empty() ? sel.front() : ItemChannel(VarListBox->currentItem());
  if (!ch) return;
  ShowPanelFor(ch);
  // The panel is placed only the first time, at 10,10 inside the form; after that it stays where
  // the user has put it.
  if (!EditSygPanel->Floated) {
    EditSygPanel->adjustSize();
    EditSygPanel->move(mapToGlobal(QPoint(10, 10)));
    EditSygPanel->Floated = true;
  }
  EditSygPanel->show();
  EditSygPanel->raise();
  // Set when Enter opened the panel: typing then replaces the name at once. The edit action and
  // its F2 key leave the focus alone.
  if (focusName) {
    EditSygPanel->activateWindow();
    EditSygPanel->NameEdit->setFocus();
    EditSygPanel->NameEdit->selectAll();
  }
}

// Loads a channel into the panel and makes it the one WriteChannelPanel will change. FComtrade
// must be set, which holds for channels taken from rows, as rows exist only for a recording.
void TComtradeEditForm::ShowPanelFor(TSygDescr* ch) {
  FEditedChannel = ch;
  TChannelPanel& p = *EditSygPanel;
  const bool analog = IsAnalog(ch);
  p.NrLabel->setText(QString(analog ? "A" : "C") + QString::number(ChannelIndex(*FComtrade, ch) + 1));
  p.NameEdit->setText(ToQ(ch->Name()));
  p.OpisEdit->setText(ToQ(ch->Opis()));
  p.SetShapeColor(true, int32_t(ch->PenColor));
  p.SetShapeColor(false, int32_t(ch->BkColor()));
  auto* a = dynamic_cast<TAnalogDescr*>(ch);
  p.UnitEdit->setEnabled(analog);
  // At most one range can be edited: the primary one for a channel of secondary values, otherwise
  // the secondary one. For a digital channel a is null, so both fields are disabled and emptied.
  p.PrimEdit->setEnabled(a && PrimaryRangeEditable(*a));
  p.SecEdit->setEnabled(a && !PrimaryRangeEditable(*a));
  p.UnitEdit->setText(a ? ToQ(a->Units()) : QString());
  // Shown with the separator that WriteChannelPanel later parses with, so an unchanged text is
  // read back correctly.
  p.PrimEdit->setText(a ? ToQ(FloatText(a->Primary, DecimalSep())) : QString());
  p.SecEdit->setText(a ? ToQ(FloatText(a->Secondary, DecimalSep())) : QString());
}

void TComtradeEditForm::WriteChannelPanel() {
  if (!FEditedChannel || !FComtrade) return;
  TChannelPanel& p = *EditSygPanel;
  TChannelPanelTexts t{FromQ(p.NameEdit->text()), FromQ(p.OpisEdit->text()), uint32_t(p.PenColor),
                       uint32_t(p.BackColor),     FromQ(p.UnitEdit->text()), FromQ(p.PrimEdit->text()),
                       FromQ(p.SecEdit->text())};
  try {
    // The qualified name is needed: inside the class the plain name means this method, which takes
    // no arguments.
    corvanta::WriteChannelPanel(*FEditedChannel, t, DecimalSep());
  } catch (const std::exception& e) {
    // The refill is due on failure as well, because the name, description, colours and unit were
    // written before the range was found unreadable.
    ChannelsChanged(true);
    ShowError(e.what());
    return;
  }
  ChannelsChanged(true);
}

// Lends the colour dialog the pen's or the background's own set of custom colours and gives the
// former set back afterwards. The choice only reaches the panel here; the channel gets it with
// WriteChannelPanel.
void TComtradeEditForm::ChoosePanelColor(bool pen) {
  TChannelPanel& p = *EditSygPanel;
  QList<QColor>& mine = pen ? FPenColors : FBackColors;
  // The colour dialog has one set of custom colours; each list gets its own turn.
  QList<QColor> global;
  for (int i = 0; i < QColorDialog::customCount(); ++i) {
    global.append(QColorDialog::customColor(i));
    QColorDialog::setCustomColor(i, mine.value(i, Qt::white));
  }
  int32_t color = pen ? p.PenColor : p.BackColor;
  p.hide();
  const bool ok = DialogService().ChooseColor(color);
  p.show();
  // After a cancelled dialog, custom colours defined in it are dropped together with the choice.
  // Writing to mine[i] relies on the constructor having filled both lists up to customCount().
  if (ok) {
    p.SetShapeColor(pen, color);
    for (int i = 0; i < QColorDialog::customCount(); ++i) mine[i] = QColorDialog::customColor(i);
  }
  for (int i = 0; i < global.size(); ++i) QColorDialog::setCustomColor(i, global[i]);
}

bool TComtradeEditForm::eventFilter(QObject* watched, QEvent* e) {
  // Returning true ends the handling here, so the list does not act on the key and Enter does not
  // go on to the dialog, where it would press a default button.
  if (watched == VarListBox && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      EditChannel(true);
      return true;
    }
    // Only the plain space key toggles; with a modifier it goes on to the list, which uses it for
    // selecting.
    if (k->key() == Qt::Key_Space && k->modifiers() == Qt::NoModifier) {
      ToggleCurrent();
      return true;
    }
  }
  if (watched == VarListBox->viewport() && e->type() == QEvent::MouseMove) {
    // Moving with the right button held selects every row passed over.
    auto* m = static_cast<QMouseEvent*>(e);
    // The move is consumed even where there is no row under the mouse. Rows are only added to the
    // selection; passing back over them does not remove them.
    if (m->buttons() & Qt::RightButton) {
      if (QTreeWidgetItem* it = VarListBox->itemAt(m->position().toPoint())) it->setSelected(true);
      return true;
    }
  }
  return QDialog::eventFilter(watched, e);
}

// ---------------------------------------------------------------- mathematical functions

void TComtradeEditForm::BuildMathSheet() {
  auto* v = new QVBoxLayout(AddSheet);
  auto* split = new QSplitter(Qt::Vertical, AddSheet);
  FuncListView = new QTreeWidget(split);
  FuncListView->setObjectName("FuncListView");
  FuncListView->setRootIsDecorated(false);
  FuncListView->setColumnCount(3);
  FuncListView->setSelectionMode(QAbstractItemView::SingleSelection);
  // The filling in FormActivate is skipped; afterwards a selection made by the user or by code
  // goes to SelectFunction, and an empty one clears the sheet.
  connect(FuncListView, &QTreeWidget::itemSelectionChanged, this, [this] {
    if (FFilling) return;
    const auto sel = FuncListView->selectedItems();
    SelectFunction(sel.isEmpty() ? nullptr
                                 : reinterpret_cast<const TMathFunc*>(sel.front()->data(0, kFuncRole).value<quintptr>()));
  });

  auto* pages = new QTabWidget(split);
  FLabels->InfoPages = pages;
  FuncInfoMemo = new QPlainTextEdit;
  FuncInfoMemo->setReadOnly(true);
  QPalette pal = FuncInfoMemo->palette();
  pal.setColor(QPalette::Text, ReadableOn(Qt::blue, pal.color(QPalette::Base)));
  FuncInfoMemo->setPalette(pal);
  // Creates a scrolling page and stores its inner widget in the member passed by reference. The
  // stretch at the end of the layout pushes the rows to the top, so SelectFunction has to insert
  // rows before it instead of appending.
  auto scrolled = [](QWidget*& box) {
    auto* area = new QScrollArea;
    box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    l->addStretch();
    area->setWidget(box);
    area->setWidgetResizable(true);
    return area;
  };
  LibraryInfo = new QPlainTextEdit;
  LibraryInfo->setReadOnly(true);
  // The order is relied on elsewhere: ShowMath opens page 1, the inputs, and ApplyLanguage names
  // the pages by number.
  pages->addTab(FuncInfoMemo, QString());
  pages->addTab(scrolled(InpSygBox), QString());
  pages->addTab(scrolled(ParamBox), QString());
  pages->addTab(LibraryInfo, QString());
  v->addWidget(split, 1);

  auto* out = new QGridLayout;
  FLabels->OutputLabel = new QLabel(AddSheet);
  ForceNamesBox = new QCheckBox(AddSheet);
  FLabels->NameLabel = new QLabel(AddSheet);
  FLabels->DescrLabel = new QLabel(AddSheet);
  FLabels->UnitLabel = new QLabel(AddSheet);
  NewNameEdit = new QLineEdit(AddSheet);
  NewNameEdit->setMaxLength(64);
  NewDescrEdit = new QLineEdit(AddSheet);
  NewDescrEdit->setMaxLength(64);
  NewUnitEdit = new QLineEdit(AddSheet);
  NewUnitEdit->setMaxLength(32);
  AdjustBox = new QCheckBox(AddSheet);
  AdjustBox->setChecked(true);
  GenerujAct = new QAction(this);
  FLabels->GenerujBtn = new QPushButton(AddSheet);
  out->addWidget(FLabels->OutputLabel, 0, 0);
  out->addWidget(ForceNamesBox, 0, 1);
  out->addWidget(FLabels->NameLabel, 1, 0);
  out->addWidget(NewNameEdit, 1, 1);
  out->addWidget(FLabels->DescrLabel, 2, 0);
  out->addWidget(NewDescrEdit, 2, 1);
  out->addWidget(FLabels->UnitLabel, 3, 0);
  out->addWidget(NewUnitEdit, 3, 1);
  out->addWidget(AdjustBox, 4, 1);
  out->addWidget(FLabels->GenerujBtn, 4, 2);
  v->addLayout(out);
  // The three output texts can be edited only while the box is ticked.
  auto enableTexts = [this](bool on) {
    for (QLineEdit* e : {NewNameEdit, NewDescrEdit, NewUnitEdit}) e->setEnabled(on);
  };
  enableTexts(false);
  connect(ForceNamesBox, &QCheckBox::toggled, this, enableTexts);
  // textChanged also fires when code sets a text, so filling these fields ticks the box. That is
  // why SelectFunction unticks it as its last step.
  for (QLineEdit* e : {NewNameEdit, NewDescrEdit, NewUnitEdit})
    connect(e, &QLineEdit::textChanged, this, [this] { ForceNamesBox->setChecked(true); });
  GenerujAct->setEnabled(false);
  // A push button cannot take over an action as a tool button does, so its enabled state is copied
  // whenever the action changes.
  connect(GenerujAct, &QAction::changed, this, [this] { FLabels->GenerujBtn->setEnabled(GenerujAct->isEnabled()); });
  FLabels->GenerujBtn->setEnabled(false);
  connect(FLabels->GenerujBtn, &QPushButton::clicked, GenerujAct, &QAction::trigger);
  connect(GenerujAct, &QAction::triggered, this, [this] { Generate(); });
}

// Deletes the rows at once; each leaves its layout as it goes, and the stretch stays behind. The
// two vectors must be emptied together with them, since they point to widgets inside those rows.
void TComtradeEditForm::ClearFunctionRows() {
  for (QWidget* box : {InpSygBox, ParamBox}) {
    for (QWidget* w : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete w;
  }
  FInputBoxes.clear();
  FParamEdits.clear();
}

// Rebuilds the sheet for one function, or empties it for null. Calling it again with the same
// function is the way to refresh the channel choices, at the price of entered parameters going
// back to their defaults.
void TComtradeEditForm::SelectFunction(const TMathFunc* f) {
  // Set before ShowFunctionTexts runs, which reads the chosen function from this member.
  FFunc = f;
  ClearFunctionRows();
  GenerujAct->setEnabled(f != nullptr);
  if (!f) {
    FuncInfoMemo->clear();
    LibraryInfo->clear();
    NewNameEdit->clear();
    NewDescrEdit->clear();
    NewUnitEdit->clear();
    ForceNamesBox->setChecked(false);
    return;
  }
  ShowFunctionTexts();
  auto* inputs = static_cast<QVBoxLayout*>(InpSygBox->layout());
  for (size_t i = 0; i < f->Inputs.size(); ++i) {
    auto* row = new QWidget(InpSygBox);
    row->setFixedHeight(28);
    auto* label = new QLabel(ToQ(f->Inputs[i] + " :"), row);
    label->move(10, 6);
    auto* box = new QComboBox(row);
    SetLabelFor(*label, *box);
    box->setFont(CourierFont());
    box->setFixedWidth(300);
    box->move(56, 2);
    // Inputs are chosen among analog channels only; without a recording the boxes stay empty.
    if (FComtrade)
      for (TAnalogDescr* a : FComtrade->AnList())
        box->addItem(ToQ(a->Name() + " [" + a->Opis() + "]"), QVariant::fromValue(reinterpret_cast<quintptr>(a)));
    // Nothing is preselected, so the user has to choose each input; Generate refuses to run while
    // one is open.
    box->setCurrentIndex(-1);
    // Index i lies before the stretch, so the rows stand in the order of the function's inputs,
    // and FInputBoxes[i] belongs to Inputs[i].
    inputs->insertWidget(int(i), row);
    row->show();
    FInputBoxes.push_back(box);
  }
  auto* params = static_cast<QVBoxLayout*>(ParamBox->layout());
  for (size_t j = 0; j < f->Params.size(); ++j) {
    auto* row = new QWidget(ParamBox);
    row->setFixedHeight(56);
    (new QLabel(ToQ(CeText("TXS_005")), row))->move(10, 6);
    auto* name = new QLabel(ToQ(f->Params[j] + " :"), row);
    name->move(10, 29);
    auto* edit = new QLineEdit(row);
    SetLabelFor(*name, *edit);
    edit->setFont(CourierFont());
    edit->setFixedWidth(100);
    edit->move(80, 24);
    // There may be fewer defaults than parameters: with three parameters and two defaults, the
    // third field starts empty.
    edit->setText(j < f->Defaults.size() ? ToQ(f->Defaults[j]) : QString());
    params->insertWidget(int(j), row);
    row->show();
    FParamEdits.push_back(edit);
  }
  // The first input row comes first in the tab order.
  if (!FInputBoxes.empty()) FInputBoxes.front()->setFocusPolicy(Qt::StrongFocus);
  NewNameEdit->setText(ToQ(FComtrade ? UniqueChannelName(*FComtrade, f->Name) : f->Name));
  NewDescrEdit->setText(ToQ(f->ShortDescr));
  NewUnitEdit->clear();
  ForceNamesBox->setChecked(false);
}

// Collects the sheet's entries, runs the chosen function on the recording and reports what it
// added. It returns false without a function or recording, with an open input, or when the engine
// throws; only then is the redraw left out.
bool TComtradeEditForm::Generate() {
  if (!FFunc || !FComtrade) return false;
  TMathRunArgs args;
  for (size_t i = 0; i < FInputBoxes.size(); ++i) {
    QComboBox* box = FInputBoxes[i];
    if (box->currentIndex() < 0) {
      // The message names the first input left open. The check stands before any change to the
      // memo or the recording.
      ShowError(CeText("TXS_006") + " :" + FFunc->Inputs[i]);
      return false;
    }
    // The box holds the channel's address from the moment SelectFunction filled it, so the boxes
    // must have been rebuilt since the last change to the analog channels.
    args.InputChannels.push_back(reinterpret_cast<TAnalogDescr*>(box->currentData().value<quintptr>()));
  }
  for (QLineEdit* e : FParamEdits) args.ParamTexts.push_back(FromQ(e->text()));
  // The memo gets one empty line for each input and then the parameter texts: two inputs and a
  // parameter "50" add two blank lines and "50".
  for (size_t i = 0; i < FInputBoxes.size(); ++i) FuncInfoMemo->appendPlainText(QString());
  for (const std::string& p : args.ParamTexts) FuncInfoMemo->appendPlainText(ToQ(p));
  args.NewName = FromQ(NewNameEdit->text());
  args.NewDescription = FromQ(NewDescrEdit->text());
  args.NewUnit = FromQ(NewUnitEdit->text());
  args.ForceTexts = ForceNamesBox->isChecked();
  args.AdjustScale = AdjustBox->isChecked();
  std::vector<TAnalogDescr*> added;
  auto previous = FEngine->OnMessage;
  // For this run the engine's messages go to the dialog service. The former handler is put back
  // both after success and in the catch block, before the error is shown.
  FEngine->OnMessage = [](const std::string& text) { DialogService().ShowMessage(text); };
  try {
    FEngine->RunFunction(*FComtrade, *FFunc, args, &added);
  } catch (const std::exception& e) {
    FEngine->OnMessage = previous;
    ShowError(e.what());
    return false;
  }
  FEngine->OnMessage = previous;
  FComtrade->DoDrawComtrade();
  // Told after the redraw, and called even when the run added no channel, so a receiver has to
  // cope with an empty vector.
  if (OnChannelsAdded) OnChannelsAdded(this, FComtrade, added);
  // Says what the run made, by the names the chart shows.
  if (!added.empty()) {
    std::string names;
    // The separator goes before each name but the first: U1 and U2 give "U1, U2".
    for (const TAnalogDescr* a : added) names += (names.empty() ? "" : ", ") + a->Name();
    DialogService().MessageDlg(CeText("TXS_GENERATED") + ": " + names, CeText("TXS_015"), mtInformation, mbOK);
  }
  return true;
}

}  // namespace corvanta
