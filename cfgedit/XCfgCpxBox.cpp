/*
 * Edits a tree of settings in two panes: the groups on the left, the chosen group on the right as
 * panels, a grid form or a data sheet. A load parses apart, fills the one root tree and goes
 * through RebuildTree; a newly chosen node goes through NodeChanged, which commits what was typed,
 * frees the old controls and builds new ones. The controls hold bare pointers into the tree, so
 * the view is cleared before the tree's contents are replaced. Refused entries are kept per
 * setting and outlive a rebuilt view, and UpdateRules settles what is enabled, visible and how
 * tall.
 */
#include "XCfgCpxBox.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AccessibleNames.h"
#include "DateTime.h"
#include "Exception.h"
#include "GuiConvert.h"
#include "Language.h"
#include "PaneMarkup.h"
#include "QvControls.h"
#include "QvPropEdit.h"
#include "SettControlTools.h"
#include "SettEntry.h"
#include "VkBase.h"
#include "XCfgBox.h"

namespace corvanta {

namespace {

constexpr const char* kXCfgCpxBoxGroup = "XCfgBoxCpx";

// One table serves more than one language group: RegisterCpxBoxTexts enters it under whatever
// group name it is given, while the lookups in this file go by kXCfgCpxBoxGroup.
constexpr TLangText kXCfgCpxBoxTexts[] = {
    {"TXT_Konfig", "Konfiguracja"},
    {"TXT_001", "Nastawa"},
    {"TXT_002", "Wartość"},
    {"TXT_003", "Domyślna"},
    {"TXT_004", "Podpowiedź"},
    {"TXT_005", "włącz"},
    {"TXT_006", "Zakres"},
    {"TXT_007", "Zakres nastawy"},
    {"TXT_008", "Błąd dla nastawy"},
    {"TXT_009", "Wartość domyślna"},
    {"TXT_BladOtw", "Błąd podczas otwarcia pliku"},
    {"TXT_PlikZm", "Plik na dysku uległ zmianie."},
    {"TXT_CzyZal", "Czy załadować ponownie?"},
    {"TXT_BrakRozn", "Brak różnic."},
    {"TXT_SaRozn", "Są różnice. Patrz okno komunikatów."},
    {"TXT_CzyOtwKonf", "Czy chcesz ponownie otworzyć konfigurację?"},
    {"TXT_StraciszZm", "Stracisz wprowadzone zmiany."},
    {"TXT_ZawPliku", "Zawartość pliku na dysku jest taka sama jak w edytorze."},
    {"TXT_KonfigZm", "Konfiguracja została zmieniona. Czy chcesz zapisać?"},
    {"TXT_BrakKonf", "Plik nie zawiera konfiguracji."},
    {"TXT_A11Y_GROUP", "Grupa"},  // a screen reader's name of a data sheet's column of groups
};

std::string XCfgCpxBoxText(const char* key) { return LangText(kXCfgCpxBoxGroup, key); }

// Day-first COMTRADE dates, as the tools read them.
constexpr int16_t kRevYear = 1999;

// The dynamic property through which Tag and TagOf tie a widget to its setting.
const char* kSettProperty = "sett";

// The pointer travels as void*, so its type is lost on the way. Only a TSettItem* may be stored
// under this property, because TagOf casts back without a check; a widget that was never tagged
// gives nullptr.
void Tag(QWidget* w, TSettItem* sett) { w->setProperty(kSettProperty, QVariant::fromValue(static_cast<void*>(sett))); }
TSettItem* TagOf(const QWidget* w) { return static_cast<TSettItem*>(w->property(kSettProperty).value<void*>()); }

// AddNodes stores the group in the item's user role. No node gives no group, which ShowGroup takes
// as an empty form.
TSettGroup* GroupOf(const QTreeWidgetItem* node) {
  return node ? static_cast<TSettGroup*>(node->data(0, Qt::UserRole).value<void*>()) : nullptr;
}

// Appends a node before its children, which is the order of the fully expanded tree from top to
// bottom. MoveGroup relies on that order to find the next and the previous node.
void PreOrder(QTreeWidgetItem* node, std::vector<QTreeWidgetItem*>& out) {
  out.push_back(node);
  for (int i = 0; i < node->childCount(); ++i) PreOrder(node->child(i), out);
}

// Groups holding a difference are drawn yellow when selected and blue otherwise.
class TMarkedNodeDelegate : public QStyledItemDelegate {
public:
  TMarkedNodeDelegate(TXCfgCpxBox* box, QObject* parent) : QStyledItemDelegate(parent), FBox(box) {}

  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    // The base class fills the option first; colours set before this call would be overwritten by
    // it.
    QStyledItemDelegate::initStyleOption(option, index);
    auto* group = static_cast<TSettGroup*>(index.data(Qt::UserRole).value<void*>());
    if (!group || !FBox->IsMarked(group)) return;
    option->palette.setColor(QPalette::Text, Qt::blue);
    option->palette.setColor(QPalette::HighlightedText, Qt::yellow);
  }

private:
  TXCfgCpxBox* FBox;
};

// The section used inside FLayoutIni. LoadGridLayout and SaveGridLayout translate between it and
// the section name their caller uses.
constexpr const char* kLayoutSection = "TXCfgCpxBox";
// The narrowest tree; a tree fitted to its group names is wider where they need it.
constexpr int kMinTreeWidth = 120;

// The frame of one data sheet; a click on it gives the focus to the editor panel.
class TSheetPanel : public QWidget {
public:
  TSheetPanel(QWidget* Focus, QWidget* Parent) : QWidget(Parent), FFocus(Focus) {}

protected:
  void mousePressEvent(QMouseEvent*) override { FFocus->setFocus(Qt::MouseFocusReason); }

private:
  QWidget* FFocus;
};

// The controls the rules act on; file-name edits are left alone.
bool FollowsRules(QWidget* w) { return !dynamic_cast<TQvFileNameEdit*>(w); }

}  // namespace

// Any style other than vsDataSheet reads as vsForm.
const char* ViewStyleName(TViewStyle Style) { return Style == vsDataSheet ? "vsDataSheet" : "vsForm"; }

void RegisterCpxBoxTexts(std::string_view Group) { RegisterLangGroup(Group, kXCfgCpxBoxTexts); }

void InitXCfgCpxBox() { RegisterCpxBoxTexts(kXCfgCpxBoxGroup); }

TSettPanel::TSettPanel(TSettItem* Sett, QWidget* Parent) : QWidget(Parent), FSett(Sett) {
  // The panel is tagged like its controls, and it fills its own background because ColorPanels
  // marks a difference through the palette's Window colour.
  Tag(this, Sett);
  setAutoFillBackground(true);
}

// ---- construction ---------------------------------------------------------------------------

