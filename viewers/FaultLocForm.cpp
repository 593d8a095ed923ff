/*
 * Runs the fault-location window: it loads a recording into a chart, edits the launch options and
 * a line's parameters, starts the locator as a child process and shows what it produced. A run
 * goes from the controls through the checks to the process, whose end loads the result file, the
 * reports and a copy of the recording. Programmatic changes raise the counter FSettingUp, and
 * handlers that would answer them return while it is above zero. The table and channel fields show
 * CurrentLine(), either an entry of the listed folder or the separate FLine. Freeing the list ends
 * the life of such an entry.
 */
#include "FaultLocForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QEvent>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sys/stat.h>

#include "AsciiText.h"
#include "ComtradeChart.h"
#include "ComtradeEx.h"
#include "ComtradeLang.h"
#include "Cp1250.h"
#include "DialogService.h"
#include "DotNumber.h"
#include "FileNames.h"
#include "FolderWalk.h"
#include "FormatText.h"
#include "GuiConvert.h"
#include "HxFileUtils.h"
#include "IniFile.h"
#include "InputFaults.h"
#include "Language.h"
#include "Markers.h"
#include "QvControls.h"
#include "Round.h"
#include "VkChart.h"

namespace corvanta {

namespace fs = std::filesystem;

namespace {

constexpr const char* kGroup = "FrmFaultLocU";
constexpr int kReportLines = 5000;
// The line table's rows: their names with the unit in brackets, from the dictionary.
const char* const kLineRowKeys[] = {"ROW_NAME", "ROW_DESCR", "ROW_R1", "ROW_X1",  "ROW_R0",
                                    "ROW_X0",   "ROW_RM",    "ROW_XM", "ROW_DL", "ROW_RANGE"};

std::string Txt(const char* Key) { return LangText(kGroup, Key); }

std::string LineRowText(size_t Row) { return Txt(kLineRowKeys[Row]); }

// Strips one pair of enclosing quotes, as a pasted path may have. The size test keeps a lone quote
// character from counting as both ends.
std::string Unquoted(std::string S) {
  if (S.size() >= 2 && S.front() == '"' && S.back() == '"') S = S.substr(1, S.size() - 2);
  return S;
}

// An empty name stays empty, so callers can still test for "nothing chosen" afterwards. Otherwise
// what follows the last point is replaced: "rec.cfg" becomes "rec.dat".
std::string WithExt(const std::string& Name, const char* Ext) {
  return Name.empty() ? Name : fs::path(Name).replace_extension(Ext).string();
}

// A number of a field as the files hold it ("." whatever the locale); the caller names
// the field.
double FieldNumber(const std::string& Text) {
  // Throws for text that is not a number; CollectSettings catches this and puts the field's name
  // in front.
  double v;
  if (!TryTextToFloat(Text, '.', v)) throw std::runtime_error(NotNumberText(Text));
  return v;
}

// Shifts the wanted decimals in front of the point, rounds and shifts back: 0.12345 with three
// decimals goes over 123.45 and 123 to 0.123.
double RoundTo(double V, int Decimals) {
  const double f = std::pow(10.0, Decimals);
  return RoundHalfEven(V * f) / f;
}

// An existing file whatever the letter case of its name; the name itself when none.
std::string FindFileNoCaseOr(const std::string& Path) { return ResolveFileCase(Path, true); }

// Whether something stands at a recording's name, looked at from its folder's descriptor
// (FolderWalk.h): a folder of the data tree another user swapped for his link is not
// looked into.
bool Exists(const std::string& Path) {
  struct stat st;
  return LookAtFile(Path, st);
}

std::string FormatNumber(double V, int Decimals) {
  // "0.0##"-like: at least one decimal, at most Decimals, trailing zeros dropped.
  std::string s = FloatToStrGeneral(RoundTo(V, Decimals), 15);
  // A whole number gets ".0", so 50 shows as "50.0". Text that already has a point or an exponent
  // is left alone, since ".0" behind an exponent would not be a number.
  if (s.find_first_of(".E") == std::string::npos) s += ".0";
  return s;
}

// Field and Widget are two views of the same control: its decoration holds the background, its
// palette the text colour. A negative Text leaves the text colour alone, because 0 is a real
// colour, black.
void SetFieldColors(TQvDecoration& Field, QWidget& Widget, int32_t Background, int32_t Text = -1) {
  TQvColors c = Field.Colors();
  c.EnabledColor = Background;
  Field.SetColors(c);
  if (Text >= 0) {
    QPalette p = Widget.palette();
    p.setColor(QPalette::Text, ToQColor(Text));
    Widget.setPalette(p);
  }
}

}  // namespace

void InitFaultLocForm() {
  // Keys ending in _S or _SS take one or two values for their %s marks, in the order the code
  // passes them, so a translation has to keep their number and order. In the ROW_ texts the part
  // from " [" on is the unit: BuildLinePage splits the text there.
  RegisterLangGroup(kGroup, {
      {"CONFIRM_DELETE_FILE_S", "Czy na pewno usunąć plik %s"},
      {"DELETE_TITLE", "Kasowanie pliku"},
      {"ERROR", "Błąd"},
      {"FILE_NOT_EXISTS_S", "Plik nie istnieje %s"},
      {"LOAD_OUTFILE_FAILED_S", "Błąd odczytu pliku wynikowego ranvela z pliku %s"},
      {"CAPTION", "Lokalizacja zwarcia"},
      {"LINE_PARAMS", "Parametry linii"},
      {"TAB_CHART", "Wykres"},
      {"TAB_COMMAND", "Linia poleceń"},
      {"TAB_REPORT", "Raport"},
      {"TAB_REPORT_EXT", "Raport rozszerzony"},
      {"RECORDING", "Rejestracja"},
      {"FILTER_COMTRADE", "Pliki Comtrade|*.dat|Wszystkie pliki|*.*"},
      {"SET_WIN_TIME", "Ustaw szerokość okna pomiarowego [ms]"},
      {"SET_NUM_PERIODS", "Ustaw ilość okresów okna pomiarowego"},
      {"SET_TF", "Ustaw datę punktu zwarcia"},
      {"SET_TH", "Ustaw datę punktu zdrowego"},
      {"SET_FN", "Zmień Fn"},
      {"INVERT_CURRENTS", "Odwróć fazę prądów"},
      {"MARKER_COLOR", "Kolor znacznika na wykresie"},
      {"MARKER_RED", "1 - Czerwony"},
      {"MARKER_GREEN", "2 - Zielony"},
      {"LOCATE", "Lokalizuj >"},
      {"CANCEL", "Anuluj"},
      {"LINE_FILE", "Plik konfiguracyjny linii"},
      {"LINE_NEW", "Nowy"},
      {"LINE_OPEN", "Otwórz"},
      {"LINE_SAVE", "Zapisz"},
      {"LINE_SAVE_AS", "Zapisz jako..."},
      {"LINE_DELETE", "Usuń"},
      {"FILTER_LINE_OPEN", "Pliki konfiguracji linii .hdr|*.hdr|Wszystkie pliki|*.*"},
      {"LINE_SAVE_TITLE", "Zapis konfiguracji linii"},
      {"FILTER_LINE_SAVE", "Pliki konfiguracji linii *.hdr|*.hdr|Wszystkie pliki *.*|*.*|zip .*|*.zip"},
      {"COL_PARAM", "Parametr"},
      {"COL_VALUE", "Wartość"},
      {"COL_UNIT", "Jednostka"},
      {"RECOGNIZE", "Rozpoznaj po nazwie sygnału"},
      {"FIELD_WIN_TIME", "Szerokość okna pomiarowego"},
      {"FIELD_NUM_PERIODS", "Ilość okresów okna pomiarowego"},
      {"FIELD_FN", "Częstotliwość znamionowa sieci Fn"},
      {"FIELD_TF", "Data i godzina punktu zwarcia"},
      {"FIELD_TH", "Data i godzina punktu zdrowego"},
      {"BAD_SETTING_SS", "Błędna wartość nastawy %s Szczeg błędu: %s"},
      {"NO_RECORDING_FILE", "Nie wybrano pliku rejestracji"},
      {"LOAD_EXCEPTION_SS", "Wyjątek w trakcie ładowania pliku %s: %s"},
      {"RECORDING_OPEN_ERROR", "Błąd otwarcia pliku rejestracji"},
      {"LINE_FILE_MISSING", "Ładowanie parametrów linii: błąd, nie znaleziono pliku: "},
      {"LINE_LOAD_FAILED_SS", "Nieudana próba załadowania parametrów linii z pliku  %s, błąd: %s"},
      {"LINE_LOAD_EXCEPTION_SS", "Wyjątek w trakcie ładowania parametrów linii z pliku  %s, błąd: %s"},
      {"BAD_LINE_VALUE_SS", "Brak/błędna nastawa %s błąd: '%s' nie jest liczbą (część ułamkową oddziela kropka)"},
      {"BAD_CHANNEL_SS", "%s, błąd: %s"},
      {"LINE_CHANGED", "Parametry linii zostały zmienione. Czy zapisać zmiany?"},
      {"NO_LINE", "Nie wybrano żadnej linii. Wybierz istniejącą linię lub utwórz nową i ponów próbę"},
      {"INFORMATION", "Informacja"},
      {"WRITE_FAILED", "Błąd zapisu do pliku; "},
      {"BAD_VALUE", "Błędna wartość; "},
      {"RECORDING_OPEN_FAILED", "Nieudana próba otwarcia pliku rejestracji"},
      {"CHOOSE_ITEM", "<Wybierz>"},
      {"ROW_NAME", "Nazwa"},
      {"ROW_DESCR", "Opis"},
      {"ROW_R1", "R1 [Ohm/km]"},
      {"ROW_X1", "X1 [Ohm/km]"},
      {"ROW_R0", "R0 [Ohm/km]"},
      {"ROW_X0", "X0 [Ohm/km]"},
      {"ROW_RM", "Rm [Ohm/km]"},
      {"ROW_XM", "Xm [Ohm/km]"},
      {"ROW_DL", "dl [km]"},
      {"ROW_RANGE", "RANGE [%]"},
  });
  InitFaultLocRun();
}

// FRec starts as an empty recording rather than null, because handlers ask it for BufSize()
// without a check. The counter is held over BuildControls so that filling the controls does not
// run their handlers half way through construction.
TfrmFaultLoc::TfrmFaultLoc(QWidget* Parent) : QDialog(Parent) {
  setObjectName("frmFaultLoc");
  ++FSettingUp;
  DefaultFaultLocCfg(FSettings);
  FRec = std::make_unique<TComtradeEx>();
  BuildControls();
  --FSettingUp;
  RefreshFromSettings();
  RefreshFromLine();
  RefreshColors();
}

TfrmFaultLoc::~TfrmFaultLoc() {
  // The process goes first: its signals are connected to this window and would otherwise reach it
  // during destruction.
  StopLocator();
  FBinding.reset();  // gives the chart its events back before the recording goes
}

void TfrmFaultLoc::BuildControls() {
  setWindowTitle(ToQ(Txt("CAPTION")));
  auto* root = new QHBoxLayout(this);
  Pages = new QTabWidget(this);
  Pages->addTab(BuildRanvelPage(), "Ranvel");
  Pages->addTab(BuildLinePage(), ToQ(Txt("LINE_PARAMS")));
  // As wide as its longest option needs (which differs by language), never wider: the
  // rest of the window is the chart's.
  Pages->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  root->addWidget(Pages);

  pgProcess = new QTabWidget(this);
  Chart = new TVkChart(pgProcess);
  pgProcess->addTab(Chart, ToQ(Txt("TAB_CHART")));
  // The loop stores through pointers to the three member pointers, so creating and setting up the
  // text pages is written once.
  for (auto [memo, caption] : {std::pair{&dbgMemo, Txt("TAB_COMMAND")}, std::pair{&rptMemo, Txt("TAB_REPORT")},
                               std::pair{&Rpt2Memo, Txt("TAB_REPORT_EXT")}}) {
    *memo = new QPlainTextEdit(pgProcess);
    (*memo)->setReadOnly(true);
    (*memo)->setLineWrapMode(QPlainTextEdit::NoWrap);
    (*memo)->setFont(QFont("Monospace"));
    pgProcess->addTab(*memo, ToQ(caption));
  }
  // The message page drops its first lines beyond its limit.
  rptMemo->setMaximumBlockCount(kReportLines);
  root->addWidget(pgProcess, 1);

  // The first marker stands for the fault time TF and the second for the healthy time TH; the flag
  // given to MarkerMoved tells which. The same true and false pair is used in the other time
  // handlers.
  if (TMarker* m = Chart->Marker1()) {
    m->Name = "TF";
    m->SetColor(ColorRed);
    m->OnTimeChanged = [this](TMarker*) { MarkerMoved(true); };
  }
  if (TMarker* m = Chart->Marker2()) {
    m->Name = "TH";
    m->SetColor(ColorGreen);
    m->OnTimeChanged = [this](TMarker*) { MarkerMoved(false); };
  }
  // The filter lets this window follow the chart's width and adjust the space for its labels.
  Chart->installEventFilter(this);
  // The chart's own fault-location command would open this window again.
  for (const char* name : {"B_FAULTLOC", "B_FAULT_LOC"})
    if (QAction* a = Chart->FindAction(name)) a->setVisible(false);
  resize(1100, 680);
}

QWidget* TfrmFaultLoc::BuildRanvelPage() {
  auto* page = new QWidget;
  auto* g = new QGridLayout(page);
  int row = 0;
  g->addWidget(new QLabel("Ranvel"), row, 0);
  edLocExeName = new TQvEdit(page);
  edLocExeName->setObjectName("edLocExeName");
  g->addWidget(edLocExeName, row++, 1, 1, 2);
  g->addWidget(new QLabel(ToQ(Txt("RECORDING"))), row, 0);
  edRecFileName = new TQvFileNameEdit(page);
  edRecFileName->Filter = Txt("FILTER_COMTRADE");
  g->addWidget(edRecFileName, row++, 1, 1, 2);
  // Reacts to text changed while the field has the focus, so a name set by the program does not
  // load a recording a second time. Typing "a" looks for "a.dat", and the load starts once a file
  // of that name exists.
  connect(edRecFileName, &QLineEdit::textChanged, this, [this] {
    if (FSettingUp || !edRecFileName->hasFocus()) return;
    std::string name = WithExt(Unquoted(FromQ(edRecFileName->text())), ".dat");
    // A recording with its line beside it: the line the locator would take.
    if (Exists(name) && LoadRecording(name, true))
      if (const std::string line = LineFileBeside(name); !line.empty()) SelectLine(line);
  });

  // Adds one option row. With a field the box spans two columns and leaves the third to the edit;
  // without one it takes the whole width. The pointers passed in are filled for the caller.
  auto option = [&](TQvCheckBox*& box, const std::string& caption, TQvEdit** edit) {
    box = new TQvCheckBox(ToQ(caption), page);
    g->addWidget(box, row, 0, 1, edit ? 2 : 3);
    if (edit) {
      *edit = new TQvEdit(page);
      (*edit)->setMaximumWidth(90);
      g->addWidget(*edit, row, 2);
    }
    ++row;
  };
  option(chkBoxForceWinTime, Txt("SET_WIN_TIME"), &edWinTime);
  option(chkBoxForceNumPeriods, Txt("SET_NUM_PERIODS"), &edNumPeriods);
  option(chkBoxForceTF, Txt("SET_TF"), nullptr);
  edTfDate = new TQvDateEdit(page);
  edTFTime = new TQvTimeEdit(page);
  edTFTime->SetNumDigits(6);
  edTFTime->setMinimumWidth(150);
  g->addWidget(edTfDate, row, 1);
  g->addWidget(edTFTime, row++, 2);
  option(chkBoxForceTH, Txt("SET_TH"), nullptr);
  edThDate = new TQvDateEdit(page);
  edThTime = new TQvTimeEdit(page);
  edThTime->SetNumDigits(6);
  edThTime->setMinimumWidth(150);
  g->addWidget(edThDate, row, 1);
  g->addWidget(edThTime, row++, 2);
  option(chkBoxForceFN, Txt("SET_FN"), &edFN);
  cbFaultType = new QComboBox(page);
  for (const char* n : FaultTypeNames) cbFaultType->addItem(n);
  cbFaultType->hide();
  chbOdwrocPrady = new TQvCheckBox(ToQ(Txt("INVERT_CURRENTS")), page);
  g->addWidget(chbOdwrocPrady, row++, 0, 1, 3);
  g->addWidget(new QLabel(ToQ(Txt("MARKER_COLOR"))), row++, 0, 1, 3);
  auto* legend1 = new QLabel(ToQ(Txt("MARKER_RED")));
  legend1->setStyleSheet("color: red");
  auto* legend2 = new QLabel(ToQ(Txt("MARKER_GREEN")));
  legend2->setStyleSheet("color: green");
  g->addWidget(legend1, row, 0);
  g->addWidget(legend2, row++, 1);
  g->setRowStretch(row++, 1);
  btnExecFaultLoc = new QPushButton(ToQ(Txt("LOCATE")), page);
  btnCancel = new QPushButton(ToQ(Txt("CANCEL")), page);
  g->addWidget(btnExecFaultLoc, row, 1);
  g->addWidget(btnCancel, row, 2);

  // The signal clicked comes from the user, not from setChecked, so RefreshFromSettings can set
  // the boxes without running these handlers.
  connect(chkBoxForceWinTime, &QCheckBox::clicked, this, [this](bool on) {
    FSettings.SetWinTime = on;
    RefreshColors();
  });
  connect(chbOdwrocPrady, &QCheckBox::clicked, this, [this] { RefreshColors(); });
  connect(chkBoxForceNumPeriods, &QCheckBox::clicked, this, [this](bool on) {
    if (on) {
      // Choosing a number of periods drops the window width in milliseconds. Since setChecked does
      // not emit clicked, the stored setting has to be cleared by hand as well.
      chkBoxForceWinTime->setChecked(false);
      FSettings.SetWinTime = false;
    }
    RefreshColors();
  });
  connect(chkBoxForceFN, &QCheckBox::clicked, this, [this] { RefreshColors(); });
  connect(chkBoxForceTF, &QCheckBox::clicked, this, [this] { ForceTimeClicked(true); });
  connect(chkBoxForceTH, &QCheckBox::clicked, this, [this] { ForceTimeClicked(false); });
  connect(edTfDate, &QDateEdit::dateChanged, this, [this] { TimeFieldEdited(true); });
  connect(edThDate, &QDateEdit::dateChanged, this, [this] { TimeFieldEdited(false); });
  edTFTime->OnChange = [this] { TimeFieldEdited(true); };
  edThTime->OnChange = [this] { TimeFieldEdited(false); };
  connect(btnExecFaultLoc, &QPushButton::clicked, this, [this] { ExecFaultLoc(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  return page;
}

QWidget* TfrmFaultLoc::BuildLinePage() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  v->addWidget(new QLabel(ToQ(Txt("LINE_FILE"))));
  auto* lineRow = new QHBoxLayout;
  cbLineName = new QComboBox(page);
  cbLineName->setEditable(true);
  cbLineName->setInsertPolicy(QComboBox::NoInsert);
  btnSelectLineFileName = new QToolButton(page);
  btnSelectLineFileName->setText("...");
  lineRow->addWidget(cbLineName, 1);
  lineRow->addWidget(btnSelectLineFileName);
  v->addLayout(lineRow);

  // The action is added to the window as well as to the menu, so its shortcut works while the menu
  // is closed and whichever control has the focus.
  auto action = [&](QAction*& a, const std::string& caption, const QKeySequence& key) {
    a = new QAction(ToQ(caption), this);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
  };
  action(acLineNew, Txt("LINE_NEW"), QKeySequence("Ctrl+N"));
  action(acLineOpen, Txt("LINE_OPEN"), QKeySequence("Ctrl+O"));
  action(acLineSave, Txt("LINE_SAVE"), QKeySequence("Ctrl+S"));
  action(acLineSaveAs, Txt("LINE_SAVE_AS"), QKeySequence());
  action(acLineDel, Txt("LINE_DELETE"), QKeySequence("Ctrl+D"));
  auto* menu = new QMenu(btnSelectLineFileName);
  auto* buttons = new QHBoxLayout;
  for (QAction* a : {acLineNew, acLineOpen, acLineSave, acLineSaveAs, acLineDel}) {
    menu->addAction(a);
    auto* b = new QToolButton(page);
    b->setDefaultAction(a);
    buttons->addWidget(b);
  }
  btnSelectLineFileName->setMenu(menu);
  v->addLayout(buttons);
  connect(btnSelectLineFileName, &QToolButton::clicked, acLineOpen, &QAction::trigger);
  connect(acLineNew, &QAction::triggered, this, [this] { LineNew(); });
  connect(acLineOpen, &QAction::triggered, this, [this] {
    TFileDialogRequest r;
    TLineObj* cur = CurrentLine();
    // The dialog opens in the folder of the current line's file, or in the line folder when there
    // is no such file. A path with an extension is taken for a file and cut to its parent; one
    // without is taken for a folder.
    std::string path = cur && !cur->FileName.empty() ? cur->FileName : FSettings.LineConfDir;
    r.InitialDir = fs::path(path).has_extension() ? fs::path(path).parent_path().string() : path;
    r.FileName = cur ? fs::path(cur->FileName).filename().string() : "";
    r.Filter = Txt("FILTER_LINE_OPEN");
    if (!DialogService().OpenFile(r)) return;
    fs::path chosen(r.FileName);
    std::error_code ec;
    if (!fs::exists(chosen, ec)) {
      DialogService().MessageDlg(FormatText(Txt("FILE_NOT_EXISTS_S"), {r.FileName}), Txt("ERROR"), mtError, mbOK);
      return;
    }
    // The chosen file's folder becomes the line folder before the list is refilled, because
    // SelectLine completes names against it. The mask follows the chosen extension, so picking
    // "x.ini" lists "*.ini".
    FSettings.LineConfDir = chosen.parent_path().string();
    ListLineFolder(FSettings.LineConfDir, "*" + chosen.extension().string(), chosen.string());
    SelectLine(chosen.string());
  });
  connect(acLineSave, &QAction::triggered, this, [this] { LineSave(); });
  connect(acLineSaveAs, &QAction::triggered, this, [this] { LineSaveAsAsked(); });
  connect(acLineDel, &QAction::triggered, this, [this] { LineDelete(); });
  // Picking an entry and pressing Enter on a typed name both end in SelectLine; typing alone does
  // not load a line.
  connect(cbLineName, qOverload<int>(&QComboBox::activated), this, [this](int) {
    if (!FSettingUp) SelectLine(FromQ(cbLineName->currentText()));
  });
  connect(cbLineName->lineEdit(), &QLineEdit::returnPressed, this,
          [this] { SelectLine(FromQ(cbLineName->currentText())); });

  lineParams = new QTableWidget(static_cast<int>(std::size(kLineRowKeys)), 3, page);
  lineParams->setHorizontalHeaderLabels({ToQ(Txt("COL_PARAM")), ToQ(Txt("COL_VALUE")), ToQ(Txt("COL_UNIT"))});
  lineParams->verticalHeader()->hide();
  lineParams->horizontalHeader()->setStretchLastSection(true);
  for (int r = 0; r < lineParams->rowCount(); ++r) {
    const std::string row = LineRowText(static_cast<size_t>(r));
    // For "R1 [Ohm/km]" br is 2: the name is "R1", and the unit starts at 4 with 11 - 2 - 3 = 6
    // characters, "Ohm/km". A text without a bracket, such as "Nazwa", is all name and has no
    // unit.
    size_t br = row.find(" [");
    auto* name = new QTableWidgetItem(ToQ(row.substr(0, br)));
    name->setFlags(Qt::ItemIsEnabled);
    auto* unit = new QTableWidgetItem(br == std::string::npos ? "" : ToQ(row.substr(br + 2, row.size() - br - 3)));
    unit->setFlags(Qt::ItemIsEnabled);
    lineParams->setItem(r, 0, name);
    lineParams->setItem(r, 1, new QTableWidgetItem);
    lineParams->setItem(r, 2, unit);
  }
  // The accepted texts get their size before cellChanged is connected, because LineCellChanged
  // checks its row against that size.
  FAcceptedCells.assign(static_cast<size_t>(lineParams->rowCount()), QString());
  connect(lineParams, &QTableWidget::cellChanged, this, [this](int Row, int Column) { LineCellChanged(Row, Column); });
  v->addWidget(lineParams, 1);

  auto* roles = new QGridLayout;
  for (int r = 0; r < frRoleCount; ++r) {
    RoleLabels[r] = new QLabel(ToQ(FaultLocRoleLabel(r)), page);
    RoleEdits[r] = new TQvEdit(page);
    RoleEdits[r]->setMaximumWidth(50);
    RoleBoxes[r] = new QComboBox(page);
    RoleBoxes[r]->setEditable(true);
    RoleBoxes[r]->setInsertPolicy(QComboBox::NoInsert);
    roles->addWidget(RoleLabels[r], r, 0);
    roles->addWidget(RoleEdits[r], r, 1);
    roles->addWidget(RoleBoxes[r], r, 2);
    // Both handlers capture r by value, since they run long after the loop has ended. The box and
    // the number field of a role update each other through them.
    connect(RoleBoxes[r], qOverload<int>(&QComboBox::activated), this, [this, r](int) { RoleBoxChosen(r); });
    RoleEdits[r]->OnNewVal = [this, r](QWidget*) { RoleEditChanged(r); };
  }
  roles->setColumnStretch(2, 1);
  v->addLayout(roles);
  autoDetectChnl = new QPushButton(ToQ(Txt("RECOGNIZE")), page);
  connect(autoDetectChnl, &QPushButton::clicked, this, [this] { RecognizeChannels(); });
  v->addWidget(autoDetectChnl);
  return page;
}

// ---------------------------------------------------------------- settings

void TfrmFaultLoc::ApplySettings(const TFaultLocCfg& Settings) {
  // The recording is named here but not loaded; that waits for the first showing. The line folder
  // is listed after FSettings has been replaced, because both the folder and the selected name
  // come from it.
  ++FSettingUp;
  FSettings = Settings;
  edRecFileName->SetTextA(WithExt(Unquoted(Settings.RecFileName), ".dat"));
  edRecFileName->InitialDir = Settings.LineConfDir;
  --FSettingUp;
  ListLineFolder(FSettings.LineConfDir, "*.hdr", LineFullPath(Unquoted(FSettings.LineName), FSettings.LineConfDir));
  RefreshFromSettings();
}

void TfrmFaultLoc::RefreshFromSettings() {
  ++FSettingUp;
  edLocExeName->SetTextA(FSettings.ExeName);
  edLocExeName->setVisible(FSettings.LocExeVisible);
  cbLineName->setEditText(ToQ(Unquoted(FSettings.LineName)));
  chkBoxForceWinTime->setChecked(FSettings.SetWinTime);
  edWinTime->SetTextA(FormatNumber(FSettings.WinTime, 3));
  chkBoxForceNumPeriods->setChecked(FSettings.ForceNumPeriods);
  edNumPeriods->SetTextA(std::to_string(FSettings.NumPeriods));
  chkBoxForceFN->setChecked(FSettings.ForceFn);
  edFN->SetTextA(FormatNumber(FSettings.Fn, 3));
  chkBoxForceTF->setChecked(FSettings.ForceTF);
  chkBoxForceTH->setChecked(FSettings.ForceTH);
  --FSettingUp;
  // Called after the counter is lowered, as ShowTimeFields raises it for its own writes and then
  // recolours the fields with the new times.
  ShowTimeFields();
}

void TfrmFaultLoc::ShowTimeFields() {
  // A time never set is 0, the epoch of 1899: the recording's first sample says more.
  const TDateTime start = RecordingStart();
  auto show = [&](TDateTime t, TQvDateEdit* date, TQvTimeEdit* time) {
    if (t == 0 && start > 0) t = start;
    // The whole part of the value is the day and the fraction the time of day: 43862.75 gives day
    // 43862 and 18:00.
    date->SetDate(std::floor(t));
    time->SetTime(t - std::floor(t));
  };
  ++FSettingUp;
  show(FSettings.TF, edTfDate, edTFTime);
  show(FSettings.TH, edThDate, edThTime);
  --FSettingUp;
  RefreshColors();
}

// Copies the controls into FSettings. A readable number is stored even when its option is off; a
// bad one stops the method if its option is on. Fields read before the failure keep their new
// values, so a false result does not mean that FSettings is unchanged.
bool TfrmFaultLoc::CollectSettings(std::string& Error) {
  FSettings.ExeName = edLocExeName->Text();
  FSettings.RecFileName = Unquoted(FromQ(edRecFileName->text()));
  FSettings.LineName = LineFullPath(Unquoted(FromQ(cbLineName->currentText())), FSettings.LineConfDir);
  FSettings.SetWinTime = chkBoxForceWinTime->isChecked();
  FSettings.ForceNumPeriods = chkBoxForceNumPeriods->isChecked();
  FSettings.ForceFn = chkBoxForceFN->isChecked();
  FSettings.ForceTF = chkBoxForceTF->isChecked();
  FSettings.ForceTH = chkBoxForceTH->isChecked();
  struct TField {
    bool Checked;
    std::string Name;
    std::function<void()> Read;
  };
  const TField fields[] = {
      {FSettings.SetWinTime, Txt("FIELD_WIN_TIME"),
       [&] { FSettings.WinTime = FieldNumber(edWinTime->Text()); }},
      {FSettings.ForceNumPeriods, Txt("FIELD_NUM_PERIODS"),
       [&] {
         // The number is read into 64 bits and then compared with the 32-bit limits, so 3000000000
         // is reported as an error instead of wrapping to a negative count.
         int64_t n;
         if (!TextToInt(TrimText(edNumPeriods->Text()), n) || n < INT32_MIN || n > INT32_MAX)
           throw std::runtime_error(NotIntegerText(edNumPeriods->Text()));
         FSettings.NumPeriods = static_cast<int32_t>(n);
       }},
      {FSettings.ForceFn, Txt("FIELD_FN"), [&] { FSettings.Fn = FieldNumber(edFN->Text()); }},
      {FSettings.ForceTF, Txt("FIELD_TF"), [&] { FSettings.TF = edTfDate->Date() + edTFTime->Time(); }},
      {FSettings.ForceTH, Txt("FIELD_TH"), [&] { FSettings.TH = edThDate->Date() + edThTime->Time(); }},
  };
  for (const TField& f : fields) {
    // The boxes were read into FSettings before this table was built, so Checked holds what the
    // window shows now. The first bad field in table order is the one reported.
    try {
      f.Read();
    } catch (const std::exception& e) {
      if (!f.Checked) continue;  // an unused field keeps its last value
      Error = FormatText(Txt("BAD_SETTING_SS"), {f.Name, e.what()});
      return false;
    }
  }
  return true;
}

void TfrmFaultLoc::RefreshColors() {
  auto option = [](TQvCheckBox* box, TQvEdit* edit) {
    SetFieldColors(*edit, *edit, box->isChecked() ? clFieldWhite : clFieldGrey);
  };
  option(chkBoxForceWinTime, edWinTime);
  option(chkBoxForceNumPeriods, edNumPeriods);
  option(chkBoxForceFN, edFN);
  const TDateTime start = RecordingStart(), end = RecordingEnd();
  // The colour depends on whether the time is forced and on the recording's limits. Both limits
  // are 0 when nothing is loaded.
  int32_t tf = TimeFieldColor(chkBoxForceTF->isChecked(), edTfDate->Date() + edTFTime->Time(), start, end);
  int32_t th = TimeFieldColor(chkBoxForceTH->isChecked(), edThDate->Date() + edThTime->Time(), start, end);
  // The fault time is written in red like its marker, except on a red background, where it turns
  // black to stay readable.
  SetFieldColors(*edTfDate, *edTfDate, tf, tf == clFieldRed ? 0 : ColorRed);
  SetFieldColors(*edTFTime, *edTFTime, tf, tf == clFieldRed ? 0 : ColorRed);
  SetFieldColors(*edThDate, *edThDate, th, 0x8000);
  SetFieldColors(*edThTime, *edThTime, th, 0x8000);
}

// ---------------------------------------------------------------- recording

TDateTime TfrmFaultLoc::RecordingStart() const {
  // Returns 0 when there are no samples; ShowTimeFields relies on this to tell that the recording
  // offers no start time.
  if (!FRec || FRec->BufSize() <= 0) return 0;
  return static_cast<TDateTime>(TComtradeChartBinding::StartOf(*FRec));
}

TDateTime TfrmFaultLoc::RecordingEnd() const {
  if (!FRec || FRec->BufSize() <= 0) return 0;
  // The rate list gives the last sample's time in seconds from the start, while a TDateTime counts
  // days: 2.16 s become 2.16 / 86400 = 0.000025.
  return RecordingStart() + FRec->RateList().Time(FRec->BufSize() - 1) / 86400.0;
}

// Replaces the recording and everything drawn from it. The result is true when a named recording
// was loaded; after false, FRec is an empty recording and the chart has no plots. ShowError
// decides whether a failure opens a message, so a caller that reports in its own words can turn it
// off.
bool TfrmFaultLoc::LoadRecording(const std::string& FileName, bool ShowError) {
  // The binding still refers to the old recording, so it goes before FRec is replaced.
  FBinding.reset();
  Chart->Plots().Clear();
  FRec = std::make_unique<TComtradeEx>();
  std::string error;
  const std::string name = Unquoted(FileName);
  if (name.empty()) {
    // An empty name is not treated as an error: no message appears, the reason is left in
    // FResults, and the method still returns false at its end.
    FResults.RetCode = 0;
    FResults.RetText = Txt("NO_RECORDING_FILE");
  } else {
    std::string dat = WithExt(name, ".dat"), cfg = WithExt(name, ".cfg");
    // The data file has to exist, and beside it a .cfg or a .hdr file. With "a.dat" and "a.hdr"
    // alone the load still goes ahead, and is given the .cfg name.
    if (!Exists(FindFileNoCaseOr(dat))) {
      error = FormatText(Txt("FILE_NOT_EXISTS_S"), {dat});
    } else if (!Exists(FindFileNoCaseOr(cfg)) && !Exists(FindFileNoCaseOr(WithExt(name, ".hdr")))) {
      error = FormatText(Txt("FILE_NOT_EXISTS_S"), {cfg});
    } else {
      try {
        FRec->LoadFromFile(FindFileNoCaseOr(cfg));
      } catch (const std::exception& e) {
        error = FormatText(Txt("LOAD_EXCEPTION_SS"), {cfg, e.what()});
        // A failed load may have filled part of the object, so a new empty one takes its place
        // before the channel lists are built from it.
        FRec = std::make_unique<TComtradeEx>();
      }
    }
  }
  // Done before the error is shown, so that behind the message the boxes already list the channels
  // of the recording now held, or none.
  RefreshChannelBoxes();
  if (!error.empty()) {
    if (ShowError) DialogService().MessageDlg(error, Txt("RECORDING_OPEN_ERROR"), mtError, mbOK);
    RefreshColors();
    return false;
  }
  if (!name.empty()) RebuildChart();
  ShowTimeFields();
  return !name.empty();
}

// After LoadRecording, which has taken the chart off the previous recording.
void TfrmFaultLoc::RebuildChart() {
  setWindowTitle(ToQ(fs::path(FRec->FileName).filename().string()));
  const TObFileParam& p = FRec->FileParam;
  Chart->SetDefLineFreq(p.NominalLineFreq);
  const TRateList& rates = FRec->RateList();
  // A recording without a rate list gives the title a frequency of 0 instead of reading a first
  // entry that is not there.
  Chart->SetTitle(FaultLocChartTitle(p.Station_Name, p.Rec_Dev_Id, FRec->RecAttribs.TrigSrcDescr, rates.Count(),
                                     rates.Count() ? rates.Items(0)->Freq : 0));
  // The plots come into being in Fill, so the default colours are given out after it.
  FBinding = std::make_unique<TComtradeChartBinding>(*Chart);
  FBinding->Fill(*FRec);
  Chart->AssignDefaultColors();
}

// ---------------------------------------------------------------- channels

void TfrmFaultLoc::FillRoleBox(int Role) {
  QComboBox* box = RoleBoxes[Role];
  QSignalBlocker block(box);
  QString keep = box->currentText();
  box->clear();
  // The prompt takes index 0, which makes a channel's index in the box equal to its number counted
  // from 1. RoleBoxChosen, ShowRoleChannel and ExecFaultLoc rely on this.
  box->addItem(ToQ(Txt("CHOOSE_ITEM")));
  const TAnalogList& an = FRec->AnList();
  for (int i = 0; i < an.Count(); ++i) box->addItem(ToQ(ChannelBoxText(an[i]->Name(), an[i]->Opis())));
  // The earlier text is looked up among the new entries. If the new recording has no such channel,
  // the text stays in the edit part without being a selection.
  int at = box->findText(keep);
  if (at >= 0) box->setCurrentIndex(at);
  else box->setEditText(keep);
}

void TfrmFaultLoc::RefreshChannelBoxes() {
  for (int r = 0; r < frRoleCount; ++r) FillRoleBox(r);
  // Refilling keeps texts, not channel numbers; the line's stored numbers are applied again so
  // that each box names that channel in the new recording.
  RefreshFromLine();
}

void TfrmFaultLoc::RoleBoxChosen(int Role) {
  if (FSettingUp) return;
  int n = RoleBoxes[Role]->currentIndex();
  // Choosing the prompt gives n = 0 and empties the number field, which is how an unassigned role
  // is shown.
  RoleEdits[Role]->SetTextA(n > 0 ? std::to_string(n) : "");
  ShowRoleChannel(Role, n);
  RefreshColors();
}

void TfrmFaultLoc::RoleEditChanged(int Role) {
  if (FSettingUp) return;
  int32_t n = 0;
  // Text that is no number, and numbers below 1, count as no channel, so the box goes back to the
  // prompt.
  if (!TextToInt(TrimText(RoleEdits[Role]->Text()), n) || n < 1) n = 0;
  ShowRoleChannel(Role, n);
}

void TfrmFaultLoc::ShowRoleChannel(int Role, int Channel) {
  QComboBox* box = RoleBoxes[Role];
  QSignalBlocker block(box);
  int32_t color;
  // With four analog channels the box has five entries: channel 4 is selected on white, while
  // channel 5 does not exist in this recording and is shown as "An5" on red. That keeps a line's
  // stored number visible when the recording is too small for it.
  if (Channel > 0 && Channel < box->count()) {
    box->setCurrentIndex(Channel);
    color = clFieldWhite;
  } else if (Channel > 0) {
    box->setEditText(ToQ("An" + std::to_string(Channel)));
    color = clFieldRed;
  } else {
    box->setCurrentIndex(0);
    color = clBoxGrey;
  }
  SetRoleBoxColor(Role, color);
}

void TfrmFaultLoc::SetRoleBoxColor(int Role, int32_t Color) {
  QComboBox* box = RoleBoxes[Role];
  QPalette p = box->palette();
  p.setColor(QPalette::Base, ToQColor(Color));
  box->setPalette(p);
  // An editable box paints its text through an inner line edit with a palette of its own, so both
  // need the colour.
  if (box->lineEdit()) box->lineEdit()->setPalette(p);
}

void TfrmFaultLoc::RecognizeChannels() {
  std::vector<std::string> names;
  for (int i = 0; i < FRec->AnList().Count(); ++i) names.push_back(FRec->AnList()[i]->Name());
  // The results are channel numbers counted from 1, with 0 for a role that was not recognised.
  // They serve directly as box indexes because the boxes were filled from the same recording.
  std::array<int, frRoleCount> found = RecognizeChannelsByName(names);
  ++FSettingUp;
  for (int r = 0; r < frRoleCount; ++r) {
    QComboBox* box = RoleBoxes[r];
    // The channel's own entry, or nothing: never a name that looks chosen.
    box->setCurrentIndex(found[r]);
    if (found[r] == 0) box->setEditText("");
    RoleEdits[r]->SetTextA(found[r] > 0 ? std::to_string(found[r]) : "");
    // A recognised channel is a chosen one: white, as when it is picked by hand.
    SetRoleBoxColor(r, found[r] > 0 ? clFieldWhite : clBoxGrey);
  }
  --FSettingUp;
}

// ---------------------------------------------------------------- line files

TLineObj* TfrmFaultLoc::CurrentLine() {
  // The index counts as a list entry only while the shown text is still that entry's; when another
  // name has been typed the answer is FLine. The result is not null, but a pointer to an entry
  // dies when ListLineFolder refills the list or LineDelete erases it.
  int i = cbLineName->currentIndex();
  if (i >= 0 && i < static_cast<int>(FLineList.size()) &&
      cbLineName->itemText(i) == cbLineName->currentText())
    return FLineList[static_cast<size_t>(i)].get();
  return &FLine;
}

void TfrmFaultLoc::ListLineFolder(const std::string& Folder, const std::string& Mask, std::string Selected) {
  ++FSettingUp;
  // The box and FLineList are emptied and filled together, since CurrentLine uses an index of one
  // in the other. Selected is passed by value, so a name taken from an entry outlives the
  // clearing.
  cbLineName->clear();
  FLineList.clear();
  TFileList files;
  std::error_code ec;
  if (!Folder.empty() && fs::is_directory(Folder, ec)) GetFileList(Folder, Mask, files, 63, nullptr, false);
  std::vector<std::string> paths;
  for (const auto& f : files) paths.push_back(ResolveRelativePath(Folder, f.Name));
  std::sort(paths.begin(), paths.end());
  auto addEntry = [&](const std::string& path) {
    std::string err;
    auto line = std::make_unique<TLineObj>();
    line->Name = fs::path(path).stem().string();
    // A file that cannot be opened gets no entry. One that opens with missing or bad settings does
    // get one, with Valid false.
    if (!line->LoadFromFile(path, DotFormatSettings(), err)) return;
    cbLineName->addItem(ToQ(path));
    FLineList.push_back(std::move(line));
  };
  for (const std::string& p : paths) addEntry(p);
  // The selected file may lie outside the folder or not match the mask; it is then added at the
  // end so that it can still be current.
  if (!Selected.empty() && cbLineName->findText(ToQ(Selected)) < 0) addEntry(Selected);
  int at = cbLineName->findText(ToQ(Selected));
  if (at >= 0) cbLineName->setCurrentIndex(at);
  // The text is set even when no entry was found, so the name stays visible; CurrentLine then
  // answers with FLine.
  cbLineName->setEditText(ToQ(Selected));
  --FSettingUp;
  UpdateLineActions();
}

// Makes a line current by name: completes the path, remembers it in the settings, moves the box to
// it and reads the file again. The reading is forced even for the same name, so picking a line
// again drops unsaved edits in favour of the file.
void TfrmFaultLoc::SelectLine(const std::string& LineName) {
  const std::string path = LineFullPath(Unquoted(LineName), FSettings.LineConfDir);
  const bool changed = path != FSettings.LineName;
  FLine.FileName = path;
  if (changed) {
    FSettings.LineName = path;
    ++FSettingUp;
    int at = cbLineName->findText(ToQ(path));
    if (at >= 0) cbLineName->setCurrentIndex(at);
    cbLineName->setEditText(ToQ(path));
    --FSettingUp;
  }
  LoadLine(path, true);
  RefreshFromLine();
  UpdateLineActions();
}

bool TfrmFaultLoc::LoadLine(const std::string& Path, bool Force) {
  if (Path.empty()) {
    FLine = TLineObj();
    // A blank line starts with impedances of 0 instead of the -1 that marks a missing value. Its
    // length stays -1 and its range 150.
    FLine.R1 = FLine.X1 = FLine.R0 = FLine.X0 = FLine.RM = FLine.XM = 0;
    return true;
  }
  std::error_code ec;
  if (!fs::exists(Path, ec)) {
    AddReportLine(Txt("LINE_FILE_MISSING") + Path);
    return false;
  }
  if (!Force && FLine.FileName == Path && FLine.Valid) return true;
  std::string err;
  try {
    // The file's stem serves as the name when the file has no LINE.NAME key.
    FLine.Name = fs::path(Path).stem().string();
    if (!FLine.LoadFromFile(Path, DotFormatSettings(), err)) {
      AddReportLine(FormatText(Txt("LINE_LOAD_FAILED_SS"), {Path, err}));
      return false;
    }
  } catch (const std::exception& e) {
    AddReportLine(FormatText(Txt("LINE_LOAD_EXCEPTION_SS"), {Path, e.what()}));
    return false;
  }
  TLineObj* cur = CurrentLine();
  // The table shows CurrentLine(), so a listed entry gets a copy of what was just read; otherwise
  // it would go on showing the values from when the folder was listed.
  if (cur != &FLine) *cur = FLine;
  return true;
}

// Gives the ten table texts followed by the eight channel texts, in the order in which
// ShownLineText numbers them. Filling the controls and detecting edits both use these texts, so a
// change of format here cannot make an untouched line look edited.
std::vector<std::string> TfrmFaultLoc::LineTexts(const TLineObj& l) {
  std::vector<std::string> texts = {l.Name,
                                    l.Descr,
                                    FormatNumber(l.R1, 4),
                                    FormatNumber(l.X1, 4),
                                    FormatNumber(l.R0, 4),
                                    FormatNumber(l.X0, 4),
                                    FormatNumber(l.RM, 4),
                                    FormatNumber(l.XM, 4),
                                    FormatNumber(l.Dl, 3),
                                    FloatToStrGeneral(RoundTo(l.Range, 2), 15)};
  for (int32_t n : {l.IR, l.IS, l.IT, l.UR, l.US, l.UT, l.I0, l.U0}) texts.push_back(n > 0 ? std::to_string(n) : "");
  return texts;
}

std::string TfrmFaultLoc::ShownLineText(int Row) const {
  const int rows = lineParams->rowCount();
  // Rows past the table continue in the channel fields: with ten table rows, row 12 is
  // RoleEdits[2].
  return Row < rows ? FromQ(lineParams->item(Row, 1)->text()) : RoleEdits[static_cast<size_t>(Row - rows)]->Text();
}

void TfrmFaultLoc::RefreshFromLine() {
  ++FSettingUp;
  const TLineObj& l = *CurrentLine();
  const std::vector<std::string> texts = LineTexts(l);
  const int rows = lineParams->rowCount();
  for (int r = 0; r < rows; ++r) {
    lineParams->item(r, 1)->setText(ToQ(texts[static_cast<size_t>(r)]));
    // What the program writes is an accepted value from the start; LineCellChanged goes back to it
    // after a bad entry.
    FAcceptedCells[static_cast<size_t>(r)] = lineParams->item(r, 1)->text();
  }
  // The channels stand in the order of the roles, I0 before U0, the same as in LineTexts and
  // ControlsToLine. A change to one of the three has to be made in the others.
  const int32_t numbers[frRoleCount] = {l.IR, l.IS, l.IT, l.UR, l.US, l.UT, l.I0, l.U0};
  for (int r = 0; r < frRoleCount; ++r) {
    RoleEdits[r]->SetTextA(texts[static_cast<size_t>(rows + r)]);
    ShowRoleChannel(r, numbers[r]);
  }
  --FSettingUp;
}

namespace {
// The line's constants, rows 2 to 9 of the table, are numbers with a decimal point: the
// file keeps them so. One reading for the entry and the save.
constexpr int kFirstConstantRow = 2, kConstantRows = 8;
bool LineConstant(const std::string& Text, double& Value) { return TryTextToFloat(TrimText(Text), '.', Value); }
}  // namespace

void TfrmFaultLoc::LineCellChanged(int Row, int Column) {
  if (FSettingUp || Column != 1 || Row < 0 || Row >= static_cast<int>(FAcceptedCells.size())) return;
  QString& accepted = FAcceptedCells[static_cast<size_t>(Row)];
  const QString typed = lineParams->item(Row, 1)->text();
  double v;
  // Rows 0 and 1, name and description, take any text. Rows 2 to 9 have to read as a number before
  // the new text becomes the one to fall back on.
  if (Row < kFirstConstantRow || Row >= kFirstConstantRow + kConstantRows || LineConstant(FromQ(typed), v)) {
    accepted = typed;
    return;
  }
  // Putting the old text back raises cellChanged again; the counter stops this handler from
  // answering its own change.
  ++FSettingUp;
  lineParams->item(Row, 1)->setText(accepted);
  --FSettingUp;
  DialogService().MessageDlg(FormatText(Txt("BAD_LINE_VALUE_SS"), {LineRowText(static_cast<size_t>(Row)), FromQ(typed)}),
                             Txt("ERROR"), mtError, mbOK);
}

// Fills Line from the controls and returns the error texts joined by line breaks, or an empty
// string when everything could be read. It goes on after a bad value so that one message lists
// them together, which also means Line has taken over the good values even when errors come back.
std::string TfrmFaultLoc::ControlsToLine(TLineObj& Line) {
  std::vector<std::string> errors;
  // The name typed in "Nazwa" is the line's name; without one the file's name stands for it.
  Line.Name = std::string(TrimText(FromQ(lineParams->item(0, 1)->text())));
  if (Line.Name.empty()) Line.Name = fs::path(FromQ(cbLineName->currentText())).stem().string();
  Line.Descr = FromQ(lineParams->item(1, 1)->text());
  // The order has to follow table rows 2 to 9: index i here belongs to row i + 2 there.
  double* constants[] = {&Line.R1, &Line.X1, &Line.R0, &Line.X0, &Line.RM, &Line.XM, &Line.Dl, &Line.Range};
  for (int i = 0; i < kConstantRows; ++i) {
    std::string text = FromQ(lineParams->item(i + kFirstConstantRow, 1)->text());
    double v;
    if (LineConstant(text, v)) *constants[i] = v;
    else
      errors.push_back(
          FormatText(Txt("BAD_LINE_VALUE_SS"), {LineRowText(static_cast<size_t>(i + kFirstConstantRow)), text}));
  }
  int32_t* roles[] = {&Line.IR, &Line.IS, &Line.IT, &Line.UR, &Line.US, &Line.UT, &Line.I0, &Line.U0};
  for (int r = 0; r < frRoleCount; ++r) {
    std::string text(TrimText(RoleEdits[r]->Text()));
    // The two zero-sequence roles may stay blank and are stored as -1. For the six phase channels
    // an empty field is an error.
    if (r >= frI0 && text.empty()) {
      *roles[r] = -1;
      continue;
    }
    int32_t v;
    if (TextToInt(text, v)) *roles[r] = v;
    else errors.push_back(FormatText(Txt("BAD_CHANNEL_SS"), {FaultLocRoleLabel(r), NotIntegerText(text)}));
  }
  std::string joined;
  for (const std::string& e : errors) joined += (joined.empty() ? "" : "\r\n") + e;
  return joined;
}

void TfrmFaultLoc::UpdateLineActions() {
  TLineObj* cur = CurrentLine();
  // FLine counts as a line once it has a file name, which LineNew gives it before anything is on
  // the disk. Saving and removing need such a name, and during a run the five actions are off.
  const bool current = cur != &FLine || !FLine.FileName.empty();
  const bool idle = !Running();
  acLineNew->setEnabled(idle);
  acLineOpen->setEnabled(idle);
  // What the table holds can always be saved under a name, also before any line exists.
  acLineSaveAs->setEnabled(idle);
  acLineSave->setEnabled(idle && current && !cur->FileName.empty());
  acLineDel->setEnabled(idle && current && !cur->FileName.empty());
}

void TfrmFaultLoc::MakeLineFolder() {
  // A fresh installation has no line folder until its first line is saved.
  std::error_code ec;
  if (!FSettings.LineConfDir.empty()) fs::create_directories(FSettings.LineConfDir, ec);
}

// Compares texts, not numbers. A stored 0.123456 is shown as "0.1235" and does not count as
// edited, because both sides were rounded in the same way.
bool TfrmFaultLoc::LineEdited() {
  const std::vector<std::string> kept = LineTexts(*CurrentLine());
  for (size_t r = 0; r < kept.size(); ++r)
    if (ShownLineText(static_cast<int>(r)) != kept[r]) return true;
  return false;
}

void TfrmFaultLoc::LineNew() {
  if (LineEdited()) {
    const TModalResult answer = DialogService().MessageDlg(
        Txt("LINE_CHANGED"), Txt("LINE_PARAMS"), mtConfirmation, mbYesNoCancel);
    // Closing the question without an answer counts as cancelling. A save that fails or is called
    // off also stops here, so the typed values remain in the window.
    if (answer == mrCancel || answer == mrNone) return;
    if (answer == mrYes && !LineSave()) return;
  }
  const std::string name = NextNewLineName(FSettings.LineConfDir, FNewLineCounter);
  // The empty path resets FLine in memory. The new name is given to it afterwards, as the reset
  // would clear it.
  LoadLine("", true);
  FLine.FileName = name;
  FLine.Name = fs::path(name).stem().string();
  DefaultFaultLocCfg(FSettings);  // keeps the program and the line folder
  FSettings.LineName = name;
  ++FSettingUp;
  // Without a selected entry CurrentLine returns FLine, so the blank line is what the table shows
  // and what the next save writes.
  cbLineName->setCurrentIndex(-1);
  cbLineName->setEditText(ToQ(name));
  --FSettingUp;
  RefreshFromSettings();
  RefreshFromLine();
  UpdateLineActions();
}

bool TfrmFaultLoc::LineSave() {
  TLineObj* cur = CurrentLine();
  // Values typed before any line file exists are saved under a name asked for, not lost.
  if (cur == &FLine && FLine.FileName.empty() && !LineEdited()) {
    DialogService().MessageDlg(
        Txt("NO_LINE"), Txt("INFORMATION"),
        mtInformation, mbOK);
    return false;
  }
  if (cur->FileName.empty()) return LineSaveAsAsked();
  // The controls are read into the current line itself, and the file is written if that gave no
  // errors. After a bad value the file on the disk is as it was.
  std::string err = ControlsToLine(*cur);
  MakeLineFolder();
  if (err.empty() && !cur->SaveToFile(cur->FileName, DotFormatSettings()))
    err = Txt("WRITE_FAILED") + cur->FileName;
  else if (!err.empty())
    err = Txt("BAD_VALUE") + err;
  if (!err.empty()) {
    DialogService().MessageDlg(err, Txt("ERROR"), mtError, mbOK);
    return false;
  }
  // FLine takes over the saved values now, because the entry behind cur is about to be freed.
  if (cur != &FLine) FLine = *cur;
  // Listing the folder frees the entries, cur among them.
  const std::string saved = cur->FileName;
  ListLineFolder(FSettings.LineConfDir, "*.hdr", saved);
  return true;
}

bool TfrmFaultLoc::LineSaveAsAsked() {
  TFileDialogRequest r;
  r.Title = Txt("LINE_SAVE_TITLE");
  r.Filter = Txt("FILTER_LINE_SAVE");
  r.FilterIndex = 1;
  r.DefaultExt = "hdr";
  TLineObj* cur = CurrentLine();
  std::error_code ec;
  std::string folder = cur ? fs::path(cur->FileName).parent_path().string() : "";
  // A dialog would open wherever the program was started.
  MakeLineFolder();
  r.InitialDir = !folder.empty() && fs::is_directory(folder, ec) ? folder : FSettings.LineConfDir;
  r.FileName = cur ? fs::path(cur->FileName).filename().string() : "";
  // A cancelled dialog gives false without touching the line, and LineNew then leaves the current
  // line in place.
  return DialogService().SaveFile(r) && LineSaveAs(r.FileName);
}

bool TfrmFaultLoc::LineSaveAs(const std::string& FileName) {
  std::string name = FileName;
  // A name without an extension gets ".hdr", so that it matches the mask by which the folder is
  // listed.
  if (fs::path(name).extension().empty()) name += ".hdr";
  TLineObj* cur = CurrentLine();
  std::string err = ControlsToLine(*cur);
  if (!err.empty() || !cur->SaveToFile(name, DotFormatSettings())) {
    DialogService().MessageDlg(err.empty() ? Txt("WRITE_FAILED") + name : Txt("BAD_VALUE") + err, Txt("ERROR"),
                               mtError, mbOK);
    return false;
  }
  // The copy has to come before the listing, which frees the entry behind cur. If the file was
  // saved outside the line folder, the listing still adds it, as the selected name.
  FLine = *cur;
  FSettings.LineName = name;
  ListLineFolder(FSettings.LineConfDir, "*.hdr", name);
  return true;
}

void TfrmFaultLoc::LineDelete() {
  TLineObj* cur = CurrentLine();
  if (cbLineName->currentText().isEmpty() || !cur) return;
  const std::string path = LineFullPath(FromQ(cbLineName->currentText()), FSettings.LineConfDir);
  if (DialogService().MessageDlg(FormatText(Txt("CONFIRM_DELETE_FILE_S"), {path}), Txt("DELETE_TITLE"),
                                 mtConfirmation, mbYesNo, mrNo) != mrYes)
    return;
  // Only the entry goes; the file stays on the disk for the locator's other users.
  int at = cbLineName->findText(ToQ(path));
  ++FSettingUp;
  if (at >= 0 && at < static_cast<int>(FLineList.size())) {
    // The line and its entry in the box go at the same index; removing one alone would pair the
    // later names with the wrong lines.
    FLineList.erase(FLineList.begin() + at);
    cbLineName->removeItem(at);
  } else {
    FLine = TLineObj();
  }
  // With no entry selected and an empty text the current line is FLine, which is reset below. The
  // refresh then shows a blank line.
  cbLineName->setCurrentIndex(-1);
  cbLineName->setEditText("");
  FSettings.LineName.clear();
  FLine = TLineObj();
  --FSettingUp;
  RefreshFromLine();
  UpdateLineActions();
}

void TfrmFaultLoc::AddReportLine(const std::string& Line) { rptMemo->appendPlainText(ToQ(Line)); }

// ---------------------------------------------------------------- times and markers

void TfrmFaultLoc::ForceTimeClicked(bool Fault) {
  TQvCheckBox* box = Fault ? chkBoxForceTF : chkBoxForceTH;
  (Fault ? FSettings.ForceTF : FSettings.ForceTH) = box->isChecked();
  // Switching the option on pulls a time outside the recording to its nearer end: one before the
  // start becomes the start, one after the end becomes the end. Without samples there are no
  // limits to apply.
  if (box->isChecked() && FRec->BufSize() > 0) {
    TQvDateEdit* date = Fault ? edTfDate : edThDate;
    TQvTimeEdit* time = Fault ? edTFTime : edThTime;
    TDateTime t = date->Date() + time->Time();
    const TDateTime start = RecordingStart(), end = RecordingEnd();
    if (t < start || t > end) {
      t = t < start ? start : end;
      ++FSettingUp;
      date->SetDate(std::floor(t));
      time->SetTime(t - std::floor(t));
      --FSettingUp;
      // Called after the counter is lowered, since TimeFieldEdited returns at once while it is
      // raised. It stores the moved time and shifts the marker.
      TimeFieldEdited(Fault);
    }
  }
  RefreshColors();
}

// Carries a time from the fields to the settings and the marker; MarkerMoved is the way back. Each
// raises the counter while it writes to the other side, so that one change does not travel in a
// circle.
void TfrmFaultLoc::TimeFieldEdited(bool Fault) {
  if (FSettingUp) return;
  TQvDateEdit* date = Fault ? edTfDate : edThDate;
  TQvTimeEdit* time = Fault ? edTFTime : edThTime;
  TMarker* m = Fault ? Chart->Marker1() : Chart->Marker2();
  TDateTime t = date->Date() + time->Time();
  (Fault ? FSettings.TF : FSettings.TH) = t;
  // Without samples the chart has no time span for the marker, so the time is stored and the
  // marker stays where it is.
  if (m && FRec->BufSize() > 0) {
    ++FSettingUp;  // the marker's move must not write the fields back while they are edited
    m->SetTime(static_cast<TChartTime>(t));
    --FSettingUp;
  }
  RefreshColors();
}

void TfrmFaultLoc::MarkerMoved(bool Fault) {
  if (FSettingUp) return;
  TMarker* m = Fault ? Chart->Marker1() : Chart->Marker2();
  if (!m) return;
  const TDateTime t = static_cast<TDateTime>(m->Time());
  // The date and the time are set one after the other. Without the counter the first would run
  // TimeFieldEdited with the new date and the old time, and would move the marker away from the
  // user's hand.
  ++FSettingUp;
  (Fault ? edTfDate : edThDate)->SetDate(std::floor(t));
  (Fault ? edTFTime : edThTime)->SetTime(t - std::floor(t));
  (Fault ? FSettings.TF : FSettings.TH) = t;
  --FSettingUp;
  RefreshColors();
}

void TfrmFaultLoc::PlaceMarkersFromResults() {
  const TChartTime start = Chart->GetStartDateTime(), end = Chart->GetEndDateTime();
  auto place = [&](bool valid, TDateTime t, bool fault) {
    // A time the locator did not mark as valid, or one not strictly inside the chart's span,
    // leaves its marker and fields untouched.
    if (!valid || !(t > start && t < end)) return;
    TMarker* m = fault ? Chart->Marker1() : Chart->Marker2();
    ++FSettingUp;
    if (m) m->SetTime(static_cast<TChartTime>(t));
    (fault ? edTfDate : edThDate)->SetDate(std::floor(t));
    (fault ? edTFTime : edThTime)->SetTime(t - std::floor(t));
    --FSettingUp;
  };
  // The settings are not written here: the counter silences the fields' handlers, and the times
  // found reach FSettings when CollectSettings next reads the fields.
  place(FResults.ThValid, FResults.Th, false);
  place(FResults.TfValid, FResults.Tf, true);
  RefreshColors();
}

// ---------------------------------------------------------------- the run

void TfrmFaultLoc::SetBusy(bool Busy) {
  // Locks what a run was started with, so that the window goes on showing the values used. The
  // Cancel button is not in the list: closing the window is how a run is stopped.
  for (QWidget* w : std::initializer_list<QWidget*>{
           btnExecFaultLoc, edLocExeName, edRecFileName, chkBoxForceWinTime, chkBoxForceNumPeriods, chkBoxForceTF,
           chkBoxForceTH, chkBoxForceFN, edWinTime, edNumPeriods, edFN, edTfDate, edThDate, edTFTime, edThTime,
           chbOdwrocPrady, cbLineName, btnSelectLineFileName, lineParams, autoDetectChnl})
    w->setEnabled(!Busy);
  for (int r = 0; r < frRoleCount; ++r) {
    RoleEdits[r]->setEnabled(!Busy);
    RoleBoxes[r]->setEnabled(!Busy);
  }
  UpdateLineActions();
}

// Checks the window's values, clears the previous run's output copy and starts the locator without
// waiting for it. A false result means nothing was started or the start failed at once; otherwise
// the outcome arrives in ProcessFinished.
bool TfrmFaultLoc::ExecFaultLoc() {
  if (Running()) return false;
  FExitCode = 0;
  dbgMemo->clear();
  rptMemo->clear();
  Rpt2Memo->clear();
  FRunErrors.clear();
  auto fail = [&](const std::string& text) {
    DialogService().MessageDlg(text, Txt("ERROR"), mtError, mbOK);
    return false;
  };
  // What the window shows is what gets checked and run.
  std::string err;
  if (!CollectSettings(err)) return fail(err);

  TLocatorRunInput in;
  in.LineChosen = !cbLineName->currentText().trimmed().isEmpty();
  in.RecordingNamed = !FRec->FileName.empty();
  in.RecordingHasSamples = FRec->BufSize() > 0;
  // The first six roles, the phase currents and voltages, are handed to the check. I0 and U0 are
  // left out, as they may be blank.
  for (int r = 0; r < 6; ++r) {
    QComboBox* box = RoleBoxes[r];
    int at = box->findText(box->currentText());
    // The shown text decides when it matches an entry, because typed text does not move the box's
    // index. Otherwise the index itself is passed on.
    in.Channels[static_cast<size_t>(r)] = at >= 0 ? at : box->currentIndex();
  }
  in.Settings = FSettings;
  in.RecordingStart = RecordingStart();
  in.RecordingEnd = RecordingEnd();
  in.WinTimeCaption = FromQ(chkBoxForceWinTime->text());
  in.NumPeriodsCaption = FromQ(chkBoxForceNumPeriods->text());
  in.FnCaption = FromQ(chkBoxForceFN->text());
  std::vector<std::string> errors = CheckLocatorRun(in);
  if (errors.empty()) {
    // The locator reads the line file from the disk; the page is only checked here.
    TLineObj check;
    std::string lineErrors = ControlsToLine(check);
    // Both checks end in one list, but the page is read only after the settings have passed, so
    // the user sees the errors of the first group before those of the line.
    if (!lineErrors.empty()) errors.push_back(lineErrors);
  }
  if (!errors.empty()) {
    std::string text;
    for (const std::string& e : errors) text += (text.empty() ? "" : "\r\n") + e;
    return fail(text);
  }

  TLocatorOptions o;
  o.InvertCurrents = chbOdwrocPrady->isChecked();
  o.ForceTF = FSettings.ForceTF;
  o.TF = FSettings.TF;
  o.ForceTH = FSettings.ForceTH;
  o.TH = FSettings.TH;
  o.LineFile = FSettings.LineName;
  // The options are built twice from the same values: as one text for the command page and as a
  // list for the process. A change to one has to be matched in the other, or the page shows a
  // command that was not run.
  const bool automatic = IsAutomaticRun(FSettings);
  const std::string program = edLocExeName->Text();
  FRunRecording = WithExt(Unquoted(FromQ(edRecFileName->text())), ".dat");
  // With an empty field the recording already loaded is the one to be located.
  if (FRunRecording.empty()) FRunRecording = WithExt(FRec->FileName, ".dat");
  const TLocatorFiles files = LocatorFilesOf(FRunRecording);
  // An earlier run's copy is never shown beside this run: the window goes back to the
  // recording itself, and the copy goes from wherever it is.
  if (FRec->FileName == files.ShownCopy || FRec->FileName == files.Copy) LoadRecording(FRunRecording, false);
  // A copy that cannot be removed ends the attempt: LoadResultsAfterRun judges by existence alone
  // and would take the old copy for this run's output.
  if (std::string removeError; !RemoveLocatorCopies(files, removeError)) return fail(removeError);
  const std::string options = BuildLocatorOptions(automatic, o);
  dbgMemo->appendPlainText(ToQ(program + " " + program + " " + options + " \"" + FRunRecording + "\""));

  FProcess = new QProcess(this);
  FProcess->setProgram(ToQ(program));
  QStringList args;
  // Arguments go over as a list, so a path with spaces arrives as one argument without quoting.
  for (const std::string& a : LocatorArguments(automatic, o, FRunRecording)) args << ToQ(a);
  FProcess->setArguments(args);
  // The locator runs in the recording's folder, so relative names it uses refer to the files
  // there.
  FProcess->setWorkingDirectory(ToQ(fs::path(FRunRecording).parent_path().string()));
  // The report in the window's language, whatever the desktop's.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const std::string language = LanguageList().ActivLanguge();
  environment.insert("CORVANTA_LANGUAGE", ToQ(language.empty() ? TLanguageList::GetDefaultLanguage() : language));
  FProcess->setProcessEnvironment(environment);
  // Error output is merged into normal output, so the command page gets both through one stream.
  FProcess->setProcessChannelMode(QProcess::MergedChannels);
  connect(FProcess, &QProcess::readyRead, this, [this] { ProcessOutput(); });
  connect(FProcess, &QProcess::finished, this, [this](int code, QProcess::ExitStatus kind) { ProcessFinished(code, kind); });
  connect(FProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
    // When a program cannot be started, Qt reports this error and sends no finished signal, so the
    // end is handled here. A crash later on sends both, which is why other errors are ignored.
    if (e == QProcess::FailedToStart) ProcessFinished(-1, QProcess::CrashExit);
  });
  // The controls are locked before the start, because a failed start may be reported from within
  // start(). ProcessFinished then unlocks them and clears FProcess, and the return value below
  // tells the caller.
  SetBusy(true);
  FProcess->start();
  return FProcess != nullptr;
}

void TfrmFaultLoc::ProcessOutput() {
  if (!FProcess) return;
  // Takes complete lines and leaves a partial one in the buffer. A letter of several bytes is
  // therefore not decoded in halves; ProcessFinished collects a last line without a line end.
  while (FProcess->canReadLine()) {
    QByteArray line = FProcess->readLine();
    while (!line.isEmpty() && (line.endsWith('\n') || line.endsWith('\r'))) line.chop(1);
    dbgMemo->appendPlainText(ToQ(LocatorConsoleText(line.toStdString())));
  }
}

void TfrmFaultLoc::ProcessFinished(int Status, QProcess::ExitStatus Kind) {
  // FProcess is cleared further down, so a second report of the same end finds nothing to do.
  if (!FProcess) return;
  QProcess* p = FProcess;
  if (p->bytesAvailable()) {
    QByteArray rest = p->readAll();
    if (!rest.isEmpty()) dbgMemo->appendPlainText(ToQ(LocatorConsoleText(rest.toStdString())));
  }
  // The exit code means something after a normal end. A crash or a failed start is given the code
  // kLocatorNotRun instead.
  FExitCode = Kind == QProcess::NormalExit ? LocatorExitCode(Status) : kLocatorNotRun;
  if (Kind != QProcess::NormalExit) {
    FRunErrors = Txt("ERROR") + " " + FromQ(p->errorString());
    AddReportLine(FRunErrors);
  }
  dbgMemo->appendPlainText(ToQ("ExitCode: " + std::to_string(FExitCode)));
  // Cleared before the results are loaded, because a message shown there runs the event loop and
  // the run must already count as over. The object is deleted later, since this code is running
  // inside one of its own signals.
  FProcess = nullptr;
  p->deleteLater();
  LoadResultsAfterRun();
  SetBusy(false);
}

void TfrmFaultLoc::LoadResultsAfterRun() {
  const TLocatorFiles files = LocatorFilesOf(FRunRecording);
  // Noted before anything else is read; the copy itself is opened at the end, after the reports
  // and the settings.
  const bool copyExists = Exists(files.Copy);
  const bool ok = FExitCode >= 0;
  std::string errors = FRunErrors;
  FResults = TLocResults();
  try {
    std::string err;
    // The result file is read even after a failed run, as the locator may have left its own
    // explanation there. Problems with reading are added to the run's errors.
    if (!LoadLocResultsFromFile(files.Results, FResults, err)) errors += (errors.empty() ? "" : "\r\n") + err;
  } catch (const std::exception& e) {
    errors += (errors.empty() ? "" : "\r\n") + FormatText(Txt("LOAD_OUTFILE_FAILED_S"), {files.Results}) + ": " + e.what();
  }
  // The exit code of the process replaces the RET_CODE read from the file, so the two cannot
  // disagree.
  FResults.RetCode = FExitCode;
  // A negative code stops here with a message: no report is shown, the settings are not stored and
  // the recording on the chart stays.
  if (!ok) {
    if (FResults.RetText.empty()) FResults.RetText = errors.substr(0, 255);
    DialogService().MessageDlg(errors, Txt("ERROR"), mtError, mbOK);
    return;
  }
  auto show = [](QPlainTextEdit* memo, const std::string& path) {
    std::string text, err;
    // A report that cannot be read leaves its page as it is, so messages added during the run are
    // still there.
    if (LoadFileToStr(path, text, err)) memo->setPlainText(ToQ(Cp1250ToUtf8(text)));
  };
  show(rptMemo, files.Report);
  show(Rpt2Memo, files.Log);
  pgProcess->setCurrentWidget(rptMemo);
  // The options are stored after a run that gave a result. If writing fails, the report page gets
  // a line and the results are still shown.
  if (!FSettings.IniFileName.empty()) {
    try {
      TMemIniFile ini(FSettings.IniFileName);
      WriteFaultLocCfg(ini, FSettings);
      ini.UpdateFile();
    } catch (const std::exception& e) {
      AddReportLine(Txt("ERROR") + " " + e.what());
    }
  }
  if (copyExists) {
    // Beside the recording the copy would list as one more recording of the device.
    std::string moveError;
    const bool aside = MoveLocatorCopyAside(files, moveError);
    if (!aside) AddReportLine(Txt("ERROR") + " " + moveError);
    // The file is opened from wherever it ended up: a failed move costs a line in the report, not
    // the view of the result.
    const std::string copy = aside ? files.ShownCopy : files.Copy;
    if (!LoadRecording(copy, false))
      DialogService().MessageDlg(FormatText(Txt("FILE_NOT_EXISTS_S"), {copy}),
                                 Txt("RECORDING_OPEN_FAILED"), mtError, mbOK);
    else
      PlaceMarkersFromResults();
  }
}

// Ends a run without loading its results. The signals are cut before the kill, so ProcessFinished
// is not called for it, and the wait of up to five seconds lets the process end before its object
// is deleted. Without a run it does nothing, so the several ways of closing the window may each
// call it.
void TfrmFaultLoc::StopLocator() {
  if (!FProcess) return;
  QProcess* p = FProcess;
  FProcess = nullptr;  // its end is not a run's end any more
  p->disconnect(this);
  p->kill();
  p->waitForFinished(5000);
  delete p;
}

// ---------------------------------------------------------------- window

QRect FaultLocPlacement(QSize Size, const QRect& Owner, const QRect& Screen) {
  // The size is cut to the screen first, which also keeps the upper limit of the clamps below from
  // falling under the lower one.
  const QSize size = Size.boundedTo(Screen.size());
  const QPoint centre = Owner.isEmpty() ? Screen.center() : Owner.center();
  QRect r(QPoint(0, 0), size);
  r.moveCenter(centre);
  // QRect's right() is the last column inside, hence the + 1. On a screen from 0 to 1919 a window
  // 1000 wide can start at 920 at most, so one centred on an owner near the right edge is moved
  // back to 920.
  r.moveLeft(std::clamp(r.left(), Screen.left(), Screen.right() + 1 - size.width()));
  r.moveTop(std::clamp(r.top(), Screen.top(), Screen.bottom() + 1 - size.height()));
  return r;
}

void TfrmFaultLoc::PlaceOverOwner() {
  // Qt alone pushes a window larger than the screen to its top edge.
  const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
  const QScreen* screen = owner ? owner->screen() : this->screen();
  if (!screen) return;
  const QRect free = screen->availableGeometry();
  // Most of the screen: the chart beside the options needs the room to show its traces.
  resize(size().expandedTo(QSize(free.width() * 9 / 10, free.height() * 9 / 10)));
  // The frame is not known before the first showing: room for a title bar is kept.
  const QMargins frame = frameGeometry().size() == size() ? QMargins(0, 32, 0, 0)
                                                           : QMargins(geometry().left() - frameGeometry().left(),
                                                                      geometry().top() - frameGeometry().top(),
                                                                      frameGeometry().right() - geometry().right(),
                                                                      frameGeometry().bottom() - geometry().bottom());
  const QRect outer = FaultLocPlacement(size().grownBy(frame), owner ? owner->frameGeometry() : QRect(), free);
  const QRect inner = outer.marginsRemoved(frame);
  // resize takes the size without the frame, while move places the frame's corner. That is why one
  // uses the inner rectangle and the other the outer.
  resize(inner.size());
  move(outer.topLeft());
}

bool TfrmFaultLoc::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Chart && Event->type() == QEvent::Resize) {
    // Labels take no more than a quarter of the chart beside the options: the traces and
    // the time axis keep the rest.
    const double quarterMm = Chart->width() / 4.0 * 25.4 / std::max(1, Chart->logicalDpiX());
    // A chart 400 pixels wide at 96 dpi gives 100 pixels, about 26.5 mm. At 960 pixels the quarter
    // would be 63.5 mm and is held at 60.
    Chart->SetTextBoxRealWidth(std::clamp(quarterMm, 10.0, 60.0));
  }
  // The event is passed on, so the chart still carries out its own resizing.
  return QDialog::eventFilter(Watched, Event);
}

