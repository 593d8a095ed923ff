/*
 * Drives the main window of an editor for language files: a tree of phrase groups, a grid of the
 * chosen group's phrases and a message pane. LoadFile replaces the model FCfg, which this window
 * owns; tree and grid only point into it, so they are emptied before the model goes. A choice in
 * the tree leads to ShowGroup, which collects rows and counts, and an edited cell comes back
 * through GridSetEditText. FFilling blocks the handlers that such changes would otherwise
 * re-enter. InitTranslator must run before a window is made, since the captions come from the
 * texts it registers.
 */
#include "MainForm.h"

#include <algorithm>
#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "AccessibleNames.h"
#include "DialogService.h"
#include "Exception.h"
#include "ExtMemo.h"
#include "FormatText.h"
#include "GuiConvert.h"
#include "InputFaults.h"
#include "HelpTopics.h"
#include "HelpWindow.h"
#include "LangLoadProgress.h"
#include "Language.h"
#include "LongText.h"
#include "ModulePath.h"
#include "ModuleVersions.h"
#include "PaneMarkup.h"
#include "VkAboutForm.h"
#include "XObject.h"

namespace corvanta {

namespace fs = std::filesystem;

namespace {
constexpr const char* kCaption = "VkTranslator";
constexpr const char* kSettingsName = "VkTranslator.ini";
// Each column's width is measured on this many of its longest texts: in the grid's
// fixed-pitch font the widest texts are among the longest, and measuring every cell of
// a large file would cost more than loading it.
constexpr size_t kMeasured = 8;
// The dictionary group InitTranslator registers this window's texts under; T and TQ look up only
// here, so a key used through them must be in that registration.
constexpr std::string_view kGroup = "VkTranslatorMain";

std::string T(std::string_view Key) { return LangText(kGroup, Key); }
QString TQ(std::string_view Key) { return ToQ(T(Key)); }

// With HOME unset the current folder stands in, so the settings path can still be built.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home ? home : ".";
}

}  // namespace

// ---- import mode ---------------------------------------------------------------------

TImportModeForm::TImportModeForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName("ImportModeForm");
  setWindowTitle(TQ("TXT_ImportFrazAct"));
  auto* box = new QVBoxLayout(this);
  TextOnly = new QRadioButton(TQ("TXT_ImportByText"), this);
  GroupCheckBox = new QRadioButton(TQ("TXT_ImportByGroup"), this);
  GroupCheckBox->setObjectName("GroupCheckBox");
  // Despite its name this is a radio button, exclusive with TextOnly as both have one parent.
  // Checked at first, so accepting at once limits an import to groups of the same name; Import
  // reads it after the dialog has closed.
  GroupCheckBox->setChecked(true);
  box->addWidget(TextOnly);
  box->addWidget(GroupCheckBox);
  auto* buttons = new QHBoxLayout;
  OkButton = new QPushButton(TQ("TXT_Ok"), this);
  CancelButton = new QPushButton(TQ("TXT_Cancel"), this);
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addStretch(1);
  buttons->addWidget(OkButton);
  buttons->addWidget(CancelButton);
  box->addLayout(buttons);
}

// ---- window placement ----------------------------------------------------------------

void WriteFormPos(QWidget& Form, TMemIniFile& Ini, const std::string& Section) {
  // WinState is 1 for minimized, 2 for maximized and 0 for a normal window. Minimized is tested
  // first, so a window with both flags is stored as 1.
  const Qt::WindowStates s = Form.windowState();
  const int state = s & Qt::WindowMinimized ? 1 : s & Qt::WindowMaximized ? 2 : 0;
  Ini.WriteInteger(Section, "WinState", state);
  // A minimized or maximized window leaves the stored size and position untouched: the ini keeps
  // those of the last normal state, which ReadFormPos sets before it applies the state.
  if (state != 0) return;
  Ini.WriteInteger(Section, "Width", Form.width());
  Ini.WriteInteger(Section, "Height", Form.height());
  Ini.WriteInteger(Section, "Top", Form.y());
  Ini.WriteInteger(Section, "Left", Form.x());
}

// A key missing from the ini leaves the form's present value, so a first start keeps the size the
// constructor gave. The normal size and place are set before the state, so that a window opened
// maximized has something to go back to.
void ReadFormPos(QWidget& Form, const TMemIniFile& Ini, const std::string& Section) {
  Form.resize(Ini.ReadInteger(Section, "Width", Form.width()), Ini.ReadInteger(Section, "Height", Form.height()));
  Form.move(Ini.ReadInteger(Section, "Left", Form.x()), Ini.ReadInteger(Section, "Top", Form.y()));
  const int state = Ini.ReadInteger(Section, "WinState", 0);
  if (state == 1) Form.setWindowState(Qt::WindowMinimized);
  else if (state == 2) Form.setWindowState(Qt::WindowMaximized);
}

// ---- the main window -----------------------------------------------------------------

