#pragma once
// The main window "MainForm": the MDI frame of every device window, viewer and editor,
// with the device tree on the left and the message pane below. It is created with the
// modes of the registry and the command line, opens the recordings named on the
// command line when shown, and at its first activation loads the settings, the
// language and the device tree from the data folder.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>

#include "DevTreeModel.h"
#include "ExtMemo.h"
#include "GuiTimer.h"
#include "MainTree.h"
#include "QtMessageTarget.h"
#include <QToolBar>  // before SmartMDIChildForm.h, whose inline ChildToolBar() needs it

#include "SmartMDIChildForm.h"
#include "WindowKinds.h"

class QMdiArea;
class QSystemTrayIcon;
class QSplitter;
class QToolBar;

namespace corvanta {

class TBeckUdp;
class TCoolBar;
class TDevTreeView;
class TExtIniFile;

// The program's own messages to the main window.
constexpr uint32_t WM_APP_DEVSTATE = 2025;
constexpr uint32_t WM_APP_DELETE_NODE = 2030;

class TMainForm : public QMainWindow, public IMdiMainForm, public TTreeHost {
public:
  // Args: the command line without the program name. Runs the creation steps.
  explicit TMainForm(std::vector<std::string> Args, QWidget* Parent = nullptr);
  ~TMainForm() override;

  // IMdiMainForm
  QMdiArea* MdiArea() override { return FMdiArea; }
  TCoolBar* CoolBar() override { return FCoolBar; }
  void MsgOut(const std::string& Text) override { AddText(Text); }

  // TTreeHost: the message pane, Yes/No through the dialog service, message 2030.
  void AddText(const std::string& Text) override;
  bool AskYesNo(const std::string& Caption, const std::string& Text) override;
  void PostDeleteNode(uint64_t NodeId) override;

  // A pane line at a level (0 normal ... 3 error).
  void AddLevelLine(const std::string& Text, int Level);
  // The application's handler of escaped exceptions: the error line, pane shown.
  void AppException(const std::string& Message);

  // Opens a recording in a viewer window (ParserIndex -1: the viewer detects the
  // format); an open viewer-1 window of the file is brought to the front instead.
  // False when no window shows it (no such window kind in the program).
  bool OpenRecording(const std::string& FileName, int ParserIndex);
  bool OpenSettingsFile(const std::string& FileName);

  // The about box with the modules; an update from it ends the program.
  void ShowAbout();

  // The first activation's steps; runs once, later calls do nothing.
  void FirstActivation();
  bool FirstActivationDone() const { return !FFirstActivation; }

  // Hooks of the settings object: the window layout (and the one-time import of the
  // old device list) at the end of Load, the layout at the start of Save.
  void LoadLayout(TExtIniFile& Ini);
  void SaveLayout(TExtIniFile& Ini);
  // The language list's change handler: texts, node texts, children, drivers.
  void LanguageChanged();
  // Idle refresh and WM_APP_DEVSTATE: tree pictures (device states come later).
  void RefreshDeviceStates();
  void UpdateCaption();
  // Every item's text from its node object.
  void RefreshNodeTexts();

  // This window's message target (2025, 2027, 2030).
  TQtMessageTarget& MessageTarget() { return FTarget; }
  TTreeNodes& Tree() { return FTree; }
  TMainTree& MainTree() { return FMainTree; }
  TDevTreeView* DevTree() const { return FDevTree; }
  TExtMemo* ExtMemo() const { return FExtMemo; }
  QWidget* LeftPanel() const { return FLeftPanel; }
  QToolBar* ToolBar2() const { return FToolBar2; }
  QSystemTrayIcon* TrayIcon() const { return FTrayIcon; }
  // SYS_TRAY: minimising hides the window, the tray icon brings it back.
  bool MinimizeToTray() const { return FMinimizeToTray; }
  // How often WM_APP_ACTIVATE came (a second start).
  int ActivateCount() const { return FActivateCount; }
  const std::string& LogFileName() const { return FLogFileName; }
  // The recordings named on the command line.
  const std::vector<std::string>& RecordingArgs() const { return FRecordings; }

protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  bool event(QEvent* Event) override;

private:
  void FormCreate();
  void FormShow();
  void FormDestroy();
  void WndProc(TGuiMessage& Message);
  void WMAppDeleteNode(TGuiMessage& Message);
  void SetPaneSizes(int MemoHeight, int LeftWidth);
  void ApplyPaneSizes();
  // A new window of Kind for FileName, or the pane's line when no subsystem gives one.
  TSmartMDIChildForm* OpenInNewWindow(TWindowKind Kind, const std::string& FileName, int ParserIndex);
  bool BringOpenWindowToFront(TWindowKind Kind, const std::string& FileName);

  std::vector<std::string> FArgs;
  std::vector<std::string> FRecordings;
  TTreeNodes FTree;
  TMainTree FMainTree{FTree, *this};
  TQtMessageTarget FTarget;
  TGuiTimer FIdleTimer;
  std::unique_ptr<TBeckUdp> FUdp;
  std::string FLogFileName;
  bool FFirstActivation = true;
  bool FShown = false;
  int FActivateCount = 0;
  bool FMinimizeToTray = false;
  int FMemoHeight = 0;
  int FLeftWidth = 0;
  int FSortColumn = 0;
  bool FSortDescending = false;

  QMdiArea* FMdiArea;
  TCoolBar* FCoolBar;
  QToolBar* FToolBar2;
  QSystemTrayIcon* FTrayIcon;
  TDevTreeView* FDevTree;
  TExtMemo* FExtMemo;
  QWidget* FLeftPanel;
  QSplitter* FVertSplitter;
  QSplitter* FHorzSplitter;
};

// Start-up of the unit: its version line and the language group "MainUnit".
void InitMain();

}  // namespace corvanta
