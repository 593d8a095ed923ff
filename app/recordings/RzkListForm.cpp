#include "RzkListForm.h"
#include "NamedColors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <unordered_set>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSplitter>
#include <QThreadPool>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AccessibleNames.h"
#include "DialogService.h"
#include "DoObj.h"
#include "DotNumber.h"
#include "DvkThread.h"
#include "ExtIniFile.h"
#include "FormatText.h"
#include "GuiConvert.h"
#include "GuiTimer.h"
#include "ReadableColour.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "PaneText.h"
#include "PublicCommands.h"
#include "ReplyDocument.h"
#include "TreeAct.h"
#include "TreeActActions.h"
#include "XmlTools.h"
#include "dlgSelectClrMode.h"

namespace corvanta {

namespace {

constexpr std::string_view kRzkListFormGroup = "RzkListUnit";
constexpr int kColumns = kRzkCells + 1;  // "lp." and the ten texts of a recording

std::string RzkListFormText(const char* Key) { return LangText(kRzkListFormGroup, Key); }

// A code for which the device has no such function: the matching permission goes.
bool NotImplemented(int32_t Code) { return Code == 201 || Code == -114; }


// Wide enough for every text a state panel can show, so none is cut and the bar keeps
// its places.
int StatePanelWidth(const QFont& Font) {
  const QFontMetrics m(Font);
  int width = 100;
  for (const char* key : {"KEY_BLOCKED", "KEY_RECORDING", "KEY_READY", "KEY_NOTBLOCKED", "KEY_TEST_MODE", "KEY_NORMAL_MODE"})
    width = std::max(width, m.horizontalAdvance(ToQ(RzkListFormText(key))) + 12);
  return width;
}

// A detail field shows its text from the start (a time stamp cut at the left would read
// as another date), and the time fields hold a whole one.
void ShowField(QLineEdit& Edit, const std::string& Text) {
  Edit.setText(ToQ(Text));
  Edit.setCursorPosition(0);
  Edit.setToolTip(Edit.text());  // the whole text where the field is narrower
}

// A row shows its item: it holds no texts or brushes of its own, the list asks for the
// cells it draws (tens of rows of a list of tens of thousands), so a list answer costs
// one small row per recording and nothing per cell. It sorts by the window's column and
// direction, through its item.
class TRzkRow : public QTreeWidgetItem {
public:
  TRzkRow(TRzkListForm& Form, TRzkItem* Item)
      : QTreeWidgetItem(UserType), Form(Form), Item(Item), ID(Item->ID), Test(Item->Test) {}
  bool operator<(const QTreeWidgetItem& Other) const override {
    const auto& o = static_cast<const TRzkRow&>(Other);
    if (!Item || !o.Item) return false;
    return RzkCompare(Form.SortColumn, Form.SortDescending, *Item, *o.Item) < 0;
  }
  QVariant data(int Column, int Role) const override {
    if (!Item) return QTreeWidgetItem::data(Column, Role);  // on its way out
    switch (Role) {
      case Qt::DisplayRole:
        if (Column == 0) return QString::number(Position);
        if (Column <= kRzkCells) return ToQ(RzkCellText(*Item, Column - 1));
        break;
      case Qt::ForegroundRole: {
        // A row on disk is blue, readable on the row's background; another row has the
        // scheme's text, or the text that stands out on its day's colour.
        const TArchiwFolder* day = DayOf();
        const QColor back = day ? ToQColor(day->Color) : Form.List->palette().color(QPalette::Base);
        if (Item->OnDisk) return QBrush(ReadableOn(ToQColor(kBlue), back));
        if (day) return QBrush(TextOn(back));
        break;
      }
      case Qt::BackgroundRole:
        if (const TArchiwFolder* day = DayOf()) return QBrush(ToQColor(day->Color));
        break;
      default: break;
    }
    return QTreeWidgetItem::data(Column, Role);
  }
  // The archive day the row belongs to, while the archive shows.
  const TArchiwFolder* DayOf() const {
    return Form.ArchiveTab() ? Form.Folders.FindFolder(Item->ArchivePath) : nullptr;
  }
  TRzkListForm& Form;
  TRzkItem* Item;  // nullptr once the item is gone, until the row goes too
  // The recording the row was made for: a freed item's address may come back for another.
  int32_t ID;
  bool Test;
  int Position = 0;  // counted from 1, the "lp." column
};

QLineEdit* Field(QWidget* Parent, QGridLayout* Grid, int Row, int Col, const char* Name) {
  auto* label = new QLabel(Parent);
  label->setObjectName(QString(Name) + "Label");
  auto* edit = new QLineEdit(Parent);
  edit->setObjectName(Name);
  edit->setReadOnly(true);
  label->setBuddy(edit);
  Grid->addWidget(label, Row, Col);
  Grid->addWidget(edit, Row, Col + 1);
  return edit;
}

QLabel* LabelOf(QLineEdit* Edit) { return Edit->parentWidget()->findChild<QLabel*>(Edit->objectName() + "Label"); }

}  // namespace

// An answer taken a step at a time: what it is, how far it went, and the update of the
// items it goes into; then, for an empty view, its rows made in their order.
struct TRzkListForm::TFill {
  std::shared_ptr<const TRecorderInfoList> List;  // while the answer is taken
  size_t Next = 0;
  std::optional<TRzkItemList::TUpdate> Update;
  std::vector<TRzkItem*> Rows;  // after it: the items still without rows, sorted
  bool RowsOwed = false;        // rows of the view were still to be made when it came
  // The list drawn once its rows are in, not at every step (each would lay out and
  // draw it again); whichever way the fill ends.
  QWidget* Frozen = nullptr;
  ~TFill() {
    if (Frozen) Frozen->setUpdatesEnabled(true);
  }
};

TRzkListForm::TRzkListForm(QWidget* Parent) : TTrvkParentForm(Parent) {
  setObjectName("RzkListForm");
  resize(760, 460);
  FLanguage = GlobDictionary().CurrentLanguage();

  // Status panels 1 to 3 sit between the lamp and the plain panel.
  for (int i = 0; i < 3; ++i) {
    StatePanels[i] = new TStatusPanel(100, StatusBar);
    StatePanels[i]->setObjectName(QString("StatePanel%1").arg(i + 1));
    StatePanels[i]->setFrameStyle(QFrame::NoFrame);
    StatePanels[i]->setAlignment(Qt::AlignCenter);
    QFont f = StatePanels[i]->font();
    f.setBold(true);
    StatePanels[i]->setFont(f);
    StatusBar->insertWidget(1 + i, StatePanels[i]);
  }
  ProgressPanel = StatusText;
  ProgressPanel->setObjectName("ProgressPanel");
  ProgressPanel->setFixedWidth(50);

  auto* box = new QVBoxLayout(Client());
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  Splitter = new QSplitter(Qt::Horizontal, Client());
  DayList = new QListWidget(Splitter);
  DayList->setObjectName("DayList");
  DayList->setSortingEnabled(true);
  DayList->setVisible(false);
  List = new QTreeWidget(Splitter);
  List->setObjectName("List");
  List->setColumnCount(kColumns);
  List->setRootIsDecorated(false);
  List->setUniformRowHeights(true);
  List->setSelectionMode(QAbstractItemView::ExtendedSelection);
  List->setSelectionBehavior(QAbstractItemView::SelectRows);
  List->setEditTriggers(QAbstractItemView::NoEditTriggers);
  List->setSortingEnabled(false);
  List->header()->setSectionsClickable(true);
  List->setFont(QFont("Courier"));
  Splitter->setStretchFactor(1, 1);
  box->addWidget(Splitter, 1);

  BottomPanel = new QWidget(Client());
  BottomPanel->setObjectName("BottomPanel");
  auto* grid = new QGridLayout(BottomPanel);
  // Each lamp tells one flag of the selected recording.
  auto lamp = [this](bool TRzkItem::*Flag) {
    return new TStateLamp(
        [this, Flag] {
          TRzkItem* i = SelectedItem();
          return i ? (i->*Flag ? kLime : kGray) : kSilver;
        },
        [this, Flag] {
          TRzkItem* i = SelectedItem();
          return TreeActText(!i ? "TXT_A11Y_NOTHING_SELECTED" : i->*Flag ? "TXT_A11Y_YES" : "TXT_A11Y_NO");
        },
        BottomPanel);
  };
  AckLamp = lamp(&TRzkItem::Ack);
  TestLamp = lamp(&TRzkItem::Test);
  auto* ackLabel = new QLabel(BottomPanel);
  ackLabel->setObjectName("AckLampLabel");
  auto* testLabel = new QLabel(BottomPanel);
  testLabel->setObjectName("TestLampLabel");
  IdLabel = new QLabel(BottomPanel);
  IdLabel->setObjectName("IdLabel");
  IdLabel->setMinimumWidth(80);
  QFont idFont = IdLabel->font();
  idFont.setBold(true);
  IdLabel->setFont(idFont);
  auto* lamps = new QHBoxLayout;
  lamps->addWidget(IdLabel);
  lamps->addWidget(AckLamp);
  lamps->addWidget(ackLabel);
  lamps->addWidget(TestLamp);
  lamps->addWidget(testLabel);
  lamps->addStretch();
  grid->addLayout(lamps, 0, 0, 1, 6);
  FileNameEdit = Field(BottomPanel, grid, 1, 0, "FileNameEdit");
  TriggerEdit = Field(BottomPanel, grid, 1, 2, "TriggerEdit");
  AckTimeEdit = Field(BottomPanel, grid, 1, 4, "AckTimeEdit");
  SizeEdit = Field(BottomPanel, grid, 2, 0, "SizeEdit");
  LengthEdit = Field(BottomPanel, grid, 2, 2, "LengthEdit");
  PriorityEdit = Field(BottomPanel, grid, 2, 4, "PriorityEdit");
  ReasonEdit = Field(BottomPanel, grid, 3, 0, "ReasonEdit");
  grid->addWidget(ReasonEdit, 3, 1, 1, 5);
  FitDetailFields();
  // The trigger time column holds a whole time stamp until a stored width says otherwise.
  List->setColumnWidth(3, List->fontMetrics().horizontalAdvance("0000.00.00 00:00:00.000") + 16);
  box->addWidget(BottomPanel);

  Tabs = new QTabBar(Client());
  Tabs->setObjectName("Tabs");
  Tabs->setShape(QTabBar::RoundedSouth);
  box->addWidget(Tabs);

  RdTimer = new TGuiTimer(this);
  RdTimer->SetEnabled(false);  // runs only while automatic refresh is on
  RdTimer->SetInterval(1000);
  RdTimer->OnTimer = [this] {
    RdTimer->SetEnabled(false);
    if (Connected()) RefreshData();
  };
  FFillTimer = new TGuiTimer(this);
  FFillTimer->SetEnabled(false);
  FFillTimer->SetInterval(1);  // the next step as soon as the events between are taken
  FFillTimer->OnTimer = [this] { FillSteps(); };

  BuildToolBar();
  BuildMenus();
  Retranslate();

  connect(List, &QTreeWidget::itemSelectionChanged, this, [this] {
    ShowDetails();
    UpdateActions();
  });
  // Enter on a row downloads it as a double click does: the row Enter was on, selected or not.
  connect(List, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* Row) {
    if (!Row->isSelected()) {
      List->clearSelection();
      Row->setSelected(true);
    }
    Download();
  });
  connect(List->header(), &QHeaderView::sectionClicked, this, [this](int Column) {
    if (Column == 0) return;
    // Rows still to be made go in first, in the order they were sorted for.
    while (FFill && !FFill->List) AddRows();
    if (Column == SortColumn) SortDescending = !SortDescending;
    else {
      SortColumn = Column;
      SortDescending = false;
    }
    SortRows();
  });
  connect(Tabs, &QTabBar::currentChanged, this, [this](int Index) { TabChanged(Index); });
  connect(DayList, &QListWidget::itemChanged, this, [this](QListWidgetItem* Day) { DayChanged(Day); });
  // A day is read when it is chosen (Enter or a double click read it again), not only on a
  // double click.
  connect(DayList, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* Day) { ReadDay(FromQ(Day->data(Qt::UserRole).toString())); });
  connect(DayList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* Day) {
    UpdateActions();
    const TArchiwFolder* f = Day ? Folders.FindFolder(FromQ(Day->data(Qt::UserRole).toString())) : nullptr;
    if (f && !f->Loaded) ReadDay(f->Path);
  });
  ShowDetails();
  UpdateStatePanels();
  UpdateActions();
  // The window opens with the keyboard in its list (the frame's first control, the day
  // list, is hidden outside the archive).
  List->setFocus();
}

