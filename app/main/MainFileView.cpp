/*
 * Shows the file manager's nodes as rows of a tree view and carries out what the manager asks of
 * its host: questions, clipboard, windows. The manager adds, removes and re-texts rows through the
 * view, which passes them to its row model; clicks, keys and menus go back to the manager with the
 * nodes they concern. Between BeginUpdate and EndUpdate the model only notes additions and
 * removals, and applies them at the outermost EndUpdate. The view must be bound to the manager
 * with Bind, and its destructor unbinds it. Windows opened here are known to the manager by
 * number, not by pointer.
 */
#include "MainFileView.h"

#include <algorithm>
#include <climits>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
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
#include "ReadableColour.h"
#include "KeyboardMenu.h"
#include "Language.h"
#include "SmartMDIChildForm.h"
#include "TreeAct.h"
#include "TreeActDevice.h"
#include "DeviceFileList.h"
#include "VkMessageForm.h"
#include "WindowKinds.h"
#include "PaneText.h"
#include "ProgCfg.h"

namespace corvanta {

namespace {

constexpr std::string_view kMainFileViewGroup = "MainFileView";
constexpr int kColumns = 4;  // record number, file, trigger, comment (captions: the main window)

std::string MainFileViewText(const char* Key) { return LangText(kMainFileViewGroup, Key); }

// The file pictures: a recording (0..3) and an events file (4..7), in four colours each.
QIcon FileIcon(int Index) {
  static std::vector<QIcon> icons;
  // Drawn on the first call, not at start-up, because a QPixmap needs the application object to
  // exist.
  if (icons.empty()) {
    const QColor colours[] = {QColor(255, 255, 255), QColor(255, 80, 80), QColor(80, 200, 80), QColor(255, 220, 0)};
    for (int kind = 0; kind < 2; ++kind)
      for (const QColor& c : colours) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setPen(Qt::black);
        p.setBrush(c);
        p.drawRect(2, 1, 11, 13);
        for (int y = 4; y < 13; y += 3)
          if (kind == 0) p.drawLine(4, y + 1, 6, y - 1), p.drawLine(6, y - 1, 9, y + 1), p.drawLine(9, y + 1, 11, y);
          else p.drawLine(4, y, 11, y);
        icons.emplace_back(pm);
      }
  }
  // An index outside 0..7 gives an empty icon, so the row is drawn without a picture.
  return Index >= 0 && Index < int(icons.size()) ? icons[Index] : QIcon();
}

}  // namespace

// One row: the texts the manager gave, and the colour and icon last drawn.
struct TFileRow {
  TFileNode* Node;  // nullptr once the row waits to leave the screen
  std::string Texts[kColumns];
  int Index = -1;  // row number on the screen; -1 while pending
  // Lies outside the picture range 0..7, so the first RefreshRow with a real picture index counts
  // as a change.
  int Icon = INT_MIN;
  bool Red = false;
};

// ---- the row model -----------------------------------------------------------------

TFileRowModel::TFileRowModel(QObject* Parent) : QAbstractTableModel(Parent) {}
TFileRowModel::~TFileRowModel() = default;

// A valid parent has no children: this keeps the model a flat list although a tree view shows it.
int TFileRowModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : int(FRows.size()); }
int TFileRowModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : kColumns; }

QVariant TFileRowModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.row() >= int(FRows.size())) return {};
  const TFileRow& row = *FRows[size_t(Index.row())];
  // A row removed during an update stays in the model until EndUpdate and may be painted before
  // then; it shows blank, as there is no node left to ask.
  if (!row.Node) return {};
  switch (Role) {
    case Qt::DisplayRole: return ToQ(row.Texts[Index.column()]);
    // A recording not yet opened is red, readable on the scheme's background.
    case Qt::ForegroundRole: {
      if (!FileListManager().IsUnseen(row.Node)) return {};
      // The view passes itself as the model's parent, so its own palette is used; a model with
      // another parent or none takes the application's.
      const auto* view = qobject_cast<const QWidget*>(parent());
      return QBrush(ReadableOn(Qt::red, (view ? view->palette() : QApplication::palette()).color(QPalette::Base)));
    }
    case Qt::DecorationRole:
      if (Index.column() == 0) return FileIcon(FileListManager().GetImageIndex(row.Node));
      break;
    default: break;
  }
  return {};
}

