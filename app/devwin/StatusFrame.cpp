#include "StatusFrame.h"

#include <algorithm>
#include <cstdio>

#include <QLabel>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>

#include "CoolBar.h"
#include "GuiConvert.h"
#include "ProgCfg.h"
#include "Round.h"
#include "TreeActDevice.h"
#include "TrvkParent.h"

namespace corvanta {

namespace {

constexpr int kFrameHeight = 20;
constexpr int kBoxLeft = 24, kBoxTop = 2, kBoxWidth = 105, kBoxHeight = 17;
constexpr int kTaskWidth = 130;
constexpr int kLampSize = 13;
constexpr int kGap = 20;
constexpr int32_t kLime = 0x00FF00, kGray = 0x808080, kBlack = 0x000000;

std::vector<TStatusFrame*>& Frames() {
  static std::vector<TStatusFrame*> frames;
  return frames;
}

void SetBackground(QLabel& Label, int32_t Color) {
  QPalette p = Label.palette();
  p.setColor(QPalette::Window, ToQColor(Color));
  Label.setPalette(p);
}

// The device's messages to its windows reach the strips bound to it as well.
void PostToStatusFrames(uintptr_t DevWnd, uint32_t Msg, uintptr_t WParam, uintptr_t LParam) {
  if (Msg != WM_DEV_STATE && Msg != WM_DEVTHREAD_STATE) return;
  for (TStatusFrame* f : Frames())
    if (f->Device && f->Device->GetWnd() == DevWnd) f->MessageTarget().PostMessage(Msg, WParam, LParam);
}

}  // namespace

int32_t StatusLampColor(const TCRV3StatusItemDef& Def, const TDeviceStateObject& State) {
  bool on = false;
  if (!State.GetBoolValue(Def.XName(), on)) return kFrameSilver;
  const int32_t color = on ? Def.ColorON : Def.ColorOFF;
  if (color != NoColour) return color;
  return on ? kLime : kGray;
}

int ProgressPixels(int BoxWidth, int Progress) {
  const int percent = std::clamp(Progress, 0, 100);
  return static_cast<int>(RoundHalfEven(static_cast<double>(BoxWidth) * percent / 100.0));
}

std::string TaskBoxText(bool Busy, int Count, const std::string& Command) {
  if (!Busy || Count < 1) return "---";
  return std::to_string(static_cast<unsigned>(Count)) + ": " + Command;
}

// ---- painted pieces ----------------------------------------------------------------------------

TPaintBox::TPaintBox(QWidget* Parent, std::function<void(QPainter&)> Paint)
    : QWidget(Parent), FPaint(std::move(Paint)) {}

void TPaintBox::paintEvent(QPaintEvent*) {
  ++PaintCount;
  QPainter p(this);
  FPaint(p);
}

TStatusShape::TStatusShape(QWidget* Parent, bool Round) : QWidget(Parent), FRound(Round) {
  setFixedSize(kLampSize, kLampSize);
}

void TStatusShape::SetColor(int32_t Color) {
  if (Color == FColor) return;
  FColor = Color;
  update();
}

void TStatusShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setPen(Qt::black);
  p.setBrush(ToQColor(FColor));
  const QRect r(0, 0, width() - 1, height() - 1);
  if (FRound) {
    p.setRenderHint(QPainter::Antialiasing);
    p.drawEllipse(r);
  } else {
    p.drawRect(r);
  }
}

QWidget* TVisStatusItem::Indicator() const { return Lamp ? static_cast<QWidget*>(Lamp) : Value; }

// ---- the frame ---------------------------------------------------------------------------------

