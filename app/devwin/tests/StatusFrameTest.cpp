// The device status strip: indicators built from the status definitions, lamp and box
// colours from the device state, the name box's progress, the task box, repaints, and
// the strips of device objects in the main window's cool bar (the fake driver).
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "ReadableColour.h"
#include "CoolBar.h"
#include "DeviceTestSupport.h"
#include "FakeDeviceInterf.h"
#include "GuiConvert.h"
#include "GuiImages.h"
#include "ProgCfg.h"
#include "ReplyDocument.h"
#include "StatusFrame.h"
#include "TempFolder.h"
#include "TestMainForm.h"
#include "TreeActDevice.h"

using namespace corvanta;

namespace {

constexpr int32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kGrey = 0x808080;

// Every kind of definition: two coloured lamps, one without colours, a value and a
// text box, and two kinds that show nothing.
constexpr const char* kStatusDefs =
    "\xEF\xBB\xBF<CRV3_SERV_DEF>"
    "<CRV3_STATUSITEM_DEF NAME=\"ALARM\" TYPE=\"CLAMP\" CAPTION=\"Alarm\" COLOR_ON=\"255\" COLOR_OFF=\"8421504\"/>"
    "<CRV3_STATUSITEM_DEF NAME=\"LOCK\" TYPE=\"SLAMP\" CAPTION=\"Blokada\" COLOR_ON=\"65280\" COLOR_OFF=\"16711680\"/>"
    "<CRV3_STATUSITEM_DEF NAME=\"ODD\" TYPE=\"UNKNOWN\" CAPTION=\"Nic\"/>"
    "<CRV3_STATUSITEM_DEF NAME=\"FREE\" TYPE=\"VALUE\" CAPTION=\"Wolne\" WIDTH=\"4\"/>"
    "<CRV3_STATUSITEM_DEF NAME=\"WORD\" TYPE=\"TEXT\" CAPTION=\"Tekst\" WIDTH=\"6\"/>"
    "<CRV3_STATUSITEM_DEF NAME=\"FUTURE\" TYPE=\"CLAMP\" CAPTION=\"Przyszłość\"/>"
    "<CRV3_STATUSITEM_DEF NAME=\"PLAIN\" TYPE=\"CLAMP\" CAPTION=\"Zwykła\"/>"
    "</CRV3_SERV_DEF>";

// A device with status definitions and a busy state, progress and queue the test sets.
class TStatusDevice : public apptest::TFakeDevice, public IDevStatusInterface {
public:
  explicit TStatusDevice(bool WithIgnored = true) : FDef(LoadReply<TCRV3ServiceDef>(kStatusDefs)) {
    for (size_t i = 0; i < FDef->ChildCount(); ++i) {
      TCRV3StatusItemDef* d = FDef->SItems(i);
      if (d->XName() == "FUTURE") d->StatusItemType = static_cast<TCRV3StatusItemType>(7);
      const bool ignored = d->XName() == "ODD" || d->XName() == "FUTURE";
      if (WithIgnored || !ignored) Defs.push_back(d);
    }
  }
  bool IsBusy() override { return Busy; }
  uintptr_t GetWnd() override { return Wnd; }
  void GetQueueHead(int& Count, std::string& Command) override {
    Count = QueueCount;
    Command = QueueHead;
  }
  const std::vector<TCRV3StatusItemDef*>& GetStatusDefs() override { return Defs; }
  void GetLinkWait(std::string& Until, std::string& Why) override {
    Until = WaitUntil;
    Why = WaitWhy;
  }

  bool Busy = false;
  std::string WaitUntil, WaitWhy;
  uintptr_t Wnd = 77;
  int QueueCount = 0;
  std::string QueueHead;
  std::vector<TCRV3StatusItemDef*> Defs;

private:
  std::unique_ptr<TCRV3ServiceDef> FDef;
};

class StatusFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    apptest::InitDeviceUnits();
    InitProgCfg();
    ProgCfg() = TProgCfg();
  }
  static QRgb Pixel(QWidget& W, int X, int Y) { return W.grab().toImage().pixel(X, Y); }
  static QRgb Rgb(int32_t Bgr) { return ToQColor(Bgr).rgb(); }
  // Shown in a window of its own, so paints happen as on screen.
  static void Show(TStatusFrame& Frame) {
    Frame.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Frame));
  }
  TempConfigHome Home;
};

