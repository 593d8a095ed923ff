#include "StatusFrame.h"
#include "NamedColors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <QLabel>
#include <QPainter>
#include <QToolBar>
#include <QToolButton>

#include "AccessibleNames.h"
#include "CoolBar.h"
#include "GuiConvert.h"
#include "ReadableColour.h"
#include "Language.h"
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

// The strips shown, found by their device and by its window, and the numbers of their
// names: a fleet's strips are made, found and told without a walk over the others or
// over the main window's widgets.
struct TStrips {
  std::unordered_set<TStatusFrame*> All;
  std::unordered_map<const IDevStatusInterface*, TStatusFrame*> ByDevice;
  std::unordered_map<uintptr_t, TStatusFrame*> ByWindow;
  std::set<int> Returned;  // numbers of strips gone, below Next
  int Next = 1;

  int TakeNumber() {
    if (Returned.empty()) return Next++;
    const int n = *Returned.begin();
    Returned.erase(Returned.begin());
    return n;
  }
  void ReturnNumber(int N) {
    if (N <= 0) return;
    Returned.insert(N);
    // The highest ones given back lower Next again, so the set keeps only the gaps.
    while (Next > 1 && Returned.count(Next - 1)) Returned.erase(--Next);
  }
};

constexpr std::string_view kStatusFrameGroup = "StatusFrame";
constexpr TLangText kStatusFrameTexts[] = {
    // What a screen reader says of the strip's lamps and boxes.
    {"TXT_A11Y_ON", "włączony"},
    {"TXT_A11Y_OFF", "wyłączony"},
    {"TXT_A11Y_UNKNOWN", "nieznany"},
    {"TXT_A11Y_NOT_CURRENT", "nieaktualny"},
    {"TXT_A11Y_CONNECTED", "połączone"},
    {"TXT_A11Y_NOT_CONNECTED", "rozłączone"},
    {"TXT_A11Y_BUSY", "zajęte"},
    {"TXT_A11Y_TASKS", "Zadania"},
    {"TXT_A11Y_CLOSE", "Zamknij pasek stanu"},
};

TStrips& Strips() {
  static TStrips strips;
  return strips;
}

void SetBackground(QLabel& Label, int32_t Color) {
  // The strips are told of every change of their device's thread: a palette set again
  // costs as much as a new one.
  const QColor color = ToQColor(Color);
  if (Label.palette().color(QPalette::Window) == color) return;
  QPalette p = Label.palette();
  p.setColor(QPalette::Window, color);
  // The box's own colour, not the scheme's, is behind the text: its text is chosen for it
  // (a dark scheme's white text vanished on a white box).
  p.setColor(QPalette::WindowText, TextOn(color));
  Label.setPalette(p);
}

// The device's messages to its windows reach the strips bound to it as well.
void PostToStatusFrames(uintptr_t DevWnd, uint32_t Msg, uintptr_t WParam, uintptr_t LParam) {
  if (Msg != WM_DEV_STATE && Msg != WM_DEVTHREAD_STATE) return;
  const auto& byWindow = Strips().ByWindow;
  if (auto it = byWindow.find(DevWnd); it != byWindow.end()) it->second->MessageTarget().PostMessage(Msg, WParam, LParam);
}

}  // namespace

std::string StatusFrameText(std::string_view Key) {
  if (!GlobDictionary().Find(kStatusFrameGroup)) RegisterLangGroup(kStatusFrameGroup, kStatusFrameTexts);
  return LangText(kStatusFrameGroup, Key);
}

std::string DeviceStateWords(bool Connected, bool Busy, double Progress) {
  std::string words = StatusFrameText(Connected ? "TXT_A11Y_CONNECTED" : "TXT_A11Y_NOT_CONNECTED");
  if (Busy) words += ", " + StatusFrameText("TXT_A11Y_BUSY");
  if (Busy && Progress >= 0) words += " " + std::to_string(std::lround(Progress)) + "%";
  return words;
}

std::string StatusLampWords(const TCRV3StatusItemDef& Def, const TDeviceStateObject& State) {
  bool on = false;
  if (!State.GetBoolValue(Def.XName(), on)) return StatusFrameText("TXT_A11Y_UNKNOWN");
  return StatusFrameText(on ? "TXT_A11Y_ON" : "TXT_A11Y_OFF");
}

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
  SetAccessibleLabel(*CloseBtn, ToQ(StatusFrameText("TXT_A11Y_CLOSE")));
  DeviceInfoBox = new TPaintBox(this, [this](QPainter& p) { DeviceInfoBoxPaint(p); });
  DeviceInfoBox->setObjectName("DeviceInfoBox");
  SetSpokenValue(*DeviceInfoBox, QString());
  DeviceInfoBox->setGeometry(kBoxLeft, kBoxTop, kBoxWidth, kBoxHeight);
  setFixedSize(kBoxLeft + kBoxWidth + kGap, kFrameHeight);
  Strips().All.insert(this);
}