void TfrmFaultLoc::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // A window hidden and shown again keeps its place, recording and edits; the loading below
  // belongs to the first showing.
  if (FShown) return;
  FShown = true;
  PlaceOverOwner();
  Pages->setCurrentIndex(0);
  pgProcess->setCurrentIndex(0);
  if (!FSettings.IniFileName.empty()) {
    // The program comes from the program settings: a settings file beside a recording
    // must not choose what runs.
    const std::string exe = FSettings.ExeName;
    const bool visible = FSettings.LocExeVisible;
    try {
      // Reading resets the options to their defaults before taking the file's keys. If the file
      // cannot be opened, the settings given to ApplySettings remain.
      ReadFaultLocCfg(TMemIniFile(FSettings.IniFileName), FSettings);
    } catch (const std::exception&) {
    }
    FSettings.ExeName = exe;
    FSettings.LocExeVisible = visible;
  }
  // The recording comes before the line: the search for a line file beside it needs the loaded
  // name, and the line's channel numbers are matched against the channels just listed.
  LoadRecording(FromQ(edRecFileName->text()), true);
  // No line chosen in the settings: the line beside the recording, as the locator takes it.
  const std::string beside = FSettings.LineName.empty() ? LineFileBeside(FRec->FileName) : std::string();
  SelectLine(beside.empty() ? FSettings.LineName : beside);
  // The options may have been read again above, so the controls are filled from them once more,
  // after the line has been settled.
  RefreshFromSettings();
}

