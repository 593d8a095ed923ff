/*
 * Turns mouse, wheel and key input into changes of the chart's time window, value windows, scroll
 * positions, markers and selection. Handlers return whether they dealt with the event; for the
 * wheel, TModeManager asks the current mode first and the root mode when that one declines. The
 * modes hold little state of their own and share the press point, last mouse point and selection
 * kept in the chart. Active marks a gesture in progress, so a move or release without a fitting
 * press is mostly ignored. Changes to the window or scroll position are followed by an update of
 * the matching scroll bar.
 */
#include "ChartModes.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ChartData.h"
#include "GrphUtils.h"
#include "Markers.h"
#include "QtCanvas.h"
#include "ValueAxis.h"
#include "VkChart.h"

namespace corvanta {

namespace {

// The right and bottom edges are left out, so two areas that touch never both claim the pixel
// between them.
bool Inside(const TRect& r, int X, int Y) { return X >= r.Left && X < r.Right && Y >= r.Top && Y < r.Bottom; }
// Edges included, as the time axis is tested.
bool InsideIncl(const TRect& r, int X, int Y) { return X >= r.Left && X <= r.Right && Y >= r.Top && Y <= r.Bottom; }

}  // namespace

// ---------------------------------------------------------------- shared wheel operations

bool ShiftSelectedValues(TVkChart& Chart, int WheelDelta) {
  // The result tells whether a plot was selected. With none, ValueWheel passes on false and the
  // root mode gets its turn.
  bool any = false;
  for (int i = 0; i < Chart.Plots().Count(); ++i) {
    TPlot& p = *Chart.Plots().GetPlot(i);
    if (!p.Selected) continue;
    any = true;
    // 3 % of the visible span, upwards for a wheel turned away from the user.
    Chart.ShiftValueWindow(p, WheelDelta <= 0 ? -0.03 : 0.03);
  }
  return any;
}

static bool ZoomValue(TVkChart& Chart, TPlot& Plot, QPoint MousePos, bool In) {
  const TRect& b = Plot.Bounds();
  double f = 0.5;
  // f is the mouse's distance from the plot's top as a fraction of its height; with the mouse
  // outside this plot, the zoom is about the middle.
  if (Inside(b, MousePos.x(), MousePos.y()) && b.Bottom > b.Top) f = double(MousePos.y() - b.Top) / (b.Bottom - b.Top);
  // Dividing by 0.9 undoes multiplying by 0.9, so one step in and one step out give the old size
  // again.
  const double size = In ? Plot.Size * 0.9 : Plot.Size / 0.9;
  // The offset moves so that the value under the mouse stays there. With Size 100, Offset 0 and
  // the mouse a quarter down, that value is 75; the new size 90 gets offset 0.75 * 10 = 7.5, and
  // 7.5 + 0.75 * 90 is 75 again.
  Chart.SetValueWindow(Plot, (1 - f) * (Plot.Size - size) + Plot.Offset, size);
  return Plot.Size == size;
}

bool ZoomSelectedValues(TVkChart& Chart, int WheelDelta, QPoint MousePos) {
  // No turn means not handled. Otherwise the answer is true even when no plot is selected.
  if (WheelDelta == 0) return false;
  for (int i = 0; i < Chart.Plots().Count(); ++i) {
    TPlot& p = *Chart.Plots().GetPlot(i);
    if (p.Selected) ZoomValue(Chart, p, MousePos, WheelDelta > 0);
  }
  return true;
}

bool ScrollTimeByWheel(TVkChart& Chart, int WheelDelta) {
  WheelDelta < 0 ? Chart.StepLeft() : Chart.StepRight();
  Chart.UpdateTimeScrollBar();
  return true;
}

bool ZoomTimeAtMouse(TVkChart& Chart, int WheelDelta, QPoint MousePos) {
  const TRect& r = Chart.Screen().TimeAxis;
  double f = 0.5;
  if (MousePos.x() >= r.Left && MousePos.x() <= r.Right && r.Right > r.Left)
    f = double(MousePos.x() - r.Left) / (r.Right - r.Left);
  const double s = Chart.WindowSize(), o = Chart.WindowOffset();
  // The point under the mouse keeps its place: with size 50, offset 20 and the mouse in the
  // middle, zooming in gives size 45 and offset 5 * 0.5 + 20 = 22.5. A delta of zero counts as
  // zooming out.
  const double size = WheelDelta < 1 ? s / 0.9 : s * 0.9;
  Chart.SetTimeWindow(true, false, size, (s - size) * f + o);
  Chart.UpdateTimeScrollBar();
  // False means that the chart did not take the size asked for; the callers here ignore it and
  // report the wheel as handled.
  return Chart.WindowSize() == size;
}

namespace {

// The wheel of the grab and measure modes: Shift moves, Ctrl zooms the selected plots' values.
bool ValueWheel(TVkChart& Chart, TShiftState Shift, int WheelDelta, QPoint MousePos) {
  // Button bits are masked off, so a held mouse button does not change the choice. The keys must
  // then match exactly: Shift with Ctrl is declined.
  const TShiftState keys = Shift & (ssShift | ssAlt | ssCtrl);
  if (keys == ssShift) return ShiftSelectedValues(Chart, WheelDelta);
  if (keys == ssCtrl) return ZoomSelectedValues(Chart, WheelDelta, MousePos);
  return false;
}

// The wheel of the zoom modes: alone or with Ctrl it zooms the time about the mouse,
// with Shift it scrolls the time.
bool TimeWheel(TVkChart& Chart, TShiftState Shift, int WheelDelta, QPoint MousePos) {
  const TShiftState keys = Shift & (ssShift | ssAlt | ssCtrl);
  if (keys == 0 || keys == ssCtrl) ZoomTimeAtMouse(Chart, WheelDelta, MousePos);
  else if (keys == ssShift) ScrollTimeByWheel(Chart, WheelDelta);
  else return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- TMode

void TMode::SetCursor(int16_t Value) { Chart.SetModeCursor(Value); }

void TMode::SetActive(bool Value) {
  if (Value == Active) return;
  // The flag is set before the cursor is asked for, because THandGrabMode::GetCursor depends on
  // it. Switching off leaves the cursor alone, so the caller sets it.
  Active = Value;
  if (Value) SetCursor(GetCursor());
}

void TMode::KeyDown(int& Key, TShiftState) {
  if (Key == Qt::Key_Escape) Chart.Modes().PopMode();
  else if (Key == Qt::Key_Delete) Chart.HideSelectedPlots();
}

// A mode that does not override a handler declines the event.
bool TMode::MouseDown(TMouseButton, TShiftState, int, int) { return false; }
bool TMode::MouseMove(TShiftState, int, int) { return false; }
bool TMode::MouseUp(TMouseButton, TShiftState, int, int) { return false; }
bool TMode::MouseWheel(TShiftState, int, QPoint) { return false; }

// ---------------------------------------------------------------- TRootMode

void TRootMode::SelectByClick(const std::vector<TPlot*>& List, int First, TShiftState Shift, int Y) {
  // The list must run from top to bottom: the search stops at the first visible plot that begins
  // below Y. A negative First is taken as 0.
  for (size_t i = static_cast<size_t>(std::max(0, First)); i < List.size(); ++i) {
    TPlot& p = *List[i];
    if (!p.Visible()) continue;
    if (p.Bounds().Top > Y) break;
    if (!(Y > p.Bounds().Top && Y < p.Bounds().Bottom)) continue;
    const bool ctrl = Shift & ssCtrl;
    if (!p.Selected) {
      Chart.SetActivePlot(&p, !ctrl);
    } else if (ctrl) {
      p.Selected = false;
      // The count is kept by hand here and must change together with the flag.
      --Chart.Plots().SelectedCount;
    } else {
      // A plain click on a selected plot leaves the selection as it is, so a group stays selected
      // when one of its plots is pressed.
      break;
    }
    Chart.RequestRepaint();
    break;
  }
}

bool TRootMode::MouseDown(TMouseButton, TShiftState Shift, int X, int Y) {
  try {
    // Every press starts from a clean state, whatever the last gesture left behind.
    Active = false;
    DragKind = 0;
    Chart.MouseDownPoint = Chart.LastMousePoint = QPoint(X, Y);
    Chart.DownWindowOffset = Chart.WindowOffset();
    // Selection comes before the drag tests, so a press that starts a drag may select a plot too.
    // Where splitter and plot edge overlap, the splitter wins.
    DragPlot = Chart.PlotSeparatorAt(QPoint(X, Y));
    const TDrawContext& c = Chart.Screen();
    if (Inside(c.Analog, X, Y) && !Chart.AnalogPlots().empty()) {
      Chart.ActiveArea = TPlotArea::Analog;
      SelectByClick(Chart.AnalogPlots(), Chart.AnalogFirst, Shift, Y);
    } else if (Inside(c.Binary, X, Y) && !Chart.BinaryPlots().empty()) {
      Chart.ActiveArea = TPlotArea::Binary;
      SelectByClick(Chart.BinaryPlots(), Chart.BinaryFirst, Shift, Y);
    }
    if (Inside(c.Splitter, X, Y)) {
      DragKind = 1;
      Active = true;
      DragRect = c.Splitter;
      Chart.update();
      return true;
    }
    if (DragPlot) {
      DragKind = 6;
      Active = true;
      SetCursor(crVSplit);
      return true;
    }
  } catch (const std::exception&) {
  }
  // A press that merely selected a plot is reported as not handled, which leaves it free for
  // another mode.
  return false;
}

bool TRootMode::MouseMove(TShiftState, int X, int Y) {
  try {
    const TDrawContext& c = Chart.Screen();
    if (Active) {
      if (DragKind == 1 && Y != Chart.LastMousePoint.y()) {
        // The band is worked out each time from the splitter's laid-out place and the whole
        // distance since the press, so rounding cannot add up. Pressed at 300 and now at 320, it
        // lies 20 pixels lower. The layout itself waits for the release.
        DragRect = c.Splitter;
        DragRect.Top += Y - Chart.MouseDownPoint.y();
        DragRect.Bottom += Y - Chart.MouseDownPoint.y();
        Chart.update();
        Chart.LastMousePoint = QPoint(X, Y);
      } else if (DragKind == 6 && DragPlot) {
        // The new height is the distance from the plot's top to the mouse, turned into
        // millimetres. Unlike the splitter, it takes effect during the drag.
        SetTotalHeight(*DragPlot, static_cast<double>(PixelsToMm(c.DpiY, Y - DragPlot->Bounds().Top)));
        Chart.RelayoutNow();
        Chart.RequestRebuild();
      }
      Chart.CurrentMousePoint = QPoint(X, Y);
      return true;
    }
    // With no drag running, this just shows the split cursor as a hint over something that can be
    // dragged.
    if (Inside(c.Splitter, X, Y) || Chart.PlotSeparatorAt(QPoint(X, Y))) {
      SetCursor(crVSplit);
      return true;
    }
  } catch (const std::exception&) {
  }
  return false;
}

bool TRootMode::MouseUp(TMouseButton, TShiftState, int, int Y) {
  bool handled = false;
  if (DragKind == 1) {
    // A click on the splitter without vertical movement keeps the present share.
    if (Y != Chart.MouseDownPoint.y()) {
      const TRect& plots = Chart.Screen().PlotsArea;
      const int h = plots.Bottom - plots.Top;
      // The analog share is the mouse's height within the plots area: for an area from 50 to 450
      // and Y 330 it is 280 / 400 * 100 = 70. An area without height falls back to 70 instead of
      // dividing by zero.
      Chart.SetAnalogBoxPercentSize(h == 0 ? 70 : double(Y - plots.Top) / h * 100);
      Chart.RelayoutNow();
      Chart.RequestRebuild();
    }
    Chart.update();
    handled = true;
  }
  // A plot height was already applied while moving, so such a drag just ends here and the release
  // counts as not handled.
  DragKind = 0;
  Active = false;
  return handled;
}

bool TRootMode::MouseWheel(TShiftState Shift, int WheelDelta, QPoint MousePos) {
  const TShiftState keys = Shift & (ssShift | ssAlt | ssCtrl);
  if (keys == (ssCtrl | ssAlt)) {
    ZoomTimeAtMouse(Chart, WheelDelta, MousePos);
    return true;
  }
  if (keys == ssAlt || keys == (ssShift | ssAlt)) return ScrollTimeByWheel(Chart, WheelDelta);
  if (keys != 0) return false;
  const TDrawContext& c = Chart.Screen();
  // One wheel step scrolls by four DYStep; a delta below 1 raises the scroll position, a positive
  // one lowers it.
  const double step = 4 * Chart.DYStep * (WheelDelta < 1 ? 1 : -1);
  if (Inside(c.Analog, MousePos.x(), MousePos.y())) {
    Chart.AnalogScrollMm += step;
    Chart.NormalizeAnalogScroll();
    Chart.UpdateAnalogScrollBar();
    Chart.RequestRebuild();
  } else if (Inside(c.Binary, MousePos.x(), MousePos.y())) {
    Chart.BinaryScrollMm += step;
    Chart.NormalizeBinaryScroll();
    Chart.UpdateBinaryScrollBar();
    Chart.RequestRebuild();
  }
  // Reported as not handled, so the window around may scroll too.
  return false;
}

void TRootMode::Paint(QPainter& Painter) {
  if (DragKind == 1) FillHatched(Painter, DragRect);
}

// ---------------------------------------------------------------- THandGrabMode

void THandGrabMode::Init() {}

bool THandGrabMode::MouseDown(TMouseButton Button, TShiftState, int X, int Y) {
  if (Button != mbLeft) return false;
  TChartTime t = 0;
  // A grab needs a time under the mouse, a record with some length and a press inside the plots
  // area.
  if (!Chart.XToTime(X, t) || !(Chart.GetLengthSec() > 0) || !Inside(Chart.Screen().PlotsArea, X, Y)) return false;
  GrabTime = t;
  SetActive(true);
  Chart.MouseDownPoint = QPoint(X, Y);
  Chart.DownWindowOffset = Chart.WindowOffset();
  LastX = X;
  LastY = Y;
  SetCursor(crHandGrab);
  return true;
}

void THandGrabMode::PanTo(int X) {
  const TRect& r = Chart.Screen().TimeAxis;
  const double W = r.Right - r.Left;
  if (W <= 0) return;
  const double L = Chart.GetLengthSec(), s = Chart.WindowSize();
  // On the absolute grid the grabbed time is kept under the mouse. With L 1000 s and s 20, V is
  // 200 s; a quarter of the way across, d is 50 s, so the window runs from 50 s before GrabTime to
  // 150 s after it. The later time is passed first.
  if (Chart.TimeGridKind() == tsAbsolute) {
    const double V = L * s / 100, d = V * (X - r.Left) / W;
    Chart.ZoomToTimes(true, GrabTime - d / kSecPerDay + V / kSecPerDay, GrabTime - d / kSecPerDay);
  } else if (X != Chart.LastMousePoint.x()) {
    // Here the offset is counted from the one at the press: dragging 80 pixels left on an 800
    // pixel axis with s 20 adds 2.
    Chart.SetTimeWindow(true, false, s, (Chart.MouseDownPoint.x() - X) / W * s + Chart.DownWindowOffset);
  }
}

bool THandGrabMode::MouseMove(TShiftState, int X, int Y) {
  if (!Active) return false;
  if (X == LastX && Y == LastY) return true;
  const TDrawContext& c = Chart.Screen();
  const QPoint down = Chart.MouseDownPoint;
  // Vertical movement is counted from the previous event, unlike the pan in time, so LastY has to
  // be renewed on each move.
  const double dyMm = static_cast<double>(PixelsToMm(c.DpiY, LastY - Y));
  bool handled = true;
  // The area is chosen by the press point, so a drag keeps its meaning when the mouse strays into
  // another area.
  if (Inside(c.AnalogLessText, down.x(), down.y())) {
    PanTo(X);
    Chart.AnalogScrollMm += dyMm;
    Chart.NormalizeAnalogScroll();
    Chart.UpdateAnalogScrollBar();
  } else if (Inside(c.BinaryLessText, down.x(), down.y())) {
    PanTo(X);
    Chart.BinaryScrollMm += dyMm;
    Chart.NormalizeBinaryScroll();
    Chart.UpdateBinaryScrollBar();
  } else if (Inside(c.TimeAxis, down.x(), down.y())) {
    PanTo(X);
  } else {
    handled = false;
  }
  if (handled) {
    // This must come after PanTo, which compares X with the old point to see whether the mouse
    // moved sideways.
    Chart.LastMousePoint = QPoint(X, Y);
    Chart.UpdateTimeScrollBar();
    Chart.RequestRebuild();
  }
  LastX = X;
  LastY = Y;
  return handled;
}

bool THandGrabMode::MouseUp(TMouseButton, TShiftState, int, int) {
  if (!Active) return false;
  Active = false;
  // Active was cleared directly, so the open hand has to be set by hand.
  SetCursor(crHandFlat);
  return true;
}

bool THandGrabMode::MouseWheel(TShiftState Shift, int WheelDelta, QPoint MousePos) {
  return ValueWheel(Chart, Shift, WheelDelta, MousePos);
}

// ---------------------------------------------------------------- TMeasureMode

bool TMeasureMode::MouseDown(TMouseButton, TShiftState Shift, int X, int Y) {
  // The left button must be down with no modifier key. Further down, the axis's own Top stands in
  // for Y, so just the horizontal position decides and a measurement can start at any height.
  if (Shift != ssLeft) return false;
  double sec = 0;
  if (!Chart.XToSecondsFromStart(X, sec) || !InsideIncl(Chart.Screen().TimeAxis, X, Chart.Screen().TimeAxis.Top))
    return false;
  (void)Y;
  Active = true;
  SetCursor(crHSplit);
  const TChartTime t = Chart.GetStartDateTime() + sec / kSecPerDay;
  // Both markers start at the press; moving then carries the second one along and leaves the first
  // as the fixed end.
  Chart.Marker1()->SetTime(t);
  Chart.Marker2()->SetTime(t);
  // The slice between the markers is the one that copying and export take.
  Chart.Selection.BeginAt(t);
  Chart.RequestRepaint();
  return true;
}

bool TMeasureMode::MouseMove(TShiftState Shift, int X, int Y) {
  if (!Active || Shift != ssLeft) return false;
  double sec = 0;
  // Where the mouse has no time, the marker and the slice keep their last place.
  if (Chart.XToSecondsFromStart(X, sec)) {
    const TChartTime t = Chart.GetStartDateTime() + sec / kSecPerDay;
    Chart.Marker2()->SetTime(t);
    Chart.Selection.ExtendTo(t);
  }
  Chart.LastMousePoint = QPoint(X, Y);
  Chart.RequestRebuild();  // the slice is drawn with the frame
  return true;
}

bool TMeasureMode::MouseUp(TMouseButton, TShiftState, int, int) {
  if (!Active) return false;
  // Markers and selection outlive the gesture; nothing is cleared on release.
  Active = false;
  Chart.RequestRepaint();
  return true;
}

bool TMeasureMode::MouseWheel(TShiftState Shift, int WheelDelta, QPoint MousePos) {
  return ValueWheel(Chart, Shift, WheelDelta, MousePos);
}

// ---------------------------------------------------------------- TZoomInMode

void TZoomInMode::Enter() {
  TMode::Enter();
  // In this mode Active has two uses: during a press it marks a possible click, and afterwards a
  // finished slice that waits for a click.
  Active = false;
}

void TZoomInMode::Leave() {
  TMode::Leave();
  Chart.Selection.Clear();
}

bool TZoomInMode::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TChartTime t = 0;
  if (Button != mbLeft || Shift != ssLeft || !Chart.XToTime(X, t)) return false;
  DownX = X;
  DownY = Y;
  TChartSelection& sel = Chart.Selection;
  if (Active && sel.IsValid()) {
    // With a slice waiting, a press strictly inside it zooms. The selection is cleared after the
    // zoom, and Active goes off so that the release does not zoom once more.
    if (t > sel.SliceStart() && t < sel.SliceEnd()) {
      Chart.ZoomToSelection();
      Chart.UpdateTimeScrollBar();
      Active = false;
      sel.Clear();
    } else {
      // A press outside drops the old slice and begins a new one. With Active off, releasing
      // without a drag does not zoom at that point.
      Active = false;
      sel.Clear();
      sel.BeginAt(t);
    }
  } else {
    // A fresh press may become a click or a slice; MouseUp decides by the distance moved.
    Active = true;
    sel.Clear();
    sel.BeginAt(t);
    sel.ExtendTo(t);
  }
  Chart.RequestRepaint();
  return true;
}

bool TZoomInMode::MouseMove(TShiftState Shift, int X, int Y) {
  TChartTime t = 0;
  if (!(Shift & ssLeft) || !Chart.XToTime(X, t)) return false;
  Chart.Selection.ExtendTo(t);
  Chart.CurrentMousePoint = Chart.LastMousePoint = QPoint(X, Y);
  Chart.RequestRebuild();
  return true;
}

bool TZoomInMode::MouseUp(TMouseButton, TShiftState, int X, int) {
  // Less than 3 pixels sideways counts as a click and zooms about that point; vertical movement
  // does not matter.
  if (Active && std::abs(X - DownX) < 3) {
    Chart.ZoomInAtPoint(X);
    Chart.UpdateTimeScrollBar();
    Active = false;
    return true;
  }
  const TChartSelection& sel = Chart.Selection;
  if (sel.IsValid() && sel.StartTime() != sel.EndTime()) {
    Active = true;  // the next click inside the slice zooms to it
    return true;
  }
  return false;
}

bool TZoomInMode::MouseWheel(TShiftState Shift, int WheelDelta, QPoint MousePos) {
  return TimeWheel(Chart, Shift, WheelDelta, MousePos);
}

// ---------------------------------------------------------------- TZoomOutMode

void TZoomOutMode::Enter() {
  TMode::Enter();
  Active = false;
  // The old press point is forgotten, so that a release is not measured against a press from an
  // earlier stay in this mode.
  DownX = DownY = -1;
}

bool TZoomOutMode::MouseDown(TMouseButton, TShiftState, int X, int Y) {
  DownX = X;
  DownY = Y;
  return true;
}

bool TZoomOutMode::MouseUp(TMouseButton, TShiftState, int X, int Y) {
  bool result = false;
  // A click may stray up to 2 pixels in both directions; a longer drag does nothing, and the
  // release is reported as not handled.
  if (std::abs(X - DownX) <= 2 && std::abs(Y - DownY) <= 2) {
    result = Chart.ZoomOutAtPoint(X);
    Chart.UpdateTimeScrollBar();
  }
  Active = false;
  return result;
}

bool TZoomOutMode::MouseWheel(TShiftState Shift, int WheelDelta, QPoint MousePos) {
  return TimeWheel(Chart, Shift, WheelDelta, MousePos);
}

// ---------------------------------------------------------------- TMoveMarkerMode

void TMoveMarkerMode::Enter() {
  // The cursor must be set first, since TMode::Enter shows it. The move that follows puts the
  // marker under the mouse at once, so Marker and MarkerNumber have to be set before the mode is
  // entered.
  Cursor = crHSplit;
  TMode::Enter();
  const QPoint p = Chart.CursorClientPos();
  MouseMove(0, p.x(), p.y());
}

bool TMoveMarkerMode::MouseMove(TShiftState, int X, int) {
  const TRect& r = Chart.Screen().TimeAxis;
  double sec = 0;
  // Without a marker, or with the mouse beside the axis, nothing moves, yet the event still counts
  // as handled.
  if (Marker && X >= r.Left && X <= r.Right && Chart.XToSecondsFromStart(X, sec)) {
    const TChartTime t = Chart.GetStartDateTime() + sec / kSecPerDay;
    // Only the zero marker carries the time origin; t1 and t2 leave it where it is.
    if (MarkerNumber == 0) Chart.FixTimeBase(t);
    Marker->SetTime(t);
    Marker->show();
    Chart.RequestRepaint();
  }
  return true;
}

// The press is swallowed; the release settles the marker where the last move left it and returns
// to the mode before.
bool TMoveMarkerMode::MouseDown(TMouseButton, TShiftState, int, int) { return true; }

bool TMoveMarkerMode::MouseUp(TMouseButton, TShiftState, int, int) {
  Chart.Modes().PopMode();
  return true;
}

// ---------------------------------------------------------------- TModeManager

TModeManager::TModeManager(TVkChart& Chart) : FChart(Chart) {
  // The modes live as long as the manager, so the bare pointers in Current and PreviousMode stay
  // valid.
  FModes.push_back(std::make_unique<THandGrabMode>(Chart));
  FModes.push_back(std::make_unique<TZoomInMode>(Chart));
  FModes.push_back(std::make_unique<TZoomOutMode>(Chart));
  FModes.push_back(std::make_unique<TMeasureMode>(Chart));
  FModes.push_back(std::make_unique<TMoveMarkerMode>(Chart));
  for (auto& m : FModes) m->Init();
  // The root mode is kept out of FModes, so FindByKind does not find it and asking for gmNone ends
  // up clearing the current mode.
  FRoot = std::make_unique<TRootMode>(Chart);
}

TMode* TModeManager::FindByKind(TGraphMode Kind) const {
  for (const auto& m : FModes)
    if (m->GetModeKind() == Kind) return m.get();
  return nullptr;
}

void TModeManager::SetMode(TMode* Mode) {
  if (Mode == Current) return;
  if (!Mode) {
    // Leave is called just when the mode is cleared, not when another one takes over: the
    // suspended mode keeps its state until it is entered again.
    if (Current) Current->Leave();
    Current = nullptr;
    CurrentKind = gmNone;
    return;
  }
  // The link is rewritten each time a mode is entered this way; PopMode reads it to find the way
  // back.
  Mode->PreviousMode = Current;
  Current = Mode;
  CurrentKind = Mode->GetModeKind();
  Mode->Enter();
}

void TModeManager::SetModeByKind(TGraphMode Kind, bool Force) {
  if (Force || !Current || Kind != CurrentKind) SetMode(FindByKind(Kind));
}

void TModeManager::PopMode() {
  if (!Current) return;
  TMode* previous = Current->PreviousMode;
  Current->Leave();
  // Popping a hand grab that has no predecessor therefore leaves it and enters it again.
  if (!previous) previous = FindByKind(gmHandGrab);
  Current = previous;
  CurrentKind = previous ? previous->GetModeKind() : gmNone;
  // Entering again restores the cursor and, in the zoom modes, resets Active.
  if (Current) Current->Enter();
}

bool TModeManager::HandleWheel(TShiftState Shift, int WheelDelta, QPoint MousePos) {
  // With no current mode, the wheel goes straight to the root mode.
  bool handled = Current && Current->MouseWheel(Shift, WheelDelta, MousePos);
  if (!handled) handled = FRoot->MouseWheel(Shift, WheelDelta, MousePos);
  return handled;
}

}  // namespace corvanta
