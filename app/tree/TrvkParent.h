#pragma once
// The base of every window that shows or edits something of one device: the binding
// to the device's interface, the caption the descendant builds, the size remembered
// per window class in the program settings ("WIN_" + class name), and a status bar
// whose first panel is a lamp of this window's device jobs.
//
// A descendant overrides GetCaption, RefreshData (queue its jobs through Track with
// its own Handle() and a reply message in 1324..1523), WndProc for the replies (take
// the job with JobOf, mark it with Handled whatever the result), and LoadLayout /
// SaveLayout (base first, then its own keys), and returns its class name from
// LayoutClassName.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include <QToolBar>
#include <QWidget>

#include "DeviceSettings.h"
#include "SmartMDIChildForm.h"

class QLabel;
class QStatusBar;

namespace corvanta {

class IDeviceInterf;
class TDoObject;
class TExtIniFile;

// Panel 0 of the status bar: the job lamp. A lamp shows its state by colour alone: a
// screen reader reads it in Words, as its value, taken whenever the lamp is drawn anew.
class TStateLamp : public QWidget {
public:
  TStateLamp(std::function<int32_t()> Color, std::function<std::string()> Words, QWidget* Parent = nullptr);
  QSize sizeHint() const override { return {30, 19}; }
  // Drawn again, and its new state said, when its colour is not the one drawn (the
  // device's state is told at every job, most of them another window's).
  void Refresh();

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  std::function<int32_t()> FColor;
  std::function<std::string()> FWords;
  int64_t FDrawn = -1;  // the colour drawn last; -1 before the first drawing
};

class TTrvkParentForm : public TSmartMDIChildForm {
public:
  explicit TTrvkParentForm(QWidget* Parent = nullptr);
  ~TTrvkParentForm() override;

  QStatusBar* StatusBar;
  TStateLamp* Lamp;         // panel 0
  QLabel* StatusText;       // panel 1
  IDeviceInterf* Device = nullptr;
  bool DeviceBound = false;
  bool LayoutPending = true;
  std::string FileName;

  virtual void LoadLayout(TExtIniFile& Ini, const std::string& Section);
  virtual void SaveLayout(TExtIniFile& Ini, const std::string& Section);
  virtual void SetDevice(IDeviceInterf* ADevice);
  // Colour (0xBBGGRR) of the lamp: silver without a device, else grey, yellow or lime
  // for job state 0, 1, 2 of this window.
  virtual int32_t GetStateColor();
  // The lamp's state in words.
  std::string StateWords();
  virtual void UpdateStatusBar();
  virtual void GetCaption(std::string& Caption) { (void)Caption; }
  virtual void RefreshData() {}
  // The fixed class name that names the layout section.
  virtual std::string_view LayoutClassName() const { return "TTrvkParentForm"; }

  // A device-bound window keeps a file name it already has.
  void SetCaptionText(const std::string& Text);
  void UpdateCaption();
  uintptr_t GetDeviceWnd() const;
  std::string GetDeviceName() const;
  std::string GetIniFileName() const;
  void LoadLayoutFromIni();
  void SaveLayoutToIni();
  // The device is going: the window forgets it and its jobs (the device frees them).
  virtual void ClearDevice();

  // The settings of the window's device (the defaults without one).
  TDeviceSettings DeviceSettings() const;

  // A job this window ordered (nullptr passes through); its reply is expected here.
  TDoObject* Track(TDoObject* Job);
  // The job a reply message carries.
  static TDoObject* JobOf(const TGuiMessage& Message);
  // Marks the reply's job as handled by this window, so the device thread frees it.
  void Handled(TDoObject* Job);
  size_t PendingJobs() const { return FJobs.size(); }

protected:
  void WndProc(TGuiMessage& Message) override;
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  // closeEvent of a window that asks to save first: closes unless SaveQuestion answers
  // mrCancel; a save that throws keeps the window, its edits and the reason in the pane.
  void CloseAfterSaveQuestion(QCloseEvent* Event, const std::function<int()>& SaveQuestion);
  bool event(QEvent* Event) override;

private:
  void ReleasePendingJobs();
  std::set<TDoObject*> FJobs;
  bool FClosed = false;
};

// Posts to every device window bound to the device with message window DevWnd.
void PostToDeviceWindows(uintptr_t DevWnd, uint32_t Msg, uintptr_t WParam, uintptr_t LParam);
// Whether a device window is bound to the device with message window DevWnd.
bool HasDeviceWindows(uintptr_t DevWnd);
// Unbinds every window bound to Device (the device object is going).
void UnbindDeviceWindows(IDeviceInterf* Device);

// Start-up: device objects post to their windows through PostToDeviceWindows.
void InitTrvkParent();

}  // namespace corvanta
