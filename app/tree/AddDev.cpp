/*
 * Asks the user for a device type and an identifier, and decides whether a new device folder may
 * take that name. ExecuteAddDevForm runs the dialog modally and hands the two results back after
 * OK. While it is open, edits and selection changes lead to UpdateOk, which refreshes the chosen
 * type and OK's state; OkClick then stores the identifier and ConfirmPlace judges it through
 * CheckNewDevPlace. No folder or device is created here: that is left to the caller. The texts
 * looked up on showing and in the messages are those InitAddDev registers at start-up.
 */
#include "AddDev.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AccessibleNames.h"
#include "DialogService.h"
#include "ExtIniFile.h"
#include "FileTools.h"
#include "GuiConvert.h"
#include "HdDevice.h"
#include "Language.h"
#include "ProgCfg.h"
#include "TreeAct.h"
#include "XmlTools.h"
#include "dlgCRV3.h"

namespace corvanta {

namespace fs = std::filesystem;

namespace {

// InitAddDev registers the texts under this name and AddDevText looks them up under it, so the two
// must agree.
constexpr std::string_view kAddDevGroup = "AddDevUnit";
constexpr int kMaxIdLength = 16;

std::string AddDevText(std::string_view Key) { return LangText(kAddDevGroup, Key); }

// The [Folder] Type of an existing folder's ini, empty when it has none.
std::string FolderType(const std::string& Folder) {
  std::string ini = FindFolderIni(Folder);
  if (ini.empty()) return {};
  // A throw from here would escape through CheckNewDevPlace into the OK click. Caught, the folder
  // counts as DeviceFolder and the user is asked about reusing it.
  try {
    return TExtIniFile(ini).ReadString("Folder", "Type", "");
  } catch (const std::exception&) {
    return {};  // an unreadable ini marks no group
  }
}

}  // namespace

// The order of the tests decides the answer: a sibling's name wins even when a folder of that name
// exists too. With parent "/data", Id "D1" and the one sibling "D2", a directory /data/D1 whose
// ini has Type FACTORY gives GroupFolder; with another Type, or no ini, it gives DeviceFolder.
// Names are compared exactly, so "d1" is no match for "D1".
TNewDevPlace CheckNewDevPlace(const std::string& ParentFolder, const std::string& Id,
                              const std::vector<std::string>& SiblingNames) {
  if (std::find(SiblingNames.begin(), SiblingNames.end(), Id) != SiblingNames.end()) return TNewDevPlace::SiblingNode;
  const std::string folder = WithPathDelimiter(ParentFolder) + Id;
  // With an error_code a missing path is reported through the status instead of an exception. The
  // one status serves both tests below, and it follows links: a link to a directory counts as a
  // directory.
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (!fs::exists(status)) return TNewDevPlace::Free;
  if (!fs::is_directory(status)) return TNewDevPlace::NotAFolder;
  if (FolderType(folder + "/") == "FACTORY") return TNewDevPlace::GroupFolder;
  return TNewDevPlace::DeviceFolder;
}

TAddDevForm::TAddDevForm(const TDevDllList& Drivers, std::string ParentFolder, std::vector<std::string> SiblingNames,
                         QWidget* Parent)
    : QDialog(Parent),
      FDevDefs(NewNode<TXDevDefList>()),
      FParentFolder(std::move(ParentFolder)),
      FSiblingNames(std::move(SiblingNames)) {
  setObjectName("AddDevForm");
  setWindowTitle("Dodaj urządzenie");
  // The definitions are collected now, but their rows are made in FormActivate.
  Drivers.GetDevDefs(*FDevDefs);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QGridLayout;
  Label2 = new QLabel("Identyfikator urządzenia ", this);
  DevIdTxt = new QLineEdit(this);
  DevIdTxt->setObjectName("DevIdTxt");
  DevIdTxt->setMaxLength(kMaxIdLength);
  // Only what a name may hold can be typed or pasted.
  DevIdTxt->setValidator(new QRegularExpressionValidator(QRegularExpression("[A-Za-z0-9_-]*"), DevIdTxt));
  Label2->setBuddy(DevIdTxt);
  Label1 = new QLabel("Typ urządzenia", this);
  top->addWidget(Label2, 0, 0);
  top->addWidget(DevIdTxt, 0, 1);
  layout->addLayout(top);
  NameHint = AddNameHint(*this, *DevIdTxt, *layout);
  layout->addWidget(Label1);

  DevListView = new QTreeWidget(this);
  DevListView->setObjectName("DevListView");
  DevListView->setColumnCount(3);
  DevListView->setHeaderLabels({"lp.", "ID", "Opis"});
  DevListView->setRootIsDecorated(false);
  DevListView->setItemsExpandable(false);
  DevListView->setSelectionMode(QAbstractItemView::SingleSelection);
  DevListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  DevListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DevListView->setColumnWidth(0, 40);
  DevListView->setColumnWidth(1, 100);
  DevListView->header()->setStretchLastSection(true);
  Label1->setBuddy(DevListView);
  layout->addWidget(DevListView);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  OkBtn = new QPushButton(ToQ(OkButtonText()), this);
  OkBtn->setObjectName("OkBtn");
  OkBtn->setDefault(true);
  CancelBTn = new QPushButton(ToQ(CancelButtonText()), this);
  CancelBTn->setObjectName("CancelBTn");
  bottom->addWidget(OkBtn);
  bottom->addWidget(CancelBTn);
  layout->addLayout(bottom);
  // FormActivate may widen the dialog later; the height stays.
  setFixedSize(440, 360);
  // The identifier first: the list and the buttons follow it.
  setTabOrder(DevIdTxt, DevListView);
  setTabOrder(DevListView, OkBtn);
  setTabOrder(OkBtn, CancelBTn);

  // OK does not close the dialog directly: OkClick may keep it open when the place is refused.
  connect(OkBtn, &QPushButton::clicked, this, [this] { OkClick(); });
  connect(CancelBTn, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(DevIdTxt, &QLineEdit::textChanged, this, [this] {
    UpdateNameHint(*NameHint, *DevIdTxt);
    UpdateOk();
  });
  // A discarded key (a blank, a Polish letter) says what a name may hold; a full field
  // refuses keys by its length alone.
  connect(DevIdTxt, &QLineEdit::inputRejected, this, [this] {
    UpdateNameHint(*NameHint, *DevIdTxt, DevIdTxt->text().size() < DevIdTxt->maxLength());
  });
  connect(DevListView, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateOk(); });
  // The list has no rows yet, so OK starts disabled.
  UpdateOk();
}

// Defined here because the header only declares TXDevDefList, and the unique_ptr needs the
// complete type to delete it.
TAddDevForm::~TAddDevForm() = default;

void TAddDevForm::Retranslate() {
  setWindowTitle(ToQ(AddDevText("TXT_Dodaj")));
  DevListView->setHeaderLabels({ToQ(AddDevText("TXT_Lp")), ToQ(AddDevText("TXT_Id")), ToQ(AddDevText("TXT_Opis"))});
  Label1->setText(ToQ(AddDevText("TXT_Typ")));
  Label2->setText(ToQ(AddDevText("TXT_Identyf")));
  NameBuddiesFromLabels(*this);
}

// showEvent calls this on every show, so without the flag a second show would append all the rows
// again.
void TAddDevForm::FormActivate() {
  if (FActivated) return;
  FActivated = true;
  for (size_t i = 0; i < FDevDefs->ChildCount(); ++i) {
    const TXDevDef* def = FDevDefs->GetItem(i);
    // The constructor puts the row into DevListView, which then owns it. UpdateOk reads column 1
    // back as the device type, so that column must keep the bare XName.
    new QTreeWidgetItem(DevListView, {QString::number(i + 1), ToQ(def->XName()), ToQ(def->Descr())});
  }
  // The dialog widens until the longest description shows whole.
  DevListView->resizeColumnToContents(2);
  // Say the columns take 40, 100 and 400, the scroll bar 16 and the frame 1 on each side: 558
  // wanted. With margins of 11 the list shows 440 - 22 = 418, so the dialog grows to 440 + 558 -
  // 418 = 580.
  const int wanted = DevListView->columnWidth(0) + DevListView->columnWidth(1) + DevListView->columnWidth(2) +
                     DevListView->verticalScrollBar()->sizeHint().width() + 2 * DevListView->frameWidth();
  const QMargins m = layout()->contentsMargins();
  const int shown = width() - m.left() - m.right();  // the list spans the dialog's width
  if (wanted > shown) setFixedWidth(width() + wanted - shown);
  // With no device types there is no first row: nothing is selected and OK stays disabled.
  if (QTreeWidgetItem* first = DevListView->topLevelItem(0)) DevListView->setCurrentItem(first);
  // The first type comes selected, so the identifier is what the user types first.
  DevIdTxt->setFocus();
  UpdateOk();
}

// Also the one place that sets FDevType, so the type always comes from the row selected at the
// last call. The field's validator filters characters, while IsIdentStr judges the whole text.
void TAddDevForm::UpdateOk() {
  const QList<QTreeWidgetItem*> selected = DevListView->selectedItems();
  FDevType = selected.isEmpty() ? std::string() : FromQ(selected.front()->text(1));
  OkBtn->setEnabled(!FDevType.empty() && IsIdentStr(FromQ(DevIdTxt->text())));
}

void TAddDevForm::showEvent(QShowEvent* Event) {
  // The texts go in before FormActivate, because the column width it measures takes the header's
  // caption into account.
  Retranslate();
  QDialog::showEvent(Event);
  FormActivate();
}

// UpdateOk runs again so that the type and the button's state match the widgets at this moment.
// FDevId is set before ConfirmPlace, which reads it; a refused name may stay there, as
// ExecuteAddDevForm reads it only after mrOk.
void TAddDevForm::OkClick() {
  UpdateOk();
  if (!OkBtn->isEnabled()) return;
  FDevId = FromQ(DevIdTxt->text());
  if (ConfirmPlace()) done(mrOk);
}

bool TAddDevForm::ConfirmPlace() {
  // Used in the messages only; CheckNewDevPlace joins the path for itself.
  const std::string folder = WithPathDelimiter(FParentFolder) + FDevId + "/";
  auto refuse = [](const std::string& Text) {
    DialogService().MessageDlg(Text, AddDevText("TXT_InfoPasek"), mtWarning, mbOK);
    return false;
  };
  // The refusals return false and leave the dialog open for another name. Only DeviceFolder goes
  // on to the question below, and a new enumerator without a case would end up there too.
  switch (CheckNewDevPlace(FParentFolder, FDevId, FSiblingNames)) {
    case TNewDevPlace::Free:
      return true;
    case TNewDevPlace::SiblingNode:
      return refuse(AddDevText("TXT_NodeExists") + " " + FDevId);
    case TNewDevPlace::GroupFolder:
      return refuse(AddDevText("TXT_GroupExists") + "\n" + folder);
    case TNewDevPlace::NotAFolder:
      return refuse(AddDevText("TXT_NotAFolder") + "\n" + folder);
    case TNewDevPlace::DeviceFolder:
      break;
  }
  // The identifier stands inside the sentence, between TXT_Info1 and TXT_Info2, so a translation
  // has to split at the same place.
  const std::string question =
      AddDevText("TXT_Info1") + " " + FDevId + " " + AddDevText("TXT_Info2") + "\n" + AddDevText("TXT_Info3");
  if (DialogService().MessageDlg(question, AddDevText("TXT_InfoPasek"), mtConfirmation, mbYesNo) != mrYes) return false;
  DialogService().MessageDlg(AddDevText("TXT_Info4") + "\n" + folder + "\n" + AddDevText("TXT_Info5"), AddDevText("TXT_InfoPasek"),
                             mtInformation, mbOK);
  return true;
}

// On cancel DevType and DevId keep the caller's values. On OK they are copied before the form, a
// local object, is destroyed.
bool ExecuteAddDevForm(const TDevDllList& Drivers, const std::string& ParentFolder,
                       const std::vector<std::string>& SiblingNames, std::string& DevType, std::string& DevId,
                       QWidget* Parent) {
  TAddDevForm form(Drivers, ParentFolder, SiblingNames, Parent ? Parent : QApplication::activeWindow());
  if (DialogService().ShowModal(form) != mrOk) return false;
  DevType = form.DevType();
  DevId = form.DevId();
  return true;
}

// The keys must match those used in Retranslate and ConfirmPlace. The captions in the constructor
// are separate literals, replaced when the dialog is shown, so a change here does not reach them.
void InitAddDev() {
  RegisterLangGroup(kAddDevGroup, {
      {"TXT_Dodaj", "Dodaj urządzenie"},
      {"TXT_Lp", "Lp."},
      {"TXT_Id", "ID"},
      {"TXT_Opis", "Opis"},
      {"TXT_Typ", "Typ urządzenia"},
      {"TXT_Identyf", "Identyfikator urządzenia"},
      {"TXT_InfoPasek", "Nowe urządzenie"},
      {"TXT_Info1", "Urządzenie o identyfikatorze"},
      {"TXT_Info2", "było już kiedyś zarejestrowane w aktualnym folderze roboczym."},
      {"TXT_Info3", "Czy chcesz użyć tego identyfikatora?"},
      {"TXT_Info4", "Folder roboczy dla tego urządzenia to:"},
      {"TXT_Info5", "Sprawdź jego zawartość."},
      // Refusals of a place where no new device folder can go.
      {"TXT_NodeExists", "W tym miejscu drzewa jest już węzeł o nazwie"},
      {"TXT_GroupExists", "Ten folder jest grupą urządzeń i nie może być urządzeniem:"},
      {"TXT_NotAFolder", "W tym miejscu jest plik, a nie folder:"},
  });
  InitNameHintTexts();
}

}  // namespace corvanta
