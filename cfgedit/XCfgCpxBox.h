#pragma once
// The settings editor panel: one typed settings tree, its groups in a tree view on the
// left and the chosen group on the right as a form of setting panels (one typed
// control per setting). Every edit goes straight into the tree; the enabling and
// visibility rules of the settings follow each edit. A typed entry reaches the tree when
// it is finished and taken (SettEntry.h); a refused one is said under the form and
// counted until it is mended or taken back. The panel loads, stamps and saves
// the tree, compares it with a file or a stream (difference lines to MsgOut, groups
// and panels marked) and moves between groups from the keyboard.
//
//   TXCfgCpxBox box;  box.MsgOut = [](const std::string& s) { log << s; };
//   if (box.LoadFromFile("a.set")) { ...edit...; box.SaveToFile("a.set"); }
//
// Messages, questions and results go through DialogService(), so a test scripts them.
#include <functional>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QFont>
#include <QWidget>

#include "DialogService.h"
#include "ExtIniFile.h"
#include "SettingsTools.h"
#include "SheetCells.h"

class QLabel;
class QScrollArea;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace corvanta {

class TSettEntry;
class TValueEditor;
class TXCfgBox;
class TXCfgCpxBox;

// The chosen group as a form of setting panels or as a data sheet of it and its
// sub-groups.
enum TViewStyle { vsForm, vsDataSheet };
const char* ViewStyleName(TViewStyle Style);

// The language group "XCfgBoxCpx" with its Polish texts; once per dictionary.
void InitXCfgCpxBox();
// The settings panel's texts under the group Group; the measurement panel shows
// the same texts under its own group.
void RegisterCpxBoxTexts(std::string_view Group);

using TMsgOut = std::function<void(const std::string&)>;
using TSettChangeEvent = std::function<void(TXCfgCpxBox* Sender, TSettItem* Sett, QWidget* Editor)>;

// One setting's row of the form: its editing controls (each tagged with the setting by
// the "sett" property) and the range-and-default line.
class TSettPanel : public QWidget {
public:
  TSettPanel(TSettItem* Sett, QWidget* Parent);
  TSettItem* Sett() const { return FSett; }
  QLabel* InfoLabel() const { return FInfoLabel; }
  // The editing controls, in creation order.
  const std::vector<QWidget*>& Controls() const { return FControls; }
  const std::vector<QWidget*>& Labels() const { return FLabels; }

private:
  friend class TXCfgCpxBox;
  TSettItem* FSett;
  QLabel* FInfoLabel = nullptr;
  std::vector<QWidget*> FControls;
  std::vector<QWidget*> FLabels;  // labels and check boxes: the texts LabelFont styles
};

class TXCfgCpxBox : public QWidget, public ISheetOwner {
public:
  explicit TXCfgCpxBox(QWidget* Parent = nullptr);
  ~TXCfgCpxBox() override;

  // Receives every message of the panel and of its tree.
  TMsgOut MsgOut;
  // After a check box changed its setting.
  TSettChangeEvent OnSettAfterChange;

  void SetFormEditVer(int Value);
  QFont LabelFont() const { return FLabelFont; }
  void SetLabelFont(const QFont& Font);
  QFont TreeFont() const { return FTreeFont; }
  void SetTreeFont(const QFont& Font);
  void SetEditFont(const QFont& Font);
  int TreeWidth() const;
  // A width the owner remembered; the tree keeps it (as one the user drags) instead of
  // fitting its group names.
  void SetTreeWidth(int Width);
  // Whether the user (or the owner) set the tree's width.
  bool TreeWidthSet() const { return FTreeWidthSet; }
  // The width that shows the longest group name, within half of the panel.
  int FittingTreeWidth() const;

protected:
  void resizeEvent(QResizeEvent* Event) override;

public:
  TViewStyle ViewStyle() const { return FViewStyle; }
  // A new style shows the chosen group again in it.
  void SetViewStyle(TViewStyle Style);

  // Replaces the tree by the file's (validated); false, with the error shown, when it
  // does not load. Only a successful load counts as loaded.
  bool LoadFromFile(const std::string& FileName);
  // An empty tree, nothing loaded.
  void Clear();
  // Replaces the tree by the stream's XML (validated); raises the parser's error.
  void LoadFromTextStream(std::istream& Stream);
  // Stamps BILD_TIME, removes SET_INDEV_TIME, then writes the validated tree.
  void SaveToFile(const std::string& FileName);
  void SaveToStream(std::ostream& Stream);

  // True when equal. The difference lines go to MsgOut and mark groups and panels;
  // ShowResult adds a box with the outcome. A missing file gives false silently.
  bool CompareWithStream(std::istream& Stream, bool ShowResult);
  bool CompareWithFile(const std::string& FileName, bool ShowResult);
  // Loads the file again, asking first unless NoQuestion (nothing when it is equal).
  void ReloadFile(const std::string& FileName, bool NoQuestion);
  // mrYes when nothing needs saving or it was saved (without a stamp); else the answer.
  // A loaded file is compared with FileName; a tree that came from elsewhere (the
  // device) with what it was when last read, saved or sent.
  TModalResult QuerySave(const std::string& FileName);
  // A tree not from a file (the device's) differs from what it was when read, saved or
  // sent.
  bool ChangedSinceKept() const;
  // The current tree, or the XML text Xml, becomes what QuerySave compares a tree with
  // when no file was loaded (after a save, or after the device took a configuration).
  void KeepReference();
  void KeepReference(const std::string& Xml);

  // Finishes what is typed in the shown edits (as leaving them would); true when no
  // entry anywhere in the tree is refused. A command that saves, sends or compares
  // calls it first.
  bool CommitEntries();
  // The first refused entry: its group, the setting and why ("" when none).
  std::string RefusedEntry() const;
  // Shows the first refused entry in the form and gives its edit the focus.
  bool ShowRefusedEntry();
  // Where refusals are said, under the form.
  QLabel* EntryNote() const { return FEntryNote; }

