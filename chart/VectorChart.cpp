/*
 * Shows signals as phasor arrows in a tool window, evaluated at the time of one chart marker.
 * AddSignal makes a TTransform per signal and harmonic, Recalculate evaluates them at the marker's
 * time, and painting only reads the results, so Recalculate comes before update. A marker come to
 * rest posts WM_PHASOR_UPDATE, while playback moves it from a timer. Relayout splits the window
 * into diagram and legend; painting the legend also stores the cells that clicks and tool tips are
 * tested against. TVectorCharts creates and deletes the windows, and ShowVectors fills the first
 * one from the selected plots.
 */
#include "VectorChart.h"

#include <QAction>
#include <numbers>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <algorithm>
#include <cmath>

#include "ChartTexts.h"
#include "GrphUtils.h"
#include "GuiConvert.h"
#include "Markers.h"
#include "QtCanvas.h"
#include "Round.h"
#include "ValueAxis.h"
#include "VkChart.h"

namespace corvanta {

namespace {

// NextPaletteColor wraps its counter at 15, so the two numbers must change together.
const TColor kPalette[15] = {0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080, 0xC0C0C0,
                             0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xC0C0C0};

enum TNavImage { niPrev, niPlay, niPause, niStop, niNext };

// The navigation pictures, 27 x 27: normal (U) and active (N) looks.
QIcon NavIcon(TNavImage Kind, bool Active) {
  QImage img(27, 27, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(Active ? QColor(0, 128, 0) : QColor(32, 32, 32));
  // x0 is the left edge in both directions; the triangle is 9 wide, and its tip lies at 13.5, the
  // middle of the 27 pixel picture.
  auto triangle = [&](int x0, bool right) {
    QPainterPath path;
    path.moveTo(right ? x0 : x0 + 9, 6);
    path.lineTo(right ? x0 + 9 : x0, 13.5);
    path.lineTo(right ? x0 : x0 + 9, 21);
    path.closeSubpath();
    p.drawPath(path);
  };
  switch (Kind) {
    case niPrev: triangle(4, false); triangle(13, false); break;
    case niPlay: triangle(8, true); p.drawRect(0, 0, 0, 0); break;
    case niPause: p.drawRect(7, 6, 4, 15); p.drawRect(16, 6, 4, 15); break;
    case niStop: p.drawRect(7, 7, 13, 13); break;
    case niNext: triangle(5, true); triangle(14, true); break;
  }
  return QIcon(QPixmap::fromImage(img));
}

// A rectangle narrower than 2 * d comes out with Right left of Left, which is why the painters
// test width and height after shrinking.
TRect Shrunk(TRect r, int d) { return {r.Left + d, r.Top + d, r.Right - d, r.Bottom - d}; }
QRect QR(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }
// Tests the area from the top left corner of a to the bottom right corner of b, so a check box and
// its label react as one. Right and bottom edges are outside.
bool Inside(const TRect& a, const TRect& b, QPoint p) {
  return p.x() >= a.Left && p.y() >= a.Top && p.x() < b.Right && p.y() < b.Bottom;
}

}  // namespace

TVectorChart::TVectorChart(TVkChart& Chart) : QWidget(&Chart, Qt::Tool), FChart(Chart) {
  setObjectName("VectorChart");
  setWindowTitle(ToQ(ChartText("STR_CHART_DEBUG_VEC")));
  resize(450, 280);
  setAutoFillBackground(false);
  // PlayTick advances the marker by 1 ms of recorded time per tick, so playback runs a hundred
  // times slower than the recording: a 20 ms period takes two seconds.
  FPlayTimer.setInterval(100);
  connect(&FPlayTimer, &QTimer::timeout, this, [this] { PlayTick(); });
  struct TDef {
    const char* Caption;  // a key of the chart's group
    QKeySequence Key;
    bool OnBar;
    int Image;
    void (TVectorChart::*Execute)();
    bool Checkable;
  };
  // Ctrl+G belongs to the navigation bar's toggle only; "Start" keeps its button and item.
  const TDef defs[] = {
      {"VEC_LEGEND", QKeySequence(Qt::CTRL | Qt::Key_L), false, -1, &TVectorChart::ToggleLegend, true},
      {"VEC_NAVBAR", QKeySequence(Qt::CTRL | Qt::Key_G), false, -1, &TVectorChart::ToggleNavBar, true},
      {"VEC_CLEAR", QKeySequence(), false, -1, &TVectorChart::ClearSignals, false},
      {"VEC_BACK", QKeySequence(Qt::CTRL | Qt::Key_R), true, niPrev, &TVectorChart::StepBack, false},
      {"VEC_START", QKeySequence(), true, niPlay, &TVectorChart::StartPlay, true},
      {"VEC_PAUSE", QKeySequence(Qt::CTRL | Qt::Key_Z), true, niPause, &TVectorChart::PausePlay, true},
      {"VEC_STOP", QKeySequence(), true, niStop, &TVectorChart::StopPlay, false},
      {"VEC_FORWARD", QKeySequence(), true, niNext, &TVectorChart::StepForward, false},
  };
  for (const TDef& d : defs) {
    auto* a = new QAction(ToQ(ChartText(d.Caption)), this);
    a->setShortcut(d.Key);
    a->setShortcutContext(Qt::WindowShortcut);
    a->setCheckable(d.Checkable);
    if (d.Image >= 0) a->setIcon(NavIcon(static_cast<TNavImage>(d.Image), false));
    // ToggleNavBar reads this flag back to choose the actions for the tool bar.
    a->setData(d.OnBar);
    const auto fn = d.Execute;
    connect(a, &QAction::triggered, this, [this, fn] {
      (this->*fn)();
      // Qt flips a checkable action by itself when it is triggered; this sets the check mark back
      // to the real state, for instance when StartPlay did nothing because play was already on.
      UpdateActionStates();
    });
    addAction(a);
    FActions.push_back(a);
  }
  FPopup = new QMenu(this);
  QMenu* view = FPopup->addMenu(ToQ(ChartText("VEC_VIEW")));
  view->addAction(FActions[0]);
  view->addAction(FActions[1]);
  FPopup->addAction(FActions[2]);
  UpdateActionStates();
}

TVectorChart::~TVectorChart() {
  ClearSignals();
  FPlayTimer.stop();
  // Ends the link set by TVectorCharts::Add, so the marker does not refer to a window that is
  // going away.
  if (FMarker) FMarker->PhasorWindow = nullptr;
}

// A pair of signal and harmonic is held once, so adding the same selection again changes nothing.
// The new phasor is not evaluated here; the caller runs Recalculate afterwards.
void TVectorChart::AddSignal(TSignal& Signal, int32_t Harmonic) {
  for (const auto& t : FPhasors)
    if (t->Signal == &Signal && t->Harmonic == Harmonic) return;
  auto t = std::make_unique<TTransform>(Signal, FChart.DefLineFreq(), Harmonic);
  // A colour of 0 counts as not chosen and is replaced from the palette.
  if (t->Color == 0) t->Color = NextPaletteColor();
  FPhasors.push_back(std::move(t));
  UpdateActionStates();
}

TColor TVectorChart::NextPaletteColor() {
  FPaletteCounter = (FPaletteCounter + 1) % 15;
  return kPalette[FPaletteCounter];
}

void TVectorChart::Recalculate() {
  const TChartTime t = FMarker ? FMarker->Time() : 0;
  for (const auto& p : FPhasors) p->Calculate(t);
}

void TVectorChart::ClearSignals() {
  // Play ends before its phasors go.
  StopPlay();
  while (!FPhasors.empty()) FPhasors.pop_back();
  UpdateActionStates();
  update();
}

void TVectorChart::StartPlay() {
  // A paused play is still playing, so Start does not resume it; PausePlay does.
  if (FPlaying) return;
  FPlaying = true;
  FPlayTimer.start();
}

void TVectorChart::PausePlay() {
  // Pause toggles only during play. The timer keeps running meanwhile, and PlayTick drops its
  // ticks while FPaused is set.
  if (FPlaying) {
    FPaused = !FPaused;
  } else {
    FPlayTimer.stop();
    FPaused = false;
  }
}

// Only the flags are cleared; PlayTick returns at once while FPlaying is false.
void TVectorChart::StopPlay() { FPlaying = FPaused = false; }

// Gives a marker without a place a start time: that of the chart's first marker if it is placed,
// else the zero time. A marker already placed keeps its time and is only shown.
void TVectorChart::PlaceMarker() {
  if (!FMarker) return;
  if (!FMarker->Placed()) {
    TMarker* t1 = FChart.Marker1();
    TChartTime t = t1 && t1->Placed() ? t1->Time() : FChart.GetZeroDateTime();
    // One whole line period before it is what a phasor is made of.
    if (FChart.DefLineFreq() > 0) {
      // Times count in days, so the period in milliseconds is divided by kMsPerDay: at 50 Hz the
      // earliest time is 20 ms after the start.
      const TChartTime first = FChart.GetStartDateTime() + 1000.0L / FChart.DefLineFreq() / kMsPerDay;
      // In a recording shorter than one period the time stays as it was, as the shift would lead
      // past its end.
      if (t < first && first <= FChart.GetEndDateTime()) t = first;
    }
    if (!(t > 0)) return;
    FMarker->SetTime(t);
  }
  if (FMarker->isHidden()) FMarker->show();
  FChart.RequestRepaint();
}

void TVectorChart::StepBack() { StepMarker(-20); }

void TVectorChart::StepForward() { StepMarker(20); }

void TVectorChart::StepMarker(double Ms) {
  if (!FMarker || !FMarker->Placed()) return;
  FMarker->SetTime(FMarker->Time() + Ms / kMsPerDay);
  // The phasors follow once the marker has come to rest, as after a drag.
  FMarker->SettleTimer().start();
}

void TVectorChart::PlayTick() {
  if (!FPlaying || FPaused || !FMarker) return;
  // The phasors are evaluated where the marker stands now, and only then does it move on, so the
  // first tick shows the starting position.
  Recalculate();
  update();
  // A marker time of 0 means no place yet; play then begins at the start of the recording.
  TChartTime t = FMarker->Time() != 0 ? FMarker->Time() : FChart.GetStartDateTime();
  t += 1 / kMsPerDay;
  if (t >= FChart.GetEndDateTime()) {
    StopPlay();
    // No action was triggered here, so the buttons would go on showing play without this call.
    UpdateActionStates();
  } else {
    FMarker->SetTime(t);
  }
}

// The indices follow the rows of the table in the constructor. setChecked does not emit triggered,
// so this can run from within an action's own handler without starting it again.
void TVectorChart::UpdateActionStates() {
  if (FActions.empty()) return;
  FActions[0]->setChecked(FLegendVisible);
  FActions[1]->setChecked(NavBarVisible());
  FActions[2]->setEnabled(!FPhasors.empty());
  FActions[4]->setChecked(FPlaying);
  FActions[4]->setIcon(NavIcon(niPlay, FPlaying));
  FActions[5]->setChecked(FPaused && FPlaying);
  FActions[5]->setIcon(NavIcon(niPause, FPaused));
}

// isHidden tells whether the bar itself was hidden, so the answer holds even while the whole
// window is not shown.
bool TVectorChart::NavBarVisible() const { return FNavBar && !FNavBar->isHidden(); }

void TVectorChart::ToggleLegend() {
  FLegendVisible = !FLegendVisible;
  Relayout();
  update();
}

void TVectorChart::ToggleNavBar() {
  if (NavBarVisible()) {
    FNavBar->hide();
  } else {
    // The bar is made at its first use and afterwards only hidden and shown.
    if (!FNavBar) {
      FNavBar = new QToolBar(this);
      FNavBar->setObjectName("NavBar");
      FNavBar->setIconSize(QSize(27, 27));
      FNavBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
      for (QAction* a : FActions)
        if (a->data().toBool()) FNavBar->addAction(a);
    }
    FNavBar->show();
  }
  Relayout();
  update();
}

void TVectorChart::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  Relayout();
}

// The diagram is the largest square left beside the legend's minimum width and above the bar; the
// legend then takes all the remaining width. At 450 x 280 without a bar the legend asks for 150,
// the square gets min(300, 280) = 280, and the legend ends up with 170 before the margins.
void TVectorChart::Relayout() {
  int h = height();
  if (FNavBar && FNavBar->isVisible()) {
    const int bar = FNavBar->sizeHint().height();
    FNavBar->setGeometry(0, height() - bar, width(), bar);
    h -= bar;
  }
  const int wl = FLegendVisible ? std::max(110, width() / 3) : 0;
  const int s = std::max(0, std::min(width() - wl, h));
  FDiagram = Shrunk({0, 0, s, s}, 5);
  if (FLegendVisible) {
    FLegend = Shrunk({s, 0, width(), h}, 5);
    // Takes back the left margin, since the diagram already keeps 5 pixels of its own on that
    // side.
    FLegend.Left -= 5;
  } else {
    FLegend = {};
  }
}

void TVectorChart::paintEvent(QPaintEvent*) {
  QPainter P(this);
  P.fillRect(rect(), palette().color(QPalette::Window));
  P.setPen(Qt::black);
  P.setBrush(Qt::white);
  // PaintLegend fills this list anew; with the legend hidden it stays empty, so no tool tip
  // appears for names that are not drawn.
  FLegendNames.clear();
  if (FLegendVisible) PaintLegend(P);
  PaintDiagram(P);
}

// Besides drawing, this stores the rectangles of the boxes and cells, in widget coordinates, for
// mousePressEvent. They are therefore as current as the last paint.
void TVectorChart::PaintLegend(QPainter& P) {
  const int h = P.fontMetrics().height();
  TRect L = FLegend;
  P.setBrush(Qt::NoBrush);
  P.drawRect(QR(L).adjusted(0, 0, -1, -1));
  L = Shrunk(L, h);
  if (RectWidth(L) <= 0 || RectHeight(L) <= 0) return;
  P.fillRect(QR(L), Qt::white);
  QFont normal = P.font(), bold = normal;
  bold.setPointSizeF(normal.pointSizeF() + 2);
  bold.setBold(true);
  P.setFont(bold);
  const int hh = P.fontMetrics().height() * 3 / 2;
  FLegendHeader = {L.Left, L.Top, L.Right, L.Top + hh};
  P.drawText(QR(FLegendHeader), Qt::AlignHCenter | Qt::AlignTop, ToQ(ChartText("VEC_LEGEND")));
  P.setFont(normal);
  int y = hh;
  const QFontMetrics fm = P.fontMetrics();
  const int b = fm.height(), w = fm.horizontalAdvance('W');
  // Draws one check box of 8 x 10 pixels, centred on the height of a text line, with its label,
  // and moves y down by two lines for the next row.
  auto row = [&](TRect& box, TRect& label, const std::string& text, const QColor& fill, bool filled) {
    box = {L.Left + w, L.Top + y + (b - 10) / 2, L.Left + w + 8, L.Top + y + (b - 10) / 2 + 10};
    P.setPen(Qt::black);
    P.setBrush(Qt::NoBrush);
    P.drawRect(QR(box).adjusted(0, 0, -1, -1));
    if (filled) P.fillRect(QR(Shrunk(box, 1)), fill);
    label = {box.Right + w, L.Top + y, L.Right, L.Top + y + 2 * w};
    P.drawText(QR(label), Qt::AlignLeft | Qt::AlignTop, ToQ(text));
    y += 2 * b;
  };
  row(FNoRefBox, FNoRefLabel, ChartText("VEC_NO_REFERENCE"), ToQColor(0xFF0000), ReferenceIndex == -1);
  // Without a reference the relative mode has no effect, so its mark turns grey but keeps its
  // state.
  row(FRelBox, FRelLabel, ChartText("VEC_RELATIVE"), ToQColor(ReferenceIndex == -1 ? 0x808080 : 0xFF0000),
      RelativeMode);
  for (size_t i = 0; i < FPhasors.size(); ++i) {
    TTransform& t = *FPhasors[i];
    // Rows are two and a half lines apart. Multiplying before halving keeps the rounding from
    // adding up: with b = 15 the rows start at 0, 37 and 75.
    const int top = L.Top + y + (5 * b * static_cast<int>(i)) / 2;
    t.NumberCell = {L.Left, top, L.Left + w, top + b};
    P.setPen(Qt::black);
    P.drawText(QR(t.NumberCell), Qt::AlignLeft | Qt::AlignTop, QString::number(i + 1));
    t.SelBox = {t.NumberCell.Right, top + (b - 10) / 2, t.NumberCell.Right + 8, top + (b - 10) / 2 + 10};
    P.setBrush(Qt::NoBrush);
    P.drawRect(QR(t.SelBox).adjusted(0, 0, -1, -1));
    if (static_cast<int>(i) == ReferenceIndex) P.fillRect(QR(Shrunk(t.SelBox, 1)), ToQColor(0xFF0000));
    t.ColorBox = {t.SelBox.Right + w / 2, t.SelBox.Top, t.SelBox.Right + w / 2 + 10, t.SelBox.Top + 10};
    P.fillRect(QR(t.ColorBox), ToQColor(t.Color));
    t.HarmonicCell = {t.ColorBox.Right + w / 2, top, t.ColorBox.Right + w / 2 + 2 * w, top + b};
    P.drawText(QR(t.HarmonicCell), Qt::AlignLeft | Qt::AlignTop, QString::number(t.Harmonic) + "h");
    t.NameCell = {t.HarmonicCell.Right, top, L.Right, top + b};
    const QString name = ToQ(t.Signal->GetLabelText());
    const QString shown = fm.elidedText(name, Qt::ElideRight, std::max(0, RectWidth(t.NameCell)));
    P.drawText(QR(t.NameCell), Qt::AlignLeft | Qt::AlignTop, shown);
    // The shortened and the full name are kept together, so that LegendTipAt can offer the full
    // one where they differ.
    FLegendNames.push_back({shown, name, QR(t.NameCell)});
    t.ValuesCell = {t.ColorBox.Left, top + w, L.Right, L.Bottom};
    // An invalid phasor says why in its values cell.
    const std::string values = t.Valid ? t.ValuesText() : (FMarker && FMarker->Placed() ? t.ErrorText : "");
    P.drawText(QR(t.ValuesCell), Qt::AlignLeft | Qt::AlignTop, ToQ(values));
  }
}

// The time is counted from the chart's zero time: a marker 120 ms after the start with the zero
// time at 100 ms reads 20. The differences are taken in TChartTime first and only then narrowed to
// double, because a millisecond is tiny beside a date in days.
std::string TVectorChart::TimeText() const {
  if (!FMarker || !(FMarker->Time() > 0)) return {};
  const TChartTime start = FChart.GetStartDateTime();
  const double m = static_cast<double>((FMarker->Time() - start) * kMsPerDay);
  const double z = static_cast<double>((FChart.GetZeroDateTime() - start) * kMsPerDay);
  char buf[64];
  std::snprintf(buf, sizeof buf, "t=%2.0f [ms]", m - z);
  return buf;
}

void TVectorChart::PaintDiagram(QPainter& P) {
  TRect D = FDiagram;
  if (RectWidth(D) <= 2 || RectHeight(D) <= 2) return;
  P.setPen(Qt::black);
  P.setBrush(Qt::NoBrush);
  P.drawRect(QR(D).adjusted(0, 0, -1, -1));
  D = Shrunk(D, 1);
  P.fillRect(QR(D), Qt::white);
  // ClearSignals leaves ReferenceIndex as it is, so it is checked against the present count; an
  // index out of range counts as no reference.
  const bool hasRef = ReferenceIndex >= 0 && ReferenceIndex < static_cast<int>(FPhasors.size());
  const double r = hasRef ? FPhasors[ReferenceIndex]->Argument : 0;
  // The arrows always turn back by r, which puts the reference at the top. In relative mode the
  // scale stays, so the reference points at 0; otherwise the scale turns along and it points at
  // its own argument. With a reference at 30 degrees, a phasor at 75 points at 45 in the first
  // case and at 75 in the second.
  const double rho = RelativeMode ? 0 : r;
  const QFontMetrics fm = P.fontMetrics();
  const int h = fm.height();
  D = Shrunk(D, 3 * h / 2);
  FCentre = QPoint(RectWidth(D) / 2 + D.Left, RectHeight(D) / 2 + D.Top);
  const int th = fm.height(), t3 = th / 3;
  // Upright labels stand beside the circle: it leaves them room within the frame.
  const TRect frame = Shrunk(FDiagram, 2);
  const int widest = fm.horizontalAdvance("-180");
  // The smallest free distance from the centre to the frame on the four sides, less a label, the
  // outer half of a tick and a gap of 2 pixels.
  const int room = std::min({FCentre.x() - frame.Left - widest, frame.Right - FCentre.x() - widest,
                             FCentre.y() - frame.Top - th, frame.Bottom - FCentre.y() - th}) - t3 - 2;
  FRadius = std::max(0, std::min(static_cast<int>(RoundHalfEven((RectWidth(D) / 2) * 0.9)), room));
  const int R = FRadius;
  // Counts how many labels fit side by side into the radius; the fewer fit, the coarser the scale.
  // A radius of 100 and a label width of 21 give 4, hence a label every 45 degrees.
  const int fit = R / std::max(1, fm.horizontalAdvance("180"));
  const int step = fit < 2 ? 90 : fit <= 4 ? 45 : fit <= 6 ? 30 : 15;
  P.setPen(QPen(Qt::black, 1));
  P.drawEllipse(FCentre, R, R);
  const double rhoDeg = rho * 180 / std::numbers::pi;
  FScaleLabels.clear();
  for (int n = 0; n < 359; n += step) {
    // The upper half of the range is written as negative angles: 270 becomes -90, while 180 stays.
    const int label = n <= 180 ? n : n - 360;
    // Counter-clockwise from the top, as the arrows turn and the legend's argument counts:
    // an arrow points at the label of its argument.
    const double phi = 90 + n - rhoDeg;
    const double a = phi * std::numbers::pi / 180;
    // With a step of 15 only every second mark runs to the centre and the others are short ticks;
    // with coarser steps each mark is a spoke.
    const bool spoke = n % std::max(30, step) == 0;
    QPen pen(Qt::black, 1, spoke && n % 90 != 0 ? Qt::DashDotDotLine : Qt::SolidLine);
    P.setPen(pen);
    const double from = spoke ? 0 : R - t3;
    // Screen coordinates grow downwards, so the sine is subtracted to make angles count
    // counter-clockwise.
    P.drawLine(QPointF(FCentre.x() + from * std::cos(a), FCentre.y() - from * std::sin(a)),
               QPointF(FCentre.x() + (R + t3) * std::cos(a), FCentre.y() - (R + t3) * std::sin(a)));
    // Written level whatever its direction; its box's nearest edge keeps clear of the tick.
    const QString text = QString::number(label);
    const int lw = fm.horizontalAdvance(text);
    // Half the label's extent in the direction of the spoke: half its width at the sides, half its
    // height at top and bottom, and a blend in between.
    const double reach = std::fabs(std::cos(a)) * lw / 2 + std::fabs(std::sin(a)) * th / 2;
    const double lr = R + t3 + 2 + reach;
    const QRect box(static_cast<int>(std::lround(FCentre.x() + lr * std::cos(a) - lw / 2.0)),
                    static_cast<int>(std::lround(FCentre.y() - lr * std::sin(a) - th / 2.0)), lw, th);
    P.setPen(Qt::black);
    P.drawText(box.left(), box.top() + fm.ascent(), text);
    FScaleLabels.push_back({text, box});
  }
  TQtCanvas canvas(P);
  for (const auto& t : FPhasors) {
    // An arrow without length has no direction to draw.
    if (t->Magnitude == 0) continue;
    const TPlot* plot = t->Signal->Plot;
    // The arrow is scaled by the visible part of its plot's value range: a magnitude of 0.3 with
    // Size 50 reaches 0.6 of the radius. Without a plot or a size the full range counts.
    const double z = plot && plot->Size > 0 ? plot->Size : 100;
    // The arrow ends on the circle at most: a plot zoomed far in value would throw it out.
    const double len = std::min<double>(R, R * t->Magnitude * 100 / z);
    const double d = t->Argument - r + std::numbers::pi / 2;
    const TPoint to{static_cast<int32_t>(RoundHalfEven(FCentre.x() + len * std::cos(d))),
                    static_cast<int32_t>(RoundHalfEven(FCentre.y() - len * std::sin(d)))};
    P.setPen(QPen(ToQColor(t->Color), 2));
    DrawArrow(canvas, {FCentre.x(), FCentre.y()}, to, 8, 6);
  }
  P.setPen(QPen(Qt::black, 1));
  std::string text = TimeText();
  if (!text.empty()) {
    const int jh = fm.height();
    const TRect box = Shrunk({FDiagram.Left, FDiagram.Bottom - 2 * jh, FDiagram.Right, FDiagram.Bottom}, 2);
    // Shortened to fit, and to leave the scale's labels beside it whole.
    auto fits = [&] {
      // The added space keeps a gap between the time and a scale label to its right.
      const QRect r(box.Left, box.Top, fm.horizontalAdvance(ToQ(text) + ' '), jh);
      return r.width() <= RectWidth(box) &&
             std::none_of(FScaleLabels.begin(), FScaleLabels.end(), [&](const TScaleLabel& l) { return l.Box.intersects(r); });
    };
    while (!text.empty() && !fits()) text.pop_back();
    FTimeBox = QRect(box.Left, box.Top, fm.horizontalAdvance(ToQ(text)), text.empty() ? 0 : jh);
    P.drawText(box.Left, box.Top + fm.ascent(), ToQ(text));
  } else {
    FTimeBox = QRect();
  }
}

// Each row reacts over its whole width, from its box to the end of its label or name. Choosing a
// reference needs only a repaint, as the arguments are turned while drawing.
void TVectorChart::mousePressEvent(QMouseEvent* Event) {
  const QPoint p = Event->position().toPoint();
  if (Event->button() == Qt::LeftButton || Event->button() == Qt::RightButton) {
    if (Inside(FNoRefBox, FNoRefLabel, p)) {
      ReferenceIndex = -1;
      update();
    } else if (Inside(FRelBox, FRelLabel, p)) {
      RelativeMode = !RelativeMode;
      update();
    } else {
      for (size_t i = 0; i < FPhasors.size(); ++i)
        if (Inside(FPhasors[i]->SelBox, FPhasors[i]->NameCell, p)) {
          ReferenceIndex = static_cast<int>(i);
          update();
          break;
        }
    }
  }
  QWidget::mousePressEvent(Event);
}

void TVectorChart::contextMenuEvent(QContextMenuEvent* Event) {
  UpdateActionStates();
  FPopup->popup(Event->globalPos());
}

void TVectorChart::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // The bar is made once the window is shown: Relayout reserves room only for a visible bar, and a
  // child is not visible before its window is.
  if (!FNavInitialised) {
    FNavInitialised = true;
    ToggleNavBar();
    UpdateActionStates();
  }
  // Undoes what the last hideEvent did: the marker gets its former visibility, and the timer runs
  // again if it ran then.
  if (FHideSaved) {
    if (FMarker) FMarker->setVisible(FSavedMarker);
    if (FSavedTimer) FPlayTimer.start();
  }
}

