#pragma once
// The time markers: t1 and t2 with their measuring windows, the phasor windows'
// markers and the zero marker of the relative grid. Each is a small child window of
// the chart for hit testing, dragging and its menu; the chart paints them in its own
// paint pass, so a picture of the chart shows them.
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ChartTypes.h"

class QMenu;
class QPainter;

namespace corvanta {

class TVkChart;

class TMarker : public QWidget {
public:
  explicit TMarker(TVkChart& Chart);
  ~TMarker() override;

  std::function<void(TMarker*)> OnTimeChanged;  // 200 ms after the marker stopped moving
  bool Removable = true;
  std::string Name;
  int32_t Number = 0;
  void* PhasorWindow = nullptr;  // the phasor window the marker belongs to, if any

  TChartTime Time() const { return FTime; }
  void SetTime(TChartTime T) { SetTimeEx(true, T); }
  virtual void SetTimeEx(bool Scroll, TChartTime T);
  bool Placed() const { return FTime != 0; }
  TColor Color() const { return FColor; }
  void SetColor(TColor C);
  TMathWindowPos WindowPos() const { return *FPosRef; }
  // t1 and t2 keep their window position in the chart's published properties.
  void BindWindowPos(TMathWindowPos* Ref) { FPosRef = Ref ? Ref : &FWindowPos; }
  void SetWindowPos(TMathWindowPos P);
  // The stored width (ms; 0 = one period of the chart's line frequency).
  double StoredWindowWidth() const { return FWindowWidth; }
  void SetWindowWidth(double Ms);
  double GetWindowWidth() const;
  TChartTime GetWindowStart() const;
  TChartTime GetWindowEnd() const;
  bool Dragging() const { return FDragging; }
  bool Shown() const { return !isHidden(); }
  QTimer& SettleTimer() { return FTimer; }
  QMenu* PopupMenu() const { return FPopup; }

  virtual void UpdatePosition();
  virtual void TimerTick();
  virtual void StartDrag(int X, int Y);
  // Follows the cursor at GlobalPos (screen coordinates).
  virtual void DragTo(QPoint GlobalPos);
  virtual void EndDrag(int X, int Y);
  // Draws the marker at its place, with Painter in the chart's coordinates.
  virtual void DrawMarker(QPainter& Painter);
  // The properties dialog of this marker.
  void ShowEditDialog();
  // The band along the bottom of the time axis in which a marker is dragged (chart coordinates).
  TRect DragBand() const;

protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void paintEvent(QPaintEvent*) override {}
  // Moves the window (chart coordinates) only when the place changes.
  void MoveTo(int Left, int Top);
  void TakeTimeFromPlace();
  void CreatePopup();

  TVkChart& FChart;
  TChartTime FTime = 0;
  TColor FColor = 0;
  TMathWindowPos FWindowPos = mwLeft;
  TMathWindowPos* FPosRef = &FWindowPos;
  double FWindowWidth = 0;
  bool FDragging = false;
  QTimer FTimer;
  QMenu* FPopup = nullptr;
};

class TZeroMarker : public TMarker {
public:
  explicit TZeroMarker(TVkChart& Chart);
  void SetTimeEx(bool Scroll, TChartTime T) override;
  void UpdatePosition() override;
  void TimerTick() override;
  void StartDrag(int X, int Y) override;
  void DragTo(QPoint GlobalPos) override;
  void EndDrag(int X, int Y) override;
  void DrawMarker(QPainter& Painter) override;
  void SetShown(bool B);
  // The time hint beside the marker while it is dragged ("" when hidden).
  std::string HintText() const;
  bool HintVisible() const { return FHintVisible; }

protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

private:
  void ShowHint();
  void HideHint();
  bool FShown = true;
  bool FHintVisible = false;
};

class TMarkers {
public:
  explicit TMarkers(TVkChart& Chart) : FChart(Chart) {}
  ~TMarkers() { Clear(); }
  template <class T = TMarker>
  T* Add() {
    auto* m = new T(FChart);
    Append(m);
    return m;
  }
  void Remove(TMarker* Marker);
  TMarker* Items(int Index) const { return FItems.at(Index); }
  int Count() const { return static_cast<int>(FItems.size()); }
  // Frees every removable marker, last first.
  void Clear();

private:
  void Append(TMarker* Marker);
  TVkChart& FChart;
  int32_t FCounter = 0;
  std::vector<TMarker*> FItems;  // children of the chart; freed here
};

}  // namespace corvanta