TRzkListForm::~TRzkListForm() {
  FFill.reset();
  List->clear();
  FRows.clear();
}

QAction* TRzkListForm::NewAction(const char* Name, bool Checkable, int Icon) {
  auto* a = new QAction(this);
  if (Icon >= 0) a->setIcon(style()->standardIcon(QStyle::StandardPixmap(Icon)));
  a->setObjectName(Name);
  a->setCheckable(Checkable);
  addAction(a);
  return a;
}

void TRzkListForm::BuildToolBar() {
  OnOffBtmPanel = NewAction("OnOffBtmPanel", true, QStyle::SP_TitleBarShadeButton);
  OnOffBtmPanel->setChecked(true);
  connect(OnOffBtmPanel, &QAction::toggled, this, [this](bool On) { BottomPanel->setVisible(On); });
  ReadRzkAct = NewAction("ReadRzkAct", false, QStyle::SP_ArrowDown);
  connect(ReadRzkAct, &QAction::triggered, this, [this] { Download(); });
  AckRzkAct = NewAction("AckRzkAct", false, QStyle::SP_DialogApplyButton);
  connect(AckRzkAct, &QAction::triggered, this,
          [this] { ForEachSelected(&ICRV3RecorderInterf::AckRecording, WM_RZK_ACK); });
  AckAllAct = NewAction("AckAllAct", false, QStyle::SP_DialogYesButton);
  connect(AckAllAct, &QAction::triggered, this, [this] {
    if (Recorder() && Ask(RzkListFormText("KEY_CONFIRM_ACKALL"))) Queue(Recorder()->AckAll(Reply(WM_RZK_ACK), FContener));
  });
  ShiftToArchiwAct = NewAction("ShiftToArchiwAct", false, QStyle::SP_DirClosedIcon);
  connect(ShiftToArchiwAct, &QAction::triggered, this,
          [this] { ForEachSelected(&ICRV3RecorderInterf::MoveToArchive, WM_RZK_SHIFT); });
  DelFileAct = NewAction("DelFileAct", false, QStyle::SP_TrashIcon);
  connect(DelFileAct, &QAction::triggered, this, [this] { DeleteFiles(); });
  DelAllAct = NewAction("DelAllAct", false, QStyle::SP_DialogDiscardButton);
  connect(DelAllAct, &QAction::triggered, this, [this] { DeleteAll(); });
  RdRzkListOneAct = NewAction("RdRzkListOneAct", false, QStyle::SP_BrowserReload);
  connect(RdRzkListOneAct, &QAction::triggered, this, [this] { ReadNow(); });
  RdRzkListAct = NewAction("RdRzkListAct", true, QStyle::SP_MediaSeekForward);
  connect(RdRzkListAct, &QAction::toggled, this, [this](bool On) { RdTimer->SetEnabled(On); });
  StartRzkAct = NewAction("StartRzkAct", false, QStyle::SP_MediaPlay);
  connect(StartRzkAct, &QAction::triggered, this, [this] {
    if (Recorder()) Recorder()->ShowStartRecorder(FContener, this);
  });
  BlokadaAct = NewAction("BlokadaAct", false, QStyle::SP_BrowserStop);
  connect(BlokadaAct, &QAction::triggered, this, [this] { ToggleBlock(); });
  TestModeAct = NewAction("TestModeAct", false, QStyle::SP_MessageBoxWarning);
  connect(TestModeAct, &QAction::triggered, this, [this] { ToggleTestMode(); });
  CopyToClbAct = NewAction("CopyToClbAct", false, -1);
  connect(CopyToClbAct, &QAction::triggered, this, [this] { CopyToClipboard(); });

  ArchiwReadOneAct = NewAction("ArchiwReadOneAct", false, -1);
  connect(ArchiwReadOneAct, &QAction::triggered, this, [this] { ReadDay(SelectedDay()); });
  ArchiwReadAllAct = NewAction("ArchiwReadAllAct", false, -1);
  connect(ArchiwReadAllAct, &QAction::triggered, this, [this] {
    for (const TArchiwFolder& f : Folders.Items)
      if (!f.Loaded) ReadDay(f.Path);
  });
  ArchiwShowAllAct = NewAction("ArchiwShowAllAct", false, -1);
  connect(ArchiwShowAllAct, &QAction::triggered, this, [this] { ShowAllDays(true); });
  ArchiwHideAllAct = NewAction("ArchiwHideAllAct", false, -1);
  connect(ArchiwHideAllAct, &QAction::triggered, this, [this] { ShowAllDays(false); });
  ArchiwDelDayAct = NewAction("ArchiwDelDayAct", false, -1);
  connect(ArchiwDelDayAct, &QAction::triggered, this, [this] { DeleteDay(); });
  ArchiwRebuildAct = NewAction("ArchiwRebuildAct", false, -1);
  connect(ArchiwRebuildAct, &QAction::triggered, this, [this] { RebuildDay(); });

  QToolBar* bar = ChildToolBar();
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  bar->addAction(OnOffBtmPanel);
  bar->addSeparator();
  bar->addActions({ReadRzkAct, AckRzkAct, AckAllAct});
  bar->addSeparator();
  bar->addAction(ShiftToArchiwAct);
  bar->addSeparator();
  bar->addActions({DelFileAct, DelAllAct});
  bar->addSeparator();
  bar->addActions({RdRzkListOneAct, RdRzkListAct});
  bar->addSeparator();
  bar->addAction(StartRzkAct);
  bar->addSeparator();
  bar->addActions({BlokadaAct, TestModeAct});
}

