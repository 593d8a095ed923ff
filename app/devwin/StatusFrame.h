#pragma once
// A device's one-line status strip in the main window's cool bar: a close button, the
// name box that shows the connection and the running job's progress, optionally the
// head of the job queue, and one lamp or value box per status item the driver declares.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QFrame>

#include "QtMessageTarget.h"

class QLabel;
class QToolButton;

class QFontMetrics;

namespace corvanta {

class IDevStatusInterface;
class TAppFont;
class TCRV3StatusItemDef;
class TDeviceStateObject;
class TVCLDevice;
class TCoolBar;

// What the boxes show: the name box's connection, busy state, progress (percent,
// rounded), name, and the pause the device is left to (until when, and why in its hint);
// the task box's text. A box is painted again only when its part changes.
class TDeviceBoxState {
public:
  bool Connected = false;
  bool Busy = false;
  int Progress = 0;
  std::string Name;
  std::string WaitUntil;  // "hh:mm:ss" while the device waits out a pause, else empty
  std::string WaitWhy;
  std::string TaskText;  // empty without a task box
  bool operator==(const TDeviceBoxState&) const = default;
  bool SameNameBox(const TDeviceBoxState& O) const {
    return Connected == O.Connected && Busy == O.Busy && Progress == O.Progress && Name == O.Name &&
           WaitUntil == O.WaitUntil && WaitWhy == O.WaitWhy;
  }
  // The name box's text: the name, and while the device waits, when it is tried again.
  std::string NameBoxText() const { return WaitUntil.empty() ? Name : Name + " " + WaitUntil; }
  void Assign(const TDeviceBoxState& Source) { *this = Source; }
};

constexpr int32_t kFrameSilver = 0xC0C0C0;
constexpr int32_t kFrameSkyBlue = 0xF0CAA6;  // red 166, green 202, blue 240
constexpr int32_t kFrameWhite = 0xFFFFFF;

// The lamp colour of a status item for the device state: "COLOR_ON" for a true value,
// "COLOR_OFF" for a false one, silver for a missing value or one that is no Boolean.
// A definition without its colour shows lime for true and grey for false.
int32_t StatusLampColor(const TCRV3StatusItemDef& Def, const TDeviceStateObject& State);
// The lamp's state in words, as a screen reader says it: on, off, or unknown for a
// missing value or one that is no Boolean.
std::string StatusLampWords(const TCRV3StatusItemDef& Def, const TDeviceStateObject& State);
// A device's state in words: connected or not, busy, and the progress (percent) where
// Progress is not negative.
std::string DeviceStateWords(bool Connected, bool Busy, double Progress);
// A text of the strip's language group "StatusFrame".
std::string StatusFrameText(std::string_view Key);
// The pixels of a BoxWidth-wide name box that a progress (percent) fills.
int ProgressPixels(int BoxWidth, int Progress);
// What the name box shows in Width pixels: its whole text where it fits, else the name cut
// at its end with an ellipsis and the time whole after it (a time cut short reads as
// another time).
QString NameBoxShown(const QFontMetrics& Metrics, int Width, const TDeviceBoxState& State);
// The task box text: "%u: %s" of the queue's length and first command while the device
// is busy with jobs queued, else "---".
std::string TaskBoxText(bool Busy, int Count, const std::string& Command);

// A box the frame paints itself (the name box and the task box); counts its paints.
class TPaintBox : public QWidget {
public:
  TPaintBox(QWidget* Parent, std::function<void(QPainter&)> Paint);
  int PaintCount = 0;

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  std::function<void(QPainter&)> FPaint;
};

// A round ("CLAMP") or square ("SLAMP") lamp.
class TStatusShape : public QWidget {
public:
  TStatusShape(QWidget* Parent, bool Round);
  void SetColor(int32_t Color);
  int32_t Color() const { return FColor; }

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  bool FRound;
  int32_t FColor = kFrameSilver;
};

// One indicator: its definition, the lamp or the value box, and its caption.
class TVisStatusItem {
public:
  TCRV3StatusItemDef* Def = nullptr;
  TStatusShape* Lamp = nullptr;  // kinds "CLAMP" and "SLAMP"
  QLabel* Value = nullptr;       // kinds "VALUE" and "TEXT"
  QLabel* Caption = nullptr;
  QWidget* Indicator() const;
  // What the indicator shows ("0"/"1" for a lamp, the value for a box), empty with
  // Known false: a strip told again of the same state touches none of its widgets.
  std::string Shown;
  bool Known = false;
  bool Fresh = true;  // nothing shown yet (or the words changed language)
};

class TStatusFrame : public QFrame {
public:
  explicit TStatusFrame(QWidget* Parent = nullptr);
  ~TStatusFrame() override;