  void RefreshView();
  // Rebuilds the shown group and keeps the focus on the same setting.
  void RefreshSelectedNode();
  // Focuses the control of the setting named Name, else the first focusable one.
  bool FocusSetting(const std::string& Name);
  // Moves to the next (previous) group: the sibling, or with Whole the next node in
  // tree order; with no sibling the next node in tree order. No node clears the view.
  void MoveGroup(bool Next, bool Whole);

  // The selected cells of the data sheets on show, as XML, on the clipboard (under the
  // grid type and as text); nothing when no cell is selected.
  void CopyToClipboard();
  // The last data sheet on show pastes the clipboard; false when nothing took a value.
  bool PasteFromClipboard();
  // Column widths of the data sheets, one key per grid, kept in memory while the panel
  // lives and taken from and given to the program ini by the window.
  void LoadGridLayout(const TExtIniFile& Ini, const std::string& Section);
  void SaveGridLayout(TExtIniFile& Ini, const std::string& Section);
  const std::vector<TValueEditor*>& DataSheets() const { return FGrids; }

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  void UpdateRules();

  // What the panel holds and shows, for the window and tests.
  TSettGroup& SettGroup() const { return *FSettGroup; }
  bool Loaded() const { return FLoaded; }
  // The file whose last load failed ("" after a load that worked): the tree shown is not
  // its content, so nothing should be saved over it unasked.
  const std::string& UnreadFile() const { return FUnreadFile; }
  QTreeWidget* TreeView() const { return FTreeView; }
  QLabel* GroupLabel() const { return FGroupLabel; }
  TSettGroup* SelectedGroup() const;
  // Selects the node of Group (nullptr clears the selection).
  void SelectGroup(TSettGroup* Group);
  const std::vector<TSettPanel*>& Panels() const { return FPanels; }
  TSettPanel* PanelOf(const TSettItem* Sett) const;
  bool IsMarked(const TSettGroup* Group) const { return FMarkedGroups.count(Group) > 0; }
  int CharWidth() const { return FCharWidth; }

  static QColor DiffPanelColor() { return QColor(166, 202, 240); }

  void SheetMsg(const std::string& Text) override { Msg(Text); }
  bool IsListed(const TSttObject* Object) const override { return FDiffObjects.count(Object) > 0; }

private:
  void Msg(const std::string& Text) const;
  void RebuildTree();
  void AddNodes(TSettGroup& Group, QTreeWidgetItem* Parent);
  void ClearMarks();
  void MarkDifferences();
  void NodeChanged(QTreeWidgetItem* Node);
  void ShowGroup(TSettGroup* Group);
  void BuildFormView(TSettGroup& Group);
  void BuildDataSheetView(TSettGroup& Group);
  void StoreGridWidths();
  TSettPanel* BuildPanel(TSettItem& Sett, QWidget* Content);
  void BuildEdit(TSettPanel& P, TSettItem& Sett);
  void BuildSelect(TSettPanel& P, TSettItem& Sett);
  void BuildComNr(TSettPanel& P, TSettItem& Sett);
  void BuildDateTime(TSettPanel& P, TSettItem& Sett);
  void BuildFileName(TSettPanel& P, TSettItem& Sett);
  QLabel* LabelRight(TSettPanel& P, TSettItem& Sett, QWidget* Control);
  void AddInfoLine(TSettPanel& P, TSettItem& Sett);
  void ColorPanels();
  void ApplyFonts();
  // Controls going away lose the focus: that is no entry the user finished.
  void SilenceView();
  void ClearView();
  std::string FocusedSettingName() const;
  void StampTree();
  bool CompareWithTree(TSettGroup& Other, bool ShowResult);

  // The tree's width without marking it set; FitTreeWidth fits the names unless set.
  // An entry whose text the setting refused: kept while the view is built again.
  struct TRefusedEntry {
    TSettItem* Sett;
    std::string Text, Reason;
  };
  void AddEntry(TSettEntry* Entry);
  void EntryFinished(TSettEntry& Entry);
  const TRefusedEntry* RefusedOf(const TSettItem* Sett) const;
  void ShowEntryNote(const std::string& Text);
  void ForgetEntries();

  void ApplyTreeWidth(int Width);
  void FitTreeWidth();

  std::unique_ptr<TSettGroup> FSettGroup;
  bool FTreeWidthSet = false;
  QSplitter* FSplitter;
  QTreeWidget* FTreeView;
  QWidget* FClient;
  QLabel* FGroupLabel;
  QScrollArea* FScrollBox;
  QLabel* FEntryNote;
  std::vector<TRefusedEntry> FRefused;
  TXCfgBox* FGridForm = nullptr;
  std::vector<TValueEditor*> FGrids;
  TViewStyle FViewStyle = vsForm;
  TExtIniFile FLayoutIni;
  std::set<std::string> FGridKeys;  // the grids shown since the panel was made
  std::vector<TSettPanel*> FPanels;
  TDiffList FDiffList;
  std::set<const TSettGroup*> FMarkedGroups;
  std::set<const TSttObject*> FDiffObjects;
  QTreeWidgetItem* FCurrentNode = nullptr;
  int FUpdateCount = 0;
  bool FLoaded = false;
  std::string FUnreadFile;
  // The tree when last read from the device, saved or sent; null when it matters not.
  std::unique_ptr<TSettGroup> FReference;
  int FFormEditVer = 1;
  int FCharWidth = 0;
  QFont FLabelFont;
  QFont FTreeFont;
  QFont FEditFont;
  QFont FCourier;
};

}  // namespace corvanta
