#include "Main.h"

#include <iostream>

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QVBoxLayout>

#include "AboutForm.h"
#include "BeckUdp.h"
#include "CoolBar.h"
#include "CorvantaApplication.h"
#include "DevTreeView.h"
#include "DialogService.h"
#include "ExtMemo.h"
#include "ExtIniFile.h"
#include "GuiConvert.h"
#include "HdDevice.h"
#include "Language.h"
#include "ModulePath.h"
#include "ModuleVersions.h"
#include "ProgCfg.h"
#include "Registry.h"
#include "SingleInstance.h"
#include "StartOptions.h"

namespace corvanta {

namespace {
constexpr std::string_view kLayout = "MainForm";
constexpr int kIdleMs = 200;
constexpr int kMemoHeight = 150;
constexpr int kLeftWidth = 260;
}  // namespace

TMainForm::TMainForm(std::vector<std::string> Args, QWidget* Parent)
    : QMainWindow(Parent), FArgs(std::move(Args)), FTarget([this](TGuiMessage& m) { WndProc(m); }) {
  setObjectName("MainForm");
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
  FHorzSplitter = new QSplitter(Qt::Horizontal, FVertSplitter);
  FLeftPanel = new QWidget(FHorzSplitter);
  FLeftPanel->setObjectName("LeftPanel");
  auto* left = new QVBoxLayout(FLeftPanel);
  left->setContentsMargins(0, 0, 0, 0);
  FDevTree = new TDevTreeView(FTree, FLeftPanel);
  left->addWidget(FDevTree);
  FMdiArea = new QMdiArea(FHorzSplitter);
  FMdiArea->setObjectName("MdiArea");
  FHorzSplitter->setStretchFactor(1, 1);
  // The message pane, its log and the pipe the drivers write into.
  FExtMemo = new TExtMemo(FVertSplitter);
  FExtMemo->SetMaxLogFileSize(200000);
  FExtMemo->SetLogHistoryDeep(3);
  FExtMemo->AutoShow = true;
  FExtMemo->SetFlat(false);
  // Device objects hand the pipe to their drivers.
  FMainTree.PipeHandle = FExtMemo->PipeWriteHandle();
  FVertSplitter->setStretchFactor(0, 1);
  FVertSplitter->setChildrenCollapsible(false);
  layout->addWidget(FVertSplitter, 1);
  setCentralWidget(central);
  statusBar()->setObjectName("StatusBar");
  resize(1000, 700);
  SetPaneSizes(kMemoHeight, kLeftWidth);

  FIdleTimer.SetEnabled(false);
  FIdleTimer.SetInterval(kIdleMs);
  FIdleTimer.OnTimer = [this] { RefreshDeviceStates(); };
  FormCreate();
}

TMainForm::~TMainForm() { FormDestroy(); }

void TMainForm::FormCreate() {
  // Hidden until the settings say; its menu and the discovery callbacks belong to the
  // main window's commands.
  FTrayIcon = new QSystemTrayIcon(TDevTreeView::TreeImage(imgConnectedDevice), this);
  FTrayIcon->setObjectName("TrayIcon");
  FUdp = std::make_unique<TBeckUdp>();
  TProgCfg& cfg = ProgCfg();
  cfg.ServiceMode = false;
  cfg.ProducerMode = false;
  // A value of another type is passed over; the pane says which.
  for (const std::string& line : ReadRegistryModes(Registry(), cfg)) AddText(line + "\\w\\n");
  ApplySwitches(FArgs, cfg);
  FRecordings = RecordingArguments(FArgs);
  UpdateCaption();
  DevDllList().LoadFromDir(ModulePath());
  LanguageList().ServiceMode = cfg.BuildLanguage;
  LanguageList().InitExeMode([this](TLanguageList&) { LanguageChanged(); });
  // The log beside the settings; this also makes the settings folder and seeds it.
  std::string cfgName = cfg.GetCfgFileName();
  FLogFileName = cfgName.substr(0, cfgName.rfind('.')) + ".log";
  FExtMemo->SetLogFileName(FLogFileName);
  FExtMemo->SetLogging(true);
  cfg.OnLoad = [this](TExtIniFile& ini) { LoadLayout(ini); };
  cfg.OnSave = [this](TExtIniFile& ini) { SaveLayout(ini); };
  FFirstActivation = true;
  FSortColumn = 0;
  FSortDescending = false;
  FTree.OnDeletion = FreeNodeObject;
  // Expanding or collapsing keeps the state in the folder ini (not while loading).
  FTree.OnExpandChange = [](TTreeNode& node) {
    if (TBaseDiskNode* disk = AsDiskNode(&node)) disk->SaveToIni();
  };
  if (TCorvantaApplication* app = TCorvantaApplication::Instance())
    app->SetExceptionHandler([this](const std::string& message) { AppException(message); });
}

void TMainForm::FormShow() {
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
  FIdleTimer.SetEnabled(true);
  if (FLeftPanel->isVisible()) FDevTree->setFocus();
  LanguageChanged();
  // Outside producer mode the installation is compared with the maker's release once
  // the window is up; an update ends the program.
  if (!cfg.ProducerMode)
    QMetaObject::invokeMethod(
        this, [this] { CheckSoftVersion(ProgramSoftConfig(), this, [this] { close(); }); }, Qt::QueuedConnection);
}

void TMainForm::ShowAbout() { ShowAboutBox(ProgramSoftConfig(), ProgCfg().ProducerMode, this, [this] { close(); }); }

void TMainForm::FormDestroy() {
  FIdleTimer.SetEnabled(false);
  if (TCorvantaApplication* app = TCorvantaApplication::Instance()) app->SetExceptionHandler(nullptr);
  FTarget.Close();
  // Clearing the tree frees every node object and device object; the view goes
  // before the items it shows.
  FTree.Clear();
  delete FDevTree;
  FDevTree = nullptr;
  FUdp.reset();
  TProgCfg& cfg = ProgCfg();
  try {
    cfg.Save();
  } catch (const std::exception& e) {
    std::cerr << "CorvantaV3: settings not saved: " << e.what() << "\n";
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

void TMainForm::closeEvent(QCloseEvent* Event) {
  // The children close from the bottom of the stacking order to the active one.
  for (QMdiSubWindow* sub : FMdiArea->subWindowList(QMdiArea::StackingOrder)) sub->close();
  QMainWindow::closeEvent(Event);
}

// ---- messages ---------------------------------------------------------------------

void TMainForm::WndProc(TGuiMessage& Message) {
  switch (Message.Msg) {
    case WM_APP_DEVSTATE:
      RefreshDeviceStates();
      break;
    case WM_APP_ACTIVATE:  // a second start: answered, nothing else happens
      ++FActivateCount;
      Message.Result = 1;
      break;
    case WM_APP_DELETE_NODE:
      WMAppDeleteNode(Message);
      break;
    default:
      break;
  }
}

void TMainForm::WMAppDeleteNode(TGuiMessage& Message) { FMainTree.DeleteNode(Message.WParam); }

void TMainForm::PostDeleteNode(uint64_t NodeId) { FTarget.PostMessage(WM_APP_DELETE_NODE, NodeId, 0); }

// ---- message pane ----------------------------------------------------------------------

void TMainForm::AddText(const std::string& Text) { FExtMemo->AddText(Text); }

void TMainForm::AddLevelLine(const std::string& Text, int Level) { FExtMemo->AddLevelLine(Level, Text); }

void TMainForm::AppException(const std::string& Message) {
  AddLevelLine("E R R O R : " + Message, 3);
  FExtMemo->show();
}

bool TMainForm::AskYesNo(const std::string& Caption, const std::string& Text) {
  return DialogService().MessageDlg(Text, Caption, mtConfirmation, mbYesNo) == mrYes;
}

// ---- opening files -------------------------------------------------------------------

bool TMainForm::BringOpenWindowToFront(TWindowKind Kind, const std::string& FileName) {
  const TWindowKindDef* def = FindWindowKind(Kind);
  if (!def || !def->ShownFile) return false;
  for (QMdiSubWindow* sub : FMdiArea->subWindowList()) {
    std::string shown;
    if (TSmartMDIChildForm* child = SmartChild(sub); child && def->ShownFile(*child, shown) && shown == FileName) {
      FMdiArea->setActiveSubWindow(sub);
      return true;
    }
  }
  return false;
}

TSmartMDIChildForm* TMainForm::OpenInNewWindow(TWindowKind Kind, const std::string& FileName, int ParserIndex) {
  const TWindowKindDef* def = FindWindowKind(Kind);
  if (!def) {
    AddText(FileName + ": " + LangText("MainUnit", "TXT_NoWindow") + "\\e\\n");
    return nullptr;
  }
  TSmartMDIChildForm* child = def->Create(this);
  child->OnMsgOut = [this](const std::string& text) { AddText(text); };
  AddMdiChild(*this, child);
  def->Open(*child, FileName, ParserIndex);
  return child;
}

bool TMainForm::OpenRecording(const std::string& FileName, int ParserIndex) {
  if (BringOpenWindowToFront(TWindowKind::Viewer1, FileName)) return true;
  ProgCfg().ReopenList.AddFile(FileName);
  return OpenInNewWindow(ProgCfg().QvViewer ? TWindowKind::Viewer2 : TWindowKind::Viewer1, FileName, ParserIndex);
}

bool TMainForm::OpenSettingsFile(const std::string& FileName) {
  if (BringOpenWindowToFront(TWindowKind::CfgEditor, FileName)) return true;
  return OpenInNewWindow(TWindowKind::CfgEditor, FileName, -1);
}

// ---- settings hooks, language, idle ----------------------------------------------------

void TMainForm::LoadLayout(TExtIniFile& Ini) {
  TProgCfg& cfg = ProgCfg();
  if (cfg.LoadDevListFromIni) {
    FMainTree.ImportIniDeviceList(Ini);
    cfg.LoadDevListFromIni = false;
  }
  int memo = Ini.ReadInteger(kLayout, "MemoHeight", isVisible() ? FVertSplitter->sizes().value(1) : FMemoHeight);
  int leftWidth = Ini.ReadInteger(kLayout, "LeftWidth", isVisible() ? FHorzSplitter->sizes().value(0) : FLeftWidth);
  SetPaneSizes(std::max(0, memo), std::max(0, leftWidth));
  FLeftPanel->setVisible(Ini.ReadBool(kLayout, "LeftPanelVisible", !FLeftPanel->isHidden()));
  FExtMemo->setVisible(Ini.ReadBool(kLayout, "MemoVisible", !FExtMemo->isHidden()));
  statusBar()->showMessage(ToQ(cfg.GetWorkDir()));
}

void TMainForm::SetPaneSizes(int MemoHeight, int LeftWidth) {
  FMemoHeight = MemoHeight;
  FLeftWidth = LeftWidth;
  if (isVisible()) ApplyPaneSizes();
}

void TMainForm::ApplyPaneSizes() {
  // Splitters take sizes only once they are laid out: hidden, they keep them for then.
  int total = FVertSplitter->height();
  FVertSplitter->setSizes({std::max(1, total - FMemoHeight), FMemoHeight});
  total = FHorzSplitter->width();
  FHorzSplitter->setSizes({FLeftWidth, std::max(1, total - FLeftWidth)});
}

void TMainForm::SaveLayout(TExtIniFile& Ini) {
  if (isVisible()) {
    FMemoHeight = FVertSplitter->sizes().value(1, FMemoHeight);
    FLeftWidth = FHorzSplitter->sizes().value(0, FLeftWidth);
  }
  Ini.WriteInteger(kLayout, "MemoHeight", FMemoHeight);
  Ini.WriteInteger(kLayout, "LeftWidth", FLeftWidth);
  Ini.WriteBool(kLayout, "LeftPanelVisible", !FLeftPanel->isHidden());
  Ini.WriteBool(kLayout, "MemoVisible", !FExtMemo->isHidden());
}

void TMainForm::LanguageChanged() {
  TProgCfg& cfg = ProgCfg();
  cfg.Language = LanguageList().ActivLanguge();
  TGuiMessage refresh;
  refresh.Msg = WM_MDICHILD_REFRESH;
  PostToMdiChildren(*FMdiArea, refresh);
  RefreshNodeTexts();
  DevDllList().SetLanguage(cfg.Language, cfg.BuildLanguage);
}

void TMainForm::RefreshNodeTexts() {
  for (TTreeNode* node : FTree.AllNodes())
    if (node->Data) node->Data->UpdateText();
}

void TMainForm::RefreshDeviceStates() {
  if (FDevTree->RefreshImages()) FDevTree->viewport()->update();
}

void TMainForm::UpdateCaption() { setWindowTitle(ToQ(MainCaption(ProgCfg()))); }

void InitMain() { RegisterModuleVersion("$Id: Main.cpp main window $"); }

}  // namespace corvanta