QVariant TFileRowModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < FCaptions.size())
    return FCaptions[Section];
  return QAbstractTableModel::headerData(Section, Orientation, Role);
}

// Captions are kept in a list that grows on demand: setting section 3 first appends four empty
// strings, then fills the last. Sections past kColumns are refused, so the list never outgrows the
// columns.
bool TFileRowModel::setHeaderData(int Section, Qt::Orientation Orientation, const QVariant& Value, int Role) {
  if (Orientation != Qt::Horizontal || (Role != Qt::DisplayRole && Role != Qt::EditRole) || Section < 0 ||
      Section >= kColumns)
    return false;
  while (FCaptions.size() <= Section) FCaptions.append(QString());
  FCaptions[Section] = Value.toString();
  Q_EMIT headerDataChanged(Orientation, Section, Section);
  return true;
}

TFileNode* TFileRowModel::NodeAt(int Row) const {
  return Row >= 0 && Row < int(FRows.size()) ? FRows[size_t(Row)]->Node : nullptr;
}

// A pending row is in the map but has Index -1, so it gives the same answer as a node without a
// row; HasRow tells the two apart.
int TFileRowModel::RowOf(const TFileNode& Node) const {
  auto it = FByNode.find(&Node);
  return it == FByNode.end() ? -1 : it->second->Index;
}

bool TFileRowModel::HasRow(const TFileNode& Node) const { return FByNode.count(&Node) != 0; }

std::vector<TFileNode*> TFileRowModel::Nodes() const {
  std::vector<TFileNode*> out;
  out.reserve(FRows.size() + FPending.size());
  // Only shown rows can have lost their node; Remove takes a pending row out of FPending at once,
  // so the second loop needs no test.
  for (const auto& row : FRows)
    if (row->Node) out.push_back(row->Node);
  for (const auto& row : FPending) out.push_back(row->Node);
  return out;
}

// The node must not have a row yet, as the map holds one row per node. Outside an update the row
// is shown at once at the end, whatever the current sort order.
void TFileRowModel::Add(TFileNode& Node) {
  auto row = std::make_unique<TFileRow>();
  row->Node = &Node;
  // The map points at the heap object, not at a place in a vector, so the pointer stays good when
  // rows move from FPending to FRows or are sorted.
  FByNode[&Node] = row.get();
  if (FUpdating) {
    FPending.push_back(std::move(row));
    return;
  }
  const int at = int(FRows.size());
  beginInsertRows({}, at, at);
  row->Index = at;
  FRows.push_back(std::move(row));
  endInsertRows();
}

// Three cases: a pending row was never shown and just goes, a shown row during an update is only
// marked, and otherwise it leaves the model at once. A node without a row is ignored.
void TFileRowModel::Remove(TFileNode& Node) {
  auto it = FByNode.find(&Node);
  if (it == FByNode.end()) return;
  TFileRow* row = it->second;
  // Dropped from the map first in all cases, so the node can be added again within the same
  // update: it gets a new pending row while the old one waits to leave.
  FByNode.erase(it);
  if (row->Index < 0) {
    auto p = std::find_if(FPending.begin(), FPending.end(), [row](const auto& r) { return r.get() == row; });
    FPending.erase(p);
  } else if (FUpdating) {
    row->Node = nullptr;  // leaves with the others at EndUpdate
    ++FGone;
  } else {
    beginRemoveRows({}, row->Index, row->Index);
    const size_t at = size_t(row->Index);
    FRows.erase(FRows.begin() + std::ptrdiff_t(at));
    // Rows below the gap have moved up by one; their numbers must be right before endRemoveRows
    // lets the view ask for them.
    Renumber(at);
    endRemoveRows();
  }
}