TXCfgCpxBox::TXCfgCpxBox(QWidget* Parent) : QWidget(Parent) {
  // The texts of both boxes are registered before anything here looks one up.
  InitXCfgCpxBox();
  InitXCfgBox();
  // The root lives as long as the box. Loading and clearing change its contents and not the
  // object, so a pointer to the root itself stays good over a load while pointers to its children
  // do not.
  FSettGroup = NewNode<TSettGroup>(nullptr, "GROUP", [this](const std::string& m) { Msg(m); });
  resize(200, 100);
  TFontInfo courier;
  courier.Name = "COURIER";
  courier.Height = -10;
  FCourier = ToQFont(courier);
  FEditFont = FCourier;
  FLabelFont = QApplication::font();
  FTreeFont = QApplication::font();
  // Edits are sized as a number of characters times this width, so the widest usual letter is
  // measured.
  FCharWidth = QFontMetrics(FCourier).horizontalAdvance('W');

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FSplitter = new QSplitter(Qt::Horizontal, this);
  layout->addWidget(FSplitter);

  FTreeView = new QTreeWidget(FSplitter);
  FTreeView->setHeaderHidden(true);
  FTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FTreeView->setItemDelegate(new TMarkedNodeDelegate(this, FTreeView));
  // Selecting by code arrives here as well, unless the tree's signals are blocked as they are in
  // RebuildTree.
  connect(FTreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) { NodeChanged(node); });

  FClient = new QWidget(FSplitter);
  auto* client = new QVBoxLayout(FClient);
  client->setContentsMargins(0, 0, 0, 0);
  client->setSpacing(0);
  auto* strip = new QWidget(FClient);
  strip->setFixedHeight(25);
  FGroupLabel = new QLabel("GroupName", strip);
  QFont title("Courier");
  title.setPointSize(14);
  FGroupLabel->setFont(title);
  FGroupLabel->setAutoFillBackground(true);
  QPalette p = FGroupLabel->palette();
  p.setColor(QPalette::WindowText, Qt::blue);
  p.setColor(QPalette::Window, QColor(0, 128, 128));
  FGroupLabel->setPalette(p);
  FGroupLabel->adjustSize();
  // Centred by hand in the strip, which is 25 high, for a title of 14: (25 - 14) / 2 gives 5
  // pixels from the top.
  FGroupLabel->move(3, (25 - 14) / 2);
  client->addWidget(strip);
  FScrollBox = new QScrollArea(FClient);
  FScrollBox->setWidgetResizable(true);
  FScrollBox->setFrameShape(QFrame::NoFrame);
  client->addWidget(FScrollBox, 1);
  FEntryNote = new QLabel(FClient);
  FEntryNote->setObjectName("EntryNote");
  FEntryNote->setWordWrap(true);
  FEntryNote->setStyleSheet("color: #c00000; padding: 3px");
  FEntryNote->hide();
  client->addWidget(FEntryNote);

  // Extra width goes to the form when the window grows; the tree keeps its own.
  FSplitter->setStretchFactor(0, 0);
  FSplitter->setStretchFactor(1, 1);
  // ApplyTreeWidth and not SetTreeWidth, since the latter would mark the width as chosen and end
  // the automatic fitting.
  ApplyTreeWidth(kMinTreeWidth);
  // A dragged handle counts as a chosen width, which FitTreeWidth then leaves alone.
  connect(FSplitter, &QSplitter::splitterMoved, this, [this] { FTreeWidthSet = true; });

  // Page Down / Page Up move between groups; with Ctrl through the whole tree.
  auto key = [this](QKeySequence seq, bool next, bool whole) {
    auto* s = new QShortcut(seq, this);
    // The context includes child widgets, so the keys also work while an edit inside the form has
    // the focus.
    s->setContext(Qt::WidgetWithChildrenShortcut);
    connect(s, &QShortcut::activated, this, [this, next, whole] { MoveGroup(next, whole); });
  };
  key(QKeySequence(Qt::Key_PageDown), true, false);
  key(QKeySequence(Qt::CTRL | Qt::Key_PageDown), true, true);
  key(QKeySequence(Qt::Key_PageUp), false, false);
  key(QKeySequence(Qt::CTRL | Qt::Key_PageUp), false, true);
}

TXCfgCpxBox::~TXCfgCpxBox() {
  // The controls refer to the tree: free them before it. A closing window commits
  // nothing typed into the tree.
  disconnect(FTreeView, nullptr, this, nullptr);
  // Silenced before being freed, so that an edit losing the focus while it is deleted does not
  // finish its entry.
  SilenceView();
  // takeWidget hands the ownership over, so the content has to be deleted here. The panels go with
  // it, and the list of pointers to them is emptied after.
  delete FScrollBox->takeWidget();
  FPanels.clear();
}

void TXCfgCpxBox::Msg(const std::string& Text) const {
  // Without a receiver the messages are dropped.
  if (MsgOut) MsgOut(Text);
}

int TXCfgCpxBox::TreeWidth() const { return FTreeView->width(); }

// A width given from outside is treated like one dragged by the user and turns the automatic fit
// off.
void TXCfgCpxBox::SetTreeWidth(int Width) {
  FTreeWidthSet = true;
  ApplyTreeWidth(Width);
}

void TXCfgCpxBox::ApplyTreeWidth(int Width) {
  // The form is left at least 100 pixels even when the splitter is still narrow: with a splitter
  // 200 wide and a Width of 120 the total becomes 220 and the sizes 120 and 100.
  const int total = std::max(FSplitter->width(), Width + 100);
  FSplitter->setSizes({Width, total - Width});
  // The view is resized directly too, so TreeWidth answers with the new width without waiting for
  // the splitter's layout. FitTreeWidth compares against that answer.
  FTreeView->resize(Width, FTreeView->height());
}

int TXCfgCpxBox::FittingTreeWidth() const {
  // The names with their indentation (the root decoration takes one too), the item's
  // margins, the frame and a vertical scroll bar beside them; never more than half of
  // the panel. The column itself stretches to the view, so it cannot tell.
  std::vector<QTreeWidgetItem*> all;
  for (int i = 0; i < FTreeView->topLevelItemCount(); ++i) PreOrder(FTreeView->topLevelItem(i), all);
  const QFontMetrics fm(FTreeView->font());
  int names = 0;
  for (QTreeWidgetItem* node : all) {
    int depth = 1;
    for (QTreeWidgetItem* p = node->parent(); p; p = p->parent()) ++depth;
    // A top-level node counts one indentation and its grandchild three: with an indentation of 20
    // and a name 80 wide, the grandchild needs 60 + 80 = 140.
    names = std::max(names, depth * FTreeView->indentation() + fm.horizontalAdvance(node->text(0)));
  }
  const int extra = 2 * fm.averageCharWidth() + 2 * FTreeView->frameWidth() +
                    FTreeView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FTreeView);
  // The upper bound is raised to the minimum because clamp needs its low bound not above its high
  // one. A box 200 wide has a half of 100, so both bounds are 120; a box 1000 wide allows up to
  // 500.
  return std::clamp(names + extra, kMinTreeWidth, std::max(width() / 2, kMinTreeWidth));
}

// Runs after a resize, a rebuilt tree and a font change. It does nothing once a width was chosen,
// or when the width already fits.
void TXCfgCpxBox::FitTreeWidth() {
  if (FTreeWidthSet) return;
  const int wanted = FittingTreeWidth();
  if (TreeWidth() != wanted) ApplyTreeWidth(wanted);
}

void TXCfgCpxBox::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  FitTreeWidth();
}

// Value 2 shows a group through TXCfgBox, and value 1 makes MoveGroup carry the focus along. The
// shown group is built again only when the value really changes.
void TXCfgCpxBox::SetFormEditVer(int Value) {
  if (Value == FFormEditVer) return;
  FFormEditVer = Value;
  RefreshView();
}

// Switching rebuilds the shown group, which first commits the entries being typed in its panels.
void TXCfgCpxBox::SetViewStyle(TViewStyle Style) {
  if (Style == FViewStyle) return;
  FViewStyle = Style;
  RefreshView();
}

void TXCfgCpxBox::SetLabelFont(const QFont& Font) {
  FLabelFont = Font;
  ApplyFonts();
}
void TXCfgCpxBox::SetTreeFont(const QFont& Font) {
  FTreeFont = Font;
  ApplyFonts();
}
void TXCfgCpxBox::SetEditFont(const QFont& Font) {
  FEditFont = Font;
  ApplyFonts();
}

// ---- loading and saving -----------------------------------------------------------------------

namespace {

// Reads the settings file FileName whole into Doc; false with Error when it cannot be
// read, holds no element or was cut short (the reader takes what it can, but a settings
// file is whole or it is damaged). Error is the reader's first message without its level
// marker.
bool ReadWholeSettFile(const std::string& FileName, TLhXmlDocument& Doc, std::string& Error) {
  try {
    Doc.LoadFromFile(FileName, frForceBase);
    // The callers let the reader's messages gather in this same Error. A file read whole clears
    // them, so mere remarks do not fail the load; one cut short keeps them as the reason.
    if (!Doc.MainNode) Error = XCfgCpxBoxText("TXT_BrakKonf");
    else if (!Doc.CutShort()) Error.clear();
  } catch (const std::exception& e) {
    // An exception replaces the gathered messages, and its text makes the result false even if a
    // main node had already been read.
    Error = e.what();
  }
  Error = PaneTrimMarkers(Error);
  if (Doc.CutShort() && Error.empty()) Error = XCfgCpxBoxText("TXT_BrakKonf");
  return Doc.MainNode && !Doc.CutShort() && Error.empty();
}

}  // namespace

