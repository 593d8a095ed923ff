#pragma once
// The chart's configuration dialog "Ustawienia wykresu": default settings and printing
// (page 1), the plots, signals and recordings as a tree with a property panel (page 2)
// and the elements the chart draws (page 3). Pages 1 and 3 reach the chart through
// Apply or OK; page 2 acts on the chart at once. Cancel takes back only the plots'
// visibility. The logic lives in ChartConfig.h; this is its window.
#include <QDialog>
#include <QFont>
#include <QTreeWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ChartConfig.h"
#include "QvControls.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QSplitter;
class QTabWidget;
class QToolBar;
class QToolButton;

namespace corvanta {

class TVkChart;

// The edit box of the property panels: commits (OnNewVal) when the user leaves it with
// a changed text or presses Enter.
using TMyEdit = TQvEdit;

// The plot tree: drags and drops through the dialog's rules; it never moves its items
// itself.
class TPlotTreeWidget : public QTreeWidget {
public:
  explicit TPlotTreeWidget(QWidget* Parent);
  std::function<bool(QTreeWidgetItem* Node, QTreeWidgetItem* Target)> CanDropFn;
  std::function<void(QTreeWidgetItem* Node, QTreeWidgetItem* Target)> DropFn;

protected:
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
};

// A plot's visibility when the dialog was shown.
struct TSavePlot {
  TPlot* Plot = nullptr;
  bool Visible = true;
};

class TfrmChartConfig : public QDialog {
public:
  explicit TfrmChartConfig(TVkChart& Chart);

  TVkChart& Chart() const { return FChart; }
  TPlot* PlotToFocus = nullptr;

  // Apply (also the first step of OK): false, after an error box naming the bad field,
  // when a number is wrong; nothing is applied then.
  bool ApplyChanges();
  void btnApplyClick();
  void btnOKClick();
  void btnSelDefFontClick();

  // ---- page 2
  void BuildPlotTree();
  // The width the plot list needs for its longest name, at any depth, expanded or not.
  int PlotListWidth() const;
  // The list as wide as its longest name, up to half the dialog; never narrower than it is.
  void FitPlotList();
  // FitPlotList once per opening, when the plot list is first shown and laid out.
  void FitPlotListSoon();
  TChartObj ObjOf(const QTreeWidgetItem* Node) const;
  QTreeWidgetItem* NodeOf(const TChartObj& Obj) const;
  bool CanDrop(QTreeWidgetItem* Node, QTreeWidgetItem* Target) const;
  bool MoveNode(QTreeWidgetItem* Node, QTreeWidgetItem* Target);
  void DisplayNodes();
  void miCutClick();
  void miPasteClick();
  QTreeWidgetItem* CutNode() const { return FCutNode; }
  // The enabled states of the page's actions and of the tree's menu items.
  void ActionList1Update();
  // A control of the property panel by its name; nullptr when the panel has none.
  template <class T>
  T* PanelControl(const char* Name) const {
    return propPanel->findChild<T*>(Name);
  }
  // Node pictures (indices 0 to 5).
  static QIcon NodeIcon(int Index);

  QTabWidget* pcPages;
  QWidget *tsGeneral, *tsPlotList, *tsOptions;
  QPushButton *btnOK, *btnCancel, *btnApply;

  // page 1
  QLabel *lbTitle, *lbDefAnalogPlotH, *lbDefStatusPlotH, *lbPenWidth, *lbMinorGridWidth, *lbMajorGridWidth,
      *lbLowStatePenWidth, *lbHighStatePenWidth, *lbPlotSeparatorH, *lbFont, *lbPrinting, *lbPageOrientation,
      *lbMarginsHdr, *lbLeftMargin, *lbRightMargin, *lbTopMargin, *lbBottomMargin, *lbDefaultDrawMode,
      *lbMilimetersPerDiv, *lbTimePerDiv, *lbHorPagesNo, *lbTimeGridType;
  QLineEdit *edTitle, *edLeftMargin, *edRightMargin, *edTopMargin, *edBottomMargin, *edPenWidth, *edMinorGridWidth,
      *edMajorGridWidth, *edLowStatePenWidth, *edHighStatePenWidth, *edDefPlotSeparatorH, *edDefAnalogPlotH,
      *edDefStatusPlotH, *edFontExample, *edMilimetersPerDiv, *edMsecPerDiv;
  QComboBox *cbPageOrientation, *cbDefaultDrawMode, *cbTimeGridType;
  QSpinBox* edHorPages;
  QCheckBox *chbRollModeOn, *chbFitToPageHor, *chbForceBlackAndWhite;
  TQvCheckBox* chbWireTimeLimitOn;
  QToolButton* btnSelDefFont;

  // page 2
  TPlotTreeWidget* tvPlots;
  QSplitter* splitter;
  QWidget* propPanel;
  QToolBar* tbPlotList;
  QAction *acExpand, *acCollapse, *acShowAll, *acHideAll;
  QMenu* PopupMenu1;
  QAction *miCut, *miPaste;

  // page 3
  QLabel *lbLabelKind, *lbTextBoxLocation, *lbTextBoxWidth, *lbTextBoxHeight;
  TQvFlatComboBox* cbLabelKind;
  QComboBox* cbTextBoxLocation;
  QSpinBox *edTextBoxWidth, *edTextBoxHeight;
  QCheckBox *chbPointsVisible, *chbDevNameVisible, *chbStationNameVisible, *chbSignalNameVisible,
      *chbSignalDescrVisible, *chbUnitsVisible, *chbCommentsVisible, *chbZoomVisible, *chbXGridsVisible,
      *chbYgridsVisible, *chbFramesVisible, *chbTrigPointsVisible, *chbMarkManyStates, *chbMarkerWindowVisible,
      *chbShowStartTime, *chbShowTrigTime;

protected:
  void showEvent(QShowEvent* Event) override;
  void reject() override;

private:
  void CreatePage1();
  void CreatePage2();
  void CreatePage3();
  void FormShow();
  void TranslateForm();
  void FillLists();
  void LoadControls(const TChartConfigValues& V);
  TChartConfigValues ControlValues() const;
  // Colours of the text-box size edits by the location chosen.
  void TextBoxLocationChanged();
  // The option check boxes with their bits.
  std::vector<std::pair<QCheckBox*, TViewOption>> OptionBoxes() const;

  // page 2
  QTreeWidgetItem* AddNode(QTreeWidgetItem* Parent, const TPlotTreeItem& Item);
  void UpdateNodeImage(QTreeWidgetItem* Node);
  void tvPlotsEdited(QTreeWidgetItem* Node);
  void ClearPanel();
  void BuildPlotPanel(TPlot& Plot);
  void BuildSignalPanel(TSignal& Signal);
  void BuildPointSetPanel(TPointSet& PointSet);
  void SetAllVisible(bool Visible);
  // Runs a panel's change; a conversion error is shown, the panel stays.
  void Guarded(const std::function<void()>& Change);

  TVkChart& FChart;
  TChartObjEditor FEditor;
  QFont FEditedFont;
  std::vector<TSavePlot> FSavedPlots;
  QTreeWidgetItem* FDisplayedNode = nullptr;
  QTreeWidgetItem* FCutNode = nullptr;
  int FBuilding = 0;
  bool FPlotListFitted = false;
};

// Shows the dialog for Chart modally; for its active plot when ForActivePlot (page 2),
// else on page 3.
void ShowChartConfig(TVkChart& Chart, bool ForActivePlot);

}  // namespace corvanta
