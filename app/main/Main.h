#pragma once
// The main window "MainForm": the MDI frame of every device window, viewer and editor,
// with the device tree and the file list on the left and the message pane below. It is
// created with the modes of the registry and the command line, opens the recordings
// named on the command line when shown, and at its first activation loads the
// settings, the language and the device tree from the data folder. Its menus, tool
// bars and tree events are the user's commands.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QPointer>
#include <QTreeView>

#include "DevTreeModel.h"
#include "DiscoveryForm.h"
#include "ExtMemo.h"
#include "GuiTimer.h"
#include "MainTree.h"
#include "QtMessageTarget.h"
#include <QToolBar>  // before SmartMDIChildForm.h, whose inline ChildToolBar() needs it

#include "SmartMDIChildForm.h"
#include "WindowKinds.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QScrollArea;
class QSocketNotifier;
class QSystemTrayIcon;
class QSplitter;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace corvanta {

class TBeckUdp;
class TCoolBar;
class TMainFileView;
class TDevTreeView;
class TSingleInstance;
class TExtIniFile;
class TUstProgDlg;
class TVCLDevice;

// The program's own messages to the main window.
constexpr uint32_t WM_APP_DEVSTATE = 2025;
constexpr uint32_t WM_APP_DELETE_NODE = 2030;

// What one device state box of the status bar shows.
struct TStatusBox {
  TVCLDevice* Device = nullptr;
  bool Connected = false;
  bool Busy = false;
  bool Active = false;
  double Progress = -1;
  bool operator==(const TStatusBox&) const = default;
};
constexpr int kStatusBoxCount = 8;
using TStatusBoxes = std::array<TStatusBox, kStatusBoxCount>;

// The first eight device nodes of the tree in display order, each asked for its state.
TStatusBoxes CollectStatusBoxes(const TTreeNodes& Tree);
// What the boxes show, in words: each device's name and state, in box order.
std::string StatusBoxesText(const TStatusBoxes& Boxes);

class TStatusBoxPanel;

class TMainForm : public QMainWindow, public IMdiMainForm, public TTreeHost {
public:
  // Args: the command line without the program name. Runs the creation steps.
  explicit TMainForm(std::vector<std::string> Args, QWidget* Parent = nullptr);
  ~TMainForm() override;

  // IMdiMainForm
  QMdiArea* MdiArea() override { return FMdiArea; }
  TCoolBar* CoolBar() override { return FCoolBar; }
  // The devices' status strips: a band bar of their own beside the tree.
  TCoolBar* StatusFrameBar() override { return FStripBar; }
  QScrollArea* StatusFrameArea() const { return FStatusFrameArea; }
  // A message of a window or a file list: one whole line of the pane.
  void MsgOut(const std::string& Text) override { AddText(PaneMessage(Text)); }

  // TTreeHost: the message pane, Yes/No through the dialog service, message 2030.
  void AddText(const std::string& Text) override;
  bool AskYesNo(const std::string& Caption, const std::string& Text, TModalResult Default) override;
  void PostDeleteNode(uint64_t NodeId) override;
  TDeviceSettings DeviceSettings() const override;

  // A pane line at a level (0 normal ... 3 error).
  void AddLevelLine(const std::string& Text, int Level);
  // The application's handler of escaped exceptions: the error line, pane shown.
  void AppException(const std::string& Message);

  // Opens a recording in a viewer window (ParserIndex -1: the viewer detects the
  // format); an open viewer-1 window of the file is brought to the front instead.
  // False when no window shows it (no such window kind in the program).
  bool OpenRecording(const std::string& FileName, int ParserIndex);
  // Files dropped on the window: each recording opens as File > Open opens it (the
  // format detected), anything else is named in one refusal.
  void OpenDroppedFiles(const std::vector<std::string>& Files);
  bool OpenSettingsFile(const std::string& FileName);
  bool OpenEventDefinitions(const std::string& FileName);

  // The about box with the modules; an update from it ends the program.
  void ShowAbout();

  // The first activation's steps; runs once, later calls do nothing.
  void FirstActivation();
  bool FirstActivationDone() const { return !FFirstActivation; }
  // Why the one-instance lock was not taken; told at the first activation.
  void SetInstanceProblem(const std::string& Problem) { FInstanceProblem = Problem; }