TStatusFrame::TStatusFrame(QWidget* Parent) : QFrame(Parent), FTarget([this](TGuiMessage& m) { WndProc(m); }) {
  setObjectName("StatusFrame");
  setFrameStyle(QFrame::NoFrame);
  CloseBtn = new QToolButton(this);
  CloseBtn->setObjectName("CloseBtn");
  CloseBtn->setText("X");
  CloseBtn->setAutoRaise(true);
  CloseBtn->setGeometry(0, 0, 17, 17);
  connect(CloseBtn, &QToolButton::clicked, this, [this] { CloseBtnClick(); });
  DeviceInfoBox = new TPaintBox(this, [this](QPainter& p) { DeviceInfoBoxPaint(p); });
  DeviceInfoBox->setObjectName("DeviceInfoBox");
  DeviceInfoBox->setGeometry(kBoxLeft, kBoxTop, kBoxWidth, kBoxHeight);
  setFixedSize(kBoxLeft + kBoxWidth + kGap, kFrameHeight);
  Frames().push_back(this);
}

TStatusFrame::~TStatusFrame() {
  FTarget.Close();
  auto& f = Frames();
  f.erase(std::remove(f.begin(), f.end(), this), f.end());
}

void TStatusFrame::SetDevice(IDevStatusInterface* ADevice) {
  Device = ADevice;
  BuildItems();
  ApplyFonts();
}

void TStatusFrame::BuildItems() {
  int x = DeviceInfoBox->geometry().right() + 1 + kGap;
  if (ProgCfg().TaskOnFrame && !TaskBox) {
    TaskBox = new TPaintBox(this, [this](QPainter& p) { PaintTaskBox(p); });
    TaskBox->setObjectName("TaskBox");
    TaskBox->setGeometry(x, DeviceInfoBox->y(), kTaskWidth, DeviceInfoBox->height());
    TaskBox->show();
    x += kTaskWidth + kGap;
  }
  if (!Device) return;
  for (TCRV3StatusItemDef* def : Device->GetStatusDefs()) {
    const TCRV3StatusItemType kind = def->StatusItemType;
    if (kind != sitCLAMP && kind != sitSLAMP && kind != sitVALUE && kind != sitTEXT) continue;
    auto item = std::make_unique<TVisStatusItem>();
    item->Def = def;
    if (kind == sitCLAMP || kind == sitSLAMP) {
      item->Lamp = new TStatusShape(this, kind == sitCLAMP);
      item->Lamp->move(x, (height() - kLampSize) / 2);
      x += kLampSize + 5;
    } else {
      item->Value = new QLabel(this);
      item->Value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      item->Value->setAutoFillBackground(true);
      item->Value->setGeometry(x, 0, std::max(0, def->Width) * 15, height());
      SetBackground(*item->Value, kFrameSilver);
      x += item->Value->width() + 5;
    }
    item->Caption = new QLabel(QString::fromStdString(def->Caption), this);
    item->Caption->adjustSize();
    item->Caption->setGeometry(x, 4, item->Caption->width(), 14);
    x += item->Caption->width() + kGap;
    item->Indicator()->show();
    item->Caption->show();
    Items.push_back(std::move(item));
  }
  setFixedWidth(x);
}

void TStatusFrame::RetranslateCaptions() {
  for (const auto& item : Items) item->Caption->setText(QString::fromStdString(item->Def->Caption));
  Relayout();
}

void TStatusFrame::Relayout() {
  int x = DeviceInfoBox->geometry().right() + 1 + kGap;
  if (TaskBox) {
    TaskBox->move(x, TaskBox->y());
    x += TaskBox->width() + kGap;
  }
  for (const auto& item : Items) {
    QWidget* indicator = item->Indicator();
    indicator->move(x, indicator->y());
    x += indicator->width() + 5;
    item->Caption->adjustSize();
    item->Caption->setGeometry(x, item->Caption->y(), item->Caption->width(), 14);
    x += item->Caption->width() + kGap;
  }
  setFixedWidth(x);
}

void TStatusFrame::FrameResize() {
  for (const auto& item : Items)
    if (item->Value) item->Value->resize(item->Value->width(), height());
  for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->move(w->x(), (height() - w->height()) / 2);
}

void TStatusFrame::resizeEvent(QResizeEvent* Event) {
  QFrame::resizeEvent(Event);
  FrameResize();
}

