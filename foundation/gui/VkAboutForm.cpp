/*
 * A dialog that shows the program file's details and version and, on a second page, the modules
 * beside it, with buttons to save, compare, download and upload them. The constructor builds the
 * widgets and fills the first page; SetModuleMode shows or hides the pages and lets the grid be
 * filled when first seen. The module actions scan the folder afresh and use the grid for display
 * only: CompareFile writes its result into the cells as marks, which TMarkDelegate turns into
 * colours. ShowAboutBox and CheckSoftVersion run the dialog modally, after InitAboutForm has
 * registered the texts.
 */
#include "VkAboutForm.h"

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QDateTime>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <ctime>
#include <filesystem>

#include "DialogService.h"
#include "GuiConvert.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "ModuleVersions.h"

namespace corvanta {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kGroup = "VkAbout";
constexpr int kMarkRole = Qt::UserRole + 1;

std::string T(std::string_view Key) { return LangText(kGroup, Key); }

// Cell text in a colour by its mark: blue for a module without counterpart, red for a
// differing value.
class TMarkDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // The base call comes first, as it fills the palette that is changed here. Both text roles get
  // the colour, so a mark stays visible in a selected row.
  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override {
    QStyledItemDelegate::initStyleOption(Option, Index);
    bool selected = Option->state & QStyle::State_Selected;
    QColor colour;
    switch (Index.data(kMarkRole).toInt()) {
      case vmMissing: colour = selected ? ToQColor(0xF0CAA6) : QColor(0, 0, 255); break;
      case vmDiffers: colour = QColor(255, 0, 0); break;
      default: colour = selected ? QColor(255, 255, 255) : QColor(0, 0, 0);
    }
    Option->palette.setColor(QPalette::Text, colour);
    Option->palette.setColor(QPalette::HighlightedText, colour);
  }
};

// Picture buttons, as the module page has always had: the dictionary's hint says what each does.
QToolButton* ToolButton(QToolBar* Bar, const char* Name, QStyle::StandardPixmap Icon) {
  // addWidget wraps the button in an action appended to the bar's list; the constructor relies on
  // this to find the upload button's action.
  auto* b = new QToolButton(Bar);
  b->setObjectName(Name);
  b->setIcon(Bar->style()->standardIcon(Icon));
  b->setToolButtonStyle(Qt::ToolButtonIconOnly);
  Bar->addWidget(b);
  return b;
}
}  // namespace

