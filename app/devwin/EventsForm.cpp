/*
 * Reads a device's event log in portions and merges each reply into Events, the one list that the
 * view draws from and both kinds of saved file are written from. ReadEvents sends a start number
 * and a count; the reply comes back through WndProc to EventsReply, which merges it with the help
 * of EvDefs and lets ShowList renew the view. Definitions are therefore loaded or requested before
 * events whenever a window is opened. While the check action is on, a timer asks about once a
 * second for events from the greatest listed number on. A window on a saved file has no EventIntf,
 * so its reads do nothing.
 */
#include "EventsForm.h"

#include <algorithm>
#include <filesystem>

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "DialogService.h"
#include "DoObj.h"
#include "ExtIniFile.h"
#include "GuiConvert.h"
#include "Language.h"
#include "QuickListView.h"
#include "ReplyDocument.h"
#include "SafeFile.h"
#include "TreeActActions.h"
#include "TreeActDevice.h"
#include "WindowKinds.h"
#include "XmlTools.h"
#include "PaneText.h"

namespace corvanta {

namespace fs = std::filesystem;

namespace {

constexpr const char* kEventsFormGroup = "EventsUnit";
std::string EventsFormText(const char* Key) { return LangText(kEventsFormGroup, Key); }

QToolButton* BarButton(QToolBar* Bar, const char* Name, QStyle::StandardPixmap Icon, bool Checkable = false) {
  auto* b = new QToolButton(Bar);
  b->setObjectName(Name);
  b->setIcon(Bar->style()->standardIcon(Icon));
  b->setCheckable(Checkable);
  b->setAutoRaise(true);
  Bar->addWidget(b);
  return b;
}

}  // namespace

// EvDefs starts as an empty list rather than null, so events can be merged before any definitions
// have arrived.
TEventsForm::TEventsForm(QWidget* Parent) : TTrvkParentForm(Parent), EvDefs(NewNode<TXEvDefList>()) {
  setObjectName("EventsForm");
  QToolBar* bar = ChildToolBar();
  SaveBtn = BarButton(bar, "SaveBtn", QStyle::SP_DialogSaveButton);
  SaveTxtBtn = BarButton(bar, "SaveTxtBtn", QStyle::SP_FileDialogDetailedView);
  RdEventsAct = new QAction(style()->standardIcon(QStyle::SP_BrowserReload), "Sprawdzaj czy są nowe", this);
  RdEventsAct->setCheckable(true);
  RdEventsAct->setChecked(true);
  RdBtn = new QToolButton(bar);
  RdBtn->setObjectName("RdBtn");
  // The button takes text, icon and check state from the action, so checking either one switches
  // the polling.
  RdBtn->setDefaultAction(RdEventsAct);
  RdBtn->setAutoRaise(true);
  bar->addWidget(RdBtn);
  RdEventsNextAct = new QAction(style()->standardIcon(QStyle::SP_ArrowDown), "Czytaj wcześniejsze", this);
  RdEventsAllAct = new QAction(style()->standardIcon(QStyle::SP_ArrowUp), "Czytaj wszystkie", this);
  bar->addAction(RdEventsNextAct);
  bar->addAction(RdEventsAllAct);
  bar->addSeparator();
  ShowInfoBtn = BarButton(bar, "ShowInfoBtn", QStyle::SP_MessageBoxInformation, true);

  QuickListView = new TQuickListView(Client());
  auto* box = new QVBoxLayout(Client());
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(QuickListView);
  // The time column holds a whole time stamp of the list's font.
  const int time = QFontMetrics(QuickListView->CellFont()).horizontalAdvance("0000.00.00 00:00:00.000") + 10;
  QuickListView->SetHeader({{"ID", 70}, {"Kod", 40}, {"Czas", std::max(40, time)}, {"Opis", 200}, {"Status", 110}});
  QPalette hp = QuickListView->Header()->palette();
  hp.setColor(QPalette::ButtonText, ToQColor(clWindowText, hp));
  QuickListView->Header()->setPalette(hp);
  QuickListView->SetHGridVisible(false);
  QuickListView->SetVGridVisible(true);
  QuickListView->SetRowHeight(18);
  QuickListView->SetMultiSelect(true);
  QuickListView->SetDragHeader(false);
  // The view stores no texts: it asks for each cell by row and column, and the answer comes
  // straight from Events. Any change to Events must be followed by ShowList, or the view keeps an
  // old row count.
  QuickListView->OnGetCellText = [this](int Row, int Col, TCellStyle& Style, std::string& Text) {
    bool red = false;
    Text = Events.CellText(Row, Col, red);
    if (red) Style.TextColor = Qt::red;
  };
  QuickListView->OnHeaderClick = [this](int Column) { HeaderClick(Column); };

  connect(SaveBtn, &QToolButton::clicked, this, [this] { SaveBtnClick(); });
  connect(SaveTxtBtn, &QToolButton::clicked, this, [this] { SaveTxtBtnClick(); });
  // A negative count reads backwards from the start number. The lower bound of 1 matters because
  // count 0 is what the read-all action below sends: a setting of 0 asks for one event here, not
  // for the whole log.
  connect(RdEventsNextAct, &QAction::triggered, this,
          [this] { ReadEvents(Events.MinId, -std::max(DeviceSettings().ShowEventCnt, 1)); });
  connect(RdEventsAllAct, &QAction::triggered, this, [this] { ReadEvents(-1, 0); });
  RdTimer.OnTimer = [this] { RdTimerTimer(); };
  RdTimer.SetInterval(1000);
  Now = [] { return LocalNow(); };
  // Taken as the starting point so that only a later switch of language causes a second read.
  FTextsLanguage = LanguageList().ActivLanguge();
  resize(std::max(560, ColumnsWidth()), 400);
  UpdateActions();
}

// Defined here because the header only declares TXEvDefList, and the unique_ptr needs the complete
// type to delete it.
TEventsForm::~TEventsForm() = default;

// Sends the first read at once, so Container, the device and the definitions must be set before
// this call.
void TEventsForm::SetEventIntf(ICRV3EventInterf* Intf) {
  EventIntf = Intf;
  RefreshData();
}

void TEventsForm::SetDevice(IDeviceInterf* ADevice) {
  // The base class has to store the device first, since UpdateActions looks at Device.
  TTrvkParentForm::SetDevice(ADevice);
  UpdateActions();
}

void TEventsForm::RefreshData() {
  RenewTextsOnLanguageSwitch();
  // Start -1 makes the request independent of the numbers already listed; with ShowEventCnt at 100
  // it is ReadEvents(-1, -100).
  ReadEvents(-1, -std::max(DeviceSettings().ShowEventCnt, 1));
}

void TEventsForm::RenewTextsOnLanguageSwitch() {
  const std::string& language = LanguageList().ActivLanguge();
  // The new language is noted only once the reads can go out. A switch made while the device is
  // disconnected is thus caught up at a later refresh or AfterShow.
  if (language == FTextsLanguage || !Device || !EventIntf || !Device->IsConnected()) return;
  FTextsLanguage = language;
  Track(Device->ReadEventDefs(MakeDoTarget(Handle(), WM_EVENTS_DEFS)));
  // The events from the smallest to the greatest listed number, ending with the greatest.
  if (Events.Count() > 0) ReadEvents(Events.MaxId, -(Events.MaxId - Events.MinId + 1));
}

void TEventsForm::ReadEvents(int32_t Start, int32_t Count) {
  if (!EventIntf) return;
  Track(EventIntf->ReadEvents(MakeDoTarget(Handle(), WM_EVENTS_READ), Container, Start, Count));
}

// A file that exists settles the matter: if it cannot be loaded, a message is shown, the previous
// definitions stay and the device is not asked.
void TEventsForm::LoadEvDefs(const std::string& FileName) {
  std::error_code ec;
  // With ec given, a path that cannot be examined counts as absent instead of throwing.
  if (!FileName.empty() && fs::exists(FileName, ec)) {
    // Loaded into a separate list so that a failed load leaves EvDefs whole.
    auto fresh = NewNode<TXEvDefList>();
    if (fresh->LoadFromFile(FileName)) EvDefs = std::move(fresh);
    else MsgOut(PaneErrorLine(FileName, EventsFormText("TXT_BadFile")));
    return;
  }
  if (Device) Track(Device->ReadEventDefs(MakeDoTarget(Handle(), WM_EVENTS_DEFS)));
}

bool TEventsForm::LoadEventsFile(const std::string& FileName) {
  auto list = NewNode<TXEventList>(nullptr, {}, [this](const std::string& m) { MsgOut(m); });
  if (!list->LoadFromFile(FileName)) {
    MsgOut(PaneErrorLine(FileName, EventsFormText("TXT_BadFile")));
    return false;
  }
  // True replaces the listed events instead of adding to them. EvDefs goes into the merge, so the
  // definitions have to be loaded before this call.
  Events.AddEventList(true, *list, EvDefs.get());
  ShowList();
  SetCaptionText(FileName);
  UpdateCaption();
  return true;
}

void TEventsForm::ShowList() {
  QuickListView->SetCount(static_cast<int>(Events.Count()));
  // Repaints explicitly because sorting changes the rows while their count stays the same.
  QuickListView->viewport()->update();
}

void TEventsForm::HeaderClick(int Column) {
  Events.HeaderClick(Column);
  ShowList();
}

void TEventsForm::UpdateActions() {
  const bool on = Device && Device->IsConnected();
  RdEventsAct->setEnabled(on);
  // The check is not set again when the connection returns; the user has to switch the polling
  // back on.
  if (!on) RdEventsAct->setChecked(false);
  RdEventsNextAct->setEnabled(on);
  RdEventsAllAct->setEnabled(on);
}

void TEventsForm::RdTimerTimer() {
  // Comes first because a lost connection clears the check that the next line tests.
  UpdateActions();
  // The job state keeps polls from piling up: no new one is sent until GetJobState gives 0 for
  // this window.
  if (RdEventsAct->isChecked() && Device && Device->GetJobState(Handle()) == 0)
    ReadEvents(Events.MaxId, std::max(DeviceSettings().ShowEventCnt, 1));
  RdTimer.SetInterval(1000);
}

void TEventsForm::WndProc(TGuiMessage& Message) {
  switch (Message.Msg) {
    // Both replies end here and do not reach the base class, whereas the thread state goes on to
    // it after the actions are updated.
    case WM_EVENTS_READ: EventsReply(JobOf(Message), static_cast<int32_t>(Message.LParam)); return;
    case WM_EVENTS_DEFS: DefsReply(JobOf(Message), static_cast<int32_t>(Message.LParam)); return;
    case WM_DEVTHREAD_STATE: UpdateActions(); break;
    default: break;
  }
  TTrvkParentForm::WndProc(Message);
}

void TEventsForm::EventsReply(TDoObject* Job, int32_t Code) {
  if (!Job) return;
  if (Code != 0) {
    // Without this the timer would go on repeating a failing request. A reply that arrives but
    // cannot be parsed leaves the polling on.
    RdEventsAct->setChecked(false);
  } else {
    try {
      auto list = LoadReply<TXEventList>(Job->GetOutStr(), [this](const std::string& m) { MsgOut(m); });
      // The job itself tells whether its reply replaces the list or joins it. The result is the
      // number of events added, which can be smaller than the number received.
      const size_t taken = Events.AddEventList(EventsReadReplaces(*Job), *list, EvDefs.get());
      if (ShowInfoBtn->isChecked()) MsgOut(EventsInfoText(list->ChildCount(), taken, Events.Count()));
      ShowList();
    } catch (const std::exception& e) {
      MsgOut(PaneErrorLine(GetDeviceName(), e.what()));
    }
  }
  // Comes last, after a failure too, because the lines above still read from the job.
  Handled(Job);
}

// A failed read, or a reply that cannot be parsed, leaves EvDefs as it was. Events already listed
// are not merged again here.
void TEventsForm::DefsReply(TDoObject* Job, int32_t Code) {
  if (!Job) return;
  if (Code == 0) {
    try {
      auto defs = LoadReply<TXEvDefList>(Job->GetOutStr(), [this](const std::string& m) { MsgOut(m); });
      std::string file;
      if (Device) Device->GetEvDefFileName(file);
      // Must precede the move, which empties defs. If saving throws, the old definitions remain in
      // use.
      if (!file.empty()) defs->SaveToFile(file);
      EvDefs = std::move(defs);
    } catch (const std::exception& e) {
      MsgOut(PaneErrorLine(GetDeviceName(), e.what()));
    }
  }
  Handled(Job);
}

// Without a device the shown file's name gets the new extension: "/data/Log/a.evd" with ".txt"
// gives "/data/Log/a.txt". With one, path "/dev1", container "Log" and stamp "S" give
// "/dev1/Log/S.evd".
std::string TEventsForm::DefaultFileName(const std::string& Ext) const {
  // The first event in the present sort order supplies the time, so sorting by another column can
  // change the proposed name.
  const TDateTime time = Events.Events.empty() ? Now() : Events.Events.front().Time;
  if (!Device) return FileName.empty() ? std::string() : fs::path(FileName).replace_extension(Ext).string();
  std::string path, stamp;
  Device->GetPath(path);
  if (path.empty() || path.back() != '/') path += '/';
  Device->TimeToFileStamp(time, stamp);
  return path + Container + "/" + stamp + Ext;
}

bool TEventsForm::AskSaveName(const std::string& Ext, std::string& Name) const {
  TFileDialogRequest r;
  r.Filter = EventsFormText("TXT_EvFiles") + "|*" + Ext + "|" + EventsFormText("TXT_AllFiles") + "|*.*";
  // Ext must begin with its dot: ".evd" becomes "evd" here, and an empty Ext would make substr
  // throw.
  r.DefaultExt = Ext.substr(1);
  r.FileName = DefaultFileName(Ext);
  r.InitialDir = fs::path(r.FileName).parent_path().string();
  r.OverwritePrompt = true;
  if (!DialogService().SaveFile(r) || r.FileName.empty()) return false;
  Name = r.FileName;
  return true;
}

void TEventsForm::SaveBtnClick() {
  std::string name;
  if (!AskSaveName(".evd", name)) return;
  try {
    std::error_code ec;
    // The container's folder may not exist yet on a first save. An error is not examined here; the
    // save that follows has to cope with the missing folder.
    fs::create_directories(fs::path(name).parent_path(), ec);
    Events.ToXml()->SaveToFile(name);
    // Joined to the device's files only after the save has gone through, and only when there is a
    // device.
    if (Device) Device->AddRecordFile(Container, name);
  } catch (const std::exception& e) {
    MsgOut(PaneErrorLine(name, e.what()));
  }
}

void TEventsForm::SaveTxtBtnClick() {
  std::string name;
  if (!AskSaveName(".txt", name)) return;
  try {
    WriteFileSafely(name, Events.TextFile());
  } catch (const std::exception& e) {
    MsgOut(PaneErrorLine(name, e.what()));
  }
}

void TEventsForm::GetCaption(std::string& Caption) { Caption = EventsFormText("TXT_Caption") + ": " + GetDeviceName(); }

void TEventsForm::LoadLayout(TExtIniFile& Ini, const std::string& Section) {
  TTrvkParentForm::LoadLayout(Ini, Section);
  std::vector<int> widths = QuickListView->SectionWidths();
  Ini.ReadHeaderWidths(Section, "FList", widths);
  QuickListView->SetSectionWidths(widths);
  // A width saved narrower than the columns (or wider columns saved) still shows them all.
  FitColumns();
}

int TEventsForm::ColumnsWidth() const {
  // Example: a frame of 1 on each side, a scroll bar of 16 and columns adding up to 570 give 588.
  int width = 2 * QuickListView->frameWidth() + QuickListView->verticalScrollBar()->sizeHint().width();
  for (int w : QuickListView->SectionWidths()) width += w;
  return width;
}

void TEventsForm::FitColumns() {
  QMdiSubWindow* sub = SubWindow();
  // A maximized, minimized or shaded frame has a size that does not come from its columns, so it
  // is left alone, as is a form not yet placed in an area.
  if (!sub || !sub->mdiArea() || sub->isMaximized() || sub->isMinimized() || sub->isShaded()) return;
  const int room = sub->mdiArea()->viewport()->width();
  const QMargins m = sub->contentsMargins();
  // Columns of 588 and margins of 4 on each side want 596, but an area 500 wide limits that to
  // 500.
  const int want = std::min(ColumnsWidth() + m.left() + m.right(), room);
  // Only ever widens: a frame the user made broader keeps its width.
  if (sub->width() >= want) return;
  sub->resize(want, sub->height());
  PlaceSubWindow(*sub, true);
}

void TEventsForm::SaveLayout(TExtIniFile& Ini, const std::string& Section) {
  TTrvkParentForm::SaveLayout(Ini, Section);
  // The name "FList" must stay the same as in LoadLayout for the widths to be found again.
  Ini.WriteHeaderWidths(Section, "FList", QuickListView->SectionWidths());
}

void TEventsForm::ApplyAppFont(const TAppFont& AppFont) {
  QuickListView->SetHeaderFont(ToQFont(AppFont.LabelFont));
  QuickListView->SetCellFont(ToQFont(AppFont.ListFont));
}

void TEventsForm::AfterShow() {
  RdEventsAct->setText(ToQ(EventsFormText("TXT_NewOnes")));
  RdEventsNextAct->setText(ToQ(EventsFormText("RD_PREVIOUS")));
  RdEventsAllAct->setText(ToQ(EventsFormText("RD_ALL")));
  RdBtn->setToolTip(ToQ(EventsFormText("TXT_Czytaj")));
  SaveBtn->setToolTip(ToQ(EventsFormText("TXT_Zapisz")));
  SaveTxtBtn->setToolTip(ToQ(EventsFormText("TXT_ZapiszTxt")));
  RdEventsNextAct->setToolTip(ToQ(EventsFormText("RD_PREVIOUS")));
  RdEventsAllAct->setToolTip(ToQ(EventsFormText("RD_ALL")));
  ShowInfoBtn->setToolTip(ToQ(EventsFormText("SHOW_MESSAGES")));
  // Stands in the order of the view's sections; the loop's 5 must follow if a column is added.
  const char* keys[] = {"TXT_Id", "TXT_Kod", "TXT_Czas", "TXT_Opis", "TXT_Status"};
  for (int i = 0; i < 5; ++i) QuickListView->SetSectionText(i, EventsFormText(keys[i]));
  UpdateActions();
  RenewTextsOnLanguageSwitch();
}

void InitEventsForm() {
  static constexpr TLangText texts[] = {{"TXT_Czytaj", "Czytaj"},
                                        {"TXT_Zapisz", "Zapisz na dysk"},
                                        {"TXT_ZapiszTxt", "Zapisz do pliku tekstowego"},
                                        {"TXT_Id", "ID"},
                                        {"TXT_Kod", "Kod"},
                                        {"TXT_Czas", "Czas"},
                                        {"TXT_Opis", "Opis"},
                                        {"TXT_Status", "Status"},
                                        {"TXT_Caption", "Lista zdarzeń"},
                                        {"RD_PREVIOUS", "Czytaj wcześniejsze"},
                                        {"RD_ALL", "Czytaj wszystkie"},
                                        {"SHOW_MESSAGES", "Pokaż komunikaty"},
                                        {"TXT_BadFile", "Nie można odczytać pliku zdarzeń"},
                                        {"TXT_Received", "Odebrano %s zdarzeń. Dodano %s zdarzeń. W liście jest %s zdarzeń."},
                                        {"TXT_NewOnes", "Sprawdzaj czy są nowe"},
                                        {"TXT_EvFiles", "Pliki zdarzeń"},
                                        {"TXT_AllFiles", "Wszystkie pliki"}};
  RegisterLangGroup(kEventsFormGroup, texts);

  TDevWindowKindDef dev;
  dev.Create = [](QWidget* Owner, TVCLDevice& Device, TLoadedAction* Action) -> TSmartMDIChildForm* {
    auto* w = new TEventsForm(Owner);
    w->DeviceBound = true;
    // Set before SetEventIntf, whose first read already sends Container. Without an action it
    // stays empty.
    if (Action) w->Container = Action->Item.ContenerName;
    w->SetDevice(&Device);
    // Requested ahead of the first events, which SetEventIntf reads, so that their descriptions
    // can be found.
    w->LoadEvDefs(Device.GetEvDefFileName());
    w->SetEventIntf(&Device);
    return w;
  };
  dev.Refresh = [](TSmartMDIChildForm& W) {
    if (auto* w = dynamic_cast<TEventsForm*>(&W)) w->RefreshData();
  };
  dev.Unbind = [](TSmartMDIChildForm& W) {
    if (auto* w = dynamic_cast<TEventsForm*>(&W)) {
      // EventIntf points to the same device, so it is cleared as well; from then on ReadEvents
      // returns at once.
      w->EventIntf = nullptr;
      w->ClearDevice();
    }
  };
  RegisterDevWindowKind(TDevWindowKind::Events, std::move(dev));

  // A saved events file lies in its container's folder, beside which the device folder
  // keeps the definitions.
  TWindowKindDef file;
  file.Create = [](QWidget* Owner) -> TSmartMDIChildForm* { return new TEventsForm(Owner); };
  file.ShownFile = [](TSmartMDIChildForm& W, std::string& Name) {
    auto* w = dynamic_cast<TEventsForm*>(&W);
    if (w) Name = w->FileName;
    return w != nullptr;
  };
  file.Open = [](TSmartMDIChildForm& W, const std::string& Name, int) {
    auto* w = dynamic_cast<TEventsForm*>(&W);
    if (!w) return;
    // For "/dev1/Log/a.evd" the container is "Log" and the definitions are looked for in
    // "/dev1/EvDefs.evd". If they are absent nothing is requested, as there is no device, and the
    // events are still shown.
    const fs::path folder = fs::path(Name).parent_path();
    w->Container = folder.filename().string();
    w->LoadEvDefs((folder.parent_path() / "EvDefs.evd").string());
    w->LoadEventsFile(Name);
  };
  RegisterWindowKind(TWindowKind::Events, std::move(file));
}

}  // namespace corvanta