bool TXCfgCpxBox::LoadFromFile(const std::string& FileName) {
  // Read apart first: a file that does not load leaves the shown tree, and so what a
  // save writes, as it was. The reader's messages also reach the message output.
  std::string error;
  TLhXmlDocument doc([&](const std::string& m) {
    error += m;
    Msg(m);
  });
  if (!ReadWholeSettFile(FileName, doc, error)) {
    // Remembers which file could not be read; the next successful load clears the name again.
    FUnreadFile = FileName;
    DialogService().MessageDlg(XCfgCpxBoxText("TXT_BladOtw") + " " + FileName + "\r" + error, XCfgCpxBoxText("TXT_Konfig"), mtError, mbOK);
    return false;
  }
  FUnreadFile.clear();
  // From here on the old state is given up: the box counts as holding no file until the new tree
  // is complete.
  FLoaded = false;
  FReference.reset();
  // Must come before CopyNodes, because the controls point at settings of the tree that is about
  // to be filled anew.
  ClearView();
  // CompareWithFile prepares its tree with the same two calls, so both sides of a later comparison
  // have been treated alike.
  FSettGroup->CopyNodes(*doc.MainNode, frNoForceBase);
  FSettGroup->ValidValues();
  RebuildTree();
  // From now on QuerySave compares with the file on disk and not with the kept reference.
  FLoaded = true;
  return true;
}

// Leaves an empty tree with neither a file nor a reference behind it, so QuerySave afterwards
// finds nothing changed and does not ask.
void TXCfgCpxBox::Clear() {
  FLoaded = false;
  FReference.reset();
  ClearView();
  FSettGroup->ChildsClear();
  FSettGroup->AttribClear();
  RebuildTree();
}

void TXCfgCpxBox::LoadFromTextStream(std::istream& Stream) {
  // The text is taken whole because it is parsed twice and the stream can be read only once.
  std::string text((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
  // Parsed apart first, so a bad text raises and leaves the tree as it was.
  auto tree = NewNode<TSettGroup>(nullptr, "GROUP", [this](const std::string& m) { Msg(m); });
  std::istringstream in(text);
  if (!tree->LoadFromStream(in)) throw Exception("Invalid XML text of the configuration");
  // The trial parse succeeded, so the shown controls can go before the settings they point at are
  // replaced.
  ClearView();
  std::istringstream again(text);
  FSettGroup->LoadFromStream(again);
  // The tree is no longer the file's: closing compares it with what was read.
  FLoaded = false;
  RebuildTree();
  // Taken after the load, as the state that ChangedSinceKept measures later edits against.
  KeepReference();
}

// Puts the current local time into the tree itself, so it must run before the text is written for
// that time to be in it.
void TXCfgCpxBox::StampTree() {
  FSettGroup->FSetBildTime(LocalNow());
  FSettGroup->ClearSetInDevTime();
}

void TXCfgCpxBox::SaveToFile(const std::string& FileName) {
  StampTree();
  FSettGroup->SaveValidToFile(FileName);
  // The saved state becomes the new reference, so only later edits count as changes.
  KeepReference();
}

// The reference is left as it was: writing to a stream does not by itself count as saved. A caller
// that wants it to must call KeepReference.
void TXCfgCpxBox::SaveToStream(std::ostream& Stream) {
  StampTree();
  FSettGroup->ValidValues();
  FSettGroup->SaveToStream(Stream, true, FSettGroup->Attribs, true);
}

// ---- comparing ----------------------------------------------------------------------------------

bool TXCfgCpxBox::CompareWithStream(std::istream& Stream, bool ShowResult) {
  auto other = NewNode<TSettGroup>(nullptr, "GROUP", [this](const std::string& m) { Msg(m); });
  other->LoadFromStream(Stream);
  return CompareWithTree(*other, ShowResult);
}

// The comparisons with a stream and with a file both end here. The differences go to the message
// output line by line and are then marked in the view.
bool TXCfgCpxBox::CompareWithTree(TSettGroup& Other, bool ShowResult) {
  FDiffList.clear();
  const bool equal = FSettGroup->CompareToOutList(&Other, &FDiffList);
  for (const TDiffLine& line : FDiffList) Msg(line.Text + "\n");
  // Runs for equal trees as well, which removes the marks of an earlier comparison.
  MarkDifferences();
  if (ShowResult)
    DialogService().MessageDlg(XCfgCpxBoxText(equal ? "TXT_BrakRozn" : "TXT_SaRozn"), XCfgCpxBoxText("TXT_Konfig"), mtInformation, mbOK);
  return equal;
}

bool TXCfgCpxBox::CompareWithFile(const std::string& FileName, bool ShowResult) {
  // A file that does not read whole is as good as missing: nothing to list against it.
  std::string error;
  // The reader's messages are only gathered here and not passed on, unlike in LoadFromFile. False
  // therefore means either different or unreadable, and for an unreadable file the marks on show
  // are not touched.
  TLhXmlDocument doc([&error](const std::string& m) { error += m; });
  if (!ReadWholeSettFile(FileName, doc, error)) return false;
  auto other = NewNode<TSettGroup>(nullptr, "GROUP");
  other->CopyNodes(*doc.MainNode, frNoForceBase);
  other->ValidValues();
  return CompareWithTree(*other, ShowResult);
}

// Drops the data without repainting. RebuildTree needs this because both sets hold bare pointers,
// which mean nothing for a tree with new contents.
void TXCfgCpxBox::ClearMarks() {
  FDiffList.clear();
  FDiffObjects.clear();
  FMarkedGroups.clear();
}

void TXCfgCpxBox::MarkDifferences() {
  FDiffObjects.clear();
  FMarkedGroups.clear();
  for (const TDiffLine& line : FDiffList) {
    // A line without an object has been sent to the message output but has nothing to mark.
    if (!line.Object) continue;
    FDiffObjects.insert(line.Object);
    // The groups above the object are marked up to the root, so a difference stays noticeable from
    // the outer nodes: a setting in B, itself inside A, marks B and A.
    for (TLhXMLNode* n = line.Object->Owner(); n; n = n->Owner())
      if (auto* g = dynamic_cast<TSettGroup*>(n)) FMarkedGroups.insert(g);
  }
  ColorPanels();
  for (TValueEditor* g : FGrids) g->viewport()->update();
  FTreeView->viewport()->update();
}

// Sets one colour or the other on each panel, so a panel that no longer differs returns to normal.
// BuildFormView calls it too, which keeps the marks when another group is shown.
void TXCfgCpxBox::ColorPanels() {
  for (TSettPanel* p : FPanels) {
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, FDiffObjects.count(p->Sett()) ? DiffPanelColor()
                                                                 : QApplication::palette().color(QPalette::Button));
    p->setPalette(pal);
  }
}

// NoQuestion skips the confirmation only; equal contents are still reported and nothing is loaded.
// An unreadable file compares as different and so goes on to LoadFromFile, which reports the
// reason.
void TXCfgCpxBox::ReloadFile(const std::string& FileName, bool NoQuestion) {
  if (CompareWithFile(FileName, false)) {
    DialogService().MessageDlg(XCfgCpxBoxText("TXT_ZawPliku"), XCfgCpxBoxText("TXT_Konfig"), mtInformation, mbOK);
    return;
  }
  if (!NoQuestion && DialogService().MessageDlg(XCfgCpxBoxText("TXT_CzyOtwKonf") + "\r" + XCfgCpxBoxText("TXT_StraciszZm"), XCfgCpxBoxText("TXT_Konfig"),
                                                mtConfirmation, mbYesNo, mrNo) != mrYes)
    return;
  LoadFromFile(FileName);
}

// mrYes means that nothing had to be saved or that it has been saved; other answers are handed
// back with nothing written. Only what the tree holds is compared, so CommitEntries has to run
// first if text still being typed is to count.
TModalResult TXCfgCpxBox::QuerySave(const std::string& FileName) {
  // Without a loaded file the disk says nothing of the edits (there may be no file at
  // all): a tree from the device is compared with what it was when last read, saved or
  // sent, so closing never drops edits unasked.
  const bool unchanged = FLoaded ? CompareWithFile(FileName, false) : !ChangedSinceKept();
  if (unchanged) return mrYes;
  const TModalResult answer =
      DialogService().MessageDlg(XCfgCpxBoxText("TXT_KonfigZm"), XCfgCpxBoxText("TXT_Konfig"), mtConfirmation, mbYesNoCancel);
  if (answer == mrYes) {
    FSettGroup->SaveValidToFile(FileName);
    // After saving, the same tree is not asked about again.
    KeepReference();
  }
  return answer;
}

bool TXCfgCpxBox::ChangedSinceKept() const {
  // No reference counts as no change. Passing no list makes this a plain yes-or-no comparison that
  // leaves the marks alone.
  return FReference && !FSettGroup->CompareToOutList(FReference.get(), nullptr);
}

// The copy is made by writing the tree as text and parsing that, so it shares no nodes with the
// edited tree.
void TXCfgCpxBox::KeepReference() {
  std::string xml;
  FSettGroup->SaveToStr(xml, true, FSettGroup->Attribs, true);
  KeepReference(xml);
}

void TXCfgCpxBox::KeepReference(const std::string& Xml) {
  auto tree = NewNode<TSettGroup>(nullptr, "GROUP");
  // A text that does not parse leaves no reference at all, and ChangedSinceKept then answers
  // false.
  FReference = tree->LoadFromStr(Xml) ? std::move(tree) : nullptr;
}

// ---- the tree view ------------------------------------------------------------------------------

void TXCfgCpxBox::RebuildTree() {
  // Blocked to the end of the method: clearing and filling the tree would otherwise call
  // NodeChanged with nodes that are going away. It is also why NodeChanged is called by hand
  // below.
  const QSignalBlocker block(FTreeView);
  FTreeView->setUpdatesEnabled(false);
  FTreeView->clear();
  // The item it pointed at has just been deleted. A new item could lie at the same address, and
  // NodeChanged would take it for the node already shown.
  FCurrentNode = nullptr;
  AddNodes(*FSettGroup, nullptr);
  FTreeView->expandAll();
  FTreeView->setUpdatesEnabled(true);
  FitTreeWidth();
  ClearMarks();
  ClearView();
  // The refused entries refer to settings by pointer and must go before the first group is shown,
  // since AddEntry looks each of its settings up among them.
  ForgetEntries();
  FGroupLabel->setText("");
  if (FTreeView->topLevelItemCount() > 0) {
    FTreeView->setCurrentItem(FTreeView->topLevelItem(0));
    NodeChanged(FTreeView->currentItem());
  }
}

// Builds the nodes in the order of the tree. The root gets no node of its own, and an invisible
// group is skipped together with everything below it.
void TXCfgCpxBox::AddNodes(TSettGroup& Group, QTreeWidgetItem* Parent) {
  for (size_t i = 0; i < Group.ChildCount(); ++i) {
    if (!Group.IsGroup(i)) continue;
    TSettGroup* child = Group.FGetSettGroup(i);
    if (!child->FGetIsVisible()) continue;
    auto* node = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(FTreeView);
    node->setText(0, ToQ(child->FGetDescr()));
    node->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(child)));
    AddNodes(*child, node);
  }
}

