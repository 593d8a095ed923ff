#include "QtCanvas.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPaintDevice>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

#include "GuiConvert.h"

namespace corvanta {

namespace {
QString ToQ(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QRect ToQ(const TRect& r) { return ToQRect(r); }
}  // namespace

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

int TQtCanvas::TextWidth(std::string_view Text) {
  return FPainter.fontMetrics().horizontalAdvance(ToQ(Text));
}

int TQtCanvas::TextHeight(std::string_view Text) {
  return FPainter.fontMetrics().boundingRect(ToQ(Text)).height();
}

void TQtCanvas::TextRect(const TRect& Clip, int X, int Y, std::string_view Text) {
  FPainter.save();
  FPainter.setClipRect(ToQ(Clip), Qt::IntersectClip);
  FPainter.drawText(X, Y + FPainter.fontMetrics().ascent(), ToQ(Text));
  FPainter.restore();
}

void TQtCanvas::Line(TPoint From, TPoint To) {
  FPainter.drawLine(From.X, From.Y, To.X, To.Y);
  // Qt may leave out a line's last pixel; both ends belong to the line here.
  if (FPainter.pen().widthF() <= 1) FPainter.drawPoint(To.X, To.Y);
}

namespace {

// Where pixels of one opaque colour can be written into the image's memory: an image of
// 32-bit pixels painted over plainly, moved by whole pixels only (Dx, Dy) and clipped to
// one rectangle at most. Bounds gets that rectangle in the image.
QImage* DirectImage(QPainter& p, const QColor& Colour, int& Dx, int& Dy, QRect& Bounds) {
  if (!p.device() || p.device()->devType() != QInternal::Image) return nullptr;
  auto* img = static_cast<QImage*>(p.device());
  if (img->format() != QImage::Format_RGB32 && img->format() != QImage::Format_ARGB32_Premultiplied) return nullptr;
  if (Colour.alpha() != 255 || p.opacity() != 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver ||
      p.viewTransformEnabled())
    return nullptr;
  const QTransform t = p.transform();
  if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy()) ||
      std::abs(t.dx()) >= (1 << 24) || std::abs(t.dy()) >= (1 << 24))
    return nullptr;
  Dx = static_cast<int>(t.dx());
  Dy = static_cast<int>(t.dy());
  Bounds = img->rect();
  if (p.hasClipping()) {
    const QRegion clip = p.clipRegion().translated(Dx, Dy);
    if (clip.rectCount() > 1) return nullptr;
    Bounds &= clip.boundingRect();
  }
  return img;
}

// A thin, solid pen of such a colour.
QImage* StrokeImage(QPainter& p, QRect& Bounds) {
  const QPen& pen = p.pen();
  if (pen.brush().style() != Qt::SolidPattern) return nullptr;
  int dx = 0, dy = 0;
  return DirectImage(p, pen.color(), dx, dy, Bounds);
}

// Rows Y0..Y1 of column X, within Bounds.
void WriteStroke(QImage& img, const QRect& Bounds, int X, int Y0, int Y1, QRgb Pixel) {
  if (X < Bounds.left() || X > Bounds.right()) return;
  Y0 = std::max(Y0, Bounds.top());
  Y1 = std::min(Y1, Bounds.bottom());
  if (Y0 > Y1) return;
  const qsizetype stride = img.bytesPerLine() / 4;
  QRgb* px = reinterpret_cast<QRgb*>(img.bits()) + Y0 * stride + X;
  for (int y = Y0; y <= Y1; ++y, px += stride) *px = Pixel;
}

}  // namespace