TStatusFrame::~TStatusFrame() {
  FTarget.Close();
  TStrips& strips = Strips();
  strips.All.erase(this);
  Unbind();
  strips.ReturnNumber(FNumber);
}

void TStatusFrame::Unbind() {
  TStrips& strips = Strips();
  if (auto it = strips.ByDevice.find(Device); it != strips.ByDevice.end() && it->second == this)
    strips.ByDevice.erase(it);
  if (auto it = strips.ByWindow.find(FWindow); it != strips.ByWindow.end() && it->second == this)
    strips.ByWindow.erase(it);
}

void TStatusFrame::SetNumber(int Number) {
  Strips().ReturnNumber(FNumber);
  FNumber = Number;
  setObjectName("StatusFrame" + QString::number(Number));
}

void TStatusFrame::SetDevice(IDevStatusInterface* ADevice) {
  Unbind();
  Device = ADevice;
  FWindow = Device ? Device->GetWnd() : 0;
  if (Device) {
    Strips().ByDevice[Device] = this;
    Strips().ByWindow[FWindow] = this;
  }
  BuildItems();
  ApplyFonts();
}

void TStatusFrame::BuildItems() {
  int x = DeviceInfoBox->geometry().right() + 1 + kGap;
  if (ProgCfg().TaskOnFrame && !TaskBox) {
    TaskBox = new TPaintBox(this, [this](QPainter& p) { PaintTaskBox(p); });
    TaskBox->setObjectName("TaskBox");
    SetAccessibleLabel(*TaskBox, ToQ(StatusFrameText("TXT_A11Y_TASKS")));
    SetSpokenValue(*TaskBox, QString());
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
      SetSpokenValue(*item->Lamp, ToQ(StatusFrameText("TXT_A11Y_UNKNOWN")));
      item->Lamp->move(x, (height() - kLampSize) / 2);
      x += kLampSize + 5;
    } else {
      item->Value = new QLabel(this);
      SetSpokenValue(*item->Value, QString());
      item->Value->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      item->Value->setAutoFillBackground(true);
      item->Value->setGeometry(x, 0, std::max(0, def->Width) * 15, height());
      SetBackground(*item->Value, kFrameSilver);
      x += item->Value->width() + 5;
    }
    item->Caption = new QLabel(QString::fromStdString(def->Caption), this);
    // A lamp or a value box is named by its caption beside it.
    SetAccessibleLabel(*item->Indicator(), item->Caption->text());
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
  for (const auto& item : Items) {
    item->Fresh = true;  // the lamps' words in the new language
    item->Caption->setText(QString::fromStdString(item->Def->Caption));
    SetAccessibleLabel(*item->Indicator(), item->Caption->text());
  }
  SetAccessibleLabel(*CloseBtn, ToQ(StatusFrameText("TXT_A11Y_CLOSE")));
  if (TaskBox) SetAccessibleLabel(*TaskBox, ToQ(StatusFrameText("TXT_A11Y_TASKS")));
  FSpoken = false;  // the words in the new language
  SpeakBoxes();
  UpdateStatus();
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
  Device->GetName(s.Name);
  Device->GetLinkWait(s.WaitUntil, s.WaitWhy);
  if (TaskBox) s.TaskText = TaskText();
  return s;
}

void TStatusFrame::UpdateStatus() {
  // A strip is told of every change of its device's thread, mostly with nothing new to
  // show: an indicator whose state stays is not touched.
  if (Device) {
    TDeviceStateObject& state = Device->GetStateObject();
    for (const auto& item : Items) {
      std::string shown;
      bool known = false;
      if (item->Lamp) {
        bool on = false;
        known = state.GetBoolValue(item->Def->XName(), on);
        if (known) shown = on ? "1" : "0";
      } else {
        known = state.GetValue(item->Def->XName(), shown);
        if (!known) shown.clear();
      }
      if (!item->Fresh && known == item->Known && shown == item->Shown) continue;
      item->Fresh = false;
      item->Known = known;
      item->Shown = shown;
      if (item->Lamp) {
        item->Lamp->SetColor(StatusLampColor(*item->Def, state));
        SetSpokenValue(*item->Lamp, ToQ(StatusLampWords(*item->Def, state)));
        continue;
      }
      SetBackground(*item->Value, known ? kFrameWhite : kFrameSilver);
      item->Value->setText(known ? QString::fromStdString(shown) : QString());
      SetSpokenValue(*item->Value, item->Value->text());
    }
  }
  UpdateBoxState();
}