void TRzkListForm::BuildMenus() {
  FRowMenu = new QMenu(this);
  FRowMenu->addActions({ReadRzkAct, AckRzkAct, DelFileAct, ShiftToArchiwAct, CopyToClbAct});
  List->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(List, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& P) { FRowMenu->popup(List->viewport()->mapToGlobal(P)); });
  FDayMenu = new QMenu(this);
  FDayMenu->addActions({ArchiwReadOneAct, ArchiwReadAllAct});
  FDayMenu->addSeparator();
  FDayMenu->addActions({ArchiwShowAllAct, ArchiwHideAllAct});
  FDayMenu->addSeparator();
  FDayMenu->addActions({ArchiwDelDayAct, ArchiwRebuildAct});
  DayList->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(DayList, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& P) { FDayMenu->popup(DayList->viewport()->mapToGlobal(P)); });
}

void TRzkListForm::Retranslate() {
  auto set = [](QAction* A, const std::string& Text, bool Caption) {
    A->setToolTip(ToQ(Text));
    A->setStatusTip(ToQ(Text));
    A->setText(ToQ(Text));
    (void)Caption;
  };
  set(ReadRzkAct, RzkListFormText("TXT_Pobierz"), true);
  set(AckRzkAct, RzkListFormText("TXT_PotwRej"), true);
  set(AckAllAct, RzkListFormText("TXT_PotwRejAll"), true);
  set(ShiftToArchiwAct, RzkListFormText("KEY_MOVE_TO_ARCH_DIR"), true);
  set(DelFileAct, RzkListFormText("KEY_DEV_DEL_FILE"), true);
  set(DelAllAct, RzkListFormText("KEY_DEL_ALL_FILES"), false);
  set(RdRzkListOneAct, RzkListFormText("TXT_Odczytaj"), false);
  set(RdRzkListAct, RzkListFormText("TXT_Aktualizuj"), false);
  set(StartRzkAct, RzkListFormText("TXT_Start"), false);
  set(BlokadaAct, RzkListFormText("KEY_REC_BLK"), false);
  set(TestModeAct, RzkListFormText("KEY_SWITCH_TO_TEST_MODE"), false);
  set(CopyToClbAct, RzkListFormText("KEY_COPY_TO_CLB"), true);
  set(ArchiwReadOneAct, RzkListFormText("KEY_READ"), false);
  set(ArchiwReadAllAct, RzkListFormText("KEY_READ_ALL"), false);
  set(ArchiwShowAllAct, RzkListFormText("KEY_SHOW_ALL"), false);
  set(ArchiwHideAllAct, RzkListFormText("KEY_HIDE_ALL"), false);
  set(ArchiwDelDayAct, RzkListFormText("KEY_REMOVE_DAY_FROM_ARCH"), false);
  set(ArchiwRebuildAct, RzkListFormText("KEY_REBUILD_LIST"), false);
  const char* keys[] = {"TXT_Id",       "TXT_TestMode", "TXT_Czas",    "TXT_Dlugosc",  "TXT_Przyczyna",
                        "TXT_Priorytet", "TXT_Potwierdz", "TXT_CzasPotw", "TXT_Rozmiar", "TXT_Nazwa"};
  QStringList headers{ToQ(RzkListFormText("TXT_Lp"))};
  for (const char* k : keys) headers << ToQ(RzkListFormText(k));
  List->setHeaderLabels(headers);
  LabelOf(FileNameEdit)->setText(ToQ(RzkListFormText("TXT_Nazwa")));
  LabelOf(TriggerEdit)->setText(ToQ(RzkListFormText("TXT_Czas")));
  LabelOf(AckTimeEdit)->setText(ToQ(RzkListFormText("TXT_CzasPotw")));
  LabelOf(SizeEdit)->setText(ToQ(RzkListFormText("TXT_Rozmiar")));
  LabelOf(LengthEdit)->setText(ToQ(RzkListFormText("TXT_Dlugosc")));
  LabelOf(PriorityEdit)->setText(ToQ(RzkListFormText("TXT_Priorytet")));
  LabelOf(ReasonEdit)->setText(ToQ(RzkListFormText("TXT_Przyczyna")));
  BottomPanel->findChild<QLabel*>("AckLampLabel")->setText(ToQ(RzkListFormText("TXT_Potwierdz")));
  BottomPanel->findChild<QLabel*>("TestLampLabel")->setText(ToQ(RzkListFormText("TXT_TestMode")));
  SetAccessibleLabel(*List, ToQ(RzkListFormText("TXT_Caption")));
  SetAccessibleLabel(*AckLamp, ToQ(RzkListFormText("TXT_Potwierdz")));
  SetAccessibleLabel(*TestLamp, ToQ(RzkListFormText("TXT_TestMode")));
  set(OnOffBtmPanel, RzkListFormText("KEY_DETAILS"), true);
  const char* tabs[] = {"KEY_WORK_DIR", "KEY_ARCH_DIR"};
  for (int i = 0; i < Tabs->count(); ++i) Tabs->setTabText(i, ToQ(RzkListFormText(tabs[i])));
}

