/*
 * Lets the user pick a communication module and edit its parameters, and converts that choice from
 * and to a connection string. The module list holds one parsed description per module, and the
 * combo box is filled in the same order, so a combo index is also an index into the list. Modules
 * must be loaded before the connection string is set, because the string selects the module and
 * fills its parameters. CfgBox is pointed at the group of the selected description, and the result
 * is later built from that same description.
 */
#include "EditConnParam.h"

#include <tuple>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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

constexpr std::string_view kGroup = "EditConnParamUnit";

std::string Txt(std::string_view Key) { return LangText(kGroup, Key); }

}  // namespace

// ---- TCmmModuleList -------------------------------------------------------------------------------

TCmmModuleList::TCmmModuleList() = default;
TCmmModuleList::~TCmmModuleList() = default;

// Each name in the ';' list costs one more query for its description. The result of Add is
// ignored, so a module that cannot be described is left out and the others still load. Nothing is
// cleared first: a second call appends.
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
  // Only descriptions with a CmmInfo get into FItems, which is why Caption, LoadConnStr and
  // BuildConnStr use it without a check.
  if (!descr || !descr->GetCmmInfo()) return false;
  FItems.push_back(std::move(descr));
  return true;
}

std::string TCmmModuleList::Caption(size_t Index) const { return Item(Index).GetCmmInfo()->Descr; }

// The first module that accepts the text wins, so load order decides between several. For a module
// without parameters only the part before the first ';' counts: with the sign "SIM", both "SIM"
// and "SIM;5" match, "SIM2" does not. Returns -1 when none accepts.
int TCmmModuleList::LoadConnStr(const std::string& ConnStr) {
  for (size_t i = 0; i < FItems.size(); ++i) {
    TXCmmDescr& d = *FItems[i];
    // A module without parameters takes a text that is its sign and nothing more.
    if (d.GetCfgParams() ? d.SetDevStr(ConnStr) : ConnStr.substr(0, ConnStr.find(';')) == d.GetCmmInfo()->Sign)
      return static_cast<int>(i);
  }
  return -1;
}

// Without parameters only the sign comes back, so a loaded "SIM;5" is returned as "SIM".
std::string TCmmModuleList::BuildConnStr(size_t Index) const {
  const TXCmmDescr& d = Item(Index);
  return d.GetCfgParams() ? d.GetDevStr() : d.GetCmmInfo()->Sign;
}

// ---- TEditConnParamForm ---------------------------------------------------------------------------

TEditConnParamForm::TEditConnParamForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName("EditConnParamForm");
  setWindowTitle("Parametry połączenia");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  Label1 = new QLabel("Typ połączenia", this);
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

  auto* bottom = new QHBoxLayout;
  OnLineBox = new QCheckBox("Używaj w trybie online", this);
  OnLineBox->setObjectName("OnLineBox");
  bottom->addWidget(OnLineBox);
  std::tie(OkBtn, CancelBtn) = AddOkCancelRow(*this, *bottom, "OkBtn", "CancelBtn");
  OkBtn->setText("&Ok");
  CancelBtn->setText("&Cancel");
  layout->addLayout(bottom);
  setFixedSize(480, 320);

  // The signal comes only when the index really changes; the first display therefore relies on
  // FormActivate.
  connect(CmmTypeBox, &QComboBox::currentIndexChanged, this, [this] { ShowSelected(); });
}

TEditConnParamForm::~TEditConnParamForm() {
  // The box lets the group go before the descriptions are freed.
  CfgBox->SetSettGroup(nullptr);
}

// A null driver adds no modules, but the combo box is still filled from those already in the list.
void TEditConnParamForm::SetDriver(const TDevDllObj* Driver) {
  if (Driver) FModules.LoadFromDriver(*Driver);
  FillBox();
}

void TEditConnParamForm::SetModules(const std::vector<std::string>& DescrTexts) {
  for (const std::string& text : DescrTexts) FModules.Add(text);
  FillBox();
}

void TEditConnParamForm::FillBox() {
  // Adding the first entry to an empty combo box makes it current and would run ShowSelected
  // before SetConnStr has filled the parameters.
  const QSignalBlocker block(CmmTypeBox);
  CmmTypeBox->clear();
  for (size_t i = 0; i < FModules.Count(); ++i) CmmTypeBox->addItem(ToQ(FModules.Caption(i)));
}

void TEditConnParamForm::SetConnStr(const std::string& Text) {
  // Kept for GetConnStr, which hands it back unchanged when there is no module to select.
  FConnStr = Text;
  const int index = FModules.LoadConnStr(Text);
  // An unrecognised text falls back to the first module, or to no selection when the list is
  // empty. After FillBox index 0 is already current, so choosing it again sends no signal.
  CmmTypeBox->setCurrentIndex(index >= 0 ? index : (FModules.Count() ? 0 : -1));
}

void TEditConnParamForm::SetOnLine(bool Value) { OnLineBox->setChecked(Value); }

std::string TEditConnParamForm::GetConnStr() const {
  const int index = CmmTypeBox->currentIndex();
  return index >= 0 ? FModules.BuildConnStr(static_cast<size_t>(index)) : FConnStr;
}

bool TEditConnParamForm::GetOnLine() const { return OnLineBox->isChecked(); }

void TEditConnParamForm::FormActivate() { ShowSelected(); }

// The group is null both without a selection and for a module that has no parameters; CfgBox is
// then given no group.
void TEditConnParamForm::ShowSelected() {
  const int index = CmmTypeBox->currentIndex();
  TSettGroup* group = index >= 0 ? FModules.Item(static_cast<size_t>(index)).GetCfgParams() : nullptr;
  try {
    CfgBox->SetSettGroup(group);
  } catch (const std::exception& e) {
    // A parameter the box cannot show: the user is told, the module stays selectable.
    DialogService().MessageDlg(e.what(), FromQ(windowTitle()), mtError, mbOK);
  }
}

void TEditConnParamForm::Retranslate() {
  setWindowTitle(ToQ(Txt("TXT_ParamPolacz")));
  Label1->setText(ToQ(Txt("TXT_TypPolacz")));
  OnLineBox->setText(ToQ(Txt("KEY_USE_ONLINE")));
}

// The texts are fetched again at every show, replacing those set in the constructor.
void TEditConnParamForm::showEvent(QShowEvent* Event) {
  Retranslate();
  QDialog::showEvent(Event);
  FormActivate();
}

// SetDriver has to come before SetConnStr, which searches the loaded modules. Unless the dialog
// ends with mrOk, ConnStr and OnLine keep their values.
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
  RegisterLangGroup(kGroup, {
      {"TXT_ParamPolacz", "Parametry połączenia"},
      {"TXT_TypPolacz", "Typ połączenia"},
      {"KEY_USE_ONLINE", "Używaj w trybie online"},
  });
}

}  // namespace corvanta
