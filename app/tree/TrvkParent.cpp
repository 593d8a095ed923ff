/*
 * Ties an MDI child window to one device and keeps three things in step with it: the status lamp,
 * the caption and the set of jobs whose replies are still due. Constructing a window enters it in
 * a file-wide list, through which messages and the unbinding of a device reach the windows
 * concerned. Jobs enter the set through Track and leave it through Handled, or all together when
 * the window closes, is destroyed or loses its device. The window size is read at the first
 * activation and written at an accepted close.
 */
#include "TrvkParent.h"
#include "NamedColors.h"

#include <algorithm>
#include <vector>

#include <QCloseEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPainter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "AccessibleNames.h"
#include "DialogService.h"
#include "DoObj.h"
#include "DvkThread.h"
#include "ExtIniFile.h"
#include "GuiConvert.h"
#include "ProgCfg.h"
#include "TreeAct.h"
#include "TreeActDevice.h"

namespace corvanta {

namespace {

// Holds plain pointers and owns no window: the constructor adds, the destructor removes. There is
// no lock, so windows and the functions that walk the list belong on one thread.
std::vector<TTrvkParentForm*>& Windows() {
  static std::vector<TTrvkParentForm*> windows;
  return windows;
}

}  // namespace

TStateLamp::TStateLamp(std::function<int32_t()> Color, std::function<std::string()> Words, QWidget* Parent)
    : QWidget(Parent), FColor(std::move(Color)), FWords(std::move(Words)) {
  setFixedSize(30, 19);
  SetSpokenValue(*this, ToQ(FWords()));
}

void TStateLamp::Refresh() {
  // FDrawn changes only in paintEvent, so until the repaint happens further calls still see a
  // difference and set the words again.
  if (FColor() == FDrawn) return;
  SetSpokenValue(*this, ToQ(FWords()));
  update();
}

void TStateLamp::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, false);
  const int32_t color = FColor();
  FDrawn = color;
  p.setBrush(ToQColor(color));
  p.setPen(Qt::black);
  const int w = width(), h = height();
  // At 30 by 19 this gives x = 15, r = 7 and y = 10, a circle from (8, 3) to (22, 17).
  const int x = w / 2, r = (h - 5) / 2, y = (h + 1) / 2;
  p.drawEllipse(QRect(QPoint(x - r, y - r), QPoint(x + r, y + r)));
}

TTrvkParentForm::TTrvkParentForm(QWidget* Parent) : TSmartMDIChildForm(Parent) {
  setObjectName("TrvkParentForm");
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  // The lamp's constructor already asks for the words; Device is still null then, so it starts
  // with the no-device text.
  Lamp = new TStateLamp([this] { return GetStateColor(); }, [this] { return StateWords(); }, StatusBar);
  SetAccessibleLabel(*Lamp, ToQ(TreeActText("TXT_A11Y_WINDOW_JOBS")));
  StatusText = new QLabel(StatusBar);
  StatusText->setMinimumWidth(50);
  StatusBar->addWidget(Lamp);
  StatusBar->addWidget(StatusText);
  if (auto* box = qobject_cast<QVBoxLayout*>(layout())) box->addWidget(StatusBar);
  StatusBar->setVisible(ProgCfg().ShowStatusBar);
  Windows().push_back(this);
}

TTrvkParentForm::~TTrvkParentForm() {
  ReleasePendingJobs();
  auto& w = Windows();
  w.erase(std::remove(w.begin(), w.end(), this), w.end());
}

void TTrvkParentForm::LoadLayout(TExtIniFile& Ini, const std::string& Section) {
  QWidget* frame = SubWindow() ? static_cast<QWidget*>(SubWindow()) : this;
  if (frame->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) return;
  // A missing key falls back to the current size, so a first run changes nothing here.
  const int w = Ini.ReadInteger(Section, "WinWidth", frame->width());
  const int h = Ini.ReadInteger(Section, "WinHeight", frame->height());
  if (UsableFrameSize(w, h)) frame->resize(w, h);
  // The remembered size where it fits; the frame stays where it opened when it still
  // lies wholly in the area, else it moves in.
  if (SubWindow()) PlaceSubWindow(*SubWindow(), true);
}