// This is the group whose form is shown; while NodeChanged is still building, it is the group left
// behind.
TSettGroup* TXCfgCpxBox::SelectedGroup() const { return GroupOf(FCurrentNode); }

void TXCfgCpxBox::SelectGroup(TSettGroup* Group) {
  std::vector<QTreeWidgetItem*> all;
  for (int i = 0; i < FTreeView->topLevelItemCount(); ++i) PreOrder(FTreeView->topLevelItem(i), all);
  for (QTreeWidgetItem* node : all)
    if (GroupOf(node) == Group) {
      FTreeView->setCurrentItem(node);
      return;
    }
  // A group without a node, such as an invisible one, ends with no selection and an empty form.
  FTreeView->setCurrentItem(nullptr);
}

// The order matters: entries are committed while their controls still exist, then the new group is
// built, and only then does the node count as current.
void TXCfgCpxBox::NodeChanged(QTreeWidgetItem* Node) {
  // Choosing the shown node again must not rebuild the form. A null node goes on, so that the form
  // is emptied.
  if (Node && Node == FCurrentNode) return;
  CommitEntries();  // what was typed in the group left behind is finished
  FGroupLabel->setText(Node ? Node->text(0) : "");
  FGroupLabel->adjustSize();
  ShowGroup(GroupOf(Node));
  FCurrentNode = Node;
  // The controls were built with the default edit font; this gives them the chosen one.
  ApplyFonts();
}

// Without Whole the move goes to a sibling first, and past the last or first sibling to the
// neighbour in the whole tree. With A holding A1 and A2, followed by B: next from A is B, but A1
// with Whole; next from A2 is B either way.
void TXCfgCpxBox::MoveGroup(bool Next, bool Whole) {
  if (!FCurrentNode) return;
  // Read before the move, because the form that has the focus is freed by it.
  const std::string name = FFormEditVer == 1 ? FocusedSettingName() : "";
  QTreeWidgetItem* target = nullptr;
  if (!Whole) {
    QTreeWidgetItem* parent = FCurrentNode->parent();
    const int index = parent ? parent->indexOfChild(FCurrentNode) : FTreeView->indexOfTopLevelItem(FCurrentNode);
    const int count = parent ? parent->childCount() : FTreeView->topLevelItemCount();
    const int sibling = index + (Next ? 1 : -1);
    if (sibling >= 0 && sibling < count) target = parent ? parent->child(sibling) : FTreeView->topLevelItem(sibling);
  }
  if (!target) {
    std::vector<QTreeWidgetItem*> all;
    for (int i = 0; i < FTreeView->topLevelItemCount(); ++i) PreOrder(FTreeView->topLevelItem(i), all);
    const auto at = std::find(all.begin(), all.end(), FCurrentNode) - all.begin();
    const auto to = at + (Next ? 1 : -1);
    // Past either end of the tree no target is left.
    if (to >= 0 && to < static_cast<long>(all.size())) target = all[to];
  }
  FTreeView->setCurrentItem(target);
  if (!target) {
    // No node there: the form stays empty until a node is chosen again.
    FTreeView->clearSelection();
    NodeChanged(nullptr);
  }
  // The focus goes to the setting of the same name in the new group, or else to the first control
  // that takes it. The tree gets it only when the form has none.
  if (FFormEditVer == 1 && !FocusSetting(name)) FTreeView->setFocus();
}

// ---- the form -----------------------------------------------------------------------------------

void TXCfgCpxBox::SilenceView() {
  for (TSettPanel* p : FPanels)
    for (QWidget* c : p->FControls) SilenceControl(c);
}

// The order is fixed: silence the controls, store the widths while the grids still exist, drop the
// pointers, and free the widgets last. Thus nothing called during the deletion can reach a freed
// panel through the lists.
void TXCfgCpxBox::ClearView() {
  SilenceView();
  StoreGridWidths();
  FGrids.clear();
  FPanels.clear();
  FGridForm = nullptr;
  delete FScrollBox->takeWidget();
}

void TXCfgCpxBox::EndUpdate() {
  // Closes a BeginUpdate. With nested pairs only the outermost one runs the rules, once; a surplus
  // call does nothing.
  if (FUpdateCount > 0 && --FUpdateCount == 0) UpdateRules();
}

