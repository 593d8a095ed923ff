/*
 * Asks which recordings to delete, with a question above three radio buttons. A button's position
 * ties together its group id, mode letter and language text, so these three orders must agree.
 * Showing the dialog fills in the texts and clears the choice; GetMode then turns the checked id
 * into a letter.
 */
#include "dlgSelectClrMode.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "GuiConvert.h"
#include "Language.h"

namespace corvanta {

namespace {
constexpr std::string_view kDlgSelectClrModeGroup = "dlgSelectClrMode";
// Indexed by button id: id 1 gives 'N', whose label is TXT_003.
constexpr char kModes[3] = {'T', 'N', 'A'};
}  // namespace

TdlgSelectClrModeForm::TdlgSelectClrModeForm(QWidget* Parent) : TdlgCRV3Form(Parent) {
  setObjectName("dlgSelectClrModeForm");
  TxtLabel = new QLabel(this);
  FileTypeGroup = new QGroupBox(this);
  FileTypeGroup->setObjectName("FileTypeGroup");
  auto* box = new QVBoxLayout(FileTypeGroup);
  FButtons = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    Items[i] = new QRadioButton(FileTypeGroup);
    box->addWidget(Items[i]);
    FButtons->addButton(Items[i], i);
  }
  Body()->addWidget(TxtLabel);
  Body()->addWidget(FileTypeGroup);
}

void TdlgSelectClrModeForm::SetCaption(const std::string& Text) { setWindowTitle(ToQ(Text)); }

bool TdlgSelectClrModeForm::GetMode(char& Mode) const {
  int chosen = FButtons->checkedId();
  // checkedId() is -1 while nothing is chosen; Mode then keeps the caller's value.
  if (chosen < 0 || chosen > 2) return false;
  Mode = kModes[chosen];
  return true;
}

void TdlgSelectClrModeForm::Retranslate() {
  TxtLabel->setText(ToQ(LangText(kDlgSelectClrModeGroup, "TXT_001")));
  // TXT_001 is the question, so labels start at 2: item 0 takes TXT_002.
  for (int i = 0; i < 3; ++i) Items[i]->setText(ToQ(LangText(kDlgSelectClrModeGroup, "TXT_00" + std::to_string(i + 2))));
}

void TdlgSelectClrModeForm::ClearChoice() {
  // An exclusive group keeps one button checked; it lets go only while not exclusive.
  FButtons->setExclusive(false);
  for (QRadioButton* b : Items) b->setChecked(false);
  FButtons->setExclusive(true);
}

// Each showing (the dialog is made for one use) starts with no item chosen.
void TdlgSelectClrModeForm::showEvent(QShowEvent* Event) {
  // The constructor leaves the label and buttons without text, so they get it here, before the
  // base handles the showing.
  Retranslate();
  ClearChoice();
  TdlgCRV3Form::showEvent(Event);
}

void InitDlgSelectClrMode() {
  RegisterLangGroup(kDlgSelectClrModeGroup, {
      {"TXT_001", "Jakie pliki chcesz usunąć?"},
      {"TXT_002", "Pliki trybu TEST"},
      {"TXT_003", "Pliki trybu normalnego"},
      {"TXT_004", "Wszystkie pliki"},
  });
}

}  // namespace corvanta