// ---- binding -------------------------------------------------------------------

void TRzkListForm::SetContenerName(const std::string& Name) {
  FContener = Name;
  CurrentItems.Contener = ArchiveItems.Contener = Name;
  UpdateCaption();
}

void TRzkListForm::SetContenerCaption(const std::string& Caption) {
  FContenerCaption = Caption;
  UpdateCaption();
}

void TRzkListForm::SetRecorder(ICRV3RecorderInterf* Recorder) {
  FRecorder = Recorder;
  Caps = {};
  if (FRecorder) FRecorder->GetContenerCaps(FContener, Caps);
  const QSignalBlocker block(Tabs);
  while (Tabs->count()) Tabs->removeTab(0);
  Tabs->addTab(ToQ(RzkListFormText("KEY_WORK_DIR")));
  if (Caps.IsArchiw) Tabs->addTab(ToQ(RzkListFormText("KEY_ARCH_DIR")));
  Tabs->setCurrentIndex(0);
  if (Device) RefreshData();
  UpdateActions();
}

void TRzkListForm::SetDevice(IDeviceInterf* ADevice) {
  CurrentItems.Device = ArchiveItems.Device = ADevice;
  TTrvkParentForm::SetDevice(ADevice);
  UpdateStatePanels();
  UpdateActions();
}

void TRzkListForm::ClearDevice() {
  CurrentItems.Device = ArchiveItems.Device = nullptr;
  FRecorder = nullptr;
  FDownloads.clear();
  RdTimer->SetEnabled(false);
  TTrvkParentForm::ClearDevice();
  UpdateProgress();
  UpdateActions();
}

void TRzkListForm::GetCaption(std::string& Caption) {
  Caption = (FContenerCaption.empty() ? FContener : FContenerCaption) + ": " + GetDeviceName();
}

bool TRzkListForm::Connected() const { return Device && Device->IsConnected(); }

void TRzkListForm::RefreshData() {
  if (Recorder()) Queue(Recorder()->ReadRecordingList(Reply(WM_RZK_LIST), FContener));
}

void TRzkListForm::AfterShow() {
  Retranslate();
  // The container's caption is the driver's text: it follows the language too.
  if (ContenerCaptionSource && Device) SetContenerCaption(ContenerCaptionSource());
  if (!FShownOnce) {
    // The permissions hold until the device says it lacks the function.
    FShownOnce = true;
    MayDeleteDay = MayRebuild = MayAckMove = true;
  }
  if (const std::string language = GlobDictionary().CurrentLanguage(); language != FLanguage) {
    FLanguage = language;
    ShowInNewLanguage();
  }
  UpdateStatePanels();
  UpdateActions();
}

void TRzkListForm::ApplyAppFont(const TAppFont& Fonts) {
  List->setFont(ToQFont(Fonts.ListFont));
  DayList->setFont(ToQFont(Fonts.ListFont));
  for (QLineEdit* e : {FileNameEdit, AckTimeEdit, SizeEdit, LengthEdit, ReasonEdit, TriggerEdit}) {
    e->setFont(ToQFont(Fonts.EditBoxFont));
    LabelOf(e)->setFont(ToQFont(Fonts.LabelFont));
  }
  for (const char* n : {"AckLampLabel", "TestLampLabel"})
    BottomPanel->findChild<QLabel*>(n)->setFont(ToQFont(Fonts.LabelFont));
  FitDetailFields();
}

void TRzkListForm::FitDetailFields() {
  for (QLineEdit* e : {TriggerEdit, AckTimeEdit})
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance("0000.00.00 00:00:00.000") + 16);
  // A recorder's file name whole, also beside the longer labels of another language.
  FileNameEdit->setMinimumWidth(FileNameEdit->fontMetrics().horizontalAdvance("A:\\R_FAULT\\R00000.cfg") + 16);
}

void TRzkListForm::LoadLayout(TExtIniFile& Ini, const std::string& Section) {
  TTrvkParentForm::LoadLayout(Ini, Section);
  std::vector<int> widths(kColumns);
  for (int i = 0; i < kColumns; ++i) widths[i] = List->columnWidth(i);
  Ini.ReadListViewColWidths(Section, "List", widths);
  for (int i = 0; i < kColumns; ++i) List->setColumnWidth(i, widths[i]);
  OnOffBtmPanel->setChecked(Ini.ReadBool(Section, "BootomPanel", true));
}