// Forgetting the current node gets the same node past the early return of NodeChanged. The text
// being typed is committed on the way, and a refused entry is put back by AddEntry.
void TXCfgCpxBox::RefreshView() {
  QTreeWidgetItem* node = FCurrentNode;
  FCurrentNode = nullptr;
  NodeChanged(node);
}

void TXCfgCpxBox::RefreshSelectedNode() {
  const std::string name = FocusedSettingName();
  RefreshView();
  // With the focus outside the form the name is empty, and the focus is then not pulled into the
  // form.
  if (!name.empty()) FocusSetting(name);
}

void TXCfgCpxBox::ShowGroup(TSettGroup* Group) {
  // Holds UpdateRules back until the whole group is built; EndUpdate then runs it once.
  BeginUpdate();
  // ApplyFonts sets this width from the edit font, while new controls are laid out for Courier, so
  // it is measured again here.
  FCharWidth = QFontMetrics(FCourier).horizontalAdvance('W');
  ClearView();
  if (Group) {
    if (FViewStyle == vsDataSheet) {
      BuildDataSheetView(*Group);
    } else if (FFormEditVer == 2) {
      FGridForm = new TXCfgBox;
      // Set before the group, since it decides which layout SetSettGroup builds.
      FGridForm->Ver = 2;
      FScrollBox->setWidget(FGridForm);
      try {
        FGridForm->SetSettGroup(Group);
      } catch (const std::exception& e) {
        // The error is reported and not passed on, so the EndUpdate below is still reached and the
        // rules do not stay held back.
        Msg(PaneLine(TSeverity::Normal, e.what()));
      }
    } else {
      BuildFormView(*Group);
    }
  }
  EndUpdate();
}

void TXCfgCpxBox::BuildFormView(TSettGroup& Group) {
  FScrollBox->setVisible(false);
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FScrollBox->setWidget(content);
  // Laid out for the width the form has beside its scroll bar, whether the bar of the
  // view before shows or not: a rebuild (a language switch) places every label where
  // the first build did.
  const int barWidth = FScrollBox->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FScrollBox);
  // With a contents width of 600 and a bar of 16 the panels are laid out for 584. The lower bound
  // keeps the width positive while the view is still tiny.
  content->resize(std::max(1, FScrollBox->contentsRect().width() - barWidth), content->height());
  for (size_t i = 0; i < Group.ChildCount(); ++i) {
    if (!Group.IsItem(i)) continue;
    TSettItem* sett = Group.FGetSettItem(i);
    if (!sett->FGetIsVisible()) continue;
    auto* panel = new TSettPanel(sett, content);
    // The width has to be set before BuildPanel: BuildEdit uses it to place the label beside or
    // above, and BuildFileName derives the length of its edit from it.
    panel->resize(content->width(), 30);
    try {
      BuildPanel(*sett, panel);
    } catch (const std::exception& e) {
      // A setting that fails is reported with its path and the loop goes on. Its panel stays in
      // the form with whatever was built so far.
      Msg(PaneLine(TSeverity::Normal, XCfgCpxBoxText("TXT_008") + " " + sett->GetKeyPath() + "  " + e.what()));
    }
    layout->addWidget(panel);
    FPanels.push_back(panel);
  }
  // Takes up the spare height, so that a short group stays at the top.
  layout->addStretch(1);
  ColorPanels();
  FScrollBox->setVisible(true);
}

void TXCfgCpxBox::BuildDataSheetView(TSettGroup& Group) {
  auto* content = new QWidget;
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new TSheetPanel(this, content);
  panel->setObjectName("DataSheetPanel");
  panel->setAccessibleName(ToQ(Group.FGetDescr()));
  panel->setMinimumHeight(400);
  auto* inner = new QVBoxLayout(panel);
  inner->setContentsMargins(0, 0, 0, 0);
  auto* grid = new TValueEditor(panel);
  grid->GroupColumnName = ToQ(XCfgCpxBoxText("TXT_A11Y_GROUP"));
  grid->SetSheet(BuildDataSheet(Group, this));
  grid->setAccessibleName(ToQ(Group.FGetDescr()));
  grid->OnRefused = [this](const std::string& Reason) { ShowEntryNote(Reason); };
  inner->addWidget(grid);
  layout->addWidget(panel, 1);
  FScrollBox->setWidget(content);
  // Widths kept from an earlier showing of the same sheet are read over the present ones, under
  // the sheet's XPath. StoreGridWidths writes them under the same key when the view is cleared.
  std::vector<int> widths = grid->ColWidths();
  FLayoutIni.ReadGridColWidths(kLayoutSection, grid->XPath(), widths);
  grid->SetColWidths(widths);
  FGrids.push_back(grid);
  // The usual keys of a table copy and paste its cells.
  auto* copy = new QShortcut(QKeySequence::Copy, grid, nullptr, nullptr, Qt::WidgetShortcut);
  connect(copy, &QShortcut::activated, this, [this] { CopyToClipboard(); });
  auto* paste = new QShortcut(QKeySequence::Paste, grid, nullptr, nullptr, Qt::WidgetShortcut);
  connect(paste, &QShortcut::activated, this, [this] { PasteFromClipboard(); });
}

// Must run while the grids still exist. The keys are collected as well, so that SaveGridLayout
// also writes the widths of sheets shown earlier and no longer on screen.
void TXCfgCpxBox::StoreGridWidths() {
  for (TValueEditor* g : FGrids) {
    FLayoutIni.WriteGridColWidths(kLayoutSection, g->XPath(), g->ColWidths());
    FGridKeys.insert(g->XPath());
  }
}

void TXCfgCpxBox::LoadGridLayout(const TExtIniFile& Ini, const std::string& Section) {
  for (const auto& [key, value] : Ini.ReadSectionValues(Section)) FLayoutIni.WriteString(kLayoutSection, key, value);
  // A sheet already on show takes the loaded widths at once; others read them when they are built.
  for (TValueEditor* g : FGrids) {
    std::vector<int> widths = g->ColWidths();
    FLayoutIni.ReadGridColWidths(kLayoutSection, g->XPath(), widths);
    g->SetColWidths(widths);
  }
}

void TXCfgCpxBox::SaveGridLayout(TExtIniFile& Ini, const std::string& Section) {
  // Brings in the widths of the sheet on show, which otherwise are stored only when the view is
  // cleared.
  StoreGridWidths();
  // Only the grids' own keys: the section also holds the window's layout, which the
  // window has just written and a copy taken at loading would put back.
  for (const std::string& key : FGridKeys)
    Ini.WriteString(Section, key, FLayoutIni.ReadString(kLayoutSection, key, ""));
}

void TXCfgCpxBox::CopyToClipboard() {
  std::unique_ptr<TLhXMLNode> doc;
  for (TValueEditor* g : FGrids) {
    const TGridRect r = g->Selection();
    if (!r.Valid()) continue;
    // The document is made for the first grid with a selection. Without one the method returns
    // early and the clipboard keeps what it held.
    if (!doc) doc = std::make_unique<TLhXMLNode>(nullptr, "PROPEDITS", TMsgOutEvent{});
    TLhXMLNode* edit = doc->ChildAdd("PROPEDIT", frForceBase);
    g->Sheet().AddSelectionTo(*edit, r);
  }
  if (!doc) return;
  std::string text;
  doc->SaveToStr(text, false, 0, true);
  // Drops the three bytes of a UTF-8 byte order mark, which do not belong in clipboard text.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  auto* data = new QMimeData;
  // The same XML is offered twice: under the grid's own type, and as plain text for other
  // programs. The clipboard takes ownership of the data object.
  data->setData(kGridXmlMime, QByteArray::fromStdString(text));
  data->setText(ToQ(text));
  QApplication::clipboard()->setMimeData(data);
}