TEST_F(StatusFrameTest, IndicatorsAreBuiltPerDefinitionAndOtherKindsShiftNothing) {
  TStatusDevice device, plain(false);
  TStatusFrame frame, reference;
  frame.SetDevice(&device);
  reference.SetDevice(&plain);
  ASSERT_EQ(frame.Items.size(), 5u);
  EXPECT_EQ(frame.TaskBox, nullptr);
  EXPECT_EQ(frame.width(), reference.width());
  for (size_t i = 0; i < frame.Items.size(); ++i) {
    EXPECT_EQ(frame.Items[i]->Indicator()->geometry(), reference.Items[i]->Indicator()->geometry()) << i;
    EXPECT_EQ(frame.Items[i]->Caption->geometry(), reference.Items[i]->Caption->geometry()) << i;
  }
  // Left to right: close button, name box, then lamp, label, lamp, label, value box...
  EXPECT_EQ(frame.CloseBtn->size(), QSize(17, 17));
  const int h = frame.height();
  EXPECT_GE(h, 20);
  EXPECT_EQ(frame.DeviceInfoBox->geometry(), QRect(24, (h - 17) / 2, 105, 17));
  const TVisStatusItem& alarm = *frame.Items[0];
  ASSERT_NE(alarm.Lamp, nullptr);
  EXPECT_EQ(alarm.Lamp->geometry(), QRect(149, (h - 13) / 2, 13, 13));
  EXPECT_EQ(alarm.Caption->x(), 149 + 18);
  EXPECT_EQ(alarm.Caption->text().toStdString(), "Alarm");
  EXPECT_EQ(frame.Items[1]->Lamp->x(), alarm.Caption->geometry().right() + 1 + 20);
  const TVisStatusItem& free = *frame.Items[2];
  ASSERT_NE(free.Value, nullptr);
  EXPECT_EQ(free.Value->width(), 4 * 15);
  EXPECT_EQ(free.Value->height(), frame.height());
  EXPECT_EQ(free.Caption->x(), free.Value->x() + 60 + 5);
  EXPECT_EQ(frame.Items[3]->Value->width(), 6 * 15);
  EXPECT_EQ(frame.width(), frame.Items[4]->Caption->geometry().right() + 1 + 20);

  // Without definitions only the button and the name box (and the task box) remain.
  ProgCfg().TaskOnFrame = true;
  TStatusDevice none;
  none.Defs.clear();
  TStatusFrame bare;
  bare.SetDevice(&none);
  ASSERT_NE(bare.TaskBox, nullptr);
  EXPECT_EQ(bare.height(), 20);
  EXPECT_EQ(bare.TaskBox->geometry(), QRect(149, 1, 130, 17));
  EXPECT_EQ(bare.width(), 149 + 130 + 20);
  EXPECT_TRUE(bare.Items.empty());
}

