#include "VkChart.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include "GuiConvert.h"

namespace corvanta {

namespace {

QScrollBar* MakeScrollBar(Qt::Orientation orientation, QWidget* parent) {
  auto* bar = new QScrollBar(orientation, parent);
  bar->setRange(0, 1000);
  bar->setSingleStep(1);
  bar->setPageStep(10);
  return bar;
}

}  // namespace

TVkChart::TVkChart(QWidget* Parent) : QWidget(Parent) {
  // The core has set the properties' defaults, the plot list and the header labels.
  BeginUpdate();
  // Here: the marker list and the phasor windows.
  setFocusPolicy(Qt::StrongFocus);  // the chart is a tab stop
  QFont font("Tahoma");  // a family the system lacks falls back to its own
  font.setPointSize(8);
  setFont(font);
  FHeaderFont = font;
  FTimeScroll = MakeScrollBar(Qt::Horizontal, this);
  FAnalogScroll = MakeScrollBar(Qt::Vertical, this);
  FBinaryScroll = MakeScrollBar(Qt::Vertical, this);
  // Here: the image list and the actions, the time-slice selection and the popup
  // menu; then the zero marker and the markers t1 and t2; then the mouse modes.
  EndUpdate();
  // Last: the redraw thread.
}

TVkChart::~TVkChart() {
  // The data events may point into an owner that is going away with the chart.
  OnGetVal = {};
  OnGetTime = {};
}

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
  const int h = FTimeScroll->sizeHint().height();
  const int w = FAnalogScroll->sizeHint().width();
  FTimeScroll->setGeometry(0, height() - h, width() - w, h);
  const int plots = height() - h;
  const int analog = static_cast<int>(plots * AnalogBoxPercentSize() / 100);
  FAnalogScroll->setGeometry(width() - w, 0, w, analog);
  FBinaryScroll->setGeometry(width() - w, analog, w, plots - analog);
}

void TVkChart::RenderBackBitmap() {
  // The plots' drawing goes here; until then the buffer holds the background.
  const QSize size = this->size();
  if (size.isEmpty()) return;
  if (FBackBitmap.size() != size) FBackBitmap = QImage(size, QImage::Format_RGB32);
  FBackBitmap.fill(palette().color(QPalette::Window));
}

void TVkChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (FBackBitmap.isNull()) RenderBackBitmap();
  painter.drawImage(0, 0, FBackBitmap);
}

void TVkChart::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  LayoutScrollBars();
  RenderBackBitmap();
  RequestRebuild();
}

void TVkChart::AfterEndUpdate() {
  RenderBackBitmap();
  update();
}

void TVkChart::ControlChanged() { update(); }

}  // namespace corvanta
