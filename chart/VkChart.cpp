#include "VkChart.h"

#include <QApplication>

#include <QKeyEvent>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>
#include <set>
#include <array>
#include <cmath>

#include "ChartAccessible.h"
#include "ChartThread.h"
#include "Markers.h"
#include "VectorChart.h"
#include <QToolBar>
#include "GrphUtils.h"
#include "GuiConvert.h"
#include "KeyboardMenu.h"
#include "QtCanvas.h"
#include "QtMessageTarget.h"
#include "Round.h"
#include "TraceWalk.h"
#include "ValueAxis.h"
#include "VkBase.h"
#include "DateTime.h"
#include <QLocale>
#include <functional>

// The images of the static library's resource file.
static void InitChartResources() { Q_INIT_RESOURCE(ChartImages); }

namespace corvanta {

namespace {

constexpr TColor kAreaFrame = 0x555555;

QScrollBar* MakeScrollBar(Qt::Orientation orientation, QWidget* parent) {
  auto* bar = new QScrollBar(orientation, parent);
  bar->setRange(0, 1000);
  bar->setSingleStep(1);
  bar->setPageStep(10);
  // A click gives the bar the focus: its handlers act only then, never on the
  // positions the chart sets itself.
  bar->setFocusPolicy(Qt::ClickFocus);
  return bar;
}

// The header's bottom part that the time grid takes: the 8 mm band, or the tick band
// and the two label lines where the font is larger.
int TimeBandPx(TChartCanvas& Canvas, int Dpi) {
  return std::max(MmToPx(Dpi, 8), MmToPx(Dpi, 2) + Canvas.TextHeight("Ij") * 5 / 2);
}

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

std::string Trim(std::string s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace

TVkChart::TVkChart(QWidget* Parent) : QWidget(Parent) {
  // The core has set the properties' defaults, the plot list and the header labels.
  BeginUpdate();
  InitChartResources();
  InstallChartAccessible();
  FMarkers = std::make_unique<TMarkers>(*this);
  FVectorCharts = std::make_unique<TVectorCharts>(*this);
  FModes = std::make_unique<TModeManager>(*this);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);  // the chart is a tab stop
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The desktop's font at its size: the original's "Tahoma" of 8 points was its desktop's
  // font; a larger desktop font makes the chart's texts larger too. Every attribute is
  // the chart's own, so the header font, a copy, draws the same wherever it is used.
  QFont font = QApplication::font();
  font.setResolveMask(QFont::AllPropertiesResolved);
  setFont(font);
  FHeaderFont = font;
  FTimeScroll = MakeScrollBar(Qt::Horizontal, this);
  FAnalogScroll = MakeScrollBar(Qt::Vertical, this);
  FBinaryScroll = MakeScrollBar(Qt::Vertical, this);
  QObject::connect(FTimeScroll, &QScrollBar::sliderReleased, this, [this] { TimeScrolled(); });
  QObject::connect(FTimeScroll, &QScrollBar::valueChanged, this, [this](int) {
    if (!FTimeScroll->isSliderDown()) TimeScrolled();
  });
  QObject::connect(FAnalogScroll, &QScrollBar::valueChanged, this, [this](int v) { PlotsScrolled(true, v); });
  QObject::connect(FBinaryScroll, &QScrollBar::valueChanged, this, [this](int v) { PlotsScrolled(false, v); });
  // A bar the user moves changes the picture once its value has followed the action.
  for (QScrollBar* bar : {FTimeScroll, FAnalogScroll, FBinaryScroll})
    QObject::connect(bar, &QAbstractSlider::actionTriggered, this,
                     [this] { QMetaObject::invokeMethod(this, [this] { WakeRedraw(); }, Qt::QueuedConnection); });
  CreateActions();
  FollowFont();
  // The zero marker (not in the list), then t1 and t2, which Clear keeps.
  FZeroMarker = new TZeroMarker(*this);
  FZeroMarker->SetShown(TimeGridKind() == tsRelative);
  FMarker1 = FMarkers->Add();
  FMarker1->Name = "t1";
  FMarker1->Removable = false;
  FMarker1->BindWindowPos(&Marker1MathWindowPos);
  FMarker2 = FMarkers->Add();
  FMarker2->Name = "t2";
  FMarker2->Removable = false;
  FMarker2->SetColor(ColorGreen);
  FMarker2->BindWindowPos(&Marker2MathWindowPos);
  EndUpdate();
  // Last: the redraw thread, which asks this window for its cycles.
  FTarget = std::make_unique<TQtMessageTarget>([this](TGuiMessage& m) { WndProc(m); });
  ClearRequests();
  RequestRebuild();
  RequestRepaint();
  FThread = std::make_unique<TChartThrd>(
      [this](uint32_t& rebuild, uint32_t& repaint) {
        rebuild = RebuildCount();
        repaint = RepaintCount();
      },
      [this] { return FTarget->PostMessage(WM_CHART_REDRAW, 0, 0); });
}

TVkChart::~TVkChart() {
  // The thread may wait for a cycle that will never run: it ends without one.
  FThread.reset();
  FTarget.reset();
  // Markers and toolbar go before the modes and the core they call into.
  delete FToolBox;
  FToolBox = nullptr;
  FVectorCharts.reset();
  FMarkers.reset();
  delete FZeroMarker;
  FZeroMarker = nullptr;
  // The data events may point into an owner that is going away with the chart.
  OnGetVal = {};
  OnGetTime = {};
}

uint64_t TVkChart::RedrawPolls() const { return FThread ? FThread->PollCount() : 0; }

bool TVkChart::RedrawRequestPending() const { return FThread && FThread->Waiting(); }

void TVkChart::WakeRedraw() {
  if (FThread && (RebuildCount() != 0 || RepaintCount() != 0)) FThread->Wake();
}

bool TVkChart::SetupDrawContext(QPrinter& Printer, TDrawContext& c) {
  c.Surface = skPrinter;
  try {
    if (PrinterScale().RollMode)
      Printer.setPageOrientation(QPageLayout::Landscape);
    else if (PageOrientation == poPortrait)
      Printer.setPageOrientation(QPageLayout::Portrait);
    else if (PageOrientation == poLandscape)
      Printer.setPageOrientation(QPageLayout::Landscape);
    c.DpiX = Printer.logicalDpiX();
    c.DpiY = Printer.logicalDpiY();
    const QRect page = Printer.pageLayout().paintRectPixels(Printer.resolution());
    const QRect sheet = Printer.pageLayout().fullRectPixels(Printer.resolution());
    c.Width = page.width();
    c.Height = page.height();
    c.PhysWidth = sheet.width();
    c.PhysHeight = sheet.height();
    c.PhysOffsetX = page.left() - sheet.left();
    c.PhysOffsetY = page.top() - sheet.top();
    c.Colors = Printer.colorMode() == QPrinter::Color ? (1 << 24) : 2;
    c.Client = {0, 0, c.Width, c.Height};
    return c.DpiX > 0 && c.DpiY > 0;
  } catch (const std::exception& e) {
    WriteDebugText(std::string("SetupDrawContext: ") + e.what() + "\n");
    return false;
  }
}

bool TVkChart::CalcLayout(QPrinter& Printer, TDrawContext& Context) {
  if (!SetupDrawContext(Printer, Context)) return false;
  CalcPrinterLayout(Context);
  return true;
}

int TVkChart::SurfaceDpi() const { return FBackBitmap.isNull() ? 96 : FBackBitmap.logicalDpiY(); }

void TVkChart::WndProc(TGuiMessage& Message) {
  if (Message.Msg != WM_CHART_REDRAW) return;
  // Requests served before this one arrived (an update's end, a cycle run directly)
  // leave the picture current: nothing to draw again.
  if (RebuildCount() == 0 && RepaintCount() == 0 && !Updating() && FShown && !FPrinting)
    FCycleDone = true;
  else
    DoRedraw();
  Message.Result = 1;
  if (FThread) FThread->CycleDone();
}

int TVkChart::HeaderTextBottom() {
  // A header too low for its texts still keeps room for the trigger marker.
  const TRect& ax = Screen().TimeAxis;
  return std::clamp(FHeaderTextBottom, ax.Top, std::max(ax.Top, ax.Bottom - MmToPx(Screen().DpiY, 5)));
}

void TVkChart::DoRedraw() {
  // The requests wait for a later cycle; while printing the plots carry the page's axes.
  if (Updating() || !FShown || FPrinting) return;
  try {
    if (RebuildCount() != 0) {
      RebuildPlotLists();
      // Every rebuild may have changed what shapes a plot's picture.
      FPlotImages.clear();
      ForgetLabelsOfGoneSignals();
    }
  } catch (const std::exception& e) {
    WriteDebugText(std::string("RebuildPlotLists: ") + e.what() + "\n");
  }
  try {
    Relayout();
    const int textBottom = FHeaderTextBottom;
    RenderBackBitmap();
    if (textBottom != FHeaderTextBottom && FZeroMarker) FZeroMarker->UpdatePosition();
    update();
  } catch (const std::exception& e) {
    WriteDebugText(std::string("RenderBackBitmap: ") + e.what() + "\n");
  }
  ClearRequests();
  UpdateActions();
  ++FCyclesRun;
  FCycleDone = true;
}

bool TVkChart::ResetCycleDone() { return FCycleDone.exchange(false); }

TControlProps TVkChart::ControlProps() const {
  TControlProps p;
  const QWidget* parent = parentWidget();
  p.Align = "alNone";
  p.Color = clBtnFace;  // the window keeps the platform's own face colour
  p.Enabled = isEnabled();
  p.Left = x();
  p.Top = y();
  p.Width = width();
  p.Height = height();
  p.Hint = FromQ(toolTip());
  p.Name = FromQ(objectName());
  p.ShowHint = !toolTip().isEmpty();
  p.TabOrder = parent ? static_cast<int32_t>(parent->children().indexOf(const_cast<TVkChart*>(this))) : -1;
  p.TabStop = focusPolicy() & Qt::TabFocus;
  p.Visible = !isHidden();
  return p;
}

void TVkChart::DrawRubberBand(QPainter& Painter, const TRect& PlotRect) {
  const int l = PlotRect.Left + 2, t = PlotRect.Top + 2, r = PlotRect.Right - 3, b = PlotRect.Bottom - 3;
  Painter.save();
  Painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
  Painter.setPen(QPen(ToQColor(ColorRed), 0));
  // Four lines that do not share a pixel, so a second pass restores every one.
  Painter.drawLine(l, t, r - 1, t);
  Painter.drawLine(r, t, r, b - 1);
  Painter.drawLine(r, b, l + 1, b);
  Painter.drawLine(l, b, l, t + 1);
  Painter.restore();
  Painter.setBrush(ToQColor(ColorRed));
}

void TVkChart::LayoutScrollBars() {
  const TDrawContext& c = Screen();
  const int h = FTimeScroll->sizeHint().height();
  const int w = FAnalogScroll->sizeHint().width();
  FTimeScroll->setGeometry(0, height() - h, width() - w, h);
  FAnalogScroll->setGeometry(width() - w, c.Analog.Top, w, RectHeight(c.Analog));
  FBinaryScroll->setGeometry(width() - w, c.Binary.Top, w, std::max(0, RectHeight(c.Binary)));
}

void TVkChart::Relayout() {
  if (FBackBitmap.size() != size() && !size().isEmpty()) {
    FBackBitmap = QImage(size(), QImage::Format_RGB32);
    if (FBackBitmap.isNull()) return;  // no memory: the chart stays undrawn
    FBackBitmap.fill(Qt::white);
  }
  CalcLayout(width(), height(), SurfaceDpi(), FAnalogScroll->sizeHint().width(), FTimeScroll->sizeHint().height());
  // A title wider than the header takes further rows, and the header grows by them; a
  // low window shrinks it down to its time band and one row.
  int extra = 0, least = 0;
  if (!FBackBitmap.isNull()) {
    QPainter P(&FBackBitmap);
    P.setFont(FHeaderFont);
    TQtCanvas canvas(P);
    const int h = canvas.TextHeight("A");
    if (!Title().empty())
      extra = std::max(0, static_cast<int>(TitleRows(canvas, Screen().TimeAxis).size()) - 1) * (h + h / 4);
    least = TimeBandPx(canvas, Screen().DpiY) + h + h / 4;
  }
  if (extra != HeaderExtra() || least != HeaderLeast()) {
    SetHeaderExtra(extra);
    SetHeaderLeast(least);
    CalcLayout(width(), height(), SurfaceDpi(), FAnalogScroll->sizeHint().width(), FTimeScroll->sizeHint().height());
  }
  LayoutScrollBars();
  UpdateTimeScrollBar();
  UpdateAnalogScrollBar();
  UpdateBinaryScrollBar();
  // The markers stand where the new layout puts their times.
  TimeWindowChanged(false);
}

void TVkChart::ReturnFocusFrom(QScrollBar* Bar) {
  // Once a scroll is over the keys belong to the chart again.
  if (Bar->hasFocus() && !Bar->isSliderDown()) setFocus(Qt::OtherFocusReason);
}

void TVkChart::UpdatePlotsScrollBar(bool Analog) {
  QScrollBar* bar = Analog ? FAnalogScroll : FBinaryScroll;
  ReturnFocusFrom(bar);
  const std::vector<TPlot*>& list = Analog ? AnalogPlots() : BinaryPlots();
  const double total = Analog ? AnalogTotalHeight() : BinaryTotalHeight();
  const int first = Analog ? AnalogFirst : BinaryFirst;
  int pos = 0;
  if (!list.empty() && total > 0 && bar->maximum() != 0) {
    double before = Analog ? AnalogScrollMm : BinaryScrollMm;
    for (int i = 0; i < first && i < static_cast<int>(list.size()); ++i)
      if (list[i]->Visible()) before += GetTotalHeight(*list[i]);
    pos = static_cast<int>(std::clamp(RoundHalfEven(before / total * bar->maximum()), 0.0, double(bar->maximum())));
  }
  const QSignalBlocker block(bar);
  bar->setValue(pos);
}

void TVkChart::UpdateTimeScrollBar() {
  ReturnFocusFrom(FTimeScroll);
  const int max = FTimeScroll->maximum();
  int pos = 0;
  if (GetLengthSec() > 0 && WindowOffset() >= 0 && max != 0)
    pos = static_cast<int>(std::max(0.0, RoundHalfEven(std::min(1e9, WindowOffset() / 100 * max))));
  const QSignalBlocker block(FTimeScroll);
  FTimeScroll->setValue(pos);
}

void TVkChart::InvertSelection(QPainter& P) {
  const TDrawContext& c = Screen();
  if (!Selection.IsValid() || !(GetLengthSec() > 0)) return;
  if (Selection.SliceEnd() < c.WindowStart || Selection.SliceStart() > c.WindowEnd) return;
  const int left = std::max(c.TimeAxis.Left, PercentToX(TimeToPercent(Selection.SliceStart())));
  const int right = std::min(c.TimeAxis.Right, PercentToX(TimeToPercent(Selection.SliceEnd())));
  if (right <= left) return;
  P.save();
  P.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  P.fillRect(QRect(left, c.PlotsArea.Top, right - left, RectHeight(c.PlotsArea)), Qt::white);
  P.restore();
}

void TVkChart::TimeScrolled() {
  if (!FTimeScroll->hasFocus()) return;
  const int max = FTimeScroll->maximum();
  if (max == 0 || !(GetLengthSec() > 0)) return;
  SetTimeWindow(true, false, WindowSize(), 100.0 * FTimeScroll->value() / max);
}

void TVkChart::PlotsScrolled(bool Analog, int Position) {
  QScrollBar* bar = Analog ? FAnalogScroll : FBinaryScroll;
  if (!bar->hasFocus()) return;
  const double total = Analog ? AnalogTotalHeight() : BinaryTotalHeight();
  const bool empty = Analog ? AnalogPlots().empty() : BinaryPlots().empty();
  if (empty || !(total > 0) || bar->maximum() == 0) {
    const QSignalBlocker block(bar);
    bar->setValue(0);
    return;
  }
  (Analog ? AnalogFirst : BinaryFirst) = 0;
  (Analog ? AnalogScrollMm : BinaryScrollMm) = total * Position / bar->maximum();
  Analog ? NormalizeAnalogScroll() : NormalizeBinaryScroll();
  RequestRebuild();
}

void TVkChart::DrawEmptyArea(QPainter& P, const TRect& a) {
  if (RectWidth(a) <= 0 || RectHeight(a) <= 0) return;
  P.setPen(QPen(Qt::black, 0));
  P.setBrush(Qt::white);
  P.drawRect(a.Left, a.Top, RectWidth(a) - 1, RectHeight(a) - 1);
  const int w = RectWidth(a) / 2, h = RectHeight(a) / 2;
  const int l = a.Left + (RectWidth(a) - w) / 2, t = a.Top + (RectHeight(a) - h) / 2;
  P.drawRect(l, t, w - 1, h - 1);
  P.drawLine(l, t, l + w - 1, t + h - 1);
  P.drawLine(l, t + h - 1, l + w - 1, t);
}

void TVkChart::RenderBackBitmap() {
  if (FBackBitmap.isNull() || size().isEmpty()) return;
  TDrawContext& c = Screen();
  c.TextColumn = TextBoxVisible();
  QPainter P(&FBackBitmap);
  P.setRenderHint(QPainter::Antialiasing, false);
  P.setFont(font());
  P.fillRect(FBackBitmap.rect(), palette().color(QPalette::Window));
  FColumns.Clear();
  FColumnsLive = true;
  struct TEndColumns {
    TVkChart& C;
    ~TEndColumns() {
      C.FColumnsLive = false;
      C.FColumns.Clear();
    }
  } endColumns{*this};
  for (const TRect& r : {c.Header, c.Analog, c.Binary}) P.fillRect(ToQRect(r), Qt::white);
  for (int i = 0; i < Plots().Count(); ++i) Plots().GetPlot(i)->SetBounds(TRect{});
  DrawHeader(P, c);
  NormalizeAnalogScroll();
  NormalizeBinaryScroll();
  DrawPlotList(P, AnalogPlots(), c.Analog, AnalogFirst, AnalogScrollMm);
  DrawPlotList(P, BinaryPlots(), c.Binary, BinaryFirst, BinaryScrollMm);
  // The slice shows while it is being chosen for a zoom.
  if (EditMode() == gmZoomIn) InvertSelection(P);

  P.setPen(QPen(ToQColor(kAreaFrame), 0));
  P.setBrush(Qt::NoBrush);
  for (const TRect& r : {c.Analog, c.Binary})
    if (RectWidth(r) > 0 && RectHeight(r) > 0) P.drawRect(r.Left, r.Top, RectWidth(r) - 1, RectHeight(r) - 1);
}

std::vector<std::string> TVkChart::TitleRows(TChartCanvas& Canvas, const TRect& Axis, TSurfaceKind Surface) {
  // A longer title ends in "…" rather than taking the plots' room: on screen it takes
  // up to three rows, fewer where the window is so low (a small screen, a large scale)
  // that the plots would keep less than 20 mm.
  const int w = Canvas.TextWidth("A"), row = Canvas.TextHeight("A") * 5 / 4;
  int rows = 1;
  if (Surface == skScreen) {
    const TDrawContext& c = Screen();
    const int room = RectHeight(c.Work) - MmToPx(c.DpiY, AxisBoxHeight()) - MmToPx(c.DpiY, PlotsLeastMm);
    rows = std::clamp(1 + (row > 0 ? room / row : 0), 1, 3);
  }
  return WrapText(Canvas, Title(), RectWidth(Axis) - 2 * w, rows);
}

void TVkChart::DrawHeader(QPainter& P, const TDrawContext& c) {
  const TRect& ax = c.TimeAxis;
  if (RectHeight(ax) <= 0) return;
  P.setPen(QPen(Qt::black, 0));
  P.setBrush(Qt::white);
  P.drawRect(c.Header.Left, c.Header.Top, RectWidth(c.Header) - 1, RectHeight(c.Header) - 1);
  P.setFont(FHeaderFont);
  TQtCanvas canvas(P);
  const int h = canvas.TextHeight("A"), w = canvas.TextWidth("A"), row = h + h / 4;
  // Hidden signals are announced on screen, right of the title or the time lines on
  // the row with the most room, never over them; in a header cut short, after them.
  const std::string hidden = c.Surface == skScreen ? HiddenSignalsText() : std::string();
  const size_t fit = c.Surface == skScreen
                         ? static_cast<size_t>(std::max(0, (RectHeight(ax) - TimeBandPx(canvas, c.DpiY)) / row))
                         : SIZE_MAX;  // a page's header has its full height
  const THeaderRows plan =
      PlanHeaderRows(canvas, TitleRows(canvas, ax, c.Surface), HeaderTimeLines(), hidden, fit, RectWidth(ax) - 2 * w);
  int lineEnd = ax.Left;
  for (size_t i = 0; i < plan.Lines.size(); ++i) {
    canvas.TextRect(ax, ax.Left + w, ax.Top + static_cast<int>(i) * row, plan.Lines[i]);
    if (i >= plan.TitleCount) lineEnd = std::max(lineEnd, ax.Left + w + canvas.TextWidth(plan.Lines[i]));
  }
  const int firstLine = ax.Top + static_cast<int>(plan.TitleCount) * row;
  if (c.Surface == skScreen) FHeaderTextBottom = ax.Top + static_cast<int>(plan.Lines.size()) * row;
  if (!hidden.empty() && !plan.Folded) {
    const int titleEnd =
        plan.TitleCount == 0 || plan.Lines.front().empty() ? ax.Left : ax.Left + w + canvas.TextWidth(plan.Lines.front());
    const bool onTitle = plan.TitleCount > 0 && titleEnd <= lineEnd;
    const int room = ax.Right - w - (onTitle ? titleEnd : lineEnd) - 2 * w;
    const QString text = P.fontMetrics().elidedText(Q(hidden), Qt::ElideRight, std::max(0, room));
    P.setPen(QColor(0x80, 0, 0));
    P.drawText(ax.Right - w - P.fontMetrics().horizontalAdvance(text),
               (onTitle ? ax.Top : firstLine) + P.fontMetrics().ascent(), text);
    P.setPen(QPen(Qt::black, 0));
  }
  const int band = MmToPx(c.DpiY, 8), tick = MmToPx(c.DpiY, 2), bar = MmToPx(c.DpiY, 1);
  const TRect timeBand{ax.Left, ax.Bottom - band, ax.Right, ax.Bottom};
  const TRect tickBand{ax.Left, ax.Bottom - tick, ax.Right, ax.Bottom};
  const TRect colorBar{ax.Left, ax.Bottom - bar, ax.Right, ax.Bottom};
  const TRect labels{ax.Left, timeBand.Top, ax.Right, tickBand.Top};
  P.fillRect(ToQRect(colorBar), ToQColor(AxisColor()));
  P.setPen(QPen(Qt::black, 0));
  P.setBrush(Qt::NoBrush);
  P.drawRect(colorBar.Left, colorBar.Top, RectWidth(colorBar) - 1, RectHeight(colorBar) - 1);
  DrawTimeGrid(P, c, true, labels, tickBand);
  P.setPen(QPen(Qt::black, 0));
  P.setBrush(Qt::NoBrush);
  P.drawRect(ax.Left, ax.Top, RectWidth(ax) - 1, RectHeight(ax) - 1);
}

void TVkChart::DrawTimeGrid(QPainter& P, const TDrawContext& c, bool WithLabels, const TRect& LabelRect,
                            const TRect& TickRect) {
  const TTimeGrid& g = c.Grid;
  if (!g.Minor.Valid || !(GetLengthSec() > 0) || !(c.WindowEnd > c.WindowStart) || g.Minor.Count <= 0) return;
  const QColor axis = ToQColor(AxisColor());
  TQtCanvas canvas(P);
  if (c.Surface == skScreen && WithLabels) FZeroLabelBox = QRect();
  P.setFont(FHeaderFont);
  // Text is measured only where labels are written: a plot's grid has none.
  const int th = WithLabels ? canvas.TextHeight("Ij") : 0;
  const int lowerTop = LabelRect.Bottom - th, upperTop = lowerTop - 3 * th / 2;
  int rightLimit = LabelRect.Right;
  P.setPen(axis);
  if (WithLabels) {
    const std::string caption = "[" + g.Minor.UnitText + "]";
    const int cw = canvas.TextWidth(caption + " ");
    P.drawText(LabelRect.Right - cw, lowerTop + 2 + P.fontMetrics().ascent(), Q(caption));
    rightLimit -= cw + canvas.TextWidth(" ");
  }
  const int thin = std::max(1, MmToPx(c.DpiX, 0.1)), thick = std::max(2, MmToPx(c.DpiX, 0.15));
  // Solid ticks under the labels, dotted lines across a plot.
  const Qt::PenStyle style = WithLabels ? Qt::SolidLine : Qt::DotLine;
  const QPen minorPen(axis, thin <= 1 ? 0 : thin, style), majorPen(axis, thick, style);
  auto tick = [&](TChartTime t, bool major) -> int {
    int x = 0;
    if (!TimeToX(c.TimeAxis, true, x, c, t)) return INT32_MIN;
    P.setPen(major ? majorPen : minorPen);
    const int extra = major ? 1 : 0;
    P.drawLine(x, TickRect.Top - extra, x, TickRect.Bottom - 1 + extra);
    return x;
  };
  // Labels of a row keep a space between them: where the ticks stand closer than their
  // labels are wide (paper at a fine scale), a label that would touch the one before it
  // is left out.
  // At most three rows (dates, times of day, minor labels): each row's top and the right
  // end of its last label.
  struct TRowEnd {
    int Top = 0, End = 0;
    bool Used = false;
  };
  std::array<TRowEnd, 3> rowEnd{};
  const int space = WithLabels ? canvas.TextWidth(" ") : 0;
  auto centred = [&](int x, int top, const std::string& text, bool check) {
    const int w = canvas.TextWidth(text);
    if (check && x + w / 2 > rightLimit) return;
    // A major label at the right edge ends there: cut by the edge, "2000us" would read as
    // another value or unit. Any label at the left edge begins there rather than reaching
    // across the border into the signals' text column.
    const int left = std::max(check ? x - w / 2 : std::min(x - w / 2, LabelRect.Right - w), LabelRect.Left);
    auto row = std::find_if(rowEnd.begin(), rowEnd.end(), [&](const TRowEnd& r) { return !r.Used || r.Top == top; });
    if (row != rowEnd.end() && row->Used && left < row->End + space) return;
    if (row != rowEnd.end()) *row = {top, left + w, true};
    P.setPen(axis);
    P.drawText(left, top + P.fontMetrics().ascent(), Q(text));
  };
  if (TimeGridKind() == tsAbsolute) {
    DrawAbsoluteGrid(P, c, WithLabels, TickRect, upperTop, lowerTop, rightLimit, tick, centred);
    return;
  }
  const long double S = g.Minor.Step;
  const long double D = g.Major.Valid ? g.Major.Step : S;
  const TChartTime trig = GetZeroDateTime();
  int trigX = 0;
  const bool trigShown = TimeToX(c.TimeAxis, true, trigX, c, trig);
  const int n = D > S ? static_cast<int>(RoundHalfEven(static_cast<double>(D / S))) : 0;
  const int decimals = g.LabelDecimals < 0 ? 0 : g.LabelDecimals;
  char fmt[16];
  std::snprintf(fmt, sizeof fmt, "%%2.%df", decimals);
  TChartTime major = g.FirstMajor;
  // Every major a major step after the last (also for calendar units): the walk ends.
  for (int m = 0; m <= 1001 && major < c.WindowEnd; ++m, major += D / kSecPerDay) {
    const int x = tick(major, true);
    if (WithLabels && x != INT32_MIN) {
      const long double rel = (major - trig) * kSecPerDay;
      const std::string text = TimeGridKind() == tsRelative
                                   ? RelativeGridLabel(g.Minor.Unit, rel)
                                   : DateToStrByUnit(static_cast<TTimeUnit>(g.Minor.Unit), static_cast<double>(major));
      centred(x, upperTop, text, false);
      if (c.Surface == skScreen && TimeGridKind() == tsRelative && trigShown && std::abs(x - trigX) <= 1) {
        const int w = canvas.TextWidth(text);
        FZeroLabelBox = QRect(x - w / 2, upperTop, w, canvas.TextHeight(text));
      }
    }
    for (int d = 1; d < n; ++d) {
      const TChartTime t = major + d * S / kSecPerDay;
      if (t > c.WindowEnd) break;
      const int mx = tick(t, false);
      if (WithLabels && mx != INT32_MIN) {
        // Counted from the neighbouring major nearer to the zero time: negative before it.
        double steps = d;
        if (TimeGridKind() == tsRelative && t < trig) steps -= static_cast<double>(D / S);
        char buf[64];
        std::snprintf(buf, sizeof buf, fmt, steps * g.Minor.Multiplier / std::max(1, g.Minor.LabelDivisor));
        centred(mx, lowerTop, Trim(buf), true);
      }
    }
  }
}

void TVkChart::DrawAbsoluteGrid(QPainter& P, const TDrawContext& c, bool WithLabels, const TRect& TickRect, int UpperTop, int LowerTop,
                                int RightLimit, const std::function<int(TChartTime, bool)>& Tick,
                                const std::function<void(int, int, const std::string&, bool)>& Centred) {
  const TTimeGrid& g = c.Grid;
  const auto unit = static_cast<TTimeUnit>(g.Minor.Unit);
  const QFont normal = P.font();
  QFont bold = normal;
  bold.setBold(true);
  const int th = WithLabels ? QFontMetrics(normal, P.device()).height() : 0;
  bool labelled = false;
  for (const TGridMark& m : AbsoluteGridMarks(g, c.WindowEnd)) {
    const int x = Tick(m.Time, false);
    if (!WithLabels || x == INT32_MIN) continue;
    const double t = static_cast<double>(m.Time);
    if (m.Major) {
      P.setFont(bold);
      Centred(x, UpperTop, DateToStrByUnit(unit, t), false);
      const std::string time = TimeSpanToStr(unit, t);
      if (!time.empty()) Centred(x, UpperTop + th, time, false);
      P.setFont(normal);
      labelled = true;
      continue;
    }
    std::string text;
    if (g.Minor.Unit == guMonth) {
      // The month the mark stands on, by its short name.
      const int month = DecodeDateTime(t).Month;
      text = FromQ(QLocale::system().monthName(month, QLocale::ShortFormat));
    } else if (g.Minor.Unit == guUsec || g.Minor.Unit == guYear) {
      text = std::to_string(int64_t(m.Index) * g.Minor.Multiplier);
    } else {
      text = DurationToStr(unit, false, m.Index * static_cast<long double>(g.Minor.Step));
    }
    const int w = QFontMetrics(normal, P.device()).horizontalAdvance(Q(text));
    if (x + w / 2 > RightLimit) continue;
    Centred(x, LowerTop, text, true);
    labelled = true;
  }
  if (WithLabels && !labelled && g.FirstMajor > 0) {
    const double t = static_cast<double>(g.FirstMajor);
    const std::string text = DateToStrByUnit(unit, t) + " " + TimeSpanToStr(unit, t);
    P.drawText(TickRect.Left + QFontMetrics(normal, P.device()).horizontalAdvance(' '), UpperTop + P.fontMetrics().ascent(),
               Q(Trim(text)));
  }
}

std::vector<TVkChart::TValueLabel> TVkChart::ValueLabels(const QFontMetrics& Fm, TPlot& Plot, const TRect& Trace) {
  std::vector<TValueLabel> labels;
  const TValueAxis& a = Plot.Axis();
  const int th = Fm.height();
  if (RectHeight(Trace) < th || RectWidth(Trace) <= 0) return labels;
  // Clear of the trace's right edge (and of a frame drawn on it) by half a blank.
  const int right = Trace.Right - std::max(2, Fm.horizontalAdvance(' ') / 2) - 1;
  double mn = 0, mx = 1;
  Plot.GetValueRange(mn, mx);
  auto clear = [&](const TRect& b) {
    return std::none_of(labels.begin(), labels.end(), [&](const TValueLabel& l) {
      return b.Left <= l.Box.Right && l.Box.Left <= b.Right && b.Top <= l.Box.Bottom && l.Box.Top <= b.Bottom;
    });
  };
  int widest = 0;
  for (int i = 0; i < a.Count && i < kMaxAxisLines; ++i) {
    const double pct = a.Positions[i];
    const int y = Trace.Bottom - static_cast<int>(std::nearbyint((pct - Plot.Offset) / Plot.Size * RectHeight(Trace)));
    const double value = mn + (mx - mn) * pct / 100;
    TValueLabel l;
    l.Text = Trim(Plot.SignalCount() == 0 || a.ValueFormat.empty() ? FormatNumber("%g", value) : a.FormatValue(value));
    l.LineY = y;
    const int w = Fm.horizontalAdvance(Q(l.Text));
    // Centred on its line, but kept inside the trace: the plots above and below would
    // cut a label on the top or bottom line in half.
    const int top = std::max(Trace.Top, std::min(y - th / 2, Trace.Bottom - th));
    l.Box = {right - w, top, right, top + th};
    // A label that would run into one already placed is left out: the line keeps its grid.
    if (l.Box.Left < Trace.Left || !clear(l.Box)) continue;
    widest = std::max(widest, w);
    labels.push_back(std::move(l));
  }
  {
    TValueLabel u;
    u.Text = AddBrackets(a.UnitsText);
    u.Caption = true;
    const int w = Fm.horizontalAdvance(Q(u.Text)), blank = Fm.horizontalAdvance(' ');
    const int top = Trace.Top + Fm.boundingRect('h').height() / 2;
    u.Box = {right - widest - 3 * blank - w, top, right - widest - 3 * blank, top + th};
    u.LineY = top + th / 2;
    if (u.Box.Left >= Trace.Left && u.Box.Bottom <= Trace.Bottom && clear(u.Box)) labels.push_back(std::move(u));
  }
  return labels;
}

void TVkChart::DrawValueGrid(QPainter& P, const TDrawContext& c, TPlot& Plot, const TRect& Trace,
                             const std::vector<TValueLabel>& Labels) {
  if (!HasOption(DisplayOptions2(), voYGrids)) return;
  const TValueAxis& a = Plot.Axis();
  const int hw = std::max(2, P.fontMetrics().horizontalAdvance(' ') / 2);
  for (int i = 0; i < a.Count && i < kMaxAxisLines; ++i) {
    const int y = Trace.Bottom - static_cast<int>(std::nearbyint((a.Positions[i] - Plot.Offset) / Plot.Size * RectHeight(Trace)));
    // The line ends before the label that names it, and before the unit on its row.
    int end = Trace.Right - hw;
    for (const TValueLabel& l : Labels)
      if (l.Caption ? y >= l.Box.Top && y < l.Box.Bottom : l.LineY == y) end = std::min(end, l.Box.Left - hw);
    const bool major = i == a.ZeroIndex;
    QPen pen(Qt::black, major ? std::max(2, MmToPx(c.DpiX, MajorGridWidth)) : 0, major ? Qt::SolidLine : Qt::DotLine);
    P.setPen(pen);
    P.drawLine(Trace.Left, y, end, y);
  }
}

void TVkChart::DrawValueLabels(QPainter& P, TPlot& Plot, const TRect& Trace, const std::vector<TValueLabel>& Labels) {
  // Over the traces, each on the plot's own background (a value to the trace's edge), so
  // that no trace runs through one.
  const QColor back = ToQColor(Plot.Color);
  const int pad = std::max(1, P.fontMetrics().horizontalAdvance(' ') / 4);
  P.setPen(ToQColor(Plot.FirstPointSetColor()));
  for (const TValueLabel& l : Labels) {
    const int right = l.Caption ? l.Box.Right + pad : Trace.Right;
    P.fillRect(l.Box.Left - pad, l.Box.Top, right - l.Box.Left + pad, RectHeight(l.Box), back);
    P.drawText(l.Box.Left, l.Box.Top + P.fontMetrics().ascent(), Q(l.Text));
  }
}

void TVkChart::DrawPlotContents(QPainter& P, TPlot& Plot, const TRect& PlotRect) {
  DrawPlotContents(P, Screen(), Plot, PlotRect);
}

void TVkChart::DrawPlotContents(QPainter& P, const TDrawContext& c, TPlot& Plot, const TRect& PlotRect) {
  TRect trace, text;
  SplitPlotRect(c, trace, text, PlotRect);
  P.fillRect(ToQRect(PlotRect), ToQColor(Plot.Color));
  if (RectWidth(trace) <= 0 || RectHeight(trace) <= 0) return;
  if (HasOption(DisplayOptions2(), voXGrids)) DrawTimeGrid(P, c, false, trace, trace);
  if (!Plot.LayoutValid || !Plot.Axis().Valid) ComputeAxis(Plot, c.DpiY);
  const bool binaryPlot = Plot.GetKind() == pskBinary;
  P.setFont(font());
  const std::vector<TValueLabel> labels = binaryPlot ? std::vector<TValueLabel>{} : ValueLabels(P.fontMetrics(), Plot, trace);
  if (!binaryPlot) DrawValueGrid(P, c, Plot, trace, labels);
  double mn = 0, mx = 1;
  Plot.GetValueRange(mn, mx);
  TTraceFrame f;
  f.Trace = trace;
  f.WindowStart = c.WindowStart;
  f.WindowEnd = c.WindowEnd;
  f.Lower = mn + (mx - mn) * Plot.Offset / 100;
  f.Upper = mn + (mx - mn) * (Plot.Offset + Plot.Size) / 100;
  f.PenWidth = std::max(1, MmToPx(c.DpiX, PenWidth));
  f.HighWidth = std::max(5, MmToPx(c.DpiY, HighStatePenWidth));
  f.LowWidth = std::max(1, MmToPx(c.DpiY, LowStatePenWidth));
  f.Options = DisplayOptions2();
  f.ChartDrawMode = DefaultDrawMode();
  f.UseEnvelopes = UseEnvelopes;
  f.Columns = FColumnsLive ? &FColumns : nullptr;
  P.save();
  P.setClipRect(ToQRect(trace), Qt::IntersectClip);
  TQtCanvas canvas(P);
  const int bandH = MmToPx(c.DpiY, BinaryBandHeight());
  int bandBottom = trace.Bottom;
  for (int i = 0; i < Plot.SignalCount(); ++i) {
    TSignal& s = *Plot.GetSignal(i);
    P.setBrush(Qt::NoBrush);
    if (s.GetKind() == pskBinary) {
      const TRect band{trace.Left, bandBottom - bandH, trace.Right, bandBottom};
      TTraceFrame bf = f;
      bf.Trace = band;
      DrawBinarySignal(canvas, s, bf, band);
      bandBottom -= bandH;
    } else if (s.GetKind() == pskAnalog) {
      DrawAnalogSignal(canvas, s, f);
    }
  }
  P.restore();
  DrawValueLabels(P, Plot, trace, labels);
  DrawSignalLabels(P, c, text, trace, Plot);
  if (HasOption(DisplayOptions2(), voFrames)) {
    P.setPen(QPen(Qt::black, 0));
    P.setBrush(Qt::NoBrush);
    P.drawRect(PlotRect.Left, PlotRect.Top, RectWidth(PlotRect) - 1, RectHeight(PlotRect) - 1);
  }
}

void TVkChart::PaintPlot(QPainter& P, TPlot& Plot, const TRect& Rect, const TRect& Area) {
  const TDrawContext& c = Screen();
  const bool fits = Rect.Top >= Area.Top && Rect.Bottom <= Area.Bottom;
  if (!CashingEnabled || !fits) {
    // A plot larger than its area is drawn clipped, without an image of its full height.
    P.save();
    P.setClipRect(ToQRect(Area));
    DrawPlotContents(P, Plot, Rect);
    ++FPlotsDrawn;
    DrawMeasureBoxes(P, c, Rect, Plot);
    P.restore();
    return;
  }
  QImage& img = FPlotImages[&Plot];
  const QSize want(RectWidth(Rect), RectHeight(Rect));
  TPlotDrawing& drawn = Plot.Drawing();
  const bool current = drawn.ImageValid && img.size() == want && drawn.CacheStart == c.WindowStart &&
                       drawn.CacheEnd == c.WindowEnd;
  if (!current) {
    drawn.ImageValid = false;
    // The image of the step before serves again where its size stays: every pixel is
    // painted anew, and a step allocates no image per plot.
    if (img.size() != want || img.format() != QImage::Format_RGB32) img = QImage(want, QImage::Format_RGB32);
    if (img.isNull()) return;  // no memory: the plot stays undrawn
    img.setDotsPerMeterX(FBackBitmap.dotsPerMeterX());
    img.setDotsPerMeterY(FBackBitmap.dotsPerMeterY());
    QPainter ip(&img);
    ip.setFont(font());
    ip.translate(-Rect.Left, -Rect.Top);
    DrawPlotContents(ip, Plot, Rect);
    ++FPlotsDrawn;
    drawn.CacheStart = c.WindowStart;
    drawn.CacheEnd = c.WindowEnd;
    drawn.ImageValid = true;
  }
  P.drawImage(Rect.Left, Rect.Top, img);
  DrawMeasureBoxes(P, c, Rect, Plot);
}

void TVkChart::DrawPlotList(QPainter& P, const std::vector<TPlot*>& List, const TRect& Area, int First,
                            double ScrollMm) {
  if (RectHeight(Area) <= 0 || RectWidth(Area) <= 0) return;
  if (List.empty()) {
    DrawEmptyArea(P, Area);
    return;
  }
  const TDrawContext& c = Screen();
  const int sep = static_cast<int>(MmToPixels(c.DpiY, PlotSeparatorH()));
  int top = Area.Top - MmToPx(c.DpiY, ScrollMm);
  P.save();
  P.setClipRect(ToQRect(Area));
  for (size_t i = static_cast<size_t>(std::max(0, First)); i < List.size(); ++i) {
    TPlot& plot = *List[i];
    if (!plot.Visible()) continue;
    const int h = TotalHeightPixels(plot, c.DpiY);
    plot.SetBounds({Area.Left, top, Area.Right, top + h});
    try {
      PaintPlot(P, plot, plot.Bounds(), Area);
    } catch (const std::exception& e) {
      WriteDebugText(std::string(e.what()) + "\n");  // one failing plot does not stop the others
    }
    if (plot.Selected) DrawRubberBand(P, plot.Bounds());
    if (plot.Bounds().Bottom >= Area.Bottom) break;
    top += h + sep;
  }
  P.restore();
  // An area whose plots are all hidden says so where the traces would be.
  if (std::none_of(List.begin(), List.end(), [](const TPlot* p) { return p->Visible(); })) {
    const std::string hidden = HiddenSignalsText();
    P.setPen(QColor(0x80, 0, 0));
    P.setFont(FHeaderFont);
    P.drawText(ToQRect(Area), Qt::AlignCenter | Qt::TextWordWrap, Q(hidden));
  }
}

void TVkChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (FBackBitmap.isNull()) {
    painter.fillRect(rect(), palette().color(QPalette::Window));
    return;
  }
  painter.drawImage(0, 0, FBackBitmap);
  painter.setFont(font());
  FModes->Root().Paint(painter);
  if (Updating()) return;
  // The marker lines and time boxes by the edit mode: always while measuring, in the
  // grab and zoom modes only when the measurements are kept visible.
  const TGraphMode mode = EditMode();
  if (mode == gmMeasure || (KeepMeasuresVisible && (mode == gmHandGrab || mode == gmZoomIn || mode == gmZoomOut))) {
    const TDrawContext& c = Screen();
    TRect extent = c.Work;
    extent.Top = std::max(extent.Top, HeaderTextBottom());
    DrawMarkers(painter, c, c.WindowStart, c.WindowEnd, extent, c.TimeAxis);
  }
  for (int i = FMarkers->Count() - 1; i >= 0; --i)
    if (FMarkers->Items(i)->Shown() && FMarkers->Items(i)->Placed()) FMarkers->Items(i)->DrawMarker(painter);
  if (FZeroMarker->Shown()) FZeroMarker->DrawMarker(painter);
}

void TVkChart::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  Relayout();
  RequestRebuild();
}