void TVectorChart::hideEvent(QHideEvent* Event) {
  QWidget::hideEvent(Event);
  // A spontaneous event comes from the window system, as when the window is minimised; marker and
  // play then carry on. Before the first show there is no state to save.
  if (!FNavInitialised || Event->spontaneous()) return;
  FSavedTimer = FPlayTimer.isActive();
  FSavedMarker = FMarker && FMarker->Shown();
  FPlayTimer.stop();
  if (FMarker) FMarker->hide();
  FHideSaved = true;
}

void TVectorChart::keyPressEvent(QKeyEvent* Event) {
  // Esc closes the window like its close box, as in every other window of the program.
  if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(Event);
}

QString TVectorChart::LegendTipAt(QPoint Pos) const {
  // Only a name that was cut gets a tip, as a full one can be read in place.
  for (const TLegendName& n : FLegendNames)
    if (n.Box.contains(Pos) && n.Shown != n.Full) return n.Full;
  return {};
}

bool TVectorChart::event(QEvent* Event) {
  if (Event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(Event);
    const QString tip = LegendTipAt(help->pos());
    if (tip.isEmpty()) {
      QToolTip::hideText();
      Event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), tip, this);
    }
    return true;
  }
  // The update arrives through the event queue, so the phasors are computed outside the marker's
  // own callback.
  if (Event->type() == static_cast<QEvent::Type>(WM_PHASOR_UPDATE)) {
    if (FMarker) {
      Recalculate();
      update();
    }
    return true;
  }
  return QWidget::event(Event);
}

