/*
 * Draws series of bars over harmonic orders and hands the same picture to the screen, files and
 * the printer. The setters only store state and ask for a repaint; the drawing is done by Render,
 * which paintEvent, the image, the SVG and the print paths share. Render takes its layout from
 * PlotRect, its value ranges from the zoom or from the shown series, and the place of a bar within
 * its order from BarX. FSeries and FActive run in parallel, one flag per series, so they must be
 * replaced together.
 */
#include "HarmonChart.h"

#include <QBuffer>
#include <QFontInfo>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QSvgGenerator>
#include <algorithm>
#include <cmath>

#include "GuiConvert.h"
#include "SafeFile.h"
#include "Wykres.h"

namespace corvanta {

namespace {

constexpr int kDepth = 10;  // of the bars and the walls in the 3D look
constexpr int kLegendSwatch = 12;
const QSize kPictureSize(1000, 700);

// A round step of the value axis that gives about five lines.
double AxisStep(double span) {
  // The span must be above 0, since the logarithm of 0 gives no usable step; FullAxes and
  // ZoomToBeginning both keep it so. A span of 110 gives raw 22 and mag 10, so 50 is chosen and
  // the lines fall at 0, 50 and 100.
  const double raw = span / 5;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  for (double f : {1.0, 2.0, 5.0})
    if (raw <= f * mag) return f * mag;
  // Reached when raw lies above 5 * mag: a span of 40 gives raw 8 and mag 1, hence a step of 10.
  return 10 * mag;
}

QString Number(double v) { return QLocale().toString(v, 'g', 4); }

}  // namespace

THarmonChart::THarmonChart(QWidget* parent) : QWidget(parent) {
  setMinimumSize(300, 200);
  setAutoFillBackground(false);
}

void THarmonChart::SetSeries(std::vector<THarmSeries> series) {
  FSeries = std::move(series);
  // New series all start shown, and the flags get the same length as FSeries, which the loops
  // below rely on when they index both.
  FActive.assign(FSeries.size(), true);
  // A zoom rectangle holds values of the old data, so it is dropped with them.
  FZoomed = false;
  update();
}

void THarmonChart::SetSeriesActive(int i, bool active) {
  // An index outside the list is ignored, without a repaint.
  if (i < 0 || i >= int(FActive.size())) return;
  FActive[i] = active;
  update();
}

bool THarmonChart::SeriesActive(int i) const { return i >= 0 && i < int(FActive.size()) && FActive[i]; }

void THarmonChart::SetTitle(const QStringList& lines) {
  FTitle = lines;
  update();
}

void THarmonChart::SetView3D(bool on) {
  F3D = on;
  update();
}

void THarmonChart::SetMarks(bool on) {
  FMarks = on;
  update();
}

void THarmonChart::SetBarWidthPercent(int percent) {
  // At 100 the bars of neighbouring orders touch; 1 is the floor, so a group keeps some width.
  FBarWidth = std::clamp(percent, 1, 100);
  update();
}

int THarmonChart::ActiveCount() const { return int(std::count(FActive.begin(), FActive.end(), true)); }

// The range over the shown series only, so hiding a tall one rescales the chart. Half an order is
// added on both sides to make room for the outer bars, and a tenth above the highest value: orders
// up to 40 with a maximum of 100 give -0.5 to 40.5 and 0 to 110. Values that are not finite are
// passed over, and with nothing above 0 the axis runs from 0 to 1.
THarmonChart::TAxes THarmonChart::FullAxes() const {
  int maxOrder = 1;
  double maxValue = 0;
  for (size_t i = 0; i < FSeries.size(); ++i) {
    if (!FActive[i]) continue;
    for (const THarmBar& b : FSeries[i].Bars) {
      maxOrder = std::max(maxOrder, b.Order);
      if (std::isfinite(b.Value)) maxValue = std::max(maxValue, b.Value);
    }
  }
  return {-0.5, maxOrder + 0.5, 0, maxValue > 0 ? maxValue * 1.1 : 1};
}

QRect THarmonChart::TitleArea(const QRect& area) const {
  const int lineHeight = fontMetrics().height();
  return QRect(area.left(), area.top() + 4, area.width(), lineHeight * int(FTitle.size()) + 4);
}

// Leaves room for the title above, the value labels on the left, the order labels below and the
// legend on the right. The legend's width is measured over hidden series too, so the plot does not
// change its size when a series is switched off. The result is at least about 10 pixels each way,
// however small the picture, so divisions by its width and height hold.
QRect THarmonChart::PlotRect(const QSize& size) const {
  const QRect area(QPoint(0, 0), size);
  const QFontMetrics fm = fontMetrics();
  int legend = 0;
  for (const THarmSeries& s : FSeries) legend = std::max(legend, fm.horizontalAdvance(ToQ(s.Title)));
  if (!FSeries.empty()) legend += kLegendSwatch + 24;
  const int depth = F3D ? kDepth : 0;
  const int top = TitleArea(area).bottom() + 10 + depth;
  const int left = fm.horizontalAdvance("0000.000") + 12;
  const int right = area.right() - legend - 10 - depth;
  const int bottom = area.bottom() - fm.height() - 12;
  return QRect(QPoint(left, top), QPoint(std::max(left + 10, right), std::max(top + 10, bottom)));
}

// Centre of a bar on the order axis: the shown series share the group's width, which is centred on
// the order. With a width of 70 percent and two shown series each bar is 0.35 wide, and at order 3
// they are centred at 2.825 and 3.175.
double THarmonChart::BarX(int slot, int activeIndex, int activeCount) const {
  const double group = FBarWidth / 100.0;
  const double w = group / std::max(activeCount, 1);
  return slot - group / 2 + (activeIndex + 0.5) * w;
}

QPointF THarmonChart::BarTop(int series, int bar, const QSize& size) const {
  const QRect plot = PlotRect(size);
  const TAxes ax = Axes();
  int activeIndex = 0;
  for (int i = 0; i < series; ++i) activeIndex += FActive[i] ? 1 : 0;
  const THarmBar& b = FSeries.at(series).Bars.at(bar);
  const double x = BarX(b.Order, activeIndex, ActiveCount());
  // The same mapping as px and py in Render for a picture that starts at 0,0; a change to one must
  // be made in the other.
  return {plot.left() + (x - ax.X0) / (ax.X1 - ax.X0) * plot.width(),
          plot.bottom() - (b.Value - ax.Y0) / (ax.Y1 - ax.Y0) * plot.height()};
}

void THarmonChart::ZoomToBeginning() {
  const QRect plot = PlotRect(size());
  const TAxes ax = Axes();
  auto xAt = [&](int px) { return ax.X0 + double(px - plot.left()) / plot.width() * (ax.X1 - ax.X0); };
  auto yAt = [&](int py) { return ax.Y0 + double(plot.bottom() - py) / plot.height() * (ax.Y1 - ax.Y0); };
  // Half of the right edge's coordinate, not of the plot's width: a plot from 70 to 669 is zoomed
  // to pixels 70 to 334. The limits here and for top keep at least one pixel, so that neither axis
  // gets an empty range.
  const int right = std::max(plot.right() / 2, plot.left() + 1);
  const int top = std::min(plot.bottom() * 9 / 10, plot.bottom() - 1);
  // The pixels are turned into values with the axes now in force, so a second call zooms further
  // into the first zoom.
  FZoom = {xAt(plot.left()), xAt(right), yAt(plot.bottom()), yAt(top)};
  FZoomed = true;
  update();
}

void THarmonChart::UndoZoom() {
  FZoomed = false;
  update();
}

void THarmonChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Render(p, rect());
}

