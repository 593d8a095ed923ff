#pragma once
// The recording editor: one modal dialog with four modes that the viewers open on a
// loaded recording: channel editing, new channels computed by math plug-ins,
// harmonic analysis and resampling. Every change is made on the recording's own
// channel lists and asks the recording to redraw. Questions, errors and dialogs go
// through DialogService().

#include <QDialog>
#include <QPointer>
#include <functional>
#include <vector>

#include "ComtradeEdit.h"
#include "ComtradeEx.h"
#include "Harmonics.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QToolButton;
class QTabWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace corvanta {

class TMathEngine;
class TMathFunc;
class THarmonChart;
class TVarListView;
class TChannelPanel;

class TComtradeEditForm : public QDialog {
public:
  enum TMode { mdHarmonics = 0, mdResample = 1, mdSignals = 2, mdMath = 3 };
  using TChannelsAddedEvent =
      std::function<void(TComtradeEditForm* sender, TComtradeEx* recording, const std::vector<TAnalogDescr*>& channels)>;

  // engine: where the functions come from (the program's engine when none is given).
  explicit TComtradeEditForm(QWidget* parent = nullptr, TMathEngine* engine = nullptr);
  ~TComtradeEditForm() override;

  // The recording; set before an entry point runs.
  TComtradeEx* Comtrade() const { return FComtrade; }
  void SetComtrade(TComtradeEx* c) { FComtrade = c; }
  // The viewer's recordings (not owned): one device tab each when more than one.
  void SetComtradeList(TComtradeExList* list);
  TChannelsAddedEvent OnChannelsAdded;

  // The four entry points: set the mode, prepare and run modally (the dialog's result).
  int ShowSignals();
  // Whether anything of the channels was changed while the form was open.
  bool Changed() const { return FChanged; }
  int ShowMath();
  // Throws the model's error before the window opens when nothing can be computed.
  int ShowHarmonics();
  int ShowResample();
  void SetMode(TMode mode);
  TMode Mode() const { return FMode; }

  // The first activation fills the function list (and so scans for plug-ins); it runs
  // when the form is first shown, or when a caller does it first.
  void FormActivate();
  // The language texts on every control; runs at every showing.
  void ApplyLanguage();

  // Channel editing.
  void FillSignalList();
  void ShowSelected(bool visible);
  void DeleteSelected();
  void EditChannel(bool focusName = false);
  void ToggleCurrent();
  bool CanDropRow(QTreeWidgetItem* dragged, QTreeWidgetItem* target) const;
  bool DropRow(QTreeWidgetItem* dragged, QTreeWidgetItem* target);
  void SetDigitalVisible(bool visible);
  void AutoVisibleDigital();
  void SetAnalogVisible(bool visible);
  void WriteChannelPanel();
  void ChoosePanelColor(bool pen);
  TSygDescr* EditedChannel() const { return FEditedChannel; }

  // Mathematical functions.
  void SelectFunction(const TMathFunc* f);
  // The "Generuj" action: true when a channel was added.
  bool Generate();

  // Harmonic analysis.
  void ComputeAndShow();
  // The "Przelicz" button: reads the settings (silently restoring the first bad one)
  // and computes again.
  void Recompute();
  const THarmSettings& HarmSettings() const { return FHarm; }
  void OpenChartMenu(const QPoint& globalPos);
  void ChartMenuItem(const QString& text);

  // Resampling.
  void FillTimeList();
  // The "Wykonaj" button: true when the recording was resampled.
  bool RunResample();
  // How much memory a resampled recording may take (the system's free memory).
  std::function<uint64_t()> MemoryAvailable;

  // Controls, named as the tests and the viewers reach them.
  QTabWidget* PageControl = nullptr;
  QWidget* HarmonSheet = nullptr;
  QWidget* FreqSheet = nullptr;
  QWidget* SignalsSheet = nullptr;
  QWidget* AddSheet = nullptr;
  QTabBar* tsDevices = nullptr;
  TVarListView* VarListBox = nullptr;
  QMenu* VarListPopUpMenu = nullptr;
  QAction* ShowAct = nullptr;
  QAction* HideAct = nullptr;
  QAction* DeleteAct = nullptr;
  QAction* EditAct = nullptr;
  QAction* VarListSelectAll = nullptr;
  QAction* varListDeselectAll = nullptr;
  QAction* varListCheckAll = nullptr;
  QAction* varListUncheckAll = nullptr;
  QAction* CloseAct = nullptr;
  TChannelPanel* EditSygPanel = nullptr;