TMainForm::TMainForm(QWidget* Parent, std::string FirstStartLanguage)
    : QMainWindow(Parent),
      FFirstStartLanguage(FirstStartLanguage.empty() ? TLanguageList::GetDefaultLanguage()
                                                     : std::move(FirstStartLanguage)) {
  setObjectName("MainForm");
  setWindowTitle(kCaption);
  resize(900, 600);
  AddHelpKey(*this, hcTranslator);

  TreeView = new TGroupTree;
  TreeView->setObjectName("TreeView");
  TreeView->setHeaderHidden(true);
  TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // One height for every row: a file of many groups is laid out without measuring each.
  TreeView->setUniformRowHeights(true);

  Grid = new TPhraseGrid;
  Grid->setObjectName("Grid");
  Grid->setItemDelegate(new TLongTextDelegate(Grid));
  Grid->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Grid->verticalHeader()->hide();
  // One fixed row height from the font, so no row has to be measured for its height.
  Grid->verticalHeader()->setDefaultSectionSize(QFontMetrics(Grid->font()).height() + 6);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setSelectionBehavior(QAbstractItemView::SelectItems);
  Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  // The translation column takes the room the others leave (FitColumns).
  Grid->horizontalHeader()->setStretchLastSection(false);

  ExtMemo = new TExtMemo;
  ExtMemo->SetLogging(false);

  MainSpliter = new QSplitter(Qt::Horizontal);
  MainSpliter->setObjectName("MainSpliter");
  MainSpliter->addWidget(TreeView);
  MainSpliter->addWidget(Grid);
  MainSpliter->setStretchFactor(1, 1);
  BottomSpliter = new QSplitter(Qt::Vertical);
  BottomSpliter->setObjectName("BottomSpliter");
  BottomSpliter->addWidget(MainSpliter);
  BottomSpliter->addWidget(ExtMemo);
  BottomSpliter->setStretchFactor(0, 1);
  BottomSpliter->setSizes({440, 120});
  // Starting sizes only: ReadSettings shares out the sums of these pairs anew from the stored tree
  // width and pane height.
  MainSpliter->setSizes({220, 680});
  setCentralWidget(BottomSpliter);

  StatusBar1 = new QStatusBar;
  StatusBar1->setObjectName("StatusBar1");
  setStatusBar(StatusBar1);
  // A permanent label: a menu's status tips replace the bar's passing message, not it.
  CountsLabel = new QLabel;
  CountsLabel->setObjectName("CountsLabel");
  StatusBar1->addWidget(CountsLabel, 1);

  // The actions come first because BuildMenus puts them into the menus and the tool bar. Both
  // leave the captions empty until Retranslate.
  BuildActions();
  BuildMenus();

  connect(TreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& Node) { ShowGroup(Node); });
  Grid->Model().OnEdit = [this](int Row, const QString& Text) { GridSetEditText(Row, Text); };
  // Only the translation column takes the cursor.
  connect(Grid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& Current) {
    // Moving the cursor raises this signal again, now with column 4, and the test ends the round.
    // An invalid index, as when the grid is emptied, is left alone.
    if (Current.isValid() && Current.column() != 4) Grid->setCurrentCell(Current.row(), 4);
  });
  // The pane and its button follow each other both ways. It does not run in circles, because
  // setChecked gives no toggled signal when the state is already the same.
  ExtMemo->OnVisChange = [this](TExtMemo&, bool Visible) { ExMemoBtn->setChecked(Visible); };

  // Settings are read after the signals are connected, since the stored switches take effect
  // through their toggled handlers, and before the language is set, since FLanguage comes from
  // them.
  ReadSettings();
  // The language stored with the settings; a language chosen later retitles everything.
  LanguageList().SelectLangProc = [this](TLanguageList& List) {
    // The language now active is noted here so that WriteSettings stores the user's choice,
    // whichever way it was made.
    FLanguage = List.ActivLanguge();
    Retranslate();
  };
  LanguageList().InitLanguages(ProgramFileName());
  LanguageList().FSetActivLanguge(FLanguage);  // retranslates
  UpdateActions();
}

TMainForm::~TMainForm() {
  // The callback holds this window's address, so it must be gone before the window is; a language
  // chosen later would otherwise call into a destroyed object.
  LanguageList().SelectLangProc = nullptr;
  // An editor still open commits when the window closes, after the model is gone.
  Grid->Model().OnEdit = nullptr;
  Grid->Model().SetRows({});
  TreeView->Model().SetCfg(nullptr);
  // A window that was closed has already written its settings in closeEvent; this serves one
  // destroyed without being closed.
  if (!FSettingsWritten) WriteSettings();
}

// Makes each action without a text and notes its caption and hint keys in FActionTexts, from which
// Retranslate fills them in at each change of language. An action made outside this helper would
// get no caption.
void TMainForm::BuildActions() {
  auto make = [this](const char* Name, const char* Caption, const char* Hint, QKeySequence Key,
                     QStyle::StandardPixmap Icon, bool Checkable = false) {
    auto* a = new QAction(style()->standardIcon(Icon), QString(), this);
    a->setObjectName(Name);
    a->setShortcut(Key);
    a->setCheckable(Checkable);
    // Added to the window itself, so that the shortcut does not depend on the action being in a
    // menu or on the tool bar.
    addAction(a);
    FActionTexts.push_back({a, Caption, Hint});
    return a;
  };
  ExMemoBtn = make("ExMemoBtn", "TXT_ExMemoBtn", "TXT_ExMemoBtn", {}, QStyle::SP_FileDialogDetailedView, true);
  // Set before the toggled signal is connected below, so it only matches the button to the pane
  // and does not call setVisible.
  ExMemoBtn->setChecked(true);
  FileOpenAct = make("FileOpenAct", "TXT_FileOpenAct", "TXT_FileOpenAct", QKeySequence::Open, QStyle::SP_DialogOpenButton);
  SaveAct = make("SaveAct", "TXT_SaveAct", "TXT_SaveAct", QKeySequence::Save, QStyle::SP_DialogSaveButton);
  FileSaveAs = make("FileSaveAs", "TXT_FileSaveAs", "TXT_FileSaveAs", {}, QStyle::SP_DriveFDIcon);
  ImportFrazAct = make("ImportFrazAct", "TXT_ImportFrazAct", "TXT_ImportFrazAct", {}, QStyle::SP_ArrowDown);
  ChangeModeAct = make("ChangeModeAct", "TXT_ChangeModeAct", "TXT_ChangeModeAct", QKeySequence(Qt::Key_F5),
                       QStyle::SP_FileDialogListView, true);
  AutoReplaceModeAct = make("AutoReplaceModeAct", "TXT_AutoReplaceModeAct", "TXT_AutoReplaceModeAct",
                            QKeySequence(Qt::Key_F6), QStyle::SP_BrowserReload, true);
  ForceChgAct = make("ForceChgAct", "TXT_ForceChgAct", "TXT_ForceChgHint", QKeySequence(Qt::Key_F7),
                     QStyle::SP_MessageBoxWarning, true);
  FindAct = make("FindAct", "TXT_FindAct", "TXT_FindAct", QKeySequence::Find, QStyle::SP_FileDialogContentsView);
  FindAgainAct = make("FindAgainAct", "TXT_FindAgainAct", "TXT_FindAgainAct", QKeySequence(Qt::Key_F3),
                      QStyle::SP_ArrowForward);
  ExitItem = make("ExitItem", "TXT_ExitItem", "TXT_ExitItem", {}, QStyle::SP_DialogCloseButton);
  AboutItem = make("Oprogramie1", "TXT_AboutItem", "TXT_AboutItem", {}, QStyle::SP_MessageBoxInformation);

  connect(ExMemoBtn, &QAction::toggled, this, [this](bool On) { ExtMemo->setVisible(On); });
  connect(FileOpenAct, &QAction::triggered, this, [this] {
    TFileDialogRequest r;
    r.Filter = T("TXT_Filter");
    r.DefaultExt = "lng";
    r.FileName = FFileName;
    if (DialogService().OpenFile(r) && !r.FileName.empty()) LoadFile(r.FileName);
  });
  connect(SaveAct, &QAction::triggered, this, [this] {
    if (FCfg && FModified) SaveFile(FFileName);
  });
  connect(FileSaveAs, &QAction::triggered, this, [this] { SaveAs(); });
  connect(ImportFrazAct, &QAction::triggered, this, [this] { Import(); });
  connect(ChangeModeAct, &QAction::toggled, this, [this](bool On) {
    // The filter is applied while rows are gathered, so the current group is gathered again. The
    // other two switches are only read at the next edit or import and need no refresh.
    FFilterOn = On;
    ShowGroup(TreeView->currentIndex());
  });
  connect(AutoReplaceModeAct, &QAction::toggled, this, [this](bool On) { FAutoReplace = On; });
  connect(ForceChgAct, &QAction::toggled, this, [this](bool On) { FForceChg = On; });
  connect(FindAct, &QAction::triggered, this, [this] { Find(); });
  connect(FindAgainAct, &QAction::triggered, this, [this] { FindAgain(); });
  connect(ExitItem, &QAction::triggered, this, [this] { close(); });
  connect(AboutItem, &QAction::triggered, this, [this] { ShowAbout(); });
}