  // Hooks of the settings object: the window layout (and the one-time import of the
  // old device list) at the end of Load, the layout at the start of Save.
  void LoadLayout(TExtIniFile& Ini);
  void SaveLayout(TExtIniFile& Ini);
  // The frame and maximised state of the last exit (kept in the layout section).
  void LoadFrame(TExtIniFile& Ini);
  // The language list's change handler: texts, node texts, children, drivers.
  void LanguageChanged();
  void Retranslate();
  // Status boxes, tree pictures, busy states.
  void RefreshDeviceStates();
  // The status boxes and the pictures of the tree's rows on screen.
  void RefreshDeviceView();
  // The device display (and the actions) once after what happens now: a device's state
  // message, the user's input. Nothing is polled while nothing happens.
  void ScheduleIdleRefresh();
  void IdleRefresh();
  // Whether a refresh of the device display is to come.
  bool RefreshDue() const { return FIdleTimer.Enabled(); }
  void UpdateCaption();
  // Every item's text from its node object.
  void RefreshNodeTexts();
  // Every disk node's text again (the show-type/connection/folder buttons).
  void UpdateNodeTexts();
  void ActiveDeviceChanged();

  // Commands (menus, actions, buttons).
  void FileItemClick();
  void ServiceModeItemClick();
  void UpdateActions();
  void AddFolderActExecute();
  void DevAddActExecute();
  // Node and the folders above it open (a node just added under them shows).
  void ExpandFolders(TTreeNode* Node);
  // Makes a node just added the current item and gives the tree the keyboard.
  void SelectNewNode(TTreeNode* Node);
  void DeleteActExecute();
  void RefreshTreeItemClick();
  void LoadHiddenItemClick();
  void DevSearchActExecute();
  void DeviceItemClick();
  void OpenFileActExecute();
  void OpenCfgFileExecute();
  void OpenDefFileActExecute();
  void ReOpenListMenuPopup();
  void CascadeWindows();
  // Rows (Horizontal) or columns of the children, in stacking order.
  void TileWindows(bool Horizontal);
  // Closes the children from the last to the first; KeepActive spares index 0.
  bool CloseWindows(bool KeepActive);  // false when a window refused to close
  void ShowHelpContext(int Context);
  // The window back from the tray or minimized (a maximized one stays so), in front.
  void Otwrz1Click();
  void DevTreeClick();
  // The tree's current node changed: the device at or above it becomes the active one.
  void DevTreeChange();
  void DevTreeDblClick();
  bool ShowSettingsDialog(int PageIndex);
  void ApplySettings(TUstProgDlg& Dialog);
  // The file list's column click: the same column flips the order, another one sorts
  // ascending.
  void FileListColumnClick(int Column);

  // Discovery: the replies' handlers, and where "find" goes (broadcast on 8001 unless
  // a test names an address and ports).
  void UdpReceive(const std::string& IP, const std::string& Text, uint16_t Port);
  void UdpDeviceFound(const std::string& IP, const std::string& DevType, const std::string& Id);
  void SetDiscoveryTarget(uint32_t Address, uint16_t DevicePort, uint16_t LocalPort);
  TBeckUdp& Discovery() { return *FUdp; }
  // The device search's window, nullptr before the first search.
  TDiscoveryForm* DiscoveryForm() const { return FDiscoveryForm; }
  const TDiscoveryReplies& DiscoveryReplies() const { return FReplies; }

  // The panes F6 and Tab go through, in order: the device tree and the file view (while
  // the left panel shows), the devices' status strips (while shown), the windows (while
  // one is open: the active one), the message pane (while shown).
  std::vector<QWidget*> Panes() const;
  // The controls of a pane that Tab walks, in order.
  std::vector<QWidget*> PaneControls(QWidget& Pane) const;
  // Where the focus lands in a pane: where its user left it in the windows (F6), or the
  // pane's first or last control (Tab, Shift+Tab).
  enum class TPaneEntry { Remembered, First, Last };
  // The focus to the next pane (the previous one unless Forward).
  void NextPane(bool Forward, TPaneEntry Entry = TPaneEntry::Remembered);
  // Tab (Shift+Tab unless Forward) from Focus, a control of a pane: to the pane's next
  // control, or on to the next pane. False where Focus is in no pane or takes Tab itself.
  bool TabInPanes(QWidget& Focus, bool Forward);
  // The active window's own menu in the menu bar, before the Window menu.
  void ShowChildMenu();
  // After the last window closed, the focus to the first pane.
  void FocusPaneAfterLastWindow();
  // Takes this window's keys off while Focus is in a window that has a command of its
  // own on one of them, and gives them back elsewhere.
  void YieldKeysTo(QWidget* Focus);

