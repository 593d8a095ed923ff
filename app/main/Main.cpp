#include "Main.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QCloseEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPainter>
#include <QScreen>
#include <QSocketNotifier>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AboutForm.h"
#include "AccessibleNames.h"
#include "AddDev.h"
#include "AppFont.h"
#include "BeckUdp.h"
#include "ComtradeFiles.h"
#include "CoolBar.h"
#include "CorvantaApplication.h"
#include "DevTreeView.h"
#include "DialogService.h"
#include "DroppedFiles.h"
#include "DiscoveryForm.h"
#include "EnterPassword.h"
#include "ExtIniFile.h"
#include "ExtMemo.h"
#include "FileTools.h"
#include "FormatText.h"
#include "GuiConvert.h"
#include "HelpTopics.h"
#include "HelpWindow.h"
#include "HdDevice.h"
#include "HxStrUtils.h"
#include "KeyboardMenu.h"
#include "Language.h"
#include "LanguageCode.h"
#include "PaneMarkup.h"
#include "QtLanguage.h"
#include "MainFileView.h"
#include "MainIcons.h"
#include "MathEngine.h"
#include "MenuMnemonics.h"
#include "ModulePath.h"
#include "ModuleVersions.h"
#include "ProgCfg.h"
#include "SafeFile.h"
#include "Registry.h"
#include <QTimer>
#include "SingleInstance.h"
#include "StartOptions.h"
#include "StatusFrame.h"
#include "StatusPanel.h"
#include "TreeActActions.h"
#include "TreeActDevice.h"
#include "UstProg.h"
#include "dlgInputFolderName.h"
#include "PaneText.h"

namespace corvanta {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kLayout = "MainForm";
constexpr std::string_view kMainGroup = "MainUnit";
// The device display is refreshed after what happened (a device's state, the user's
// input): at most this long after it, so that a burst of state changes is one refresh.
constexpr int kSettleMs = 50;
// While something moves by itself (a job's progress in a status box, the discovery's
// reply window) it is refreshed this often; otherwise nothing runs.
constexpr int kIdleMs = 200;
constexpr int kMemoHeight = 120;
constexpr int kLeftWidth = 260;
constexpr int kTreeHeight = 300;
// A status strip's row in its band bar, and the area's first height: the strips of a
// usual station's devices, and a scroll bar under them for a strip wider than the area.
constexpr int kStripRowHeight = 26;
constexpr int kStripRows = 6;
// On a short window (a small screen, a large scale) the panes give way until the
// windows have this much height.
constexpr int kWindowsLeast = 300;
constexpr int kBoxPanelWidth = 300;
constexpr int kBoxPanelHeight = 26;

// A pane's share of its splitter: what it wants, no more than leaves the windows their
// least height, down to the pane's own least.
int PaneShare(int Wanted, int Total, int Least) {
  return std::max(std::min(Least, Wanted), std::min(Wanted, Total - kWindowsLeast));
}

std::string Tr(std::string_view Key) { return LangText(kMainGroup, Key); }
QString QTr(std::string_view Key) { return ToQ(Tr(Key)); }

// Only a-z become A-Z, as the password compare has always done.
std::string UpperAscii(std::string Text) {
  for (char& c : Text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return Text;
}

// "&" in data shown in a menu is a letter, not a mnemonic.
QString MenuData(const std::string& Text) { return ToQ(Text).replace("&", "&&"); }

TVCLDevice* DeviceOf(const TTreeNode* Node) {
  auto* node = Node ? dynamic_cast<TDeviceNode*>(Node->Data) : nullptr;
  return node ? &node->Device() : nullptr;
}

// Walks the tree in display order until Visit returns false.
bool WalkTree(const TTreeNode& Node, const std::function<bool(const TTreeNode&)>& Visit) {
  for (size_t i = 0; i < Node.Count(); ++i) {
    const TTreeNode& child = *Node.Item(i);
    if (!Visit(child) || !WalkTree(child, Visit)) return false;
  }
  return true;
}

// The first eight devices of the tree in display order.
std::vector<TVCLDevice*> BoxDevices(const TTreeNodes& Tree) {
  std::vector<TVCLDevice*> devices;
  for (TTreeNode* root : Tree.Children(nullptr)) {
    auto visit = [&](const TTreeNode& n) {
      if (TVCLDevice* d = DeviceOf(&n)) devices.push_back(d);
      return devices.size() < static_cast<size_t>(kStatusBoxCount);
    };
    if (!visit(*root) || !WalkTree(*root, visit)) break;
  }
  return devices;
}
}  // namespace

// The open dialog starts at the recordings' own format, COMTRADE (the first parser),
// rather than at all files.
int TMainForm::LastParser = 0;

TStatusBoxes CollectStatusBoxes(const TTreeNodes& Tree) {
  TStatusBoxes boxes;
  std::vector<TVCLDevice*> devices = BoxDevices(Tree);
  for (size_t k = 0; k < devices.size(); ++k) {
    TStatusBox& b = boxes[k];
    b.Device = devices[k];
    b.Connected = b.Device->IsConnected();
    b.Busy = b.Device->IsBusy();
    b.Active = b.Device->IsActive();
    b.Progress = b.Connected && b.Busy ? b.Device->GetProgress() : -1;
  }
  return boxes;
}

std::string StatusBoxesText(const TStatusBoxes& Boxes) {
  std::string text;
  for (const TStatusBox& b : Boxes) {
    if (!b.Device) continue;
    std::string name;
    b.Device->GetName(name);
    std::string state = DeviceStateWords(b.Connected, b.Busy, b.Progress);
    if (b.Active) state += ", " + Tr("KEY_A11Y_ACTIVE");
    text += (text.empty() ? "" : "; ") + name + ": " + state;
  }
  return text.empty() ? Tr("KEY_A11Y_NO_DEVICES") : text;
}

// Panel 0 of the status bar: the eight device state boxes. Its own width where the
// window has room, narrower boxes where a small screen or a large scale leaves less.
class TStatusBoxPanel : public QWidget {
public:
  explicit TStatusBoxPanel(TMainForm& Main) : FMain(Main) {
    setObjectName("StatusBoxes");
    setFixedHeight(kBoxPanelHeight);
    setMinimumWidth(kBoxPanelWidth / 2);
    setMaximumWidth(kBoxPanelWidth);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMouseTracking(true);
  }
  QSize sizeHint() const override { return {kBoxPanelWidth, kBoxPanelHeight}; }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    for (int k = 0; k < kStatusBoxCount; ++k) DrawStatusBox(p, k, FMain.StatusBoxes()[static_cast<size_t>(k)]);
  }
  void mouseMoveEvent(QMouseEvent* Event) override { MouseMoved(Event->position().toPoint()); }
  void leaveEvent(QEvent*) override { MouseMoved(QPoint(-1, -1)); }

private:
  void MouseMoved(const QPoint& Pos);
  void DrawStatusBox(QPainter& P, int K, const TStatusBox& Box) {
    QRect r = FMain.GetStatusBoxRect(K);
    P.setPen(Qt::black);
    bool whole = true;
    if (!Box.Device) {
      P.setBrush(QColor(192, 192, 192));
    } else if (Box.Connected && Box.Busy && Box.Progress >= 0) {
      // Progress: aqua for what is done, lime for the rest.
      whole = false;
      int done = static_cast<int>(std::lround(r.width() * Box.Progress / 100.0));
      P.setBrush(QColor(0, 255, 0));
      P.drawRect(r);
      P.fillRect(QRect(r.left(), r.top(), std::min(done, r.width()), r.height()), QColor(0, 255, 255));
    } else if (Box.Connected) {
      P.setBrush(Box.Busy ? QColor(0, 255, 0) : QColor(0, 128, 0));
    } else {
      P.setBrush(Box.Busy ? QColor(255, 255, 0) : QColor(128, 128, 128));
    }
    if (!whole) return;
    P.drawRect(r);
    if (Box.Device && Box.Active) P.fillRect(r, QBrush(Qt::black, Qt::BDiagPattern));
  }

  TMainForm& FMain;
};

TMainForm::TMainForm(std::vector<std::string> Args, QWidget* Parent)
    : QMainWindow(Parent), FArgs(std::move(Args)), FTarget([this](TGuiMessage& m) { WndProc(m); }) {
  setObjectName("MainForm");
  setAcceptDrops(true);  // recording files dropped from the desktop open
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FCoolBar = new TCoolBar(central);
  FCoolBar->setObjectName("CoolBar");
  FToolBar2 = new QToolBar;
  FToolBar2->setObjectName("ToolBar2");
  FCoolBar->AddBand(FToolBar2);
  FCoolBar->AddBand();  // band 2: a maximised child's toolbar
  layout->addWidget(FCoolBar);

  FVertSplitter = new QSplitter(Qt::Vertical, central);
  FVertSplitter->setObjectName("BottomSpliter");
  FHorzSplitter = new QSplitter(Qt::Horizontal, FVertSplitter);
  FHorzSplitter->setObjectName("LeftSpliter");
  FLeftPanel = new QWidget(FHorzSplitter);
  FLeftPanel->setObjectName("LeftPanel");
  FLeftPanel->setMinimumWidth(80);
  auto* left = new QVBoxLayout(FLeftPanel);
  left->setContentsMargins(0, 0, 0, 0);
  FSplitter1 = new QSplitter(Qt::Vertical, FLeftPanel);
  FSplitter1->setObjectName("Splitter1");
  FSplitter1->setChildrenCollapsible(false);
  left->addWidget(FSplitter1);
  FTreePanel = new QWidget(FSplitter1);
  FTreePanel->setObjectName("TreePanel");
  auto* treeLayout = new QVBoxLayout(FTreePanel);
  treeLayout->setContentsMargins(0, 0, 0, 0);
  treeLayout->setSpacing(0);
  FDevTree = new TDevTreeView(FTree, FTreePanel);
  FDevTree->setIndentation(19);
  treeLayout->addWidget(FDevTree);
  TreeToolBar = new QToolBar(FTreePanel);
  TreeToolBar->setObjectName("TreeToolBar");
  treeLayout->addWidget(TreeToolBar);
  FFileList = new QTreeWidget(FSplitter1);
  ReplaceFileList(FFileList);
  // File view (files): the recordings on disk of the active device, the one of the tree's
  // current node.
  FFileView = new TMainFileView(*this, [this](const std::string& Text) { MsgOut(Text); });
  ReplaceFileList(FFileView);
  FFileView->Bind();
  OnFileListSort = [this](int Column, bool Descending) { FFileView->SortBy(Column, Descending); };
  // Queued: the tree may be in the middle of deleting the nodes it reports.
  connect(FDevTree, &QTreeWidget::currentItemChanged, this, [this] { DevTreeChange(); }, Qt::QueuedConnection);
  // The tree keeps the height the user gave it; the file list takes what a larger or
  // smaller window adds or takes away.
  FSplitter1->setStretchFactor(0, 0);
  FSplitter1->setStretchFactor(1, 1);

  // Beside the tree: the devices' status strips over the windows. The strips keep an
  // area of their own, of the height the user gives it, that scrolls when more devices
  // are connected than it shows: a strip coming or going moves neither the tree nor the
  // windows under the user's hand.
  FRightSplitter = new QSplitter(Qt::Vertical, FHorzSplitter);
  FRightSplitter->setObjectName("StatusFrameSpliter");
  FRightSplitter->setChildrenCollapsible(false);
  FStatusFrameArea = new QScrollArea(FRightSplitter);
  FStatusFrameArea->setObjectName("StatusFrameArea");
  FStatusFrameArea->setWidgetResizable(true);
  FStatusFrameArea->setFrameShape(QFrame::NoFrame);
  FStatusFrameArea->setMinimumHeight(kStripRowHeight);
  FStatusFrameArea->verticalScrollBar()->setSingleStep(kStripRowHeight);
  FStripBar = new TCoolBar;
  FStripBar->setObjectName("StatusFrameBar");
  FStatusFrameArea->setWidget(FStripBar);
  FStripBar->installEventFilter(this);
  FMdiArea = new QMdiArea(FRightSplitter);
  FMdiArea->setObjectName("MdiArea");
  FRightSplitter->setStretchFactor(0, 0);
  FRightSplitter->setStretchFactor(1, 1);
  FHorzSplitter->setStretchFactor(0, 0);
  FHorzSplitter->setStretchFactor(1, 1);
  FHorzSplitter->setChildrenCollapsible(false);
  // The message pane, its log and the pipe the drivers write into.
  FExtMemo = new TExtMemo(FVertSplitter);
  FExtMemo->hide();  // until the stored layout, an error line or the user shows it
  FExtMemo->setMinimumHeight(50);
  FExtMemo->SetMaxLogFileSize(200000);
  FExtMemo->SetLogHistoryDeep(3);
  FExtMemo->AutoShow = true;
  FExtMemo->SetFlat(false);
  FExtMemo->installEventFilter(this);
  // Device objects hand the pipe to their drivers.
  FMainTree.PipeHandle = FExtMemo->PipeWriteHandle();
  FVertSplitter->setStretchFactor(0, 1);
  FVertSplitter->setChildrenCollapsible(false);
  layout->addWidget(FVertSplitter, 1);
  setCentralWidget(central);
  // The sizes the user drags are the ones kept; the splitters' own sharing out of a
  // new window size is not.
  connect(FVertSplitter, &QSplitter::splitterMoved, this, [this] { FMemoHeight = FVertSplitter->sizes().value(1); });
  connect(FHorzSplitter, &QSplitter::splitterMoved, this, [this] { FLeftWidth = FHorzSplitter->sizes().value(0); });
  connect(FSplitter1, &QSplitter::splitterMoved, this, [this] { FTreeHeight = FSplitter1->sizes().value(0); });
  connect(FRightSplitter, &QSplitter::splitterMoved, this,
          [this] { FStatusFrameHeight = FRightSplitter->sizes().value(0); });
  CreateStatusBar();
  CreateMenus();
  CreateToolBars();
  resize(1000, 700);
  // The file view shows its four columns whole beside the tree.
  int listWidth = FFileList->frameWidth() * 2 + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
  for (int c = 0; c < FFileList->header()->count(); ++c) listWidth += FFileList->header()->sectionSize(c);
  SetPaneSizes(kMemoHeight, std::max(kLeftWidth, listWidth));
  FTreeHeight = kTreeHeight;
  QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  FStatusFrameHeight = StripAreaFirstHeight(screen ? screen->availableGeometry().height() : 0,
                                            style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  UpdateStatusFrameArea();

  FIdleTimer.SetEnabled(false);
  FIdleTimer.SetInterval(kSettleMs);
  FIdleTimer.OnTimer = [this] { IdleRefresh(); };
  // What the user does may change what the display shows (a window opened, a device
  // switched on line, a node hidden): the display follows each input, as on idle.
  qApp->installEventFilter(this);
  connect(FMdiArea, &QMdiArea::subWindowActivated, this, [this] {
    ScheduleIdleRefresh();
    ShowChildMenu();
    FocusPaneAfterLastWindow();
  });
  // A window's own key wins over the same key of this window where the window has it.
  FFocusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) { YieldKeysTo(Now); });
  FormCreate();
  Retranslate();
  // Device objects tell the main window of their state changes (message 2025).
  DeviceHostHooks().MainWindow = FTarget.Handle();
  DeviceHostHooks().ShowResults = [this] { FExtMemo->show(); };
}

