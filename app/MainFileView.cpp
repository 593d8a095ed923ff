/*
 * Shows the file list manager's nodes as rows of a tree widget and acts as the manager's host for
 * questions, the clipboard and windows. Bind registers the view for both roles; keys, double
 * clicks, tips and menu requests go to the manager. FRows leads from a node to its row and the row
 * points back to its node, so the two have to change together. Between BeginUpdate and EndUpdate,
 * new and removed rows are collected in FPending and FGone and reach the tree in one step. Opened
 * windows are handed out as numbers, not pointers.
 */
#include "MainFileView.h"

#include <climits>

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QToolTip>

#include "DevTreeModel.h"
#include "DialogService.h"
#include "GuiConvert.h"
#include "Language.h"
#include "SmartMDIChildForm.h"
#include "TreeAct.h"
#include "TreeActDevice.h"
#include "DeviceFileList.h"
#include "VkMessageForm.h"
#include "WindowKinds.h"

namespace corvanta {

namespace {

constexpr std::string_view kGroup = "MainFileView";
constexpr int kColumns = 4;  // record number, file, trigger, comment (captions: the main window)

std::string T(const char* Key) { return LangText(kGroup, Key); }

// The file pictures: a recording (0..3) and an events file (4..7), in four colours each.
QIcon FileIcon(int Index) {
  static std::vector<QIcon> icons;
  // Built at the first call rather than at program start, because a QPixmap needs the application
  // object to exist.
  if (icons.empty()) {
    const QColor colours[] = {QColor(255, 255, 255), QColor(255, 80, 80), QColor(80, 200, 80), QColor(255, 220, 0)};
    // The outer loop makes the index kind * 4 + colour: index 6 is an events file in the third
    // colour, green.
    for (int kind = 0; kind < 2; ++kind)
      for (const QColor& c : colours) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setPen(Qt::black);
        p.setBrush(c);
        p.drawRect(2, 1, 11, 13);
        // y takes 4, 7 and 10, giving three zigzag curves for a recording or three straight lines
        // for an events file.
        for (int y = 4; y < 13; y += 3)
          if (kind == 0) p.drawLine(4, y + 1, 6, y - 1), p.drawLine(6, y - 1, 9, y + 1), p.drawLine(9, y + 1, 11, y);
          else p.drawLine(4, y, 11, y);
        icons.emplace_back(pm);
      }
  }
  return Index >= 0 && Index < int(icons.size()) ? icons[Index] : QIcon();
}

// A row sorts by the manager's order of its node. It keeps only the texts the manager
// gave it; the view asks for them (as text, colour and icon) when it draws the row, so
// thousands of rows cost no text, colour or icon data of the view's own.
class TFileRow : public QTreeWidgetItem {
public:
  TFileRow(TMainFileView& View, TFileNode& Node) : View(View), Node(&Node) {}
  // Compare gets a fixed false, since sortItems applies the direction itself. The cast requires
  // every item in this tree to be a TFileRow.
  bool operator<(const QTreeWidgetItem& Other) const override {
    return FileListManager().Compare(View.SortMode, false, Node, static_cast<const TFileRow&>(Other).Node) < 0;
  }
  QVariant data(int Column, int Role) const override {
    if (Column < 0 || Column >= kColumns) return QTreeWidgetItem::data(Column, Role);
    switch (Role) {
      case Qt::DisplayRole: return ToQ(Texts[Column]);
      case Qt::ForegroundRole: return FileListManager().IsUnseen(Node) ? QVariant(QBrush(Qt::red)) : QVariant();
      case Qt::DecorationRole:
        if (Column == 0) return FileIcon(FileListManager().GetImageIndex(Node));
        break;
      default: break;
    }
    return QTreeWidgetItem::data(Column, Role);
  }
  // Texts, colour or icon differ from those last drawn: the view draws the row again.
  void Refresh(bool TextsChanged) {
    // Remembers what was last announced, so that a refresh of many unchanged rows causes no
    // redraw.
    const int icon = FileListManager().GetImageIndex(Node);
    const bool red = FileListManager().IsUnseen(Node);
    if (!TextsChanged && icon == Icon && red == Red) return;
    Icon = icon;
    Red = red;
    // A row still waiting in FPending has no tree to notify; its data is read once it is inserted.
    if (treeWidget()) emitDataChanged();
  }