TVectorChart* TVectorCharts::Add() {
  auto* w = new TVectorChart(FChart);
  TMarker* m = FChart.Markers().Add();
  w->SetMarker(m);
  m->PhasorWindow = w;
  // The marker tells its window when it came to rest.
  QPointer<TVectorChart> target(w);
  // The callback holds a guarded pointer, which turns null when the window is deleted, so a later
  // call from the marker does nothing.
  m->OnTimeChanged = [target](TMarker*) {
    if (target) QCoreApplication::postEvent(target, new QEvent(static_cast<QEvent::Type>(WM_PHASOR_UPDATE)));
  };
  w->hide();
  const QPoint br = FChart.mapToGlobal(QPoint(FChart.width(), FChart.height()));
  const QPoint p = FChart.mapToGlobal(QPoint(100, 100));
  // (-1, -1) stands for no window placed yet. Later windows step 100 pixels to the right; once the
  // previous one lay beyond the chart's right edge a new row begins 100 pixels lower, and below
  // the bottom edge the series starts over at p.
  if (FNext == QPoint(-1, -1)) {
    FNext = p;
  } else {
    const int oldX = FNext.x();
    FNext.rx() += 100;
    if (oldX > br.x()) {
      FNext.setX(100);
      FNext.ry() += 100;
      if (FNext.y() > br.y()) FNext = p;
    }
  }
  w->move(FNext);
  FItems.push_back(w);
  return w;
}

