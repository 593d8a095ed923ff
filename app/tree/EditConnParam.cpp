/*
 * Turns a device's connection string into editable module parameters and back. The modules must be
 * added first, since the string is offered to them in turn and the first that takes it becomes the
 * selected entry of the combo box. Positions in the combo box and in the module list are the same
 * numbers. The settings box edits the parameter group of the selected description in place, so the
 * string is built from the descriptions themselves and the form holds no second copy of the
 * values.
 */
#include "EditConnParam.h"

#include <tuple>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "AccessibleNames.h"
#include "DialogService.h"
#include "GuiConvert.h"
#include "HdDevice.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "ReplyDocument.h"
#include "SettingsTools.h"
#include "XCfgBox.h"
#include "XmlTools.h"
#include "dlgCRV3.h"

namespace corvanta {

namespace {

constexpr std::string_view kEditConnParamGroup = "EditConnParamUnit";

std::string EditConnParamText(std::string_view Key) { return LangText(kEditConnParamGroup, Key); }

}  // namespace

// ---- TCmmModuleList -------------------------------------------------------------------------------

TCmmModuleList::TCmmModuleList() = default;
// Defined here, where TXCmmDescr is a complete type: the header only declares it, and unique_ptr
// cannot delete an incomplete type.
TCmmModuleList::~TCmmModuleList() = default;

void TCmmModuleList::LoadFromDriver(const TDevDllObj& Driver) {
  TStringList names;
  StrToStringList(Driver.GetCommList(), names, ';');
  for (const std::string& name : names) Add(Driver.GetCommParams(name));
}

bool TCmmModuleList::Add(const std::string& DescrText) {
  std::unique_ptr<TXCmmDescr> descr;
  try {
    descr = LoadReply<TXCmmDescr>(DescrText);
  } catch (const std::exception&) {
    return false;  // no description: the module is not offered
  }
  // Keeps the rule that each item has a CMM_INFO, on which Caption, LoadConnStr and BuildConnStr
  // rely when they use it without a check.
  if (!descr || !descr->GetCmmInfo()) return false;
  FItems.push_back(std::move(descr));
  return true;
}

std::string TCmmModuleList::Caption(size_t Index) const { return Item(Index).GetCmmInfo()->Descr; }

int TCmmModuleList::LoadConnStr(const std::string& ConnStr) {
  // Forgets the previous text's fields first, so a text no module takes leaves none behind for
  // BuildConnStr to append.
  FKeptFor = -1;
  FKept.clear();
  for (size_t i = 0; i < FItems.size(); ++i) {
    TXCmmDescr& d = *FItems[i];
    // A module without parameters takes a text that is its sign and nothing more.
    TSettGroup* group = d.GetCfgParams();
    // With no ";" find gives npos and substr keeps the whole text, so "ABC" and "ABC;FTP=21" both
    // match the sign "ABC".
    if (group ? !d.SetDevStr(ConnStr) : ConnStr.substr(0, ConnStr.find(';')) != d.GetCmmInfo()->Sign) continue;
    // What follows the module's own fields is no parameter of it, yet the device's: it
    // goes back unchanged with the module's string.
    const std::vector<std::string> fields = ConnStrFields(ConnStr);
    // Field 0 is the sign and the positional values follow it. With two of them, "ABC;1;2;FTP=21"
    // starts at f = 3 and, when no keyed item claims that field, FKept becomes ";FTP=21".
    for (size_t f = 1 + d.PositionalCount(); f < fields.size(); ++f)
      if (!d.KeyedItemOf(fields[f])) FKept += ";" + fields[f];
    FKeptFor = static_cast<int>(i);
    return FKeptFor;
  }
  return -1;
}

std::string TCmmModuleList::BuildConnStr(size_t Index) const {
  const TXCmmDescr& d = Item(Index);
  std::string text = d.GetCfgParams() ? d.GetDevStr() : d.GetCmmInfo()->Sign;
  if (static_cast<int>(Index) == FKeptFor) text += FKept;
  return text;
}

std::string TCmmModuleList::RefusedText(size_t Index) const {
  TSettGroup* group = Item(Index).GetCfgParams();
  if (!group) return {};
  for (size_t i = 0; i < group->ChildCount(); ++i) {
    TSettItem* item = group->IsItem(i) ? group->FGetSettItem(i) : nullptr;
    // Fields are cut at ";": a value holding one would shift every field after it.
    if (item && item->FGetCurrValue().find(';') != std::string::npos)
      return item->FGetDescr() + ": " + EditConnParamText("TXT_NoSemicolon");
  }
  return {};
}

// ---- TEditConnParamForm ---------------------------------------------------------------------------

TEditConnParamForm::TEditConnParamForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName("EditConnParamForm");
  setWindowTitle("Parametry połączenia");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  Label1 = new QLabel("&Typ połączenia", this);
  CmmTypeBox = new QComboBox(this);
  CmmTypeBox->setObjectName("CmmTypeBox");
  CmmTypeBox->setEditable(false);
  CmmTypeBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  Label1->setBuddy(CmmTypeBox);
  top->addWidget(Label1);
  top->addWidget(CmmTypeBox);
  layout->addLayout(top);

