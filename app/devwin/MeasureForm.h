#pragma once
// The measurement window: asks the device for its measurement definition, then for
// data at the program's measurement interval, one request at a time, and shows them
// in a measurement panel. A device without measurements says so and the window closes.
#include <cstdint>
#include <functional>
#include <string>

#include "GuiTimer.h"
#include "ReportOnce.h"
#include "TrvkParent.h"

class QLabel;
class QToolButton;

namespace corvanta {

class ICRV3MeasureInterf;
class TXMeasCpxBox;

constexpr uint32_t WM_MEASURE_DEF = 1332;
constexpr uint32_t WM_MEASURE_DATA = 1333;
// The driver's code for a changed measurement definition.
constexpr int32_t MeasureDefChangedCode = 122;

class TMeasureForm : public TTrvkParentForm {
public:
  explicit TMeasureForm(QWidget* Parent = nullptr);

  void RdTimerTimer();
  void RdOnBtnClick();
  void TreeBtnClick();
  void ColBtnClick(QToolButton* Button);
  void DescrBtnClick();
  // "MEASURE_TIME" in milliseconds, never below the floor of data requests.
  int MeasureInterval() const;

  void GetCaption(std::string& Caption) override;
  std::string_view LayoutClassName() const override { return "TMeasureForm"; }
  void LoadLayout(TExtIniFile& Ini, const std::string& Section) override;
  void SaveLayout(TExtIniFile& Ini, const std::string& Section) override;
  void ApplyAppFont(const TAppFont& AppFont) override;
  void AfterShow() override;

  QToolButton* TreeBtn;
  QToolButton* Col1Btn;
  QToolButton* Col2Btn;
  QToolButton* Col3Btn;
  QToolButton* RdOnBtn;
  QToolButton* ShortDescrBtn;
  QToolButton* LongDescrBtn;
  QLabel* CntText;
  TGuiTimer RdTimer;
  TXMeasCpxBox* MeasBox;
  ICRV3MeasureInterf* MeasureIntf = nullptr;
  int OkCount = 0;
  int ErrCount = 0;
  bool DefLoaded = false;
  uint32_t LastRequestTick = 0;
  // Milliseconds of the clock the interval is measured with (tests set their own).
  std::function<uint32_t()> Clock;

protected:
  void WndProc(TGuiMessage& Message) override;
  void showEvent(QShowEvent* Event) override;

private:
  void RequestDef();
  void DefReply(TDoObject* Job, int32_t Code);
  void DataReply(TDoObject* Job, int32_t Code);
  void CloseLater();
  bool FReloadDef = false;  // a changed definition replaces the shown one
  // The data replies come twice a second: a failure to show them is said once, and
  // again when it changes or after data was shown.
  TReportOnce FShowError;
};

// Language group and device window kind of the measurement window.
void InitMeasureForm();

}  // namespace corvanta
