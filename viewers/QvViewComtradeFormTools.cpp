// The viewer's tools: saving as COMTRADE or CSV, the .inf files, the recording
// editor's four modes, fault location and printing.
#include <QToolBar>
#include <filesystem>

#include "ComtradeEditForm.h"
#include "DialogService.h"
#include "Exception.h"
#include "FaultLocForm.h"
#include "FormatText.h"
#include "LoadProgress.h"
#include "Markers.h"
#include "QvViewComtradeForm.h"
#include "RecordingSave.h"
#include "SaveComtradeDialog.h"
#include "SaveWatch.h"
#include "VkChart.h"

namespace corvanta {

namespace {

// Strips one enclosing pair of quotes and nothing else. The size test keeps a text of a single
// quote character from counting as both ends; text quoted on one side only comes back unchanged.
std::string Unquoted(std::string Text) {
  if (Text.size() >= 2 && Text.front() == '"' && Text.back() == '"') Text = Text.substr(1, Text.size() - 2);
  return Text;
}

// Segments, their ends and rates: what resampling changes.
std::vector<std::pair<int32_t, double>> RateSignature(const TRateList& Rates) {
  // Only the end sample number and the rate of each segment go in, in list order, so two
  // signatures compare equal exactly when neither the segmentation nor a rate changed.
  std::vector<std::pair<int32_t, double>> s;
  for (int i = 0; i < Rates.Count(); ++i) s.emplace_back(Rates.Items(i)->EndSamplNumber(), Rates.Items(i)->Freq);
  return s;
}

}  // namespace

// Returns 1 when the file was written, 7 when the user cancelled in the dialog or during the
// write, and 3 after a failure the user has been told of. SaveAll goes on only after a 1. Index
// must be a valid position in the list.
int TQvViewComtradeForm::SaveRecording(int Index) {
  TComtradeEx& r = *FData->Recordings().GetItem(Index);
  auto dialog = std::make_unique<TSaveComtradeDialog>(this);
  dialog->SetTitle(FormatText(QvText("SAVE_FILE_N_OF_M_dd"), {Index + 1, FData->RecordingCount()}));
  // Both options are offered, and switched on, only where they would leave something out. With 8
  // analog channels of which 6 are visible, "only visible" starts on; with every channel visible
  // it is off and disabled.
  const bool hidden = r.GetAnList().GetVisibleCount() != r.AnList().Count() ||
                      r.GetCyList().GetVisibleCount() != r.CyfList().Count();
  dialog->SetVisibleOnlyEnabled(hidden);
  dialog->SetVisibleOnly(hidden);
  // The slice is the view window that SaveAll has just had stored from the chart's selection, so
  // this method relies on StoreChartToChannels having run.
  const bool slice = r.ViewParam.IsSet();
  dialog->SetSelectedOnlyEnabled(slice);
  dialog->SetSelectedOnly(slice);
  dialog->SetIsaFormat(false);
  dialog->SetDataFormat(0);
  dialog->SetExcelDataType(r.GetDataMode());
  OfferSaveOf(*dialog, r);
  if (!dialog->Execute()) return 7;
  // All answers are copied out here because the dialog is destroyed before the write begins.
  const std::string name = dialog->FileName();
  const bool csv = dialog->FilterIndex() == 2, selected = dialog->GetSelectedOnly(), visible = dialog->GetVisibleOnly(),
             isa = dialog->GetIsaFormat();
  const int excel = dialog->GetExcelDataType(), format = dialog->GetDataFormat();
  // Gone before the save: its folder's view would follow the growing file meanwhile.
  dialog.reset();
  TLoadProgress progress(this, QvText("TXT_SAVING_FILE"), QvText("TXT_CANCEL"));
  try {
    // The guard and the watch live only inside the try block, so both are gone before the handler
    // below opens its message box.
    TLoadGuard running(FLoadProgress, progress);
    const std::unique_ptr<TSaveWatch> watch = progress.WatchSave(name);
    if (csv)
      r.SaveToCsv(name, selected, visible, TDataMode(excel), TCsvFormat{UserDecimalSeparator()});
    else
      r.SaveToFile(name, selected, TDataFileFormat(format), visible, isa, FData->MsgOut);
  } catch (const std::exception& e) {
    // Stopped by the user: nothing was written, as after a Cancel in the dialog.
    if (progress.Cancelled()) return 7;
    DialogService().MessageDlg(SaveFailureText(name, e), QvText("FILESAVE_EXCEPTION"), mtError, mbOK);
    return 3;
  }
  // The flag stands for the whole list although just one recording was written; SaveAll puts it
  // back when a later recording is not saved.
  FData->Modified = false;
  RefreshCaption();
  return 1;
}

void TQvViewComtradeForm::SaveToFileActExecute() { SaveAll(); }

// True when every recording was saved, and also when there are none. The chart's state goes into
// the channels first, because SaveRecording reads visibility and slice from the recordings. If the
// second of three is cancelled, the first file stays written and the third is not offered.
bool TQvViewComtradeForm::SaveAll() {
  FData->StoreChartToChannels();
  const bool wasModified = FData->Modified;
  for (int i = 0; i < FData->RecordingCount(); ++i)
    if (SaveRecording(i) != 1) {
      // One saved recording says nothing of the others.
      FData->Modified = wasModified;
      RefreshCaption();
      return false;
    }
  return true;
}

// The caller may go on with mrYes or mrNo and must stop on mrCancel. With nothing modified or
// nothing loaded the answer is mrYes without a question.
TModalResult TQvViewComtradeForm::QuerySave() {
  if (!FData->Modified || FData->RecordingCount() == 0) return mrYes;
  const TModalResult answer = DialogService().MessageDlg(QvText("TXT_ASK_SAVE_CHANGES"), FData->GetFileName(),
                                                         mtConfirmation, mbYesNoCancel);
  // A save that was asked for but not completed becomes a cancel, so the changes are not dropped.
  // A box closed without an answer (mrNone) counts as a cancel too.
  if (answer == mrYes && !SaveAll()) return mrCancel;
  return answer == mrNone ? mrCancel : answer;
}

// The colours live in the chart while the user works, so they are copied into the channels before
// the recordings write their settings.
void TQvViewComtradeForm::SaveSettActExecute() {
  FData->StoreViewToChannels();
  for (int i = 0; i < FData->RecordingCount(); ++i) FData->Recordings().GetItem(i)->SaveInf();
}

void TQvViewComtradeForm::SaveDefaultSettActExecute() {
  FData->StoreViewToChannels();
  for (int i = 0; i < FData->RecordingCount(); ++i) FData->Recordings().GetItem(i)->SaveDefaultInf();
}

// The caller owns the editor even though this window is its parent; deleting it early takes it off
// the parent's child list. Recording is null when resampling is started with nothing loaded.
std::unique_ptr<TComtradeEditForm> TQvViewComtradeForm::NewEditor(TComtradeEx* Recording) {
  auto editor = std::make_unique<TComtradeEditForm>(this, MathEngine);
  editor->SetComtrade(Recording);
  return editor;
}

// The order is fixed: chart state into the channels, editing, channels back into the chart,
// rebuild, and only then the end of the editor. The first recording is the editor's own, but it
// gets the whole list as well.
void TQvViewComtradeForm::EditChannelActExecute() {
  if (!FData->First()) return;
  FData->StoreChartToChannels();
  std::unique_ptr<TComtradeEditForm> editor = NewEditor(FData->First());
  editor->SetComtradeList(&FData->Recordings());
  // Kept because RebuildChart switches the flag on whether or not anything was edited.
  const bool modified = FData->Modified;
  editor->ShowSignals();
  // The editor keeps the channels deleted in it alive until it goes: the chart drops
  // their point sets first.
  FData->LoadChannelsToChart();
  FData->RebuildChart();
  // Looked at and closed unchanged: nothing to ask about when the viewer closes.
  if (!editor->Changed()) FData->Modified = modified;
  editor.reset();
  RefreshCaption();
}

// New channels reach the chart while the editor is still open, through OnChannelsAdded, so no
// rebuild follows here.
void TQvViewComtradeForm::MathActExecute() {
  TComtradeEx* r = FData->First();
  if (!r) return;
  const bool wasModified = FData->Modified;
  const int analog = r->AnList().Count(), digital = r->CyfList().Count(), rates = r->RateList().Count();
  std::unique_ptr<TComtradeEditForm> editor = NewEditor(r);
  // The list is copied element by element because a vector of TAnalogDescr pointers does not
  // convert to one of TSygDescr pointers.
  editor->OnChannelsAdded = [this](TComtradeEditForm*, TComtradeEx* Recording,
                                   const std::vector<TAnalogDescr*>& Channels) {
    FData->AddChannelsToChart(true, *Recording, std::vector<TSygDescr*>(Channels.begin(), Channels.end()));
    RefreshCaption();
  };
  editor->ShowMath();
  // This overwrites what AddChannelsToChart set. Going from 8 to 9 analog channels marks the
  // recording modified; equal counts before and after leave the flag as it was on entry.
  FData->Modified = wasModified || analog != r->AnList().Count() || digital != r->CyfList().Count() ||
                    rates != r->RateList().Count();
  RefreshCaption();
}

// The rebuild runs only if the segments changed. Resampling 4000 samples at 1000 Hz to 2000 Hz
// turns the pair (4000, 1000) into (8000, 2000), which differs, so the chart is rebuilt and the
// flag set.
void TQvViewComtradeForm::ReSampleActExecute() {
  TComtradeEx* r = FData->First();
  std::vector<std::pair<int32_t, double>> before;
  if (r) {
    before = RateSignature(r->RateList());
    // The rebuild below takes the view from the channels.
    FData->StoreViewToChannels();
  }
  std::unique_ptr<TComtradeEditForm> editor = NewEditor(r);
  editor->ShowResample();
  // The chart shows the resampled recording whole: new counts, lengths and rates.
  if (r && RateSignature(r->RateList()) != before) FData->RebuildChart();
  RefreshCaption();
}

// Begin and End are chart times in days, while the view window counts seconds from the recording's
// start. A marker 0.00001 day after the start gives 864 ms, stored as 0.864. The window stays set
// in the recording after the editor closes.
void TQvViewComtradeForm::HarmonicsOfWindow(TChartTime Begin, TChartTime End) {
  TComtradeEx* r = FData->First();
  if (!r) return;
  const TChartTime start = TQvViewComtradeData::StartOf(*r);
  r->ViewParam.SetBegTime(static_cast<double>((Begin - start) * 86400000.0L / 1000.0L));
  r->ViewParam.SetEndTime(static_cast<double>((End - start) * 86400000.0L / 1000.0L));
  NewEditor(r)->ShowHarmonics();
}

void TQvViewComtradeForm::acMarker1HarmExecute() {
  if (TMarker* m = FChart->Marker1()) HarmonicsOfWindow(m->GetWindowStart(), m->GetWindowEnd());
}

void TQvViewComtradeForm::acMarker2HarmExecute() {
  if (TMarker* m = FChart->Marker2()) HarmonicsOfWindow(m->GetWindowStart(), m->GetWindowEnd());
}

void TQvViewComtradeForm::acMarkersBoundHarmExecute() {
  if (FChart->Marker1() && FChart->Marker2()) HarmonicsOfWindow(FChart->Marker1()->Time(), FChart->Marker2()->Time());
}

// Refreshes the three actions each time the menu opens. A marker at time 0 counts as not placed,
// and the span between markers needs both.
void TQvViewComtradeForm::harmFunPopupPopup() {
  const bool first = FChart->Marker1() && FChart->Marker1()->Time() != 0;
  const bool second = FChart->Marker2() && FChart->Marker2()->Time() != 0;
  acMarker1Harm->setEnabled(first);
  acMarker2Harm->setEnabled(second);
  acMarkersBoundHarm->setEnabled(first && second);
}

// Throws when nothing is loaded, so the caller has to be ready for an exception.
void TQvViewComtradeForm::ExecFaultLoc() {
  const TComtradeEx* r = FData->First();
  if (!r) throw Exception(QvText("FAULTLOC_RECNOTLOADED"));
  // The program's launch settings for this run only; the window stores its own.
  TFaultLocCfg settings = QvViewerSettings().FaultLoc;
  // The quotes come off first, since the path functions below would take them as part of the name.
  settings.RecFileName = Unquoted(r->FileName);
  settings.LocExeVisible = false;
  std::error_code ec;
  // The error_code overload reports a failure in ec instead of throwing. For /data/x.cfg the
  // settings file becomes /data/faultloc.ini.
  std::filesystem::path folder = std::filesystem::absolute(settings.RecFileName, ec).parent_path();
  settings.IniFileName = (folder / "faultloc.ini").string();
  settings.Prefix.clear();
  ShowFaultLocDialog(settings, this);
}

void TQvViewComtradeForm::PrintActExecute() { FChart->Print(true, true); }

void TQvViewComtradeForm::acPrintExecute() {
  // Without a plot the user gets a message and the print is not started.
  if (FChart->GetPlotCount() == 0) {
    DialogService().MessageDlg(QvText("TXT_NOTHING_TO_PRINT"), "", mtInformation, mbOK);
    return;
  }
  FChart->Print(true, true);
}

}  // namespace corvanta
