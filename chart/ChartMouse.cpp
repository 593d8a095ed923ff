// Mouse, wheel and context menu of the chart, handed to the mouse modes, and the
// window's parts that follow the chart's properties (markers, mode, cursor).
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include "Exception.h"
#include "GrphUtils.h"
#include "KeyboardMenu.h"
#include "Markers.h"
#include "Round.h"
#include "ValueAxis.h"
#include "VectorChart.h"
#include "VkChart.h"

namespace corvanta {

namespace {

// Translates Qt's mouse, wheel and menu events into the button, shift state and integer
// coordinates that the mouse modes take, and keeps cursor, markers and modes in step with the
// chart's properties. The Qt handlers convert and then call the ChartMouse methods; presses, moves
// and releases go to the root mode first and reach the current mode only when the root returns
// false. Moves and releases that throw are wrapped with the method's name and end as debug text in
// the Qt handler.
TShiftState ShiftOf(Qt::KeyboardModifiers m, Qt::MouseButtons b) {
  TShiftState s = 0;
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::AltModifier) s |= ssAlt;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  if (b & Qt::LeftButton) s |= ssLeft;
  if (b & Qt::RightButton) s |= ssRight;
  if (b & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

TMouseButton ButtonOf(Qt::MouseButton b) {
  return b == Qt::RightButton ? mbRight : b == Qt::MiddleButton ? mbMiddle : mbLeft;
}

}  // namespace

// A provider, when set, replaces the real pointer; its point is returned unconverted, so it must
// already be in the chart's own coordinates.
QPoint TVkChart::CursorClientPos() const {
  if (CursorPosProvider) return CursorPosProvider();
  return mapFromGlobal(QCursor::pos());
}

void TVkChart::SetModeCursor(int16_t Cursor) {
  // Recorded before the cursor is looked up, so the value is kept even when no shape can be shown
  // for it.
  FModeCursor = Cursor;
  switch (Cursor) {
    case crHSplit: setCursor(Qt::SplitHCursor); return;
    case crVSplit: setCursor(Qt::SplitVCursor); return;
    case crHandFlat:
    case crHandGrab:
    case crZoomIn:
    case crZoomOut: {
      // Indexed by the cursor constant itself, so the order of the names must follow the
      // constants' values; the empty entry only fills index 0.
      static const char* const names[] = {"", "CR_HANDFLAT", "CR_HANDGRAB", "CR_ZOOMIN", "CR_ZOOMOUT"};
      const QPixmap pixmap(QString(":/chart/") + names[Cursor]);
      if (!pixmap.isNull()) {
        // The hot spot is at 12,12 for the zoom cursors and 16,16 for the hands, which relies on
        // both zoom constants being the larger ones.
        setCursor(QCursor(pixmap, Cursor >= crZoomIn ? 12 : 16, Cursor >= crZoomIn ? 12 : 16));
        return;
      }
      break;
    }
    default: break;
  }
  unsetCursor();
}

TPlot* TVkChart::PlotSeparatorAt(QPoint P) {
  if (GetPlotCount() == 0) return nullptr;
  const TDrawContext& c = Screen();
  const int H = MmToPx(c.DpiY, PlotSeparatorH());
  auto scan = [&](const std::vector<TPlot*>& list, int first, const TRect& area) -> TPlot* {
    if (P.x() < area.Left || P.x() >= area.Right || P.y() < area.Top || P.y() >= area.Bottom) return nullptr;
    // A negative first index would turn into a huge size_t, hence the clamp to 0 before the cast.
    for (size_t i = static_cast<size_t>(std::max(0, first)); i < list.size(); ++i) {
      TPlot* p = list[i];
      if (!p->Visible()) continue;
      // The grip reaches from 3 pixels above the plot's bottom to H below it: with Bottom 200 and
      // H 4, rows 197 to 204 hit. The plot above the separator is the one returned.
      if (P.y() >= p->Bounds().Bottom - 3 && P.y() <= p->Bounds().Bottom + H) return p;
    }
    return nullptr;
  };
  if (TPlot* p = scan(AnalogPlots(), AnalogFirst, c.Analog)) return p;
  return scan(BinaryPlots(), BinaryFirst, c.Binary);
}

void TVkChart::RelayoutNow() { Relayout(); }

void TVkChart::ChartMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  // Focus is taken before the early returns, so a press during an update or a right press still
  // gives the chart the keyboard.
  FocusChart();
  // A plain right press belongs to the context menu.
  if (Updating() || Shift == ssRight) return;
  if (FModes->Root().MouseDown(Button, Shift, X, Y)) return;
  if (FModes->Current) FModes->Current->MouseDown(Button, Shift, X, Y);
}

void TVkChart::ChartMouseMove(TShiftState Shift, int X, int Y) {
  if (Updating()) return;
  try {
    CurrentMousePoint = QPoint(X, Y);
    if (FModes->Root().MouseMove(Shift, X, Y)) return;
    if (FModes->Current && FModes->Current->MouseMove(Shift, X, Y)) return;
    TMode* m = FModes->Current ? FModes->Current : &FModes->Root();
    // Nobody used the move, so the cursor falls back to the one of the current mode, or of the
    // root when there is none.
    m->SetCursor(m->GetCursor());
  } catch (const std::exception& e) {
    throw Exception(std::string("TVkChart.MouseMove:") + e.what());
  }
}

void TVkChart::ChartMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Updating()) return;
  try {
    if (FModes->Root().MouseUp(Button, Shift, X, Y)) return;
    if (FModes->Current) FModes->Current->MouseUp(Button, Shift, X, Y);
  } catch (const std::exception& e) {
    throw Exception(std::string("TVkChart.MouseUp:") + e.what());
  }
}