void TMainForm::BuildMenus() {
  FileMenu = menuBar()->addMenu(QString());
  FileMenu->setObjectName("PlikMenu");
  for (QAction* a : {FileOpenAct, SaveAct, FileSaveAs, ImportFrazAct}) FileMenu->addAction(a);
  FileMenu->addSeparator();
  FileMenu->addAction(ExitItem);
  OptionsMenu = menuBar()->addMenu(QString());
  OptionsMenu->setObjectName("OpcjeMenu");
  for (QAction* a : {ChangeModeAct, AutoReplaceModeAct, ForceChgAct}) OptionsMenu->addAction(a);
  OptionsMenu->addSeparator();
  OptionsMenu->addAction(FindAct);
  OptionsMenu->addAction(FindAgainAct);
  OptionsMenu->addSeparator();
  LanguageMenu = OptionsMenu->addMenu(QString());
  LanguageMenu->setObjectName("LanguageMenu");
  // Filled when the parent menu opens, not the submenu: FillLanguageMenu also disables the
  // submenu's entry when there are no languages, and that has to be settled before the entry is
  // seen.
  connect(OptionsMenu, &QMenu::aboutToShow, this, [this] { FillLanguageMenu(); });
  HelpMenu = menuBar()->addMenu(QString());
  HelpMenu->setObjectName("PomocMenu");
  HelpMenu->addAction(AboutItem);

  QToolBar* bar = addToolBar("ToolBar");
  bar->setObjectName("ToolBar");
  bar->setMovable(false);
  bar->addAction(ExMemoBtn);
  // The open button drops down the recent files.
  ReOpenMenu = new QMenu(this);
  ReOpenMenu->setObjectName("ReOpenMenu");
  connect(ReOpenMenu, &QMenu::aboutToShow, this, [this] { FillReopenMenu(); });
  auto* open = new QToolButton(bar);
  open->setObjectName("OpenButton");
  open->setDefaultAction(FileOpenAct);
  open->setMenu(ReOpenMenu);
  open->setPopupMode(QToolButton::MenuButtonPopup);
  bar->addWidget(open);
  for (QAction* a : {SaveAct, FileSaveAs, ImportFrazAct, FindAct, FindAgainAct}) bar->addAction(a);
  bar->addSeparator();
  for (QAction* a : {ChangeModeAct, AutoReplaceModeAct, ForceChgAct}) bar->addAction(a);
}

void TMainForm::FillReopenMenu() {
  ReOpenMenu->clear();
  for (const TReopenList::MenuEntry& e : FReopen.MenuEntries()) {
    QString caption = ToQ(e.Caption);
    // A menu reads a single & as the mark of a shortcut letter and would drop it from a file name:
    // "a&b.lng" must be given as "a&&b.lng" to show as it is.
    caption.replace("&", "&&");
    QAction* a = ReOpenMenu->addAction(caption);
    // The name is copied into the handler because LoadFile adds to the same recent list while
    // still using the name it was given.
    const std::string name = FReopen.Item(e.Tag).FileName;
    connect(a, &QAction::triggered, this, [this, name] { LoadFile(name); });
  }
}

void TMainForm::FillLanguageMenu() {
  LanguageMenu->clear();
  const std::vector<TLanguageMenuEntry> entries = LanguageList().MenuEntries();
  for (const TLanguageMenuEntry& e : entries) {
    QAction* a = LanguageMenu->addAction(ToQ(e.Caption));
    a->setCheckable(true);
    a->setChecked(e.Checked);
    const int tag = e.Tag;
    connect(a, &QAction::triggered, this, [tag] { LanguageList().OnClickMenuItemProc(tag); });
  }
  // An empty submenu is greyed instead of opening with nothing in it.
  LanguageMenu->menuAction()->setEnabled(!entries.empty());
}