void TStatusFrame::UpdateBoxState() {
  // Only a box whose picture changes is painted again: every repaint asked of one of a
  // fleet's strips clips against all the others.
  CurrentState = ReadState();
  const bool nameBox = !CurrentState.SameNameBox(ShownState);
  const bool taskBox = CurrentState.TaskText != ShownState.TaskText;
  ShownState.Assign(CurrentState);
  if (nameBox) {
    ShowWaitHint(CurrentState);
    Repaint(*DeviceInfoBox);
  }
  if (TaskBox && taskBox) Repaint(*TaskBox);
  if (nameBox || taskBox || !FSpoken) SpeakBoxes();
}

void TStatusFrame::Repaint(QWidget& Box) {
  // The box's rectangle cut by each of its parents' up to the window: nothing is left
  // of a strip scrolled out of its area, which the area paints as it scrolls in.
  QRect seen = Box.rect();
  for (const QWidget* w = &Box; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
    seen = seen.translated(w->pos()) & w->parentWidget()->rect();
    if (seen.isEmpty()) return;
  }
  Box.update();
}

void TStatusFrame::SpeakBoxes() {
  // The boxes paint the name, the connection, the progress and the queue: a screen
  // reader hears them.
  const TDeviceBoxState& s = ShownState;
  const QString hint = DeviceInfoBox->toolTip();
  if (FSpoken && FSpokenState.SameNameBox(s) && FSpokenState.TaskText == s.TaskText && FSpokenHint == hint) return;
  FSpoken = true;
  FSpokenState = s;
  FSpokenHint = hint;
  if (const QString name = ToQ(s.NameBoxText()); DeviceInfoBox->accessibleName() != name)
    SetAccessibleLabel(*DeviceInfoBox, name);
  std::string words = DeviceStateWords(s.Connected, s.Busy, s.Busy ? s.Progress : -1);
  if (!hint.isEmpty()) words += ", " + FromQ(hint);
  SetSpokenValue(*DeviceInfoBox, ToQ(words));
  if (TaskBox) SetSpokenValue(*TaskBox, ToQ(s.TaskText));
}

std::string TStatusFrame::TaskText() const {
  int count = 0;
  std::string command;
  const bool busy = Device && Device->IsBusy();
  if (busy) Device->GetQueueHead(count, command);
  return TaskBoxText(busy, count, command);
}

void TStatusFrame::ShowWaitHint(const TDeviceBoxState& State) {
  const QString hint = State.WaitUntil.empty() ? QString()
                                               : QString::fromStdString(TreeActText("TXT_RetryAt") + " " +
                                                                        State.WaitUntil + ": " + State.WaitWhy);
  if (DeviceInfoBox->toolTip() != hint) DeviceInfoBox->setToolTip(hint);
}

QString NameBoxShown(const QFontMetrics& Metrics, int Width, const TDeviceBoxState& State) {
  const QString whole = ToQ(State.NameBoxText());
  if (Metrics.horizontalAdvance(whole) <= Width) return whole;
  if (State.WaitUntil.empty()) return Metrics.elidedText(whole, Qt::ElideRight, Width);
  const QString time = " " + ToQ(State.WaitUntil);
  const int room = Width - Metrics.horizontalAdvance(time);
  return Metrics.elidedText(ToQ(State.Name), Qt::ElideRight, std::max(room, 0)) + time;
}

void TStatusFrame::DeviceInfoBoxPaint(QPainter& P) {
  // The task box's text stays as that box last showed it.
  const std::string task = ShownState.TaskText;
  ShownState = ReadState();
  ShownState.TaskText = task;
  ShowWaitHint(ShownState);  // the hint says what the box shows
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
  P.setPen(Qt::black);
  const QRect text = box.adjusted(4, 0, -2, 0);
  P.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, NameBoxShown(P.fontMetrics(), text.width(), ShownState));
  SpeakBoxes();
}

void TStatusFrame::PaintTaskBox(QPainter& P) {
  const std::string text = ShownState.TaskText = TaskText();
  const QRect box = TaskBox->rect();
  P.fillRect(box, ToQColor(text == "---" ? kFrameSilver : kFrameWhite));
  P.setPen(ToQColor(kBlack));
  P.setBrush(Qt::NoBrush);
  P.drawRect(box.adjusted(0, 0, -1, -1));
  P.setClipRect(box);
  P.drawText(box.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(text));
  SpeakBoxes();
}

void TStatusFrame::CloseBtnClick() {
  if (Device) PostMessageTo(Device->GetWnd(), WM_DEV_CLOSEFRAME, 0, 0);
}