bool TVkChart::ChartMouseWheel(TShiftState Shift, int WheelDelta, QPoint MousePos) {
  return FModes->HandleWheel(Shift, WheelDelta, MousePos);
}

void TVkChart::mousePressEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  LastMousePoint = p;
  // On a press Qt's buttons() already contains the pressed button, which is why a plain right
  // press arrives as exactly ssRight; on a release the button is gone from it.
  ChartMouseDown(ButtonOf(Event->button()), ShiftOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
}

void TVkChart::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  try {
    ChartMouseMove(ShiftOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
  } catch (const std::exception& e) {
    WriteDebugText(std::string(e.what()) + "\n");
  }
  // Updated after the dispatch, so during a move it still holds the previous position; a failed
  // move updates it too.
  LastMousePoint = p;
}

void TVkChart::mouseReleaseEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  try {
    ChartMouseUp(ButtonOf(Event->button()), ShiftOf(Event->modifiers(), Event->buttons()), p.x(), p.y());
  } catch (const std::exception& e) {
    WriteDebugText(std::string(e.what()) + "\n");
  }
}

void TVkChart::wheelEvent(QWheelEvent* Event) {
  const bool handled = ChartMouseWheel(ShiftOf(Event->modifiers(), Qt::NoButton), Event->angleDelta().y(),
                                       Event->position().toPoint());
  // Not handled: the window around may scroll.
  Event->setAccepted(handled);
}

void TVkChart::contextMenuEvent(QContextMenuEvent* Event) {
  QMenu* menu = PopupMenu();
  UpdateActions();
  // popup() returns before anything is chosen, so the menu has to outlive this handler.
  AddMarkerItems(*menu);
  // From the keyboard (the menu key, Shift+F10) inside the chart's corner, wherever the
  // pointer is, with the first item current.
  if (Event->reason() == QContextMenuEvent::Keyboard) PopupFromKeyboard(*menu, mapToGlobal(QPoint(20, 20)));
  else menu->popup(Event->globalPos());
}

void TVkChart::EditModeChanged() {
  if (FModes) FModes->SetModeByKind(EditMode(), false);
}

void TVkChart::TimeGridKindChanged() {
  if (FZeroMarker) FZeroMarker->SetShown(TimeGridKind() == tsRelative);
}

void TVkChart::TimeWindowChanged(bool Silent) {
  // The markers' positions depend on the time window, so each is recomputed unless the change is
  // silent.
  if (Silent || !FMarkers) return;
  for (int i = 0; i < FMarkers->Count(); ++i) FMarkers->Items(i)->UpdatePosition();
  if (FZeroMarker) FZeroMarker->UpdatePosition();
}

void TVkChart::ContentCleared() {
  if (FVectorCharts) FVectorCharts->Clear();
  if (!FMarkers) return;
  FMarkers->Clear();
  // Both pointers are used after the list was cleared, so Clear() must leave them valid or null.
  for (TMarker* m : {FMarker1, FMarker2})
    if (m) m->SetTimeEx(false, 0);
}

}  // namespace corvanta