// Sets each text that depends on the language. It runs from the constructor through SelectLangProc
// and again whenever another language is chosen, so a new caption belongs here and not where its
// widget is made.
void TMainForm::Retranslate() {
  for (const TActionText& t : FActionTexts) {
    t.Action->setText(TQ(t.Caption));
    t.Action->setToolTip(TQ(t.Hint));
  }
  FileMenu->setTitle(TQ("TXT_PlikMenu"));
  OptionsMenu->setTitle(TQ("TXT_OpcjeMenu"));
  HelpMenu->setTitle(TQ("TXT_PomocMenu"));
  LanguageMenu->setTitle(TQ("TXT_LanguageMenu"));
  // One text holds the five column titles, separated by blanks, so no title can contain a blank
  // itself. A translation with fewer words leaves the last columns untitled; extra words are
  // ignored.
  const QStringList headers = TQ("TXT_GridHeader").split(' ', Qt::SkipEmptyParts);
  for (int c = 0; c < Grid->columnCount(); ++c)
    Grid->horizontalHeaderItem(c)->setText(c < headers.size() ? headers[c] : QString());
  // With a file open the title is the file's name, which no language changes.
  if (FFileName.empty()) setWindowTitle(kCaption);
  // The tree, the table and the pane named for a screen reader.
  SetAccessibleLabel(*TreeView, TQ("TXT_A11Y_GROUPS"));
  SetAccessibleLabel(*Grid, TQ("TXT_A11Y_PHRASES"));
  SetAccessibleLabel(*ExtMemo->TextBox(), TQ("TXT_ExMemoBtn"));
  // The titles take part in the column widths and the counts line is a translated text, so both
  // are made again.
  ShowGroup(TreeView->currentIndex());
}

std::string TMainForm::SettingsFileName() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // XDG_CONFIG_HOME counts only when it is set and not empty; otherwise .config in the home folder
  // is used. Errors in making the folder are passed over here, and reading then falls back to the
  // defaults.
  const std::string folder = (xdg && *xdg ? std::string(xdg) : HomeFolder() + "/.config") + "/Vorntek";
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string name = folder + "/" + kSettingsName;
  // A failed copy leaves the defaults; copy_options::none never replaces a file.
  if (!fs::exists(name, ec)) fs::copy_file(ModulePath() + "/" + kSettingsName, name, fs::copy_options::none, ec);
  return name;
}

void TMainForm::ReadSettings() {
  TExtIniFile ini(SettingsFileName());
  FReopen.LoadFromIni(ini, "ReOpen");
  QList<int> tree = MainSpliter->sizes();
  const int treeWidth = ini.ReadInteger("Main", "Tree_width", tree[0]);
  // The stored tree width is taken from the splitter's present total and the grid gets the rest,
  // at least 100. With sizes 220 and 680, a stored 300 leaves 600 for the grid, and a stored 850
  // would leave 50, so 100 is asked for.
  MainSpliter->setSizes({treeWidth, std::max(100, tree[0] + tree[1] - treeWidth)});
  QList<int> bottom = BottomSpliter->sizes();
  const int paneHeight = ini.ReadInteger("Main", "ExtMem_Height", bottom[1]);
  BottomSpliter->setSizes({std::max(100, bottom[0] + bottom[1] - paneHeight), paneHeight});
  ReadFormPos(*this, ini, "MainForm");
  // A stored true checks the action, and its toggled handler sets FFilterOn, FAutoReplace or
  // FForceChg; the flags are not assigned here. At this time no file is open, so the filter's
  // ShowGroup just empties the grid.
  ChangeModeAct->setChecked(ini.ReadBool("Main", "FilterOn", false));
  AutoReplaceModeAct->setChecked(ini.ReadBool("Main", "AutoReplace", false));
  ForceChgAct->setChecked(ini.ReadBool("Main", "ForceChg", false));
  // FFirstStartLanguage counts only while the ini names no language; once settings have been
  // written, the stored one wins.
  FLanguage = ini.ReadString("Main", "Language", FFirstStartLanguage);
}

void TMainForm::WriteSettings() {
  // Set before the attempt, so that a failed write in closeEvent is not tried again by the
  // destructor.
  FSettingsWritten = true;
  try {
    TExtIniFile ini(SettingsFileName());
    FReopen.SaveToIni(ini, "ReOpen");
    ini.WriteInteger("Main", "Tree_width", MainSpliter->sizes()[0]);
    ini.WriteInteger("Main", "ExtMem_Height", BottomSpliter->sizes()[1]);
    WriteFormPos(*this, ini, "MainForm");
    ini.WriteBool("Main", "FilterOn", FFilterOn);
    ini.WriteBool("Main", "AutoReplace", FAutoReplace);
    ini.WriteBool("Main", "ForceChg", FForceChg);
    ini.WriteString("Main", "Language", FLanguage);
    ini.UpdateFile();
  } catch (const std::exception&) {
    // Settings that cannot be written are lost for this run only; the window still goes.
  }
}

void TMainForm::OpenAtStart(const std::vector<std::string>& Args) {
  // Switches ("-BuildLanguage") are no file names.
  for (const std::string& a : Args)
    if (!a.empty() && a[0] != '-') {
      // Only the first name is opened; later arguments are not looked at. The last recent file is
      // tried only when no name was given, not when the named one fails.
      LoadFile(a);
      return;
    }
  if (FReopen.Count() > 0) LoadFile(FReopen.GetLastFile());
}

void TMainForm::AddMessage(const std::string& Text) { ExtMemo->AddText(Text); }

void TMainForm::ShowError(const std::string& Text) { DialogService().MessageDlg(Text, kCaption, mtError, mbOK); }