void TQtCanvas::Lines(const TPoint* Points, size_t Count) {
  if (Count == 0) return;
  QVarLengthArray<QLine, 1024> lines;
  QVarLengthArray<QPoint, 1024> ends;
  const QPen& pen = FPainter.pen();
  const bool thin = pen.widthF() <= 1;
  // A thin solid line straight down covers its rows without the last: one row longer, it
  // covers that one too, with no end point to draw (a trace's strokes are such lines).
  const bool longer = thin && pen.style() == Qt::SolidLine && !FPainter.testRenderHint(QPainter::Antialiasing);
  // A move by whole pixels is added here, so that Qt maps no point.
  const QTransform t = FPainter.transform();
  const bool shift = t.type() == QTransform::TxTranslate && t.dx() == std::floor(t.dx()) &&
                     t.dy() == std::floor(t.dy()) && std::abs(t.dx()) < (1 << 24) && std::abs(t.dy()) < (1 << 24);
  const int dx = shift ? static_cast<int>(t.dx()) : 0, dy = shift ? static_cast<int>(t.dy()) : 0;
  // Where such strokes are most of the lines (a trace folded from its envelopes), Qt sets
  // up each line at more cost than its few pixels take: on an image they are written
  // straight into its memory. The other lines then go to Qt each alone (below), which
  // costs more than a batch where they are many.
  size_t strokes = 0;
  for (size_t k = 0; longer && k < Count; ++k)
    strokes += Points[2 * k].X == Points[2 * k + 1].X && Points[2 * k + 1].Y > Points[2 * k].Y;
  // The image its pixels can be written into, if any; the strokes go there only where
  // they are most of the lines, the end points always.
  QRect bounds;
  QImage* direct = longer && (shift || t.type() == QTransform::TxNone) ? StrokeImage(FPainter, bounds) : nullptr;
  QImage* img = 2 * strokes >= Count ? direct : nullptr;
  const QRgb pixel = direct ? pen.color().rgba() : 0;
  for (size_t k = 0; k < Count; ++k) {
    const TPoint a = Points[2 * k], b = Points[2 * k + 1];
    if (longer && a.X == b.X && b.Y > a.Y) {
      if (img) WriteStroke(*img, bounds, a.X + dx, a.Y + dy, b.Y + dy, pixel);
      else lines.append(QLine(a.X + dx, a.Y + dy, b.X + dx, b.Y + 1 + dy));
      continue;
    }
    lines.append(QLine(a.X + dx, a.Y + dy, b.X + dx, b.Y + dy));
    if (thin) ends.append(QPoint(b.X + dx, b.Y + dy));
  }
  if (lines.isEmpty() && ends.isEmpty()) return;
  if (shift) FPainter.resetTransform();
  if (img) {
    // Qt lets a line of a batch move or drop its first pixel by the line before it: with
    // the strokes taken out of the batch, each other line is drawn alone, as Line draws it.
    for (const QLine& l : lines) FPainter.drawLine(l);
  } else {
    FPainter.drawLines(lines.constData(), static_cast<int>(lines.size()));
  }
  // A thin solid pen's point is its one pixel.
  if (direct) {
    for (const QPoint& e : ends) WriteStroke(*direct, bounds, e.x(), e.y(), e.y(), pixel);
  } else if (!ends.isEmpty()) {
    FPainter.drawPoints(ends.constData(), static_cast<int>(ends.size()));
  }
  if (shift) FPainter.setTransform(t);
}

QColor TQtCanvas::Colour(TColor Color) {
  // The palette is fetched once a canvas, not for every bar and pen.
  if (!FPalette) FPalette = QGuiApplication::palette();
  return ToQColor(Color, *FPalette);
}

void TQtCanvas::FillRect(const TRect& Rect, TColor Color) { FillRects(&Rect, &Color, 1); }

void TQtCanvas::FillRects(const TRect* Rects, const TColor* Colors, size_t Count) {
  if (Count == 0) return;
  // A status channel's many short bars: written into the image's rows, where Qt would
  // set up each small rectangle at more cost than its pixels take.
  QColor colour = Colour(Colors[0]);
  int dx = 0, dy = 0;
  QRect bounds;
  QImage* img = DirectImage(FPainter, colour, dx, dy, bounds);
  for (size_t k = 0; k < Count; ++k) {
    if (k > 0 && Colors[k] != Colors[k - 1]) colour = Colour(Colors[k]);
    if (!img || colour.alpha() != 255) {
      FPainter.fillRect(ToQ(Rects[k]), colour);
      continue;
    }
    const QRect r = ToQ(Rects[k]).translated(dx, dy) & bounds;
    if (r.isEmpty()) continue;
    const qsizetype stride = img->bytesPerLine() / 4;
    QRgb* row = reinterpret_cast<QRgb*>(img->bits()) + r.top() * stride + r.left();
    for (int y = r.top(); y <= r.bottom(); ++y, row += stride) std::fill_n(row, r.width(), colour.rgba());
  }
  // The brush keeps the colour for what is drawn next.
  FPainter.setBrush(QBrush(colour, Qt::SolidPattern));
}

void TQtCanvas::SetPen(TColor Color, int Width, bool Dotted) {
  QPen pen(Colour(Color));
  // Width 1 stays a cosmetic one-pixel pen, so lines cover exactly their pixels.
  pen.setWidth(Width <= 1 ? 0 : Width);
  pen.setStyle(Dotted ? Qt::DotLine : Qt::SolidLine);
  pen.setCapStyle(Qt::FlatCap);
  FPainter.setPen(pen);
}

void FillHatched(QPainter& Painter, const TRect& Rect) {
  const QColor colour = ToQColor(SystemColor(0));
  Painter.fillRect(ToQ(Rect), QBrush(colour, Qt::CrossPattern));
  Painter.setBrush(QBrush(colour, Qt::SolidPattern));
}

void TextOutRotated(QPainter& Painter, std::string_view Text, int X, int Y, double Angle) {
  Painter.save();
  Painter.translate(X, Y);
  Painter.rotate(-Angle);  // y grows downwards: a negative turn is counter-clockwise on screen
  Painter.drawText(0, Painter.fontMetrics().ascent(), ToQ(Text));
  Painter.restore();
}

}  // namespace corvanta