TMainForm::~TMainForm() {
  // Windows that go with this one move the focus: its actions are gone by then.
  disconnect(FFocusWatch);
  FormDestroy();
}

// The file list's column captions, through its model (any list widget or view).
static void SetFileListCaptions(QTreeView& List) {
  const QString captions[] = {QTr("KEY_FILE_ID"), QTr("KEY_FILE_NAME"), QTr("KEY_TRIG_CAUSE"), QTr("KEY_COMMENT")};
  for (int i = 0; i < 4; ++i) List.model()->setHeaderData(i, Qt::Horizontal, captions[i]);
}

void TMainForm::ReplaceFileList(QTreeView* View) {
  if (View != FFileList) {
    FSplitter1->replaceWidget(FSplitter1->indexOf(FFileList), View);
    delete FFileList;
    FFileList = View;
  }
  FFileList->setObjectName("FileList");
  SetAccessibleLabel(*FFileList, QTr("KEY_FILE_LIST"));
  if (auto* widget = qobject_cast<QTreeWidget*>(FFileList)) widget->setColumnCount(4);
  FFileList->setRootIsDecorated(false);
  FFileList->setAllColumnsShowFocus(true);
  FFileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FFileList->setSelectionBehavior(QAbstractItemView::SelectRows);
  FFileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FFileList->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  QHeaderView* header = FFileList->header();
  header->setSectionsClickable(true);
  header->setStretchLastSection(false);
  // A recording's name is a time stamp: its column fits one, and a longer name loses its
  // middle, not the end that tells recordings apart.
  FFileList->setTextElideMode(Qt::ElideMiddle);
  const QFontMetrics metrics(FFileList->font());
  const int number = metrics.horizontalAdvance("-000000") + 28;  // beside the file's picture
  const int name = std::max(65, metrics.horizontalAdvance("20261213_040000_000") + 12);
  const int widths[] = {number, name, 90, 90};
  for (int i = 0; i < 4; ++i) header->resizeSection(i, widths[i]);
  connect(header, &QHeaderView::sectionClicked, this, [this](int column) { FileListColumnClick(column); });
  SetFileListCaptions(*FFileList);
}

void TMainForm::ShowWorkDir(const std::string& Folder) {
  // The data folder whole where it is not too long; the tip has it always.
  QLabel* panel = FStatusPanels[2];
  panel->setText(ToQ(Folder));
  panel->setToolTip(panel->text());
  const int text = panel->fontMetrics().horizontalAdvance(panel->text()) + 2 * panel->frameWidth() + 8;
  static_cast<TStatusPanel*>(panel)->SetWidth(std::clamp(text, 150, 480));
}

void TMainForm::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("StatusBar");
  bar->setSizeGripEnabled(false);
  FStatusBoxPanel = new TStatusBoxPanel(*this);
  SetSpokenValue(*FStatusBoxPanel, ToQ(StatusBoxesText(FBoxes)));
  bar->addWidget(FStatusBoxPanel);
  const int widths[] = {100, 180, 150};
  FStatusPanels[0] = nullptr;
  for (int i = 1; i < 4; ++i) {
    auto* label = new TStatusPanel(widths[i - 1], bar);
    label->setObjectName(QString("StatusPanel%1").arg(i));
    bar->addWidget(label);
    FStatusPanels[static_cast<size_t>(i)] = label;
  }
}

QWidget* TMainForm::StatusBoxPanel() const { return FStatusBoxPanel; }

void TStatusBoxPanel::MouseMoved(const QPoint& Pos) {
  FMain.StatusBoxMouseMove(Pos);
}

void TMainForm::CreateMenus() {
  auto item = [](QMenu* menu, const char* name) {
    QAction* a = menu->addAction(QString());
    a->setObjectName(name);
    return a;
  };
  auto act = [this](const char* name, void (TMainForm::*handler)()) {
    auto* a = new QAction(this);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, Guarded([this, handler] { (this->*handler)(); }));
    addAction(a);
    return a;
  };
  // A menu item that runs an action; its enabled state follows the action.
  auto linked = [item](QMenu* menu, const char* name, QAction* action) {
    QAction* a = item(menu, name);
    a->setProperty("routeOf", QVariant::fromValue(static_cast<QObject*>(action)));
    QObject::connect(a, &QAction::triggered, action, &QAction::trigger);
    QObject::connect(action, &QAction::changed, a, [a, action] { a->setEnabled(action->isEnabled()); });
    return a;
  };
  DevAddAct = act("DevAddAct", &TMainForm::DevAddActExecute);
  DevSearchAct = act("DevSearchAct", &TMainForm::DevSearchActExecute);
  AddFolderAct = act("AddFolderAct", &TMainForm::AddFolderActExecute);
  DeleteAct = act("DeleteAct", &TMainForm::DeleteActExecute);
  OpenFileAct = act("OpenFileAct", &TMainForm::OpenFileActExecute);
  OpenFileAct->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  OpenCfgFile = act("OpenCfgFile", &TMainForm::OpenCfgFileExecute);
  OpenDefFileAct = act("OpenDefFileAct", &TMainForm::OpenDefFileActExecute);
  DevClrPickUpAct = new QAction(this);
  DevClrPickUpAct->setObjectName("DevClrPickUpAct");
  connect(DevClrPickUpAct, &QAction::triggered, this, [] { DeviceList().ClrPickupAll(); });

  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu");
  FileItem = bar->addMenu(QString());
  FileItem->setObjectName("FileItem");
  FileOpenItem = OpenFileAct;
  FileItem->addAction(OpenFileAct);
  // The recent files, the open button's drop-down, are one menu in both places.
  ReOpenListMenu = FileItem->addMenu(QString());
  ReOpenListMenu->setObjectName("ReOpenListMenu");
  connect(ReOpenListMenu, &QMenu::aboutToShow, this, [this] { ReOpenListMenuPopup(); });
  OpenSettingItem = linked(FileItem, "OpenSettingItem", OpenCfgFile);
  OpenEventDefItem = linked(FileItem, "OpenEventDefItem", OpenDefFileAct);
  FileItem->addSeparator();
  FileSettingsItem = item(FileItem, "FileSettingsItem");
  connect(FileSettingsItem, &QAction::triggered, this, [this] { ShowSettingsDialog(-1); });
  SelectLanguageItem = FileItem->addMenu(QString());
  SelectLanguageItem->setObjectName("SelectLanguageItem");
  ServiceModeItem = item(FileItem, "ServiceModeItem");
  connect(ServiceModeItem, &QAction::triggered, this, [this] { ServiceModeItemClick(); });
  FileItem->addSeparator();
  FileExitItem = item(FileItem, "FileExitItem");
  FileExitItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));  // the desktop's quit key
  addAction(FileExitItem);  // the key works with the menu closed, wherever the focus is
  connect(FileExitItem, &QAction::triggered, this, [this] { close(); });
  connect(FileItem, &QMenu::aboutToShow, this, [this] {
    FileItemClick();
    AssignMnemonics(*FileItem);
  });

  DrzewoItem = bar->addMenu(QString());
  DrzewoItem->setObjectName("DrzewoItem");
  AddFolderItem = linked(DrzewoItem, "AddFolderItem", AddFolderAct);
  AddDeviceItem = linked(DrzewoItem, "AddDeviceItem", DevAddAct);
  DelDeviceItem = linked(DrzewoItem, "DelDeviceItem", DeleteAct);
  DrzewoItem->addSeparator();
  RefreshTreeItem = item(DrzewoItem, "RefreshTreeItem");
  connect(RefreshTreeItem, &QAction::triggered, this, [this] { RefreshTreeItemClick(); });
  LoadHiddenItem = item(DrzewoItem, "LoadHiddenItem");
  LoadHiddenItem->setCheckable(true);
  connect(LoadHiddenItem, &QAction::triggered, this, [this] { LoadHiddenItemClick(); });
  DrzewoItem->addSeparator();
  FindDeviceItem = linked(DrzewoItem, "FindDeviceItem", DevSearchAct);
  DrzewoItem->addAction(DevClrPickUpAct);
  connect(DrzewoItem, &QMenu::aboutToShow, this, [this] {
    UpdateActions();
    AssignMnemonics(*DrzewoItem);
  });

  DeviceItem = bar->addMenu(QString());
  DeviceItem->setObjectName("DeviceItem");
  AtDeviceItem = DeviceItem->addMenu(QString());
  AtDeviceItem->menuAction()->setVisible(false);  // shown once a node is selected
  AtDeviceItem->setObjectName("AtDeviceItem");
  DeviceItem->addSeparator();
  connect(DeviceItem, &QMenu::aboutToShow, this, [this] { DeviceItemClick(); });

  Window1 = bar->addMenu(QString());
  Window1->setObjectName("Window1");
  WindowCascadeItem = item(Window1, "WindowCascadeItem");
  connect(WindowCascadeItem, &QAction::triggered, this, [this] { CascadeWindows(); });
  WindowTileItem = item(Window1, "WindowTileItem");
  connect(WindowTileItem, &QAction::triggered, this, [this] { TileWindows(true); });
  WindowTileItem2 = item(Window1, "WindowTileItem2");
  connect(WindowTileItem2, &QAction::triggered, this, [this] { TileWindows(false); });
  WindowMinimizeItem = item(Window1, "WindowMinimizeItem");
  connect(WindowMinimizeItem, &QAction::triggered, this, [this] { CloseWindows(false); });
  // The window list goes above the commands each time the menu opens.
  connect(Window1, &QMenu::aboutToShow, this, [this] {
    for (QAction* a : Window1->actions())
      if (a->property("windowList").toBool()) delete a;
    QList<QMdiSubWindow*> subs = FMdiArea->subWindowList();
    int n = 0;
    for (QMdiSubWindow* sub : subs) {
      // Digits are the keys of the first nine; the others take a free letter of their title.
      const QString key = ++n <= 9 ? QString("&%1 ").arg(n) : QString("%1 ").arg(n);
      auto* a = new QAction(key + sub->windowTitle().replace("&", "&&"), Window1);
      a->setProperty("windowList", true);
      a->setCheckable(true);
      a->setChecked(sub == FMdiArea->activeSubWindow());
      connect(a, &QAction::triggered, this, [this, sub] { FMdiArea->setActiveSubWindow(sub); });
      Window1->insertAction(WindowCascadeItem, a);
    }
    if (n > 0) {
      QAction* sep = Window1->insertSeparator(WindowCascadeItem);
      sep->setProperty("windowList", true);
    }
    AssignMnemonics(*Window1);
  });

  Help1 = bar->addMenu(QString());
  Help1->setObjectName("Help1");
  HelpAboutItem = item(Help1, "HelpAboutItem");
  connect(HelpAboutItem, &QAction::triggered, this, [this] { ShowAbout(); });
  Pomoc1 = item(Help1, "Pomoc1");
  connect(Pomoc1, &QAction::triggered, this, [this] { ShowHelpContext(hcContents); });
  HelpContextItem = item(Help1, "HelpContextItem");
  HelpContextItem->setShortcut(QKeySequence(Qt::Key_F1));
  addAction(HelpContextItem);
  connect(HelpContextItem, &QAction::triggered, this, [this] {
    // The active child's topic, or the main window's without one.
    QMdiSubWindow* active = FMdiArea->activeSubWindow();
    TSmartMDIChildForm* child = active ? SmartChild(active) : nullptr;
    ShowHelpContext(child ? FormHelpContext(FromQ(child->objectName())) : hcMainWindow);
  });

  SysTrayMenu = new QMenu(this);
  SysTrayMenu->setObjectName("SysTrayMenu");
  Otwrz1 = item(SysTrayMenu, "Otwrz1");
  SysTrayMenu->setDefaultAction(Otwrz1);
  connect(Otwrz1, &QAction::triggered, this, [this] { Otwrz1Click(); });
  Zamknij1 = item(SysTrayMenu, "Zamknij1");
  connect(Zamknij1, &QAction::triggered, this, [this] { close(); });
}

