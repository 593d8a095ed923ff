/*
 * Shows the answers of a device search as rows and turns the user's choice of a row into one call
 * of OnAct. The list and FKinds run in parallel: entry n of FKinds is the verdict kind of row n,
 * so rows are appended and cleared in both together. The kind alone decides which button is
 * enabled and whether Act passes the row on. Adding or connecting is left to the handler behind
 * OnAct, and SetVerdict then brings the row up to date.
 */
#include "DiscoveryForm.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "AccessibleNames.h"
#include "GuiConvert.h"
#include "Language.h"

namespace corvanta {

namespace {
QString DiscoveryQTr(std::string_view Key) { return ToQ(LangText("MainUnit", Key)); }
// Counted from zero, the last of the four columns that Retranslate labels.
constexpr int kStateColumn = 3;
}  // namespace

TDiscoveryForm::TDiscoveryForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName("DiscoveryForm");
  setModal(false);
  resize(640, 320);
  List = new QTreeWidget(this);
  List->setObjectName("DiscoveryList");
  List->setColumnCount(4);
  List->setRootIsDecorated(false);
  List->setUniformRowHeights(true);
  List->header()->setStretchLastSection(true);
  Status = new QLabel(this);
  Status->setObjectName("DiscoveryStatus");
  AddBtn = new QPushButton(this);
  ConnectBtn = new QPushButton(this);
  CloseBtn = new QPushButton(this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Status, 1);
  buttons->addWidget(AddBtn);
  buttons->addWidget(ConnectBtn);
  buttons->addWidget(CloseBtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(List, 1);
  layout->addLayout(buttons);
  // Enter acts on the row through the list alone: a default button would act a second
  // time, or not at all when it is the one of Add and Connect the row hides.
  for (QPushButton* b : {AddBtn, ConnectBtn, CloseBtn}) b->setAutoDefault(false);
  connect(List, &QTreeWidget::currentItemChanged, this, [this] { UpdateButtons(); });
  // Enter on a row acts as a double click does.
  connect(List, &QTreeWidget::itemActivated, this, [this] { Act(); });
  connect(AddBtn, &QPushButton::clicked, this, [this] { Act(); });
  connect(ConnectBtn, &QPushButton::clicked, this, [this] { Act(); });
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::close);
  Retranslate();
  UpdateButtons();
}

void TDiscoveryForm::Retranslate() {
  setWindowTitle(DiscoveryQTr("TXT_NetScan"));
  List->setHeaderLabels({"IP", DiscoveryQTr("TXT_Typ"), "Id", DiscoveryQTr("TXT_NetScanState")});
  AddBtn->setText(DiscoveryQTr("TXT_NetScanAdd"));
  ConnectBtn->setText(DiscoveryQTr("TXT_NetScanConnect"));
  CloseBtn->setText(DiscoveryQTr("TXT_NetScanClose"));
  // Only the waiting text is renewed; a summary given to Finish stays as it was handed over.
  if (FWaiting) Status->setText(DiscoveryQTr("TXT_NetScanWait"));
  SetAccessibleLabel(*List, windowTitle());
}

void TDiscoveryForm::Start() {
  List->clear();
  FKinds.clear();
  FWaiting = true;
  Status->setText(DiscoveryQTr("TXT_NetScanWait"));
  UpdateButtons();
}

void TDiscoveryForm::AddDevice(const TFoundDevice& Device, const TFoundVerdict& Verdict) {
  auto* item = new QTreeWidgetItem({ToQ(Device.IP), ToQ(Device.DevType), ToQ(Device.Id), ToQ(Verdict.Text)});
  List->addTopLevelItem(item);
  // The kind must be in before setCurrentItem, whose signal runs UpdateButtons at once and looks
  // this row up.
  FKinds.push_back(Verdict.Kind);
  // Only the first answer selects itself, so later ones don't move the user's choice.
  if (!List->currentItem()) List->setCurrentItem(item);
  UpdateButtons();
}

void TDiscoveryForm::SetVerdict(int Row, const TFoundVerdict& Verdict) {
  QTreeWidgetItem* item = List->topLevelItem(Row);
  // A Row outside the list, negative ones included, has no item and is ignored, so the cast below
  // never gets a negative number.
  if (!item || Row >= static_cast<int>(FKinds.size())) return;
  item->setText(kStateColumn, ToQ(Verdict.Text));
  FKinds[static_cast<size_t>(Row)] = Verdict.Kind;
  UpdateButtons();
}

void TDiscoveryForm::Finish(const std::string& Summary) {
  // Cleared so that a later Retranslate doesn't put the waiting text over the summary.
  FWaiting = false;
  Status->setText(ToQ(Summary));
}

void TDiscoveryForm::UpdateButtons() {
  // With no current row the kind falls back to BadId, which enables neither button.
  const int row = List->currentItem() ? List->indexOfTopLevelItem(List->currentItem()) : -1;
  const TFoundKind kind =
      row >= 0 && row < static_cast<int>(FKinds.size()) ? FKinds[static_cast<size_t>(row)] : TFoundKind::BadId;
  AddBtn->setEnabled(kind == TFoundKind::Add);
  ConnectBtn->setEnabled(kind == TFoundKind::Connect);
}

// Both buttons and the activation of a row end here. A row can be activated whatever its kind, so
// the kind is tested again: a Present row, for example, does nothing.
void TDiscoveryForm::Act() {
  const int row = List->currentItem() ? List->indexOfTopLevelItem(List->currentItem()) : -1;
  if (row < 0 || row >= static_cast<int>(FKinds.size())) return;
  const TFoundKind kind = FKinds[static_cast<size_t>(row)];
  if ((kind == TFoundKind::Add || kind == TFoundKind::Connect) && OnAct) OnAct(row);
}

}  // namespace corvanta