TVkAboutForm::TVkAboutForm(TSoftConfig Config, QWidget* Parent) : QDialog(Parent), FConfig(std::move(Config)) {
  setObjectName("VkAboutForm");
  setWindowTitle(ToQ(T("TXT006")));
  resize(560, 230);
  auto* layout = new QVBoxLayout(this);
  auto* name = new QWidget(this);
  auto* nameLayout = new QHBoxLayout(name);
  FProduct = new QLabel(ToQ(FConfig.ProductName), name);
  FProduct->setObjectName("ProductName");
  QFont big = FProduct->font();
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  FProduct->setFont(big);
  FVersion = new QLabel("ver.", name);
  // A placeholder until FillInfo knows the version; Download later shows its progress here.
  FVersion->setObjectName("Version");
  nameLayout->addWidget(FProduct);
  nameLayout->addStretch(1);
  nameLayout->addWidget(FVersion);
  layout->addWidget(name);

  FInfoPanel = new QWidget(this);
  auto* infoLayout = new QVBoxLayout(FInfoPanel);
  infoLayout->setContentsMargins(0, 0, 0, 0);
  FPages = new QTabWidget(FInfoPanel);
  auto* infoSheet = new QWidget;
  auto* infoSheetLayout = new QHBoxLayout(infoSheet);
  FMemo = new QPlainTextEdit(infoSheet);
  FMemo->setObjectName("Memo1");
  FMemo->setReadOnly(true);
  FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FVerInfoBtn = new QPushButton(infoSheet);
  FVerInfoBtn->setObjectName("VerInfoBtn");
  // The click replaces the file details in FMemo with the list of module versions.
  QObject::connect(FVerInfoBtn, &QPushButton::clicked, this, [this] { ShowVersionList(); });
  infoSheetLayout->addWidget(FMemo, 1);
  auto* right = new QVBoxLayout;
  right->addWidget(FVerInfoBtn);
  right->addStretch(1);
  infoSheetLayout->addLayout(right);
  FPages->addTab(infoSheet, "Info");

  FModuleSheet = new QWidget;
  auto* moduleLayout = new QVBoxLayout(FModuleSheet);
  auto* bar = new QToolBar(FModuleSheet);
  FSaveBtn = ToolButton(bar, "SaveVerBtn", QStyle::SP_DialogSaveButton);
  FCompareBtn = ToolButton(bar, "CompareVerBtn", QStyle::SP_FileDialogContentsView);
  FCompareServerBtn = ToolButton(bar, "CompareToSerwerBtn", QStyle::SP_DriveNetIcon);
  bar->addSeparator();
  FDownloadBtn = ToolButton(bar, "DownloadBtn", QStyle::SP_ArrowDown);
  FUploadBtn = ToolButton(bar, "UpLoadFilesBtn", QStyle::SP_ArrowUp);
  // Must directly follow the creation of FUploadBtn, while its action is the last one. A widget in
  // a toolbar is shown and hidden through its action, not through the widget itself.
  FUploadAction = bar->actions().back();
  moduleLayout->addWidget(bar);
  FGrid = new QTableWidget(0, 5, FModuleSheet);
  FGrid->setObjectName("VerGrid");
  FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->verticalHeader()->hide();
  // Without this delegate the marks stored in the cells would have no visible effect.
  FGrid->setItemDelegate(new TMarkDelegate(FGrid));
  // One width for each column: number, name, time, size, version. FillVerGrid, CompareFile and the
  // header labels rely on the same order.
  const int widths[] = {25, 113, 185, 99, 117};
  for (int c = 0; c < 5; ++c) FGrid->setColumnWidth(c, widths[c]);
  moduleLayout->addWidget(FGrid, 1);
  FPages->addTab(FModuleSheet, "");
  // Connected after both pages were added, so building the form starts no scan. Index 1 is the
  // module page, as in SetModuleMode.
  QObject::connect(FPages, &QTabWidget::currentChanged, this, [this](int Index) {
    if (Index == 1 && FPages->isTabVisible(1)) EnsureVerGrid();
  });
  infoLayout->addWidget(FPages);
  layout->addWidget(FInfoPanel, 1);
  // A button to close by mouse; Esc closes as before.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  FCloseBtn = new QPushButton(ToQ(T("TXT_Close")), this);
  FCloseBtn->setObjectName("CloseBtn");
  // Enter closes the dialog as well.
  FCloseBtn->setDefault(true);
  QObject::connect(FCloseBtn, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(FCloseBtn);
  layout->addLayout(buttons);

  QObject::connect(FSaveBtn, &QToolButton::clicked, this, [this] {
    TFileDialogRequest r;
    r.DefaultExt = "ver";
    // For a program file named "app" the suggested name is "app.ver".
    r.FileName = fs::path(FConfig.ProgramFile).filename().string() + ".ver";
    r.Filter = "Version info files|*.ver|All files|*.*";
    if (!DialogService().SaveFile(r)) return;
    auto list = NewNode<TSoftVerList>();
    // Saves the state of the folder at this moment, which may be newer than what the grid shows.
    list->ScanFiles(fs::path(FConfig.ProgramFile).parent_path().string(), FConfig.Masks);
    list->Save(r.FileName);
  });
  QObject::connect(FCompareBtn, &QToolButton::clicked, this, [this] {
    TFileDialogRequest r;
    r.DefaultExt = "ver";
    // Unlike saving, no file name is suggested, and cancelling leaves the marks as they are.
    r.Filter = "Version info files|*.ver|All files|*.*";
    if (DialogService().OpenFile(r)) CompareFile(r.FileName, true);
  });
  QObject::connect(FCompareServerBtn, &QToolButton::clicked, this, [this] { CompareFile(FConfig.ReleaseList, true); });
  QObject::connect(FDownloadBtn, &QToolButton::clicked, this, [this] {
    // The program is asked to quit only after a completed Download, because the script started
    // there waits for this process to end before replacing files.
    if (Download() && OnQuit) OnQuit();
  });
  // Hidden until SetModuleMode shows it for a producer.
  FUploadAction->setVisible(false);
  QObject::connect(FUploadBtn, &QToolButton::clicked, this, [this] { Upload(); });

  FVerInfoBtn->setText(ToQ(T("TXT008")));
  FPages->setTabText(1, ToQ(T("TXT009")));
  FCompareBtn->setToolTip(ToQ(T("TXT010")));
  FSaveBtn->setToolTip(ToQ(T("TXT011")));
  FCompareServerBtn->setToolTip(ToQ(T("TXT012")));
  FDownloadBtn->setToolTip(ToQ(T("TXT013")));
  FUploadBtn->setToolTip(ToQ(T("TXT014")));
  // A program without a release location (the translation editor) has nothing to compare
  // with or fetch from: the buttons stay and say why they do nothing.
  if (FConfig.ReleaseList.empty())
    for (QToolButton* b : {FCompareServerBtn, FDownloadBtn}) {
      b->setEnabled(false);
      // Adds the reason to the hint set above, so this has to stay after the setToolTip calls.
      b->setToolTip(b->toolTip() + " - " + ToQ(T("TXT_NoRelease")));
    }
  // Comes last because it writes into FVersion and FMemo, which must exist by then.
  FillInfo();
}

TVkAboutForm::~TVkAboutForm() = default;

bool TVkAboutForm::UploadShown() const { return FUploadAction->isVisible(); }

std::string TVkAboutForm::Caption() const { return fs::path(FConfig.ProgramFile).filename().string(); }

void TVkAboutForm::SetModuleMode(bool Value) {
  FInfoPanel->setVisible(Value);
  FPages->setTabVisible(1, Value);
  // Forgets the earlier filling, so the next showing scans the folder again and drops old
  // comparison marks.
  FGridFilled = false;
  if (!Value) return;
  // Scanning the modules reads every program file: done when the page is first shown.
  if (FPages->currentIndex() == 1) EnsureVerGrid();
  // Producer is read at this moment, so it must be set before the call, as ShowAboutBox does.
  FUploadAction->setVisible(Producer);
}

void TVkAboutForm::EnsureVerGrid() {
  if (FGridFilled) return;
  // Set before filling, so a nested call during the scan would not start a second one.
  FGridFilled = true;
  FillVerGrid();
}

void TVkAboutForm::FillInfo() {
  const std::string& file = FConfig.ProgramFile;
  std::string date, length = "0";
  struct stat st {};
  // If the file cannot be examined, the lines still appear, with an empty date and a length of 0.
  // The date is the file's modification time.
  if (stat(file.c_str(), &st) == 0) {
    // The date in the form of the chosen language.
    date = FromQ(QDateTime::fromSecsSinceEpoch(st.st_mtime).toString(ToQ(T("TXT_DateForm"))));
    length = std::to_string(st.st_size);
  }
  auto info = ReadVersionInfo(file);
  std::string version = info.count("FileVersion") ? info["FileVersion"] : "";
  QStringList lines;
  lines << ToQ(T("TXT001") + ": " + file) << ToQ(T("TXT002") + ": " + date)
        << ToQ(T("TXT003") + ": " + length + " " + T("TXT005")) << ToQ(T("TXT004") + ": " + version);
  FVersion->setText(ToQ(corvanta::VersionLabel(version)));
  if (info.empty()) lines << ToQ(T("TXT007"));
  // Only keys of this list that the block holds are shown, in the list's order and not in the
  // alphabetical order of the map.
  for (const std::string& key : VersionInfoKeys())
    if (auto it = info.find(key); it != info.end()) lines << ToQ(key + " = " + it->second);
  FMemo->setPlainText(lines.join('\n'));
}

void TVkAboutForm::ShowVersionList() {
  std::vector<std::string> versions;
  // These are the lines that units hand to RegisterModuleVersion at start-up, as InitAboutForm
  // does, not the versions of files on disk.
  GetModuleVersions(versions);
  QStringList lines;
  for (const std::string& v : versions) lines << ToQ(v);
  FMemo->setPlainText(lines.join('\n'));
  FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

void TVkAboutForm::FillVerGrid() {
  FGrid->setHorizontalHeaderLabels(
      {ToQ(T("TXD003")), ToQ(T("TXD004")), ToQ(T("TXD005")), ToQ(T("TXD006")), ToQ(T("TXD007"))});
  auto list = NewNode<TSoftVerList>();
  list->ScanFiles(fs::path(FConfig.ProgramFile).parent_path().string(), FConfig.Masks);
  // Rows follow the scan order, on which CompareFile depends when it matches items to rows by
  // index.
  FGrid->setRowCount(static_cast<int>(list->Count()));
  for (size_t i = 0; i < list->Count(); ++i) {
    const TSoftVer* v = list->Item(i);
    const std::string cells[] = {std::to_string(i + 1), v->XName(), HxDateTimeToStr(v->FileTime),
                                 std::to_string(v->FileSize), v->FileVer};
    for (int c = 0; c < 5; ++c) {
      auto* item = new QTableWidgetItem(ToQ(cells[c]));
      // Cells start unmarked; only CompareFile changes the mark afterwards.
      item->setData(kMarkRole, vmNormal);
      FGrid->setItem(static_cast<int>(i), c, item);
    }
  }
}

int TVkAboutForm::Mark(int Row, int Column) const {
  QTableWidgetItem* item = FGrid->item(Row, Column);
  // A position without a cell, such as a row past the end or a grid not yet filled, gives -1.
  return item ? item->data(kMarkRole).toInt() : -1;
}

bool TVkAboutForm::CompareFile(const std::string& FileName, bool ShowMessage) {
  // The marks need cells to be stored in, so the grid is filled even if its page was never opened.
  EnsureVerGrid();
  auto local = NewNode<TSoftVerList>();
  // The same folder and masks as in FillVerGrid, so that item i belongs to row i. The loop below
  // stops at the shorter of the two, should files have been added or removed since.
  local->ScanFiles(fs::path(FConfig.ProgramFile).parent_path().string(), FConfig.Masks);
  bool equal = false;
  std::string error;
  if (!local->CompareWithFile(FileName, equal, error)) {
    if (ShowMessage) DialogService().MessageDlg(T("TXD010") + ": " + FileName, Caption(), mtError, mbOK);
    // Marks of an earlier comparison stay, since nothing has been written to the cells yet.
    return false;
  }
  for (size_t i = 0; i < local->Count() && static_cast<int>(i) < FGrid->rowCount(); ++i) {
    uint8_t f = local->Item(i)->Flags;
    for (int c = 0; c < 5; ++c) {
      // Flags 0 marks the whole row as missing. Otherwise only the differing cells are marked:
      // flags 5, that is svCompared and svSize, colour just column 3.
      int mark = f == 0 ? vmMissing : vmNormal;
      if ((c == 2 && (f & svTime)) || (c == 3 && (f & svSize)) || (c == 4 && (f & svVersion))) mark = vmDiffers;
      if (QTableWidgetItem* item = FGrid->item(static_cast<int>(i), c)) item->setData(kMarkRole, mark);
    }
  }
  FGrid->viewport()->update();
  if (ShowMessage)
    DialogService().MessageDlg(equal ? T("TXD009") : T("TXD008"), Caption(), mtInformation, mbOK);
  // True says that the comparison took place, not that the files agree; the outcome shows in the
  // marks and the message.
  return true;
}

bool TVkAboutForm::Download() {
  // mrNo is passed as the default answer, as going on will close the program. Any answer but Yes
  // stops here.
  if (DialogService().MessageDlg(T("TXD014") + "\r" + T("TXD015"), FConfig.ProgramFile, mtConfirmation, mbYesNo,
                                 mrNo) != mrYes)
    return false;
  const std::string folder = fs::path(FConfig.ProgramFile).parent_path().string();
  auto local = NewNode<TSoftVerList>();
  local->ScanFiles(folder, FConfig.Masks);
  bool equal = false;
  std::string error;
  // Also sets the flags by which DownloadChanged picks the modules, so it cannot be left out even
  // where the result is known.
  if (!local->CompareWithFile(FConfig.ReleaseList, equal, error)) {
    DialogService().MessageDlg(T("TXD010") + ": " + FConfig.ReleaseList, Caption(), mtError, mbOK);
    return false;
  }
  // Modules that only the release list holds do not count as a difference, so they alone start no
  // download.
  if (equal) {
    DialogService().MessageDlg(T("TXD020"), Caption(), mtError, mbOK);
    return false;
  }
  int copied = DownloadChanged(
      *local, FConfig.Image, folder, {T("TXD016"), T("TXD017")},
      [](const std::string& e) { DialogService().MessageDlg(e, "", mtError, mbOK); },
      [this](int n, int m, const std::string& name) {
        FVersion->setText(QString("%1/%2 %3").arg(n).arg(m).arg(ToQ(name)));
        // Lets the label repaint during the copying, but holds back clicks and keys, so the user
        // cannot start a second download or close the form halfway.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      });
  DialogService().MessageDlg(T("TXD018") + " " + std::to_string(copied) + " " + T("TXD019") + ".", Caption(),
                             mtInformation, mbOK);
  // The folder is the one DownloadChanged wrote to, since the script's paths are relative to New.
  // RunInCmd returns at once, while the script goes on waiting for this process to end.
  RunInCmd("ToCopy.sh", (fs::path(folder) / "New").string());
  return true;
}

bool TVkAboutForm::Upload() {
  auto local = NewNode<TSoftVerList>();
  local->ScanFiles(fs::path(FConfig.ProgramFile).parent_path().string(), FConfig.Masks);
  // The release list is loaded into an object of its own instead of using CompareWithFile, because
  // UploadChanged needs its entries again to write the new list.
  auto release = NewNode<TSoftVerList>();
  std::string error;
  if (!release->Load(FConfig.ReleaseList, error)) {
    DialogService().MessageDlg(T("TXD010") + ": " + FConfig.ReleaseList, Caption(), mtError, mbOK);
    return false;
  }
  // Besides testing for equality this sets the flags that UploadChanged reads, so it must run
  // before that call.
  if (local->CompareWith(*release)) {
    DialogService().MessageDlg(T("TXD013"), Caption(), mtError, mbOK);
    return false;
  }
  auto ask = [this](const std::string& name) {
    QMessageBox box(QMessageBox::Question, ToQ(Caption()), ToQ(T("TXD011") + ": " + name),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::NoToAll | QMessageBox::YesToAll, this);
    // Yes replaces the released file: Enter answers No, Esc stops.
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::NoToAll);
    // The box is created anew for each module; after Yes to all, UploadChanged stops calling this
    // function.
    switch (DialogService().ShowModal(box)) {
      case QMessageBox::Yes: return uaYes;
      case QMessageBox::No: return uaNo;
      case QMessageBox::YesToAll: return uaYesToAll;
      default: return uaNoToAll;  // also a closed box
    }
  };
  return UploadChanged(*local, *release, FConfig.Image, FConfig.ReleaseList, ask, [this](const std::string& name) {
    DialogService().MessageDlg(T("TXD012") + ": " + name, Caption(), mtError, mbOK);
  });
}

bool IsSoftUpToDate(const TSoftConfig& Config, const std::string& FileName) {
  auto local = NewNode<TSoftVerList>();
  local->ScanFiles(fs::path(Config.ProgramFile).parent_path().string(), Config.Masks);
  bool equal = false;
  std::string error;
  // A list that cannot be read counts as not up to date, which is why CheckSoftVersion tests that
  // the file exists first. Modules unknown to the list do not matter.
  return local->CompareWithFile(FileName, equal, error) && equal;
}

void ShowAboutBox(const TSoftConfig& Config, bool Producer, QWidget* Parent, std::function<void()> OnQuit) {
  TVkAboutForm form(Config, Parent);
  // Producer and OnQuit are set before SetModuleMode, which decides from Producer whether the
  // upload button appears.
  form.Producer = Producer;
  form.OnQuit = std::move(OnQuit);
  form.SetModuleMode(true);
  // The form lives on the stack, so this call has to block until it is closed.
  DialogService().ShowModal(form);
}

void CheckSoftVersion(const TSoftConfig& Config, QWidget* Parent, std::function<void()> OnQuit) {
  std::error_code ec;
  // The tests run from cheap to costly: the scan of all modules comes last. Without a release
  // list, or with one that is absent, the start goes on silently and the user is not asked.
  if (Config.ReleaseList.empty() || !fs::exists(Config.ReleaseList, ec) || IsSoftUpToDate(Config, Config.ReleaseList))
    return;
  std::string caption = fs::path(Config.ProgramFile).filename().string();
  if (DialogService().MessageDlg(T("TXD001") + "\r" + T("TXD002"), caption, mtConfirmation, mbYesNo) != mrYes) return;
  TVkAboutForm form(Config, Parent);
  form.OnQuit = std::move(OnQuit);
  form.SetModuleMode(true);
  // Has to follow SetModuleMode, which resets the filled state: in the other order, opening the
  // page would fill the grid again and lose the marks. No message is shown, as the user has just
  // been told of the difference.
  form.CompareFile(Config.ReleaseList, false);
  DialogService().ShowModal(form);
}

void InitAboutForm() {
  RegisterModuleVersion("$Id: AboutForm.cpp about box $");
  // Registers the list classes along with the dialog, so a caller needs only this one function.
  InitSoftVer();
  // The group is the one T() looks in, so these texts have to be added before a form is built.
  TXLangGroup* g = GlobDictionary().AddGroup(kGroup);
  // TXT_DateForm is a Qt date pattern, not a text to display: a translation may reorder it but
  // must keep letters that Qt knows. With "dd.MM.yyyy", 5 March 2024 reads 05.03.2024.
  const std::pair<const char*, const char*> texts[] = {
      {"TXT001", "Plik"},
      {"TXT002", "Data kompilacji programu"},
      {"TXT003", "Długość programu"},
      {"TXT004", "Wersja kompilacji"},
      {"TXT005", "bajtów"},
      {"TXT006", "O programie"},
      {"TXT007", "Brak informacji o wersji programu"},
      {"TXT008", "Szczegóły"},
      {"TXT009", "Moduły"},
      {"TXT010", "Porównaj informacje o wersjach z plikiem"},
      {"TXT011", "Zapisz plik informacji o wersjach"},
      {"TXT012", "Porównaj informacje o wersjach z plikiem na serwerzem (tylko w Vorntek)"},
      {"TXT013", "Update programów z serwera Vorntek"},
      {"TXT_NoRelease", "brak lokalizacji wersji wydanej"},
      {"TXT_DateForm", "dd.MM.yyyy"},
      {"TXT_Close", "Zamknij"},
      {"TXT014", "UpLoad plików na serwer"},
      {"TXD001", "Twoje oprogramowanie nie jest aktualne."},
      {"TXD002", "Czy chcesz zobaczyć pełną informację?"},
      {"TXD003", "lp."},
      {"TXD004", "Nazwa"},
      {"TXD005", "Data pliku"},
      {"TXD006", "Rozmiar"},
      {"TXD007", "Wersja"},
      {"TXD008", "Są róznice w wersjach oprogramowania. Popatrz do tabelki"},
      // Shown when the lists agree.
      {"TXD009", "Wszystkie pliki są aktualne"},
      {"TXD010", "Nie istnieje plik"},
      {"TXD011", "Czy skopiować plik"},
      {"TXD012", "Błąd kopiowania pliku"},
      {"TXD013", "Wszystkie pliki są aktualne"},
      {"TXD014", "Czy chcesz pobrać nową wersję programu?"},
      {"TXD015", "Uwaga. Nastąpi zamknięcie programu."},
      {"TXD016", "NASTAPI PODMIANA PLIKOW WYKONYWALNYCH"},
      {"TXD017", "Błąd kopiowania pliku"},
      {"TXD018", "Pobrano"},
      {"TXD019", "plik(ów)"},
      {"TXD020", "Wszystkie pliki są aktualne"},
  };
  for (auto [key, text] : texts) g->AddItem(key, text);
}

}  // namespace corvanta