void TMainForm::CreateToolBars() {
  // Drawn pictures in the palette's text colour: the style's own vanish on a dark bar.
  auto button = [this](const char* name, TMainIcon icon, bool checkable) {
    QAction* a = FToolBar2->addAction(MainToolIcon(icon), QString());
    a->setObjectName(name);
    a->setCheckable(checkable);
    return a;
  };
  TreeVisibleBtn = button("TreeVisibleBtn", TMainIcon::Tree, true);
  TreeVisibleBtn->setChecked(true);
  // Toggled rather than triggered: a screen reader's toggle of the button checks the
  // action without triggering it.
  connect(TreeVisibleBtn, &QAction::toggled, this, [this] { TreeVisibleBtnClick(); });
  MemoVisBtn = button("MemoVisBtn", TMainIcon::Messages, true);
  connect(MemoVisBtn, &QAction::toggled, this, [this] { MemoVisBtnClick(); });
  FToolBar2->addSeparator();
  DevSearchAct->setIcon(MainToolIcon(TMainIcon::Search));
  FToolBar2->addAction(DevSearchAct);
  ClrPobudzBtn = DevClrPickUpAct;
  ClrPobudzBtn->setIcon(MainToolIcon(TMainIcon::ClearPickUp));
  FToolBar2->addAction(ClrPobudzBtn);
  FToolBar2->addSeparator();
  OpenFileBtn = new QToolButton(FToolBar2);
  OpenFileBtn->setObjectName("OpenFileBtn");
  OpenFileBtn->setIcon(MainToolIcon(TMainIcon::Open));
  OpenFileBtn->setPopupMode(QToolButton::MenuButtonPopup);
  OpenFileBtn->setMenu(ReOpenListMenu);
  connect(OpenFileBtn, &QToolButton::clicked, OpenFileAct, &QAction::trigger);
  FToolBar2->addWidget(OpenFileBtn);
  FToolBar2->addSeparator();
  // The window commands are the Window menu's own items, one action for both routes.
  auto menuButton = [this](QAction* item, TMainIcon icon) {
    item->setIcon(MainToolIcon(icon));
    FToolBar2->addAction(item);
    return item;
  };
  Split1Btn = menuButton(WindowCascadeItem, TMainIcon::Cascade);
  Split2Btn = menuButton(WindowTileItem, TMainIcon::TileHorizontal);
  Split3Btn = menuButton(WindowTileItem2, TMainIcon::TileVertical);
  CloseAllBtn = menuButton(WindowMinimizeItem, TMainIcon::CloseAll);
  CloseAllNoOneBtn = button("CloseAllNoOneBtn", TMainIcon::CloseOthers, false);
  connect(CloseAllNoOneBtn, &QAction::triggered, this, [this] { CloseWindows(true); });
  FToolBar2->addSeparator();
  HelpBtn = menuButton(HelpContextItem, TMainIcon::Help);
  // The pane buttons and the last window command in the Window menu too.
  Window1->addAction(CloseAllNoOneBtn);
  Window1->addSeparator();
  Window1->addActions({TreeVisibleBtn, MemoVisBtn});

  auto treeButton = [this](const char* name, const char* text) {
    QAction* a = TreeToolBar->addAction(text);
    a->setIconText(text);  // the button's letter; the menu item says the hint
    a->setObjectName(name);
    a->setCheckable(true);
    connect(a, &QAction::toggled, this, [this] { ShowDevBtnClick(); });
    return a;
  };
  ShowDevTypeBtn = treeButton("ShowDevTypeBtn", "T");
  ShowDevStrBtn = treeButton("ShowDevStrBtn", "S");
  ShowDevPathBtn = treeButton("ShowDevPathBtn", "P");
  // What the tree's lines show, in the Tree menu too, above the search.
  const QList<QAction*> tree = DrzewoItem->actions();
  QAction* beforeSearch = tree.at(tree.indexOf(FindDeviceItem) - 1);
  DrzewoItem->insertActions(beforeSearch, {ShowDevTypeBtn, ShowDevStrBtn, ShowDevPathBtn});
  TreeToolBar->addSeparator();
  ActivDevTxt = new QLabel(TreeToolBar);
  ActivDevTxt->setObjectName("ActivDevTxt");
  TreeToolBar->addWidget(ActivDevTxt);

  // Delete on the tree asks what the menu's delete asks.
  DeleteAct->setShortcut(QKeySequence::Delete);
  DeleteAct->setShortcutContext(Qt::WidgetShortcut);
  FDevTree->addAction(DeleteAct);
  connect(FDevTree, &QTreeWidget::itemClicked, this, [this] { DevTreeClick(); });
  connect(FDevTree, &QTreeWidget::itemDoubleClicked, this, [this] { DevTreeDblClick(); });
  FDevTree->CanDrop = [this](TTreeNode* target, TDropHit hit) { return CanDrop(target, static_cast<int>(hit)); };
  FDevTree->OnDrop = [this](TTreeNode* target, TDropHit hit) { DropNode(target, static_cast<int>(hit)); };
}

void TMainForm::FormCreate() {
  // Hidden until the settings say; its menu and the discovery callbacks belong to the
  // main window's commands.
  // The tray shows the program's picture, the one the application object gives every
  // window of it (device windows, viewers, dialogs) and the desktop entry shows.
  FTrayIcon = new QSystemTrayIcon(QApplication::windowIcon(), this);
  FTrayIcon->setObjectName("TrayIcon");
  FTrayIcon->setContextMenu(SysTrayMenu);
  connect(FTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) Otwrz1Click();
  });
  SetDiscoveryTarget(TBeckUdp::BroadcastAddress, TBeckUdp::DefaultPort, TBeckUdp::DefaultPort);
  TProgCfg& cfg = ProgCfg();
  cfg.ServiceMode = false;
  cfg.ProducerMode = false;
  // A value of another type is passed over; the pane says which.
  for (const std::string& line : ReadRegistryModes(Registry(), cfg)) AddText(PaneLine(TSeverity::Warning, line));
  ApplySwitches(FArgs, cfg);
  FRecordings = RecordingArguments(FArgs);
  UpdateCaption();
  DevDllList().LoadFromDir(ModulePath());
  LanguageList().ServiceMode = cfg.BuildLanguage;
  LanguageList().InitExeMode([this](TLanguageList&) { LanguageChanged(); });
  // Boxes before the stored language is read (first start, a folder to recover) speak
  // the built-in language, Qt's own buttons too.
  SetQtLanguage(ActiveLanguageCode(LanguageList()));
  // The log beside the settings; this also makes the settings folder and seeds it.
  // Without a folder of the user's own there is neither; the first activation says why.
  FSettingsProblem = SettingsFolderProblem();
  std::string cfgName = cfg.GetCfgFileName();
  if (FSettingsProblem.empty()) {
    FLogFileName = cfgName.substr(0, cfgName.rfind('.')) + ".log";
    FExtMemo->SetLogFileName(FLogFileName);
  }
  // The pane's and the log's first lines speak the chosen language already.
  LanguageList().FSetActivLanguge(cfg.ReadLanguage());
  FExtMemo->SetLogging(FSettingsProblem.empty());
  cfg.OnLoad = [this](TExtIniFile& ini) { LoadLayout(ini); };
  cfg.OnSave = [this](TExtIniFile& ini) { SaveLayout(ini); };
  FFirstActivation = true;
  FSortColumn = 0;
  FSortDescending = false;
  // Expanding or collapsing keeps the state in the folder ini (not while loading).
  FTree.OnExpandChange = [](TTreeNode& node) {
    if (TBaseDiskNode* disk = AsDiskNode(&node)) disk->SaveToIni();
  };
  DeviceList().OnActiveChange = [this] { ActiveDeviceChanged(); };
  if (TCorvantaApplication* app = TCorvantaApplication::Instance())
    app->SetExceptionHandler([this](const std::string& message) { AppException(message); });
}

void TMainForm::FormShow() {
  // The settings are read at the first activation, after this; the viewer the user
  // chose is read now so that the command line opens the same viewer File > Open does.
  if (!FRecordings.empty()) {
    try {
      ProgCfg().LoadViewerSettings();
    } catch (const std::exception&) {
      // An unreadable file is reported once, when the first activation reads it.
    }
  }
  for (const std::string& file : FRecordings) {
    // A recording from the command line gets the whole window; when no window could
    // take it, the tree and the pane with its line stay.
    if (!OpenRecording(file, -1)) continue;
    FLeftPanel->hide();
    FExtMemo->hide();
    if (QMdiSubWindow* active = FMdiArea->activeSubWindow()) active->showMaximized();
  }
}

void TMainForm::FirstActivation() {
  if (!FFirstActivation) return;
  TProgCfg& cfg = ProgCfg();
  try {
    // What a save of the settings stopped by a crash left beside them goes.
    RecoverSafeFile(cfg.GetCfgFileName());
    cfg.Load();
  } catch (const std::exception& e) {
    // An unreadable settings file: its line in the pane, the defaults, and the tree.
    AppException(e.what());
  }
  // The tree panel takes the program fonts by kind of control (the tree its own).
  ApplyAppFontByKind(*FLeftPanel, cfg.Fonts);
  LanguageList().FSetActivLanguge(cfg.Language);
  FMainTree.BuildTree(cfg.GetWorkDir());
  FDevTree->RefreshImages();
  update();
  FFirstActivation = false;
  FTrayIcon->setVisible(cfg.SysTray);
  FMinimizeToTray = cfg.SysTray;
  if (FLeftPanel->isVisible()) FDevTree->setFocus();
  LanguageChanged();
  RefreshDeviceStates();
  // What the user would otherwise learn only on standard error, in a window once the
  // main window is up.
  if (const std::string notice = StartNotice(FSettingsProblem, FInstanceProblem); !notice.empty()) {
    AddLevelLine(notice, 3);
    QMetaObject::invokeMethod(
        this, [notice] { DialogService().MessageDlg(notice, "CorvantaV3", mtWarning, mbOK); }, Qt::QueuedConnection);
  }
  // Outside producer mode the installation is compared with the maker's release once
  // the window is up; an update ends the program.
  if (!cfg.ProducerMode)
    QMetaObject::invokeMethod(
        this, [this] { CheckSoftVersion(ProgramSoftConfig(), this, [this] { close(); }); }, Qt::QueuedConnection);
}

void TMainForm::ShowAbout() { ShowAboutBox(ProgramSoftConfig(), ProgCfg().ProducerMode, this, [this] { close(); }); }

void TMainForm::FormDestroy() {
  // The refresh's timer goes before the windows do, which activate one another as they go.
  qApp->removeEventFilter(this);
  disconnect(FMdiArea, &QMdiArea::subWindowActivated, this, nullptr);
  FIdleTimer.SetEnabled(false);
  if (TCorvantaApplication* app = TCorvantaApplication::Instance()) app->SetExceptionHandler(nullptr);
  DeviceList().OnActiveChange = nullptr;
  if (DeviceHostHooks().MainWindow == FTarget.Handle()) {
    DeviceHostHooks().MainWindow = 0;
    DeviceHostHooks().ShowResults = nullptr;
  }
  FTarget.Close();
  // Every device is told to end before the first is waited for: commands that wait
  // on the network (a connection to an address that never answers) end together, not
  // one after another.
  for (size_t i = 0; i < DeviceList().Count(); ++i) DeviceList().GetItem(i)->DevThread().RequestEnd();
  // The strips and the tree's view go before the devices, each at once: freed with
  // their devices one by one, the bar and the view would lay out what is left after each.
  FStripBar->removeEventFilter(this);
  FreeStatusFrames();
  delete FDevTree;
  FDevTree = nullptr;
  // Clearing the tree frees every node object and device object.
  FTree.Clear();
  FUdpNotifier.reset();
  FUdp.reset();
  TProgCfg& cfg = ProgCfg();
  try {
    cfg.Save();
  } catch (const std::exception& e) {
    // The old file stays; the user hears of it on the console and in the log.
    const std::string line = std::string("CorvantaV3: settings not saved: ") + e.what();
    std::cerr << line << "\n";
    AddLevelLine(line, 3);
  }
  cfg.OnLoad = nullptr;
  cfg.OnSave = nullptr;
  LanguageList().SelectLangProc = nullptr;
}