void TStatusFrame::ApplyFonts(const TAppFont& Fonts) {
  const QFont label = ToQFont(Fonts.LabelFont);
  const QFont edit = ToQFont(Fonts.EditBoxFont);
  int tallest = kFrameHeight;
  for (const auto& item : Items) {
    item->Caption->setFont(label);
    if (item->Value) {
      item->Value->setFont(edit);
      tallest = std::max(tallest, QFontMetrics(edit).height() + 4);
    }
  }
  DeviceInfoBox->setFont(edit);
  if (TaskBox) TaskBox->setFont(edit);
  Relayout();
  setFixedHeight(tallest);
  FrameResize();
}

void TStatusFrame::ApplyFonts() { ApplyFonts(ProgCfg().Fonts); }

TDeviceBoxState TStatusFrame::ReadState() const {
  TDeviceBoxState s;
  if (!Device) return s;
  s.Connected = Device->IsConnected();
  s.Busy = Device->IsBusy();
  s.Progress = static_cast<int>(RoundHalfEven(Device->GetProgress()));
  return s;
}

void TStatusFrame::UpdateStatus() {
  if (Device) {
    TDeviceStateObject& state = Device->GetStateObject();
    for (const auto& item : Items) {
      if (item->Lamp) {
        item->Lamp->SetColor(StatusLampColor(*item->Def, state));
        continue;
      }
      std::string value;
      const bool known = state.GetValue(item->Def->XName(), value);
      SetBackground(*item->Value, known ? kFrameWhite : kFrameSilver);
      item->Value->setText(known ? QString::fromStdString(value) : QString());
    }
  }
  DeviceInfoBox->update();
  if (TaskBox) TaskBox->update();
}

void TStatusFrame::UpdateBoxState() {
  CurrentState = ReadState();
  if (!(CurrentState == ShownState)) {
    ShownState.Assign(CurrentState);
    DeviceInfoBox->update();
  }
  if (TaskBox) TaskBox->update();
}

void TStatusFrame::DeviceInfoBoxPaint(QPainter& P) {
  ShownState = ReadState();
  const QRect box = DeviceInfoBox->rect();
  if (!ShownState.Connected) {
    P.fillRect(box, ToQColor(kFrameSilver));
  } else if (!ShownState.Busy) {
    P.fillRect(box, ToQColor(kFrameSkyBlue));
  } else {
    const int done = ProgressPixels(box.width(), ShownState.Progress);
    P.fillRect(QRect(0, 0, done, box.height()), ToQColor(kFrameSkyBlue));
    P.fillRect(QRect(done, 0, box.width() - done, box.height()), ToQColor(kFrameWhite));
  }
  std::string name;
  if (Device) Device->GetName(name);
  P.setPen(Qt::black);
  P.drawText(box.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(name));
}

void TStatusFrame::PaintTaskBox(QPainter& P) {
  int count = 0;
  std::string command;
  const bool busy = Device && Device->IsBusy();
  if (busy) Device->GetQueueHead(count, command);
  const std::string text = TaskBoxText(busy, count, command);
  const QRect box = TaskBox->rect();
  P.fillRect(box, ToQColor(text == "---" ? kFrameSilver : kFrameWhite));
  P.setPen(ToQColor(kBlack));
  P.setBrush(Qt::NoBrush);
  P.drawRect(box.adjusted(0, 0, -1, -1));
  P.setClipRect(box);
  P.drawText(box.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(text));
}

void TStatusFrame::CloseBtnClick() {
  if (Device) PostMessageTo(Device->GetWnd(), WM_DEV_CLOSEFRAME, 0, 0);
}

void TStatusFrame::WndProc(TGuiMessage& Message) {
  switch (Message.Msg) {
    case WM_DEVTHREAD_STATE:
      UpdateBoxState();
      UpdateStatus();
      break;
    case WM_DEV_STATE:
      UpdateStatus();
      break;
    default:
      break;
  }
}

// ---- the strips of the device objects -----------------------------------------------------------