void TTrvkParentForm::SaveLayout(TExtIniFile& Ini, const std::string& Section) {
  QWidget* frame = SubWindow() ? static_cast<QWidget*>(SubWindow()) : this;
  // A maximized or minimized size is not written, so the normal size stored earlier survives.
  if (frame->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) return;
  if (SubWindow() && SubWindow()->isShaded()) return;  // collapsed: only its title is left
  Ini.WriteInteger(Section, "WinWidth", frame->width());
  Ini.WriteInteger(Section, "WinHeight", frame->height());
}

void TTrvkParentForm::SetDevice(IDeviceInterf* ADevice) {
  Device = ADevice;
  RefreshData();
  UpdateCaption();
}

// Keep the cases parallel to StateWords: the lamp compares colours only, so a state that changed
// its words but not its colour would not be announced.
int32_t TTrvkParentForm::GetStateColor() {
  if (!Device) return kSilver;
  switch (Device->GetJobState(Handle())) {
    case 1: return kYellow;
    case 2: return kLime;
    default: return kGray;
  }
}

std::string TTrvkParentForm::StateWords() {
  if (!Device) return TreeActText("TXT_A11Y_NO_DEVICE");
  switch (Device->GetJobState(Handle())) {
    case 1: return TreeActText("TXT_A11Y_JOBS_WAITING");
    case 2: return TreeActText("TXT_A11Y_JOBS_RUNNING");
    default: return TreeActText("TXT_A11Y_JOBS_NONE");
  }
}

void TTrvkParentForm::UpdateStatusBar() { StatusBar->setVisible(ProgCfg().ShowStatusBar); }

// Changes only the stored name; the title follows at the next UpdateCaption.
void TTrvkParentForm::SetCaptionText(const std::string& Text) {
  if (DeviceBound && !FileName.empty()) return;
  FileName = Text;
}

void TTrvkParentForm::UpdateCaption() {
  std::string caption;
  GetCaption(caption);
  setWindowTitle(ToQ(caption));
  // Lists without a label of their own are read out by the window's caption.
  NameViewsAfter(*this, ToQ(caption));
}

uintptr_t TTrvkParentForm::GetDeviceWnd() const { return Device ? Device->GetWnd() : 0; }

std::string TTrvkParentForm::GetDeviceName() const {
  std::string name;
  if (Device) Device->GetName(name);
  return name;
}

std::string TTrvkParentForm::GetIniFileName() const { return ProgCfg().GetCfgFileName(); }

void TTrvkParentForm::LoadLayoutFromIni() {
  TExtIniFile ini(GetIniFileName());
  LoadLayout(ini, "WIN_" + std::string(LayoutClassName()));
}

void TTrvkParentForm::SaveLayoutToIni() {
  TExtIniFile ini(GetIniFileName());
  try {
    SaveLayout(ini, "WIN_" + std::string(LayoutClassName()));
  } catch (...) {
    // Keys written before the exception are still flushed, then the caller gets the error.
    ini.UpdateFile();
    throw;
  }
  ini.UpdateFile();
}

void TTrvkParentForm::ClearDevice() {
  Device = nullptr;
  // The jobs are dropped without touching them, unlike in ReleasePendingJobs, because they belong
  // to the departing device.
  FJobs.clear();
  EnableAllControls(false);
  Lamp->Refresh();
}

TDeviceSettings TTrvkParentForm::DeviceSettings() const { return Device ? Device->Settings() : TDeviceSettings(); }

TDoObject* TTrvkParentForm::Track(TDoObject* Job) {
  if (Job && !FClosed) FJobs.insert(Job);
  return Job;
}

TDoObject* TTrvkParentForm::JobOf(const TGuiMessage& Message) { return corvanta::JobOf(Message); }

void TTrvkParentForm::Handled(TDoObject* Job) {
  if (!Job) return;
  FJobs.erase(Job);
  // Has to be the last access to the job, since the device thread may free it from here on.
  Job->Delivered = true;
}