void TMainForm::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (FShown) return;
  FShown = true;
  QMetaObject::invokeMethod(this, [this] { ApplyPaneSizes(); }, Qt::QueuedConnection);
  FormShow();
  // The first activation follows the first show, from the event loop, whether or
  // not a window manager ever activates the window.
  QMetaObject::invokeMethod(this, [this] { FirstActivation(); }, Qt::QueuedConnection);
}

bool TMainForm::event(QEvent* Event) {
  if (Event->type() == QEvent::WindowActivate && FShown) FirstActivation();
  return QMainWindow::event(Event);
}

namespace {

// The controls Tab walks under Root, in the order it walks them.
std::vector<QWidget*> TabControls(QWidget& Root) {
  std::vector<QWidget*> controls;
  for (QWidget* w = Root.nextInFocusChain(); w && w != &Root; w = w->nextInFocusChain())
    if (Root.isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&Root) && w->isEnabled() &&
        !w->focusProxy())
      controls.push_back(w);
  return controls;
}

// A control that takes Tab for itself (a text editor's tab, a table's next cell).
bool TakesTab(const QWidget& W) {
  const QVariant changes = W.property("tabChangesFocus");
  if (changes.isValid() && !changes.toBool() && !W.property("readOnly").toBool()) return true;
  return W.property("tabKeyNavigation").toBool();
}

}  // namespace

std::vector<QWidget*> TMainForm::Panes() const {
  std::vector<QWidget*> panes;
  if (FLeftPanel->isVisible()) {
    panes.push_back(FDevTree);
    panes.push_back(FFileList);
  }
  if (FStatusFrameArea->isVisible() && !TabControls(*FStripBar).empty()) panes.push_back(FStatusFrameArea);
  if (!FMdiArea->subWindowList().isEmpty()) panes.push_back(FMdiArea);
  if (FExtMemo->isVisible()) panes.push_back(FExtMemo);
  return panes;
}

std::vector<QWidget*> TMainForm::PaneControls(QWidget& Pane) const {
  if (&Pane == FMdiArea) {
    QMdiSubWindow* sub = FMdiArea->activeSubWindow();
    if (!sub && !FMdiArea->subWindowList().isEmpty()) sub = FMdiArea->subWindowList().first();
    return sub ? TabControls(*sub) : std::vector<QWidget*>();
  }
  if (&Pane == FStatusFrameArea) return TabControls(*FStripBar);
  if (&Pane == FExtMemo) return {FExtMemo->TextBox()};
  return {&Pane};
}

void TMainForm::NextPane(bool Forward, TPaneEntry Entry) {
  const std::vector<QWidget*> panes = Panes();
  if (panes.empty()) return;
  QWidget* focus = QApplication::focusWidget();
  int at = -1;
  for (size_t i = 0; i < panes.size(); ++i)
    if (focus && (panes[i] == focus || panes[i]->isAncestorOf(focus))) at = static_cast<int>(i);
  const int n = static_cast<int>(panes.size());
  const int next = at < 0 ? (Forward ? 0 : n - 1) : (at + (Forward ? 1 : n - 1)) % n;
  QWidget* pane = panes[static_cast<size_t>(next)];
  if (pane == FMdiArea) {
    QMdiSubWindow* sub = FMdiArea->activeSubWindow();
    if (!sub) FMdiArea->setActiveSubWindow(FMdiArea->subWindowList().first());
  }
  const std::vector<QWidget*> controls = PaneControls(*pane);
  QWidget* target = controls.empty() ? pane : Entry == TPaneEntry::Last ? controls.back() : controls.front();
  if (Entry == TPaneEntry::Remembered && pane == FMdiArea) {
    // Into the windows where their user left the focus.
    QWidget* window = FMdiArea->activeSubWindow();
    QWidget* last = window ? window->focusWidget() : nullptr;
    if (last && std::find(controls.begin(), controls.end(), last) != controls.end()) target = last;
    if (controls.empty() && window) target = window;
  }
  target->setFocus(Entry == TPaneEntry::Last ? Qt::BacktabFocusReason
                   : Entry == TPaneEntry::First ? Qt::TabFocusReason
                                                : Qt::OtherFocusReason);
}

bool TMainForm::TabInPanes(QWidget& Focus, bool Forward) {
  if (Focus.window() != this || TakesTab(Focus)) return false;
  for (QWidget* pane : Panes()) {
    if (pane != &Focus && !pane->isAncestorOf(&Focus)) continue;
    // Within a pane from control to control; from its last (its first with Shift+Tab)
    // on to the next pane.
    const std::vector<QWidget*> controls = PaneControls(*pane);
    const auto it = std::find(controls.begin(), controls.end(), &Focus);
    if (it != controls.end() && (Forward ? it + 1 != controls.end() : it != controls.begin())) {
      (*(Forward ? it + 1 : it - 1))->setFocus(Forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
    NextPane(Forward, Forward ? TPaneEntry::First : TPaneEntry::Last);
    return true;
  }
  return false;
}

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
  // With nothing focused (every window closed) the keys come to this window itself.
  const bool focused = Watched == QApplication::focusWidget() || (Watched == this && !QApplication::focusWidget());
  if (Event->type() == QEvent::KeyPress && focused) {
    auto* key = static_cast<QKeyEvent*>(Event);
    const auto* widget = static_cast<QWidget*>(Watched);
    // F6 and Shift+F6 go from pane to pane of this window, where no window of it took
    // the key as its own command.
    if (key->key() == Qt::Key_F6 && !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) &&
        widget->window() == this) {
      NextPane(!(key->modifiers() & Qt::ShiftModifier), TPaneEntry::Remembered);
      return true;
    }
    // Tab walks the panes in the order F6 does, through each pane's controls: a window of
    // the windows no longer keeps Tab to itself, nor does the focus chain's order of
    // making (windows opened last) decide where Tab goes.
    const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        TabInPanes(*static_cast<QWidget*>(Watched), key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier)))
      return true;
    // Shift+F10 does what the menu key does, in every window of the program.
    if (IsContextMenuKey(*key)) {
      SendKeyboardContextMenu(*static_cast<QWidget*>(Watched));
      return true;
    }
  }
  switch (Event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
      ScheduleIdleRefresh();
      break;
    default:
      break;
  }
  // The pane shows itself on an error: the button follows it.
  if (Watched == FExtMemo && (Event->type() == QEvent::Show || Event->type() == QEvent::Hide))
    MemoVisBtn->setChecked(!FExtMemo->isHidden());
  // A strip's band came or went: once the bar counts it, the area shows or goes.
  if (Watched == FStripBar && (Event->type() == QEvent::ChildAdded || Event->type() == QEvent::ChildRemoved))
    QMetaObject::invokeMethod(this, [this] { UpdateStatusFrameArea(); }, Qt::QueuedConnection);
  // A strip wider than the area is scrolled to, not cut off at the area's edge: the bar
  // is as wide as its widest strip.
  if (Watched == FStripBar && Event->type() == QEvent::LayoutRequest &&
      FStripBar->minimumWidth() != FStripBar->sizeHint().width())
    FStripBar->setMinimumWidth(FStripBar->sizeHint().width());
  return QMainWindow::eventFilter(Watched, Event);
}

void TMainForm::ShowChildMenu() {
  QMdiSubWindow* sub = FMdiArea->currentSubWindow();
  TSmartMDIChildForm* child = sub ? SmartChild(sub) : nullptr;
  QMenu* menu = child ? child->ChildMenu() : nullptr;
  if (FChildMenu && FChildMenu != menu) menuBar()->removeAction(FChildMenu->menuAction());
  FChildMenu = menu;
  if (!menu) return;
  if (!menu->property("mnemonics").toBool()) {
    // After the window fills it: its items take Alt keys of their own.
    menu->setProperty("mnemonics", true);
    connect(menu, &QMenu::aboutToShow, menu, [menu] { AssignMnemonics(*menu); });
  }
  const QString title = child->ChildMenuTitle();
  menu->setTitle(title.isEmpty() ? QTr("TXT_ChildMenu") : title);
  if (!menuBar()->actions().contains(menu->menuAction())) menuBar()->insertMenu(Window1->menuAction(), menu);
}

void TMainForm::FocusPaneAfterLastWindow() {
  // The last window closed takes the focus with it: it goes to the first pane, so the
  // keyboard goes on from there (F6, the arrows) instead of from nowhere.
  if (!FMdiArea->subWindowList().isEmpty()) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        QWidget* focus = QApplication::focusWidget();
        if (!isActiveWindow() || !FMdiArea->subWindowList().isEmpty() || (focus && focus->isVisible())) return;
        NextPane(true, TPaneEntry::First);
      },
      Qt::QueuedConnection);
}

void TMainForm::YieldKeysTo(QWidget* Focus) {
  // The keys of this window's commands that a window of the windows (Focus inside it)
  // gives its own command are left to that window (Ctrl+O opens another recording in a
  // viewer): two commands on one key would leave the key doing nothing.
  for (QAction* a : {OpenFileAct}) {
    if (!a->property("ownKey").isValid()) a->setProperty("ownKey", a->shortcut());
    const QKeySequence key = a->property("ownKey").value<QKeySequence>();
    bool taken = false;
    for (QWidget* w = Focus; w && !taken && w != FMdiArea && FMdiArea->isAncestorOf(w); w = w->parentWidget())
      for (QAction* own : w->actions())
        if (own != a && own->isEnabled() && own->shortcuts().contains(key)) taken = true;
    a->setShortcut(taken ? QKeySequence() : key);
  }
}

void TMainForm::changeEvent(QEvent* Event) {
  QMainWindow::changeEvent(Event);
  // Into the tray only where a tray can bring the window back.
  if (Event->type() == QEvent::WindowStateChange && isMinimized() && FMinimizeToTray &&
      QSystemTrayIcon::isSystemTrayAvailable() && FTrayIcon->isVisible())
    QMetaObject::invokeMethod(this, [this] { hide(); }, Qt::QueuedConnection);
}

void TMainForm::Otwrz1Click() {
  if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
  activateWindow();
}

void TMainForm::closeEvent(QCloseEvent* Event) {
  // A child that keeps its edits (its save question answered Cancel) keeps the program.
  if (!CloseWindows(false)) {
    Event->ignore();
    return;
  }
  QMainWindow::closeEvent(Event);
}

// ---- messages ---------------------------------------------------------------------

void TMainForm::WndProc(TGuiMessage& Message) {
  switch (Message.Msg) {
    case WM_APP_DEVSTATE:
      // The device fed its busy lamp before it told; many devices telling at once are
      // shown by one refresh.
      ScheduleIdleRefresh();
      break;
    case WM_APP_ACTIVATE:
      // A second start (the launcher clicked again) brings this window back, from the
      // tray or minimized, as a desktop program does; from the event loop, after the
      // answer has gone.
      ++FActivateCount;
      Message.Result = 1;
      QTimer::singleShot(0, this, [this] { Otwrz1Click(); });
      break;
    case WM_APP_DELETE_NODE:
      WMAppDeleteNode(Message);
      break;
    default:
      break;
  }
}

void TMainForm::WMAppDeleteNode(TGuiMessage& Message) {
  FMainTree.DeleteNode(Message.WParam);
  ActiveDeviceChanged();  // the active device may have gone with the node, unannounced
  RefreshDeviceStates();
}

void TMainForm::PostDeleteNode(uint64_t NodeId) { FTarget.PostMessage(WM_APP_DELETE_NODE, NodeId, 0); }

TDeviceSettings TMainForm::DeviceSettings() const { return ProgCfg().DeviceSettings(); }

// ---- message pane ----------------------------------------------------------------------

void TMainForm::AddText(const std::string& Text) { FExtMemo->AddText(Text); }

void TMainForm::AddLevelLine(const std::string& Text, int Level) { FExtMemo->AddLevelLine(Level, Text); }

void TMainForm::AppException(const std::string& Message) {
  AddLevelLine("E R R O R : " + Message, 3);
  FExtMemo->show();
}

bool TMainForm::AskYesNo(const std::string& Caption, const std::string& Text, TModalResult Default) {
  return DialogService().MessageDlg(Text, Caption, mtConfirmation, mbYesNo, Default) == mrYes;
}

void TMainForm::ShowHelpContext(int Context) {
  if (!ShowHelp(Context))
    AddText(PaneLine(TSeverity::Normal, Tr("KEY_NO_HELP") + " (" + std::to_string(Context) + ")"));
}

// ---- caption, language, texts ----------------------------------------------------------

void TMainForm::UpdateCaption() { setWindowTitle(ToQ(MainCaption(ProgCfg()))); }

void TMainForm::ServiceModeItemClick() {
  TProgCfg& cfg = ProgCfg();
  std::string password;
  if (InputPassword(Tr("TXT_PasswordProm"), Tr("TXT_PasswordInp"), password))
    cfg.ServiceMode = UpperAscii(password) == UpperAscii(cfg.ServicePassword);
  UpdateCaption();
}