// True when the caller may drop the present edits: there are none, they were saved, or the user
// chose to lose them. A save that fails after Yes gives false, so closing the window or loading
// another file is called off and the edits stay.
bool TMainForm::AskSave() {
  if (!FModified) return true;
  switch (DialogService().MessageDlg(T("TXT_Modified") + "\r" + T("TXT_AskSave"), kCaption, mtConfirmation,
                                     mbYesNoCancel)) {
    case mrYes: return SaveFile(FFileName);
    case mrNo: return true;
    default: return false;
  }
}

bool TMainForm::LoadFile(const std::string& Name) {
  if (!AskSave()) return false;
  std::unique_ptr<TXLangCfg> cfg;
  try {
    // The new model keeps this callback for its later messages, so it captures the window, which
    // owns the model, and nothing local to this call.
    cfg = LoadLangFileShowingProgress(this, Name, [this](const std::string& T) { AddMessage(T); });
    if (!cfg) return false;  // given up: the open file stays
  } catch (const std::exception& e) {
    // The open file, its edits and its name stay: a later save never writes them over
    // the file that failed.
    ShowError(e.what());
    return false;
  }
  // The rows and the tree's groups point into the model going now.
  Grid->Model().SetRows({});
  // Emptying the tree may change its current row; with FFilling set, the ShowGroup this triggers
  // returns at once and does not gather rows from the model about to be freed.
  FFilling = true;
  TreeView->Model().SetCfg(nullptr);
  FFilling = false;
  // The previous model is freed here, so nothing in the grid or the tree may still refer to it.
  FCfg = std::move(cfg);
  FFileName = Name;
  // Assigned directly, not through SetModified: caption and actions are brought up to date further
  // down, once the flag is final. RefuseTranslations returns true when nothing was refused, so a
  // refusal leaves the new file marked as modified.
  FModified = false;
  // A stored translation that would read other arguments or say its text at another
  // level is refused: its source text stands until it is translated again.
  if (!RefuseTranslations(*FCfg, [this](const std::string& T) { AddMessage(T); })) FModified = true;
  UpdateCaption();
  // Groups of one name are reported but do not stop the load; the file stays open and can be
  // edited.
  if (!CheckGroups(*FCfg, [this](const std::string& T) { AddMessage(T); }))
    DialogService().MessageDlg(T("TXT_FileError"), kCaption, mtError, mbOK);
  AddMessage(PaneLine(TSeverity::Normal, T("TXT_FileLanguage") + FCfg->Language));
  SayRecovery(Name);

  // The tree reads its rows from the model as it shows them; the root's rows are
  // gathered once, below, not again for the change of row.
  FFilling = true;
  TreeView->Model().SetCfg(FCfg.get());
  const QModelIndex root = TreeView->Model().Root();
  TreeView->setCurrentIndex(root);
  FFilling = false;
  ShowGroup(root);
  TreeView->expand(root);
  // The recent files hold whole paths: a start from another folder finds them.
  std::error_code ec;
  const fs::path absolute = fs::absolute(Name, ec);
  // If the whole path cannot be worked out, the name goes into the list as it was given.
  FReopen.AddFile(ec ? Name : absolute.lexically_normal().string());
  UpdateActions();
  return true;
}

