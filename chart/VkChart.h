#pragma once
// The recording chart as a widget: TChartCore with its window, scroll bars, fonts, back
// buffer, the drawing of its frame and plots, and its redraw thread. Markers, mouse
// modes, actions and dialogs join it at the places marked below.
#include <QFont>
#include <QImage>
#include <QWidget>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "ChartCore.h"

class QScrollBar;
class QPrinter;

namespace corvanta {

class TChartThrd;
class TQtMessageTarget;
class TChartCanvas;
struct TGuiMessage;

class TVkChart : public QWidget, public TChartCore {
public:
  explicit TVkChart(QWidget* Parent = nullptr);
  ~TVkChart() override;

  TControlProps ControlProps() const override;

  QScrollBar* TimeScrollBar() const { return FTimeScroll; }
  QScrollBar* AnalogScrollBar() const { return FAnalogScroll; }
  QScrollBar* BinaryScrollBar() const { return FBinaryScroll; }
  const QImage& BackBitmap() const { return FBackBitmap; }
  const QFont& HeaderFont() const { return FHeaderFont; }

  // The selection frame around a plot: drawn in inverting mode, so that drawing it a
  // second time removes it.
  static void DrawRubberBand(QPainter& Painter, const TRect& PlotRect);

  // One redraw cycle as the redraw thread asks for it: nothing while updating or before
  // the chart was first shown; else rebuild when asked, render and paint.
  void DoRedraw();
  // Cycles that ran (rendered) and the thread's polls, for the owner's tests.
  uint64_t CyclesRun() const { return FCyclesRun.load(); }
  uint64_t RedrawPolls() const;
  bool RedrawRequestPending() const;
  // The printer's side of a drawing context: orientation (landscape for the roll mode,
  // else by PageOrientation), resolutions, printable area, sheet and offsets in device
  // pixels, colour count. False when the printer cannot be asked (the fields it did not
  // reach stay).
  bool SetupDrawContext(QPrinter& Printer, TDrawContext& Context);
  // SetupDrawContext and the printer layout.
  bool CalcLayout(QPrinter& Printer, TDrawContext& Context);
  using TChartCore::CalcLayout;
  // Dots per inch of the drawing surface (the back bitmap's, not the screen's).
  int SurfaceDpi() const;
  // Renders the frame into the back bitmap with the current layout.
  void RenderBackBitmap();
  // Draws one plot's contents in PlotRect (trace, grids, signals).
  void DrawPlotContents(QPainter& Painter, TPlot& Plot, const TRect& PlotRect);

  // The scroll bars follow the window and the plot offsets; a bar that still has the
  // focus after its scroll gives it back to the chart.
  void UpdateTimeScrollBar();
  void UpdatePlotsScrollBar(bool Analog);
  void UpdateAnalogScrollBar() { UpdatePlotsScrollBar(true); }
  void UpdateBinaryScrollBar() { UpdatePlotsScrollBar(false); }

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void AfterEndUpdate() override;
  void ControlChanged() override;
  bool ResetCycleDone() override;

private:
  void WndProc(TGuiMessage& Message);
  void LayoutScrollBars();
  void ReturnFocusFrom(QScrollBar* Bar);
  void Relayout();
  void DrawHeader(QPainter& Painter);
  void DrawTimeGrid(QPainter& Painter, bool WithLabels, const TRect& LabelRect, const TRect& TickRect);
  void DrawAbsoluteGrid(QPainter& Painter, bool WithLabels, const TRect& TickRect, int UpperTop, int LowerTop,
                        int RightLimit, const std::function<int(TChartTime, bool)>& Tick,
                        const std::function<void(int, int, const std::string&, bool)>& Centred);
  void DrawValueGrid(QPainter& Painter, TPlot& Plot, const TRect& Trace);
  void DrawPlotList(QPainter& Painter, const std::vector<TPlot*>& List, const TRect& Area, int First,
                    double ScrollMm);
  void PaintPlot(QPainter& Painter, TPlot& Plot, const TRect& Rect, const TRect& Area);
  static void DrawEmptyArea(QPainter& Painter, const TRect& Area);
  // The scroll bars: the time bar at the end of a scroll, the plot bars at every step.
  void TimeScrolled();
  // The selected time slice, inverted over the plot areas.
  void InvertSelection(QPainter& Painter);
  void PlotsScrolled(bool Analog, int Position);

  // Creation order: markers, phasor windows and mouse modes come before the scroll
  // bars; the actions and the popup menu after them; the redraw thread last.
  QScrollBar* FTimeScroll = nullptr;
  QScrollBar* FAnalogScroll = nullptr;
  QScrollBar* FBinaryScroll = nullptr;
  QImage FBackBitmap;
  QFont FHeaderFont;
  std::map<const TPlot*, QImage> FPlotImages;
  bool FShown = false;
  std::atomic<bool> FCycleDone{false};
  std::atomic<uint64_t> FCyclesRun{0};
  std::unique_ptr<TQtMessageTarget> FTarget;
  std::unique_ptr<TChartThrd> FThread;
};

}  // namespace corvanta
