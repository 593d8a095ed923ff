#include "Markers.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

#include "ChartModes.h"
#include "ChartTexts.h"
#include "GuiConvert.h"
#include "MarkerDlg.h"
#include "QtCanvas.h"
#include "VkBase.h"
#include "VkChart.h"

namespace corvanta {

namespace {

constexpr int kMarkerWidth = 18, kMarkerHeight = 20;


TShiftState ShiftOf(Qt::KeyboardModifiers m) {
  TShiftState s = 0;
  if (m & Qt::ShiftModifier) s |= ssShift;
  if (m & Qt::AltModifier) s |= ssAlt;
  if (m & Qt::ControlModifier) s |= ssCtrl;
  return s;
}

}  // namespace

// ---------------------------------------------------------------- TMarker

TMarker::TMarker(TVkChart& Chart) : QWidget(&Chart), FChart(Chart) {
  resize(kMarkerWidth, kMarkerHeight);
  FTimer.setSingleShot(true);
  FTimer.setInterval(200);
  QObject::connect(&FTimer, &QTimer::timeout, this, [this] { TimerTick(); });
  CreatePopup();
}

TMarker::~TMarker() = default;

void TMarker::SetColor(TColor C) {
  if (C == FColor) return;
  FColor = C;
  FChart.RequestRebuild();
}

void TMarker::SetWindowPos(TMathWindowPos P) {
  if (P == *FPosRef) return;
  *FPosRef = P;
  FChart.RequestRepaint();
}

void TMarker::SetWindowWidth(double Ms) {
  FWindowWidth = Ms;
  FChart.RequestRepaint();
}

double TMarker::GetWindowWidth() const {
  if (FWindowWidth != 0) return FWindowWidth;
  if (FChart.DefLineFreq() != 0) return 1000 / FChart.DefLineFreq();
  return 20;
}

TChartTime TMarker::GetWindowStart() const {
  const TChartTime w = MSecToDateTime(GetWindowWidth());
  switch (WindowPos()) {
    case mwCenter: return FTime - w / 2;
    case mwRight: return FTime;
    default: return FTime - w;
  }
}

TChartTime TMarker::GetWindowEnd() const {
  const TChartTime w = MSecToDateTime(GetWindowWidth());
  switch (WindowPos()) {
    case mwCenter: return FTime + w / 2;
    case mwRight: return FTime + w;
    default: return FTime;
  }
}

void TMarker::SetTimeEx(bool Scroll, TChartTime T) {
  if (T == FTime) return;
  FTime = T;
  if (Scroll && (T < FChart.WindowStartTime() || T > FChart.WindowEndTime())) {
    FChart.ScrollToTime(T);
    FChart.UpdateTimeScrollBar();
  }
  UpdatePosition();
  FChart.RequestRepaint();
}

TRect TMarker::DragBand() const {
  const TRect& a = FChart.Screen().TimeAxis;
  return {a.Left - width() / 2, a.Bottom - height(), a.Right + width() / 2, a.Bottom};
}

void TMarker::MoveTo(int Left, int Top) {
  if (Left != x() || Top != y()) move(Left, Top);
}

void TMarker::UpdatePosition() {
  // A marker not yet placed stands in the corner and must not catch the mouse there.
  setAttribute(Qt::WA_TransparentForMouseEvents, !Placed());
  const TDrawContext& c = FChart.Screen();
  int X = 0;
  const TRect band = DragBand();
  if (FChart.TimeToX(c.TimeAxis, true, X, c, FTime))
    MoveTo(X - width() / 2, band.Top);
  else
    MoveTo(FTime < c.WindowStart ? 0 : band.Right, 0);
}

void TMarker::TimerTick() {
  FTimer.stop();
  if (OnTimeChanged) OnTimeChanged(this);
}

void TMarker::StartDrag(int, int) { FChart.RequestRepaint(); }

void TMarker::TakeTimeFromPlace() {
  double sec = 0;
  if (FChart.XToSecondsFromStart(x() + width() / 2, sec)) FTime = FChart.GetStartDateTime() + sec / kSecPerDay;
}

void TMarker::DragTo(QPoint GlobalPos) {
  const TRect band = DragBand();
  const int left = std::clamp(FChart.mapFromGlobal(GlobalPos).x() - width() / 2, band.Left, band.Right - width());
  MoveTo(left, band.Top);
  FTimer.start();
  TakeTimeFromPlace();
  FChart.RequestRepaint();
}

void TMarker::EndDrag(int X, int Y) {
  // The active mode sees the end of the drag as a release over the chart.
  const QPoint p = mapTo(&FChart, QPoint(X, Y));
  FChart.ChartMouseUp(mbLeft, 0, p.x(), p.y());
}

void TMarker::DrawMarker(QPainter& P) {
  const int left = x(), top = y(), c = left + width() / 2;
  P.save();
  P.setPen(QPen(ToQColor(FColor), 0));
  P.drawLine(c, top, c, top + height() - 1);
  P.setBrush(Qt::NoBrush);
  P.drawPolyline(QPolygon({QPoint(c, top), QPoint(c - 3, top + 7), QPoint(c + 3, top + 7), QPoint(c, top)}));
  const QFontMetrics fm(P.font());
  P.drawText(c + 4, top + height() - fm.height() - 4 + fm.ascent(), QString::number(Number));
  P.restore();
}

void TMarker::CreatePopup() {
  FPopup = new QMenu(this);
  FPopup->addAction(ToQ(ChartText("STR_EDIT_MARKER_PROPS")), [this] { ShowEditDialog(); });
  FPopup->addAction(ToQ(ChartText("MARKER_HIDE")), [this] {
    hide();
    FChart.RequestRebuild();
  });
}

void TMarker::ShowEditDialog() {
  TfrmMarkerDlg dialog(this);
  dialog.BindMarker(this);
  dialog.Execute();
}

void TMarker::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  try {
    FDragging = true;
    raise();
    StartDrag(Event->position().toPoint().x(), Event->position().toPoint().y());
  } catch (const std::exception& e) {
    FDragging = false;
    FChart.WriteDebugText(std::string("TMarker.MouseDown:") + e.what() + "\n");
  }
}