  // Binds the frame to the device and builds its indicators.
  void SetDevice(IDevStatusInterface* ADevice);
  // Every indicator from the device state; then the name box and task box again.
  void UpdateStatus();
  // Repaints the name box only when connection, busy state or progress changed.
  void UpdateBoxState();
  // The program fonts: labels the label font, value boxes the edit-box font; laid out
  // again.
  void ApplyFonts(const TAppFont& Fonts);
  void ApplyFonts();
  void Relayout();
  // The captions again from their definitions (the driver's language changed); laid out.
  void RetranslateCaptions();
  void FrameResize();
  // The device object frees the frame in answer.
  void CloseBtnClick();

  QToolButton* CloseBtn;
  TPaintBox* DeviceInfoBox;
  TPaintBox* TaskBox = nullptr;  // only when "TASK_ON_FRAME" was on when built
  IDevStatusInterface* Device = nullptr;
  std::vector<std::unique_ptr<TVisStatusItem>> Items;
  TDeviceBoxState ShownState;
  TDeviceBoxState CurrentState;

  // The frame's message target: the device object's messages to its windows.
  TQtMessageTarget& MessageTarget() { return FTarget; }
  // Names the frame "StatusFrame" and Number, which it gives back when it goes.
  void SetNumber(int Number);

protected:
  void resizeEvent(QResizeEvent* Event) override;

private:
  void BuildItems();
  TDeviceBoxState ReadState() const;
  std::string TaskText() const;
  void DeviceInfoBoxPaint(QPainter& P);
  // The name box's hint: why the device waits and until when; none while it does not.
  void ShowWaitHint(const TDeviceBoxState& State);
  // The boxes' names and values for a screen reader, from what they show.
  void SpeakBoxes();
  void PaintTaskBox(QPainter& P);
  // A box of the strip is painted again only when the user can see it: the strips
  // scrolled out of the area are painted as they scroll in.
  static void Repaint(QWidget& Box);
  void WndProc(TGuiMessage& Message);
  // No longer found by its device and window.
  void Unbind();
  int FNumber = 0;
  bool FSpoken = false;  // the boxes' words given since they last changed
  // What the words were made from: a strip is painted and told of its device far more
  // often than its words change.
  TDeviceBoxState FSpokenState;
  QString FSpokenHint;
  uintptr_t FWindow = 0;  // the device's window, as bound
  TQtMessageTarget FTarget;
};

// The strip shown for Device, or nullptr.
TStatusFrame* FindStatusFrame(TVCLDevice& Device);
// Shows (a new frame in a new band of the device's main window) or frees the strip.
void ShowDeviceStatusFrame(TVCLDevice& Device, bool Show);
// The strips of Bar in the order of their devices in the tree (after the tree changed).
void OrderStatusFrames(TCoolBar& Bar);
// Every shown strip's captions again from its device's definitions (a language change).
void RetranslateStatusFrames();
// Every shown strip takes the program fonts again (after the settings dialog).
void ApplyStatusFrameFonts();
// The program ends: every strip goes at once, before its device, and the bar is not
// laid out again after each.
void FreeStatusFrames();

// Start-up: device objects show their strips through this unit, and their messages to
// their windows reach their strips too.
void InitStatusFrame();

}  // namespace corvanta
