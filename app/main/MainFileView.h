#pragma once
// The main window's file view: the recordings on disk of the device selected in the
// tree, kept in step by the file list manager. It is also the manager's host for
// questions, input, the clipboard and the windows that show the files.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <QTreeView>

#include "FileManager.h"

namespace corvanta {

class IMdiMainForm;
class TSmartMDIChildForm;
class TTreeNode;
class TVCLDevice;

struct TFileRow;

// The rows of the file view: one per file node, holding only the texts the manager gave;
// text, colour and icon are read from the node when the view draws the row, so a scan
// of thousands of files makes no item objects of the view's own.
class TFileRowModel : public QAbstractTableModel {
public:
  explicit TFileRowModel(QObject* Parent = nullptr);
  ~TFileRowModel() override;

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;
  bool setHeaderData(int Section, Qt::Orientation Orientation, const QVariant& Value, int Role) override;

  TFileNode* NodeAt(int Row) const;
  int RowOf(const TFileNode& Node) const;  // -1 when the node has no row on the screen
  bool HasRow(const TFileNode& Node) const;
  std::vector<TFileNode*> Nodes() const;  // in row order, rows still to come included

  void Add(TFileNode& Node);
  void Remove(TFileNode& Node);
  void SetTexts(TFileNode& Node, const std::string* const Texts[]);
  void Refresh();  // rows whose colour or icon differ from those last drawn are drawn again
  void Sort(int Mode, bool Descending);
  void BeginUpdate() { ++FUpdating; }
  void EndUpdate();

private:
  void Renumber(size_t From);
  void RefreshRow(TFileRow& Row, bool TextsChanged);

  std::vector<std::unique_ptr<TFileRow>> FRows;  // on the screen, in row order
  std::unordered_map<const TFileNode*, TFileRow*> FByNode;
  // Between BeginUpdate and EndUpdate: rows made but not yet shown, and shown rows taken
  // off their nodes, all of which reach the screen at EndUpdate.
  int FUpdating = 0;
  std::vector<std::unique_ptr<TFileRow>> FPending;
  size_t FGone = 0;
  QStringList FCaptions;
};

class TMainFileView : public QTreeView, public IFileListView, public IFileListHost {
public:
  // Main: the window the files open in; MsgOut: the message pane.
  TMainFileView(IMdiMainForm& Main, std::function<void(const std::string&)> MsgOut, QWidget* Parent = nullptr);
  ~TMainFileView() override;

  // Binds the global file list manager to this view.
  void Bind();
  // The file list of the device at or above the tree node; none for another node.
  void ShowFilesOf(TTreeNode* Node);
  // The file list of Device; none for nullptr.
  void ShowDeviceFiles(TVCLDevice* Device);
  // The device whose files are shown, or nullptr.
  static TVCLDevice* DeviceOf(TTreeNode* Node);

  TFileNode* NodeOf(const QModelIndex& Index) const;
  // The node's row on the screen, or an invalid index.
  QModelIndex IndexOf(const TFileNode& Node, int Column = 0) const;
  int RowCount() const { return FModel->rowCount(); }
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
  bool ViewerV2() const override;
  void AddRecentFile(const std::string& FileName) override;

  int SortMode = 0;  // 0 name, 1 comment, 2 container and path
  bool SortDescending = false;

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  bool viewportEvent(QEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;

private:
  TSmartMDIChildForm* Window(int64_t Handle) const;

  IMdiMainForm& FMain;
  std::function<void(const std::string&)> FMsgOut;
  TFileRowModel* FModel;
  std::map<int64_t, QPointer<TSmartMDIChildForm>> FWindows;
  int64_t FNextHandle = 1;
};

// Start-up: the language group "MainFileView".
void InitMainFileView();

}  // namespace corvanta