void THarmonChart::Render(QPainter& p, const QRect& area) const {
  // Paired with restore at the end, so the caller's painter gets back its font, pen, clip and
  // hints.
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  p.fillRect(area, Qt::white);
  // A font in pixels, so files and the printer get the proportions of the screen.
  QFont f = font();
  f.setPixelSize(QFontInfo(font()).pixelSize());
  p.setFont(f);
  // The widget's metrics, as in PlotRect and TitleArea, not the painter's, so the layout does not
  // depend on the resolution of the device painted on.
  const QFontMetrics fm = fontMetrics();
  p.setPen(Qt::black);
  p.drawText(TitleArea(area), Qt::AlignHCenter | Qt::AlignTop, FTitle.join('\n'));

  const QRect plot = PlotRect(area.size()).translated(area.topLeft());
  const TAxes ax = Axes();
  const int depth = F3D ? kDepth : 0;
  auto px = [&](double x) { return plot.left() + (x - ax.X0) / (ax.X1 - ax.X0) * plot.width(); };
  auto py = [&](double y) { return plot.bottom() - (y - ax.Y0) / (ax.Y1 - ax.Y0) * plot.height(); };

  // Walls: the back wall behind the plot and, in 3D, the floor.
  const QColor wall(0xF0, 0xF0, 0xF0);
  p.fillRect(plot.translated(depth, -depth), wall);
  if (depth) {
    QPolygonF floor({QPointF(plot.left(), plot.bottom()), QPointF(plot.right(), plot.bottom()),
                     QPointF(plot.right() + depth, plot.bottom() - depth),
                     QPointF(plot.left() + depth, plot.bottom() - depth)});
    p.setBrush(QColor(0xDC, 0xDC, 0xDC));
    p.setPen(Qt::gray);
    p.drawPolygon(floor);
  }

  // Value axis with its grid.
  const double step = AxisStep(ax.Y1 - ax.Y0);
  p.setPen(QColor(0xC0, 0xC0, 0xC0));
  // Starts at the first multiple of step within the view. The small tolerance keeps the topmost
  // line when repeated adding has carried y slightly past Y1.
  for (double y = std::ceil(ax.Y0 / step) * step; y <= ax.Y1 + step * 1e-9; y += step) {
    const double yy = py(y);
    p.setPen(QColor(0xC0, 0xC0, 0xC0));
    // The line lies on the back wall, hence the shift by depth; its label keeps the height at the
    // front, where the bars stand.
    p.drawLine(QPointF(plot.left() + depth, yy - depth), QPointF(plot.right() + depth, yy - depth));
    p.setPen(Qt::black);
    p.drawText(QRectF(area.left(), yy - fm.height() / 2.0, plot.left() - area.left() - 6, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, Number(y));
  }
  // Order axis: one label per harmonic in view.
  p.setPen(Qt::black);
  const int first = int(std::ceil(ax.X0)), last = int(std::floor(ax.X1));
  // Labels are thinned out when they would run into each other: 41 orders at 25 pixels each on a
  // plot of 600 need 1025 / 600, rounded up to 2, so every second order is labelled.
  const int every = std::max(1, int(std::ceil((last - first + 1) * fm.horizontalAdvance("000") / double(plot.width()))));
  for (int k = first; k <= last; k += every)
    p.drawText(QRectF(px(k) - 20, plot.bottom() + 4, 40, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
               QString::number(k));
  p.drawLine(plot.bottomLeft(), plot.bottomRight());
  p.drawLine(plot.bottomLeft(), plot.topLeft());

  // Bars, side by side within each order; marks above them.
  p.setClipRect(plot.adjusted(0, -depth, depth, 0));
  const int active = ActiveCount();
  // Must equal the bar width BarX uses, or the bars would overlap or leave gaps.
  const double barW = FBarWidth / 100.0 / std::max(active, 1);
  int activeIndex = 0;
  for (size_t i = 0; i < FSeries.size(); ++i) {
    if (!FActive[i]) continue;
    const QColor c = ToQColor(int32_t(FSeries[i].Color));
    for (const THarmBar& b : FSeries[i].Bars) {
      const double x = BarX(b.Order, activeIndex, active);
      const double l = px(x - barW / 2), r = px(x + barW / 2);
      const double top = py(b.Value), bottom = py(std::max(ax.Y0, 0.0));
      // The corners are sorted so that a value below the base still gives a proper rectangle, and
      // the width is at least one pixel so that thin bars do not vanish.
      const QRectF front(QPointF(l, std::min(top, bottom)), QPointF(std::max(r, l + 1), std::max(top, bottom)));
      p.setPen(c.darker(150));
      if (depth) {
        // Bars are half as deep as the walls, 5 pixels against 10, with a lighter top and a darker
        // side.
        const int d = std::max(2, depth / 2);
        p.setBrush(c.lighter(130));
        p.drawPolygon(QPolygonF({front.topLeft(), front.topRight(), front.topRight() + QPointF(d, -d),
                                 front.topLeft() + QPointF(d, -d)}));
        p.setBrush(c.darker(130));
        p.drawPolygon(QPolygonF({front.topRight(), front.bottomRight(), front.bottomRight() + QPointF(d, -d),
                                 front.topRight() + QPointF(d, -d)}));
      }
      p.setBrush(c);
      p.drawRect(front);
    }
    // Counts shown series only, so a hidden one leaves no gap in the group.
    ++activeIndex;
  }
  // A second pass, after the last bar, so that no bar covers a mark.
  if (FMarks) {
    activeIndex = 0;
    p.setPen(Qt::black);
    // Without a brush drawRect only outlines the box and leaves the fill below it.
    p.setBrush(Qt::NoBrush);
    for (size_t i = 0; i < FSeries.size(); ++i) {
      if (!FActive[i]) continue;
      for (const THarmBar& b : FSeries[i].Bars) {
        const QString t = Number(b.Value);
        const double x = px(BarX(b.Order, activeIndex, active));
        // Centred over the bar and raised by depth as well, so the mark clears the bar's top face.
        const QRectF box(x - fm.horizontalAdvance(t) / 2.0 - 2, py(b.Value) - depth - fm.height() - 4,
                         fm.horizontalAdvance(t) + 4, fm.height());
        p.fillRect(box, QColor(0xFF, 0xFF, 0xE1));
        p.drawRect(box);
        p.drawText(box, Qt::AlignCenter, t);
      }
      ++activeIndex;
    }
  }
  // The legend lies to the right of the clipped area and would not appear otherwise.
  p.setClipping(false);

  // Legend: the series on the chart.
  int ly = plot.top();
  // Fits the width PlotRect set aside: the longest title ends about 12 pixels before the picture's
  // edge, unless the plot is at its smallest size.
  const int lx = plot.right() + depth + 16;
  for (size_t i = 0; i < FSeries.size(); ++i) {
    if (!FActive[i]) continue;
    p.setPen(Qt::black);
    p.setBrush(ToQColor(int32_t(FSeries[i].Color)));
    p.drawRect(lx, ly + (fm.height() - kLegendSwatch) / 2, kLegendSwatch, kLegendSwatch);
    // The text is placed by its baseline, hence the ascent.
    p.drawText(lx + kLegendSwatch + 6, ly + fm.ascent(), ToQ(FSeries[i].Title));
    ly += fm.height() + 4;
  }
  p.restore();
}

QImage THarmonChart::ToImage() const {
  // A widget without a size still gives a picture, at the default size.
  QImage img(size().isEmpty() ? kPictureSize : size(), QImage::Format_RGB32);
  QPainter p(&img);
  Render(p, img.rect());
  return img;
}

namespace {

// Exports go where the user says, also into a shared data folder: through WriteFileSafely.
bool PutExport(const QString& fileName, const QByteArray& data) {
  // Failures arrive as exceptions and leave as false, the form in which the save methods report
  // them.
  try {
    WriteFileSafely(FromQ(fileName), std::string_view(data.constData(), static_cast<size_t>(data.size())));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

bool THarmonChart::SaveBitmap(const QString& fileName) const {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  // The picture is encoded in memory first, so when that fails the target file is not touched.
  return ToImage().save(&buffer, "BMP") && PutExport(fileName, data);
}

QByteArray THarmonChart::SvgData() const {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  const QSize sz = size().isEmpty() ? kPictureSize : size();
  QSvgGenerator gen;
  gen.setOutputDevice(&buffer);
  gen.setSize(sz);
  gen.setViewBox(QRect(QPoint(0, 0), sz));
  // value(0) gives an empty title when there are no lines, where indexing would not be allowed.
  gen.setTitle(FTitle.value(0));
  QPainter p(&gen);
  Render(p, QRect(QPoint(0, 0), sz));
  // The generator completes the document when painting ends, so this must come before data is
  // returned.
  p.end();
  return data;
}

bool THarmonChart::SaveSvg(const QString& fileName) const {
  return PutExport(fileName, SvgData());
}

bool THarmonChart::PrintPdf(const QString& fileName) const {
  QPrinter printer(QPrinter::HighResolution);
  return PrintPdfSafely(printer, fileName, [&] { return Print(printer); });
}

bool THarmonChart::Print(QPrinter& printer) const {
  // Set before painting begins, so that the first page already has this orientation.
  printer.setPageOrientation(QPageLayout::Landscape);
  QPainter p;
  if (!p.begin(&printer)) return false;
  // Painted at screen size and scaled to the page, so text keeps its proportions.
  const QSize sz = size().isEmpty() ? kPictureSize : size();
  // Only the size of the printable area matters, as the painter's origin is already at its corner;
  // so the rectangle is moved to 0,0.
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution()).translated(
      -printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
  // The smaller ratio keeps the shape and fits both ways: 1000 by 700 on a page of 4000 by 2000 is
  // scaled by about 2.86, limited by the height.
  const double scale = std::min(page.width() / double(sz.width()), page.height() / double(sz.height()));
  p.scale(scale, scale);
  Render(p, QRect(QPoint(0, 0), sz));
  return p.end();
}

}  // namespace corvanta