void TfrmFaultLoc::closeEvent(QCloseEvent* Event) {
  StopLocator();
  QDialog::closeEvent(Event);
}

// Accepting and rejecting both pass through here. The controls are read a last time because
// ShowFaultLocDialog takes the line's name from the settings after the window has closed; a bad
// field is noted in the report and does not keep the window open.
void TfrmFaultLoc::done(int Result) {
  StopLocator();
  std::string err;
  if (!CollectSettings(err)) AddReportLine(err);
  // The binding and the plots go while the recording they were filled from still exists.
  FBinding.reset();
  Chart->Plots().Clear();
  QDialog::done(Result);
}

namespace {
TFaultLocLineMemory& LineMemory() {
  // A static inside the function is created at its first use, so a caller during program start
  // does not depend on the order in which globals are set up.
  static TFaultLocLineMemory memory;
  return memory;
}
}  // namespace

// One function is held at a time: a new one replaces the old, and an empty one switches the
// remembering off.
void SetFaultLocLineMemory(TFaultLocLineMemory Memory) { LineMemory() = std::move(Memory); }

bool ShowFaultLocDialog(const TFaultLocCfg& Settings, QWidget* Parent) {
  TfrmFaultLoc form(Parent);
  form.ApplySettings(Settings);
  const bool accepted = DialogService().ShowModal(form) == QDialog::Accepted;
  // The line chosen is the one the next opening starts with.
  if (LineMemory() && !form.Settings().LineName.empty()) LineMemory()(form.Settings().LineName);
  return accepted;
}

}  // namespace corvanta
