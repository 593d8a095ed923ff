#pragma once
// The main window's file view: the recordings on disk of the device selected in the
// tree, kept in step by the file list manager. It is also the manager's host for
// questions, input, the clipboard and the windows that show the files.
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <QPointer>
#include <QTreeWidget>

#include "FileManager.h"

namespace corvanta {

class IMdiMainForm;
class TSmartMDIChildForm;
class TTreeNode;
class TVCLDevice;

class TMainFileView : public QTreeWidget, public IFileListView, public IFileListHost {
public:
  // Main: the window the files open in; MsgOut: the message pane.
  TMainFileView(IMdiMainForm& Main, std::function<void(const std::string&)> MsgOut, QWidget* Parent = nullptr);
  ~TMainFileView() override;

  // Binds the global file list manager to this view.
  void Bind();
  // The file list of the device at or above the tree node; none for another node.
  void ShowFilesOf(TTreeNode* Node);
  // The device whose files are shown, or nullptr.
  static TVCLDevice* DeviceOf(TTreeNode* Node);

  TFileNode* NodeOf(QTreeWidgetItem* Row) const;
  QTreeWidgetItem* RowOf(const TFileNode& Node) const;
  // Orders the rows by the column the main window's header click chose.
  void SortBy(int Column, bool Descending);

  // IFileListView
  std::vector<TFileNode*> RowNodes() const override;
  std::vector<TFileNode*> SelectedNodes() const override;
  void AddRow(TFileNode& Node) override;
  void RemoveRow(TFileNode& Node) override;
  void SetRowTexts(TFileNode& Node, const std::string& Caption, const std::string& Name, const std::string& Trigger,
                   const std::string& Comment) override;
  void Repaint() override;
  void BeginUpdate() override;
  void EndUpdate() override;

  // IFileListHost
  TAnswer Confirm(const std::string& Text, bool Several) override;
  bool InputText(const std::string& Caption, const std::string& Prompt, std::string& Value) override;
  void SetClipboardText(const std::string& Text) override;
  int64_t OpenWindow(TFileNode& Node, bool V2) override;
  bool WindowAlive(int64_t Handle) override;
  bool BringToFront(int64_t Handle) override;
  void CloseWindow(int64_t Handle) override;
  void ShowHeader(const std::string& CfgPath) override;

  int SortMode = 0;  // 0 name, 1 comment, 2 container and path
  bool SortDescending = false;

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  bool viewportEvent(QEvent* Event) override;

private:
  void ShowMenu(const QPoint& Pos);
  TSmartMDIChildForm* Window(int64_t Handle) const;

  IMdiMainForm& FMain;
  std::function<void(const std::string&)> FMsgOut;
  std::unordered_map<const TFileNode*, QTreeWidgetItem*> FRows;
  // Between BeginUpdate and EndUpdate: rows made but not yet in the tree, and rows
  // taken off their nodes but not yet out of the tree.
  int FUpdating = 0;
  std::vector<QTreeWidgetItem*> FPending;
  std::vector<QTreeWidgetItem*> FGone;
  std::map<int64_t, QPointer<TSmartMDIChildForm>> FWindows;
  int64_t FNextHandle = 1;
};

// Start-up: the language group "MainFileView".
void InitMainFileView();

}  // namespace corvanta