void TStatusFrame::WndProc(TGuiMessage& Message) {
  switch (Message.Msg) {
    case WM_DEVTHREAD_STATE:
    case WM_DEV_STATE:
      UpdateStatus();  // with the boxes' state
      break;
    default:
      break;
  }
}

// ---- the strips of the device objects -----------------------------------------------------------

TStatusFrame* FindStatusFrame(TVCLDevice& Device) {
  const auto& byDevice = Strips().ByDevice;
  auto it = byDevice.find(static_cast<IDevStatusInterface*>(&Device));
  return it == byDevice.end() ? nullptr : it->second;
}

namespace {
// Each tree item's place in the tree's display order, made again only after the tree
// changed: a fleet's strips, shown one after another, find their places from one walk.
class TTreeOrder {
public:
  // A device outside the tree goes after every other.
  size_t Place(const TVCLDevice& Device) {
    const TTreeNode* node = Device.GetTreeNode();
    if (!node) return SIZE_MAX;
    const TTreeNodes& tree = node->Owner();
    if (tree.Changes() != FChanges) {
      FPlaces.clear();
      const std::vector<TTreeNode*> all = tree.AllNodes();
      for (size_t i = 0; i < all.size(); ++i) FPlaces.emplace(all[i], i);
      FChanges = tree.Changes();
    }
    auto it = FPlaces.find(node);
    return it == FPlaces.end() ? SIZE_MAX : it->second;
  }

private:
  uint64_t FChanges = 0;  // no tree has this value
  std::unordered_map<const TTreeNode*, size_t> FPlaces;
};

TTreeOrder& TreeOrder() {
  static TTreeOrder order;
  return order;
}

TVCLDevice* DeviceOfBand(TCoolBar& Bar, int Nr) {
  auto* frame = dynamic_cast<TStatusFrame*>(Bar.BandControl(Nr));
  return frame ? dynamic_cast<TVCLDevice*>(frame->Device) : nullptr;
}

// Where a strip of the device at Place goes: before the strips of the devices after it
// in the tree that end the bar. Strips come about in the tree's order, so the search
// from the end is short.
int BandForPlace(TCoolBar& Bar, size_t Place) {
  int at = Bar.BandCount() + 1;
  for (int nr = Bar.BandCount(); nr >= 1; --nr) {
    TVCLDevice* other = DeviceOfBand(Bar, nr);
    if (!other) continue;
    if (TreeOrder().Place(*other) <= Place) break;
    at = nr;
  }
  return at;
}
}  // namespace

void OrderStatusFrames(TCoolBar& Bar) {
  // The strips keep their bands' places among the other bands and take them in the
  // tree's order, in one sort and one layout.
  std::vector<int> stripBands;
  std::vector<std::pair<size_t, int>> strips;  // tree place, band
  for (int nr = 1; nr <= Bar.BandCount(); ++nr)
    if (TVCLDevice* device = DeviceOfBand(Bar, nr)) {
      stripBands.push_back(nr);
      strips.emplace_back(TreeOrder().Place(*device), nr);
    }
  std::stable_sort(strips.begin(), strips.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<int> order(static_cast<size_t>(Bar.BandCount()));
  std::iota(order.begin(), order.end(), 1);
  bool moved = false;
  for (size_t i = 0; i < stripBands.size(); ++i) {
    order[static_cast<size_t>(stripBands[i] - 1)] = strips[i].second;
    moved = moved || strips[i].second != stripBands[i];
  }
  if (moved) Bar.ReorderBands(order);
}

void RetranslateStatusFrames() {
  for (TStatusFrame* f : Strips().All) f->RetranslateCaptions();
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
  // "StatusFrame" and the first number no strip holds: the strips are the only
  // components of that name.
  frame->SetNumber(Strips().TakeNumber());
  // The strips follow the tree's order, however often one goes and comes back and
  // whatever order the devices connected in. Each has a row of its own: a strip that
  // narrows (another language, other fonts) or a window that widens does not move it
  // beside another strip under the user's hand.
  // The strip is built whole before its band shows it: each part shown in a strip on the
  // screen would ask the X server where the mouse is, a round trip each.
  frame->SetDevice(&Device);
  frame->UpdateStatus();
  TCoolBar* bar = main->StatusFrameBar();
  bar->InsertBand(BandForPlace(*bar, TreeOrder().Place(Device)), frame, true);
}

void FreeStatusFrames() {
  const std::vector<TStatusFrame*> all(Strips().All.begin(), Strips().All.end());
  // Each band keeps an empty place: the bar goes with the window.
  for (TStatusFrame* f : all) delete f;
}

void ApplyStatusFrameFonts() {
  for (TStatusFrame* f : Strips().All) f->ApplyFonts();
}

void InitStatusFrame() {
  RegisterLangGroup(kStatusFrameGroup, kStatusFrameTexts);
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