void TRzkListForm::SaveLayout(TExtIniFile& Ini, const std::string& Section) {
  TTrvkParentForm::SaveLayout(Ini, Section);
  std::vector<int> widths(kColumns);
  for (int i = 0; i < kColumns; ++i) widths[i] = List->columnWidth(i);
  Ini.WriteListViewColWidths(Section, "List", widths);
  Ini.WriteBool(Section, "BootomPanel", OnOffBtmPanel->isChecked());
}

// ---- replies -------------------------------------------------------------------

void TRzkListForm::WndProc(TGuiMessage& Message) {
  TDoObject* job = nullptr;
  switch (Message.Msg) {
    case WM_RZK_LIST:
    case WM_RZK_READ:
    case WM_RZK_ACK:
    case WM_RZK_DELFILE:
    case WM_RZK_CLEAR:
    case WM_RZK_FOLDERS:
    case WM_RZK_SHIFT:
    case WM_RZK_REBUILD:
    case WM_RZK_DELDAY: job = JobOf(Message); break;
    case WM_DEV_STATE:
      UpdateStatePanels();
      UpdateActions();
      return;
    case WM_DEV_FILELIST: {
      // Both lists look at the disk, whichever of them changed.
      const bool current = CurrentItems.RefreshOnDisk(), archive = ArchiveItems.RefreshOnDisk();
      if (current || archive) List->viewport()->update();
      return;
    }
    case WM_DEVTHREAD_STATE:
      // A lost or regained connection changes what the status bar may claim.
      if (Connected() != FStateConnected) UpdateStatePanels();
      UpdateProgress();
      UpdateActions();
      TTrvkParentForm::WndProc(Message);
      return;
    default: TTrvkParentForm::WndProc(Message); return;
  }
  if (!job) return;
  Handled(job);
  const int32_t code = job->ResultCode;
  switch (Message.Msg) {
    case WM_RZK_LIST:
      if (code == 0) ListReply(*job);
      RestartTimer();
      break;
    case WM_RZK_FOLDERS:
      if (code == 0) FoldersReply(*job);
      RestartTimer();
      break;
    case WM_RZK_READ:
      FDownloads.erase(job);
      UpdateProgress();
      break;
    case WM_RZK_ACK: RefreshData(); break;
    case WM_RZK_SHIFT:
      if (NotImplemented(code)) MayAckMove = false;
      RefreshData();
      break;
    case WM_RZK_DELFILE: {
      // Named by the device, as its other lines are, and said in words with the
      // recording's device path whole.
      const std::string& file = job->RemoteName;
      MsgOut(code == 0 ? PaneLevelLine(TSeverity::Normal, GetDeviceName(),
                                       FormatText(RzkListFormText("KEY_DEV_FILE_DELETED"), {file}))
                       : PaneLevelLine(TSeverity::Error, GetDeviceName(),
                                       FormatText(RzkListFormText("KEY_DEV_FILE_NOT_DELETED"),
                                                  {file, PaneTrimMarkers(job->GetErrStr())})));
      RefreshData();
      break;
    }
    case WM_RZK_CLEAR:
      DialogService().MessageDlg(code == 0 ? RzkListFormText("KEY_CLR_REC_SUCCESS") : RzkListFormText("KEY_CLR_REC_FAILED") + PanePlainText(job->GetErrStr()),
                                 GetDeviceName(), code == 0 ? mtInformation : mtError, mbOK);
      RefreshData();
      break;
    case WM_RZK_DELDAY:
      if (NotImplemented(code)) MayDeleteDay = false;
      if (code == 0 && Recorder()) Queue(Recorder()->ReadArchiveFolders(Reply(WM_RZK_FOLDERS), FContener));
      break;
    case WM_RZK_REBUILD:
      if (NotImplemented(code)) MayRebuild = false;
      if (code == 0) {
        if (job->Params().size() > 1) ReadDay(job->Params()[1]);
      }
      break;
    default: break;
  }
  UpdateActions();
}

void TRzkListForm::RestartTimer() {
  if (RdRzkListAct->isChecked()) RdTimer->SetEnabled(true);
}

// A driver answers a list without items with nothing (code 0): for the reads named here
// that is an empty list, so rows the device no longer holds go too. An archive day's
// answer is left as it is: only its own text names its day.
template <class TList>
static std::string NoItemsAnswer() {
  return "<" + std::string(TList::ClassTName()) + "/>";
}
template <class TList>
static std::string ListAnswer(const TDoObject& Job, TCommand EmptyMeansNone) {
  std::string answer = Job.GetOutStr();
  if (answer.empty() && Job.GetCode() == EmptyMeansNone) answer = NoItemsAnswer<TList>();
  return answer;
}

int TRzkListForm::FillStep = 2000;

void TRzkListForm::ListReply(TDoObject& Job) {
  // Read on the device's thread; otherwise here (an answer without items, or one that
  // does not read: its line says why).
  std::shared_ptr<const TRecorderInfoList> list = Job.RecorderList;
  if (!list) {
    const bool emptyMeansNone = Job.GetCode() == cmREC_READLIST;
    try {
      list = Job.ReadOutStr([&](const std::string& Answer) {
        return LoadReply<TRecorderInfoList>(Answer.empty() && emptyMeansNone ? NoItemsAnswer<TRecorderInfoList>()
                                                                             : std::string_view(Answer));
      });
    } catch (const std::exception& e) {
      MsgOut(PaneErrorLine(GetDeviceName(), Job.GetCaption() + " - " + e.what()));
      return;
    }
  }
  StartFill(std::move(list));
}

void TRzkListForm::StartFill(std::shared_ptr<const TRecorderInfoList> List) {
  FFillTimer->SetEnabled(false);
  // Rows still to be made for the view are made once this answer is in.
  const bool owed = FFill && (!FFill->List || FFill->RowsOwed);
  FFill = std::make_unique<TFill>();
  FFill->RowsOwed = owed;
  FFill->List = std::move(List);
  const TRecorderInfoList& info = *FFill->List;
  // An archive answer replaces its day's items; the current items are the whole answer.
  if (info.ArchiwMode) FFill->Update.emplace(ArchiveItems, true, info.ArchiwPath);
  else FFill->Update.emplace(CurrentItems, true, std::string());
  FillSteps();
}

void TRzkListForm::FillSteps() {
  FFillTimer->SetEnabled(false);
  if (!FFill) return;
  TFill& fill = *FFill;
  if (!fill.List) {
    AddRows();
    return;
  }
  const size_t count = fill.List->ChildCount();
  const size_t end = std::min(count, fill.Next + static_cast<size_t>(std::max(1, FillStep)));
  for (; fill.Next < end; ++fill.Next)
    if (const TRecorderInfoItem* item = fill.List->GetItem(fill.Next)) fill.Update->Take(*item);
  if (fill.Next < count) {
    FFillTimer->SetEnabled(true);
    return;
  }
  EndFill();
}