void TMarker::mouseMoveEvent(QMouseEvent* Event) {
  if (Event->buttons() != Qt::LeftButton || !FDragging) return;
  try {
    DragTo(Event->globalPosition().toPoint());
    FChart.RequestRepaint();
  } catch (const std::exception&) {
  }
}

void TMarker::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  FDragging = false;
  EndDrag(Event->position().toPoint().x(), Event->position().toPoint().y());
}

void TMarker::contextMenuEvent(QContextMenuEvent* Event) { FPopup->popup(Event->globalPos()); }

// ---------------------------------------------------------------- TZeroMarker

TZeroMarker::TZeroMarker(TVkChart& Chart) : TMarker(Chart) {
  FTimer.setInterval(1000);
  FColor = ColorRed;
}

void TZeroMarker::SetTimeEx(bool, TChartTime T) {
  if (T == FTime) return;
  FTime = T;
  FChart.SetTrigDateTime(T);
  UpdatePosition();
  FChart.Plots().InvalidateAll();
  FChart.SetTimeWindow(false, true, FChart.WindowSize(), FChart.WindowOffset());
}

void TZeroMarker::UpdatePosition() {
  if (!parentWidget()) return;
  FTime = FChart.GetTrigDateTime();
  const TDrawContext& c = FChart.Screen();
  int X = 0;
  if (FChart.TimeToX(c.TimeAxis, true, X, c, FTime) && FShown) {
    const int top = FChart.HeaderTextBottom();
    setGeometry(X - width() / 2, top, width(), std::max(1, c.TimeAxis.Bottom - top));
    show();
    update();
  } else {
    hide();
  }
}

void TZeroMarker::SetShown(bool B) {
  if (B == FShown) return;
  FShown = B;
  if (B)
    UpdatePosition();
  else
    hide();
}

void TZeroMarker::TimerTick() {
  if (!FDragging) HideHint();
  FTimer.stop();
}

void TZeroMarker::StartDrag(int, int) { ShowHint(); }

void TZeroMarker::DragTo(QPoint GlobalPos) {
  const TRect band = DragBand();
  const int left = std::clamp(FChart.mapFromGlobal(GlobalPos).x() - width() / 2, band.Left, band.Right - width());
  MoveTo(left, y());
  TakeTimeFromPlace();
  ShowHint();
}

void TZeroMarker::EndDrag(int, int) {
  FTimer.start();
  FChart.SetTrigDateTime(FTime);
  FChart.FixTimeBase(FTime);
  FChart.Plots().InvalidateAll();
  FChart.SetTimeWindow(false, true, FChart.WindowSize(), FChart.WindowOffset());
  FChart.RequestRebuild();
  FChart.RequestRepaint();
}

std::string TZeroMarker::HintText() const {
  if (!(FTime > 0)) return "";
  return FormatShortDate(static_cast<double>(FTime)) + "\r\n" + TimeToStrUs(static_cast<double>(FTime));
}

void TZeroMarker::ShowHint() {
  FHintVisible = true;
  const QPoint at = mapToGlobal(QPoint(width() + 2, 0));
  QToolTip::showText(at, ToQ(HintText()).replace("\r\n", "\n"), this, QRect(), 1500);
}

void TZeroMarker::HideHint() {
  FHintVisible = false;
  QToolTip::hideText();
}

void TZeroMarker::DrawMarker(QPainter& P) {
  const int top = y(), c = x() + width() / 2, bottom = top + height() - 1;
  // The lines pass around the zero label of the time scale, which stays readable.
  const QRect label = FChart.ZeroLabelBox();
  auto line = [&](int X) { DrawLineAround(P, X, top, bottom, label); };
  P.save();
  P.setPen(QPen(ToQColor(FColor), 0));
  line(c);
  P.setPen(QPen(ToQColor(ColorGreen), 0));
  line(c - 4);
  line(c + 4);
  P.restore();
}

void TZeroMarker::mousePressEvent(QMouseEvent* Event) {
  TMarker::mousePressEvent(Event);
  const QPoint p = mapTo(&FChart, Event->position().toPoint());
  FChart.ChartMouseDown(Event->button() == Qt::RightButton ? mbRight : mbLeft,
                        ShiftOf(Event->modifiers()) | ssLeft, p.x(), p.y());
}

void TZeroMarker::mouseReleaseEvent(QMouseEvent* Event) {
  TMarker::mouseReleaseEvent(Event);
  const QPoint p = mapTo(&FChart, Event->position().toPoint());
  FChart.ChartMouseUp(Event->button() == Qt::RightButton ? mbRight : mbLeft, ShiftOf(Event->modifiers()), p.x(),
                      p.y());
}

// ---------------------------------------------------------------- TMarkers

void TMarkers::Append(TMarker* Marker) {
  ++FCounter;
  FItems.push_back(Marker);
  Marker->Number = FCounter;
  Marker->SetColor(ColorRed);
}

void TMarkers::Remove(TMarker* Marker) {
  auto it = std::find(FItems.begin(), FItems.end(), Marker);
  if (it == FItems.end()) return;
  FItems.erase(it);
  delete Marker;
}

void TMarkers::Clear() {
  for (int i = Count() - 1; i >= 0; --i)
    if (FItems[i]->Removable) Remove(FItems[i]);
}

}  // namespace corvanta