  TMainFileView& View;
  TFileNode* Node;  // nullptr once the row waits to leave the tree
  std::string Texts[kColumns];
  // Differs from every index FileIcon can draw, so the first Refresh of such a row always
  // announces it.
  int Icon = INT_MIN;
  bool Red = false;
};

}  // namespace

TMainFileView::TMainFileView(IMdiMainForm& Main, std::function<void(const std::string&)> MsgOut, QWidget* Parent)
    : QTreeWidget(Parent), FMain(Main), FMsgOut(std::move(MsgOut)) {
  setObjectName("FileView");
  setColumnCount(kColumns);
  setRootIsDecorated(false);
  // Lets the view measure one row and use that height for all, which matters with thousands of
  // rows; no row may be taller than the others.
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QTreeWidget::itemDoubleClicked, this, [] { FileListManager().DblClick(); });
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& P) { ShowMenu(P); });
}

TMainFileView::~TMainFileView() {
  TFileListManager& m = FileListManager();
  // Another view may have been bound since, and its list must then stay. The list is cleared while
  // this view is still bound, and only then is the manager detached.
  if (m.View() == this) {
    m.ClearFileList();
    m.Bind(nullptr, nullptr, {});
  }
  qDeleteAll(FPending);  // not in the tree, so not the tree's to free
}

void TMainFileView::Bind() {
  // The view is passed twice, once as the list's view and once as its host.
  FileListManager().Bind(this, this, FMsgOut);
}