bool TXCfgCpxBox::PasteFromClipboard() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (FGrids.empty() || !data || data->formats().isEmpty()) return false;
  return FGrids.back()->PasteFromClipboard();
}

// Fills the panel with the control for the setting's type. Controls are given their value before
// their signals are connected, so filling a form does not count as editing it.
TSettPanel* TXCfgCpxBox::BuildPanel(TSettItem& Sett, QWidget* Panel) {
  auto& p = *static_cast<TSettPanel*>(Panel);
  switch (Sett.FGetSettType()) {
    case xmBOOL: {
      auto* box = new QCheckBox(ToQ(Sett.FGetDescr()), &p);
      Tag(box, &Sett);
      box->setChecked(Sett.Tool().ReadAsBool());
      // The estimate by characters and the size hint compete and the larger wins: 5 letters at a
      // character width of 8 ask for 5 * 8 + 20 = 60.
      const int width = std::max(static_cast<int>(box->text().size()) * FCharWidth + 20, box->sizeHint().width());
      box->setGeometry(4, 4, width, box->sizeHint().height());
      p.setFixedHeight(box->height() + 8);
      p.FControls.push_back(box);
      // A check box carries its own text, so it is listed as a label too and gets the label font
      // and colour in UpdateRules.
      p.FLabels.push_back(box);
      connect(box, &QCheckBox::toggled, this, [this, s = &Sett, box](bool on) {
        // The value is written first, then the rules that may depend on it are applied, and the
        // callback comes last, so it sees both done.
        s->Tool().WriteAsBool(on);
        UpdateRules();
        if (OnSettAfterChange) OnSettAfterChange(this, s, box);
      });
      break;
    }
    case xmINT:
    case xmFLOAT:
    case xmSTR:
    case xmIP: BuildEdit(p, Sett); break;
    case xmSELECT: BuildSelect(p, Sett); break;
    case xmCOM_NR: BuildComNr(p, Sett); break;
    case xmDATE:
    case xmTIME:
    case xmDATE_TIME: BuildDateTime(p, Sett); break;
    case xmFILE_NAME: BuildFileName(p, Sett); break;
    default: {
      auto* l = new QLabel(ToQ(Sett.FGetDescr()), &p);
      l->adjustSize();
      l->move(4, 6);
      p.FLabels.push_back(l);
      p.setFixedHeight(l->height() + 12);
    }
  }
  // Comes last, because it is placed below the lowest control already there.
  AddInfoLine(p, Sett);
  return &p;
}

// The controls must already be in FControls when this is called, otherwise the label is not tied
// to them for a screen reader.
QLabel* TXCfgCpxBox::LabelRight(TSettPanel& P, TSettItem& Sett, QWidget* Control) {
  auto* l = new QLabel(ToQ(Sett.FGetDescr()), &P);
  l->adjustSize();
  // Qt's right() is the last pixel inside, so 1 is added to reach the edge, and then a gap of 10.
  // Vertically the label is centred on the control: heights of 24 and 16 put it at 6 + 4 = 10.
  l->move(Control->geometry().right() + 1 + 10, 6 + std::max(0, (Control->height() - l->height()) / 2));
  P.FLabels.push_back(l);
  // The label names the panel's fields to a screen reader (a date and a time).
  for (QWidget* c : P.FControls) SetLabelFor(*l, *c);
  return l;
}

void TXCfgCpxBox::BuildEdit(TSettPanel& P, TSettItem& Sett) {
  const TXCfgType type = Sett.FGetSettType();
  auto* edit = new QLineEdit(&P);
  Tag(edit, &Sett);
  edit->setFont(FCourier);
  const int maxLen = type == xmINT ? 10 : type == xmFLOAT ? 20 : MaxEditLength(Sett, 20);
  edit->setMaxLength(maxLen);
  if (Sett.IsPasswordItem()) edit->setEchoMode(QLineEdit::Password);
  try {
    // A value that cannot be converted leaves the edit empty and is reported; the setting itself
    // is not touched.
    edit->setText(ToQ(FormEditText(Sett)));
  } catch (const std::exception&) {
    Msg(XCfgCpxBoxText("TXT_008") + " " + Sett.GetKeyPath() + " Convert value error.");
  }
  edit->setGeometry(4, 6, maxLen * FCharWidth + 10, edit->sizeHint().height());
  P.FControls.push_back(edit);
  QLabel* l = LabelRight(P, Sett, edit);
  P.setFixedHeight(edit->height() + 12);
  if (P.width() < l->geometry().right() + 1) {  // no room beside it: the label goes above
    // The label takes the place of the edit, which moves down by 16 from 6 to 22, and the panel
    // grows by the same 16.
    l->move(4, 4);
    edit->move(4, 6 + 16);
    P.setFixedHeight(P.height() + 16);
  }
  AddEntry(new TSettEntry(edit, &Sett, FormEditText));
}

void TXCfgCpxBox::AddEntry(TSettEntry* Entry) {
  // An entry refused before the view was built again is still on show, still refused.
  if (const TRefusedEntry* r = RefusedOf(Entry->Item())) Entry->ShowRefused(r->Text, r->Reason);
  // Attached after the refused text was put back, so that restoring it is not taken for a newly
  // finished entry.
  Entry->OnFinished = [this](TSettEntry& e) { EntryFinished(e); };
}

// Keeps at most one record per setting: the old one goes, and a new refusal is added at the end.
// The front of the list is therefore the refusal that has stood longest, which the note,
// RefusedEntry and ShowRefusedEntry fall back on.
void TXCfgCpxBox::EntryFinished(TSettEntry& Entry) {
  std::erase_if(FRefused, [&](const TRefusedEntry& r) { return r.Sett == Entry.Item(); });
  if (Entry.Refused()) FRefused.push_back({Entry.Item(), Entry.Text(), Entry.Reason()});
  ShowEntryNote(Entry.Refused() ? Entry.Reason() : "");
  // A value that was taken can change what other settings' rules say.
  UpdateRules();
}

// The result points into FRefused and holds only until that list is changed.
const TXCfgCpxBox::TRefusedEntry* TXCfgCpxBox::RefusedOf(const TSettItem* Sett) const {
  for (const TRefusedEntry& r : FRefused)
    if (r.Sett == Sett) return &r;
  return nullptr;
}

void TXCfgCpxBox::ShowEntryNote(const std::string& Text) {
  // The last refusal is said under the form; with it mended, the next one still open.
  std::string text = Text;
  if (text.empty() && !FRefused.empty()) text = FRefused.front().Reason;
  FEntryNote->setText(ToQ(text));
  FEntryNote->setVisible(!text.empty());
}

// Finishes the entries of the panels on show, but the answer covers the whole tree: a refusal left
// behind in another group makes it false as well.
bool TXCfgCpxBox::CommitEntries() {
  for (TSettPanel* p : FPanels)
    for (QWidget* c : p->FControls) {
      QWidget* edit = c;
      // The entry of an editable list sits on its inner line edit and not on the list itself.
      if (auto* combo = qobject_cast<QComboBox*>(c); combo && combo->lineEdit()) edit = combo->lineEdit();
      if (TSettEntry* e = TSettEntry::Of(edit)) e->Commit();
    }
  return FRefused.empty();
}

std::string TXCfgCpxBox::RefusedEntry() const {
  if (FRefused.empty()) return {};
  const TRefusedEntry& r = FRefused.front();
  std::string where;
  // Walks from the setting's group up to the root, leaving the root out, and puts each outer name
  // in front: a setting in B inside A gives "A / B: " and the reason. One directly under the root
  // gives the reason alone.
  for (TLhXMLNode* n = r.Sett->Owner(); n && n != FSettGroup.get(); n = n->Owner())
    if (auto* g = dynamic_cast<TSettGroup*>(n)) where = g->FGetDescr() + (where.empty() ? "" : " / " + where);
  return (where.empty() ? "" : where + ": ") + r.Reason;
}