void TRzkListForm::EndFill() {
  std::unique_ptr<TFill> fill = std::move(FFill);
  fill->Update->Finish();
  const bool archive = fill->List->ArchiwMode;
  const std::string day = fill->List->ArchiwPath;
  // The answer goes on another thread: freeing tens of thousands of its nodes here would
  // stop the program as long as reading them did.
  QThreadPool::globalInstance()->start([held = std::move(fill->List)]() mutable { held.reset(); });
  const bool owed = fill->RowsOwed;
  fill.reset();
  if (archive) {
    Folders.MarkLoaded(day);
    Folders.MarkShown(day);
    RebuildDayList();
  }
  if (ArchiveTab() && (archive || owed)) RebuildArchiveView();
  else if (!ArchiveTab() && (!archive || owed)) FillCurrent();
}

void TRzkListForm::FoldersReply(TDoObject& Job) {
  std::unique_ptr<TRecorderArchiwFolderList> folders;
  try {
    folders = LoadReply<TRecorderArchiwFolderList>(ListAnswer<TRecorderArchiwFolderList>(Job, cmREC_READARCHIWFOLDERS));
  } catch (const std::exception& e) {
    MsgOut(PaneErrorLine(GetDeviceName(), Job.GetCaption() + " - " + e.what()));
    return;
  }
  Folders.LoadFolders(*folders);
  FoldersNotRead = false;
  RebuildDayList();
  // A day's answer still being taken, or rows of the archive's view still to be made, go
  // with the items (the view is made again below).
  if (FFill && (FFill->List ? FFill->List->ArchiwMode : ArchiveTab())) FFill.reset();
  ArchiveItems.Clear();
  if (ArchiveTab()) RebuildArchiveView();
}

// ---- the view ------------------------------------------------------------------

bool TRzkListForm::ArchiveTab() const { return Tabs->currentIndex() == 1; }

TRzkItem* TRzkListForm::ItemOf(QTreeWidgetItem* Row) const { return Row ? static_cast<TRzkRow*>(Row)->Item : nullptr; }

TRzkItem* TRzkListForm::SelectedItem() const {
  QList<QTreeWidgetItem*> rows = List->selectedItems();
  if (rows.isEmpty()) return nullptr;
  QTreeWidgetItem* row = List->currentItem() && List->currentItem()->isSelected() ? List->currentItem() : rows.first();
  return ItemOf(row);
}

std::vector<TRzkItem*> TRzkListForm::SelectedItems() const {
  std::vector<TRzkItem*> out;
  for (int i = 0; i < List->topLevelItemCount(); ++i)
    if (QTreeWidgetItem* r = List->topLevelItem(i); r->isSelected() && ItemOf(r)) out.push_back(ItemOf(r));
  return out;
}

// The rows' words are the program's, the causes the driver's: the rows are drawn anew
// and the lists read again, the loaded archive days too.
void TRzkListForm::ShowInNewLanguage() {
  CurrentItems.MarkAllChanged();
  ArchiveItems.MarkAllChanged();
  if (ArchiveTab()) RebuildArchiveView();
  else FillCurrent();
  if (!Connected()) return;
  RefreshData();
  for (const TArchiwFolder& f : Folders.Items)
    if (f.Loaded) ReadDay(f.Path);
}

void TRzkListForm::FillCurrent() {
  std::vector<TRzkItem*> items;
  items.reserve(CurrentItems.Count());
  for (size_t i = 0; i < CurrentItems.Count(); ++i) items.push_back(CurrentItems.Items(i));
  FillView(items);
}

void TRzkListForm::FillView(const std::vector<TRzkItem*>& Items) {
  // Rows still to be made for an earlier fill: this one makes what is missing.
  if (FFill && !FFill->List) FFill.reset();
  if (!FFill && List->topLevelItemCount() == 0 && Items.size() > static_cast<size_t>(std::max(1, FillStep))) {
    StartRows(Items);
    return;
  }
  List->setUpdatesEnabled(false);
  const QSignalBlocker block(List);
  bool changed = false;  // a repeated answer changes nothing: no sorting then
  if (List->topLevelItemCount() > 0) {
    // Rows of items that are gone are all let go of their items first: removing one row
    // may have the list draw the others.
    const std::unordered_set<const TRzkItem*> live(Items.begin(), Items.end());
    std::vector<TRzkRow*> gone;
    for (int i = List->topLevelItemCount() - 1; i >= 0; --i) {
      auto* row = static_cast<TRzkRow*>(List->topLevelItem(i));
      TRzkItem* item = row->Item;
      if (live.count(item) && row->ID == item->ID && row->Test == item->Test) continue;
      if (auto it = FRows.find(item); it != FRows.end() && it->second == row) FRows.erase(it);
      row->Item = nullptr;
      gone.push_back(row);
    }
    for (TRzkRow* row : gone) delete row;
    changed |= !gone.empty();
  }
  // New rows go in at once: one insertion for the list, not one per row.
  const bool empty = List->topLevelItemCount() == 0;
  QList<QTreeWidgetItem*> fresh;
  FRows.reserve(Items.size());
  for (TRzkItem* item : Items) {
    QTreeWidgetItem*& row = FRows[item];
    if (!row) fresh.append(row = new TRzkRow(*this, item));
    else changed |= item->Changed;
    item->Changed = false;
  }
  if (empty) {
    // An empty list takes its rows in their order, numbered: the list's own sort (a
    // stable one, as this) would only move them there.
    std::stable_sort(fresh.begin(), fresh.end(), [this](QTreeWidgetItem* A, QTreeWidgetItem* B) {
      return RzkCompare(SortColumn, SortDescending, *ItemOf(A), *ItemOf(B)) < 0;
    });
    for (qsizetype i = 0; i < fresh.size(); ++i) static_cast<TRzkRow*>(fresh[i])->Position = int(i) + 1;
    List->addTopLevelItems(fresh);
  } else if (!fresh.isEmpty()) {
    List->addTopLevelItems(fresh);
    changed = true;
  }
  if (changed) SortRows();
  List->setUpdatesEnabled(true);
  List->viewport()->update();  // the cells are drawn from the items as they are now
  if (List->selectedItems().isEmpty() && List->topLevelItemCount() > 0) {
    List->setCurrentItem(List->topLevelItem(0));
    List->topLevelItem(0)->setSelected(true);
  }
  ShowDetails();
  UpdateActions();
}

void TRzkListForm::StartRows(const std::vector<TRzkItem*>& Items) {
  FFill = std::make_unique<TFill>();
  FFill->Rows = Items;
  // Sorted once; the rows then go in at the end in that order, a step at a time.
  std::stable_sort(FFill->Rows.begin(), FFill->Rows.end(),
                   [this](const TRzkItem* A, const TRzkItem* B) { return RzkCompare(SortColumn, SortDescending, *A, *B) < 0; });
  for (TRzkItem* item : FFill->Rows) item->Changed = false;
  std::reverse(FFill->Rows.begin(), FFill->Rows.end());  // taken from the back
  FRows.reserve(Items.size());
  FFill->Frozen = List;
  List->setUpdatesEnabled(false);
  AddRows();
}