// Restores the rule that a shown row's Index equals its position in FRows; it must run after each
// change of order or position.
void TFileRowModel::Renumber(size_t From) {
  for (size_t i = From; i < FRows.size(); ++i) FRows[i]->Index = int(i);
}

void TFileRowModel::EndUpdate() {
  // Updates nest: only the call that brings the count to 0 goes on. A call without a matching
  // BeginUpdate does nothing.
  if (FUpdating == 0 || --FUpdating > 0) return;
  if (FGone == FRows.size() && FGone > 0) {
    // Every shown row goes (another device, a new scan): one reset, the new rows included.
    beginResetModel();
    FRows = std::move(FPending);
    FPending.clear();
    FGone = 0;
    Renumber(0);
    endResetModel();
    return;
  }
  // Gone rows leave in runs, from the last one up, so the rows above keep their numbers.
  for (size_t end = FRows.size(); FGone > 0 && end > 0;) {
    if (FRows[end - 1]->Node) {
      --end;
      continue;
    }
    size_t first = end - 1;
    while (first > 0 && !FRows[first - 1]->Node) --first;
    beginRemoveRows({}, int(first), int(end - 1));
    FRows.erase(FRows.begin() + std::ptrdiff_t(first), FRows.begin() + std::ptrdiff_t(end));
    Renumber(first);
    endRemoveRows();
    FGone -= end - first;
    end = first;
  }
  // New rows come last, after the removals, so their numbers count only rows that stay: with 3
  // left and 2 pending, rows 3 to 4 are announced.
  if (!FPending.empty()) {
    const size_t at = FRows.size();
    beginInsertRows({}, int(at), int(at + FPending.size() - 1));
    for (auto& row : FPending) FRows.push_back(std::move(row));
    FPending.clear();
    Renumber(at);
    endInsertRows();
  }
}

// Texts must hold kColumns valid pointers. Only texts that differ are copied, so setting the same
// texts again causes no redraw unless the icon or colour has changed too.
void TFileRowModel::SetTexts(TFileNode& Node, const std::string* const Texts[]) {
  auto it = FByNode.find(&Node);
  if (it == FByNode.end()) return;
  TFileRow& row = *it->second;
  bool changed = false;
  for (int c = 0; c < kColumns; ++c) {
    if (row.Texts[c] == *Texts[c]) continue;
    row.Texts[c] = *Texts[c];
    changed = true;
  }
  RefreshRow(row, changed);
}

void TFileRowModel::RefreshRow(TFileRow& Row, bool TextsChanged) {
  const int icon = FileListManager().GetImageIndex(Row.Node);
  const bool red = FileListManager().IsUnseen(Row.Node);
  if (!TextsChanged && icon == Row.Icon && red == Row.Red) return;
  Row.Icon = icon;
  Row.Red = red;
  // A pending row has no place in the model to announce; its new state is stored and is shown when
  // EndUpdate inserts it.
  if (Row.Index >= 0) Q_EMIT dataChanged(index(Row.Index, 0), index(Row.Index, kColumns - 1));
}

void TFileRowModel::Refresh() {
  // Walks the map, not FRows, so rows marked as gone are left out and RefreshRow always has a node
  // to ask about.
  for (auto& [node, row] : FByNode) RefreshRow(*row, false);
}

