#pragma once
// The fault-location window: the user picks a line-parameter file, assigns the
// recording's channels to the locator's roles, sets the fault and healthy times by
// fields or by dragging the "TF" and "TH" markers, and runs the locator Ranvel on the
// recording. Ranvel runs as a process of its own in the recording's folder; its console
// lines appear as they come and its reports, results and recomputed copy are shown
// when it ends. Messages and questions go through DialogService().

#include <QDialog>
#include <QProcess>
#include <QRect>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FaultLoc.h"
#include "FaultLocRun.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QWidget;

namespace corvanta {

class TComtradeChartBinding;
class TComtradeEx;
class TQvCheckBox;
class TQvDateEdit;
class TQvEdit;
class TQvFileNameEdit;
class TQvTimeEdit;
class TVkChart;

// Registers the language group "FrmFaultLocU" (once, at start).
void InitFaultLocForm();

class TfrmFaultLoc : public QDialog {
public:
  explicit TfrmFaultLoc(QWidget* Parent = nullptr);
  ~TfrmFaultLoc() override;

  // Takes the launch settings (recording, line folder and file, options).
  void ApplySettings(const TFaultLocCfg& Settings);
  // The window's copy of the settings, collected from the fields when it closed.
  const TFaultLocCfg& Settings() const { return FSettings; }
  const TLocResults& Results() const { return FResults; }
  int ExitCode() const { return FExitCode; }
  bool Running() const { return FProcess != nullptr; }

  // The run ("Lokalizuj >"): checks, then starts the locator; false when it did not start.
  bool ExecFaultLoc();
  // Ends a running locator and waits for it.
  void StopLocator();

  // Steps the window takes on its own, open for the tests.
  bool LoadRecording(const std::string& FileName, bool ShowError);
  void SelectLine(const std::string& LineName);
  void LineNew();
  bool LineSave();
  bool LineSaveAs(const std::string& FileName);
  // "Zapisz jako": asks for the file name and saves; false when not saved.
  bool LineSaveAsAsked();
  void LineDelete();
  void RecognizeChannels();
  // Collects the fields into the settings; the first field that does not convert
  // gives its error text.
  bool CollectSettings(std::string& Error);
  void AddReportLine(const std::string& Line);

  // Controls (the names the window's users know them by).
  QTabWidget* Pages;
  TQvEdit* edLocExeName;
  TQvFileNameEdit* edRecFileName;
  TQvCheckBox *chkBoxForceWinTime, *chkBoxForceNumPeriods, *chkBoxForceTF, *chkBoxForceTH, *chkBoxForceFN;
  TQvEdit *edWinTime, *edNumPeriods, *edFN;
  TQvDateEdit *edTfDate, *edThDate;
  TQvTimeEdit *edTFTime, *edThTime;
  QComboBox* cbFaultType;
  TQvCheckBox* chbOdwrocPrady;
  QPushButton *btnExecFaultLoc, *btnCancel, *autoDetectChnl;
  QTabWidget* pgProcess;
  QPlainTextEdit *dbgMemo, *rptMemo, *Rpt2Memo;
  QTableWidget* lineParams;
  std::array<TQvEdit*, frRoleCount> RoleEdits{};
  std::array<QComboBox*, frRoleCount> RoleBoxes{};
  std::array<QLabel*, frRoleCount> RoleLabels{};
  QComboBox* cbLineName;
  QToolButton* btnSelectLineFileName;
  QAction *acLineNew, *acLineOpen, *acLineSave, *acLineSaveAs, *acLineDel;
  TVkChart* Chart;

protected:
  void showEvent(QShowEvent* Event) override;
  void PlaceOverOwner();
  void closeEvent(QCloseEvent* Event) override;
  void done(int Result) override;
  // Keeps the chart's label column to a share of the chart's width.
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void BuildControls();
  QWidget* BuildRanvelPage();
  QWidget* BuildLinePage();
  void RefreshFromSettings();
  void RefreshFromLine();
  // A value typed into the line table: a number the save would refuse is refused here,
  // with the reason, and the cell shows its last accepted value again.
  void LineCellChanged(int Row, int Column);
  // The texts the line page shows for a line (its rows, then the role numbers), and
  // the one shown now in row Row of that order.
  static std::vector<std::string> LineTexts(const TLineObj& Line);
  std::string ShownLineText(int Row) const;
  // Whether the line page holds values the current line does not.
  bool LineEdited();
  void MakeLineFolder();
  void ShowTimeFields();
  void RefreshChannelBoxes();
  void RefreshColors();
  void UpdateLineActions();
  void SetBusy(bool Busy);
  // Selected is a copy: callers name it by an entry that the listing frees.
  void ListLineFolder(const std::string& Folder, const std::string& Mask, std::string Selected);
  TLineObj* CurrentLine();
  bool LoadLine(const std::string& Path, bool Force);
  std::string ControlsToLine(TLineObj& Line);
  void FillRoleBox(int Role);
  void RoleBoxChosen(int Role);
  void RoleEditChanged(int Role);
  // The role's box on channel n: white, "An<n>" in red past the list, grey for none.
  void ShowRoleChannel(int Role, int Channel);
  void SetRoleBoxColor(int Role, int32_t Color);
  void RebuildChart();
  void PlaceMarkersFromResults();
  void MarkerMoved(bool Fault);
  void TimeFieldEdited(bool Fault);
  void ForceTimeClicked(bool Fault);
  TDateTime RecordingStart() const;
  TDateTime RecordingEnd() const;
  void ProcessFinished(int Status, QProcess::ExitStatus Kind);
  void ProcessOutput();
  void LoadResultsAfterRun();

  TFaultLocCfg FSettings;
  TLineObj FLine;
  std::vector<std::unique_ptr<TLineObj>> FLineList;  // one per entry of cbLineName
  std::unique_ptr<TComtradeEx> FRec;
  std::unique_ptr<TComtradeChartBinding> FBinding;
  TLocResults FResults;
  QProcess* FProcess = nullptr;
  std::string FRunRecording;
  std::string FRunErrors;
  int FExitCode = 0;
  int FSettingUp = 0;
  int FNewLineCounter = 1;
  std::vector<QString> FAcceptedCells;  // the last accepted text of each row of the line table
  bool FShown = false;
};

// Opens the window modally on the settings (the caller's record stays as it is: the
// window writes its settings file itself after a successful run); true when it was
// closed with OK. The line file it showed at the end goes to the line memory.
bool ShowFaultLocDialog(const TFaultLocCfg& Settings, QWidget* Parent = nullptr);

// Where the window opens: its size cut to the screen's free area, centred over Owner (the
// calling window's frame; the screen when empty) and kept within the free area.
QRect FaultLocPlacement(QSize Size, const QRect& Owner, const QRect& Screen);

// Where the line file last shown is kept for the next opening (the main program keeps it
// in its locator settings); without one it is not kept.
using TFaultLocLineMemory = std::function<void(const std::string& LineFile)>;
void SetFaultLocLineMemory(TFaultLocLineMemory Memory);

}  // namespace corvanta