void TRzkListForm::AddRows() {
  FFillTimer->SetEnabled(false);
  std::vector<TRzkItem*>& rows = FFill->Rows;
  QList<QTreeWidgetItem*> fresh;
  const int first = List->topLevelItemCount();
  while (!rows.empty() && fresh.size() < std::max(1, FillStep)) {
    auto* row = new TRzkRow(*this, rows.back());
    row->Position = first + int(fresh.size()) + 1;
    FRows[rows.back()] = row;
    fresh.append(row);
    rows.pop_back();
  }
  {
    const QSignalBlocker block(List);
    List->addTopLevelItems(fresh);
  }
  if (!rows.empty()) {
    FFillTimer->SetEnabled(true);
    return;
  }
  FFill.reset();
  if (List->selectedItems().isEmpty() && List->topLevelItemCount() > 0) {
    List->setCurrentItem(List->topLevelItem(0));
    List->topLevelItem(0)->setSelected(true);
  }
  ShowDetails();
  UpdateActions();
}

void TRzkListForm::SortRows() {
  List->sortItems(SortColumn, Qt::AscendingOrder);  // the rows' order knows the direction
  for (int i = 0; i < List->topLevelItemCount(); ++i) static_cast<TRzkRow*>(List->topLevelItem(i))->Position = i + 1;
  List->viewport()->update();
}

void TRzkListForm::ShowDetails() {
  TRzkItem* i = SelectedItem();
  for (QLineEdit* e : {FileNameEdit, AckTimeEdit, LengthEdit, SizeEdit, TriggerEdit}) e->setEnabled(i != nullptr);
  if (i) {
    char size[32];
    std::snprintf(size, sizeof size, "%.2f kB", i->FileSize / 1024.0);
    IdLabel->setText(QString::number(i->ID));
    ShowField(*TriggerEdit, RecordingTimeText(i->TriggerTime));
    ShowField(*AckTimeEdit, RecordingTimeText(i->AckTime));
    ShowField(*FileNameEdit, i->RemoteName);
    LengthEdit->setText(ToQ(RzkLengthText(i->Length, false)));
    SizeEdit->setText(size);
    ReasonEdit->setText(ToQ(i->Reason));
    PriorityEdit->setText(QString::number(i->Priority));
  } else {
    IdLabel->clear();
    for (QLineEdit* e : {FileNameEdit, AckTimeEdit, SizeEdit, LengthEdit, ReasonEdit, TriggerEdit, PriorityEdit})
      e->clear();
  }
  AckLamp->Refresh();
  TestLamp->Refresh();
}

void TRzkListForm::TabChanged(int Index) {
  const bool archive = Index == 1;
  DayList->setVisible(archive);
  if (archive && Splitter->sizes().value(0) == 0) Splitter->setSizes({160, std::max(100, Splitter->width() - 160)});
  if (archive) {
    if (FoldersNotRead && Recorder()) {
      FoldersNotRead = false;
      Queue(Recorder()->ReadArchiveFolders(Reply(WM_RZK_FOLDERS), FContener));
    }
    RebuildArchiveView();
  } else {
    List->clear();
    FRows.clear();
    FillCurrent();
  }
  UpdateActions();
}

void TRzkListForm::RebuildArchiveView() {
  Folders.AssignColours();
  std::vector<TRzkItem*> shown;
  for (size_t i = 0; i < ArchiveItems.Count(); ++i)
    if (Folders.IsShown(ArchiveItems.Items(i)->ArchivePath)) shown.push_back(ArchiveItems.Items(i));
  FillView(shown);
}

void TRzkListForm::RebuildDayList() {
  const QSignalBlocker block(DayList);
  const QString selected = DayList->currentItem() ? DayList->currentItem()->text() : QString();
  DayList->clear();
  for (const TArchiwFolder& f : Folders.Items) {
    auto* day = new QListWidgetItem(ToQ(f.Caption));
    day->setData(Qt::UserRole, ToQ(f.Path));
    day->setFlags(day->flags() | Qt::ItemIsUserCheckable);
    day->setCheckState(f.Shown ? Qt::Checked : Qt::Unchecked);
    if (f.Loaded) {
      QFont bold = DayList->font();
      bold.setBold(true);
      day->setFont(bold);
      day->setForeground(ReadableOn(ToQColor(kBlue), DayList->palette().color(QPalette::Base)));
    }
    DayList->addItem(day);
    if (day->text() == selected) DayList->setCurrentItem(day);
  }
}

void TRzkListForm::DayChanged(QListWidgetItem* Day) {
  TArchiwFolder* f = Folders.FindFolder(FromQ(Day->data(Qt::UserRole).toString()));
  if (!f) return;
  const bool ticked = Day->checkState() == Qt::Checked;
  if (!f->Loaded && ticked) {
    const QSignalBlocker block(DayList);
    Day->setCheckState(Qt::Unchecked);  // nothing to show before the day is read
    return;
  }
  f->Shown = ticked;
  RebuildArchiveView();
}

void TRzkListForm::ShowAllDays(bool Shown) {
  for (TArchiwFolder& f : Folders.Items)
    if (f.Loaded) f.Shown = Shown;
  RebuildDayList();
  RebuildArchiveView();
}

std::string TRzkListForm::SelectedDay() const {
  QListWidgetItem* d = DayList->currentItem();
  return d ? FromQ(d->data(Qt::UserRole).toString()) : std::string();
}

// ---- actions -------------------------------------------------------------------

bool TRzkListForm::Ask(const std::string& Text, TModalResult Default) {
  return DialogService().MessageDlg(Text, GetDeviceName(), mtConfirmation, mbYesNo, Default) == mrYes;
}

std::string TRzkListForm::DestinationFolder() const {
  std::string path;
  if (Device) Device->GetPath(path);
  if (!path.empty() && path.back() != '/') path += '/';
  return path + FContener + "/*";
}

void TRzkListForm::ForEachSelected(
    TDoObject* (ICRV3RecorderInterf::*Op)(TDoTarget, const std::string&, const std::string&), uint32_t Msg) {
  if (!Recorder()) return;
  for (TRzkItem* i : SelectedItems()) Queue((Recorder()->*Op)(Reply(Msg), FContener, i->RemoteName));
}

void TRzkListForm::Download() {
  if (!Recorder() || !Connected()) return;
  for (TRzkItem* i : SelectedItems())
    if (TDoObject* job = Recorder()->ReadRecording(Reply(WM_RZK_READ), FContener, DestinationFolder(), i->RemoteName)) {
      Queue(job);
      FDownloads.insert(job);
    }
  UpdateProgress();
}

void TRzkListForm::DeleteFiles() {
  const std::vector<TRzkItem*> items = SelectedItems();
  if (!Recorder() || items.empty()) return;
  // A recording not yet downloaded is gone for good: Enter and Esc keep it.
  if (!Ask(RzkDeleteQuestion(RzkListFormText("KEY_CONFIRM_DEL_FILE"), items), mrNo)) return;
  ForEachSelected(&ICRV3RecorderInterf::DeleteRecording, WM_RZK_DELFILE);
}