TEST_F(StatusFrameTest, LampsAndBoxesTakeTheirColoursFromTheDeviceState) {
  TStatusDevice device;
  TStatusFrame frame;
  frame.SetDevice(&device);
  Show(frame);
  struct {
    const char* Alarm;  // nullptr: missing
    const char* Lock;
    const char* Plain;
    int32_t AlarmColour, LockColour, PlainColour;
  } cases[] = {
      {"1", "0", "True", kRed, kBlue, kGreen},
      {"0", "1", "false", kGrey, kGreen, kGrey},
      {"abc", "", "2", kFrameSilver, kFrameSilver, kGreen},
      {nullptr, nullptr, nullptr, kFrameSilver, kFrameSilver, kFrameSilver},
  };
  for (const auto& c : cases) {
    device.State.Clear();
    if (c.Alarm) device.State.AddParam("ALARM", c.Alarm);
    if (c.Lock) device.State.AddParam("LOCK", c.Lock);
    if (c.Plain) device.State.AddParam("PLAIN", c.Plain);
    frame.UpdateStatus();
    EXPECT_EQ(Pixel(*frame.Items[0]->Lamp, 6, 6), Rgb(c.AlarmColour)) << (c.Alarm ? c.Alarm : "missing");
    EXPECT_EQ(Pixel(*frame.Items[1]->Lamp, 6, 6), Rgb(c.LockColour)) << (c.Lock ? c.Lock : "missing");
    EXPECT_EQ(Pixel(*frame.Items[4]->Lamp, 6, 6), Rgb(c.PlainColour)) << (c.Plain ? c.Plain : "missing");
  }
  // A square lamp fills its corners, a round one does not.
  device.State.Clear();
  device.State.AddParam("ALARM", "1");
  device.State.AddParam("LOCK", "1");
  device.State.AddParam("FREE", "45 %");
  frame.UpdateStatus();
  EXPECT_EQ(Pixel(*frame.Items[1]->Lamp, 1, 1), Rgb(kGreen));
  EXPECT_NE(Pixel(*frame.Items[0]->Lamp, 1, 1), Rgb(kRed));
  // A value shows on white; a missing one leaves the box empty and silver.
  EXPECT_EQ(frame.Items[2]->Value->text().toStdString(), "45 %");
  EXPECT_EQ(Pixel(*frame.Items[2]->Value, 50, 10), Rgb(kFrameWhite));
  EXPECT_TRUE(frame.Items[3]->Value->text().isEmpty());
  EXPECT_EQ(Pixel(*frame.Items[3]->Value, 50, 10), Rgb(kFrameSilver));
  SaveTestImage(frame.grab().toImage(), "devwin_statusframe");
}

// In a dark scheme (white text) the value box keeps its white and its text shows on it:
// the text is drawn in the colour that reads on the box, whatever the scheme's.
TEST_F(StatusFrameTest, AValueBoxIsReadableInADarkScheme) {
  TStatusDevice device;
  TStatusFrame frame;
  QPalette dark = frame.palette();
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text}) dark.setColor(role, Qt::white);
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base}) dark.setColor(role, QColor(0x3D, 0x3D, 0x3D));
  frame.setPalette(dark);
  frame.SetDevice(&device);
  Show(frame);
  device.State.AddParam("FREE", "45 %");
  frame.UpdateStatus();
  QLabel& value = *frame.Items[2]->Value;
  const QPalette shown = value.palette();
  EXPECT_EQ(shown.color(QPalette::Window), ToQColor(kFrameWhite));
  EXPECT_GE(ContrastRatio(shown.color(QPalette::WindowText), shown.color(QPalette::Window)), kReadableContrast);
  // Drawn: the box holds pixels of its text's colour, not only of its fill.
  const QImage image = value.grab().toImage();
  int ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 2; x < image.width() - 2; ++x)
      if (ContrastRatio(image.pixelColor(x, y), ToQColor(kFrameWhite)) > 3) ++ink;
  EXPECT_GT(ink, 10);
}

TEST_F(StatusFrameTest, NameBoxShowsConnectionAndProgressAndRepaintsOnlyOnChange) {
  TStatusDevice device;
  TStatusFrame frame;
  frame.SetDevice(&device);
  Show(frame);
  TPaintBox& box = *frame.DeviceInfoBox;
  device.Connected = false;
  EXPECT_EQ(Pixel(box, 60, 2), Rgb(kFrameSilver));
  device.Connected = true;
  EXPECT_EQ(Pixel(box, 60, 2), Rgb(kFrameSkyBlue));
  device.Busy = true;
  device.Progress = 50;  // 52.5 pixels of 105: 52
  const QImage busy = box.grab().toImage();
  EXPECT_EQ(busy.pixel(0, 2), Rgb(kFrameSkyBlue));
  EXPECT_EQ(busy.pixel(51, 2), Rgb(kFrameSkyBlue));
  EXPECT_EQ(busy.pixel(52, 2), Rgb(kFrameWhite));
  EXPECT_EQ(busy.pixel(104, 2), Rgb(kFrameWhite));
  SaveTestImage(frame.grab().toImage(), "devwin_statusframe_busy");

  frame.UpdateBoxState();
  QTest::qWait(20);
  const int paints = box.PaintCount;
  frame.UpdateBoxState();
  frame.UpdateBoxState();
  QTest::qWait(20);
  EXPECT_EQ(box.PaintCount, paints);
  device.Progress = 70.4;
  frame.UpdateBoxState();
  EXPECT_TRUE(QTest::qWaitFor([&] { return box.PaintCount > paints; }, 1000));
  EXPECT_EQ(frame.ShownState.Progress, 70);
  EXPECT_TRUE(frame.ShownState.Busy && frame.ShownState.Connected);
  EXPECT_EQ(ProgressPixels(105, 50), 52);
  EXPECT_EQ(ProgressPixels(105, 150), 105);
  EXPECT_EQ(ProgressPixels(105, -5), 0);
}