void TVectorCharts::Clear() {
  while (!FItems.empty()) {
    TVectorChart* w = FItems.back();
    // Taken off the list before it is deleted, so the list holds no destroyed window while the
    // destructor runs.
    FItems.pop_back();
    delete w;
  }
}

}  // namespace corvanta

namespace corvanta {

// Reuses the first window and adds the analog signals of the selected plots with harmonic 1.
// Phasors from earlier calls stay, and AddSignal skips those already there.
TVectorChart* TVkChart::ShowVectors() {
  TVectorChart* w = FVectorCharts->Count() > 0 ? FVectorCharts->Items(0) : FVectorCharts->Add();
  for (int i = 0; i < Plots().Count(); ++i) {
    TPlot& plot = *Plots().GetPlot(i);
    if (!plot.Selected) continue;
    for (int j = 0; j < plot.SignalCount(); ++j)
      if (plot.GetSignal(j)->GetKind() == pskAnalog) w->AddSignal(*plot.GetSignal(j), 1);
  }
  // The marker must have its time first, because Recalculate evaluates the phasors at that time.
  w->PlaceMarker();
  w->Recalculate();
  w->update();
  if (w->isHidden()) w->show();
  // The window asked for takes the keyboard (its keys, Esc to close it).
  w->raise();
  w->activateWindow();
  return w;
}

}  // namespace corvanta
