/*
 * Shows one recording in a single chart panel and offers opening, saving, editing and printing
 * from a toolbar and a menu. FModel holds the recording and prepares the panel's model; the panel
 * fetches each sample through a callback into FModel's converter. Changes made by the editor come
 * back through the recording's OnDrawComtrade, which refills the model and repaints. Loads and
 * saves register their progress in FLoadProgress, and closeEvent refuses to close the window while
 * one is running.
 */
#include "ViewComtradeForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <sys/stat.h>

#include "ComtrToWykr.h"
#include "ComtradeEditForm.h"
#include "FolderWalk.h"
#include "ComtradeEx.h"
#include "ComtradeFiles.h"
#include "DialogService.h"
#include "GuiConvert.h"
#include "LoadProgress.h"
#include "QvViewComtradeForm.h"
#include "RecordingSave.h"
#include "SaveComtradeDialog.h"
#include "SaveWatch.h"
#include "Wykres.h"

namespace corvanta {

// The order matters: the panel exists before FModel, which is built on the panel's own model, and
// all actions exist before the menu and toolbar take them and AfterShow gives them their texts.
TViewComtradeForm::TViewComtradeForm(QWidget* Parent) : TSmartMDIChildForm(Parent) {
  setObjectName("ViewComtradeForm");
  PlaceSection = "WIN_TViewComtradeForm";
  InitViewComtradeUnit();
  AddQvViewerTexts();
  Wykres1 = new TWykres(Client());
  Wykres1->setObjectName("Wykres1");
  auto* box = new QVBoxLayout(Client());
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(Wykres1);
  setFocusProxy(Wykres1);  // activating the window focuses the panel

  // A reference into the panel, so the settings below act on the chart directly and must stay
  // valid as long as FModel uses them.
  TWykresModel& w = Wykres1->Model();
  w.SetActivPanel(0);
  w.ProbCnt = 1000;
  w.BottomBoxHeight = 40.0;
  // Never narrower than its texts need in this platform's fixed-pitch font.
  w.InfoBoxWidth = std::max(70.0, static_cast<double>(Wykres1->InfoColumnWidth()));
  w.TitleBoxHeight = 40.0;
  w.ForceZoomTime = w.ForceZoomVal = false;
  w.DrawMode = dmCROSS;
  w.ColorMode = pmdFullColor;
  w.ShowPoints = false;
  w.InfoFileds = InfoBit(ifRMS) | InfoBit(ifAVR) | InfoBit(ifRMZ) | InfoBit(ifMAX) | InfoBit(ifMIN);
  w.ForceMiliSek = true;
  w.flWyrownOkres = false;
  w.WyrownOkres = 20.0;

  FModel = std::make_unique<TViewComtradeModel>(w);
  // The callbacks from here on capture this window, which is why the destructor takes two of them
  // back.
  Recording().OnDrawComtrade = [this](TComtrade*) { RefreshView(); };
  // The panel stores no samples of its own here: it asks by channel and sample number, and the
  // converter writes the value into val. The second argument is not used.
  Wykres1->SetOnGetVal([this](int nrKan, int, uint32_t nrProb, double& val) {
    return FModel->Converter().GetVal(nrKan, val, nrProb);
  });
  w.OnSetPomiarBlok = [this](int first, int last) { Wykres1SetPomiarBlok(first, last); };
  Wykres1->OnHidenNotify = [this](int panel) { FModel->Converter().BandHidden(panel); };

  // Actions are made without text; AfterShow fills in text and tooltip for all of them at once.
  auto make = [this](const char* Name, QStyle::StandardPixmap Icon, QKeySequence Key,
                     void (TViewComtradeForm::*Slot)()) {
    auto* a = new QAction(style()->standardIcon(Icon), QString(), this);
    a->setObjectName(Name);
    a->setShortcut(Key);
    // Several viewers can be open in one main window with the same keys. This context lets a
    // shortcut act only in the viewer that has the focus, instead of being ambiguous.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Each action may change whether there is valid data, so the two settings actions are brought
    // up to date after it. The window still exists at that point even if the slot closed it, since
    // the deletion waits for the event loop.
    connect(a, &QAction::triggered, this, [this, Slot] {
      (this->*Slot)();
      SaveDefaultSettActUpdate();
    });
    // The action must belong to the window itself, because its shortcut works only within a widget
    // it was added to.
    addAction(a);
    return a;
  };
  OpenAct = make("OpenAct", QStyle::SP_DialogOpenButton, QKeySequence(Qt::CTRL | Qt::Key_O),
                 &TViewComtradeForm::OpenActExecute);
  SaveToFileAct = make("SaveToFileAct", QStyle::SP_DialogSaveButton, QKeySequence(Qt::CTRL | Qt::Key_S),
                       &TViewComtradeForm::SaveToFileActExecute);
  SaveSettAct = make("SaveSettAct", QStyle::SP_DriveFDIcon, {}, &TViewComtradeForm::SaveSettActExecute);
  SaveDefaultSettAct = make("SaveDefaultSettAct", QStyle::SP_DirHomeIcon, {},
                            &TViewComtradeForm::SaveDefaultSettActExecute);
  EditCannelAct = make("EditCannelAct", QStyle::SP_FileDialogDetailedView, QKeySequence(Qt::Key_F4),
                       &TViewComtradeForm::EditCannelActExecute);
  MathAct = make("MathAct", QStyle::SP_FileDialogNewFolder, QKeySequence(Qt::CTRL | Qt::Key_M),
                 &TViewComtradeForm::MathActExecute);
  HarmonAct = make("HarmonAct", QStyle::SP_FileDialogInfoView, {}, &TViewComtradeForm::HarmonActExecute);
  ReSampleAct = make("ReSampleAct", QStyle::SP_BrowserReload, {}, &TViewComtradeForm::ReSampleActExecute);
  PrintAct = make("PrintAct", QStyle::SP_FileDialogContentsView, QKeySequence(Qt::CTRL | Qt::Key_P),
                  &TViewComtradeForm::PrintActExecute);

  WykresItem = new QMenu(this);
  WykresItem->setObjectName("WykresItem");
  // The menu and the toolbar share the same action objects, so a changed text or enabled state
  // appears in both.
  for (QAction* a : {SaveToFileAct, PrintAct, EditCannelAct, MathAct, HarmonAct, ReSampleAct}) WykresItem->addAction(a);

  QToolBar* bar = ChildToolBar();
  bar->setToolTipDuration(-1);
  WykresBtn = new QToolButton(bar);
  WykresBtn->setObjectName("WykresBtn");
  WykresBtn->setMenu(WykresItem);
  WykresBtn->setPopupMode(QToolButton::InstantPopup);
  bar->addWidget(WykresBtn);
  bar->addSeparator();
  // Unlike the actions, these buttons have no shortcut and no menu entry, and using them does not
  // refresh the settings actions.
  auto button = [this, bar](const char* Name, QStyle::StandardPixmap Icon, const char* Text,
                            void (TViewComtradeForm::*Slot)()) {
    auto* b = new QToolButton(bar);
    b->setObjectName(Name);
    // The zoom buttons show their text; there is no standard icon for them.
    if (Icon != QStyle::SP_CustomBase) b->setIcon(style()->standardIcon(Icon));
    b->setText(QString::fromUtf8(Text));
    b->setToolTip(QString::fromUtf8(Text));
    connect(b, &QToolButton::clicked, this, Slot);
    return b;
  };
  for (QAction* a : {OpenAct, SaveToFileAct}) bar->addAction(a);
  bar->addSeparator();
  for (QAction* a : {SaveSettAct, SaveDefaultSettAct}) bar->addAction(a);
  bar->addSeparator();
  for (QAction* a : {EditCannelAct, MathAct, HarmonAct, ReSampleAct}) bar->addAction(a);
  bar->addSeparator();
  SwColorBtn = button("SwColorBtn", QStyle::SP_DesktopIcon, "Kolory", &TViewComtradeForm::SwColorBtnClick);
  bar->addWidget(SwColorBtn);
  bar->addAction(PrintAct);
  bar->addSeparator();
  ToolButton2 = button("ToolButton2", QStyle::SP_CustomBase, "−", &TViewComtradeForm::ToolButton2Click);
  ToolButton1 = button("ToolButton1", QStyle::SP_CustomBase, "+", &TViewComtradeForm::ToolButton1Click);
  ToolButton3 = button("ToolButton3", QStyle::SP_CustomBase, "100%", &TViewComtradeForm::ToolButton3Click);
  for (QToolButton* b : {ToolButton2, ToolButton1, ToolButton3}) bar->addWidget(b);

  // Both calls use the actions through their pointers, so they come after the last one is made.
  AfterShow();
  SaveDefaultSettActUpdate();
  // The chart panel's own size, below the toolbar.
  resize(808, 557 + ChildToolBar()->sizeHint().height());
}

// The body runs before the members are destroyed, so the panel's model and the recording can both
// still be reached here.
TViewComtradeForm::~TViewComtradeForm() {
  // The panel outlives the recording by a moment: it must not ask for samples or blocks.
  Wykres1->Model().OnSetPomiarBlok = nullptr;
  Recording().OnDrawComtrade = nullptr;
}

void TViewComtradeForm::AfterShow() {
  // The position in this array picks the text: SaveToFileAct takes TXH_001 and SaveSettAct takes
  // TXH_009. It is not the toolbar's order, and moving an entry gives it another action's text.
  QAction* acts[] = {SaveToFileAct, EditCannelAct, MathAct, HarmonAct, PrintAct, ReSampleAct, OpenAct,
                     SaveDefaultSettAct, SaveSettAct};
  for (int i = 0; i < 9; ++i) {
    char key[] = "TXH_00x";
    // Replaces the "x" at index 6 by one digit, which works for nine entries at most; the tenth
    // text is the menu title, fetched below by its full key.
    key[6] = static_cast<char>('1' + i);
    const QString text = ToQ(VcText(key));
    acts[i]->setToolTip(text);
    acts[i]->setText(text);
  }
  WykresItem->setTitle(ToQ(VcText("TXH_010")));
  WykresBtn->setText(WykresItem->title());
}

// Returns true only if the recording was opened and is shown. FileFormat is the format's index;
// OpenActExecute passes the dialog's filter number less one. On a cancelled load an empty viewer
// closes itself, while one that already shows a recording keeps it.
bool TViewComtradeForm::OpenFileAs(const std::string& FileName, int FileFormat) {
  // A load that takes more than a moment shows its progress, as in the main viewer.
  TLoadProgress progress(this, QvText("TXT_LOADING_FILE"), QvText("TXT_CANCEL"));
  TViewComtradeModel::TOpenResult r;
  {
    // The guard spans the load alone. It has to end before the switch below, because CloseLater
    // would otherwise be refused by closeEvent.
    TLoadGuard running(FLoadProgress, progress);
    std::unique_ptr<TReadWatch> watch = progress.Watch(FileName);
    // The loader reports through the first callback and asks the second whether the user has
    // cancelled, so a cancel takes effect when the loader next asks.
    r = FModel->Load(FileName, FileFormat, [this](const std::string& t) { MsgOut(t); },
                     [&progress] { return progress.Cancelled(); });
  }  // the window may close again
  // Closed by hand because a message box may follow and the progress object itself lives until the
  // method returns.
  progress.Close();
  switch (r.Kind) {
    case TViewComtradeModel::okCancelled:
      // Nothing changed; a viewer that showed nothing yet was opened only for this load.
      if (GetFileName().empty()) CloseLater();
      return false;
    case TViewComtradeModel::okOpened:
      // The recording is open in this case as well; the text is only a notice, and the view is
      // filled afterwards.
      if (r.VarRate) DialogService().MessageDlg(r.BoxText, FileName, mtError, mbOK);
      RefreshView();
      setWindowTitle(ToQ(FileName));
      SaveDefaultSettActUpdate();
      return true;
    case TViewComtradeModel::okNotRecognized:
      DialogService().MessageDlg(r.BoxText, FileName, mtError, mbOK);
      CloseLater();
      return false;
    case TViewComtradeModel::okFailed:
      // Said in the pane; what was shown before stays.
      return false;
  }
  return false;
}

// Inside the main window the frame around this form must be closed, or it would be left behind
// empty. A form without a frame closes itself.
void TViewComtradeForm::CloseLater() {
  // Deleted later by the event loop (WA_DeleteOnClose), never under the caller.
  if (QWidget* frame = SubWindow())
    frame->close();
  else
    close();
}

// A running load or save still has this window's methods on the stack and keeps using its members,
// so a close request in that time is dropped and the user has to repeat it afterwards.
void TViewComtradeForm::closeEvent(QCloseEvent* Event) {
  if (TLoadGuard::StopsClose(FLoadProgress)) {
    Event->ignore();
    return;
  }
  TSmartMDIChildForm::closeEvent(Event);
}

std::string TViewComtradeForm::GetFileName() const { return FModel->Recording().FileName; }

// The settings go into the model first, then the statistics are computed from them, and the
// repaint comes last so that it shows both.
void TViewComtradeForm::ApplyGraphCfg() {
  FModel->ApplyGraphCfg();
  // Whole periods change the block and so the statistics.
  Wykres1->Model().UpdateMeasures();
  Wykres1->Refresh();
}

// Runs after a load and whenever the recording asks to be redrawn. Refill gives back a text if it
// has something to report, and an empty one otherwise; the repaint follows in either case.
void TViewComtradeForm::RefreshView() {
  const std::string warning = FModel->Refill();
  if (!warning.empty()) MsgOut(warning);
  Wykres1->Refresh();
}

void TViewComtradeForm::Wykres1SetPomiarBlok(int StartVal, int EndVal) { FModel->SetPomiarBlok(StartVal, EndVal); }

// Settings can be written only for valid data. This runs at the end of the constructor, after a
// successful load and after every action.
void TViewComtradeForm::SaveDefaultSettActUpdate() {
  const bool valid = FModel->HasValidData();
  SaveSettAct->setEnabled(valid);
  SaveDefaultSettAct->setEnabled(valid);
}

void TViewComtradeForm::OpenActExecute() {
  TFileDialogRequest r;
  const std::string current = GetFileName();
  struct stat st;
  // The current file is proposed only if it can still be found on disk; otherwise the dialog opens
  // without a name.
  if (!current.empty() && LookAtFile(current, st)) r.FileName = current;
  r.Filter = GetFileParserFilter();
  // Formats count from 0 and the dialog's filters from 1, so format 2 is filter 3. The call below
  // takes the one off again.
  r.FilterIndex = FModel->LastFormat + 1;
  if (!DialogService().OpenFile(r)) return;
  OpenFileAs(r.FileName, r.FilterIndex - 1);
}

// The model decides which options can be offered and how they start; the dialog's answers then go
// back to it in one structure. Nothing is saved or changed if the dialog is cancelled.
void TViewComtradeForm::SaveToFileActExecute() {
  const TViewSaveChoice preset = FModel->SavePresets();
  auto dlg = std::make_unique<TSaveComtradeDialog>(this);
  dlg->SetVisibleOnlyEnabled(preset.VisibleOnlyEnabled);
  dlg->SetVisibleOnly(preset.VisibleOnly);
  dlg->SetSelectedOnlyEnabled(preset.TimeSliceEnabled);
  dlg->SetSelectedOnly(preset.TimeSlice);
  dlg->SetIsaFormat(preset.Isa);
  dlg->SetDataFormat(preset.DataFormat);
  dlg->SetExcelDataType(preset.CsvDataType);
  OfferSaveOf(*dlg, Recording());
  if (!dlg->Execute()) return;
  // Starts from the presets so that fields the dialog does not ask for keep the model's values.
  TViewSaveChoice c = preset;
  c.FileName = dlg->FileName();  // with the type's default extension
  c.FilterIndex = dlg->FilterIndex();
  c.VisibleOnly = dlg->GetVisibleOnly();
  c.TimeSlice = dlg->GetSelectedOnly();
  c.Isa = dlg->GetIsaFormat();
  c.DataFormat = dlg->GetDataFormat();
  c.CsvDataType = static_cast<TDataMode>(dlg->GetExcelDataType());
  c.CsvDecimalSeparator = UserDecimalSeparator();
  // Gone before the save: its folder's view would follow the growing file meanwhile.
  dlg.reset();
  TLoadProgress progress(this, QvText("TXT_SAVING_FILE"), QvText("TXT_CANCEL"));
  try {
    // Ends with the try block, so the window is no longer held open when the handler shows its
    // message.
    TLoadGuard running(FLoadProgress, progress);
    const std::unique_ptr<TSaveWatch> watch = progress.WatchSave(c.FileName);
    FModel->Save(c);
  } catch (const std::exception& e) {
    // Stopped by the user: the files are as they were, nothing to say.
    if (!progress.Cancelled()) DialogService().MessageDlg(SaveFailureText(c.FileName, e), "", mtError, mbOK);
  }
}

void TViewComtradeForm::SaveSettActExecute() { Recording().SaveInf(); }

void TViewComtradeForm::SaveDefaultSettActExecute() { Recording().SaveDefaultInf(); }

// Mode is a pointer to one of the editor's Show methods, which lets the four actions below share
// one body. The editor is a local object and is gone when Show returns, so Show must not return
// before the user is done.
template <class Mode>
void TViewComtradeForm::RunEditor(Mode Show) {
  // The editor works on this viewer's recording only; its changes come back through
  // the recording's OnDrawComtrade.
  TComtradeEditForm editor(this);
  editor.SetComtrade(&Recording());
  (editor.*Show)();
}

void TViewComtradeForm::EditCannelActExecute() { RunEditor(&TComtradeEditForm::ShowSignals); }
void TViewComtradeForm::MathActExecute() { RunEditor(&TComtradeEditForm::ShowMath); }
void TViewComtradeForm::HarmonActExecute() { RunEditor(&TComtradeEditForm::ShowHarmonics); }
void TViewComtradeForm::ReSampleActExecute() { RunEditor(&TComtradeEditForm::ShowResample); }

// The page starts as landscape, but the user can change it in the dialog, which works on the same
// printer object.
void TViewComtradeForm::PrintActExecute() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(QPageLayout::Landscape);
  QPrintDialog dialog(&printer, this);
  if (DialogService().ShowModal(dialog) != QDialog::Accepted) return;
  // The message ends with the output file's name, which is empty when the job goes to a real
  // printer.
  if (!Wykres1->PrintChart(printer))
    DialogService().MessageDlg(VcText("TXH_005") + ": " + printer.outputFileName().toStdString(), "", mtError, mbOK);
}

// The next mode is derived from the one the panel uses now, so repeated clicks step through the
// modes without a counter here.
void TViewComtradeForm::SwColorBtnClick() {
  Wykres1->SetColorMode(TViewComtradeModel::NextColorMode(Wykres1->Model().ColorMode));
}

// Halves the visible width around its centre. A width of 40 from 20 becomes a width of 20 from 30,
// and the middle stays at 40.
void TViewComtradeForm::ToolButton1Click() {
  const TWykresModel& w = Wykres1->Model();
  Wykres1->SetTimeZoom(0.5 * w.TimeWidth, w.TimeStart + 0.25 * w.TimeWidth);
}

void TViewComtradeForm::ToolButton2Click() {
  const TWykresModel& w = Wykres1->Model();
  Wykres1->SetTimeZoom(2 * w.TimeWidth, w.TimeStart - 0.25 * w.TimeWidth);
}

// Width 100 from start 0 is the whole recording, the same state the button's text names.
void TViewComtradeForm::ToolButton3Click() { Wykres1->SetTimeZoom(100, 0); }

}  // namespace corvanta