  CfgBox = new TXCfgBox(this);
  CfgBox->setObjectName("CfgBox");
  CfgBox->Ver = 2;
  layout->addWidget(CfgBox, 1);

  ErrorLabel = new QLabel(this);
  ErrorLabel->setObjectName("ErrorLabel");
  ErrorLabel->setWordWrap(true);
  ErrorLabel->setStyleSheet("color: #c00000");
  ErrorLabel->hide();
  layout->addWidget(ErrorLabel);

  auto* bottom = new QHBoxLayout;
  OnLineBox = new QCheckBox("&Używaj w trybie online", this);
  OnLineBox->setObjectName("OnLineBox");
  bottom->addWidget(OnLineBox);
  std::tie(OkBtn, CancelBtn) = AddOkCancelRow(*this, *bottom, "OkBtn", "CancelBtn");
  layout->addLayout(bottom);
  setFixedSize(480, 320);

  // Connected last: the handlers reach controls made above, such as OnLineBox and OkBtn.
  connect(CmmTypeBox, &QComboBox::currentIndexChanged, this, [this] { ShowSelected(); });
  CfgBox->OnChange = [this] { UpdateOk(); };
}

// FModules is destroyed before the QDialog base deletes the child widgets, so CfgBox would
// otherwise hold a pointer to a freed group for a while.
TEditConnParamForm::~TEditConnParamForm() {
  // The box lets the group go before the descriptions are freed.
  CfgBox->SetSettGroup(nullptr);
}

void TEditConnParamForm::SetDriver(const TDevDllObj* Driver) {
  if (Driver) FModules.LoadFromDriver(*Driver);
  FillBox();
}

void TEditConnParamForm::SetModules(const std::vector<std::string>& DescrTexts) {
  for (const std::string& text : DescrTexts) FModules.Add(text);
  FillBox();
}

void TEditConnParamForm::FillBox() {
  // The first addItem on an empty box selects entry 0; unblocked, that would run ShowSelected
  // while the list is still being filled.
  const QSignalBlocker block(CmmTypeBox);
  CmmTypeBox->clear();
  for (size_t i = 0; i < FModules.Count(); ++i) CmmTypeBox->addItem(ToQ(FModules.Caption(i)));
}

void TEditConnParamForm::SetConnStr(const std::string& Text) {
  FConnStr = Text;
  const int index = FModules.LoadConnStr(Text);
  // Choosing the entry that is already current emits no signal, as with index 0 just after
  // FillBox; the settings box is then filled at the showing, through FormActivate.
  CmmTypeBox->setCurrentIndex(index >= 0 ? index : (FModules.Count() ? 0 : -1));
}

void TEditConnParamForm::SetOnLine(bool Value) { OnLineBox->setChecked(Value); }

std::string TEditConnParamForm::GetConnStr() const {
  const int index = CmmTypeBox->currentIndex();
  return index >= 0 ? FModules.BuildConnStr(static_cast<size_t>(index)) : FConnStr;
}

bool TEditConnParamForm::GetOnLine() const { return OnLineBox->isChecked(); }

void TEditConnParamForm::FormActivate() { ShowSelected(); }