void TVkChart::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  if (FShown) return;
  FShown = true;
  Relayout();
  if (EditMode() == gmNone) SetEditMode(gmMeasure);
  FModes->SetModeByKind(EditMode(), true);
  TranslateTexts();
  RequestRebuild();
}

void TVkChart::keyPressEvent(QKeyEvent* Event) {
  if (HandleKey(Event->keyCombination())) return;
  Event->accept();
}

namespace {

// Key is the Alt key of a menu of the menu bar of W's window.
bool IsMenuBarKey(const QWidget& W, QKeyCombination Key) {
  if (!(Key.keyboardModifiers() & Qt::AltModifier)) return false;
  const QKeySequence pressed(QKeyCombination(Key.keyboardModifiers() & ~Qt::KeypadModifier, Key.key()));
  for (const QMenuBar* bar : W.window()->findChildren<QMenuBar*>())
    for (const QAction* a : bar->actions())
      if (a->isVisible() && !a->text().isEmpty() && QKeySequence::mnemonic(a->text()) == pressed) return true;
  return false;
}

}  // namespace

namespace {

// What the user does with the chart itself: the picture it changes is wanted at once.
// A moving mouse (the measure's cursor, a drag) is drawn at the poll's pace.
bool IsUserInput(QEvent::Type Type) {
  switch (Type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool TVkChart::event(QEvent* Event) {
  // Whatever the event's handling returns, the change it requested wakes the thread then.
  struct TWakeAfter {
    TVkChart* Chart;
    ~TWakeAfter() {
      if (Chart) Chart->WakeRedraw();
    }
  } wake{IsUserInput(Event->type()) ? this : nullptr};
  // The chart's own keys win over the shortcuts of the windows around it (Ctrl+P prints
  // the chart, not the window); the help key stays the window's, and so does a letter of
  // the window's menu bar, which opens its menu whatever has the focus.
  if (Event->type() == QEvent::ShortcutOverride) {
    auto* k = static_cast<QKeyEvent*>(Event);
    if (k->key() != Qt::Key_F1 && !IsMenuBarKey(*this, k->keyCombination()) && KeyAction(k->keyCombination())) {
      Event->accept();
      return true;
    }
  }
  if (Event->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(Event);
    // Tab and Shift+Tab go on to the next control, as everywhere (the widget's own
    // handling); Ctrl+Tab and Ctrl+Shift+Tab too, as they leave a text editor.
    if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && (k->modifiers() & Qt::ControlModifier)) {
      focusNextPrevChild(k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier));
      return true;
    }
    // Shift+F10 opens the context menu, as the menu key does.
    if (IsContextMenuKey(*k)) {
      SendKeyboardContextMenu(*this);
      return true;
    }
  }
  // A larger font makes the binary rows taller: their labels take a line each.
  if (Event->type() == QEvent::FontChange) {
    FollowFont();
    FLabelLayouts.clear();
    RebuildPlotLists();
  }
  // A dark palette gets light pictures; the labels' system colours change with it.
  if (Event->type() == QEvent::PaletteChange) FLabelLayouts.clear();
  if (Event->type() == QEvent::PaletteChange && !FActions.empty()) InkImages();
  return QWidget::event(Event);
}

void TVkChart::FollowFont() {
  // A label's line with a pixel of air above and below, at the screen's resolution.
  LabelLineHeight = (QFontMetrics(font()).height() + 2) * 25.4 / std::max(1, logicalDpiY());
}

void TVkChart::AfterEndUpdate() {
  // The back buffer is current when a batch ends; the screen follows with the next cycle.
  // A hidden chart draws nothing: its first cycle after showing renders.
  if (!isVisible()) return;
  // The batch may have changed anything a plot's picture shows.
  FPlotImages.clear();
  ForgetLabelsOfGoneSignals();
  Relayout();
  RenderBackBitmap();
  update();
  // This picture serves every request so far: the next cycle repaints from it and its
  // plot pictures instead of rebuilding and drawing every plot a second time.
  ClearRequests();
  RequestRepaint();
}

void TVkChart::ControlChanged() { update(); }

void TVkChart::ForgetLabelsOfGoneSignals() {
  // A label's layout is kept by what it shows, so that one kept stays right; only the
  // layouts of signals no longer drawn go.
  std::set<const TSignal*> live;
  for (int i = 0; i < Plots().Count(); ++i) {
    TPlot* p = Plots().GetPlot(i);
    for (int k = 0; k < p->SignalCount(); ++k) live.insert(p->GetSignal(k));
  }
  std::erase_if(FLabelLayouts, [&](const auto& e) { return !live.count(e.first); });
}

}  // namespace corvanta
