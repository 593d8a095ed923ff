/*
 * Extends Qt's file dialog with a panel of saving options and asks its own question before a file
 * is replaced. The file type and the ISA box decide which options are enabled; the decision itself
 * comes from TSaveComtradeRules, and ApplyEnabling carries it to the controls. Callers set
 * presets, the left-out channel names and optional callbacks before Execute, then read the choices
 * back from the controls. Presets are stored apart from the controls, because showEvent applies
 * them again. Confirming goes through accept, which lists what the save would lose before it lets
 * Qt close the dialog.
 */
#include "SaveComtradeDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ComtradeLang.h"
#include "DialogService.h"
#include "FormatText.h"
#include "GuiConvert.h"
#include "Language.h"

namespace corvanta {

namespace {

constexpr std::string_view kGroup = "SaveComtradeDialogUnit";

// FormatText fills the %s places from a list of values, so the number and order of places in a
// text must match its call. TXT_CONTENTS, for example, takes six values in the order that
// ShowContents passes them.
constexpr TLangText kTexts[] = {
    {"TXT_TITLE", "Zapisz plik Comtrade"},
    {"TXT_FILTER_CFG", "Plik comtrade"},
    {"TXT_FILTER_CSV", "Plik textowy dla Excel`a"},
    {"TXT_VISIBLE_ONLY", "Tylko widoczne przebiegi"},
    {"TXT_SELECTED_ONLY", "Tylko zaznaczony wycinek czasu"},
    {"TXT_ISA", "Dla wymuszalnika ISA"},
    {"TXT_DATA_FORMAT", "  Format danych  "},
    {"TXT_EXCEL_TYPE", "  Typ danych dla Excel  "},
    {"TXT_PRIMARY", "strona pierwotna"},
    {"TXT_SECONDARY", "strona wtórna"},
    {"TXT_BINARY", "dane binarne"},
    {"TXT_PERCENT", "procentow"},
    {"TXT_FILE_EXISTS", "Plik %s już istnieje.\nCzy zastąpić go?"},
    {"TXT_FILE_EXISTS_LOSSES", "Plik %s już istnieje.\n\n%s\n\nCzy zastąpić go?"},
    {"TXT_LEFT_OUT", "Pominięte: %s"},
    {"TXT_LOSS_CHANNELS", "Zapis pominie ukryte kanały: %s."},
    {"TXT_LOSS_SLICE", "Zapis obejmie tylko zaznaczony wycinek czasu."},
    {"TXT_LOSS_ORIGINAL", "To jest rejestracja pobrana z urządzenia: jej oryginał zostanie utracony."},
    {"TXT_CONTENTS", "Plik będzie zawierał kanały: %s z %s, próbki: %s z %s (%s s z %s s)."},
};

std::string Text(std::string_view Key) { return LangText(kGroup, Key); }
QString Caption(std::string_view Key) { return ToQ(Text(Key)); }

}  // namespace

// The constructor calls this itself when the dictionary does not have the group yet, so calling it
// beforehand is optional.
void InitSaveComtradeDialog() {
  RegisterLangGroup(kGroup, kTexts);
}

// ---- TRadioGroup

TRadioGroup::TRadioGroup(const std::string& Caption, QWidget* Parent)
    : QGroupBox(ToQ(Caption), Parent), FButtons(new QButtonGroup(this)) {
  // The layout attaches itself to the group box; SetItems depends on it through layout().
  new QVBoxLayout(this);
}

// Replaces all buttons. Each new button gets its position in Items as its id, which is why
// ItemIndex and SetItemIndex can use ids as indexes. Nothing is checked afterwards, so the caller
// has to select an item again.
void TRadioGroup::SetItems(const std::vector<std::string>& Items) {
  // buttons() returns a list by value, so removing buttons inside the loop does not disturb the
  // iteration.
  for (QAbstractButton* b : FButtons->buttons()) {
    FButtons->removeButton(b);
    delete b;
  }
  for (size_t i = 0; i < Items.size(); ++i) {
    auto* button = new QRadioButton(ToQ(Items[i]), this);
    FButtons->addButton(button, static_cast<int>(i));
    layout()->addWidget(button);
  }
}

int TRadioGroup::Count() const { return static_cast<int>(FButtons->buttons().size()); }

// Gives -1 when no button is checked.
int TRadioGroup::ItemIndex() const { return FButtons->checkedId(); }

// An index without a button, such as -1, clears the selection instead of being ignored.
void TRadioGroup::SetItemIndex(int Index) {
  if (QAbstractButton* b = FButtons->button(Index)) {
    b->setChecked(true);
    return;
  }
  // None selected: an exclusive group only lets go of its button when not exclusive.
  if (QAbstractButton* checked = FButtons->checkedButton()) {
    FButtons->setExclusive(false);
    checked->setChecked(false);
    FButtons->setExclusive(true);
  }
}

// An index without a button gives an empty string.
std::string TRadioGroup::ItemText(int Index) const {
  QAbstractButton* b = FButtons->button(Index);
  return b ? FromQ(b->text()) : std::string();
}

// ---- TSaveComtradeDialog

TSaveComtradeDialog::TSaveComtradeDialog(QWidget* Owner) : QFileDialog(Owner) {
  // The captions below are looked up in this group, so it has to be registered before the first of
  // them is needed.
  if (!GlobDictionary().Find(kGroup)) InitSaveComtradeDialog();
  setObjectName("SaveComtradeDialog");
  // Qt's own dialog: a native one cannot hold the option panel. Overwriting is asked
  // in accept() through the dialog service.
  setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setWindowTitle(Caption("TXT_TITLE"));
  // The order here defines the 1-based filter index: 1 is the .cfg type and 2 is the .csv type.
  // FilterIndex finds the type by comparing whole filter strings, so the same strings must go to
  // setNameFilters.
  FFilters = {Caption("TXT_FILTER_CFG") + " (*.cfg)", Caption("TXT_FILTER_CSV") + " (*.csv)"};
  setNameFilters(FFilters);
  setDefaultSuffix("cfg");

  OptionPanel = new QFrame(this);
  OptionPanel->setObjectName("OptionPanel");
  OptionPanel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  VisibleOnlyBox = new QCheckBox(Caption("TXT_VISIBLE_ONLY"), OptionPanel);
  VisibleOnlyBox->setObjectName("VisibleOnlyBox");
  LeftOutLabel = new QLabel(OptionPanel);
  LeftOutLabel->setObjectName("LeftOutLabel");
  LeftOutLabel->setWordWrap(true);
  LeftOutLabel->setIndent(20);
  LeftOutLabel->hide();
  SelectedOnlyBox = new QCheckBox(Caption("TXT_SELECTED_ONLY"), OptionPanel);
  SelectedOnlyBox->setObjectName("SelectedOnlyBox");
  ContentsLabel = new QLabel(OptionPanel);
  ContentsLabel->setObjectName("ContentsLabel");
  ContentsLabel->setWordWrap(true);
  ContentsLabel->hide();
  DataFormatGroup = new TRadioGroup(Text("TXT_DATA_FORMAT"), OptionPanel);
  DataFormatGroup->setObjectName("DataFormatGroup");
  IsaBox = new QCheckBox(Caption("TXT_ISA"), OptionPanel);
  IsaBox->setObjectName("IsaBox");
  ExcelTypeGroup = new TRadioGroup(Text("TXT_EXCEL_TYPE"), OptionPanel);
  ExcelTypeGroup->setObjectName("ExcelTypeGroup");
  ExcelTypeGroup->setEnabled(false);
  // Item order carries meaning: IsaClick selects ASCII as item 0. The items must also exist before
  // the presets are set, since PresetItem is given the item count and SetItemIndex needs the
  // buttons.
  DataFormatGroup->SetItems({"ASCII", "BINARY"});
  ExcelTypeGroup->SetItems({Text("TXT_PRIMARY"), Text("TXT_SECONDARY"), Text("TXT_BINARY"), Text("TXT_PERCENT")});
  SetDataFormat(0);
  SetExcelDataType(0);

  // Three columns as the panel has them: the range boxes, the data format with ISA
  // below it, the spreadsheet data type.
  auto* panel = new QHBoxLayout(OptionPanel);
  auto* range = new QVBoxLayout;
  range->addWidget(VisibleOnlyBox);
  range->addWidget(LeftOutLabel);
  range->addWidget(SelectedOnlyBox);
  range->addWidget(ContentsLabel);
  range->addStretch();
  auto* format = new QVBoxLayout;
  format->addWidget(DataFormatGroup);
  format->addWidget(IsaBox);
  format->addStretch();
  auto* excel = new QVBoxLayout;
  excel->addWidget(ExcelTypeGroup);
  excel->addStretch();
  panel->addLayout(range);
  panel->addLayout(format);
  panel->addLayout(excel);
  panel->addStretch();

  // Below every control of the file dialog, across its whole width.
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(OptionPanel, grid->rowCount(), 0, 1, grid->columnCount());
  else if (layout())
    layout()->addWidget(OptionPanel);

  // clicked is emitted for the user's action but not for setChecked, so SetIsaFormat does not
  // force the data format to ASCII the way a click does.
  connect(IsaBox, &QCheckBox::clicked, this, [this] { IsaClick(); });
  // toggled also follows setChecked, so both labels stay in step with the box whether the user or
  // the program changes it.
  connect(VisibleOnlyBox, &QCheckBox::toggled, this, [this] {
    ShowLeftOut();
    ShowContents();
  });
  connect(SelectedOnlyBox, &QCheckBox::toggled, this, [this] { ShowContents(); });
  // The type box changes both when the user picks a type and when selectNameFilter does;
  // the panel follows it in the Tab order.
  if (QComboBox* combo = FileTypeCombo()) {
    connect(combo, &QComboBox::currentIndexChanged, this, [this] { DoTypeChange(); });
    setTabOrder(combo, VisibleOnlyBox);
  }
  // One change of type may arrive here and through the combo box as well. That does no harm,
  // because DoTypeChange recomputes everything from the current state.
  connect(this, &QFileDialog::filterSelected, this, [this] { DoTypeChange(); });
  DoTypeChange();
}

// Looks the box up by the object name Qt gives it inside its own dialog. The result is null if
// there is no such child, and the constructor then relies on filterSelected.
QComboBox* TSaveComtradeDialog::FileTypeCombo() const { return findChild<QComboBox*>("fileTypeCombo"); }

bool TSaveComtradeDialog::Execute() { return DialogService().ShowModal(*this) == QDialog::Accepted; }

void TSaveComtradeDialog::SetTitle(const std::string& Title) { setWindowTitle(ToQ(Title)); }
std::string TSaveComtradeDialog::Title() const { return FromQ(windowTitle()); }

void TSaveComtradeDialog::SetFileName(const std::string& FileName) { selectFile(ToQ(FileName)); }

// Returns the first selected file, or an empty string when nothing is selected.
std::string TSaveComtradeDialog::FileName() const {
  const QStringList files = selectedFiles();
  return files.isEmpty() ? std::string() : FromQ(files.front());
}

// Index is 1-based; a value outside the list keeps the current type. The panel is refreshed in
// either case, since selecting the type that is already current need not emit a signal.
void TSaveComtradeDialog::SetFilterIndex(int Index) {
  if (Index >= 1 && Index <= FFilters.size()) selectNameFilter(FFilters[Index - 1]);
  DoTypeChange();
}

// A filter that is not in FFilters counts as the COMTRADE type.
int TSaveComtradeDialog::FilterIndex() const {
  const int index = static_cast<int>(FFilters.indexOf(selectedNameFilter()));
  return index < 0 ? sfComtrade : index + 1;
}

std::string TSaveComtradeDialog::DefaultExt() const { return TSaveComtradeRules::DefaultExt(FilterIndex()); }

bool TSaveComtradeDialog::GetVisibleOnly() const { return VisibleOnlyBox->isChecked(); }
// toggled is emitted only when the state really changes, so the labels are refreshed here for the
// case where the box already had this value.
void TSaveComtradeDialog::SetVisibleOnly(bool Checked) {
  VisibleOnlyBox->setChecked(Checked);
  ShowLeftOut();
  ShowContents();
}

void TSaveComtradeDialog::SetLeftOutChannels(const std::string& Names) {
  FLeftOut = Names;
  ShowLeftOut();
}

// The names are shown only while the box is ticked and there are some to show; an empty list hides
// the label even with the box ticked.
void TSaveComtradeDialog::ShowLeftOut() {
  LeftOutLabel->setText(ToQ(FormatText(Text("TXT_LEFT_OUT"), {FLeftOut})));
  LeftOutLabel->setVisible(!FLeftOut.empty() && VisibleOnlyBox->isChecked());
}
// The callback is kept and called again whenever either range box changes, so whatever it captures
// must stay valid as long as the dialog can use it. An empty function hides the label.
void TSaveComtradeDialog::SetContents(std::function<TSaveContents(bool VisibleOnly, bool SelectedOnly)> Contents) {
  FContents = std::move(Contents);
  ShowContents();
}

void TSaveComtradeDialog::ShowContents() {
  ContentsLabel->setVisible(static_cast<bool>(FContents));
  if (!FContents) return;
  const TSaveContents c = FContents(VisibleOnlyBox->isChecked(), SelectedOnlyBox->isChecked());
  // The seconds as the user reads numbers, with his locale's separator.
  auto seconds = [](double s) { return FromQ(QLocale().toString(s, 'f', 3)); };
  ContentsLabel->setText(ToQ(FormatText(Text("TXT_CONTENTS"), {c.Channels, c.AllChannels, c.Samples, c.AllSamples,
                                                               seconds(c.Seconds), seconds(c.AllSeconds)})));
}

void TSaveComtradeDialog::SetVisibleOnlyEnabled(bool Enabled) { VisibleOnlyBox->setEnabled(Enabled); }
bool TSaveComtradeDialog::GetSelectedOnly() const { return SelectedOnlyBox->isChecked(); }
void TSaveComtradeDialog::SetSelectedOnly(bool Checked) {
  SelectedOnlyBox->setChecked(Checked);
  ShowContents();
}
void TSaveComtradeDialog::SetSelectedOnlyEnabled(bool Enabled) { SelectedOnlyBox->setEnabled(Enabled); }
bool TSaveComtradeDialog::GetIsaFormat() const { return IsaBox->isChecked(); }

// Unlike IsaClick, this leaves the selected data format as it is.
void TSaveComtradeDialog::SetIsaFormat(bool Checked) {
  IsaBox->setChecked(Checked);
  ApplyEnabling();
}

int TSaveComtradeDialog::GetDataFormat() const { return DataFormatGroup->ItemIndex(); }

// Keeps the caller's index unchanged and shows the item that PresetItem makes of it. A later
// choice by the user changes the buttons but not FDataFormat, so GetDataFormat reads the buttons.
void TSaveComtradeDialog::SetDataFormat(int Index) {
  FDataFormat = Index;
  DataFormatGroup->SetItemIndex(TSaveComtradeRules::PresetItem(Index, DataFormatGroup->Count()));
}

int TSaveComtradeDialog::GetExcelDataType() const { return ExcelTypeGroup->ItemIndex(); }

void TSaveComtradeDialog::SetExcelDataType(int Index) {
  FExcelDataType = Index;
  ExcelTypeGroup->SetItemIndex(TSaveComtradeRules::PresetItem(Index, ExcelTypeGroup->Count()));
}

// The user's choices from an earlier showing of the same dialog are replaced for both radio
// groups, while the check boxes keep their state.
void TSaveComtradeDialog::showEvent(QShowEvent* Event) {
  // Each showing starts from the caller's presets.
  DataFormatGroup->SetItemIndex(TSaveComtradeRules::PresetItem(FDataFormat, DataFormatGroup->Count()));
  ExcelTypeGroup->SetItemIndex(TSaveComtradeRules::PresetItem(FExcelDataType, ExcelTypeGroup->Count()));
  DoTypeChange();
  QFileDialog::showEvent(Event);
}

// Keeps the default suffix in line with the type, so that a name typed without an extension gets
// the one belonging to the chosen type.
void TSaveComtradeDialog::DoTypeChange() {
  ApplyEnabling();
  setDefaultSuffix(ToQ(DefaultExt()));
}

// Ticking the box switches the data format to ASCII; unticking it does not bring back the earlier
// choice.
void TSaveComtradeDialog::IsaClick() {
  ApplyEnabling();
  // An ISA test set reads ASCII data only.
  if (IsaBox->isChecked()) DataFormatGroup->SetItemIndex(0);
}

void TSaveComtradeDialog::ApplyEnabling() {
  const TSaveComtradeEnabling e = TSaveComtradeRules::Enabling(FilterIndex(), IsaBox->isChecked());
  IsaBox->setEnabled(e.Isa);
  DataFormatGroup->setEnabled(e.DataFormat);
  ExcelTypeGroup->setEnabled(e.ExcelType);
}

// Builds one line for each thing that replacing File would lose: a device original, hidden
// channels, or the time outside the selected slice. The result is empty when none applies, and
// accept uses that to choose between the plain question and the warning. IsDeviceOriginal is
// optional, and without it the first line is left out.
std::string TSaveComtradeDialog::ReplaceLosses(const std::string& File) const {
  std::vector<std::string> lines;
  if (IsDeviceOriginal && IsDeviceOriginal(File)) lines.push_back(Text("TXT_LOSS_ORIGINAL"));
  if (VisibleOnlyBox->isChecked() && !FLeftOut.empty())
    lines.push_back(FormatText(Text("TXT_LOSS_CHANNELS"), {FLeftOut}));
  if (SelectedOnlyBox->isChecked()) lines.push_back(Text("TXT_LOSS_SLICE"));
  std::string text;
  // The line break goes before every line but the first, so the text neither starts nor ends with
  // one.
  for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
  return text;
}

// Any answer other than yes returns without calling the base method, so the dialog stays open and
// the user can pick another name.
void TSaveComtradeDialog::accept() {
  const QStringList files = selectedFiles();
  if (FOverwritePrompt && files.size() == 1) {
    const QFileInfo info(files.front());
    const std::string file = FromQ(files.front());
    // A directory is not asked about; it goes straight on to QFileDialog, which handles it as
    // navigation.
    if (info.exists() && !info.isDir()) {
      const std::string losses = ReplaceLosses(file);
      const std::string question = losses.empty() ? FormatText(Text("TXT_FILE_EXISTS"), {file})
                                                  : FormatText(Text("TXT_FILE_EXISTS_LOSSES"), {file, losses});
      // A replacement that loses something is not the default answer.
      if (DialogService().MessageDlg(question, Title(), losses.empty() ? mtConfirmation : mtWarning, mbYesNo,
                                     mrNo) != mrYes)
        return;
    }
  }
  QFileDialog::accept();
}

}  // namespace corvanta