void TMainForm::FileItemClick() {
  SelectLanguageItem->clear();
  std::vector<TLanguageMenuEntry> entries = LanguageList().MenuEntries();
  for (const TLanguageMenuEntry& e : entries) {
    QAction* a = SelectLanguageItem->addAction(MenuData(e.Caption));
    a->setCheckable(true);
    a->setChecked(e.Checked);
    const int tag = e.Tag;
    connect(a, &QAction::triggered, this, [tag] { LanguageList().OnClickMenuItemProc(tag); });
  }
  SelectLanguageItem->setEnabled(!entries.empty());
  AssignMnemonics(*SelectLanguageItem);
}

void TMainForm::LanguageChanged() {
  TProgCfg& cfg = ProgCfg();
  cfg.Language = LanguageList().ActivLanguge();
  // Qt's own buttons and dialogs speak the program's language too.
  SetQtLanguage(ActiveLanguageCode(LanguageList()));
  TGuiMessage refresh;
  refresh.Msg = WM_MDICHILD_REFRESH;
  PostToMdiChildren(*FMdiArea, refresh);
  // The drivers first: the tree's service nodes and the strips show the drivers' texts.
  DevDllList().SetLanguage(cfg.Language, cfg.BuildLanguage);
  // The math plug-ins' descriptions in the recording editor.
  GlobMathEngine().SetLanguage(cfg.Language);
  DeviceList().RetranslateServiceDefs();
  if (FDiscoveryForm) FDiscoveryForm->Retranslate();
  RetranslateStatusFrames();
  Retranslate();
  UpdateCaption();
}

void TMainForm::Retranslate() {
  struct TText {
    QAction* Action;
    const char* Key;
  };
  FileItem->setTitle(QTr("TXT_FileItem"));
  DrzewoItem->setTitle(QTr("TXT_DrzewoItem"));
  DeviceItem->setTitle(QTr("TXT_Device"));
  Window1->setTitle(QTr("TXT_Window1"));
  Help1->setTitle(QTr("TXT_Help1"));
  SelectLanguageItem->setTitle(QTr("TXT_SelectLanguageItem"));
  const TText captions[] = {
      {OpenFileAct, "TXT_FileOpenItem"},       {OpenSettingItem, "TXT_FileOpenSetItem"},
      {OpenEventDefItem, "TXT_OpenEventDefItem"}, {FileSettingsItem, "TXT_FileSettingsItem"},
      {FileExitItem, "TXT_FileExitItem"},       {ServiceModeItem, "TXT_Password"},
      {DevAddAct, "TXT_DeviceAdd"},             {DevSearchAct, "TXT_DeviceSearch"},
      {AddFolderItem, "TXT_AddFolderItem"},     {AddDeviceItem, "TXT_AddDeviceItem"},
      {DelDeviceItem, "TXT_DelDeviceItem"},     {RefreshTreeItem, "TXT_RefreshTreeItem"},
      {LoadHiddenItem, "TXT_LoadHiddenItem"},   {FindDeviceItem, "TXT_FindDeviceItem"},
      {WindowCascadeItem, "TXT_WindowCascadeItem"}, {WindowTileItem, "TXT_WindowTileItem"},
      {WindowTileItem2, "TXT_WindowTileItem2"}, {WindowMinimizeItem, "TXT_WindowMinimizeItem"},
      {HelpAboutItem, "TXT_HelpAboutItem"},     {Pomoc1, "TXT_Pomoc1"},
      {HelpContextItem, "TXT_HelpContextItem"}, {AddFolderAct, "TXT_AddFolderItem"},
      {DeleteAct, "TXT_DelDeviceItem"},         {OpenCfgFile, "TXT_FileOpenSetItem"},
      {OpenDefFileAct, "TXT_OpenEventDefItem"}, {DevClrPickUpAct, "TXT_DeviceClearPickUp"},
  };
  for (const TText& t : captions) t.Action->setText(QTr(t.Key));
  const TText hints[] = {
      {TreeVisibleBtn, "TXT_ToolButton2"},  {MemoVisBtn, "TXT_MemoVisBtn"},   {DevSearchAct, "TXT_DeviceSearch"},
      {ClrPobudzBtn, "TXT_ClrPobudzBtn"},   {Split1Btn, "TXT_Split1Btn"},     {Split2Btn, "TXT_Split2Btn"},
      {Split3Btn, "TXT_Split3Btn"},         {CloseAllBtn, "TXT_CloseAllBtn"}, {CloseAllNoOneBtn, "TXT_CloseAllNoOneBtn"},
      {HelpBtn, "TXT_HelpBtn"},             {ShowDevTypeBtn, "KEY_SHOW_DEV_TYPE_HINT"},
      {ShowDevStrBtn, "KEY_SHOW_DEV_STR_HINT"}, {ShowDevPathBtn, "KEY_SHOW_DEV_PATH_HINT"},
  };
  for (const TText& t : hints) t.Action->setToolTip(QTr(t.Key));
  // The buttons that have no item text of their own are called by their hints.
  for (QAction* a : {TreeVisibleBtn, MemoVisBtn, CloseAllNoOneBtn, ShowDevTypeBtn, ShowDevStrBtn, ShowDevPathBtn})
    a->setText(a->toolTip());
  ReOpenListMenu->setTitle(QTr("TXT_ReopenListItem"));
  ShowChildMenu();
  OpenFileBtn->setToolTip(QTr("TXT_ToolButton1"));
  SetAccessibleLabel(*OpenFileBtn, OpenFileBtn->toolTip());
  SetAccessibleLabel(*FExtMemo->TextBox(), QTr("TXT_MemoVisBtn"));
  SetFileListCaptions(*FFileList);
  SetAccessibleLabel(*FDevTree, QTr("KEY_DEV_TREE"));
  SetAccessibleLabel(*FFileList, QTr("KEY_FILE_LIST"));
  // The boxes of the status bar and the tree's one-letter buttons by what they show.
  SetAccessibleLabel(*FStatusBoxPanel, QTr("KEY_A11Y_DEVICE_STATES"));
  SetSpokenValue(*FStatusBoxPanel, ToQ(StatusBoxesText(FBoxes)));
  for (QAction* a : {ShowDevTypeBtn, ShowDevStrBtn, ShowDevPathBtn})
    if (QWidget* button = TreeToolBar->widgetForAction(a)) SetAccessibleLabel(*button, a->toolTip());
  Otwrz1->setText(tr("&Open"));
  Zamknij1->setText(QTr("TXT_FileExitItem"));
  RefreshNodeTexts();
}

void TMainForm::RefreshNodeTexts() {
  for (TTreeNode* node : FTree.AllNodes())
    if (node->Data) node->Data->UpdateText();
}

void TMainForm::UpdateNodeTexts() {
  for (TTreeNode* node : FTree.AllNodes())
    if (TBaseDiskNode* disk = AsDiskNode(node)) disk->UpdateText();
}

void TMainForm::ShowDevBtnClick() {
  TProgCfg& cfg = ProgCfg();
  cfg.ShowDevType = ShowDevTypeBtn->isChecked();
  cfg.ShowDevStr = ShowDevStrBtn->isChecked();
  cfg.ShowDevPath = ShowDevPathBtn->isChecked();
  UpdateNodeTexts();
}

void TMainForm::ActiveDeviceChanged() {
  TVCLDevice* active = DeviceList().Active();
  std::string name;
  if (active) active->GetName(name);
  ActivDevTxt->setText(ToQ("  " + name + "  "));
  // The list under the label shows the files of the device the label names.
  FFileView->ShowDeviceFiles(active);
  FDevTree->viewport()->update();
}

// ---- panes and layout ------------------------------------------------------------------

void TMainForm::TreeVisibleBtnClick() { FLeftPanel->setVisible(TreeVisibleBtn->isChecked()); }

void TMainForm::MemoVisBtnClick() { FExtMemo->setVisible(MemoVisBtn->isChecked()); }

void TMainForm::LoadLayout(TExtIniFile& Ini) {
  TProgCfg& cfg = ProgCfg();
  {
    // The buttons follow the settings; their handler (which stores all three from the
    // buttons) must not run halfway.
    const QSignalBlocker type(ShowDevTypeBtn), str(ShowDevStrBtn), path(ShowDevPathBtn);
    ShowDevTypeBtn->setChecked(cfg.ShowDevType);
    ShowDevStrBtn->setChecked(cfg.ShowDevStr);
    ShowDevPathBtn->setChecked(cfg.ShowDevPath);
  }
  if (cfg.LoadDevListFromIni) {
    // Into the data folder the tree is built from next (a tree shown keeps its own).
    if (FTree.RootCount() == 0) FTree.SetDataFolder(cfg.GetWorkDir());
    FMainTree.ImportIniDeviceList(Ini);
    cfg.LoadDevListFromIni = false;
  }
  const bool shown = isVisible();
  int memo = Ini.ReadInteger(kLayout, "MemoHeight", FMemoHeight);
  int leftWidth = Ini.ReadInteger(kLayout, "LeftWidth", FLeftWidth);
  FTreeHeight = std::max(0, Ini.ReadInteger(kLayout, "DevTreeHeight", FTreeHeight));
  FStatusFrameHeight =
      std::max(kStripRowHeight, Ini.ReadInteger(kLayout, "StatusFrameHeight", FStatusFrameHeight));
  UpdateStatusFrameArea();
  SetPaneSizes(std::max(0, memo), std::max(0, leftWidth));
  std::vector<int> widths;
  QHeaderView* header = FFileList->header();
  for (int i = 0; i < header->count(); ++i) widths.push_back(header->sectionSize(i));
  Ini.ReadListViewColWidths(kLayout, "FileListView", widths);
  for (int i = 0; i < header->count() && i < static_cast<int>(widths.size()); ++i) header->resizeSection(i, widths[static_cast<size_t>(i)]);
  TreeVisibleBtn->setChecked(Ini.ReadBool(kLayout, "LeftPanelVisible", TreeVisibleBtn->isChecked()));
  MemoVisBtn->setChecked(Ini.ReadBool(kLayout, "MemoVisible", MemoVisBtn->isChecked()));
  // The splitter places the pane; the buttons say whether the panes show.
  TreeVisibleBtnClick();
  MemoVisBtnClick();
  // The panes just shown or hidden make the splitters share out their space again:
  // the stored sizes go on once that layout is done.
  if (shown) QMetaObject::invokeMethod(this, [this] { ApplyPaneSizes(); }, Qt::QueuedConnection);
  ShowWorkDir(cfg.GetWorkDir());
  LoadFrame(Ini);
}

void TMainForm::LoadFrame(TExtIniFile& Ini) {
  const QRect saved(Ini.ReadInteger(kLayout, "WinLeft", 0), Ini.ReadInteger(kLayout, "WinTop", 0),
                    Ini.ReadInteger(kLayout, "WinWidth", 0), Ini.ReadInteger(kLayout, "WinHeight", 0));
  if (UsableFrameSize(saved.width(), saved.height())) {
    // The screen the frame was left on, when it is still there; else the window's own.
    QScreen* screen = QGuiApplication::screenAt(saved.center());
    if (!screen) screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // The frame (title bar, borders) stays inside the area too.
    const QRect outer = frameGeometry(), inner = geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    if (screen) setGeometry(MainWindowSavedGeometry(screen->availableGeometry().marginsRemoved(frame), saved));
  }
  if (Ini.ReadBool(kLayout, "WinMaximized", false)) setWindowState(windowState() | Qt::WindowMaximized);
}

QRect MainWindowStartGeometry(const QRect& Available) {
  // Most of the screen, centred: the tree, its file view and a recording side by side.
  const QSize size(Available.width() * 9 / 10, Available.height() * 9 / 10);
  return PlaceWindow(Available, QRect(Available.center() - QPoint(size.width() / 2, size.height() / 2), size), true, {},
                     std::nullopt, 0);
}

QRect MainWindowSavedGeometry(const QRect& Available, const QRect& Saved) {
  // Where it was left, when that still shows whole; else within the area, no larger.
  return PlaceWindow(Available, Saved, true, {}, std::nullopt, 0);
}

void TMainForm::SetPaneSizes(int MemoHeight, int LeftWidth) {
  FMemoHeight = MemoHeight;
  FLeftWidth = LeftWidth;
  if (isVisible()) ApplyPaneSizes();
}

void TMainForm::ApplyPaneSizes() {
  // Splitters take sizes only once they are laid out: hidden, they keep them for then.
  // The pane takes at most a third of the height: a height kept from a larger screen
  // leaves the tree its rows on a smaller one (the kept height stays for a larger one).
  // On a short window the pane and the strips give way to the windows, and beside a
  // wide file view the windows keep half the width.
  int total = FVertSplitter->height();
  const int memo = PaneShare(std::min(FMemoHeight, total / 3), total, FExtMemo->minimumHeight());
  FVertSplitter->setSizes({std::max(1, total - memo), memo});
  total = FHorzSplitter->width();
  const int left = std::min(FLeftWidth, std::max(FLeftPanel->minimumWidth(), total / 2));
  FHorzSplitter->setSizes({left, std::max(1, total - left)});
  total = FSplitter1->height();
  FSplitter1->setSizes({FTreeHeight, std::max(1, total - FTreeHeight)});
  ApplyStripAreaSize();
}

