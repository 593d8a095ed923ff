#pragma once
// A small tool window per recordings container, owned by its device's window: starts
// a recording by an impulse (F8) or switches level triggering on (F6) and off (F7), and
// shows the recorder's state from the device's status answers; Esc closes it.
#include <string>

#include <QDialog>

#include "QtMessageTarget.h"

class QAction;
class QGroupBox;
class QLabel;
class QPushButton;

namespace corvanta {

class ICRV3RecControlInterf;
class TGuiTimer;

class TdlgStartRecorederForm : public QDialog {
public:
  TdlgStartRecorederForm(ICRV3RecControlInterf* Device, std::string Contener, QWidget* Owner = nullptr);
  ~TdlgStartRecorederForm() override;

  void SetCaption(const std::string& Caption);
  const std::string& Contener() const { return FContener; }
  ICRV3RecControlInterf* Device() const { return FDevice; }
  uintptr_t Handle() const { return FTarget.Handle(); }
  // The device is going: nothing calls it any more.
  void ClearDevice();
  // Reads the state parameters and sets the state text and the actions' enabling.
  void UpdateState();
  void TimerTick();

  QLabel* InfoString;
  QGroupBox* ImpStartBox;
  QGroupBox* LevelStartBox;
  QPushButton* StartBtn;
  QPushButton* OnBtn;
  QPushButton* OffBtn;
  QAction* StartPulseAct;
  QAction* TurnOnAct;
  QAction* TurnOffAct;
  TGuiTimer* Timer1;

protected:
  void showEvent(QShowEvent* Event) override;
  bool event(QEvent* Event) override;

private:
  void Start(char Mode, const char* TextKey);
  void WndProc(TGuiMessage& Message);
  void SetInfo(const std::string& Text, int32_t Color);
  bool Connected() const;

  ICRV3RecControlInterf* FDevice;
  std::string FContener;
  bool FRun = false, FRunPresent = false, FWr = false, FWrPresent = false;
  TQtMessageTarget FTarget;
};

// Shows the container's window, bringing an open one forward instead of a second.
TdlgStartRecorederForm* ShowStartRecorder(ICRV3RecControlInterf& Device, const std::string& Contener,
                                          const std::string& Caption, QWidget* Owner = nullptr);
// Closes the windows of the device (it is going), or of one of its containers.
void CloseStartRecorders(ICRV3RecControlInterf* Device, const std::string& Contener = "");

// Start-up: the language group "dlgStartRecorederUnit".
void InitDlgStartRecoreder();

}  // namespace corvanta