void TMainFileView::SortBy(int Column, bool Descending) {
  SortMode = Column == 1 ? 0 : Column == 3 ? 1 : 2;  // file name, comment, else container and path
  SortDescending = Descending;
  // SortMode must be set before this, as the row comparison reads it. Column 0 is only a formal
  // argument: rows compare their nodes, not the column's text.
  sortItems(0, SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Climbs from the node towards the root, and the nearest device or job node decides. Nodes without
// such an object are passed over; the result is nullptr when the root is passed or Node is null.
TVCLDevice* TMainFileView::DeviceOf(TTreeNode* Node) {
  for (TTreeNode* n = Node; n; n = n->Parent()) {
    if (auto* d = dynamic_cast<TDeviceNode*>(n->Data)) return &d->Device();
    if (auto* j = dynamic_cast<TJobNode*>(n->Data)) return &j->Device();
  }
  return nullptr;
}

// A node without a device, or a device without record files, empties the list instead of leaving
// the previous device's files on show.
void TMainFileView::ShowFilesOf(TTreeNode* Node) {
  TVCLDevice* device = DeviceOf(Node);
  TCRV3FileList* list = device ? RecordFilesOf(*device) : nullptr;
  if (list) FileListManager().SetFileList(list);
  else FileListManager().ClearFileList();
}

// ---- rows --------------------------------------------------------------------------

TFileNode* TMainFileView::NodeOf(QTreeWidgetItem* Row) const { return Row ? static_cast<TFileRow*>(Row)->Node : nullptr; }

QTreeWidgetItem* TMainFileView::RowOf(const TFileNode& Node) const {
  auto it = FRows.find(&Node);
  return it == FRows.end() ? nullptr : it->second;
}

// Gives the list as it will be after EndUpdate: waiting rows are included at the end, and rows
// marked as gone are skipped because their Node is null.
std::vector<TFileNode*> TMainFileView::RowNodes() const {
  std::vector<TFileNode*> out;
  out.reserve(size_t(topLevelItemCount()) + FPending.size());
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (TFileNode* n = NodeOf(topLevelItem(i))) out.push_back(n);
  for (QTreeWidgetItem* row : FPending) out.push_back(NodeOf(row));
  return out;
}

// Follows the order of the rows on screen, not the order in which they were selected. Waiting rows
// are not in the tree and so cannot be selected.
std::vector<TFileNode*> TMainFileView::SelectedNodes() const {
  std::vector<TFileNode*> out;
  for (int i = 0; i < topLevelItemCount(); ++i)
    if (topLevelItem(i)->isSelected() && NodeOf(topLevelItem(i))) out.push_back(NodeOf(topLevelItem(i)));
  return out;
}

// The node must not have a row yet, as FRows holds one per node. The entry is made even during an
// update, so SetRowTexts already works on a waiting row.
void TMainFileView::AddRow(TFileNode& Node) {
  auto* row = new TFileRow(*this, Node);
  FRows[&Node] = row;
  if (FUpdating) FPending.push_back(row);
  else addTopLevelItem(row);
}

void TMainFileView::RemoveRow(TFileNode& Node) {
  auto it = FRows.find(&Node);
  if (it == FRows.end()) return;
  QTreeWidgetItem* row = it->second;
  // From here on RowOf no longer finds the node, even if its row stays in the tree until
  // EndUpdate.
  FRows.erase(it);
  if (auto p = std::find(FPending.begin(), FPending.end(), row); p != FPending.end()) {
    FPending.erase(p);
    // The row never reached the tree, so nothing else would free it.
    delete row;
  } else if (FUpdating) {
    // Every removed row searches the tree's list for itself: all of them leave at
    // EndUpdate, at once when no row stays.
    static_cast<TFileRow*>(row)->Node = nullptr;
    FGone.push_back(row);
  } else {
    // Deleting an item also takes it out of its tree.
    delete row;
  }
}

void TMainFileView::BeginUpdate() { ++FUpdating; }

void TMainFileView::EndUpdate() {
  // Updates nest: after two BeginUpdate calls the first EndUpdate only lowers the count to 1, and
  // the second applies the changes. A call without a matching BeginUpdate does nothing.
  if (FUpdating == 0 || --FUpdating > 0) return;
  if (!FGone.empty()) {
    // Removals come before additions, so this count covers old rows only. With 1000 rows and 1000
    // of them gone, clear() frees all at once; with 999 gone they are deleted singly.
    if (int(FGone.size()) == topLevelItemCount()) {
      clear();
    } else {
      // If the rows were removed from top to bottom, going backwards deletes the lowest first,
      // which leaves fewer rows to shift each time.
      for (auto it = FGone.rbegin(); it != FGone.rend(); ++it) delete *it;
    }
    FGone.clear();
  }
  if (!FPending.empty()) {
    QList<QTreeWidgetItem*> rows(FPending.begin(), FPending.end());
    // The tree takes ownership of the rows next, so they must no longer count as waiting, or
    // RowNodes would list them twice and the destructor would free them as well.
    FPending.clear();
    addTopLevelItems(rows);
  }
}

void TMainFileView::SetRowTexts(TFileNode& Node, const std::string& Caption, const std::string& Name,
                                const std::string& Trigger, const std::string& Comment) {
  auto* row = static_cast<TFileRow*>(RowOf(Node));
  if (!row) return;
  const std::string* texts[kColumns] = {&Caption, &Name, &Trigger, &Comment};
  bool changed = false;
  for (int c = 0; c < kColumns; ++c) {
    if (row->Texts[c] == *texts[c]) continue;
    row->Texts[c] = *texts[c];
    changed = true;
  }
  // Called even when no text changed, because the node's colour or icon may have.
  row->Refresh(changed);
}

void TMainFileView::Repaint() {
  // Rows draw their node's colour and icon as they are now.
  for (auto& [node, row] : FRows) static_cast<TFileRow*>(row)->Refresh(false);
  viewport()->update();
}

void TMainFileView::keyPressEvent(QKeyEvent* Event) {
  // 46 is the Windows virtual key code of Delete. If the manager does not take the key, it goes on
  // to the tree widget.
  if (Event->key() == Qt::Key_Delete && FileListManager().KeyDown(46)) return;
  // Enter acts like a double click, but only when there is a current row.
  if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && currentItem()) {
    FileListManager().DblClick();
    return;
  }
  QTreeWidget::keyPressEvent(Event);
}

bool TMainFileView::viewportEvent(QEvent* Event) {
  if (Event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(Event);
    // The event's position is in viewport coordinates, as itemAt expects. Over empty space the
    // manager is asked with a null node.
    const std::string tip = FileListManager().InfoTip(NodeOf(itemAt(help->pos())));
    if (tip.empty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), ToQ(tip), viewport());
    return true;
  }
  return QTreeWidget::viewportEvent(Event);
}

void TMainFileView::ShowMenu(const QPoint& Pos) {
  TFileNode* node = NodeOf(itemAt(Pos));
  if (!node) return;
  QMenu menu(this);
  for (auto& entry : FileListManager().BuildMenu(node)) {
    // Copied because the entries are gone when the loop ends, while the action runs later, inside
    // exec.
    auto action = entry.Action;
    menu.addAction(ToQ(entry.Caption), this, [action] { action(); });
  }
  menu.exec(viewport()->mapToGlobal(Pos));
}

// ---- the host ----------------------------------------------------------------------

