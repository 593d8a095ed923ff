#pragma once
// The recording chart as a widget: TChartCore with its window, scroll bars, fonts and
// back buffer. Drawing, markers, mouse modes, the redraw thread, actions and dialogs
// join it at the places marked below.
#include <QFont>
#include <QImage>
#include <QWidget>

#include "ChartCore.h"

class QScrollBar;

namespace corvanta {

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

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void AfterEndUpdate() override;
  void ControlChanged() override;

private:
  void LayoutScrollBars();
  void RenderBackBitmap();

  // Creation order: markers, phasor windows and mouse modes come before the scroll
  // bars; the actions and the popup menu after them; the redraw thread last.
  QScrollBar* FTimeScroll = nullptr;
  QScrollBar* FAnalogScroll = nullptr;
  QScrollBar* FBinaryScroll = nullptr;
  QImage FBackBitmap;
  QFont FHeaderFont;
};

}  // namespace corvanta
