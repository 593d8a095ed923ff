/*
 * Takes a device's software versions from the request to the list and on to the clipboard.
 * RefreshData asks the device and returns at once; the answer comes back to WndProc as
 * WM_DEVJOB_DONE, and a good one goes through ShowVersions, which parses the reply and fills the
 * tree. The clipboard lines are built from the tree's cells, so they carry what is on screen, not
 * the raw reply. DeviceWindowKind knows nothing of versions: it wraps creation, refresh and
 * release for a window made by the function it is given.
 */
#include "VerInfoForm.h"

#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "DvkThread.h"
#include "GuiConvert.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "ReplyDocument.h"
#include "TreeActActions.h"
#include "TreeActDevice.h"
#include "XmlTools.h"

namespace corvanta {

namespace {

constexpr std::string_view kVerInfoFormGroup = "VerInfoUnit";
std::string VerInfoFormText(std::string_view Key) { return LangText(kVerInfoFormGroup, Key); }

// The pictures of the agreement column: a green lamp (0), a red one (1), and an empty
// place that keeps the names of all rows in line (-1).
QIcon AgreeImage(int Index) {
  QPixmap pix(16, 16);
  pix.fill(Qt::transparent);
  if (Index >= 0) {
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::black);
    p.setBrush(Index == 0 ? QColor(0, 192, 0) : QColor(224, 0, 0));
    p.drawEllipse(QRect(3, 3, 10, 10));
  }
  return QIcon(pix);
}

QString LocalDateTimeText(TDateTime Time) {
  const TDateTimeParts t = DecodeDateTime(Time);
  const QDateTime dt(QDate(t.Year, t.Month, t.Day), QTime(t.Hour, t.Minute, t.Second, t.MilliSecond));
  // The system locale decides the format, so the same build time can read differently on two
  // machines, in the clipboard lines too.
  return QLocale::system().toString(dt, QLocale::ShortFormat);
}

}  // namespace

TDevWindowKindDef DeviceWindowKind(std::function<TTrvkParentForm*()> Make) {
  TDevWindowKindDef def;
  // Make is captured by copy, because the definition outlives this call. DeviceBound is already
  // set when SetDevice runs.
  def.Create = [Make](QWidget*, TVCLDevice& Device, TLoadedAction*) -> TSmartMDIChildForm* {
    TTrvkParentForm* window = Make();
    window->DeviceBound = true;
    window->SetDevice(&Device);
    return window;
  };
  def.Refresh = [](TSmartMDIChildForm& Window) {
    if (auto* w = dynamic_cast<TTrvkParentForm*>(&Window)) w->RefreshData();
  };
  def.Unbind = [](TSmartMDIChildForm& Window) {
    if (auto* w = dynamic_cast<TTrvkParentForm*>(&Window)) w->ClearDevice();
  };
  return def;
}

std::vector<TVerInfoRow> ParseVerInfoList(const std::string& Xml) {
  auto list = LoadReply<TXVerInfoList>(Xml);
  std::vector<TVerInfoRow> rows;
  for (size_t i = 0; i < list->ChildCount(); ++i) {
    const TXVerInfo* item = list->GetItem(i);
    char version[32];
    // Version 1 with revision 2 gives "1.002"; a revision above 999 keeps all its digits. Two
    // 32-bit numbers need at most 22 bytes with the point and the closing zero.
    std::snprintf(version, sizeof version, "%u.%.03u", static_cast<unsigned>(item->Ver),
                  static_cast<unsigned>(item->Rev));
    // AgreeFlag counts only when AgreeExist is set; without it the row gets -1 whatever the flag
    // holds.
    rows.push_back({item->XName(), version, item->ReleaseTm, item->AgreeExist ? (item->AgreeFlag ? 0 : 1) : -1});
  }
  return rows;
}

std::string VerInfoClipboardLine(const std::string& Name, const std::string& Version, const std::string& Time) {
  return Utf8PadRight(Name, 16, ' ') + ": " + Utf8PadRight(Version, 10, ' ') + " " + Time + "\r\n";
}