// A device left to a pause after failures: its name box says until when, its hint why.
TEST_F(StatusFrameTest, NameBoxSaysUntilWhenAndWhyTheDeviceWaits) {
  InitTreeAct();  // the hint's words
  TStatusDevice device;
  TStatusFrame frame;
  frame.SetDevice(&device);
  Show(frame);
  EXPECT_EQ(frame.ShownState.NameBoxText(), "Rec1");
  EXPECT_TRUE(frame.DeviceInfoBox->toolTip().isEmpty());
  device.WaitUntil = "12:34:56";
  device.WaitWhy = "Połączenie odrzucone";
  const int paints = frame.DeviceInfoBox->PaintCount;
  frame.UpdateStatus();
  EXPECT_TRUE(QTest::qWaitFor([&] { return frame.DeviceInfoBox->PaintCount > paints; }, 1000));
  EXPECT_EQ(frame.ShownState.NameBoxText(), "Rec1 12:34:56");
  EXPECT_EQ(frame.DeviceInfoBox->toolTip().toStdString(), "ponowna próba po 12:34:56: Połączenie odrzucone");
  // A longer pause painted before the frame is told: the hint follows what the box shows.
  device.WaitUntil = "12:40:00";
  frame.DeviceInfoBox->repaint();
  frame.UpdateStatus();
  EXPECT_EQ(frame.DeviceInfoBox->toolTip().toStdString(), "ponowna próba po 12:40:00: Połączenie odrzucone");
  device.WaitUntil.clear();
  device.WaitWhy.clear();
  frame.UpdateStatus();
  EXPECT_EQ(frame.ShownState.NameBoxText(), "Rec1");
  EXPECT_TRUE(frame.DeviceInfoBox->toolTip().isEmpty());
}

// A name box too narrow for its text cuts the name, never the time: "Dev0000 16:13:1"
// would read as ten past four and a bit.
TEST_F(StatusFrameTest, ANarrowNameBoxCutsTheNameAndKeepsTheTimeWhole) {
  const QFontMetrics m(QApplication::font());
  const std::string name = "Rozdzielnia 110 kV pole 12", time = "16:13:12";
  TDeviceBoxState s;
  s.Name = name;
  s.WaitUntil = time;
  const int whole = m.horizontalAdvance(QString::fromStdString(s.NameBoxText()));
  EXPECT_EQ(NameBoxShown(m, whole, s).toStdString(), s.NameBoxText());
  for (const int width : {whole - 1, whole / 2, m.horizontalAdvance(" 16:13:12") + m.horizontalAdvance("R…")}) {
    const QString shown = NameBoxShown(m, width, s);
    EXPECT_TRUE(shown.endsWith(" 16:13:12")) << width << ": " << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << width << ": " << shown.toStdString();
    EXPECT_LE(m.horizontalAdvance(shown), width) << width;
  }
  s.WaitUntil.clear();
  const QString cut = NameBoxShown(m, whole / 2, s);
  EXPECT_TRUE(cut.startsWith("Roz") && cut.endsWith(QChar(0x2026))) << cut.toStdString();
  EXPECT_LE(m.horizontalAdvance(cut), whole / 2);
}