bool TXCfgCpxBox::ShowRefusedEntry() {
  if (FRefused.empty()) return false;
  // Copied out before the view changes, since switching commits entries and that can alter
  // FRefused.
  TSettItem* sett = FRefused.front().Sett;
  // Only the form has panels with entries to go to.
  if (FViewStyle != vsForm) SetViewStyle(vsForm);
  if (!PanelOf(sett)) SelectGroup(dynamic_cast<TSettGroup*>(sett->Owner()));
  // Looked up again, because choosing the group has built new panels.
  TSettPanel* p = PanelOf(sett);
  if (!p || p->FControls.empty()) return false;
  // The edit that holds the entry (a date and time has two).
  QWidget* target = p->FControls.front();
  for (QWidget* c : p->FControls) {
    auto* combo = qobject_cast<QComboBox*>(c);
    const TSettEntry* e = TSettEntry::Of(combo && combo->lineEdit() ? combo->lineEdit() : c);
    if (e && e->Refused()) target = c;
  }
  target->setFocus(Qt::OtherFocusReason);
  return true;
}

void TXCfgCpxBox::ForgetEntries() {
  FRefused.clear();
  ShowEntryNote("");
}

void TXCfgCpxBox::BuildSelect(TSettPanel& P, TSettItem& Sett) {
  auto* list = new QComboBox(&P);
  Tag(list, &Sett);
  list->setFont(FCourier);
  QStringList items = ShownItems(Sett);
  list->addItems(items);
  int longest = 0;
  for (const QString& s : items) longest = std::max(longest, static_cast<int>(s.size()));
  const int index = Sett.FGetSelTool().GetItemNr(Sett.FGetCurrValue());
  // A value that is not in the list shows the first item, but the setting keeps its value until
  // the user picks one.
  list->setCurrentIndex(index >= 0 ? index : 0);
  // Room for the longest item plus 40 for the arrow and margins: 12 characters at 8 pixels give
  // 136.
  list->setGeometry(4, 6, longest * FCharWidth + 40, list->sizeHint().height());
  P.FControls.push_back(list);
  LabelRight(P, Sett, list);
  P.setFixedHeight(list->height() + 12);
  // The activated signal comes from a choice by the user and not from setCurrentIndex, so showing
  // a value never writes it back.
  connect(list, &QComboBox::activated, this, [this, s = &Sett, list] {
    // The choice is turned back into an item number by its text, not by its row in the list.
    s->Tool().WriteAsString(s->FGetSelTool().GetItemStr(SelectIndexOf(*s, list->currentText())));
    UpdateRules();
  });
}

void TXCfgCpxBox::BuildComNr(TSettPanel& P, TSettItem& Sett) {
  auto* combo = new QComboBox(&P);
  Tag(combo, &Sett);
  combo->setFont(FCourier);
  FillComNrBox(*combo, Sett.FGetCurrValue());
  combo->setGeometry(4, 6, ComNrBoxWidth(*combo), combo->sizeHint().height());
  P.FControls.push_back(combo);
  LabelRight(P, Sett, combo);
  P.setFixedHeight(combo->height() + 12);
  // Attached to the inner line edit, which is where CommitEntries and ShowRefusedEntry look for
  // it.
  auto* entry = new TSettEntry(combo->lineEdit(), &Sett, [](TSettItem& s) { return FromQ(ComNrText(s.FGetCurrValue())); });
  AddEntry(entry);
  // A port chosen from the list is an entry finished.
  connect(combo, &QComboBox::activated, entry, [entry] { entry->Commit(); });
}

namespace {

// The parts of a DATE_TIME value "date,time"; a value without "," is all date.
std::string DatePart(const std::string& Value) { return Value.substr(0, Value.find(',')); }
// For "a,b" this is "b"; without a comma it is empty, which matches DatePart taking the whole
// value as the date.
std::string TimePart(const std::string& Value) {
  const auto comma = Value.find(',');
  return comma == std::string::npos ? "" : Value.substr(comma + 1);
}

// What the time edit shows for a stored time: in its own layout, or as it stands when it
// does not read as a time.
std::string ShownTime(const TQvTimeLayout& Layout, const std::string& Text) {
  TDateTime t;
  std::string err;
  return cmtrTryStrToTime(Text, t, err, kRevYear) ? QvFormatTime(Layout, t) : Text;
}

}  // namespace

// Builds a date edit, a time edit or both side by side. Each writes its own part of a DATE_TIME
// value and takes the other part from the setting, so that neither edit can lose what the other
// has stored.
void TXCfgCpxBox::BuildDateTime(TSettPanel& P, TSettItem& Sett) {
  const TXCfgType type = Sett.FGetSettType();
  const std::string value = Sett.FGetCurrValue();
  const std::string dateText = type == xmDATE_TIME ? DatePart(value) : value;
  TQvDateEdit* date = nullptr;
  TQvTimeEdit* time = nullptr;
  int left = 4;
  if (type != xmTIME) {
    date = new TQvDateEdit(&P);
    Tag(date, &Sett);
    date->setFont(FCourier);
    // A date is taken when its entry is finished, not at each typed digit.
    date->setKeyboardTracking(false);
    TDateTime d;
    std::string err;
    if (cmtrTryStrToDate(dateText, d, err, kRevYear)) {
      date->SetDate(d);
    } else {
      // The text that does not read stays on show as it is.
      date->setSpecialValueText(ToQ(dateText));
      // A date edit shows its special text in place of the date when it stands at its minimum, so
      // the minimum is set on purpose to bring the unreadable text up.
      date->setDate(date->minimumDate());
      Msg(XCfgCpxBoxText("TXT_008") + " " + Sett.GetKeyPath() + " " + err);
    }
    date->setGeometry(left, 6, date->sizeHint().width() + FCharWidth, date->sizeHint().height());
    left = date->geometry().right() + 1 + 4;
    P.FControls.push_back(date);
  }
  TSettEntry* timeEntry = nullptr;
  if (type != xmDATE) {
    time = new TQvTimeEdit(&P);
    Tag(time, &Sett);
    time->setFont(FCourier);
    time->SetNumDigits(6);
    // The layout is copied, so the function below, which the entry keeps, does not depend on the
    // edit itself.
    const TQvTimeLayout layout = time->Layout();
    auto shown = [layout, type](TSettItem& s) {
      return ShownTime(layout, type == xmTIME ? s.FGetCurrValue() : TimePart(s.FGetCurrValue()));
    };
    time->setText(ToQ(shown(Sett)));
    time->setGeometry(left, 6, 18 * FCharWidth + 24, time->sizeHint().height());
    P.FControls.push_back(time);
    // The time is a typed entry like any other: a part typed so far is no time.
    timeEntry = new TSettEntry(time, &Sett, shown, [type](TSettItem& s, const std::string& Typed) {
      // A DATE_TIME keeps the date it holds, and only the part after the comma is replaced.
      return type == xmTIME ? Typed : DatePart(s.FGetCurrValue()) + "," + Typed;
    });
    AddEntry(timeEntry);
  }
  // The label stands to the right of the last edit, which is the time where there is one.
  QWidget* last = time ? static_cast<QWidget*>(time) : date;
  LabelRight(P, Sett, last);
  P.setFixedHeight(last->height() + 12);
  if (date)
    connect(date, &QDateEdit::dateChanged, this, [this, s = &Sett, type, date, timeEntry] {
      // The date joins the time the setting holds, never a time still being typed.
      std::string v = FromQ(date->text());
      if (type == xmDATE_TIME) {
        const std::string held = s->FGetCurrValue();
        // A held value with a comma keeps its own time. One that is all date takes the time that
        // the time edit's entry reports as shown; only DATE_TIME comes here, so timeEntry exists.
        v += "," + (held.find(',') != std::string::npos ? TimePart(held) : timeEntry->Shown());
      }
      s->FSetCurrValue(v);
      UpdateRules();
    });
}