void TEditConnParamForm::ShowSelected() {
  const int index = CmmTypeBox->currentIndex();
  // No selection and a module without parameters both give a null group, which takes the previous
  // module's group out of the box.
  TSettGroup* group = index >= 0 ? FModules.Item(static_cast<size_t>(index)).GetCfgParams() : nullptr;
  try {
    CfgBox->SetSettGroup(group);
  } catch (const std::exception& e) {
    // A parameter the box cannot show: the user is told, the module stays selectable.
    DialogService().MessageDlg(e.what(), FromQ(windowTitle()), mtError, mbOK);
  }
  if (QWidget* grid = CfgBox->Grid()) SetAccessibleLabel(*grid, ToQ(EditConnParamText("TXT_ParamPolacz")));
  // The parameters' controls are made after the dialog's own: Tab goes from the module
  // list through them, in their order, to the check box and the buttons.
  QWidget* previous = CmmTypeBox;
  for (size_t i = 0; group && i < group->ChildCount(); ++i) {
    QWidget* control = group->IsItem(i) ? CfgBox->ControlOf(group->FGetSettItem(i)) : nullptr;
    if (!control) continue;
    setTabOrder(previous, control);
    previous = control;
  }
  setTabOrder(previous, OnLineBox);
  setTabOrder(OnLineBox, OkBtn);
  setTabOrder(OkBtn, CancelBtn);
  UpdateOk();
}

void TEditConnParamForm::UpdateOk() {
  // A refused edit leaves the old value in the parameters: OK would store that one
  // without a word, so it waits until the edit is mended.
  std::string why = CfgBox->RefusedText();
  const int index = CmmTypeBox->currentIndex();
  // What the box refuses is told first; the stored values are checked for ";" only when it has no
  // complaint.
  if (why.empty() && index >= 0) why = FModules.RefusedText(static_cast<size_t>(index));
  OkBtn->setEnabled(why.empty());
  ErrorLabel->setText(ToQ(why));
  ErrorLabel->setVisible(!why.empty());
}

// accept() and reject() both end here, so Cancel closes with no check of the entries.
void TEditConnParamForm::done(int Result) {
  if (Result == mrOk) {
    CfgBox->CommitEntries();
    // Judges the values anew after the commit, so the button's state below is the answer for the
    // text just taken over.
    UpdateOk();
    if (!OkBtn->isEnabled()) return;
  }
  QDialog::done(Result);
}

// Runs at each showing and replaces the texts set in the constructor. The controls are named from
// their labels last, once those hold their final text.
void TEditConnParamForm::Retranslate() {
  setWindowTitle(ToQ(EditConnParamText("TXT_ParamPolacz")));
  Label1->setText(ToQ(EditConnParamText("TXT_TypPolacz")));
  OnLineBox->setText(ToQ(EditConnParamText("KEY_USE_ONLINE")));
  NameBuddiesFromLabels(*this);
}

// The title is translated before FormActivate because ShowSelected uses it as the caption of its
// error message.
void TEditConnParamForm::showEvent(QShowEvent* Event) {
  Retranslate();
  QDialog::showEvent(Event);
  FormActivate();
}

// Any result but mrOk returns before the assignments, so a cancelled dialog leaves the caller's
// string and flag untouched.
bool ExecuteEditConnParam(const TDevDllObj* Driver, std::string& ConnStr, bool& OnLine, QWidget* Parent) {
  TEditConnParamForm form(Parent ? Parent : QApplication::activeWindow());
  form.SetDriver(Driver);
  form.SetConnStr(ConnStr);
  form.SetOnLine(OnLine);
  if (DialogService().ShowModal(form) != mrOk) return false;
  ConnStr = form.GetConnStr();
  OnLine = form.GetOnLine();
  return true;
}

void InitEditConnParam() {
  RegisterLangGroup(kEditConnParamGroup, {
      {"TXT_ParamPolacz", "Parametry połączenia"},
      {"TXT_TypPolacz", "&Typ połączenia"},
      {"KEY_USE_ONLINE", "&Używaj w trybie online"},
      {"TXT_NoSemicolon", "znak \";\" rozdziela pola połączenia i nie może być częścią wartości"},
  });
}

}  // namespace corvanta