void TMainForm::ApplyStripAreaSize() {
  const int total = FRightSplitter->height();
  const int least = StripAreaFirstHeight(0, style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  const int strips = PaneShare(FStatusFrameHeight, total, least);
  FRightSplitter->setSizes({strips, std::max(1, total - strips)});
}

int StripAreaFirstHeight(int ScreenHeight, int ScrollBar) {
  // The strips of a usual station's devices where the screen has room for them (a third
  // of it), fewer on a small screen, one at the least; a scroll bar under them.
  const int rows = std::clamp((ScreenHeight / 3 - 4 - ScrollBar) / kStripRowHeight, 1, kStripRows);
  return rows * kStripRowHeight + 4 + ScrollBar;
}

void TMainForm::UpdateStatusFrameArea() {
  // The area stands while strips come with every connection, so the first one does not
  // push the windows down; without that setting it shows while a strip is shown.
  // Without a device it takes no room.
  const bool shown = (ProgCfg().ShowStatusFrame && DeviceList().Count() > 0) || FStripBar->BandCount() > 0;
  if (shown == !FStatusFrameArea->isHidden()) return;
  FStatusFrameArea->setVisible(shown);
  if (shown && isVisible()) ApplyStripAreaSize();
}

void TMainForm::SaveLayout(TExtIniFile& Ini) {
  Ini.WriteInteger(kLayout, "MemoHeight", FMemoHeight);
  Ini.WriteInteger(kLayout, "LeftWidth", FLeftWidth);
  Ini.WriteInteger(kLayout, "DevTreeHeight", FTreeHeight);
  Ini.WriteInteger(kLayout, "StatusFrameHeight", FStatusFrameHeight);
  std::vector<int> widths;
  QHeaderView* header = FFileList->header();
  for (int i = 0; i < header->count(); ++i) widths.push_back(header->sectionSize(i));
  Ini.WriteListViewColWidths(kLayout, "FileListView", widths);
  Ini.WriteBool(kLayout, "LeftPanelVisible", TreeVisibleBtn->isChecked());
  Ini.WriteBool(kLayout, "MemoVisible", MemoVisBtn->isChecked());
  // The frame of the normal state, also when the window is maximised or minimised.
  const QRect frame = normalGeometry().isValid() ? normalGeometry() : geometry();
  Ini.WriteInteger(kLayout, "WinLeft", frame.x());
  Ini.WriteInteger(kLayout, "WinTop", frame.y());
  Ini.WriteInteger(kLayout, "WinWidth", frame.width());
  Ini.WriteInteger(kLayout, "WinHeight", frame.height());
  Ini.WriteBool(kLayout, "WinMaximized", windowState().testFlag(Qt::WindowMaximized));
}

void TMainForm::FileListColumnClick(int Column) {
  FSortDescending = Column == FSortColumn ? !FSortDescending : false;
  FSortColumn = Column;
  if (OnFileListSort) OnFileListSort(FSortColumn, FSortDescending);
}

// ---- settings dialog -------------------------------------------------------------------

bool TMainForm::ShowSettingsDialog(int PageIndex) {
  TUstProgDlg dialog(this);
  dialog.OnApply = [this](TUstProgDlg& d) { ApplySettings(d); };
  dialog.OnHelp = [this](int context) { ShowHelpContext(context); };
  if (PageIndex != -1) dialog.PageControl->setCurrentIndex(PageIndex);
  dialog.LoadFrom(ProgCfg());
  if (DialogService().ShowModal(dialog) != QDialog::Accepted) return false;
  ApplySettings(dialog);
  return true;
}

void TMainForm::ApplySettings(TUstProgDlg& Dialog) {
  TProgCfg& cfg = ProgCfg();
  Dialog.SaveTo(cfg);
  // The data folder is made now that the values are taken.
  cfg.SetWorkDir(cfg.GetWorkDir());
  cfg.Save();
  FTrayIcon->setVisible(cfg.SysTray);
  FMinimizeToTray = cfg.SysTray;
  // The older viewer takes the chart settings again.
  for (QMdiSubWindow* sub : FMdiArea->subWindowList())
    if (TSmartMDIChildForm* child = SmartChild(sub)) ApplyWindowSettings(*child);
  auto fonts = std::make_shared<const TAppFont>(cfg.Fonts);
  for (uint32_t msg : {WM_MDICHILD_SETFONT, WM_APP_FONT}) {
    TGuiMessage m;
    m.Msg = msg;
    m.Object = TAppFontPtr(fonts);
    PostToMdiChildren(*FMdiArea, m);
  }
  ApplyStatusFrameFonts();  // the devices' status strips take the fonts and lay out anew
  UpdateStatusFrameArea();
  ApplyAppFontByKind(*FLeftPanel, cfg.Fonts);
  ShowTreeFolder();
}

void TMainForm::ShowTreeFolder() {
  // The tree and its devices stay in the folder they were loaded from: a new working
  // folder is loaded at the next start, and the panel names the folder acted on.
  const std::string shown = FTree.DataFolder().empty() ? ProgCfg().GetWorkDir() : FTree.DataFolder();
  ShowWorkDir(shown);
  const std::string chosen = ProgCfg().GetWorkDir();
  if (chosen != shown && chosen != FWorkDirSaid) {
    AddText(PaneLine(TSeverity::Warning, chosen, Tr("TXT_WorkDirNextStart") + ": " + shown));
    FExtMemo->show();  // the answer to what the user just did
  }
  FWorkDirSaid = chosen == shown ? std::string() : chosen;
}

// ---- tree ------------------------------------------------------------------------------

TTreeNode* TMainForm::GetSelectedDiskNode() const {
  TTreeNode* node = FDevTree->Selected();
  if (IsDiskNode(node)) return node;
  if (node && IsDiskNode(node->Parent())) return node->Parent();
  return nullptr;
}

TTreeNode* TMainForm::NewNodeParent() const {
  TTreeNode* node = FDevTree->Selected();
  return IsDeviceNode(node) ? node->Parent() : node;
}

void TMainForm::UpdateActions() {
  TTreeNode* sel = FDevTree->Selected();
  const bool disk = IsDeviceNode(sel) || IsFolderNode(sel);
  AddFolderAct->setEnabled(disk || !sel);
  DevAddAct->setEnabled(disk);
  DeleteAct->setEnabled(disk);
  // The device menu lists the selected node's commands: without one it has nothing.
  DeviceItem->menuAction()->setEnabled(GetSelectedDiskNode() != nullptr);
}

void TMainForm::AddFolderActExecute() {
  UpdateActions();
  if (!AddFolderAct->isEnabled()) return;
  TTreeNode* parent = NewNodeParent();
  TdlgInputFolderNameForm form(this);
  if (DialogService().ShowModal(form) != QDialog::Accepted) return;
  const std::string name = form.GetFolderName();
  if (name.empty()) return;
  if (FMainTree.FindChildByName(parent, name)) {
    DialogService().MessageDlg(Tr("TXT_FolderExist") + " \"" + name + "\"", Tr("KEY_NEW_FOLDER"), mtWarning, mbOK);
    return;
  }
  const std::string path = FMainTree.GetNodeFolder(parent) + name;
  if (!FMainTree.CreateFolderIni(path, TMainTree::fkFactory)) {
    DialogService().MessageDlg(Tr("TXT_CantCreate") + " \"" + path + "\"", Tr("KEY_NEW_FOLDER"), mtError, mbOK);
    return;
  }
  TFolderNode* folder = TFolderNode::Create(FTree, *this, name, parent);
  folder->LoadOrCreateIni();
  folder->SaveToIni();  // its place after the last sibling
  folder->UpdateText();
  ExpandFolders(parent);
  FDevTree->RefreshImages();
  SelectNewNode(folder->GetTreeNode());
}

void TMainForm::SelectNewNode(TTreeNode* Node) {
  // The keyboard goes on from what was just made.
  QTreeWidgetItem* item = Node ? FDevTree->ItemOf(Node) : nullptr;
  if (!item) return;
  FDevTree->setCurrentItem(item);
  FDevTree->scrollToItem(item);
  FDevTree->setFocus(Qt::OtherFocusReason);
}

void TMainForm::ExpandFolders(TTreeNode* Node) {
  for (; Node; Node = Node->Parent()) Node->SetExpanded(true);
}

void TMainForm::DevAddActExecute() {
  UpdateActions();
  if (!DevAddAct->isEnabled()) return;
  TTreeNode* parent = NewNodeParent();
  std::vector<std::string> siblings;
  for (TTreeNode* child : FTree.Children(parent))
    if (TBaseDiskNode* disk = AsDiskNode(child)) siblings.push_back(disk->GetName());
  TDevInfo info;
  if (!ExecuteAddDevForm(DevDllList(), FMainTree.GetNodeFolder(parent), siblings, info.DevType, info.Name, this)) return;
  // The new device shows: its folders open.
  TTreeNode* node = FMainTree.AddDevice(parent, info);
  if (node) ExpandFolders(parent);
  FDevTree->RefreshImages();
  RefreshDeviceStates();
  SelectNewNode(node);
  // The driver's default connection is nobody's device: its parameters are asked at
  // once, by the dialog of the device's own "connection parameters".
  if (TVCLDevice* device = DeviceOf(node))
    for (size_t i = 0; i < device->JobNodes().Count(); ++i)
      if (auto* edit = device->JobNodes().GetItem(i)->Actions.FindByClass<TDevActionEditConnect>()) {
        edit->Execute(device->JobNodes().GetItem(i));
        break;
      }
}

void TMainForm::DeleteActExecute() {
  // A device node asks its own question, as its menu's delete does.
  if (TBaseDiskNode* disk = AsDiskNode(FDevTree->Selected())) disk->ConfirmDelete();
}

void TMainForm::RefreshTreeItemClick() {
  FMainTree.RemoveHiddenNodes(FMainTree.FirstChild(nullptr));
  FMainTree.LoadTree(LoadHiddenItem->isChecked());
  // The devices' file lists list what is on disk again, recordings put back meanwhile too.
  for (size_t i = 0; i < DeviceList().Count(); ++i) DeviceList().GetItem(i)->RefreshFileList();
  FDevTree->RefreshImages();
}

void TMainForm::LoadHiddenItemClick() {
  // The item's check mark was toggled by the click.
  if (LoadHiddenItem->isChecked()) FMainTree.LoadTree(true);
  else FMainTree.RemoveHiddenNodes(FMainTree.FirstChild(nullptr));
  FDevTree->RefreshImages();
  RefreshDeviceStates();
}

void TMainForm::DevTreeClick() {
  if (TVCLDevice* device = DeviceOf(FDevTree->Selected())) device->Activate();
  FDevTree->viewport()->update();
}

void TMainForm::DevTreeChange() {
  // A device's node or one of its command nodes makes that device the active one, so the
  // label and the file list follow the keyboard as they follow a click; another node
  // (a folder) leaves the active device, which the label names, and its files shown.
  UpdateActions();  // the delete key serves what the selection allows
  TVCLDevice* device = TMainFileView::DeviceOf(FDevTree->Selected());
  if (device && !device->IsActive()) device->Activate();
  else ActiveDeviceChanged();
}

void TMainForm::DevTreeDblClick() {
  TTreeNode* node = FDevTree->Selected();
  if (!node || !node->Data) return;
  auto* job = dynamic_cast<TJobNode*>(node->Data);
  if (!job) return;
  TVCLDevice& device = job->Device();
  if (!dynamic_cast<TDevNodeConnect*>(job) && !device.GetOnLine() && device.ConfirmOnline) {
    if (DialogService().MessageDlg(Tr("KEY_CONFIRM_SWITCH_ONLINE"), Tr("KEY_CONFIRM_CONNECT_TITLE"), mtConfirmation,
                                   mbYesNo) == mrYes) {
      const int32_t result = device.DevThread().OpenSync();
      std::string name;
      device.GetName(name);
      AddLevelLine(FormatText(Tr(result != 0 ? "KEY_CONNECT_FAILED" : "KEY_CONNECT_PASSED"),
                              {name, device.Description().ConnStr}),
                   1);
    }
    device.ConfirmOnline = false;
  }
  job->Execute();
}

bool TMainForm::CanDrop(TTreeNode* Target, int Hit) {
  TMainTree::TDropMode mode;
  return FMainTree.CanDropNode(FDevTree->Selected(), Target, static_cast<TMainTree::TDropHit>(Hit), mode);
}

void TMainForm::DropNode(TTreeNode* Target, int Hit) {
  TTreeNode* dragged = FDevTree->Selected();
  TMainTree::TDropMode mode;
  if (!dragged || !FMainTree.CanDropNode(dragged, Target, static_cast<TMainTree::TDropHit>(Hit), mode)) return;
  std::string error;
  if (!FMainTree.DropNode(dragged, Target, mode, error))
    DialogService().MessageDlg(error, Tr("KEY_MOVE_FILE"), mtError, mbOK);
  FDevTree->setCurrentItem(FDevTree->ItemOf(dragged));
  OrderStatusFrames(*FStripBar);  // the strips follow the tree
  // Every device looks for its files in its folder again.
  PostMessageTo(DeviceList().Handle(), WM_DEVLIST_RELOAD, 0, 0);
  RefreshDeviceStates();
}

// ---- device menu -----------------------------------------------------------------------

void TMainForm::DeviceItemClick() {
  AtDeviceItem->clear();
  for (QAction* a : DeviceItem->actions())
    if (a->property("tagged").toBool()) delete a;
  TTreeNode* node = GetSelectedDiskNode();
  // Without a selected node the item has nothing to name; a node without commands of its
  // own keeps its name but cannot open an empty list.
  AtDeviceItem->menuAction()->setVisible(node != nullptr);
  if (!node) return;
  AtDeviceItem->setTitle(MenuData("@ " + node->Data->GetCaption()));
  TDevTreeView::FillNodeMenu(*node->Data, *AtDeviceItem);
  AtDeviceItem->setEnabled(!AtDeviceItem->isEmpty());
  if (TVCLDevice* device = DeviceOf(node)) {
    TJobNodeList& jobs = device->JobNodes();
    for (size_t i = 0; i < jobs.Count(); ++i) {
      TJobNode* job = jobs.GetItem(i);
      QMenu* sub = new QMenu(MenuData(job->GetCaption()), DeviceItem);
      sub->menuAction()->setProperty("tagged", true);
      sub->setEnabled(job->HasActions());
      TDevTreeView::FillNodeMenu(*job, *sub);
      DeviceItem->addMenu(sub);
    }
  }
  // The device's and its driver's items carry no Alt keys of their own.
  AssignMnemonics(*DeviceItem);
}

// ---- discovery -------------------------------------------------------------------------

void TMainForm::SetDiscoveryTarget(uint32_t Address, uint16_t DevicePort, uint16_t LocalPort) {
  FUdpNotifier.reset();
  FUdp = std::make_unique<TBeckUdp>(DevicePort, LocalPort);
  FDiscoveryAddress = Address;
  FUdp->OnReply = [this](TBeckUdp&, const std::string& ip, const std::string& text, uint16_t port) {
    UdpReceive(ip, text, port);
  };
  FUdp->OnFound = [this](TBeckUdp&, const std::string& ip, const std::string& type, const std::string& id) {
    UdpDeviceFound(ip, type, id);
  };
  FUdp->OnEnd = [this](TBeckUdp&) {
    DiscoveryEnded();
    // The socket is closed: its notifier goes after this call.
    QMetaObject::invokeMethod(this, [this] { if (!FUdp->IsReplyWindowOpen()) FUdpNotifier.reset(); }, Qt::QueuedConnection);
  };
}

TDiscoveryForm& TMainForm::DiscoveryWindow() {
  if (!FDiscoveryForm) {
    FDiscoveryForm = new TDiscoveryForm(this);
    FDiscoveryForm->OnAct = [this](int Row) { ActOnFoundDevice(Row); };
  }
  return *FDiscoveryForm;
}

void TMainForm::DevSearchActExecute() {
  FUdpNotifier.reset();
  // One window for the search's answers, however many come.
  FReplies.Clear();
  TDiscoveryForm& window = DiscoveryWindow();
  window.Start();
  window.show();
  window.raise();
  FUdp->SendFind(FDiscoveryAddress);
  // Another program (maybe another user's) holds the port the devices answer to: said,
  // never left waiting for answers that go to that program.
  if (const std::string& problem = FUdp->ListenProblem(); !problem.empty()) {
    const std::string text = Tr("TXT_NetScanNoListen") + " (" + problem + ")";
    AddText(PaneLine(TSeverity::Error, Tr("TXT_NetScan") + ": " + text));
    window.Finish(text);
    return;
  }
  if (FUdp->Socket() < 0) {
    DiscoveryEnded();
    return;
  }
  // Replies are read when they arrive; the idle refresh ends the reply window.
  FUdpNotifier = std::make_unique<QSocketNotifier>(FUdp->Socket(), QSocketNotifier::Read);
  connect(FUdpNotifier.get(), &QSocketNotifier::activated, this, [this] { FUdp->ProcessEvents(0); });
  ScheduleIdleRefresh();
}

void TMainForm::UdpReceive(const std::string&, const std::string&, uint16_t) {
  // Counted for the search's summary; a device's answer is said in words when it is
  // found, never as the protocol's text.
  FReplies.TakeDatagram();
}

void TMainForm::UdpDeviceFound(const std::string& IP, const std::string& DevType, const std::string& Id) {
  const TFoundDevice found{IP, DevType, Id};
  // Each device once, and a bounded number of them.
  if (!FReplies.Add(found)) return;
  AddText(PaneLine(TSeverity::Normal, FormatText(Tr("TXT_NetScanAnswer"), {DevType, Id, IP})));
  const TFoundVerdict verdict = JudgeFoundDevice(found);
  // An identifier names a folder: one that is not a plain name makes nothing.
  if (verdict.Kind == TFoundKind::BadId) AddText(PaneLine(TSeverity::Warning, IP + ": " + verdict.Text));
  DiscoveryWindow().AddDevice(found, verdict);
}

void TMainForm::DiscoveryEnded() {
  const std::string summary = FReplies.Summary();
  AddText(PaneLine(TSeverity::Normal, Tr("TXT_NetScan") + ": " + summary));
  if (FDiscoveryForm) FDiscoveryForm->Finish(summary);
}

void TMainForm::ActOnFoundDevice(int Row) {
  const auto& devices = FReplies.Devices();
  if (Row < 0 || Row >= static_cast<int>(devices.size())) return;
  const TFoundDevice& found = devices[static_cast<size_t>(Row)];
  // Judged again: the tree may have changed since the answer came.
  const TFoundVerdict verdict = JudgeFoundDevice(found);
  if (verdict.Kind == TFoundKind::Add) {
    FMainTree.AddDevice(nullptr, FoundDeviceInfo(found));
    FDevTree->RefreshImages();
    RefreshDeviceStates();
  } else if (verdict.Kind == TFoundKind::Connect) {
    // Connected as the tree's command connects: kept on line, so the status poll and the
    // scan follow it.
    verdict.Device->SetOnLine(true);
  }
  DiscoveryWindow().SetVerdict(Row, JudgeFoundDevice(found));
}

// ---- state display ---------------------------------------------------------------------

QRect TMainForm::GetStatusBoxRect(int K) const {
  const double w = (FStatusBoxPanel->width() - 4) / 8.0;
  const int left = 2 + static_cast<int>(std::lround(K * w)) + static_cast<int>(std::lround(0.1 * w));
  const int right = left + static_cast<int>(std::lround(0.8 * w));
  const int bottom = FStatusBoxPanel->height() - 4;
  return QRect(QPoint(left, 6), QPoint(right - 1, bottom - 1));
}

void TMainForm::StatusBoxMouseMove(const QPoint& Pos) {
  int found = -1;
  for (int k = 0; k < kStatusBoxCount; ++k)
    if (GetStatusBoxRect(k).contains(Pos)) found = k;
  std::string name;
  // The devices are looked up again: one may have gone since the boxes were drawn.
  std::vector<TVCLDevice*> devices = BoxDevices(FTree);
  if (found >= 0 && found < static_cast<int>(devices.size())) devices[static_cast<size_t>(found)]->GetName(name);
  FStatusPanels[1]->setText(ToQ(name));
}

void TMainForm::ShowStatusBoxes(const TStatusBoxes& Boxes) {
  // Every refresh asks (one follows each key the user releases): the strip is drawn again
  // only when what it shows changed.
  if (Boxes != FBoxes) {
    FBoxes = Boxes;
    FStatusBoxPanel->update();
  }
  SetSpokenValue(*FStatusBoxPanel, ToQ(StatusBoxesText(FBoxes)));
}

void TMainForm::RefreshDeviceStates() {
  RefreshDeviceView();
  DeviceList().UpdateBusyState();
}

void TMainForm::RefreshDeviceView() {
  ShowStatusBoxes(CollectStatusBoxes(FTree));
  UpdateStatusFrameArea();  // a first device added, the last one deleted
  if (FDevTree->RefreshVisibleImages()) FDevTree->viewport()->update();
}

void TMainForm::ScheduleIdleRefresh() {
  // Before the first activation there is no tree to show; a refresh already due stays.
  if (FFirstActivation || FIdleTimer.Enabled()) return;
  FIdleTimer.SetInterval(kSettleMs);
  FIdleTimer.SetEnabled(true);
}

void TMainForm::IdleRefresh() {
  FIdleTimer.SetEnabled(false);
  // The boxes and the rows on screen, whatever the size of the fleet; each device feeds
  // its own busy lamp as its worker's state changes.
  RefreshDeviceView();
  UpdateActions();
  const bool replies = FUdp && FUdp->IsReplyWindowOpen();
  if (replies) FUdp->ProcessEvents(0);
  // Only a box's progress moves without its device telling: a lamp that lights or goes
  // out, a connection made or lost, is told (WM_APP_DEVSTATE). A fleet waiting for answers
  // that do not come is not looked at five times a second.
  bool moving = replies;
  for (const TStatusBox& box : FBoxes) moving = moving || (box.Device && box.Busy && box.Connected);
  if (!moving) return;
  FIdleTimer.SetInterval(kIdleMs);
  FIdleTimer.SetEnabled(true);
}

// ---- windows ---------------------------------------------------------------------------

void TMainForm::CascadeWindows() { FMdiArea->cascadeSubWindows(); }

void TMainForm::TileWindows(bool Horizontal) {
  QList<QMdiSubWindow*> subs;
  for (QMdiSubWindow* sub : FMdiArea->subWindowList(QMdiArea::StackingOrder))
    if (!sub->isHidden() && !sub->isMinimized()) subs.push_back(sub);
  if (subs.isEmpty()) return;
  const QRect area = FMdiArea->viewport()->rect();
  const int n = static_cast<int>(subs.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* sub = subs[n - 1 - i];  // the active one first
    if (sub->isMaximized()) sub->showNormal();
    if (Horizontal) {
      const int top = area.height() * i / n, bottom = area.height() * (i + 1) / n;
      sub->setGeometry(0, top, area.width(), bottom - top);
    } else {
      const int left = area.width() * i / n, right = area.width() * (i + 1) / n;
      sub->setGeometry(left, 0, right - left, area.height());
    }
  }
}

bool TMainForm::CloseWindows(bool KeepActive) {
  // From the last index (the bottom of the stacking order) to the first, the active; the
  // first window that refuses to close stops the rest.
  QList<QMdiSubWindow*> subs = FMdiArea->subWindowList(QMdiArea::StackingOrder);
  if (KeepActive && !subs.isEmpty()) subs.removeLast();
  for (QMdiSubWindow* sub : subs)
    if (!sub->close()) return false;
  return true;
}

// ---- opening files -------------------------------------------------------------------

void TMainForm::OpenFileActExecute() {
  TFileDialogRequest request;
  request.MultiSelect = true;
  const std::string last = ProgCfg().ReopenList.GetLastFile();
  std::error_code ec;
  if (!last.empty() && fs::exists(last, ec)) request.FileName = last;
  request.DefaultExt = "cfg";
  // The parsers' filter, its "all files" entry in the program's language.
  request.Filter = GetFileParserFilterAllFirst();
  const std::string all = "Wszystkie pliki|";
  if (request.Filter.rfind(all, 0) == 0) request.Filter = Tr("TXT_PlikWszyst") + request.Filter.substr(all.size() - 1);
  request.FilterIndex = LastParser + 2;
  if (!DialogService().OpenFile(request)) return;
  LastParser = request.FilterIndex - 2;
  std::vector<std::string> files = request.FileNames;
  if (files.empty()) files.push_back(request.FileName);
  for (const std::string& f : files) OpenRecording(f, LastParser);
}

void TMainForm::OpenCfgFileExecute() {
  TFileDialogRequest request;
  request.Title = FromQ(OpenSettingItem->text().remove('&'));
  request.Filter = Tr("TXT_PlikKonfig") + "|*.set|" + Tr("TXT_PlikWszyst") + "|*.*";
  if (DialogService().OpenFile(request)) OpenSettingsFile(request.FileName);
}

void TMainForm::OpenDefFileActExecute() {
  TFileDialogRequest request;
  request.Title = FromQ(OpenEventDefItem->text().remove('&'));
  request.Filter = Tr("TXT_PlikEvDef") + "|*.evd|" + Tr("TXT_PlikWszyst") + "|*.*";
  if (DialogService().OpenFile(request)) OpenEventDefinitions(request.FileName);
}

void TMainForm::ReOpenListMenuPopup() {
  ReOpenListMenu->clear();
  const TReopenList& list = ProgCfg().ReopenList;
  for (const TReopenList::MenuEntry& e : list.MenuEntries()) {
    const std::string file = list.Item(e.Tag).FileName;
    connect(ReOpenListMenu->addAction(MenuData(e.Caption)), &QAction::triggered, this,
            [this, file] { OpenRecording(file, -1); });
  }
}

bool TMainForm::BringOpenWindowToFront(TWindowKind Kind, const std::string& FileName) {
  const TWindowKindDef* def = FindWindowKind(Kind);
  if (!def || !def->ShownFile) return false;
  for (QMdiSubWindow* sub : FMdiArea->subWindowList()) {
    std::string shown;
    if (TSmartMDIChildForm* child = SmartChild(sub); child && def->ShownFile(*child, shown) && shown == FileName) {
      if (sub->isMinimized()) sub->showNormal();
      FMdiArea->setActiveSubWindow(sub);
      return true;
    }
  }
  return false;
}

TSmartMDIChildForm* TMainForm::OpenInNewWindow(TWindowKind Kind, const std::string& FileName, int ParserIndex) {
  const TWindowKindDef* def = FindWindowKind(Kind);
  if (!def) {
    AddText(PaneErrorLine(FileName, LangText("MainUnit", "TXT_NoWindow")));
    return nullptr;
  }
  TSmartMDIChildForm* child = def->Create(this);
  child->OnMsgOut = [this](const std::string& text) { MsgOut(text); };
  AddMdiChild(*this, child, [&] { def->Open(*child, FileName, ParserIndex); });
  return child;
}

bool TMainForm::OpenRecording(const std::string& FileName, int ParserIndex) {
  // Shown already, in the viewer chosen now or in the other one, chosen before.
  for (TWindowKind kind : {TWindowKind::Viewer2, TWindowKind::Viewer1})
    if (BringOpenWindowToFront(kind, FileName)) return true;
  ProgCfg().ReopenList.AddFile(FileName);
  return OpenInNewWindow(ProgCfg().QvViewer ? TWindowKind::Viewer2 : TWindowKind::Viewer1, FileName, ParserIndex);
}

namespace {
// The local files a drag carries.
std::vector<std::string> DraggedFiles(const QMimeData* Data) {
  std::vector<std::string> files;
  if (Data && Data->hasUrls())
    for (const QUrl& url : Data->urls())
      if (url.isLocalFile()) files.push_back(FromQ(url.toLocalFile()));
  return files;
}
}  // namespace

void TMainForm::dragEnterEvent(QDragEnterEvent* Event) {
  if (!DraggedFiles(Event->mimeData()).empty()) Event->acceptProposedAction();
}

void TMainForm::dragMoveEvent(QDragMoveEvent* Event) {
  if (!DraggedFiles(Event->mimeData()).empty()) Event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* Event) {
  const std::vector<std::string> files = DraggedFiles(Event->mimeData());
  if (files.empty()) return;
  Event->acceptProposedAction();
  // After the drop has ended: the viewer may ask questions, the desktop's drag must not wait.
  QTimer::singleShot(0, this, [this, files] { OpenDroppedFiles(files); });
}

void TMainForm::OpenDroppedFiles(const std::vector<std::string>& Files) {
  const TDroppedFiles sorted = SortDroppedFiles(Files, RecordingMasks());
  for (const std::string& file : sorted.Recordings) OpenRecording(file, -1);
  if (sorted.Refused.empty()) return;
  std::string names;
  for (const std::string& file : sorted.Refused) names += "\n" + file;
  DialogService().MessageDlg(Tr("TXT_NotRecording") + ":" + names, "", mtWarning, mbOK);
}

bool TMainForm::ListenForLaterStarts(TSingleInstance& Instance) {
  return Instance.Listen(
      [this] {
        TGuiMessage m;
        m.Msg = WM_APP_ACTIVATE;
        return MessageTarget().Perform(m);
      },
      [this](const std::string& file) {
        // From the event loop: the viewer may ask questions, the socket must not wait.
        QTimer::singleShot(0, this, [this, file] {
          Otwrz1Click();
          OpenRecording(file, -1);
        });
      });
}

bool TMainForm::OpenSettingsFile(const std::string& FileName) {
  if (BringOpenWindowToFront(TWindowKind::CfgEditor, FileName)) return true;
  return OpenInNewWindow(TWindowKind::CfgEditor, FileName, -1);
}

bool TMainForm::OpenEventDefinitions(const std::string& FileName) {
  return OpenInNewWindow(TWindowKind::EvDefinitions, FileName, -1);
}

void InitMainForm() {
  // The main window's captions, hints and messages (one group for the whole unit).
  static constexpr TLangText kTexts[] = {
      {"TXT_NoWindow", "Ten program nie ma okna, które otworzy plik"},
      {"TXT_NotRecording", "To nie jest plik rejestracji"},
      {"TXT_NoSettingsFolder", "Program działa bez pliku ustawień i bez logu (nic nie zostanie zapisane):"},
      {"TXT_NoInstanceLock", "Program nie rozpozna swojego drugiego uruchomienia:"},
      {"TXT_FileItem", "&Plik"},
      {"TXT_FileOpenItem", "&Otwórz"},
      {"TXT_ReopenListItem", "O&statnio otwierane"},
      {"TXT_ChildMenu", "&Akcje"},
      {"TXT_FileOpenSetItem", "Otwórz plik &nastaw"},
      {"TXT_OpenEventDefItem", "Otwórz plik &definicji"},
      {"TXT_FileSettingsItem", "&Ustawienia programu"},
      {"TXT_FileExitItem", "&Wyjście"},
      {"TXT_SelectLanguageItem", "Wybierz &język"},
      {"TXT_Password", "&Tryb serwisowy"},
      {"TXT_Device", "&Urządzenie"},
      {"TXT_DeviceAdd", "Dodaj urządzenie"},
      {"TXT_DeviceSearch", "Wyszukaj urządzenie"},
      {"TXT_DrzewoItem", "&Drzewo"},
      {"TXT_AddFolderItem", "Dodaj &folder"},
      {"TXT_AddDeviceItem", "&Dodaj urządzenie"},
      {"TXT_DelDeviceItem", "&Usuń"},
      {"TXT_RefreshTreeItem", "&Odśwież drzewo urządzeń"},
      {"TXT_LoadHiddenItem", "&Pokaż ukryte foldery i urządzenia"},
      {"TXT_FindDeviceItem", "&Wyszukaj urządzenia"},
      {"TXT_Window1", "&Okno"},
      {"TXT_WindowCascadeItem", "&Kaskada"},
      {"TXT_WindowTileItem", "Podziel &poziomo"},
      {"TXT_WindowTileItem2", "Podziel p&ionowo"},
      {"TXT_WindowMinimizeItem", "&Zamknij wszystkie"},
      {"TXT_Help1", "Pomo&c"},
      {"TXT_HelpAboutItem", "&O programie"},
      {"TXT_Pomoc1", "&Pomoc"},
      {"TXT_HelpContextItem", "Pomoc &kontekstowa"},
      {"TXT_ToolButton2", "Okno urządzeń"},
      {"TXT_MemoVisBtn", "Okno komunikatów"},
      {"TXT_ToolButton1", "Otwórz rejestrację z dysku"},
      {"TXT_ClrPobudzBtn", "Skasuj sygnalizację pobudzenia we wszystkich rejestratorach"},
      {"TXT_Split1Btn", "Kaskada okien"},
      {"TXT_Split2Btn", "Podziel poziomo"},
      {"TXT_Split3Btn", "Podziel pionowo"},
      {"TXT_CloseAllBtn", "Zamknij wszystkie okna"},
      {"TXT_CloseAllNoOneBtn", "Zamknij wszystkie okna bez aktywnego"},
      {"TXT_HelpBtn", "Pomoc kontekstowa"},
      {"KEY_FILE_ID", "ID"},
      {"KEY_FILE_NAME", "Plik"},
      {"KEY_TRIG_CAUSE", "Przyczyna"},
      {"KEY_COMMENT", "Komentarz"},
      {"KEY_SHOW_DEV_TYPE_HINT", "Pokaż typ urządzenia"},
      {"KEY_SHOW_DEV_STR_HINT", "Pokaż sposób połączenia"},
      {"KEY_SHOW_DEV_PATH_HINT", "Pokaż katalog roboczy"},
      {"TXT_PasswordProm", "Tryb serwisowy"},
      {"TXT_PasswordInp", "Podaj hasło trybu serwisowego"},
      {"TXT_PlikKonfig", "Pliki ustawień"},
      {"TXT_PlikEvDef", "Plik definicji zdarzeń"},
      {"TXT_PlikWszyst", "Wszystkie pliki"},
      {"TXT_NetScan", "Skanowanie sieci"},
      {"TXT_AddDev", "Czy chcesz dodać urządzenie"},
      {"TXT_Typ", "Typ"},
      {"TXT_UnkTypDev", "Nie zgadza się typ urządzenia"},
      {"TXT_IpNotAgree", "Nie zgadza się numer IP dla urządzenia"},
      {"TXT_Jest", "Jest"},
      {"TXT_Odebrano", "odebrano"},
      {"TXT_AckReplay", "Urządzenie potwierdza swoją obecność"},
      {"TXT_DoConnect", "Czy aktywować połączenie z"},
      {"TXT_ConnTypNotAgree", "Nie zgadza się sposób połączenia dla urządzenia"},
      {"KEY_UNKNOWN_DEV_TYPE", "Nieznany typ urządzenia: "},
      {"TXT_NetScanState", "Stan"},
      {"TXT_NetScanAdd", "Dodaj"},
      {"TXT_NetScanConnect", "Połącz"},
      {"TXT_NetScanClose", "Zamknij"},
      {"TXT_NetScanWait", "Oczekiwanie na odpowiedzi urządzeń..."},
      {"TXT_NetScanFound", "Odpowiedziały urządzenia"},
      {"TXT_NetScanNone", "Żadne urządzenie nie odpowiedziało"},
      {"TXT_NetScanAnswer", "Odpowiedziało urządzenie typu %s o identyfikatorze %s, adres %s"},
      {"TXT_NetScanSkipped", "pominięte odpowiedzi (zbyt wiele urządzeń)"},
      {"TXT_NetScanNoListen", "Wyszukiwanie nie może nasłuchiwać odpowiedzi urządzeń"},
      {"TXT_FolderExist", "W tym miejscu istnieje już folder o nazwie"},
      {"TXT_CantCreate", "Nie potrafię założyć folderu"},
      {"TXT_WorkDirNextStart",
       "Ten folder roboczy zostanie wczytany przy następnym uruchomieniu programu; do tego czasu drzewo "
       "urządzeń, ich pobrania i listy plików pozostają w folderze"},
      {"KEY_MOVE_FILE", "Zmień nazwę/przenieś: "},
      {"KEY_CONFIRM_CONNECT_TITLE", "Połączyć z urządzeniem?"},
      {"TXT_ModeReadOnly", "ReadOnly"},
      {"TXT_ModeService", "Service"},
      {"TXT_ModeProducer", "Producer"},
      {"KEY_CONFIRM_SWITCH_ONLINE", "Aby przeglądać dane w urządzeniu musisz nawiązać połączenie.\nPołączyć z urządzeniem?"},
      {"KEY_CONNECT_PASSED", "Łączenie z urządzeniem %s (%s): pomyślnie połączono"},
      {"KEY_CONNECT_FAILED", "Łączenie z urządzeniem %s (%s): nie połączono"},
      {"KEY_NEW_FOLDER", "Nowy folder"},
      {"KEY_NO_HELP", "Pomoc nie jest dostępna w tej wersji programu"},
      {"KEY_BAD_DEV_ID", "Odrzucono niepoprawny identyfikator urządzenia"},
      {"KEY_DEV_TREE", "Drzewo urządzeń"},
      {"KEY_FILE_LIST", "Pliki urządzenia"},
      {"KEY_A11Y_DEVICE_STATES", "Stan urządzeń"},
      {"KEY_A11Y_NO_DEVICES", "brak urządzeń"},
      {"KEY_A11Y_ACTIVE", "aktywne"},
      {"TXT_DeviceRemove", "Usuń urządzenie"},
      {"TXT_DeviceClearPickUp", "Kasuj sygnalizację"},
      {"TXT_Wykres1", "Wykres"},
      {"TXT_UstawWykrItem", "&Ustawienia"},
      {"TXT_ToolButton10", "Otwórz port RS"},
      {"TXT_PlikComtr", "Pliki Comtrade"},
      {"TXT_Usuwanie", "Czy usunąć urządzenie:"},
      {"TXT_IdPusty", "Identyfikator jest pusty"},
      {"TXT_IdNiepopr1", "Niepoprawny identyfikator"},
      {"TXT_IdNiepopr2", "Identyfikator może składać się z następujących znaków"},
      {"TXT_BladKonf", "Błąd konfiguracji"},
      {"TXT_Blad", "Błąd"},
      {"TXT_UrzadzLista1", "Urządzenie o identyfikatorze"},
      {"TXT_UrzadzLista2", "jest już na liście"},
      {"TXT_UrzadzLista3", "Identyfikator urządzenia musi być unikalny"},
  };
  RegisterLangGroup(kMainGroup, kTexts);
}

void InitMain() { RegisterModuleVersion("$Id: Main.cpp main window $"); }

}  // namespace corvanta