// The one place where the language file itself is written. Name and modified flag change only
// after the write has succeeded, so after a failure the window still shows the old name and the
// unsaved mark, and AskSave will ask again.
bool TMainForm::SaveFile(const std::string& Name) {
  if (!FCfg) return false;
  try {
    SaveLangFile(*FCfg, Name);
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
  FFileName = Name;
  FModified = false;
  UpdateCaption();
  UpdateActions();
  return true;
}

// Writes the unsaved edits to a copy beside the normal file name handling: neither the open file
// nor FModified is touched. Nothing is written when there are no edits, so an older copy is not
// replaced by an unedited one.
void TMainForm::SaveRecovery() {
  if (!FCfg || !FModified || FFileName.empty()) return;
  try {
    FCfg->SaveToFile(RecoveryFileName(FFileName));
  } catch (const std::exception&) {
    // Ending anyway: there is no one left to tell.
  }
}

// Only tells the user that a copy exists and from when; it is not loaded. The pane is shown
// because the warning would go unseen in a hidden one.
void TMainForm::SayRecovery(const std::string& Name) {
  const QFileInfo copy(ToQ(RecoveryFileName(Name)));
  if (!copy.isFile()) return;
  const std::string when = FromQ(QLocale::system().toString(copy.lastModified(), QLocale::ShortFormat));
  AddMessage(PaneLine(TSeverity::Warning, FormatText(T("TXT_Recovery"), {when, RecoveryFileName(Name)})));
  ExtMemo->show();
}

void TMainForm::SaveAs() {
  if (!FCfg) return;
  TFileDialogRequest r;
  r.Title = T("TXT_FileSaveAs");
  r.Filter = T("TXT_Filter");
  r.DefaultExt = "lng";
  r.FileName = FFileName;
  if (DialogService().SaveFile(r) && !r.FileName.empty()) SaveFile(r.FileName);
}

// Starts a new gathering of rows. Columns 1 to 4 begin at the width of their titles and can only
// grow from there in ShowGroup; column 0, the row number, is sized by FitColumns.
void TMainForm::InitColumns() {
  const QFontMetrics m(Grid->font());
  for (int i = 1; i <= 4; ++i) FColWidths[i] = m.horizontalAdvance(Grid->horizontalHeaderItem(i)->text()) + 10;
  for (auto& longest : FLongest) longest.clear();
  FRows.clear();
  FShown = 0;
  FTotal = 0;
  FTranslated = 0;
}

// Totals are counted before the filter is asked, so the counts line describes the whole group even
// when only its untranslated phrases are listed. The row is a pointer to the item, valid as long
// as FCfg is.
void TMainForm::AddRow(TXLangItem& Item, const std::string& GroupName) {
  ++FTotal;
  const bool translated = IsTranslated(Item);
  if (translated) ++FTranslated;
  if (FFilterOn && translated) return;
  FRows.push_back(&Item);
  // The row is built when the grid shows it; here only its longest texts are noted.
  const std::string* texts[5] = {nullptr, &GroupName, nullptr, &Item.OrgText, &Item.Text};
  std::string name;
  for (int c = 1; c < 5; ++c) {
    const std::string* text = texts[c];
    if (!text) {
      name = Item.XName();
      text = &name;
    }
    // Kept longest first, each cut where the grid stops showing it.
    const size_t size = std::min(text->size(), static_cast<size_t>(kShownChars) * 4);
    std::vector<std::string>& longest = FLongest[static_cast<size_t>(c)];
    if (longest.size() == kMeasured && longest.back().size() >= size) continue;
    // Finds the first shorter text, so the list stays in falling order and an equal length goes
    // behind those already there: with sizes 9, 7 and 4, a new 7 lands before the 4. A ninth entry
    // pushes out the shortest.
    auto at = std::find_if(longest.begin(), longest.end(), [&](const std::string& s) { return s.size() < size; });
    longest.insert(at, text->substr(0, size));
    if (longest.size() > kMeasured) longest.pop_back();
  }
  ++FShown;
}

// Gathers the rows of one group, or of all groups when the node is the root. An invalid node or no
// open file gives an empty grid with zero counts. FFilling keeps signals raised by the refill from
// starting it again.
void TMainForm::ShowGroup(const QModelIndex& Node) {
  if (FFilling) return;
  FFilling = true;
  InitColumns();
  if (Node.isValid() && FCfg) {
    auto addGroup = [this](TXLangGroup& g) {
      const std::string name = g.XName();
      for (size_t i = 0; i < g.ChildCount(); ++i)
        if (TXLangItem* item = g.GetItem(i)) AddRow(*item, name);
    };
    // The root row has no group of its own, so a null here stands for the whole file.
    if (TXLangGroup* g = TreeView->Model().Group(Node)) addGroup(*g);
    else
      for (size_t i = 0; i < FCfg->ChildCount(); ++i)
        if (TXLangGroup* g = FCfg->GetItem(i)) addGroup(*g);
  }
  const QFontMetrics m(Grid->font());
  // At most eight texts in each of four columns are measured, 32 in all, however large the file
  // is.
  for (int c = 1; c <= 4; ++c)
    for (const std::string& text : FLongest[static_cast<size_t>(c)])
      FColWidths[c] = std::max(FColWidths[c], m.horizontalAdvance(ShownPart(ToQ(text))) + 10);
  Grid->Model().SetRows(std::move(FRows));
  // A vector that was moved from may hold anything, so it is emptied explicitly.
  FRows.clear();
  FitColumns();
  FFilling = false;
  ShowCounts();
}

void TMainForm::ShowCounts() {
  CountsLabel->setText(ToQ(FormatText(T("TXT_Loaded"), {std::to_string(FTotal), std::to_string(FTranslated)})));
}

// Was is the state before the change and must be taken by the caller before the text is replaced.
// Only the count is corrected: with the filter on, a phrase just translated stays in its row until
// the group is gathered again.
void TMainForm::CountTranslated(const TXLangItem& Item, bool Was) {
  const bool now = IsTranslated(Item);
  if (now == Was) return;
  FTranslated += now ? 1 : -1;
  ShowCounts();
}

void TMainForm::FitColumns() {
  // Measured on one more than the number of rows, so the column never comes out too narrow for the
  // last number.
  Grid->setColumnWidth(0, QFontMetrics(Grid->font()).horizontalAdvance(QString::number(FShown + 1)) + 16);
  for (int c = 1; c <= 3; ++c) Grid->setColumnWidth(c, FColWidths[c]);
  // A long original would push the translation off the right edge: the original gets
  // at most half of what the first columns leave, the translation the rest.
  // The room is counted without the vertical scroll bar, which a long group brings.
  const int room = Grid->maximumViewportSize().width() -
                   Grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Grid) - 2;
  const int rest = room - Grid->columnWidth(0) - FColWidths[1] - FColWidths[2];
  const QFontMetrics m(Grid->font());
  const int header3 = m.horizontalAdvance(Grid->horizontalHeaderItem(3)->text()) + 10;
  const int header4 = std::max(m.horizontalAdvance(Grid->horizontalHeaderItem(4)->text()) + 10, 120);
  // With a rest of 400, an original wanting 500 gets 200 and the translation 200; one wanting 90
  // gets 90 and leaves 310. In a narrow window the titles' widths win, and the columns together
  // may exceed the view.
  Grid->setColumnWidth(3, std::max(header3, std::min(FColWidths[3], rest / 2)));
  Grid->setColumnWidth(4, std::max(header4, rest - Grid->columnWidth(3)));
}

void TMainForm::resizeEvent(QResizeEvent* Event) {
  QMainWindow::resizeEvent(Event);
  // Uses the widths noted by the last ShowGroup, so resizing measures titles but no phrases.
  FitColumns();
}

TXLangItem* TMainForm::RowItem(int Row) const { return Grid->Model().Item(Row); }

// Takes an edit from the grid's model. Unchanged text returns early, so leaving a cell does not
// mark the file as modified.
void TMainForm::GridSetEditText(int Row, const QString& Text) {
  if (FFilling) return;
  TXLangItem* item = RowItem(Row);
  if (!item) return;
  const std::string text = FromQ(Text);
  if (text == item->Text) return;
  // The cell reads the item again: a refused text goes back to the one kept.
  if (const std::string why = TranslationRefusal(item->OrgText, text); !why.empty()) {
    AddMessage(RefusalLine(*item, why));
    return;
  }
  // Taken before the text is replaced, since CountTranslated needs the earlier state.
  const bool was = IsTranslated(*item);
  item->Text = text;
  CountTranslated(*item, was);
  SetModified(true);
  if (!FAutoReplace) return;
  ExtMemo->Clear();
  FFilling = true;  // the grid's own rows change below
  try {
    // Gives the new text to phrases of the same source in all groups, so the group name is not
    // used. The edited item already has this text and is passed over; without FForceChg, phrases
    // that have a translation keep it.
    ImportText(*FCfg, false, FForceChg, item->Text, item->OrgText, {},
               [this](TXLangItem& I, const std::string& Old) { ItemChanged(I, Old); });
  } catch (...) {
    // Left set, the flag would make the window ignore later edits and choices in the tree.
    FFilling = false;
    throw;
  }
  FFilling = false;
}