IFileListHost::TAnswer TMainFileView::Confirm(const std::string& Text, bool Several) {
  // A single question offers only Yes and No; the answers for all files appear only when Several
  // is set.
  if (!Several) return DialogService().MessageDlg(Text, "", mtConfirmation, mbYesNo) == mrYes ? anYes : anNo;
  QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), ToQ(Text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::NoToAll | QMessageBox::YesToAll, this);
  switch (DialogService().ShowModal(box)) {
    case QMessageBox::Yes: return anYes;
    case QMessageBox::YesToAll: return anYesToAll;
    case QMessageBox::NoToAll: return anNoToAll;
    // Any other way out of the box counts as No to this one question.
    default: return anNo;
  }
}

bool TMainFileView::InputText(const std::string& Caption, const std::string& Prompt, std::string& Value) {
  return DialogService().InputQuery(Caption, Prompt, Value);
}

void TMainFileView::SetClipboardText(const std::string& Text) { QApplication::clipboard()->setText(ToQ(Text)); }

// Returns a number for the new window, or -1 when no window could be made. The node's kind goes
// first: an events file ignores V2.
int64_t TMainFileView::OpenWindow(TFileNode& Node, bool V2) {
  // A recording opens in a viewer, an events file in the events window (without a device).
  const TWindowKindDef* def = FindWindowKind(Node.Kind == ctEvents ? TWindowKind::Events
                                             : V2                  ? TWindowKind::Viewer2
                                                                   : TWindowKind::Viewer1);
  const std::string path = Node.GetFullPath();
  if (!def) {
    if (FMsgOut) FMsgOut(path + ": " + T("TXT_NoWindow") + "\\e\\n");
    return -1;
  }
  // IMdiMainForm is not a widget itself, so the parent is found by a cast across to QWidget; it is
  // null if the main form is not one.
  TSmartMDIChildForm* window = def->Create(dynamic_cast<QWidget*>(&FMain));
  if (!window) return -1;
  // Set before Open, so that messages sent while the file is being opened are not lost.
  if (FMsgOut) window->OnMsgOut = FMsgOut;
  AddMdiChild(FMain, window);
  def->Open(*window, path, -1);
  // Numbers only count up, so an old handle cannot lead to a newer window.
  const int64_t handle = FNextHandle++;
  FWindows[handle] = window;
  return handle;
}

// An unknown number and an entry whose pointer is null look the same to callers: no window.
TSmartMDIChildForm* TMainFileView::Window(int64_t Handle) const {
  auto it = FWindows.find(Handle);
  return it == FWindows.end() ? nullptr : it->second.data();
}

bool TMainFileView::WindowAlive(int64_t Handle) { return Window(Handle) != nullptr; }

bool TMainFileView::BringToFront(int64_t Handle) {
  TSmartMDIChildForm* w = Window(Handle);
  if (!w) return false;
  if (QMdiSubWindow* sub = w->SubWindow()) {
    // Brings the window back from the minimised state, but also ends a maximised one.
    sub->showNormal();
    if (sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
  }
  w->raise();
  return true;
}

void TMainFileView::CloseWindow(int64_t Handle) {
  // Closes the MDI frame when there is one, otherwise the window itself. The entry is erased
  // whatever close() answers, so the handle is void even if the window stays open.
  if (TSmartMDIChildForm* w = Window(Handle)) (w->SubWindow() ? static_cast<QWidget*>(w->SubWindow()) : w)->close();
  FWindows.erase(Handle);
}

// The window joins the MDI area only after the file was read; on failure it is deleted and the
// message goes to FMsgOut, if set. It gets no handle, so WindowAlive and CloseWindow cannot reach
// it.
void TMainFileView::ShowHeader(const std::string& CfgPath) {
  auto* window = new TVkMessage(dynamic_cast<QWidget*>(&FMain));
  try {
    window->ShowFile(CfgPath);
  } catch (const std::exception& e) {
    if (FMsgOut) FMsgOut(CfgPath + ": " + e.what() + "\\e\\n");
    delete window;
    return;
  }
  AddMdiChild(FMain, window);
}

// Supplies the text OpenWindow reports when no window kind fits; the key must stay the same in
// both places.
void InitMainFileView() {
  TXLangGroup* g = GlobDictionary().AddGroup(kGroup);
  g->AddItem("TXT_NoWindow", "Ten program nie ma okna, które pokaże ten plik");
}

}  // namespace corvanta
