/*
 * Shows the job queue of one device as a three-column list and lets the user cancel the current
 * job or release selected ones. A timer tick fetches the queue from the device as XML, parses it,
 * merges it into the kept rows and then brings the list items in line with those rows. The two
 * toolbar actions only send requests to the device; the list itself changes at a later tick, when
 * the fetched queue has changed. Rows and items must keep the same order, because they are matched
 * by position.
 */
#include "ActionListForm.h"

#include <algorithm>
#include <charconv>

#include <QAction>
#include <QFontDatabase>
#include <QHeaderView>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "GuiConvert.h"
#include "Language.h"
#include "ReplyDocument.h"
#include "TreeActActions.h"
#include "TreeActDevice.h"
#include "VerInfoForm.h"
#include "XmlTools.h"

namespace corvanta {

namespace {

constexpr std::string_view kActionListFormGroup = "ActionListUnit";
std::string ActionListFormText(std::string_view Key) { return LangText(kActionListFormGroup, Key); }

// Empty for a job whose WorkFlag is not set. Otherwise the number has two decimals and a point
// whatever the locale, so 12.5 gives "12.50"; one too long for the buffer gives an empty text.
std::string ProgressText(const TXWork& Work) {
  if (!Work.WorkFlag) return {};
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Work.Progress, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

}  // namespace

// Merges a queue snapshot into Rows by job id. Rows that stay keep their relative order and new
// jobs go to the end, whatever their place in the queue: rows 5, 6 with queue 7, 6 become 6, 7.
// ShowRows relies on this.
void UpdateTaskRows(std::vector<TTaskRow>& Rows, const TXWorkList& Queue) {
  // Backwards, so that an erase does not shift the rows still to be checked.
  for (size_t i = Rows.size(); i-- > 0;)
    if (!Queue.FindWork(Rows[i].Id)) Rows.erase(Rows.begin() + static_cast<ptrdiff_t>(i));
  for (size_t i = 0; i < Queue.ChildCount(); ++i) {
    const TXWork& work = *Queue.GetItem(i);
    auto row = std::find_if(Rows.begin(), Rows.end(), [&](const TTaskRow& r) { return r.Id == work.ActId; });
    // Only the progress is refreshed; caption and command stay as they were when the job was first
    // seen.
    if (row != Rows.end()) row->Progress = ProgressText(work);
    else Rows.push_back({work.ActId, work.NameTxt, ProgressText(work), work.InpStr});
  }
}

TActionListForm::TActionListForm(QWidget* Parent) : TTrvkParentForm(Parent) {
  setObjectName("ActionListForm");
  QToolBar* bar = ChildToolBar();
  DelCurrJobAct = bar->addAction(style()->standardIcon(QStyle::SP_BrowserStop), "");
  DelCurrJobAct->setObjectName("DelCurrJobAct");
  DelJobsAct = bar->addAction(style()->standardIcon(QStyle::SP_TrashIcon), "");
  DelJobsAct->setObjectName("DelJobsAct");
  DelJobsAct->setShortcut(QKeySequence::Delete);
  DelJobsAct->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // The Delete shortcut works while the focus is in the form or its children only because the form
  // holds the action too, not just the tool bar.
  addAction(DelJobsAct);
  connect(DelCurrJobAct, &QAction::triggered, this, [this] { DelCurrJobActExecute(); });
  connect(DelJobsAct, &QAction::triggered, this, [this] { DelJobsActExecute(); });
  ActionListView = new QTreeWidget(Client());
  ActionListView->setObjectName("ActionListView");
  ActionListView->setRootIsDecorated(false);
  ActionListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ActionListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  ActionListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ActionListView->setColumnCount(3);
  ActionListView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  ActionListView->setColumnWidth(0, 130);
  ActionListView->setColumnWidth(1, 80);
  ActionListView->setColumnWidth(2, 200);
  auto* box = new QVBoxLayout(Client());
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(ActionListView);
  Timer1.OnTimer = [this] { Timer1Timer(); };
  Timer1.SetInterval(500);
  AfterShow();
  // The list is still empty here, so both actions start disabled.
  UpdateActions();
}

void TActionListForm::GetCaption(std::string& Caption) { Caption = ActionListFormText("TXT_006") + ": " + GetDeviceName(); }

// Sets every text that depends on the language, read anew at each call.
void TActionListForm::AfterShow() {
  UpdateCaption();
  ActionListView->setHeaderLabels({ToQ(ActionListFormText("TXT_001")), ToQ(ActionListFormText("TXT_002")), ToQ(ActionListFormText("TXT_003"))});
  DelCurrJobAct->setToolTip(ToQ(ActionListFormText("TXT_004")));
  DelJobsAct->setToolTip(ToQ(ActionListFormText("TXT_005")));
}

void TActionListForm::ApplyAppFont(const TAppFont& AppFont) {
  // The rows keep their fixed-width font; the header takes the label font.
  ActionListView->header()->setFont(ToQFont(AppFont.LabelFont));
}

void TActionListForm::Timer1Timer() {
  if (!Device) return;
  std::string xml;
  // On a failed request the list keeps showing the last good snapshot.
  if (Device->GetWorkList(xml) != 0) return;
  std::unique_ptr<TXWorkList> queue;
  try {
    queue = LoadReply<TXWorkList>(xml);
  } catch (const std::exception&) {
    return;  // a snapshot that cannot be read: the next tick reads another
  }
  UpdateTaskRows(FRows, *queue);
  ShowRows();
}

void TActionListForm::ShowRows() {
  // Items of jobs that went are removed, so the others keep their selection.
  for (int i = ActionListView->topLevelItemCount(); i-- > 0;) {
    const int32_t id = ActionListView->topLevelItem(i)->data(0, Qt::UserRole).toInt();
    if (std::none_of(FRows.begin(), FRows.end(), [id](const TTaskRow& r) { return r.Id == id; }))
      delete ActionListView->takeTopLevelItem(i);
  }
  for (size_t i = 0; i < FRows.size(); ++i) {
    const TTaskRow& row = FRows[i];
    // After the removal above, the items left stand in the order of the first rows, so item i
    // belongs to row i; a missing item means a new row, appended at the end.
    QTreeWidgetItem* item = ActionListView->topLevelItem(static_cast<int>(i));
    if (!item) {
      item = new QTreeWidgetItem(ActionListView);
      item->setData(0, Qt::UserRole, row.Id);
      item->setText(0, ToQ(row.Caption));
      item->setText(2, ToQ(row.Command));
    }
    // The one column that changes during an item's life.
    item->setText(1, ToQ(row.Progress));
  }
  UpdateActions();
}

void TActionListForm::DelCurrJobActExecute() {
  if (Device && DelCurrJobAct->isEnabled()) Device->CancelJob();
}

void TActionListForm::DelJobsActExecute() {
  if (!Device || !DelJobsAct->isEnabled()) return;
  // The ids come from the items' user data, set in ShowRows. With nothing selected, no request is
  // sent.
  std::vector<int32_t> ids;
  for (QTreeWidgetItem* item : ActionListView->selectedItems()) ids.push_back(item->data(0, Qt::UserRole).toInt());
  if (!ids.empty()) Device->ReleaseJobs(ids);
}

void TActionListForm::UpdateActions() {
  const int rows = ActionListView->topLevelItemCount();
  DelCurrJobAct->setEnabled(rows >= 1);
  // Releasing needs at least two rows: with a single job only the cancel action is enabled.
  DelJobsAct->setEnabled(rows > 1);
}

void InitActionListForm() {
  static constexpr TLangText texts[] = {
      {"TXT_001", "Nazwa operacji"},          {"TXT_002", "Postęp"},
      {"TXT_003", "Szczegóły operacji"},      {"TXT_004", "Usuń wykonywane zadanie"},
      {"TXT_005", "Usuń zadania z kolejki"},  {"TXT_006", "Lista zadań"},
  };
  RegisterLangGroup(kActionListFormGroup, texts);
  // The maker builds the form without a parent.
  RegisterDevWindowKind(TDevWindowKind::TaskList, DeviceWindowKind([] { return new TActionListForm; }));
}

}  // namespace corvanta