  // The status boxes: the rectangle of box K in panel 0 and what was drawn last.
  QRect GetStatusBoxRect(int K) const;
  const TStatusBoxes& StatusBoxes() const { return FBoxes; }
  // Draws these boxes (RefreshDeviceStates passes the tree's) when they differ from the
  // boxes drawn.
  void ShowStatusBoxes(const TStatusBoxes& Boxes);
  QWidget* StatusBoxPanel() const;
  QLabel* StatusPanel(int Index) const { return FStatusPanels.at(static_cast<size_t>(Index)); }

  // This window's message target (2025, 2027, 2030).
  TQtMessageTarget& MessageTarget() { return FTarget; }
  TTreeNodes& Tree() { return FTree; }
  TMainTree& MainTree() { return FMainTree; }
  TDevTreeView* DevTree() const { return FDevTree; }
  TExtMemo* ExtMemo() const { return FExtMemo; }
  QWidget* LeftPanel() const { return FLeftPanel; }
  QWidget* TreePanel() const { return FTreePanel; }
  QToolBar* ToolBar2() const { return FToolBar2; }
  QSystemTrayIcon* TrayIcon() const { return FTrayIcon; }
  // The file list under the tree; its rows belong to the file-list manager.
  QTreeView* FileList() const { return FFileList; }
  // Puts another file list widget in the list's place (the window owns it).
  void ReplaceFileList(QTreeView* View);
  int SortColumn() const { return FSortColumn; }
  bool SortDescending() const { return FSortDescending; }
  // Runs after a column click changed the sort state.
  std::function<void(int Column, bool Descending)> OnFileListSort;
  // SYS_TRAY: minimising hides the window, the tray icon brings it back.
  bool MinimizeToTray() const { return FMinimizeToTray; }
  // Answers later starts of the program through Instance: WM_APP_ACTIVATE goes to the
  // window's message handler; a recording a later start names opens here, the window
  // brought to the front. False (Instance's Error set) when it cannot listen.
  bool ListenForLaterStarts(TSingleInstance& Instance);
  // How often WM_APP_ACTIVATE came (a second start).
  int ActivateCount() const { return FActivateCount; }
  const std::string& LogFileName() const { return FLogFileName; }
  // The open dialog's recording format, -1 (detect) at start; lives for the process.
  static int LastParser;