void TTrvkParentForm::ReleasePendingJobs() {
  // Replies still on their way will never be handled here: the device thread may free them.
  for (TDoObject* job : FJobs) job->Delivered = true;
  // Emptying the set makes a second call harmless: the destructor runs this again after a close,
  // when the jobs may already be freed.
  FJobs.clear();
}

void TTrvkParentForm::WndProc(TGuiMessage& Message) {
  switch (Message.Msg) {
    case WM_DEVTHREAD_STATE: Lamp->Refresh(); return;
    case WM_APP_FONT: UpdateStatusBar(); return;
    case WM_MDICHILD_REFRESH:
      // After a language change the caption's words follow as well as the window's.
      TSmartMDIChildForm::WndProc(Message);
      UpdateCaption();
      return;
    default: TSmartMDIChildForm::WndProc(Message);
  }
}

void TTrvkParentForm::showEvent(QShowEvent* Event) {
  TSmartMDIChildForm::showEvent(Event);
  TGuiMessage font{WM_MDICHILD_SETFONT, 0, 0, TAppFontPtr(std::make_shared<TAppFont>(ProgCfg().Fonts)), 0};
  Post(std::move(font));
  // The constructor cannot do this, as a virtual GetCaption called there would not reach the
  // descendant's override.
  UpdateCaption();
}

void TTrvkParentForm::closeEvent(QCloseEvent* Event) {
  TSmartMDIChildForm::closeEvent(Event);
  if (!Event->isAccepted()) return;
  // Saving comes before the window counts as closed: if it throws, FClosed stays false and the
  // pending jobs stay tracked.
  SaveLayoutToIni();
  FClosed = true;
  ReleasePendingJobs();
  MessageTarget().Close();
}

void TTrvkParentForm::CloseAfterSaveQuestion(QCloseEvent* Event, const std::function<int()>& SaveQuestion) {
  // The qualified name bypasses virtual dispatch; a plain closeEvent call would enter the
  // descendant's override again and repeat the question.
  if (SaveQuestionLetsClose(Event, SaveQuestion)) TTrvkParentForm::closeEvent(Event);
}

bool TTrvkParentForm::event(QEvent* Event) {
  if (Event->type() == QEvent::WindowActivate && LayoutPending) {
    // Cleared before loading, so an activation arriving during the load does not start another,
    // and later activations keep the size the user has set.
    LayoutPending = false;
    LoadLayoutFromIni();
  }
  return TSmartMDIChildForm::event(Event);
}

void PostToDeviceWindows(uintptr_t DevWnd, uint32_t Msg, uintptr_t WParam, uintptr_t LParam) {
  // Unbound windows report 0 as their device window, so without this test a 0 would match all of
  // them.
  if (DevWnd == 0) return;
  for (TTrvkParentForm* w : Windows())
    if (w->GetDeviceWnd() == DevWnd) w->PostMessage(Msg, WParam, LParam);
}

bool HasDeviceWindows(uintptr_t DevWnd) {
  return DevWnd != 0 && std::any_of(Windows().begin(), Windows().end(),
                                    [&](const TTrvkParentForm* w) { return w->GetDeviceWnd() == DevWnd; });
}

// Call this while the device object still exists, as bound windows go on calling through the
// pointer until it is cleared. A ClearDevice override must not create or destroy such windows,
// which would alter the list during the loop.
void UnbindDeviceWindows(IDeviceInterf* Device) {
  for (TTrvkParentForm* w : Windows())
    if (w->Device == Device) w->ClearDevice();
}

void InitTrvkParent() {
  // This overload: the tree's actions have one that goes through the main window too.
  void (*post)(uintptr_t, uint32_t, uintptr_t, uintptr_t) = PostToDeviceWindows;
  // A hook that is already set is kept, so calling this twice does no harm.
  if (!DeviceHostHooks().PostToDeviceWindows) DeviceHostHooks().PostToDeviceWindows = post;
}

}  // namespace corvanta