// Sorts once and keeps no order for later: rows added afterwards go to the end until the next
// call. Pending rows are not sorted.
void TFileRowModel::Sort(int Mode, bool Descending) {
  Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  // Qt keeps the selection and the current row as persistent indexes, which name row numbers. Each
  // is tied to its row object before the sort and given that row's new number after it: an index
  // on row 4 whose row lands at 1 becomes (1, same column).
  const QModelIndexList before = persistentIndexList();
  std::vector<TFileRow*> held;
  held.reserve(size_t(before.size()));
  for (const QModelIndex& i : before) held.push_back(FRows[size_t(i.row())].get());
  // Rows waiting to leave have no node: they keep to the end.
  auto less = [Mode](const std::unique_ptr<TFileRow>& A, const std::unique_ptr<TFileRow>& B) {
    if (!A->Node || !B->Node) return A->Node && !B->Node;
    return FileListManager().Compare(Mode, false, A->Node, B->Node) < 0;
  };
  // Descending swaps the arguments instead of reversing the result, so the stable sort still
  // leaves equal rows in their previous order.
  if (Descending)
    std::stable_sort(FRows.begin(), FRows.end(), [&](const auto& A, const auto& B) { return less(B, A); });
  else
    std::stable_sort(FRows.begin(), FRows.end(), less);
  Renumber(0);
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i) after.append(index(held[size_t(i)]->Index, before[i].column()));
  changePersistentIndexList(before, after);
  Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// ---- the view ---------------------------------------------------------------------

TMainFileView::TMainFileView(IMdiMainForm& Main, std::function<void(const std::string&)> MsgOut, QWidget* Parent)
    : QTreeView(Parent), FMain(Main), FMsgOut(std::move(MsgOut)), FModel(new TFileRowModel(this)) {
  setObjectName("FileView");
  setModel(FModel);
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Enter on a row opens it as a double click does: the row Enter was on, selected or not.
  connect(this, &QAbstractItemView::activated, this, [this](const QModelIndex& Row) {
    // DblClick is given no row, so the activated one is made the selection first. A row already
    // selected keeps the whole selection as it is.
    if (!selectionModel()->isRowSelected(Row.row(), Row.parent()))
      selectionModel()->select(Row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FileListManager().DblClick();
  });
}

// Another view may have been bound since, and its binding is then left alone. The list is cleared
// here while the model still exists: as a child object it is deleted only later, by the QObject
// destructor.
TMainFileView::~TMainFileView() {
  TFileListManager& m = FileListManager();
  if (m.View() == this) {
    m.ClearFileList();
    m.Bind(nullptr, nullptr, {});
  }
}

void TMainFileView::Bind() {
  FileListManager().Bind(this, this, FMsgOut);
}

void TMainFileView::SortBy(int Column, bool Descending) {
  // Columns 0 and 2 both give mode 2, so a click on the trigger column also orders by container
  // and path.
  SortMode = Column == 1 ? 0 : Column == 3 ? 1 : 2;  // file name, comment, else container and path
  SortDescending = Descending;
  FModel->Sort(SortMode, SortDescending);
}

// Walks up from the node, so a node below a device or job gives that device. Returns nullptr when
// no ancestor has one, or when Node itself is nullptr.
TVCLDevice* TMainFileView::DeviceOf(TTreeNode* Node) {
  for (TTreeNode* n = Node; n; n = n->Parent()) {
    if (auto* d = dynamic_cast<TDeviceNode*>(n->Data)) return &d->Device();
    if (auto* j = dynamic_cast<TJobNode*>(n->Data)) return &j->Device();
  }
  return nullptr;
}

void TMainFileView::ShowFilesOf(TTreeNode* Node) { ShowDeviceFiles(DeviceOf(Node)); }

void TMainFileView::ShowDeviceFiles(TVCLDevice* Device) {
  // A device without a recording list is treated like no device: the view is emptied and does not
  // keep the previous device's files.
  TCRV3FileList* list = Device ? RecordFilesOf(*Device) : nullptr;
  if (list) FileListManager().SetFileList(list);
  else FileListManager().ClearFileList();
}

// ---- rows --------------------------------------------------------------------------

TFileNode* TMainFileView::NodeOf(const QModelIndex& Index) const {
  return Index.isValid() ? FModel->NodeAt(Index.row()) : nullptr;
}

QModelIndex TMainFileView::IndexOf(const TFileNode& Node, int Column) const {
  const int row = FModel->RowOf(Node);
  return row < 0 ? QModelIndex() : FModel->index(row, Column);
}

std::vector<TFileNode*> TMainFileView::RowNodes() const { return FModel->Nodes(); }

std::vector<TFileNode*> TMainFileView::SelectedNodes() const {
  // The selection model does not promise row order, so the rows are sorted to give the manager its
  // nodes from top to bottom. Rows whose node is already gone are left out.
  QModelIndexList rows = selectionModel()->selectedRows();
  std::sort(rows.begin(), rows.end(), [](const QModelIndex& A, const QModelIndex& B) { return A.row() < B.row(); });
  std::vector<TFileNode*> out;
  for (const QModelIndex& i : rows)
    if (TFileNode* n = NodeOf(i)) out.push_back(n);
  return out;
}

void TMainFileView::AddRow(TFileNode& Node) { FModel->Add(Node); }
void TMainFileView::RemoveRow(TFileNode& Node) { FModel->Remove(Node); }
void TMainFileView::BeginUpdate() { FModel->BeginUpdate(); }
void TMainFileView::EndUpdate() { FModel->EndUpdate(); }

void TMainFileView::SetRowTexts(TFileNode& Node, const std::string& Caption, const std::string& Name,
                                const std::string& Trigger, const std::string& Comment) {
  const std::string* const texts[kColumns] = {&Caption, &Name, &Trigger, &Comment};
  FModel->SetTexts(Node, texts);
}

void TMainFileView::Repaint() {
  // Rows draw their node's colour and icon as they are now.
  FModel->Refresh();
  viewport()->update();
}

void TMainFileView::keyPressEvent(QKeyEvent* Event) {
  // If the manager does not take the key, Delete goes on to the tree's own handling.
  if (Event->key() == Qt::Key_Delete && FileListManager().KeyDown(46)) return;
  if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
    // Sends the same signal as an activation by mouse, so the handler connected in the constructor
    // does the work for both.
    Q_EMIT activated(currentIndex());
    return;
  }
  QTreeView::keyPressEvent(Event);
}