TVerInfoForm::TVerInfoForm(QWidget* Parent) : TTrvkParentForm(Parent) {
  setObjectName("VerInfoForm");
  CopyClipboardBtn = ChildToolBar()->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), "");
  CopyClipboardBtn->setObjectName("CopyClipboardBtn");
  connect(CopyClipboardBtn, &QAction::triggered, this, [this] { CopyClipboardBtnClick(); });
  ItemView = new QTreeWidget(Client());
  ItemView->setObjectName("ItemView");
  ItemView->setRootIsDecorated(false);
  ItemView->setSelectionBehavior(QAbstractItemView::SelectRows);
  ItemView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ItemView->setColumnCount(3);
  ItemView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  ItemView->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  auto* box = new QVBoxLayout(Client());
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(ItemView);
  // Comes last because it writes to the button and the list created above.
  AfterShow();
}

void TVerInfoForm::RefreshData() {
  // Without a device nothing is asked and the rows shown stay as they are.
  if (Device) Track(Device->ReadVersion(MakeDoTarget(Handle(), WM_DEVJOB_DONE)));
}

void TVerInfoForm::GetCaption(std::string& Caption) { Caption = VerInfoFormText("TXT_Caption") + ": " + GetDeviceName(); }

void TVerInfoForm::AfterShow() {
  CopyClipboardBtn->setToolTip(ToQ(VerInfoFormText("TXT_Kopiuj")));
  ItemView->setHeaderLabels({ToQ(VerInfoFormText("TXT_Nazwa")), ToQ(VerInfoFormText("TXT_Wersja")), ToQ(VerInfoFormText("TXT_Data"))});
  UpdateCaption();
}

void TVerInfoForm::ApplyAppFont(const TAppFont& AppFont) {
  // The list keeps its fixed-width font; its header takes the label font.
  ItemView->header()->setFont(ToQFont(AppFont.LabelFont));
}

void TVerInfoForm::ShowVersions(const std::string& Xml) {
  // Cleared before parsing, and the whole reply is parsed before the first row is added, so an
  // exception leaves no old or partial rows.
  ItemView->clear();
  for (const TVerInfoRow& row : ParseVerInfoList(Xml)) {
    auto* item = new QTreeWidgetItem(ItemView);
    item->setText(0, ToQ(row.Name));
    item->setText(1, ToQ(row.Version));
    // A zero time leaves the cell empty instead of showing the date that zero would decode to.
    if (row.Time != 0) item->setText(2, LocalDateTimeText(row.Time));
    item->setIcon(0, AgreeImage(row.Image));
    // Keeps the number behind the lamp readable from the item, which the icon alone does not
    // allow.
    item->setData(0, Qt::UserRole, row.Image);
  }
}

std::string TVerInfoForm::ClipboardText() const {
  std::string text;
  for (int i = 0; i < ItemView->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = ItemView->topLevelItem(i);
    text += VerInfoClipboardLine(FromQ(item->text(0)), FromQ(item->text(1)), FromQ(item->text(2)));
  }
  return text;
}

void TVerInfoForm::CopyClipboardBtnClick() { QApplication::clipboard()->setText(ToQ(ClipboardText())); }

void TVerInfoForm::WndProc(TGuiMessage& Message) {
  if (Message.Msg != WM_DEVJOB_DONE) return TTrvkParentForm::WndProc(Message);
  TDoObject* job = JobOf(Message);
  const bool ok = job && job->ResultCode == 0;
  // The reply is copied before Handled gets the job, and the job is not touched afterwards.
  // Handled also comes before ShowVersions, so a reply that throws cannot skip it. A failed or
  // absent job leaves the earlier rows in place.
  const std::string reply = ok ? job->GetOutStr() : std::string();
  Handled(job);
  if (ok) ShowVersions(reply);  // a reply that is no list leaves it empty and is reported
}

void InitVerInfoForm() {
  // Static, so the table still exists after this function returns.
  static constexpr TLangText texts[] = {
      {"TXT_Kopiuj", "Kopiuj do schowka"},   {"TXT_Nazwa", "Nazwa modułu"},
      {"TXT_Wersja", "Wersja"},               {"TXT_Data", "Data kompilacji"},
      {"TXT_Caption", "Wersje oprogramowania"},
  };
  RegisterLangGroup(kVerInfoFormGroup, texts);
  RegisterDevWindowKind(TDevWindowKind::VerInfo, DeviceWindowKind([] { return new TVerInfoForm; }));
}

}  // namespace corvanta