// A fleet's strips in their scrolling area: one told of a change while scrolled out asks
// for no paint at all (each would clip against every other strip), and shows the change
// as it scrolls in; one in sight is painted at once.
TEST_F(StatusFrameTest, StripsScrolledOutOfTheirAreaAreNotPaintedUntilTheyScrollIn) {
  InitTreeAct();
  constexpr int kStrips = 40;
  std::vector<std::unique_ptr<TStatusDevice>> devices;
  QScrollArea area;
  area.setWidgetResizable(true);
  auto* bar = new TCoolBar;
  area.setWidget(bar);
  std::vector<TStatusFrame*> frames;
  for (int i = 0; i < kStrips; ++i) {
    devices.push_back(std::make_unique<TStatusDevice>());
    devices.back()->Wnd = 1000 + static_cast<uintptr_t>(i);
    auto* frame = new TStatusFrame;
    bar->AddBand(frame, true);
    frame->SetDevice(devices.back().get());
    frame->UpdateStatus();
    frames.push_back(frame);
  }
  area.resize(400, 60);
  area.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
  TStatusFrame& first = *frames.front();
  TStatusFrame& last = *frames.back();
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.DeviceInfoBox->PaintCount > 0; }, 1000));
  QTest::qWait(20);
  ASSERT_EQ(last.DeviceInfoBox->PaintCount, 0);

  // The window's update requests, each a pass of the paint over the strips.
  struct TCounter : QObject {
    int Requests = 0;
    bool eventFilter(QObject*, QEvent* E) override {
      if (E->type() == QEvent::UpdateRequest) ++Requests;
      return false;
    }
  } counter;
  area.installEventFilter(&counter);
  // The area shows the first two or three strips; the ones from the tenth on are out.
  for (int i = 10; i < kStrips; ++i) {
    devices[static_cast<size_t>(i)]->WaitUntil = "12:34:56";
    frames[static_cast<size_t>(i)]->UpdateStatus();
  }
  QTest::qWait(50);
  EXPECT_EQ(counter.Requests, 0);
  EXPECT_EQ(last.DeviceInfoBox->PaintCount, 0);
  EXPECT_EQ(last.ShownState.NameBoxText(), "Rec1 12:34:56");
  EXPECT_EQ(last.DeviceInfoBox->accessibleName().toStdString(), "Rec1 12:34:56");

  // In sight: painted as before.
  const int firstPaints = first.DeviceInfoBox->PaintCount;
  devices.front()->WaitUntil = "12:34:56";
  first.UpdateStatus();
  EXPECT_TRUE(QTest::qWaitFor([&] { return first.DeviceInfoBox->PaintCount > firstPaints; }, 1000));

  // Scrolled in: painted with what it shows now.
  area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
  EXPECT_TRUE(QTest::qWaitFor([&] { return last.DeviceInfoBox->PaintCount > 0; }, 1000));
  EXPECT_EQ(last.ShownState.NameBoxText(), "Rec1 12:34:56");
  area.removeEventFilter(&counter);
}

