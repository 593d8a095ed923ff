#include "QtCanvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QVarLengthArray>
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
  for (size_t k = 0; k < Count; ++k) {
    const TPoint a = Points[2 * k], b = Points[2 * k + 1];
    if (longer && a.X == b.X && b.Y > a.Y) {
      lines.append(QLine(a.X + dx, a.Y + dy, b.X + dx, b.Y + 1 + dy));
      continue;
    }
    lines.append(QLine(a.X + dx, a.Y + dy, b.X + dx, b.Y + dy));
    if (thin) ends.append(QPoint(b.X + dx, b.Y + dy));
  }
  if (shift) FPainter.resetTransform();
  FPainter.drawLines(lines.constData(), static_cast<int>(lines.size()));
  if (!ends.isEmpty()) FPainter.drawPoints(ends.constData(), static_cast<int>(ends.size()));
  if (shift) FPainter.setTransform(t);
}

void TQtCanvas::FillRect(const TRect& Rect, TColor Color) {
  // The brush keeps the colour for what is drawn next.
  FPainter.setBrush(QBrush(ToQColor(Color), Qt::SolidPattern));
  FPainter.fillRect(ToQ(Rect), FPainter.brush());
}

void TQtCanvas::SetPen(TColor Color, int Width, bool Dotted) {
  QPen pen(ToQColor(Color));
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

bool CopyPrinterDevMode(const QPrinter* Printer, TPrinterDevMode& Buffer) {
  if (!Printer || !Printer->isValid()) return false;
  Buffer.PageLayout = Printer->pageLayout();
  Buffer.PrinterName = Printer->printerName();
  Buffer.ColorMode = Printer->colorMode();
  Buffer.CopyCount = Printer->copyCount();
  Buffer.Duplex = Printer->duplex();
  Buffer.Resolution = Printer->resolution();
  return true;
}

}  // namespace corvanta