void TXCfgCpxBox::BuildFileName(TSettPanel& P, TSettItem& Sett) {
  auto* edit = new TQvFileNameEdit(&P);
  Tag(edit, &Sett);
  edit->DefaultExt = Sett.FGetFNTool().FGetDefaultExt();
  edit->SetTextA(Sett.FGetCurrValue());
  const int descrWidth = QFontMetrics(FLabelFont).horizontalAdvance(ToQ(Sett.FGetDescr()));
  // The description gets its own width, but at most a third of the panel and at least 100. In a
  // panel 600 wide a description of 150 leaves the edit 600 - 12 - 150 = 438; one of 400 is held
  // to 198 and leaves 390.
  const int width = P.width() - 12 - std::max(100, std::min(descrWidth, (P.width() - 6) / 3));
  edit->setGeometry(6, 6, std::max(60, width), edit->sizeHint().height());
  P.FControls.push_back(edit);
  LabelRight(P, Sett, edit);
  P.setFixedHeight(edit->height() + 12);
  // Any name is kept as it is: the file may not exist yet.
  connect(edit, &QLineEdit::textChanged, this, [s = &Sett](const QString& text) { s->FSetCurrValue(FromQ(text)); });
}

void TXCfgCpxBox::AddInfoLine(TSettPanel& P, TSettItem& Sett) {
  const TXCfgType type = Sett.FGetSettType();
  const bool range = (type == xmINT && Sett.FGetITool().MinMaxExist()) ||
                     (type == xmFLOAT && Sett.FGetFTool().MinMaxExist());
  const bool def = Sett.DefValueSet() && Sett.Tool().FGetShowDefault();
  // With neither a range nor a default to show, the panel keeps the height its builder gave it.
  if (!range && !def) return;
  std::string text;
  if (type == xmINT) {
    TIntXCfgTool& t = Sett.FGetITool();
    text = XCfgCpxBoxText("TXT_007") + ": [" + std::to_string(t.MinExist() ? t.FGetMinVal() : 0) + " ... " +
           std::to_string(t.MaxExist() ? t.FGetMaxVal() : 100) + "]. ";
  } else if (type == xmFLOAT && Sett.FGetFTool().MinMaxExist()) {
    text = XCfgCpxBoxText("TXT_007") + ": [" + RangeText(Sett, " ... ", 3) + "]. ";
  }
  if (!Sett.FGetDefValue().empty()) text += XCfgCpxBoxText("TXT_009") + ": " + Sett.FGetDefValue();
  // Finds the lowest edge of the controls, or of the labels where there is no control. Qt's
  // bottom() is the last pixel inside, hence the added 1.
  int bottom = 0;
  for (QWidget* c : P.FControls) bottom = std::max(bottom, c->geometry().bottom() + 1);
  if (P.FControls.empty())
    for (QWidget* l : P.FLabels) bottom = std::max(bottom, l->geometry().bottom() + 1);
  auto* info = new QLabel(ToQ(text), &P);
  info->adjustSize();
  info->move(4, bottom + 6);
  // Kept apart from the labels as well, because UpdateRules has to count it in when it works out
  // the panel's height.
  P.FInfoLabel = info;
  P.FLabels.push_back(info);
  P.setFixedHeight(info->geometry().bottom() + 1 + 4);
}

// ---- rules and fonts -----------------------------------------------------------------------------

void TXCfgCpxBox::UpdateRules() {
  // During a build the controls are incomplete; EndUpdate makes up for the call.
  if (FUpdateCount > 0) return;
  const QColor grey = ToQColor(SystemColor(17));
  for (TSettPanel* p : FPanels) {
    for (QWidget* c : p->FControls) {
      if (!FollowsRules(c)) continue;
      TSettItem* sett = TagOf(c);
      TBaseXCfgTool& tool = sett->Tool();
      // Rules are evaluated by the group that holds the setting.
      auto* group = dynamic_cast<TSttObject*>(sett->Owner());
      auto check = [&](const std::string& rule) {
        try {
          return group && group->CheckRegule(rule);
        } catch (const std::exception& e) {
          Msg(PaneLine(TSeverity::Normal, XCfgCpxBoxText("TXT_008") + " " + sett->GetKeyPath() + "  " + e.what()));
          // A rule that raises is reported and counts as fulfilled, so a faulty rule does not lock
          // or hide its setting.
          return true;
        }
      };
      if (tool.EnabReguleExist()) {
        const bool on = check(tool.FGetEnabRegule());
        // The program's own edit controls are made read-only instead of disabled, so isEnabled
        // below stays true for them and their label is not greyed.
        if (auto* own = dynamic_cast<IQvEditControl*>(c)) own->SetReadOnly(!on);
        else c->setEnabled(on);
      }
      if (tool.VisibReguleExist()) c->setVisible(check(tool.FGetVisibRegule()));
    }
    int bottom = 0;
    bool anyShown = false;
    // isHidden is asked and not isVisible: the form is built while its parent is hidden, and then
    // no control would count as visible.
    for (QWidget* c : p->FControls)
      if (!c->isHidden()) {
        anyShown = true;
        bottom = std::max(bottom, c->geometry().bottom() + 1);
      }
    if (p->FInfoLabel) bottom = std::max(bottom, p->FInfoLabel->geometry().bottom() + 1);
    p->setVisible(anyShown);
    // The height is worked out again on each run, so the panel shrinks when a rule hides its
    // lowest control and grows when it returns.
    if (anyShown) p->setFixedHeight(bottom + 3);
    // The first control speaks for the whole panel.
    const bool disabled = !p->FControls.empty() && !p->FControls.front()->isEnabled();
    for (QWidget* l : p->FLabels) {
      l->setFont(FLabelFont);
      QPalette pal = l->palette();
      pal.setColor(QPalette::WindowText, disabled ? grey : QApplication::palette().color(QPalette::WindowText));
      l->setPalette(pal);
    }
  }
}

// Applies the three fonts to what is already on show without building it again. The label font is
// set inside UpdateRules, which is why that call ends the method.
void TXCfgCpxBox::ApplyFonts() {
  FTreeView->setFont(FTreeFont);
  FitTreeWidth();
  for (TSettPanel* p : FPanels)
    for (QWidget* c : p->FControls)
      if (qobject_cast<QLineEdit*>(c) || qobject_cast<QComboBox*>(c)) c->setFont(FEditFont);
  FCharWidth = QFontMetrics(FEditFont).horizontalAdvance('W');
  UpdateRules();
}

// ---- focus --------------------------------------------------------------------------------------

std::string TXCfgCpxBox::FocusedSettingName() const {
  // The focus is often on an inner widget, such as the line edit of a list, so the parents are
  // climbed until a panel is met. Reaching this box or the top without one gives an empty name.
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    if (w == this) break;
    if (auto* p = dynamic_cast<TSettPanel*>(w)) return p->Sett()->XName();
  }
  return "";
}

// Tries the named setting first and then any panel in order, so a name that is missing, hidden or
// disabled still moves the focus into the form. False means that no shown control can take it.
bool TXCfgCpxBox::FocusSetting(const std::string& Name) {
  auto focusable = [](TSettPanel* p) -> QWidget* {
    for (QWidget* c : p->FControls)
      if (!c->isHidden() && c->isEnabled() && c->focusPolicy() != Qt::NoFocus) return c;
    return nullptr;
  };
  auto give = [](QWidget* c) {
    c->setFocus(Qt::OtherFocusReason);
    return true;
  };
  if (!Name.empty())
    for (TSettPanel* p : FPanels)
      if (p->Sett()->XName() == Name && !p->isHidden())
        if (QWidget* c = focusable(p)) return give(c);
  for (TSettPanel* p : FPanels)
    if (!p->isHidden())
      if (QWidget* c = focusable(p)) return give(c);
  return false;
}

// nullptr when the setting is not in the shown group, is invisible, or the view is not the one
// made of panels.
TSettPanel* TXCfgCpxBox::PanelOf(const TSettItem* Sett) const {
  for (TSettPanel* p : FPanels)
    if (p->Sett() == Sett) return p;
  return nullptr;
}

}  // namespace corvanta
