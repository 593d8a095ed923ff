#pragma once
// The mouse modes of the chart: the root mode that every gesture meets first
// (plot selection, the splitter, plot heights, wheel scrolling) and the switchable
// modes (grab, measure, zoom in, zoom out, place a marker) that the manager keeps.
#include <QPoint>
#include <cstdint>
#include <memory>
#include <vector>

#include "ChartTypes.h"

class QPainter;

namespace corvanta {

class TVkChart;
class TMarker;
class TPlot;

// Keys and buttons held during a mouse or key event; a set held as bits.
enum TShiftBit : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
using TShiftState = uint8_t;
enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

// The cursors of the modes: 0 the arrow, 1..4 the hands and magnifiers, and the two
// split cursors.
constexpr int16_t crDefault = 0, crHandFlat = 1, crHandGrab = 2, crZoomIn = 3, crZoomOut = 4, crHSplit = -14,
                  crVSplit = -15;

class TMode {
public:
  explicit TMode(TVkChart& Chart) : Chart(Chart) {}
  virtual ~TMode() = default;
  void SetCursor(int16_t Value);
  void SetActive(bool Value);
  virtual void Init() {}
  virtual void Enter() { SetCursor(GetCursor()); }
  virtual void Leave() { SetCursor(crDefault); }
  virtual int16_t GetCursor() const { return Cursor; }
  virtual TGraphMode GetModeKind() const = 0;
  // Esc pops the mode, Delete hides the selected plots.
  virtual void KeyDown(int& Key, TShiftState Shift);
  virtual void Paint(QPainter& Painter) { (void)Painter; }
  virtual bool MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual bool MouseMove(TShiftState Shift, int X, int Y);
  virtual bool MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual bool MouseWheel(TShiftState Shift, int WheelDelta, QPoint MousePos);

  int16_t Cursor = crDefault;
  bool Active = false;
  TMode* PreviousMode = nullptr;
  TVkChart& Chart;
};

class TRootMode : public TMode {
public:
  using TMode::TMode;
  TGraphMode GetModeKind() const override { return gmNone; }
  void Paint(QPainter& Painter) override;
  bool MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool MouseMove(TShiftState Shift, int X, int Y) override;
  bool MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool MouseWheel(TShiftState Shift, int WheelDelta, QPoint MousePos) override;

  uint8_t DragKind = 0;  // 0 none, 1 the splitter, 6 a plot's lower edge
  TPlot* DragPlot = nullptr;
  TRect DragRect;  // the splitter band while it is dragged

private:
  void SelectByClick(const std::vector<TPlot*>& List, int First, TShiftState Shift, int Y);
};

class THandGrabMode : public TMode {
public:
  using TMode::TMode;
  void Init() override;
  int16_t GetCursor() const override { return Active ? crHandGrab : crHandFlat; }
  TGraphMode GetModeKind() const override { return gmHandGrab; }
  bool MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool MouseMove(TShiftState Shift, int X, int Y) override;
  bool MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool MouseWheel(TShiftState Shift, int WheelDelta, QPoint MousePos) override;

  TChartTime GrabTime = 0;
  int LastX = 0, LastY = 0;

private:
  void PanTo(int X);
};

class TMeasureMode : public TMode {
public:
  using TMode::TMode;
  TGraphMode GetModeKind() const override { return gmMeasure; }
  bool MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool MouseMove(TShiftState Shift, int X, int Y) override;
  bool MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool MouseWheel(TShiftState Shift, int WheelDelta, QPoint MousePos) override;
};

class TZoomInMode : public TMode {
public:
  using TMode::TMode;
  void Enter() override;
  void Leave() override;
  int16_t GetCursor() const override { return crZoomIn; }
  TGraphMode GetModeKind() const override { return gmZoomIn; }
  bool MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool MouseMove(TShiftState Shift, int X, int Y) override;
  bool MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool MouseWheel(TShiftState Shift, int WheelDelta, QPoint MousePos) override;

  int DownX = 0, DownY = 0;
};

class TZoomOutMode : public TMode {
public:
  using TMode::TMode;
  void Enter() override;
  int16_t GetCursor() const override { return crZoomOut; }
  TGraphMode GetModeKind() const override { return gmZoomOut; }
  bool MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool MouseWheel(TShiftState Shift, int WheelDelta, QPoint MousePos) override;

  int DownX = -1, DownY = -1;
};

class TMoveMarkerMode : public TMode {
public:
  using TMode::TMode;
  void Enter() override;
  TGraphMode GetModeKind() const override { return gmMoveMarker; }
  bool MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  bool MouseMove(TShiftState Shift, int X, int Y) override;
  bool MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

  int32_t MarkerNumber = 0;  // 0 the zero marker, 1 t1, 2 t2
  TMarker* Marker = nullptr;
};

class TModeManager {
public:
  explicit TModeManager(TVkChart& Chart);
  void Reset() {}
  TMode* GetMode(int Index) const { return FModes.at(Index).get(); }
  int Count() const { return static_cast<int>(FModes.size()); }
  TMode* FindByKind(TGraphMode Kind) const;
  // Makes Mode current; the former one stays suspended underneath (PreviousMode).
  void SetMode(TMode* Mode);
  void SetModeByKind(TGraphMode Kind, bool Force);
  // Back to the mode before; the hand grab when there was none.
  void PopMode();
  // The current mode's wheel, then the root mode's; true when either handled it.
  bool HandleWheel(TShiftState Shift, int WheelDelta, QPoint MousePos);

  TGraphMode CurrentKind = gmNone;
  TMode* Current = nullptr;
  TRootMode& Root() { return *FRoot; }

private:
  TVkChart& FChart;
  std::vector<std::unique_ptr<TMode>> FModes;
  std::unique_ptr<TRootMode> FRoot;
};

// The wheel operations several modes share.
bool ShiftSelectedValues(TVkChart& Chart, int WheelDelta);
bool ZoomSelectedValues(TVkChart& Chart, int WheelDelta, QPoint MousePos);
bool ScrollTimeByWheel(TVkChart& Chart, int WheelDelta);
bool ZoomTimeAtMouse(TVkChart& Chart, int WheelDelta, QPoint MousePos);

}  // namespace corvanta