bool TMainFileView::viewportEvent(QEvent* Event) {
  if (Event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(Event);
    // Over empty space NodeOf gives nullptr, which is passed on to InfoTip; an empty answer hides
    // a tip still showing from another row.
    const std::string tip = FileListManager().InfoTip(NodeOf(indexAt(help->pos())));
    if (tip.empty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), ToQ(tip), viewport());
    return true;
  }
  return QTreeView::viewportEvent(Event);
}

void TMainFileView::contextMenuEvent(QContextMenuEvent* Event) {
  // The mouse's menu is for the row under it; the keyboard's (the menu key, Shift+F10)
  // for the current row, at that row, with its first item current.
  const bool keyboard = Event->reason() == QContextMenuEvent::Keyboard;
  const QModelIndex index = keyboard ? currentIndex() : indexAt(Event->pos());
  TFileNode* node = NodeOf(index);
  if (!node) return;
  // Must come before visualRect below: for a row out of sight the menu would otherwise be placed
  // outside the visible part of the list.
  if (keyboard) scrollTo(index);
  QMenu menu(this);
  for (auto& entry : FileListManager().BuildMenu(node)) {
    // Copied into the lambda because the entries live only as long as this loop, while the action
    // runs later, from exec.
    auto action = entry.Action;
    menu.addAction(ToQ(entry.Caption), this, [action] { action(); });
  }
  if (keyboard) ExecFromKeyboard(menu, viewport()->mapToGlobal(visualRect(index).bottomLeft() + QPoint(20, 0)));
  else menu.exec(Event->globalPos());
}

// ---- the host ----------------------------------------------------------------------

IFileListHost::TAnswer TMainFileView::Confirm(const std::string& Text, bool Several) {
  // Yes deletes: Enter and Esc answer No.
  if (!Several) return DialogService().MessageDlg(Text, "", mtConfirmation, mbYesNo, mrNo) == mrYes ? anYes : anNo;
  QMessageBox box(QMessageBox::Question, QApplication::applicationDisplayName(), ToQ(Text),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::NoToAll | QMessageBox::YesToAll, this);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  switch (DialogService().ShowModal(box)) {
    case QMessageBox::Yes: return anYes;
    case QMessageBox::YesToAll: return anYesToAll;
    case QMessageBox::NoToAll: return anNoToAll;
    default: return anNo;
  }
}