// Called for each phrase an import or an automatic replacement has changed, after the change: Item
// holds the new text and OldText the one before. An item whose owner is no group is reported with
// an empty group name.
void TMainForm::ItemChanged(TXLangItem& Item, const std::string& OldText) {
  auto* group = dynamic_cast<TXLangGroup*>(Item.Owner());
  AddMessage(PaneLine(TSeverity::Normal,
                      FormatText(T("TXT_Changed"), {group ? group->XName() : std::string(), Item.XName(), OldText, Item.Text})));
  // The counts are the shown group's: all groups under the root, else that one alone.
  const TXLangGroup* shown = TreeView->CurrentGroup();
  // OldText != OrgText is IsTranslated asked of the earlier text. Changes in groups not on show
  // must not alter the counts, as they were not part of them.
  if (TreeView->currentIndex().isValid() && (!shown || shown == group)) CountTranslated(Item, OldText != Item.OrgText);
  // The grid reads the item's text: its rows on screen are read again.
  Grid->Model().TextsChanged();
  SetModified(true);
}

void TMainForm::SetModified(bool Value) {
  // An import calls this for each changed phrase; only the first call redraws the caption and the
  // actions.
  if (Value == FModified) return;
  FModified = Value;
  UpdateCaption();
  UpdateActions();
}

void TMainForm::UpdateCaption() { setWindowTitle(ToQ(FFileName + (FModified ? "*" : ""))); }

// Has to follow any change to FCfg, FModified or FSearchText, as the actions do not watch them.
void TMainForm::UpdateActions() {
  SaveAct->setEnabled(FCfg && FModified);
  FileSaveAs->setEnabled(FCfg != nullptr);
  ImportFrazAct->setEnabled(FCfg != nullptr);
  FindAgainAct->setEnabled(!FSearchText.empty());
}

