#pragma once
// The recording viewer: an MDI child that shows one or more loaded recordings on one
// chart. Loading, binding and the chart's data source live in TQvViewComtradeData;
// this window adds the actions, the dialogs and the tools (saving, the .inf files, the
// recording editor's four modes, fault location, printing).
#include <QToolBar>
#include <memory>
#include <string>
#include <vector>

#include "ChartTypes.h"
#include "DialogService.h"
#include "QvViewComtradeFormData.h"
#include "SmartMDIChildForm.h"

class QAction;
class QMenu;
class QToolButton;

namespace corvanta {

class TComtradeEditForm;
class TLoadProgress;
class TMathEngine;
class TVkChart;

class TQvViewComtradeForm : public TSmartMDIChildForm {
public:
  explicit TQvViewComtradeForm(QWidget* Parent = nullptr);
  ~TQvViewComtradeForm() override;
  QString ChildMenuTitle() const override;

  // Replaces everything shown by this one file (FileFormat: registry index, -1 to
  // detect); true when it was loaded.
  bool OpenFileAs(const std::string& FileName, int FileFormat);
  bool OpenFile(const std::string& FileName) { return OpenFileAs(FileName, -1); }
  std::string GetFileName() const { return FData->GetFileName(); }

  // Loads several files, without Add replacing what is shown; true when one loaded.
  // A long load shows its progress and may be cancelled: nothing shown changes then.
  bool LoadFiles(const std::vector<std::string>& Files, bool Add, int FileFormat);
  bool LoadFile(const std::string& FileName, bool Add, int FileFormat) { return LoadFiles({FileName}, Add, FileFormat); }
  // Whether the user cancelled the last load (what was shown stayed as it was).
  bool LoadCancelled() const { return FLoadCancelled; }

  TVkChart& Chart() const { return *FChart; }
  TQvViewComtradeData& Data() const { return *FData; }
  bool Modified() const { return FData->Modified; }
  // The engine the recording editor takes its functions from (the program's when none).
  TMathEngine* MathEngine = nullptr;

  // Saving: 1 saved, 7 cancelled, 3 failed.
  int SaveRecording(int Index);
  // Saves every recording in turn; false when one was not saved (modified then stays).
  bool SaveAll();
  // Before closing: unchanged gives mrYes; changed asks Yes/No/Cancel, Yes saving every
  // recording (a save not made turns the answer into mrCancel).
  TModalResult QuerySave();
  // The chart's fault-location action; throws without a recording.
  void ExecFaultLoc();
  // Harmonic analysis of the first recording between two chart times.
  void HarmonicsOfWindow(TChartTime Begin, TChartTime End);

  // Action handlers, callable from tests as the user would trigger them.
  void OpenActExecute();
  void addActExecuteExecute();
  void SaveToFileActExecute();
  void SaveSettActExecute();
  void SaveDefaultSettActExecute();
  void EditChannelActExecute();
  void MathActExecute();
  void ReSampleActExecute();
  void PrintActExecute();
  void acPrintExecute();
  void acMarker1HarmExecute();
  void acMarker2HarmExecute();
  void acMarkersBoundHarmExecute();
  // Enables the three harmonic items by the markers placed.
  void harmFunPopupPopup();

  void AfterShow() override;

  QAction* OpenAct = nullptr;
  QAction* addActExecute = nullptr;
  QAction* SaveToFileAct = nullptr;
  QAction* SaveSettAct = nullptr;
  QAction* SaveDefaultSettAct = nullptr;
  QAction* EditChannelAct = nullptr;
  QAction* MathAct = nullptr;
  QAction* ReSampleAct = nullptr;
  QAction* HarmonAct = nullptr;
  QAction* PrintAct = nullptr;
  QAction* acPrint = nullptr;
  QAction* acMarker1Harm = nullptr;
  QAction* acMarker2Harm = nullptr;
  QAction* acMarkersBoundHarm = nullptr;
  QToolButton* tbHarmonFuncts = nullptr;
  QMenu* harmFunPopup = nullptr;

protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

private:
  void CreateActions();
  void RefreshCaption();
  void RefreshTitle();
  // The open dialog; on OK loads the chosen files.
  void OpenDialog(bool Add);
  // The open-error box for one file (Reason: the loader's message, when it failed).
  void ShowOpenError(const std::string& FileName, int FileFormat, const std::string& Reason);
  // A recording editor for the first recording (nullptr without one).
  std::unique_ptr<TComtradeEditForm> NewEditor(TComtradeEx* Recording);

  TVkChart* FChart = nullptr;
  std::unique_ptr<TQvViewComtradeData> FData;
  bool FShownOnce = false;
  bool FLoadCancelled = false;
  TLoadProgress* FLoadProgress = nullptr;  // while a load runs (TLoadGuard)
};

// Language group "QvViewComtradeUnit" and the unit's version line.
void InitQvViewComtradeForm();
// The language group alone (added when missing): the older viewer's load progress
// speaks with its texts too.
void AddQvViewerTexts();
// A text of the viewer's language group.
std::string QvText(std::string_view Key);

}  // namespace corvanta
