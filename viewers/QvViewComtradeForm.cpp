/*
 * Shows recordings in a chart inside a child window and lets the user open, add, save and process
 * them through actions. The form owns two partners: FChart draws, and FData holds the recordings
 * and is built on that chart, so the chart must exist first. Files enter through OpenDialog or
 * OpenFileAs; LoadFiles reads them beside what is shown and changes the chart only once reading
 * has ended without a cancel. While it runs, FLoadProgress points to its progress, which
 * closeEvent uses to stop the load instead of closing. The chart's settings are read at the first
 * showing and written at closing.
 */
#include "QvViewComtradeForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <filesystem>
#include <sys/stat.h>

#include "ComtradeFiles.h"
#include "DialogService.h"
#include "FolderWalk.h"
#include "GuiConvert.h"
#include "Language.h"
#include "LoadProgress.h"
#include "ModuleVersions.h"
#include "VkChart.h"

namespace corvanta {

namespace {

constexpr std::string_view kQvViewComtradeFormGroup = "QvViewComtradeUnit";

// Keys with their built-in texts. The "%s" of the loading and saving texts is replaced by the file
// name in the progress box, and the "&" of TXT_MENU marks the menu's Alt letter, so a change must
// keep them.
constexpr TLangText kQvViewComtradeFormTexts[] = {
    {"TXT_OPEN_FILE", "Otwórz"},
    {"TXT_OPEN_FILE_HINT", "Otwórz plik"},
    {"TXT_SAVE_FILE", "Zapisz"},
    {"TXT_SAVE_FILE_HINT", "Zapisz plik"},
    {"TXT_SAVE_DATA_SETTINGS", "Zapisz ustawienia danych"},
    {"TXT_SAVE_DATA_SETTINGS_HINT", "Zapisz ustawienia danych"},
    {"TXT_SAVE_DEFLT_DATA_SETTINGS", "Zapisz domyślne ustawienia danych"},
    {"TXT_SAVE_DEFLT_DATA_SETTINGS_HINT", "Zapisz domyślne ustawienia danych"},
    {"TXT_EDIT_CHANNELS", "Edytuj kanały"},
    {"TXT_EDIT_CHANNELS_HINT", "Edytuj kanały"},
    {"TXT_MATH_FUNCTIONS", "Funkcje matematyczne"},
    {"TXT_MATH_FUNCTIONS_HINT", "Funkcje matematyczne"},
    {"TXT_HARMON_ANALYSIS", "Analiza harmonicznych"},
    {"TXT_HARMON_ANALYSIS_HINT", "Analiza harmonicznych"},
    {"TXT_CHANGE_SAMP_FREQ", "Zmiana częstotliwości próbkowania"},
    {"TXT_CHANGE_SAMP_FREQ_HINT", "Zmiana częstotliwości próbkowania"},
    {"TXT_PRINT", "Drukuj"},
    {"TXT_PRINT_HINT", "Drukuj"},
    {"TXT_OPEN_FILE_ERROR", "Błąd podczas otwierania pliku: "},
    {"TXT_EXPECTED_FILE_TYPE", "Spodziewany typ danych pliku: "},
    {"TXT_NOTHING_TO_PRINT", "Wykres jest pusty, brak danych do wydruku"},
    {"TXT_ASK_FOR_NEW_FILTER", "Brak widocznych przebiegów dla aktualnego filtru. \r\nCzy pokazać wszystkie przebiegi?"},
    {"TXT_INFO", "Informacja"},
    {"TXT_MARKER1_WINDOW", "Okno znacznika 1"},
    {"TXT_MARKER2_WINDOW", "Okno znacznika 2"},
    {"TXT_MARKERS_BOUNDS_WINDOW", "Obszar pomiędzy znacznikami"},
    {"TXT_DESCRIPTION", "Description"},
    {"SAVE_FILE_N_OF_M_dd", "Zapis pliku %d z %d"},
    {"FILESAVE_EXCEPTION", "Wyjątek w trakcie zapisu do pliku:"},
    {"FAULTLOC_RECNOTLOADED", "Ranvel miejsca zwarcia: nie załadowano pliku Comtrade"},
    {"TXT_ASK_SAVE_CHANGES", "Rejestracja została zmieniona. Czy chcesz zapisać?"},
    {"TXT_MENU", "&Rejestracja"},
    {"TXT_ADD", "Dodaj"},
    {"TXT_ADD_HINT", "Dodaj kolejne rejestracje do wykresu"},
    {"TXT_LOADING_FILE", "Wczytywanie pliku %s"},
    {"TXT_CANCEL", "Anuluj"},
    {"TXT_SAVING_FILE", "Zapisywanie pliku %s"},
};

// Makes an action that the Owner both owns and carries; a shortcut works only while its action is
// added to a widget.
QAction* NewAction(QWidget* Owner, const char* Name, QKeySequence Key = {}) {
  auto* a = new QAction(Owner);
  a->setObjectName(Name);
  if (!Key.isEmpty()) {
    a->setShortcut(Key);
    // The key answers only while the focus is in this viewer. With Qt's default, two viewers in
    // one main window would both claim Ctrl+O, and Qt would treat it as ambiguous and trigger
    // neither.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  }
  Owner->addAction(a);
  return a;
}

}  // namespace

void AddQvViewerTexts() {
  TXLangCfg& dict = GlobDictionary();
  // The group is registered once, however often this is called; each new form calls it, so the
  // texts are there even without InitQvViewComtradeForm.
  if (dict.Find(kQvViewComtradeFormGroup)) return;
  RegisterLangGroup(dict, kQvViewComtradeFormGroup, kQvViewComtradeFormTexts);
}

void InitQvViewComtradeForm() {
  AddQvViewerTexts();
  RegisterModuleVersion("$Header: viewers/QvViewComtradeForm.cpp recording viewer $");
}

std::string QvText(std::string_view Key) { return LangText(kQvViewComtradeFormGroup, Key); }

// The order counts: FData takes a reference to the chart, CreateActions takes icons from it, and
// AfterShow writes to the actions without checking that they exist.
TQvViewComtradeForm::TQvViewComtradeForm(QWidget* Parent) : TSmartMDIChildForm(Parent) {
  AddQvViewerTexts();
  setObjectName("QvViewComtradeForm");
  PlaceSection = "WIN_TQvViewComtradeForm";
  resize(900, 600);
  auto* layout = new QVBoxLayout(Client());
  layout->setContentsMargins(0, 0, 0, 0);
  FChart = new TVkChart(Client());
  layout->addWidget(FChart);
  FData = std::make_unique<TQvViewComtradeData>(*FChart);
  FData->Settings = QvViewerSettings();
  FData->MsgOut = [this](const std::string& Text) { MsgOut(Text); };
  // Clears this one option bit and leaves the chart's others as they are.
  FChart->SetDisplayOptions2(FChart->DisplayOptions2() & ~OptionBit(voDevName));
  FChart->SetOnExecFaultLoc([this] { ExecFaultLoc(); });
  CreateActions();
  AfterShow();
}

TQvViewComtradeForm::~TQvViewComtradeForm() {
  // The chart's point sets go before the recordings they refer to.
  FData.reset();
}

// Runs once, from the constructor. It makes the actions, connects them, and then builds the
// harmonics menu and the tool bar from them; captions and hints are left to AfterShow, so they can
// be set again without rebuilding anything.
void TQvViewComtradeForm::CreateActions() {
  QStyle* s = style();
  const std::vector<QIcon>& images = FChart->Images();
  // An icon the chart does not have gives an empty one, so the action is still made and works.
  auto image = [&](const char* name) {
    const int i = TVkChart::ImageIndex(name);
    return i >= 0 && i < static_cast<int>(images.size()) ? images[i] : QIcon();
  };
  OpenAct = NewAction(this, "OpenAct", QKeySequence(Qt::CTRL | Qt::Key_O));
  OpenAct->setIcon(s->standardIcon(QStyle::SP_DialogOpenButton));
  addActExecute = NewAction(this, "addActExecute");
  addActExecute->setIcon(s->standardIcon(QStyle::SP_FileDialogNewFolder));
  SaveToFileAct = NewAction(this, "SaveToFileAct", QKeySequence(Qt::CTRL | Qt::Key_S));
  SaveToFileAct->setIcon(s->standardIcon(QStyle::SP_DialogSaveButton));
  SaveSettAct = NewAction(this, "SaveSettAct");
  SaveSettAct->setIcon(image("B_SAVE_OPTS"));
  SaveDefaultSettAct = NewAction(this, "SaveDefaultSettAct");
  SaveDefaultSettAct->setIcon(image("B_EDIT_OPTS"));
  EditChannelAct = NewAction(this, "EditChannelAct", QKeySequence(Qt::Key_F4));
  EditChannelAct->setIcon(image("B_EDIT"));
  MathAct = NewAction(this, "MathAct", QKeySequence(Qt::CTRL | Qt::Key_M));
  MathAct->setIcon(image("B_TOOLS"));
  ReSampleAct = NewAction(this, "ReSampleAct");
  ReSampleAct->setIcon(image("B_TUNE"));
  HarmonAct = NewAction(this, "HarmonAct");
  HarmonAct->setText("Analiza harmonicznych");
  // The key sits on this action alone, while the tool bar shows acPrint, which has none: the same
  // key on both would be ambiguous within the window.
  PrintAct = NewAction(this, "PrintAct", QKeySequence(Qt::CTRL | Qt::Key_P));
  PrintAct->setText("Drukuj");
  acPrint = NewAction(this, "acPrint");
  acPrint->setIcon(image("B_PRINT"));
  acMarker1Harm = NewAction(this, "acMarker1Harm");
  acMarker2Harm = NewAction(this, "acMarker2Harm");
  acMarkersBoundHarm = NewAction(this, "acMarkersBoundHarm");

  connect(OpenAct, &QAction::triggered, this, [this] { OpenActExecute(); });
  connect(addActExecute, &QAction::triggered, this, [this] { addActExecuteExecute(); });
  connect(SaveToFileAct, &QAction::triggered, this, [this] { SaveToFileActExecute(); });
  connect(SaveSettAct, &QAction::triggered, this, [this] { SaveSettActExecute(); });
  connect(SaveDefaultSettAct, &QAction::triggered, this, [this] { SaveDefaultSettActExecute(); });
  connect(EditChannelAct, &QAction::triggered, this, [this] { EditChannelActExecute(); });
  connect(MathAct, &QAction::triggered, this, [this] { MathActExecute(); });
  connect(ReSampleAct, &QAction::triggered, this, [this] { ReSampleActExecute(); });
  connect(PrintAct, &QAction::triggered, this, [this] { PrintActExecute(); });
  connect(acPrint, &QAction::triggered, this, [this] { acPrintExecute(); });
  connect(acMarker1Harm, &QAction::triggered, this, [this] { acMarker1HarmExecute(); });
  connect(acMarker2Harm, &QAction::triggered, this, [this] { acMarker2HarmExecute(); });
  connect(acMarkersBoundHarm, &QAction::triggered, this, [this] { acMarkersBoundHarmExecute(); });

  harmFunPopup = new QMenu(this);
  harmFunPopup->setObjectName("harmFunPopup");
  harmFunPopup->addAction(acMarker1Harm);
  harmFunPopup->addAction(acMarker2Harm);
  harmFunPopup->addAction(acMarkersBoundHarm);
  // Comes each time the menu is about to open, so its items can be brought up to date before the
  // user sees them.
  connect(harmFunPopup, &QMenu::aboutToShow, this, [this] { harmFunPopupPopup(); });

  QToolBar* bar = ChildToolBar();
  bar->setIconSize(QSize(20, 20));
  bar->setMinimumHeight(25);
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  bar->addAction(OpenAct);
  bar->addAction(addActExecute);
  bar->addAction(SaveToFileAct);
  bar->addSeparator();
  bar->addAction(SaveSettAct);
  bar->addAction(SaveDefaultSettAct);
  bar->addSeparator();
  bar->addAction(EditChannelAct);
  bar->addAction(MathAct);
  // A plain button instead of an action, because it only carries a menu: with InstantPopup a click
  // opens the menu at once.
  tbHarmonFuncts = new QToolButton(bar);
  tbHarmonFuncts->setObjectName("tbHarmonFuncts");
  tbHarmonFuncts->setIcon(image("B_MEASWIN"));
  tbHarmonFuncts->setMenu(harmFunPopup);
  tbHarmonFuncts->setPopupMode(QToolButton::InstantPopup);
  bar->addWidget(tbHarmonFuncts);
  bar->addAction(ReSampleAct);
  bar->addSeparator();
  bar->addAction(acPrint);
}

// Despite its name it first runs in the constructor, before the window is shown. It sets nothing
// but texts from the dictionary, so running it again is enough to bring them up to date; every
// action used here must have been made by CreateActions.
void TQvViewComtradeForm::AfterShow() {
  FChart->TranslateTexts();
  auto texts = [](QAction* a, const char* caption, const char* hint) {
    a->setText(ToQ(QvText(caption)));
    a->setToolTip(ToQ(QvText(hint)));
    a->setStatusTip(a->toolTip());
  };
  texts(OpenAct, "TXT_OPEN_FILE", "TXT_OPEN_FILE_HINT");
  texts(addActExecute, "TXT_ADD", "TXT_ADD_HINT");
  texts(SaveToFileAct, "TXT_SAVE_FILE", "TXT_SAVE_FILE_HINT");
  texts(SaveSettAct, "TXT_SAVE_DATA_SETTINGS", "TXT_SAVE_DATA_SETTINGS_HINT");
  texts(SaveDefaultSettAct, "TXT_SAVE_DEFLT_DATA_SETTINGS", "TXT_SAVE_DEFLT_DATA_SETTINGS_HINT");
  texts(EditChannelAct, "TXT_EDIT_CHANNELS", "TXT_EDIT_CHANNELS_HINT");
  texts(MathAct, "TXT_MATH_FUNCTIONS", "TXT_MATH_FUNCTIONS_HINT");
  texts(ReSampleAct, "TXT_CHANGE_SAMP_FREQ", "TXT_CHANGE_SAMP_FREQ_HINT");
  texts(acPrint, "TXT_PRINT", "TXT_PRINT_HINT");
  texts(PrintAct, "TXT_PRINT", "TXT_PRINT_HINT");
  texts(HarmonAct, "TXT_HARMON_ANALYSIS", "TXT_HARMON_ANALYSIS_HINT");
  acMarker1Harm->setText(ToQ(QvText("TXT_MARKER1_WINDOW")));
  acMarker2Harm->setText(ToQ(QvText("TXT_MARKER2_WINDOW")));
  acMarkersBoundHarm->setText(ToQ(QvText("TXT_MARKERS_BOUNDS_WINDOW")));
  tbHarmonFuncts->setText(ToQ(QvText("TXT_HARMON_ANALYSIS")));
  tbHarmonFuncts->setToolTip(ToQ(QvText("TXT_HARMON_ANALYSIS_HINT")));
}

// R: a letter that neither the main window's menus nor the chart's Alt keys take.
QString TQvViewComtradeForm::ChildMenuTitle() const { return ToQ(QvText("TXT_MENU")); }

void TQvViewComtradeForm::showEvent(QShowEvent* Event) {
  TSmartMDIChildForm::showEvent(Event);
  if (FShownOnce) return;
  // Qt sends a show event each time the window is shown again, not just at first. Without this
  // flag a window hidden and shown again would load the file over the settings changed meanwhile.
  FShownOnce = true;
  const std::string file = QvViewerSettings().ChartSettingsFile;
  std::error_code ec;
  // With the error code a file that cannot be examined counts as missing instead of throwing out
  // of an event handler.
  if (!file.empty() && std::filesystem::exists(file, ec)) {
    FChart->LoadSettingsFile(file, false);
    // Set after the load, so both times are shown whatever the file holds.
    FChart->SetDisplayStartTime(true);
    FChart->SetDisplayTrigTime(true);
    // The shared file holds the title of whichever viewer closed last; the title
    // describes this viewer's recordings.
    RefreshTitle();
  }
}

// Three gates in order: a running load is stopped, unsaved changes are asked about, and only a
// close that passes both writes the settings.
void TQvViewComtradeForm::closeEvent(QCloseEvent* Event) {
  // A load takes the program's events while it reads, so a close can arrive in the middle of
  // LoadFiles, which still uses this form and its data. The window therefore stays, the load ends
  // at its next read, and the user closes again.
  if (TLoadGuard::StopsClose(FLoadProgress)) {
    Event->ignore();
    return;
  }
  // Changes not yet saved are never dropped unasked; Cancel keeps the window.
  if (!SaveQuestionLetsClose(Event, [this] { return int(QuerySave()); })) return;
  // Every viewer closed writes the shared chart settings.
  const std::string file = QvViewerSettings().ChartSettingsFile;
  if (!file.empty()) FChart->SaveSettingsFile(file, false);
  TSmartMDIChildForm::closeEvent(Event);
}

// The window's title; RefreshTitle sets the one drawn in the chart. Both come from FData, so
// LoadFiles calls them together after the recordings change.
void TQvViewComtradeForm::RefreshCaption() { setWindowTitle(ToQ(FData->Caption())); }

void TQvViewComtradeForm::RefreshTitle() { FChart->SetTitle(FData->ChartTitle()); }

bool TQvViewComtradeForm::OpenFileAs(const std::string& FileName, int FileFormat) {
  return LoadFile(FileName, false, FileFormat);
}

// Builds up to three lines: the error with the file name, the expected type, and the reason. A
// format outside the parsers' range, such as -1 for detection, leaves the second out, and an empty
// reason the third.
void TQvViewComtradeForm::ShowOpenError(const std::string& FileName, int FileFormat, const std::string& Reason) {
  // The texts end with their own colon; a translation may leave it out.
  auto label = [](std::string Text) {
    while (!Text.empty() && (Text.back() == ' ' || Text.back() == ':')) Text.pop_back();
    // Puts back exactly one colon and blank, so "Error", "Error:" and "Error : " all become
    // "Error: ".
    return Text + ": ";
  };
  std::string text = label(QvText("TXT_OPEN_FILE_ERROR")) + FileName;
  if (FileFormat >= 0 && FileFormat < GetFileParserCount())
    text += "\n" + label(QvText("TXT_EXPECTED_FILE_TYPE")) + GetFileParser(FileFormat)->FileFormatName();
  if (!Reason.empty()) text += "\n" + Reason;
  DialogService().MessageDlg(text, FileName, mtError, mbOK);
}

// Returns true when at least one file was loaded. False means either that none could be read or
// that the user cancelled; FLoadCancelled tells the two apart. Unsaved changes are not asked about
// here: OpenDialog does that before it calls.
bool TQvViewComtradeForm::LoadFiles(const std::vector<std::string>& Files, bool Add, int FileFormat) {
  TQvViewComtradeData& d = *FData;
  d.Settings = QvViewerSettings();
  FLoadCancelled = false;
  // The files are read first, beside what is shown; only a load that was not cancelled
  // replaces it or is added to it.
  const int shown = d.RecordingCount();
  // The recording count marks the border between old and new. With 2 shown and 3 read, the new
  // ones start at index 2: a cancel drops from there on, a replacement clears the first 2.
  const int lastFormat = d.LastFormat;
  TLoadProgress progress(this, QvText("TXT_LOADING_FILE"), QvText("TXT_CANCEL"));
  // Declared after progress, so it is destroyed first: FLoadProgress is null again before the
  // object it pointed to goes, also when an exception leaves.
  TLoadGuard running(FLoadProgress, progress);
  // Borrowed pointers: the recordings belong to d, and DropFrom ends them, so nothing may use this
  // list after a cancel.
  std::vector<TComtradeEx*> loaded;
  try {
    for (const std::string& file : Files) {
      // A file that cannot be read is reported and the others still load.
      TComtradeEx* recording = nullptr;
      std::string reason;
      try {
        // Lives only inside this try, so the watching has ended before an error is shown or the
        // next file starts.
        std::unique_ptr<TReadWatch> watch = progress.Watch(file);
        recording = d.LoadRecording(file, FileFormat, &reason);
      } catch (const std::exception& e) {
        // A cancel ends up here too, as the exception the progress throws from a read.
        reason = e.what();
      }
      // Tested before the result, so a cancel is not reported as an unreadable file; it also
      // catches one pressed after the last read, when the recording is complete.
      if (progress.Cancelled()) break;
      if (!recording) {
        // The progress box is application-modal and would stand in the way of the message. The
        // next Watch starts the timing afresh, and a new box appears if that file takes long
        // enough.
        progress.Close();
        ShowOpenError(file, FileFormat, reason);
        continue;
      }
      loaded.push_back(recording);
    }
  } catch (...) {
    // Reached by what the inner catch does not take, such as an exception from the error message
    // itself; the new recordings go, as after a cancel.
    d.DropFrom(shown);
    throw;
  }
  progress.Close();
  if (progress.Cancelled()) {
    d.DropFrom(shown);
    // The format is put back as well, because OpenDialog preselects its filter from it.
    d.LastFormat = lastFormat;
    FLoadCancelled = true;
    return false;
  }
  // Holds the chart's updates while recordings are exchanged. Each way out below must call
  // EndUpdate once, which is why the catch repeats the closing steps before it throws on.
  FChart->BeginUpdate();
  try {
    if (!Add) d.ClearFirst(shown);
    for (TComtradeEx* recording : loaded) d.AddRecordingToChart(*recording);
    // Asked only when none of the files just loaded has a visible channel; recordings already
    // shown do not count, so an added file that stays invisible is noticed.
    if (!loaded.empty() && !TQvViewComtradeData::AnyChannelVisible(loaded) &&
        DialogService().MessageDlg(QvText("TXT_ASK_FOR_NEW_FILTER"), QvText("TXT_INFO"), mtConfirmation, mbYesNo) ==
            mrYes)
      d.ShowAll();
  } catch (...) {
    RefreshCaption();
    RefreshTitle();
    FChart->EndUpdate();
    throw;
  }
  RefreshCaption();
  RefreshTitle();
  FChart->EndUpdate();
  return !loaded.empty();
}

// The files are chosen before the question about unsaved changes, so a user who leaves the file
// dialog is not asked for nothing.
void TQvViewComtradeForm::OpenDialog(bool Add) {
  TFileDialogRequest request;
  request.Filter = GetFileParserFilter();
  // The dialog counts filters from 1, the parsers from 0. A last format of 2 preselects filter 3,
  // and choosing 3 gives 2 again below; -1 gives 0, which max raises to 1. With five parsers the
  // sixth entry becomes 5, outside their range, and so -1.
  request.FilterIndex = std::max(1, FData->LastFormat + 1);
  request.MultiSelect = true;
  struct stat st;
  // The current file is proposed only if it can still be found on the disk.
  if (!GetFileName().empty() && LookAtFile(GetFileName(), st)) request.FileName = GetFileName();
  if (!DialogService().OpenFile(request)) return;
  std::vector<std::string> files = request.FileNames;
  // Covers a dialog that returned its choice only as the single name.
  if (files.empty() && !request.FileName.empty()) files.push_back(request.FileName);
  // The last entry, all files, asks for detection.
  const int format = request.FilterIndex - 1 < GetFileParserCount() ? request.FilterIndex - 1 : -1;
  // Replacing what is shown drops its changes: asked as on closing, Cancel keeps them.
  if (!Add && QuerySave() == mrCancel) return;
  // The result is not needed: LoadFiles has already shown the user each file that failed.
  LoadFiles(files, Add, format);
}

void TQvViewComtradeForm::OpenActExecute() { OpenDialog(false); }

void TQvViewComtradeForm::addActExecuteExecute() {
  // Comes before the dialog, so the view is stored from the chart as the user left it, and also
  // when the dialog is then cancelled.
  FData->StoreViewToChannels();
  OpenDialog(true);
}

}  // namespace corvanta