void TMainForm::Import() {
  if (!FCfg) return;
  TFileDialogRequest r;
  r.Filter = T("TXT_Filter");
  r.DefaultExt = "lng";
  if (!DialogService().OpenFile(r) || r.FileName.empty()) return;
  TImportModeForm mode(this);
  if (DialogService().ShowModal(mode) != QDialog::Accepted) return;
  // Cleared only after both dialogs were accepted, so a cancelled import keeps the earlier
  // messages, and afterwards the pane lists just this import's changes.
  ExtMemo->Clear();
  try {
    ImportFile(*FCfg, r.FileName, mode.GroupCheckBox->isChecked(), FForceChg,
               [this](TXLangItem& I, const std::string& Old) { ItemChanged(I, Old); });
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

void TMainForm::Find() {
  std::string text = FSearchText;
  if (!DialogService().InputQuery(T("TXT_FindAct"), T("TXT_FindPrompt"), text)) return;
  FSearchText = text;
  // A new search begins at the first row, that row included, while FindAgain begins after the last
  // hit.
  FSearchRow = 0;
  UpdateActions();
  FindNext();
}

void TMainForm::FindAgain() {
  if (FSearchText.empty()) return;
  // Steps past the whole row, so two matches in one row are one stop. With hits in rows 2 and 5,
  // the second search starts at 3 and the third at 6. At the row count it stops growing, and
  // further tries report the end again.
  if (FSearchRow < Grid->rowCount()) ++FSearchRow;
  FindNext();
}

// Looks only through the rows now in the grid, so phrases of other groups or hidden by the filter
// are not found. Both sides are put in upper case to ignore letter case. Without a match
// FSearchRow and the cursor stay where they were.
void TMainForm::FindNext() {
  const QString wanted = ToQ(FSearchText).toUpper();
  const TPhraseModel& model = Grid->Model();
  for (int r = FSearchRow; r < Grid->rowCount(); ++r)
    for (int c = 1; c <= 4; ++c)
      if (model.data(model.index(r, c)).toString().toUpper().contains(wanted)) {
        FSearchRow = r;
        // Whichever column matched, the cursor goes to the translation, the one column that takes
        // it.
        Grid->setCurrentCell(r, 4);
        return;
      }
  DialogService().MessageDlg(T("TXT_EndOfFile"), T("TXT_FindAct"), mtInformation, mbOK);
}

void TMainForm::ShowAbout() {
  TSoftConfig config;
  config.ProgramFile = ProgramFileName();
  config.Masks = "VkTranslator;CorvantaV3;Ranvel;*.so;*.cmm";
  config.ProductName = "VkTranslator";
  TVkAboutForm form(config, this);
  form.SetModuleMode(true);
  DialogService().ShowModal(form);
}

// An ignored event keeps the window open, which is how Cancel or a failed save stops the exit. The
// menu's exit entry calls close and so passes through here too.
void TMainForm::closeEvent(QCloseEvent* Event) {
  if (!AskSave()) {
    Event->ignore();
    return;
  }
  WriteSettings();
  QMainWindow::closeEvent(Event);
}

// Repeated calls do nothing. The modules this program builds on are set up first, and its own
// texts are registered after them.
void InitTranslator() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModuleVersions();
  InitXObject();
  InitLanguage();
  InitAboutForm();
  InitInputFaults();
  RegisterModuleVersion("$Id: MainForm.cpp translation editor $");
  // The conversions are filled in order by the FormatText calls above, so a text must keep their
  // number and order: TXT_Changed takes group, phrase, old text and new text, and TXT_Loaded the
  // total before the translated count.
  RegisterLangGroup(kGroup, {
      {"TXT_PlikMenu", "&Plik"},
      {"TXT_OpcjeMenu", "&Opcje"},
      {"TXT_PomocMenu", "P&omoc"},
      {"TXT_LanguageMenu", "Wybierz &język"},
      {"TXT_ExMemoBtn", "Komunikaty"},
      {"TXT_A11Y_GROUPS", "Grupy fraz"},
      {"TXT_A11Y_PHRASES", "Frazy grupy"},
      {"TXT_FileOpenAct", "Otwórz"},
      {"TXT_SaveAct", "Zapisz"},
      {"TXT_FileSaveAs", "Zapisz jako"},
      {"TXT_ImportFrazAct", "Import fraz"},
      {"TXT_ChangeModeAct", "Pokaz tylko nieprzetłumaczone"},
      {"TXT_AutoReplaceModeAct", "Szukaj podobnych fraz"},
      {"TXT_ForceChgAct", "Forsuj zmiany "},
      {"TXT_ForceChgHint", "Forsuj zmiany w przetłumaczonych frazach"},
      {"TXT_FindAct", "Znajdź"},
      {"TXT_FindAgainAct", "Znajdź następny"},
      {"TXT_ExitItem", "&Wyjście"},
      {"TXT_AboutItem", "O programie"},
      {"TXT_GridHeader", "pl. grupa. ident. orginał text"},
      {"TXT_Filter", "Tłumaczenia|*.lng|XML|*.xml|Wszystkie pliki|*.*"},
      {"TXT_Modified", "Plik został zmodyfikowany"},
      {"TXT_AskSave", "Czy chcesz go zapisać?"},
      {"TXT_FileError", "Błąd pliku języka"},
      {"TXT_FileLanguage", "Język załadowanego pliku: "},
      {"TXT_Loaded", "Załadowano %u wierszy przetłumaczonych %u"},
      {"TXT_Changed", "Zmiana w %s\\%s: z [%s] na [%s]"},
      {"TXT_FindPrompt", "Tekst do szukania"},
      {"TXT_EndOfFile", "Koniec pliku"},
      {"TXT_ImportByText", "Wprowadź, gdy zgadza się text orginału"},
      {"TXT_ImportByGroup", "Wprowadź, gdy zgadza się text orginału i nazwa grupy"},
      {"TXT_Ok", "Ok"},
      {"TXT_Cancel", "Cancel"},
      {"TXT_Recovery", "Niezapisane zmiany tego pliku z %s, gdy program został zamknięty, są w kopii %s"},
      {"TXT_Refused", "Odrzucono tłumaczenie"},
      {"TXT_BadConversions", "konwersje [%s] zamiast [%s]"},
      {"TXT_BadMarkers", "znaczniki [%s] zamiast [%s]"},
  });
  // The pane of this program speaks its own fixed texts.
  TXLangGroup* pane = GlobDictionary().AddGroup("TExtMemo");
  const std::pair<const char*, const char*> texts[] = {
      {"KEY_HIDE", "Ukryj"},          {"KEY_CLEAR", "Wyczyść"},
      {"KEY_LOG_ON", "Zapisuj komunikaty do pliku Log"},
      {"KEY_COPY", "Copy"},           {"KEY_SELECT_ALL", "Select all"},
      {"KEY_MENU_CLEAR", "Clear"},    {"KEY_FONTS", "Fonts"},
      {"KEY_STARTING_LOG", "*** Start logging to file:"},
      {"KEY_STOP_LOGGING", "**** Close"},
      {"KEY_LOST", "*** %u bytes of messages lost"}};
  for (const auto& [key, text] : texts) pane->AddItem(key, text);
}

namespace {
// A pipe from the signal handler to the window's thread: [0] is watched by the notifier, [1] is
// written by the handler. Both are -1 until SaveRecoveryOnTermination makes it.
int gTermPipe[2] = {-1, -1};

// Runs in the middle of whatever the signal interrupted, so it may only call functions allowed
// there, such as write; saving a file or touching Qt is not. errno is put back because the
// interrupted code may be about to read it.
void OnTermination(int) {
  const int saved = errno;
  const char c = 1;
  if (write(gTermPipe[1], &c, 1) < 0) {
    // Already signalled: one byte is enough.
  }
  errno = saved;
}
}  // namespace

void SaveRecoveryOnTermination(TMainForm& Form) {
  // The handler only writes a byte; the window's thread does the rest.
  if (gTermPipe[0] < 0 && pipe2(gTermPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // The pipe is made once and then reused, and it exists before the handlers are installed, so
  // they have somewhere to write. If it cannot be made, the signals keep the handling they had.
  // The notifier belongs to the form and goes with it.
  auto* notifier = new QSocketNotifier(gTermPipe[0], QSocketNotifier::Read, &Form);
  QObject::connect(notifier, &QSocketNotifier::activated, &Form, [&Form] {
    char c;
    // Reads until the pipe is empty, which a non-blocking read reports instead of waiting; several
    // signals arriving together lead to one recovery. A byte left behind would wake the notifier
    // again.
    while (read(gTermPipe[0], &c, 1) > 0) {
    }
    Form.SaveRecovery();
    QCoreApplication::exit(0);  // every event loop, a modal one's too
  });
  struct sigaction action {};
  action.sa_handler = OnTermination;
  sigemptyset(&action.sa_mask);
  // System calls interrupted by the signal are resumed where the system allows it, so other code
  // need not expect them to fail.
  action.sa_flags = SA_RESTART;
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &action, nullptr);
}

int RunTranslator(TMainForm& Form, const std::vector<std::string>& Args) {
  SaveRecoveryOnTermination(Form);
  Form.show();
  // Opening waits for the event loop, so the window is already shown when a progress box or an
  // error message needs it as parent.
  QTimer::singleShot(0, &Form, [&Form, Args] { Form.OpenAtStart(Args); });
  return QApplication::exec();
}

}  // namespace corvanta
