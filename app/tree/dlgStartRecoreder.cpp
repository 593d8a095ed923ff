/*
 * Runs a tool window that starts and stops one container's recorder and shows its state. The
 * buttons and the function keys trigger the same actions, which lead to Start and from there to
 * the device's StartRecorder. The device answers with messages to the window's handle; WndProc
 * marks the jobs delivered and mostly calls UpdateState, which reads the device's state object
 * afresh and sets the text, colour and enabling. TimerTick asks for a new status and refreshes as
 * well. A list of the living forms keeps one window per device and container, and lets
 * CloseStartRecorders detach them from a device.
 */
#include "dlgStartRecoreder.h"
#include "NamedColors.h"

#include <algorithm>
#include <vector>

#include <QAction>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "DoObj.h"
#include "GuiConvert.h"
#include "GuiTimer.h"
#include "Language.h"
#include "ScreenFit.h"
#include "TreeActDevice.h"

namespace corvanta {

namespace {

constexpr std::string_view kDlgStartRecorederGroup = "dlgStartRecorederUnit";
constexpr uint32_t kReplyStatus = 0x533;  // WM_DEVJOB_STATUS
constexpr uint32_t kReplyDone = 0x52E;    // WM_DEVJOB_DONE
constexpr uint32_t kDevState = 0x7EF;     // WM_DEV_STATE

// The forms that exist now: the constructor adds, the destructor removes. The pointers do not own;
// Qt deletes the forms on closing or with their owner.
std::vector<TdlgStartRecorederForm*>& Open() {
  static std::vector<TdlgStartRecorederForm*> open;
  return open;
}

std::string DlgStartRecorederText(const char* Key) { return LangText(kDlgStartRecorederGroup, Key); }

// The click goes through the action, so button and key share one path and one enabling. Box must
// already have its QVBoxLayout, as the cast below relies on it; the box owns the button and the
// key's label.
QPushButton* KeyButton(QGroupBox* Box, QAction* Act, const char* Name, const char* Key) {
  auto* btn = new QPushButton(Box);
  btn->setObjectName(Name);
  QObject::connect(btn, &QPushButton::clicked, Act, &QAction::trigger);
  auto* row = new QHBoxLayout;
  row->addWidget(btn);
  row->addWidget(new QLabel(Key, Box));
  static_cast<QVBoxLayout*>(Box->layout())->addLayout(row);
  return btn;
}

}  // namespace

TdlgStartRecorederForm::TdlgStartRecorederForm(ICRV3RecControlInterf* Device, std::string Contener, QWidget* Owner)
    // A tool window of its device's window (or of the program's): above the program while
    // it is used, never above the windows of other programs, and gone with its owner.
    : QDialog(Owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FDevice(Device),
      FContener(std::move(Contener)),
      FTarget([this](TGuiMessage& m) { WndProc(m); }) {
  setObjectName("dlgStartRecorederForm");
  // Nobody deletes these forms by hand: closing one frees it, so a pointer from ShowStartRecorder
  // is good only until then.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* box = new QVBoxLayout(this);
  InfoString = new QLabel(this);
  InfoString->setObjectName("InfoString");
  InfoString->setAlignment(Qt::AlignCenter);
  // Without the filled background the palette colour that SetInfo sets would not be seen.
  InfoString->setAutoFillBackground(true);
  box->addWidget(InfoString);
  ImpStartBox = new QGroupBox(this);
  ImpStartBox->setLayout(new QVBoxLayout);
  LevelStartBox = new QGroupBox(this);
  LevelStartBox->setLayout(new QVBoxLayout);
  box->addWidget(ImpStartBox);
  box->addWidget(LevelStartBox);
  auto action = [this](const char* Name, Qt::Key Key, char Mode, const char* Text) {
    auto* a = new QAction(this);
    a->setObjectName(Name);
    a->setShortcut(QKeySequence(Key));
    a->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only for an action added to a widget; with the window context the key then
    // serves wherever the focus is in this window.
    addAction(a);
    connect(a, &QAction::triggered, this, [this, Mode, Text] { Start(Mode, Text); });
    return a;
  };
  StartPulseAct = action("StartPulseAct", Qt::Key_F8, 'P', "TXT_007");
  TurnOnAct = action("TurnOnAct", Qt::Key_F6, '1', "TXT_006");
  TurnOffAct = action("TurnOffAct", Qt::Key_F7, '0', "TXT_005");
  StartBtn = KeyButton(ImpStartBox, StartPulseAct, "StartBtn", "F8");
  OnBtn = KeyButton(LevelStartBox, TurnOnAct, "OnBtn", "F6");
  OffBtn = KeyButton(LevelStartBox, TurnOffAct, "OffBtn", "F7");
  Timer1 = new TGuiTimer(this);
  Timer1->SetInterval(1000);
  Timer1->OnTimer = [this] { TimerTick(); };
  Open().push_back(this);
  // Comes last because it touches the label, the three actions and the three buttons, which must
  // all exist by now.
  UpdateState();
}

TdlgStartRecorederForm::~TdlgStartRecorederForm() {
  FTarget.Close();
  auto& o = Open();
  // Taken out here, however the form came to its end, so that no search of the list meets a
  // deleted form.
  o.erase(std::remove(o.begin(), o.end(), this), o.end());
}

void TdlgStartRecorederForm::SetCaption(const std::string& Caption) { setWindowTitle(ToQ(Caption)); }

void TdlgStartRecorederForm::ClearDevice() {
  FDevice = nullptr;
  // Without a device the refresh shows the TXT_004 text on gray and turns all three actions off.
  UpdateState();
}

bool TdlgStartRecorederForm::Connected() const { return FDevice && FDevice->IsConnected(); }

void TdlgStartRecorederForm::SetInfo(const std::string& Text, int32_t Color) {
  InfoString->setText(ToQ(Text));
  QPalette p = InfoString->palette();
  p.setColor(QPalette::Window, ToQColor(Color));
  InfoString->setPalette(p);
}

// Two parameters named after the container decide: for "FAULT" they are "FAULT_RUN" and
// "FAULT_WR". The first governs the enabling, the second the text, and each has a flag for being
// present at all.
void TdlgStartRecorederForm::UpdateState() {
  if (FDevice) {
    const TDeviceStateObject& state = FDevice->GetStateObject();
    FRunPresent = state.GetBoolValue(FContener + "_RUN", FRun);
    FWrPresent = state.GetBoolValue(FContener + "_WR", FWr);
    // An absent parameter counts as false, so a value from an earlier read does not live on.
    if (!FRunPresent) FRun = false;
    if (!FWrPresent) FWr = false;
    // The order matters: a lost connection hides whatever was read last, and "***" stands for a
    // connected device that gives no _WR value.
    if (!Connected()) SetInfo(DlgStartRecorederText("TXT_003"), kGray);
    else if (!FWrPresent) SetInfo("***", kLime);
    else if (FWr) SetInfo(DlgStartRecorederText("TXT_001"), kRed);
    else SetInfo(DlgStartRecorederText("TXT_002"), kLime);
  } else {
    SetInfo(DlgStartRecorederText("TXT_004"), kGray);
  }
  const bool level = FDevice && FDevice->GetRecStateMode(FContener);
  const bool connected = Connected();
  // Connected with _RUN true, F8 and F6 are off and F7 is on; with _RUN false it is the reverse.
  // With _RUN absent none is held back by it. F6 and F7 also need the device to report level mode
  // for the container.
  StartPulseAct->setEnabled(FDevice && !(FRunPresent && FRun) && connected);
  TurnOnAct->setEnabled(FDevice && (!FRun || !FRunPresent) && connected && level);
  TurnOffAct->setEnabled(FDevice && (FRun || !FRunPresent) && connected && level);
  StartBtn->setEnabled(StartPulseAct->isEnabled());
  OnBtn->setEnabled(TurnOnAct->isEnabled());
  OffBtn->setEnabled(TurnOffAct->isEnabled());
}

void TdlgStartRecorederForm::Start(char Mode, const char* TextKey) {
  // The enabling may be as old as the last tick, so it is worked out again before a command
  // leaves; a _RUN that has turned true since then stops another start.
  UpdateState();
  QAction* act = Mode == 'P' ? StartPulseAct : (Mode == '1' ? TurnOnAct : TurnOffAct);
  // An enabled action implies a device, as all three conditions test FDevice, so the call below
  // needs no check of its own.
  if (!act->isEnabled()) return;
  FDevice->StartRecorder(MakeDoTarget(Handle(), kReplyDone), FContener, Mode);
  // Stands until the done message clears it or the next UpdateState writes the state over it.
  InfoString->setText(ToQ(DlgStartRecorederText(TextKey)));
}

void TdlgStartRecorederForm::TimerTick() {
  // The answer comes later as kReplyStatus; the refresh below still works with the values known
  // now.
  if (FDevice) FDevice->ReadStatus(MakeDoTarget(Handle(), kReplyStatus));
  UpdateState();
}

void TdlgStartRecorederForm::WndProc(TGuiMessage& Message) {
  // Can be null, hence the checks before the job is marked.
  TDoObject* job = JobOf(Message);
  switch (Message.Msg) {
    case WM_MDICHILD_QUERY: Message.Result = 1; break;
    case kReplyStatus:
      if (job) job->Delivered = true;
      UpdateState();
      break;
    case kReplyDone:
      InfoString->clear();
      if (job) job->Delivered = true;
      break;
    case kDevState: UpdateState(); break;
    default: break;
  }
}

void TdlgStartRecorederForm::showEvent(QShowEvent* Event) {
  ImpStartBox->setTitle(ToQ(DlgStartRecorederText("TXT_ImpStart")));
  LevelStartBox->setTitle(ToQ(DlgStartRecorederText("TXT_LevelStart")));
  StartBtn->setText(ToQ(DlgStartRecorederText("TXT_Start")));
  OnBtn->setText(ToQ(DlgStartRecorederText("TXT_ON")));
  OffBtn->setText(ToQ(DlgStartRecorederText("TXT_OFF")));
  QDialog::showEvent(Event);
}

bool TdlgStartRecorederForm::event(QEvent* Event) {
  // Coming to the front asks for the status at once instead of waiting for the timer.
  if (Event->type() == QEvent::WindowActivate) TimerTick();
  return QDialog::event(Event);
}

TdlgStartRecorederForm* ShowStartRecorder(ICRV3RecControlInterf& Device, const std::string& Contener,
                                          const std::string& Caption, QWidget* Owner) {
  for (TdlgStartRecorederForm* f : Open()) {
    // Both must match: one device may have a window for each of its containers.
    if (f->Device() == &Device && f->Contener() == Contener) {
      f->raise();
      f->activateWindow();
      return f;
    }
  }
  auto* f = new TdlgStartRecorederForm(&Device, Contener, Owner);
  f->SetCaption(Caption);
  FitToScreen(*f);
  f->show();
  // The user asked for it: its keys (F6, F7, F8, Esc) are its own at once.
  f->raise();
  f->activateWindow();
  return f;
}

void CloseStartRecorders(ICRV3RecControlInterf* Device, const std::string& Contener) {
  // Works on a copy, since a form that goes away removes itself from the list being walked.
  std::vector<TdlgStartRecorederForm*> open = Open();
  for (TdlgStartRecorederForm* f : open) {
    // An empty Contener takes all windows of the device.
    if (f->Device() != Device || (!Contener.empty() && f->Contener() != Contener)) continue;
    // Detached before closing: Qt deletes a closed form only later, and until then it must neither
    // call the device nor be found by ShowStartRecorder.
    f->ClearDevice();
    f->close();
  }
}

// TXT_001 to TXT_004 are the states that UpdateState shows, TXT_005 to TXT_007 the commands that
// Start announces for F7, F6 and F8.
void InitDlgStartRecoreder() {
  static constexpr TLangText texts[] = {
      {"TXT_ImpStart", "Wyzwalanie impulsem"},
      {"TXT_LevelStart", "Wyzwalanie stanem"},
      {"TXT_Start", "Start"},
      {"TXT_ON", "Załącz"},
      {"TXT_OFF", "Wyłącz"},
      {"TXT_001", "Rejestracja"},
      {"TXT_002", "Gotowy"},
      {"TXT_003", "Brak połączenia"},
      {"TXT_004", "Software error"},
      {"TXT_005", "Wyłączenie"},
      {"TXT_006", "Załączenie"},
      {"TXT_007", "Start impulsem"},
  };
  RegisterLangGroup(kDlgStartRecorederGroup, texts);
}

}  // namespace corvanta