void TRzkListForm::DeleteAll() {
  if (!Recorder()) return;
  TdlgSelectClrModeForm dialog(this);
  dialog.SetCaption(GetDeviceName());
  char mode = 0;
  if (DialogService().ShowModal(dialog) == QDialog::Accepted && dialog.GetMode(mode) && Recorder())
    Queue(Recorder()->ClearRecorder(Reply(WM_RZK_CLEAR), FContener, mode));
}

void TRzkListForm::ToggleTestMode() {
  const bool on = !(State.TestPresent && State.Test);
  if (Recorder() && Ask(RzkListFormText(on ? "KEY_ENABLE_SERVICE_MODE" : "KEY_DISABLE_SERVICE_MODE")) && Recorder())
    Recorder()->SetTestMode(TDoTarget{}, on);
}

void TRzkListForm::ToggleBlock() {
  const bool on = !(State.BlockedPresent && State.Blocked);
  if (Recorder() && Ask(RzkListFormText(on ? "KEY_CONFIRM_DISABLING_DEV" : "KEY_CONFIRM_ENABLING_DEV")) && Recorder())
    Recorder()->DisableRecorder(TDoTarget{}, on);
}

void TRzkListForm::ReadNow() {
  if (!Recorder()) return;
  if (ArchiveTab()) Queue(Recorder()->ReadArchiveFolders(Reply(WM_RZK_FOLDERS), FContener));
  else RefreshData();
}

void TRzkListForm::ReadDay(const std::string& Path) {
  if (Recorder() && !Path.empty()) Queue(Recorder()->ReadArchiveList(Reply(WM_RZK_LIST), FContener, Path));
}

void TRzkListForm::DeleteDay() {
  const std::string day = SelectedDay();
  if (!Recorder() || day.empty() || !Ask(RzkListFormText("TXT_DelArchiw") + ": " + day + "?", mrNo) || !Recorder()) return;
  Queue(Recorder()->DeleteArchiveDay(Reply(WM_RZK_DELDAY), FContener, day));
}

void TRzkListForm::RebuildDay() {
  const std::string day = SelectedDay();
  if (Recorder() && !day.empty()) Queue(Recorder()->BuildArchiveDayIndex(Reply(WM_RZK_REBUILD), FContener, day));
}

std::string TRzkListForm::ClipboardText() const {
  std::string out;
  for (int i = 0; i < List->topLevelItemCount(); ++i) {
    std::vector<std::string> cells;
    for (int c = 1; c < kColumns; ++c) cells.push_back(FromQ(List->topLevelItem(i)->text(c)));
    out += RzkDelimitedText(cells) + "\r\n";
  }
  return out;
}

void TRzkListForm::CopyToClipboard() { QApplication::clipboard()->setText(ToQ(ClipboardText())); }

// ---- state ---------------------------------------------------------------------

void TRzkListForm::UpdateStatePanels() {
  State = {};
  FStateConnected = Connected();
  State.Unknown = Device && !FStateConnected;
  if (Device && FStateConnected) {
    const TDeviceStateObject& s = Device->GetStateObject();
    State.WrPresent = s.GetBoolValue(FContener + "_WR", State.Wr);
    State.BlockedPresent = s.GetBoolValue("BLOCKED", State.Blocked);
    State.TestPresent = s.GetBoolValue("TESTMODE", State.Test);
  }
  const std::vector<TRzkPanel> panels = RzkStatusPanels(State);
  for (int i = 0; i < 3; ++i) {
    StatePanels[i]->SetWidth(StatePanelWidth(StatePanels[i]->font()));
    StatePanels[i]->setText(ToQ(panels[i].Text));
    QPalette p = StatePanels[i]->palette();
    // The state's colour, readable on the status bar the scheme draws.
    p.setColor(QPalette::WindowText, ReadableOn(ToQColor(panels[i].Color), StatusBar->palette().color(QPalette::Window)));
    StatePanels[i]->setPalette(p);
  }
}

std::string TRzkListForm::ProgressText() {
  if (!Device || FDownloads.empty() || Device->GetJobState(Handle()) != 2) return {};
  return std::to_string(int(std::lround(std::clamp(Device->GetProgress(), 0.0, 100.0)))) + "%";
}

void TRzkListForm::UpdateProgress() { ProgressPanel->setText(ToQ(ProgressText())); }

void TRzkListForm::UpdateActions() {
  const bool bound = Recorder() != nullptr;
  const bool connected = bound && Connected();
  const bool current = !ArchiveTab();
  const bool selected = !List->selectedItems().isEmpty();
  const bool day = DayList->currentItem() != nullptr;
  ReadRzkAct->setEnabled(selected && connected);
  DelFileAct->setEnabled(selected && connected);
  AckRzkAct->setEnabled(current && MayAckMove && selected && connected);
  ShiftToArchiwAct->setEnabled(current && MayAckMove && selected && connected);
  AckAllAct->setEnabled(current && connected && Caps.CanAckAll);
  DelAllAct->setEnabled(current && connected && Caps.CanDelAll);
  TestModeAct->setEnabled(current && connected && Caps.CanTest);
  BlokadaAct->setEnabled(current && connected && Caps.CanDisable);
  StartRzkAct->setEnabled(current && connected);
  RdRzkListAct->setEnabled(current && connected);
  RdRzkListOneAct->setEnabled(connected);
  ArchiwReadOneAct->setEnabled(bound && day);
  ArchiwReadAllAct->setEnabled(bound);
  ArchiwDelDayAct->setEnabled(bound && day && MayDeleteDay);
  ArchiwRebuildAct->setEnabled(bound && day && MayRebuild);
}

// ---- registration --------------------------------------------------------------

void InitRzkListForm() {
  TDevWindowKindDef def;
  def.Create = [](QWidget* Owner, TVCLDevice& Device, TLoadedAction* Action) -> TSmartMDIChildForm* {
    if (!Action) return nullptr;
    auto* form = new TRzkListForm(Owner);
    const std::string contener = Action->Item.ContenerName;
    form->SetContenerName(contener);
    form->SetContenerCaption(Device.Conteners().GetCaption(contener));
    TVCLDevice* device = &Device;  // asked only while the window is bound to it
    form->ContenerCaptionSource = [device, contener] { return device->Conteners().GetCaption(contener); };
    form->DeviceBound = true;
    form->SetRecorder(&Device);
    form->SetDevice(&Device);
    return form;
  };
  def.Refresh = [](TSmartMDIChildForm& Window) {
    if (auto* form = dynamic_cast<TRzkListForm*>(&Window)) form->RefreshData();
  };
  def.Unbind = [](TSmartMDIChildForm& Window) {
    if (auto* form = dynamic_cast<TRzkListForm*>(&Window)) form->ClearDevice();
  };
  RegisterDevWindowKind(TDevWindowKind::RzkList, std::move(def));
}

}  // namespace corvanta
