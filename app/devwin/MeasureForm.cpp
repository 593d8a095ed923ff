/*
 * Polls a device for its measurements and shows them in a panel. The timer and the replies drive
 * each other: a tick of RdTimer sends a request and stops the timer, and the reply, arriving
 * through WndProc, is shown and starts the timer again while RdOnBtn is down. DefLoaded decides
 * what a tick asks for, the definition first and data after it, and FReloadDef lets a new
 * definition replace the one on show. InitMeasureForm has to run before such a window is opened by
 * kind, since it registers the texts and the functions that create the window and detach it from
 * its device.
 */
#include "MeasureForm.h"

#include <QButtonGroup>
#include <QLabel>
#include <QMdiSubWindow>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "AccessibleNames.h"
#include "DialogService.h"
#include "DoObj.h"
#include "ExtIniFile.h"
#include "GuiConvert.h"
#include "HxStrUtils.h"
#include "Language.h"
#include "MeasCpxBox.h"
#include "Round.h"
#include "TreeActActions.h"
#include "TreeActDevice.h"
#include "PaneText.h"

namespace corvanta {

namespace {

// Lookup and registration both use this group name; with two different names the texts would not
// be found.
constexpr const char* kMeasureFormGroup = "MeasureUnit";
std::string MeasureFormText(const char* Key) { return LangText(kMeasureFormGroup, Key); }
// The shortest pause between two requests.
constexpr int kMinInterval = 20;
// The first data request follows a loaded definition after 50 ms instead of a whole measurement
// interval, so the new panel fills quickly.
constexpr int kDefLoadedInterval = 50;

// Text appears only when Icon is null. Down is applied before the caller connects any handler, so
// the initial state of a button runs no handler.
QToolButton* Button(QToolBar* Bar, const char* Name, const QIcon& Icon, const QString& Text, bool Down) {
  auto* b = new QToolButton(Bar);
  b->setObjectName(Name);
  if (Icon.isNull()) b->setText(Text);
  else b->setIcon(Icon);
  b->setCheckable(true);
  b->setChecked(Down);
  b->setAutoRaise(true);
  b->setFixedWidth(26);
  Bar->addWidget(b);
  return b;
}

}  // namespace

TMeasureForm::TMeasureForm(QWidget* Parent) : TTrvkParentForm(Parent) {
  setObjectName("MeasureForm");
  QToolBar* bar = ChildToolBar();
  TreeBtn = Button(bar, "TreeBtn", style()->standardIcon(QStyle::SP_FileDialogListView), {}, true);
  bar->addSeparator();
  Col1Btn = Button(bar, "Col1Btn", {}, "1", true);
  Col2Btn = Button(bar, "Col2Btn", {}, "2", false);
  Col3Btn = Button(bar, "Col3Btn", {}, "3", false);
  auto* cols = new QButtonGroup(this);
  cols->setExclusive(true);
  for (QToolButton* b : {Col1Btn, Col2Btn, Col3Btn}) cols->addButton(b);
  bar->addSeparator();
  RdOnBtn = Button(bar, "RdOnBtn", style()->standardIcon(QStyle::SP_MediaPlay), {}, true);
  bar->addSeparator();
  ShortDescrBtn = Button(bar, "ShortDescrBtn", {}, "S", false);
  LongDescrBtn = Button(bar, "LongDescrBtn", {}, "D", true);
  bar->addSeparator();
  CntText = new QLabel("0", bar);
  CntText->setObjectName("CntText");
  QFont courier = CntText->font();
  courier.setFamily("Courier");
  courier.setStyleHint(QFont::TypeWriter);
  CntText->setFont(courier);
  bar->addWidget(CntText);

  MeasBox = new TXMeasCpxBox(Client());
  auto* box = new QVBoxLayout(Client());
  box->setContentsMargins(0, 0, 0, 0);
  box->addWidget(MeasBox);
  // These are only starting values that differ from the buttons: showEvent brings the panel to one
  // column, and DefReply applies the caption buttons once a definition is loaded.
  MeasBox->SetDisplCaptionMode(dmOFF);
  MeasBox->SetColumnCount(3);
  MeasBox->MsgOut = [this](const std::string& Text) { MsgOut(Text); };

  // Toggled rather than clicked: a screen reader toggles a button without clicking it.
  // Each handler follows the buttons' states, so a toggle the window makes itself (the
  // stored layout) changes nothing the state does not.
  connect(TreeBtn, &QToolButton::toggled, this, [this] { TreeBtnClick(); });
  for (QToolButton* b : {Col1Btn, Col2Btn, Col3Btn})
    connect(b, &QToolButton::toggled, this, [this, b](bool On) {
      // An exclusive group toggles two buttons on each change, one off and one on; only the one
      // going on sets the column count.
      if (On) ColBtnClick(b);
    });
  connect(RdOnBtn, &QToolButton::toggled, this, [this] { RdOnBtnClick(); });
  connect(ShortDescrBtn, &QToolButton::toggled, this, [this] { DescrBtnClick(); });
  connect(LongDescrBtn, &QToolButton::toggled, this, [this] { DescrBtnClick(); });
  Clock = [] { return TickCount(); };
  RdTimer.OnTimer = [this] { RdTimerTimer(); };
  RdTimer.SetInterval(300);
  resize(671, 588);
}

// A MeasureTime of 0.5 gives 500 ms; 0.01 gives 10, which is raised to kMinInterval, 20.
int TMeasureForm::MeasureInterval() const {
  // A zero interval stopped the original's timer; here it would spin.
  return std::max(static_cast<int>(RoundHalfEven(DeviceSettings().MeasureTime * 1000)), kMinInterval);
}

void TMeasureForm::showEvent(QShowEvent* Event) {
  TTrvkParentForm::showEvent(Event);
  Col1Btn->setChecked(true);
  // Called directly as well, because setChecked emits nothing when the button is already down, and
  // the panel may still have another column count.
  ColBtnClick(Col1Btn);
  DefLoaded = false;
}

void TMeasureForm::RequestDef() {
  if (MeasureIntf) Track(MeasureIntf->ReadMeasureDef(MakeDoTarget(Handle(), WM_MEASURE_DEF)));
}

void TMeasureForm::RdTimerTimer() {
  // Leaves the timer enabled, so later ticks try again until the device is online.
  if (!Device || !Device->GetOnLine() || !MeasureIntf) return;
  if (DefLoaded) Track(MeasureIntf->ReadMeasurements(MakeDoTarget(Handle(), WM_MEASURE_DATA)));
  else RequestDef();
  LastRequestTick = Clock();
  // Stopped until the reply: DefReply and DataReply start it again, so a slow device does not
  // collect a queue of requests from the ticks.
  RdTimer.SetEnabled(false);
}

void TMeasureForm::RdOnBtnClick() {
  if (!Device || !Device->GetOnLine()) return;
  RdTimer.SetEnabled(RdOnBtn->isChecked());
  // Switching on asks for the definition at once. If the panel already has items and no reload is
  // pending, DefReply ignores its content and just keeps the timer going.
  if (RdOnBtn->isChecked()) RequestDef();
  RdTimer.SetInterval(MeasureInterval());
}

void TMeasureForm::TreeBtnClick() { MeasBox->SetTreeVisible(TreeBtn->isChecked()); }

void TMeasureForm::ColBtnClick(QToolButton* Button) {
  MeasBox->SetColumnCount(Button == Col3Btn ? 3 : Button == Col2Btn ? 2 : 1);
  MeasBox->setFocus();
}

void TMeasureForm::DescrBtnClick() {
  const bool s = ShortDescrBtn->isChecked(), l = LongDescrBtn->isChecked();
  // S and D down together give dmALL, one alone gives its own mode, neither gives dmOFF.
  MeasBox->SetDisplCaptionMode(s && l ? dmALL : s ? dmSHORTDESCR : l ? dmDESCR : dmOFF);
}

void TMeasureForm::WndProc(TGuiMessage& Message) {
  switch (Message.Msg) {
    case WM_MEASURE_DEF: DefReply(JobOf(Message), static_cast<int32_t>(Message.LParam)); return;
    case WM_MEASURE_DATA: DataReply(JobOf(Message), static_cast<int32_t>(Message.LParam)); return;
    default: TTrvkParentForm::WndProc(Message);
  }
}

// Loads the definition only when the panel is empty or a reload is pending. A failed read leaves
// FReloadDef as it was, so a later reply can still replace the old definition.
void TMeasureForm::DefReply(TDoObject* Job, int32_t Code) {
  if (!MeasBox->HasItems() || FReloadDef) {
    if (Code != 0) {
      RdTimer.SetInterval(MeasureInterval());
    } else if (Job) {
      FReloadDef = false;
      MeasBox->LoadDef(Job->GetOutStr());
      if (!MeasBox->HasItems()) {
        // The job is finished with before the message box, which may stay open for as long as the
        // user likes.
        Handled(Job);
        DialogService().MessageDlg(MeasureFormText("TXT_NoMeasure"), GetDeviceName(), mtInformation, mbOK);
        CloseLater();
        return;
      }
      DefLoaded = true;
      RdTimer.SetInterval(kDefLoadedInterval);
      // Applies the caption buttons to the views just built.
      DescrBtnClick();
    }
  }
  // Follows the button rather than starting blindly: a reply that arrives after reading was
  // switched off must not start it again.
  RdTimer.SetEnabled(RdOnBtn->isChecked());
  Handled(Job);
}

void TMeasureForm::DataReply(TDoObject* Job, int32_t Code) {
  if (Code == MeasureDefChangedCode) {
    // The device changed its definition: it is read again and replaces the shown one.
    FReloadDef = true;
    // The timer is still stopped from the tick that asked for the data, and the definition reply
    // starts it again.
    RequestDef();
    Handled(Job);
    return;
  }
  std::string stream;
  // The reply carries the data block as hex text. An error code, no job or text that does not
  // convert all count as a failed read.
  bool ok = Code == 0 && Job && HexStrToStream(stream, Job->GetOutStr());
  try {
    // A failed read is passed on too, without a stream, so the panel learns that it has no new
    // data.
    MeasBox->ShowData(ok, ok ? &stream : nullptr);
    if (ok) FShowError.Clear();
  } catch (const std::exception& e) {
    if (FShowError.Pass(e.what())) MsgOut(PaneErrorLine(GetDeviceName(), e.what()));
  }
  ++(ok ? OkCount : ErrCount);
  CntText->setText(ToQ("Ok: " + std::to_string(OkCount) + ", Err: " + std::to_string(ErrCount)));
  SetSpokenValue(*CntText, CntText->text());
  // Unsigned subtraction stays right when the 32-bit tick counter wraps between request and reply.
  const int elapsed = static_cast<int>(Clock() - LastRequestTick);
  const int interval = MeasureInterval();
  // Only the rest of the interval is waited, so the period runs from request to request. With an
  // interval of 500 ms, a reply after 120 ms leaves 380; after 490 ms the remaining 10 become 20,
  // as does the 0 left after 700 ms.
  RdTimer.SetInterval(std::max(elapsed < interval ? interval - elapsed : 0, kMinInterval));
  RdTimer.SetEnabled(RdOnBtn->isChecked());
  Handled(Job);
}

void TMeasureForm::CloseLater() {
  // Keeps a tick from sending another request before the window closes.
  RdTimer.SetEnabled(false);
  // The reply handler ends before the window goes.
  QTimer::singleShot(0, this, [this] { CloseWithFrame(); });
}

void TMeasureForm::GetCaption(std::string& Caption) { Caption = MeasureFormText("TXT_Caption") + ": " + GetDeviceName(); }

// A key that is absent keeps the present value, since each read has the current state as its
// default.
void TMeasureForm::LoadLayout(TExtIniFile& Ini, const std::string& Section) {
  TTrvkParentForm::LoadLayout(Ini, Section);
  MeasBox->SetTreeWidth(Ini.ReadInteger(Section, "TreeWidth", MeasBox->TreeWidth()));
  TreeBtn->setChecked(Ini.ReadBool(Section, "TreeVisible", TreeBtn->isChecked()));
  MeasBox->SetColumnCount(Ini.ReadInteger(Section, "ColCnt", MeasBox->ColumnCount()));
  const int cols = MeasBox->ColumnCount();
  // The button is moved to match the panel; a count outside 1 to 3 leaves the buttons alone.
  if (cols >= 1 && cols <= 3) (cols == 1 ? Col1Btn : cols == 2 ? Col2Btn : Col3Btn)->setChecked(true);
  // Needed when the stored state equals the button's, because then setChecked emits no signal and
  // TreeBtnClick does not run.
  MeasBox->SetTreeVisible(TreeBtn->isChecked());
}

void TMeasureForm::SaveLayout(TExtIniFile& Ini, const std::string& Section) {
  TTrvkParentForm::SaveLayout(Ini, Section);
  Ini.WriteInteger(Section, "TreeWidth", MeasBox->TreeWidth());
  Ini.WriteBool(Section, "TreeVisible", TreeBtn->isChecked());
  Ini.WriteInteger(Section, "ColCnt", MeasBox->ColumnCount());
}

void TMeasureForm::ApplyAppFont(const TAppFont& AppFont) {
  MeasBox->SetEditFont(ToQFont(AppFont.EditBoxFont));
  MeasBox->SetLabelFont(ToQFont(AppFont.LabelFont));
  MeasBox->SetTreeFont(ToQFont(AppFont.TreeFont));
}

// The hints must be set first, since the accessible labels are read back from them.
void TMeasureForm::AfterShow() {
  Col1Btn->setToolTip(ToQ(MeasureFormText("TXT_Kolumn1")));
  Col2Btn->setToolTip(ToQ(MeasureFormText("TXT_Kolumn2")));
  Col3Btn->setToolTip(ToQ(MeasureFormText("TXT_Kolumn3")));
  RdOnBtn->setToolTip(ToQ(MeasureFormText("TXT_Odczyt")));
  TreeBtn->setToolTip(ToQ(MeasureFormText("TXT_A11Y_TREE")));
  ShortDescrBtn->setToolTip(ToQ(MeasureFormText("TXT_A11Y_NAMES")));
  LongDescrBtn->setToolTip(ToQ(MeasureFormText("TXT_A11Y_DESCRIPTIONS")));
  // The buttons read as their hints, the counter as what it counts.
  for (QToolButton* b : {TreeBtn, Col1Btn, Col2Btn, Col3Btn, RdOnBtn, ShortDescrBtn, LongDescrBtn})
    SetAccessibleLabel(*b, b->toolTip());
  SetAccessibleLabel(*CntText, ToQ(MeasureFormText("TXT_A11Y_COUNTS")));
  SetSpokenValue(*CntText, CntText->text());
}

void InitMeasureForm() {
  InitMeasCpxBox();
  static constexpr TLangText texts[] = {{"TXT_Kolumn1", "Jedna kolumna"},     {"TXT_Kolumn2", "Dwie kolumny"},
                                        {"TXT_Kolumn3", "Trzy kolumny"},      {"TXT_Odczyt", "Odczyt pomiarów"},
                                        {"TXT_Caption", "Pomiary"},           {"TXT_NoMeasure", "Urządzenie nie udostępnia pomiarów"},
                                        {"TXT_A11Y_TREE", "Lista pomiarów"},  {"TXT_A11Y_NAMES", "Nazwy pomiarów"},
                                        {"TXT_A11Y_DESCRIPTIONS", "Opisy pomiarów"},
                                        {"TXT_A11Y_COUNTS", "Odczyty"}};
  RegisterLangGroup(kMeasureFormGroup, texts);
  TDevWindowKindDef dev;
  dev.Create = [](QWidget* Owner, TVCLDevice& Device, TLoadedAction*) -> TSmartMDIChildForm* {
    auto* w = new TMeasureForm(Owner);
    // MeasureIntf and the base class's Device refer to the same device, so both are set here and
    // both are let go in Unbind.
    w->MeasureIntf = &Device;
    w->DeviceBound = true;
    w->SetDevice(&Device);
    return w;
  };
  dev.Unbind = [](TSmartMDIChildForm& W) {
    if (auto* w = dynamic_cast<TMeasureForm*>(&W)) {
      // With no interface and a stopped timer, the window sends no more requests to a device that
      // may be going away.
      w->MeasureIntf = nullptr;
      w->RdTimer.SetEnabled(false);
      w->ClearDevice();
    }
  };
  RegisterDevWindowKind(TDevWindowKind::Measure, std::move(dev));
}

}  // namespace corvanta