  QTreeWidget* FuncListView = nullptr;
  QPlainTextEdit* FuncInfoMemo = nullptr;
  QPlainTextEdit* LibraryInfo = nullptr;
  QWidget* InpSygBox = nullptr;
  QWidget* ParamBox = nullptr;
  QCheckBox* ForceNamesBox = nullptr;
  QCheckBox* AdjustBox = nullptr;
  QLineEdit* NewNameEdit = nullptr;
  QLineEdit* NewDescrEdit = nullptr;
  QLineEdit* NewUnitEdit = nullptr;
  QAction* GenerujAct = nullptr;

  QComboBox* RelateSygBox = nullptr;
  QCheckBox* ShowAngleBox = nullptr;
  QComboBox* HarmModeBox = nullptr;
  QLineEdit* HarmCntEdit = nullptr;
  QLineEdit* MinProcRmsEdit = nullptr;
  QLineEdit* MinProcZkrEdit = nullptr;
  QPushButton* ReSolveBtn = nullptr;
  QTableWidget* HarmGrid = nullptr;
  THarmonChart* HarmonChart = nullptr;
  QMenu* ChartMenu = nullptr;

  QTreeWidget* TimeListView = nullptr;
  QLineEdit* NewFreqEdit = nullptr;
  QPushButton* RunTimeBtn = nullptr;
  QPushButton* Close2Btn = nullptr;

protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  // The labels and buttons whose texts come from the language group.
  struct TLabels {
    QLabel* RelateLabel = nullptr;
    QLabel* ModeLabel = nullptr;
    QLabel* CountLabel = nullptr;
    QLabel* RmsLabel = nullptr;
    QLabel* RangeLabel = nullptr;
    QTabWidget* HarmPages = nullptr;
    QLabel* FreqLabel = nullptr;
    QTabWidget* InfoPages = nullptr;
    QLabel* OutputLabel = nullptr;
    QLabel* NameLabel = nullptr;
    QLabel* DescrLabel = nullptr;
    QLabel* UnitLabel = nullptr;
    QPushButton* GenerujBtn = nullptr;
    std::vector<QToolButton*> SignalButtons;
  };
  void BuildSignalsSheet();
  void BuildMathSheet();
  void BuildHarmonSheet();
  void BuildFreqSheet();
  void BuildChartMenu();
  void UpdateActions();
  std::vector<TSygDescr*> SelectedChannels() const;
  TSygDescr* ItemChannel(const QTreeWidgetItem* item) const;
  void SetRowImage(QTreeWidgetItem* item, bool visible);
  void ChannelsChanged(bool refill);
  bool FChanged = false;
  void ShowPanelFor(TSygDescr* ch);
  void ClearFunctionRows();
  // The list's short descriptions and the chosen function's help and library texts, as
  // the engine has them now.
  void ShowFunctionTexts();
  void FillHarmTable();
  void FillChart();
  void ReopenChartMenu();
  void ShowError(const std::string& text);
  char DecimalSep() const;
  int RunModal();

  TMathEngine* FEngine;
  TComtradeEx* FComtrade = nullptr;
  TComtradeExList* FComtradeList = nullptr;
  TChannelEditor FEditor;
  TSygDescr* FEditedChannel = nullptr;
  QList<QColor> FPenColors, FBackColors;  // custom colours of the two colour dialogs
  bool FFirstActivation = true;
  bool FFilling = false;
  TMode FMode = mdSignals;
  THarmSettings FHarm;
  QPoint FChartMenuPos;
  std::unique_ptr<TLabels> FLabels;
  std::vector<QComboBox*> FInputBoxes;
  std::vector<QLineEdit*> FParamEdits;
  const TMathFunc* FFunc = nullptr;
};

}  // namespace corvanta