TStatusFrame* FindStatusFrame(TVCLDevice& Device) {
  IDevStatusInterface* device = &Device;
  for (TStatusFrame* f : Frames())
    if (f->Device == device) return f;
  return nullptr;
}

namespace {
// Where the device stands in the tree: the places of its node and its parents, from the
// top. A device outside the tree goes after every other.
std::vector<size_t> TreePlace(const TVCLDevice& Device) {
  std::vector<size_t> place;
  for (const TTreeNode* n = Device.GetTreeNode(); n; n = n->Parent()) place.insert(place.begin(), n->Index());
  if (place.empty()) place.push_back(SIZE_MAX);
  return place;
}

TVCLDevice* DeviceOfBand(TCoolBar& Bar, int Nr) {
  auto* frame = dynamic_cast<TStatusFrame*>(Bar.BandControl(Nr));
  return frame ? dynamic_cast<TVCLDevice*>(frame->Device) : nullptr;
}
}  // namespace

void OrderStatusFrames(TCoolBar& Bar) {
  // The strips keep their bands' places among the other bands and take them in the
  // tree's order (a selection sort: a handful of strips).
  std::vector<int> bands;
  for (int nr = 1; nr <= Bar.BandCount(); ++nr)
    if (DeviceOfBand(Bar, nr)) bands.push_back(nr);
  for (size_t i = 0; i < bands.size(); ++i) {
    size_t first = i;
    std::vector<size_t> best = TreePlace(*DeviceOfBand(Bar, bands[i]));
    for (size_t j = i + 1; j < bands.size(); ++j)
      if (std::vector<size_t> p = TreePlace(*DeviceOfBand(Bar, bands[j])); p < best) {
        best = std::move(p);
        first = j;
      }
    if (first != i) Bar.SwapBands(bands[i], bands[first]);
  }
}

void RetranslateStatusFrames() {
  for (TStatusFrame* f : Frames()) f->RetranslateCaptions();
}

void ShowDeviceStatusFrame(TVCLDevice& Device, bool Show) {
  TStatusFrame* frame = FindStatusFrame(Device);
  if (!Show) {
    if (!frame) return;
    if (TCoolBar* bar = Device.MainForm() ? Device.MainForm()->StatusFrameBar() : nullptr)
      for (int nr = 1; nr <= bar->BandCount(); ++nr)
        if (bar->BandControl(nr) == frame) {
          bar->RemoveBand(nr);  // frees the frame with its band
          return;
        }
    delete frame;
    return;
  }
  IMdiMainForm* main = Device.MainForm();
  auto* owner = dynamic_cast<QWidget*>(main);
  if (frame || !main || !owner || !main->StatusFrameBar()) return;
  frame = new TStatusFrame;
  int n = 1;
  while (owner->findChild<QObject*>("StatusFrame" + QString::number(n))) ++n;
  frame->setObjectName("StatusFrame" + QString::number(n));
  // The strips follow the tree's order, however often one goes and comes back and
  // whatever order the devices connected in. Each has a row of its own: a strip that
  // narrows (another language, other fonts) or a window that widens does not move it
  // beside another strip under the user's hand.
  TCoolBar* bar = main->StatusFrameBar();
  bar->AddBand(frame, true);
  frame->SetDevice(&Device);
  OrderStatusFrames(*bar);
  frame->UpdateStatus();
}

void ApplyStatusFrameFonts() {
  for (TStatusFrame* f : Frames()) f->ApplyFonts();
}

void InitStatusFrame() {
  TDeviceHostHooks& hooks = DeviceHostHooks();
  hooks.StatusFrame = ShowDeviceStatusFrame;
  InitTrvkParent();  // the device windows' delivery first, then the strips beside it
  auto windows = hooks.PostToDeviceWindows;
  hooks.PostToDeviceWindows = [windows](uintptr_t DevWnd, uint32_t Msg, uintptr_t WParam, uintptr_t LParam) {
    if (windows) windows(DevWnd, Msg, WParam, LParam);
    PostToStatusFrames(DevWnd, Msg, WParam, LParam);
  };
}

}  // namespace corvanta
