#pragma once
// The bar chart of the harmonic analysis, painted with QPainter: one bar series per
// channel in its pen colour, value marks, a title of several lines, a "3D" look with
// bars of some depth, zoom to a value rectangle, and pictures for files, clipboard
// and printer.

#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "Harmonics.h"

class QPaintDevice;
class QPainter;
class QPrinter;

namespace corvanta {

class THarmonChart : public QWidget {
public:
  explicit THarmonChart(QWidget* parent = nullptr);

  void SetSeries(std::vector<THarmSeries> series);
  const std::vector<THarmSeries>& Series() const { return FSeries; }
  // A series taken off the chart keeps its place and its bars.
  void SetSeriesActive(int i, bool active);
  bool SeriesActive(int i) const;

  void SetTitle(const QStringList& lines);
  const QStringList& Title() const { return FTitle; }
  void SetView3D(bool on);
  bool View3D() const { return F3D; }
  void SetMarks(bool on);
  bool Marks() const { return FMarks; }
  void SetBarWidthPercent(int percent);
  int BarWidthPercent() const { return FBarWidth; }

  // Zoom to the value rectangle under the pixel rectangle of the plot (its left edge to
  // half its right edge, 9/10 of its bottom to its bottom); UndoZoom shows everything.
  void ZoomToBeginning();
  void UndoZoom();
  bool Zoomed() const { return FZoomed; }
  // The plot area of a picture of the given size.
  QRect PlotRect(const QSize& size) const;
  // Pixel position of a bar's top-centre in a picture of the given size (for tests).
  QPointF BarTop(int series, int bar, const QSize& size) const;

  // Paints the whole chart into a picture (file, clipboard, printer).
  void Render(QPainter& p, const QRect& area) const;
  QImage ToImage() const;
  bool SaveBitmap(const QString& fileName) const;
  bool SaveSvg(const QString& fileName) const;
  QByteArray SvgData() const;
  bool PrintPdf(const QString& fileName) const;
  // Paints the chart, scaled to the page, on printer.
  bool Print(QPrinter& printer) const;

protected:
  void paintEvent(QPaintEvent*) override;

private:
  struct TAxes {
    double X0, X1, Y0, Y1;
  };
  TAxes FullAxes() const;
  TAxes Axes() const { return FZoomed ? FZoom : FullAxes(); }
  int ActiveCount() const;
  double BarX(int slot, int activeIndex, int activeCount) const;
  QRect TitleArea(const QRect& area) const;

  std::vector<THarmSeries> FSeries;
  std::vector<bool> FActive;
  QStringList FTitle;
  bool F3D = true;
  bool FMarks = true;
  int FBarWidth = 70;
  bool FZoomed = false;
  TAxes FZoom{0, 1, 0, 1};
};

}  // namespace corvanta