  // Menus and items (named as the form names them).
  QMenu *FileItem, *DrzewoItem, *DeviceItem, *Window1, *Help1, *SelectLanguageItem, *AtDeviceItem;
  QAction *FileOpenItem, *OpenSettingItem, *OpenEventDefItem, *FileSettingsItem, *ServiceModeItem, *FileExitItem;
  QAction *AddFolderItem, *AddDeviceItem, *DelDeviceItem, *RefreshTreeItem, *LoadHiddenItem, *FindDeviceItem;
  QAction *WindowCascadeItem, *WindowTileItem, *WindowTileItem2, *WindowMinimizeItem;
  QAction *HelpAboutItem, *Pomoc1, *HelpContextItem;
  // Actions.
  QAction *DevAddAct, *DevSearchAct, *AddFolderAct, *DeleteAct, *OpenFileAct, *OpenCfgFile, *OpenDefFileAct,
      *DevClrPickUpAct;
  // Tool bar buttons.
  QAction *TreeVisibleBtn, *MemoVisBtn, *ClrPobudzBtn, *Split1Btn, *Split2Btn, *Split3Btn, *CloseAllBtn,
      *CloseAllNoOneBtn, *HelpBtn;
  QToolButton* OpenFileBtn;
  QMenu* ReOpenListMenu;
  QToolBar* TreeToolBar;
  QAction *ShowDevTypeBtn, *ShowDevStrBtn, *ShowDevPathBtn;
  QLabel* ActivDevTxt;
  QMenu* SysTrayMenu;
  QAction *Otwrz1, *Zamknij1;

protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  bool event(QEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

private:
  friend class TStatusBoxPanel;
  void FormCreate();
  void FormShow();
  void FormDestroy();
  void CreateMenus();
  void CreateToolBars();
  void CreateStatusBar();
  // The data folder in its status panel.
  void ShowWorkDir(const std::string& Folder);
  // The status panel names the tree's data folder; a working folder chosen since is said
  // once in the pane, as loaded at the next start.
  void ShowTreeFolder();
  void WndProc(TGuiMessage& Message);
  void WMAppDeleteNode(TGuiMessage& Message);
  void SetPaneSizes(int MemoHeight, int LeftWidth);
  void ApplyPaneSizes();
  // The strips' area shows while strips come on connection or one is shown.
  void UpdateStatusFrameArea();
  // The strip area's share of the height beside the tree, the windows under it.
  void ApplyStripAreaSize();
  void TreeVisibleBtnClick();
  void MemoVisBtnClick();
  void ShowDevBtnClick();
  void StatusBoxMouseMove(const QPoint& Pos);
  // The selected node when it is a disk node, else its parent when that is one.
  TTreeNode* GetSelectedDiskNode() const;
  // The parent of new folders and devices: the selection, or its parent for a device.
  TTreeNode* NewNodeParent() const;
  bool CanDrop(TTreeNode* Target, int Hit);
  void DropNode(TTreeNode* Target, int Hit);
  // The search's window, made at the first search.
  TDiscoveryForm& DiscoveryWindow();
  // The reply window closed: the search says what it found.
  void DiscoveryEnded();
  // Adds or connects the device of the search window's row Row.
  void ActOnFoundDevice(int Row);
  // A new window of Kind for FileName, or the pane's line when no subsystem gives one.
  TSmartMDIChildForm* OpenInNewWindow(TWindowKind Kind, const std::string& FileName, int ParserIndex);
  bool BringOpenWindowToFront(TWindowKind Kind, const std::string& FileName);

  std::vector<std::string> FArgs;
  std::vector<std::string> FRecordings;
  TTreeNodes FTree;
  TMainTree FMainTree{FTree, *this};
  std::string FWorkDirSaid;  // the working folder the pane last said waits for the next start
  TQtMessageTarget FTarget;
  TGuiTimer FIdleTimer;
  std::unique_ptr<TBeckUdp> FUdp;
  std::unique_ptr<QSocketNotifier> FUdpNotifier;
  uint32_t FDiscoveryAddress;
  TDiscoveryReplies FReplies;  // the last search's answers
  QPointer<TDiscoveryForm> FDiscoveryForm;
  QPointer<QMenu> FChildMenu;  // the active window's, shown in the menu bar
  QMetaObject::Connection FFocusWatch;
  std::string FLogFileName;
  bool FFirstActivation = true;
  std::string FSettingsProblem, FInstanceProblem;
  bool FShown = false;
  bool FLayoutPending = false;
  int FActivateCount = 0;
  bool FMinimizeToTray = false;
  int FMemoHeight = 0;
  int FLeftWidth = 0;
  int FTreeHeight = 0;
  int FStatusFrameHeight = 0;
  int FSortColumn = 0;
  bool FSortDescending = false;
  TStatusBoxes FBoxes;

  QMdiArea* FMdiArea;
  TCoolBar* FCoolBar;
  QToolBar* FToolBar2;
  QSystemTrayIcon* FTrayIcon;
  TDevTreeView* FDevTree;
  TExtMemo* FExtMemo = nullptr;
  QWidget* FLeftPanel;
  QWidget* FTreePanel;
  QSplitter* FSplitter1;
  QTreeView* FFileList;
  TMainFileView* FFileView;
  QSplitter* FVertSplitter;
  QSplitter* FHorzSplitter;
  QSplitter* FRightSplitter = nullptr;
  QScrollArea* FStatusFrameArea = nullptr;
  TCoolBar* FStripBar = nullptr;
  TStatusBoxPanel* FStatusBoxPanel;
  std::array<QLabel*, 4> FStatusPanels{};
};

// Start-up of the unit: the main window's texts in the language group "MainUnit",
// registered right after the tree's (InitMainTree), so the group keeps its order.
void InitMainForm();
// Start-up of the unit: its version line.
void InitMain();

// The main window's place when it opens: most of the screen's free area, centred.
QRect MainWindowStartGeometry(const QRect& Available);
// The main window's frame as saved at the last exit, brought inside Available.
QRect MainWindowSavedGeometry(const QRect& Available, const QRect& Saved);
// The devices' strip area's first height on a screen so high (0: its least).
int StripAreaFirstHeight(int ScreenHeight, int ScrollBar);

}  // namespace corvanta