bool TMainFileView::InputText(const std::string& Caption, const std::string& Prompt, std::string& Value) {
  return DialogService().InputQuery(Caption, Prompt, Value);
}

void TMainFileView::SetClipboardText(const std::string& Text) { QApplication::clipboard()->setText(ToQ(Text)); }

// Returns a handle for the calls below, or -1 when no window could be made. V2 matters only for
// recordings; an events file ignores it.
int64_t TMainFileView::OpenWindow(TFileNode& Node, bool V2) {
  // A recording opens in a viewer, an events file in the events window (without a device).
  const TWindowKindDef* def = FindWindowKind(Node.Kind == ctEvents ? TWindowKind::Events
                                             : V2                  ? TWindowKind::Viewer2
                                                                   : TWindowKind::Viewer1);
  const std::string path = Node.GetFullPath();
  if (!def) {
    if (FMsgOut) FMsgOut(PaneErrorLine(path, MainFileViewText("TXT_NoWindow")));
    return -1;
  }
  // FMain is an interface, so the cast looks for the widget behind it; if there is none the result
  // is nullptr and the window gets no parent.
  TSmartMDIChildForm* window = def->Create(dynamic_cast<QWidget*>(&FMain));
  if (!window) return -1;
  // Set before the file is opened, so that messages from the opening itself already reach the
  // pane.
  if (FMsgOut) window->OnMsgOut = FMsgOut;
  AddMdiChild(FMain, window, [&] { def->Open(*window, path, -1); });
  // Handles count up from 1 and are not reused, so an old handle cannot come to mean a newer
  // window.
  const int64_t handle = FNextHandle++;
  FWindows[handle] = window;
  return handle;
}

// The map holds QPointers, which turn null when the window is destroyed. A window the user has
// closed and destroyed therefore gives nullptr, just like an unknown handle, though its entry
// stays until CloseWindow.
TSmartMDIChildForm* TMainFileView::Window(int64_t Handle) const {
  auto it = FWindows.find(Handle);
  return it == FWindows.end() ? nullptr : it->second.data();
}

bool TMainFileView::WindowAlive(int64_t Handle) { return Window(Handle) != nullptr; }

bool TMainFileView::BringToFront(int64_t Handle) {
  TSmartMDIChildForm* w = Window(Handle);
  if (!w) return false;
  if (QMdiSubWindow* sub = w->SubWindow()) {
    // Brings a minimised frame back first; activating it alone would leave it minimised.
    sub->showNormal();
    if (sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
  }
  w->raise();
  return true;
}

void TMainFileView::CloseWindow(int64_t Handle) {
  if (TSmartMDIChildForm* w = Window(Handle)) w->CloseWithFrame();
  // The entry goes even when the window was already gone; afterwards the handle finds nothing.
  FWindows.erase(Handle);
}

bool TMainFileView::ViewerV2() const { return ProgCfg().QvViewer; }

void TMainFileView::AddRecentFile(const std::string& FileName) { ProgCfg().ReopenList.AddFile(FileName); }

// This window gets no handle, so the manager cannot later raise or close it through the host.
void TMainFileView::ShowHeader(const std::string& CfgPath) {
  auto* window = new TVkMessage(dynamic_cast<QWidget*>(&FMain));
  try {
    window->ShowFile(CfgPath);
  } catch (const std::exception& e) {
    if (FMsgOut) FMsgOut(PaneErrorLine(CfgPath, e.what()));
    // Not yet handed to AddMdiChild, so it is deleted here; otherwise an empty window object would
    // remain until its parent goes.
    delete window;
    return;
  }
  AddMdiChild(FMain, window);
}

// Registers the text OpenWindow reports when no window kind is found; it has to run before that
// text is first looked up.
void InitMainFileView() {
  RegisterLangGroup(kMainFileViewGroup, {
      {"TXT_NoWindow", "Ten program nie ma okna, które pokaże ten plik"},
  });
}

}  // namespace corvanta