// The lamps (among them "Nowe dane" of the recorders) and the painted boxes are colour
// only: a screen reader reads each by its caption with its state in words.
TEST_F(StatusFrameTest, AScreenReaderReadsEveryLampAndBoxInWords) {
  ProgCfg().TaskOnFrame = true;
  TStatusDevice device;
  device.Connected = false;
  TStatusFrame frame;
  frame.SetDevice(&device);
  Show(frame);
  device.State.AddParam("ALARM", "1");
  device.State.AddParam("LOCK", "0");
  device.State.AddParam("FREE", "45 %");
  frame.UpdateStatus();
  auto text = [](QWidget* W, QAccessible::Text T) {
    QAccessibleInterface* i = W ? QAccessible::queryAccessibleInterface(W) : nullptr;
    return i ? i->text(T).toStdString() : std::string("<none>");
  };
  struct TCase {
    QWidget* W;
    const char *Name, *Value;
  };
  auto check = [&](std::initializer_list<TCase> Cases) {
    for (const TCase& c : Cases) {
      SCOPED_TRACE(c.Name);
      EXPECT_EQ(text(c.W, QAccessible::Name), c.Name);
      EXPECT_EQ(text(c.W, QAccessible::Value), c.Value);
      // The AT-SPI bridge passes the description on: it says the state too.
      EXPECT_EQ(text(c.W, QAccessible::Description), c.Value);
    }
  };
  check({{frame.Items[0]->Lamp, "Alarm", "włączony"},
         {frame.Items[1]->Lamp, "Blokada", "wyłączony"},
         {frame.Items[2]->Value, "Wolne", "45 %"},
         {frame.Items[3]->Value, "Tekst", ""},
         {frame.Items[4]->Lamp, "Zwykła", "nieznany"},
         {frame.DeviceInfoBox, "Rec1", "rozłączone"},
         {frame.TaskBox, "Zadania", "---"}});
  device.Connected = true;
  device.Busy = true;
  device.Progress = 40.2;
  device.QueueCount = 2;
  device.QueueHead = "REC_READ";
  device.State.Clear();
  device.State.AddParam("ALARM", "0");
  frame.UpdateStatus();
  check({{frame.Items[0]->Lamp, "Alarm", "wyłączony"},
         {frame.Items[2]->Value, "Wolne", ""},
         {frame.DeviceInfoBox, "Rec1", "połączone, zajęte 40%"},
         {frame.TaskBox, "Zadania", "2: REC_READ"}});
  // The close button says what it closes and does it on a screen reader's press.
  QAccessibleInterface* close = QAccessible::queryAccessibleInterface(frame.CloseBtn);
  EXPECT_EQ(close->text(QAccessible::Name).toStdString(), "Zamknij pasek stanu");
  ASSERT_NE(close->actionInterface(), nullptr);
  EXPECT_TRUE(close->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

TEST_F(StatusFrameTest, TaskBoxShowsTheQueueHeadWhileBusy) {
  EXPECT_EQ(TaskBoxText(true, 3, "REC_READ"), "3: REC_READ");
  EXPECT_EQ(TaskBoxText(true, 0, "REC_READ"), "---");
  EXPECT_EQ(TaskBoxText(false, 3, "REC_READ"), "---");
  ProgCfg().TaskOnFrame = true;
  TStatusDevice device;
  TStatusFrame frame;
  frame.SetDevice(&device);
  Show(frame);
  ASSERT_NE(frame.TaskBox, nullptr);
  EXPECT_EQ(Pixel(*frame.TaskBox, 60, 8), Rgb(kFrameSilver));
  EXPECT_EQ(Pixel(*frame.TaskBox, 0, 0), qRgb(0, 0, 0));  // the frame line
  device.Busy = true;
  device.QueueCount = 2;
  device.QueueHead = "REC_READ";
  frame.UpdateBoxState();
  EXPECT_EQ(Pixel(*frame.TaskBox, 120, 8), Rgb(kFrameWhite));
  SaveTestImage(frame.grab().toImage(), "devwin_statusframe_task");
}

TEST_F(StatusFrameTest, CloseButtonPostsToTheDeviceWindowAndFontsLayItOutAgain) {
  std::vector<uint32_t> got;
  TQtMessageTarget deviceWindow([&](TGuiMessage& m) { got.push_back(m.Msg); });
  TStatusDevice device;
  device.Wnd = deviceWindow.Handle();
  TStatusFrame frame;
  frame.SetDevice(&device);
  Show(frame);
  QTest::mouseClick(frame.CloseBtn, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !got.empty(); }, 1000));
  EXPECT_EQ(got, std::vector<uint32_t>{WM_DEV_CLOSEFRAME});

  const int before = frame.Items[1]->Lamp->x();
  TAppFont big;
  big.LabelFont.Height = -24;
  frame.ApplyFonts(big);
  EXPECT_GT(frame.Items[0]->Caption->width(), 0);
  EXPECT_GT(frame.Items[1]->Lamp->x(), before);
  EXPECT_EQ(frame.Items[1]->Lamp->y(), (frame.height() - 13) / 2);
  EXPECT_EQ(frame.width(), frame.Items[4]->Caption->geometry().right() + 1 + 20);
}

// ---- strips of device objects ----------------------------------------------------------------

class StatusFrameDeviceTest : public apptest::TDeviceTest {
protected:
  void SetUp() override {
    TDeviceTest::SetUp();
    InitStatusFrame();
    DeviceHostHooks().MainForm = &Main;
    Main.show();
  }
  TTestMainForm Main;
};

TEST_F(StatusFrameDeviceTest, DevicesShowNumberedStripsUpdatedByTheirStatusAndClosedByTheButton) {
  TVCLDevice* first = MakeDevice("D1", "FAKE", "FTCP;127.0.0.1;1");
  TVCLDevice* second = MakeDevice("D2", "FAKE", "FTCP;127.0.0.1;2");
  const int bands = Main.CoolBar()->BandCount();
  first->ShowStatusFrame(true);
  second->ShowStatusFrame(true);
  ASSERT_EQ(Main.CoolBar()->BandCount(), bands + 2);
  TStatusFrame* one = FindStatusFrame(*first);
  TStatusFrame* two = FindStatusFrame(*second);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->objectName().toStdString(), "StatusFrame1");
  EXPECT_EQ(two->objectName().toStdString(), "StatusFrame2");
  EXPECT_EQ(Main.CoolBar()->BandControl(bands + 1), one);
  ASSERT_EQ(one->Items.size(), 2u);  // the fake driver's lamp and text box
  EXPECT_NE(one->Items[0]->Lamp, nullptr);
  EXPECT_NE(one->Items[1]->Value, nullptr);

  // A status answer reaches the strip through the device's messages to its windows.
  auto job = Job("DEVICESTATUS", "<NAMEVALS><NAMEVAL NAME=\"REC\" VALUE=\"1\"/><NAMEVAL NAME=\"TIME\" VALUE=\"12:00\"/></NAMEVALS>");
  Deliver(*first, WM_DEVJOB_STATUS, *job);
  ASSERT_TRUE(apptest::WaitUntil([&] { return one->Items[1]->Value->text() == "12:00"; }, 2000));
  EXPECT_EQ(one->Items[0]->Lamp->Color(), 0x00FF00);
  EXPECT_TRUE(two->Items[1]->Value->text().isEmpty());
  SaveTestImage(Main.grab().toImage(), "devwin_statusframe_main");

  // The close button: the device frees its strip; a new one takes the first free number.
  QTest::mouseClick(one->CloseBtn, Qt::LeftButton);
  ASSERT_TRUE(apptest::WaitUntil([&] { return FindStatusFrame(*first) == nullptr; }, 2000));
  EXPECT_FALSE(first->StatusFrameShown());
  EXPECT_EQ(Main.CoolBar()->BandCount(), bands + 1);
  first->ShowStatusFrame(true);
  ASSERT_NE(FindStatusFrame(*first), nullptr);
  EXPECT_EQ(FindStatusFrame(*first)->objectName().toStdString(), "StatusFrame1");
  // A device that goes takes its strip with it.
  Tree.Delete(second->GetTreeNode());
  EXPECT_EQ(Main.findChild<QObject*>("StatusFrame2"), nullptr);
}

// The strips stand in the tree's order whatever order the devices connected in, and
// follow the tree when a device moves in it.
TEST_F(StatusFrameDeviceTest, StripsFollowTheTreeOrderNotTheConnectionOrder) {
  TVCLDevice* devices[] = {MakeDevice("T1", "FAKE", "FTCP;127.0.0.1;1"), MakeDevice("T2", "FAKE", "FTCP;127.0.0.1;2"),
                           MakeDevice("T3", "FAKE", "FTCP;127.0.0.1;3")};
  auto order = [&] {
    std::vector<std::string> names;
    TCoolBar& bar = *Main.CoolBar();
    for (int nr = 1; nr <= bar.BandCount(); ++nr)
      for (TVCLDevice* d : devices)
        if (FindStatusFrame(*d) && bar.BandControl(nr) == FindStatusFrame(*d)) names.push_back(d->Description().Name);
    return names;
  };
  Tree.MoveTo(devices[2]->GetTreeNode(), nullptr, 0);  // the tree: T3, T1, T2
  for (int i : {1, 0, 2}) devices[i]->ShowStatusFrame(true);  // the connection order
  EXPECT_EQ(order(), (std::vector<std::string>{"T3", "T1", "T2"}));
  Tree.MoveTo(devices[1]->GetTreeNode(), nullptr, 0);  // the tree: T2, T3, T1
  OrderStatusFrames(*Main.CoolBar());
  EXPECT_EQ(order(), (std::vector<std::string>{"T2", "T3", "T1"}));
  devices[2]->ShowStatusFrame(false);
  devices[2]->ShowStatusFrame(true);
  EXPECT_EQ(order(), (std::vector<std::string>{"T2", "T3", "T1"}));
}

}  // namespace
