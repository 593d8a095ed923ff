/*
 * Draws a chart of stacked bands over a shared time axis and turns mouse, keyboard and drop events
 * into changes of the chart model. An input handler goes through a setter such as SetTimeZoom. If
 * the model accepts the change, the setter notifies the owner's callback and marks the affected
 * band images dirty, and the next paint event draws from the model's new state. Plots are cached
 * as one image per band, while info columns, scroll bars and overlays are drawn afresh at each
 * paint. A mouse gesture lives in Drag, DragPanel, DragStart and DragNow from press through move
 * to release. Printing uses the same painting code after laying the model out for the page, and
 * must put the window's layout back afterwards.
 */
#include "Wykres.h"

#include <algorithm>
#include <vector>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include "GuiConvert.h"
#include "SafeFile.h"

namespace corvanta {

namespace {

// Goes by origin and size because QRect::right() and bottom() lie one pixel inside left + width
// and top + height.
QRect Q(const TWRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }
const QColor kSilver(192, 192, 192), kThumb(166, 202, 240), kGrey(128, 128, 128);

}  // namespace

// Mouse tracking lets the crosshair and cursor shape follow the mouse with no button held. All
// bands start dirty, so the first paint builds their images.
TWykres::TWykres(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAcceptDrops(true);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));  // "Courier"
  Dirty.fill(true);
  PageTimer.setInterval(100);
  // One timer has two uses. During a thumb drag each restart from mouseMoveEvent postpones it, so
  // the zoom is applied once the thumb has rested for 100 ms. During paging it keeps firing, one
  // page per tick, until PageScroll or the button release stops it.
  QObject::connect(&PageTimer, &QTimer::timeout, this, [this] {
    if (Drag == TDrag::HThumb || Drag == TDrag::VThumb) {
      PageTimer.stop();
      ApplyThumb();
      return;
    }
    PagedByTimer = true;
    PageScroll();
  });
  M.ClientWidth = width();
  M.ClientHeight = height();
  M.EqualHeights = true;
  M.UpdateLayout(1);
}

// A new sample source makes the cached traces stale, so all bands are redrawn.
void TWykres::SetOnGetVal(std::function<bool(int, int, uint32_t, double&)> f) {
  M.OnGetVal = std::move(f);
  Invalidate();
}

// A negative index marks all bands; any other must be a valid band index. update() only schedules
// a paint, so several calls within one event cost one repaint.
void TWykres::Invalidate(int panel) {
  if (panel < 0)
    Dirty.fill(true);
  else
    Dirty[panel] = true;
  update();
}

void TWykres::ResetData() {
  M.ResetData();
  Invalidate();
}

void TWykres::UpdatePanels(int heightMode) {
  M.UpdatePanels(heightMode);
  Invalidate();
}

void TWykres::SetColorMode(TColorMode m) {
  // The comparison spares a redraw of the cached plots when nothing changes.
  if (m != M.ColorMode) M.ColorMode = m, Invalidate();
}
void TWykres::SetShowPoints(bool on) {
  if (on != M.ShowPoints) M.ShowPoints = on, Invalidate();
}
// The measures are shown outside the cached plots, so update() is enough and no band is marked
// dirty.
void TWykres::SetInfoFileds(TInfoFields f) {
  M.InfoFileds = f;
  M.UpdateMeasures();
  update();
}

// The bands share the time axis, so a new time range makes all cached traces stale.
void TWykres::AfterTimeZoom() {
  if (OnNewTimeZoom) OnNewTimeZoom();
  Invalidate();
}

// Both arguments are percentages of the whole recording. When the model refuses them, neither the
// callback nor a repaint follows.
bool TWykres::SetTimeZoom(double width, double start) {
  if (!M.SetTimeZoom(width, start)) return false;
  AfterTimeZoom();
  return true;
}

// Span and offset are percentages of the band's full scale. Other bands keep their images, as only
// this one's scale moves.
bool TWykres::SetValZoom(int panel, double span, double offset) {
  if (!M.SetValZoom(panel, span, offset)) return false;
  if (OnNewValZoom) OnNewValZoom(panel);
  Invalidate(panel);
  return true;
}

void TWykres::ZoomValToFit(int panel) {
  if (M.ZoomValToFit(panel)) {
    if (OnNewValZoom) OnNewValZoom(panel);
    Invalidate(panel);
  }
}

// Must agree with PaintPanelInfo, which clips the info lines to two thirds of the column. With 8
// px digits, info is 3 + 104 = 107, and half as much again, rounded up, is 161, of which two
// thirds is 107. If bold digits are also 8 px wide, labels are 67, and the larger 107 + 67 = 174
// is returned.
int TWykres::InfoColumnWidth() const {
  QFont bold = font();
  bold.setBold(true);
  const int info = 3 + QFontMetrics(font()).horizontalAdvance(QString(13, '0'));
  const int labels = QFontMetrics(bold).horizontalAdvance(QString(8, '0')) + 3;
  return std::max((info * 3 + 1) / 2, info + labels);
}

// The repaint comes even when the model rejects the drag, because the drag rectangle has to vanish
// from the screen. The block is an overlay, so the cached plots stay valid.
void TWykres::SelectBlock(int x0, int x1) {
  if (M.SelectBlockDrag(x0, x1)) M.UpdateMeasures();
  update();
}

void TWykres::ClearBlock() {
  M.ClearBlock();
  update();
}

void TWykres::ZoomToBlock() {
  if (M.ZoomToBlock())
    AfterTimeZoom();
  else
    update();
}

void TWykres::SetActivPanel(int i) {
  M.SetActivPanel(i);
  update();
}

// ---- painting

QColor TWykres::Frame() const { return Qt::black; }

// The fill shows the keyboard focus in full colour, which is one reason why both focus handlers
// repaint.
QColor TWykres::BoxFill() const {
  if (M.ColorMode != pmdFullColor) return Qt::white;
  return hasFocus() ? QColor(150, 200, 200) : palette().color(QPalette::Inactive, QPalette::Window);
}

// Overlays are drawn after PaintTo and not inside it, so a printed page carries no crosshair,
// block or drag marks.
void TWykres::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintTo(p, false);
  PaintOverlays(p);
}

// The client size must be stored before UpdateLayout, which computes the rectangles that painting
// and hit tests use.
void TWykres::resizeEvent(QResizeEvent*) {
  M.ClientWidth = width();
  M.ClientHeight = height();
  M.UpdateLayout(2);
  Invalidate();
}

void TWykres::PaintHiddenNote(QPainter& p, const QFontMetrics& TitleMetrics) {
  // Hidden bands are announced on screen, right of the first title line, never over it.
  const std::string hidden = M.HiddenPanelsText();
  if (hidden.empty()) return;
  const int first = M.TitleLines.empty() ? 0 : TitleMetrics.horizontalAdvance(ToQ(M.TitleLines.front()));
  // The title is centred, so its end is half of box plus text. For a box from 0 to 800 and a 200
  // px title it ends at 500; the note, which ends at 790, then gets at most 790 - 500 - 10 = 280
  // px and is elided beyond that.
  const int titleEnd = M.TitleBox.Left + (M.TitleBox.Width() + first) / 2;
  p.setFont(font());
  const QFontMetrics fm = p.fontMetrics();
  const int right = M.TitleBox.Right - 10;
  const QString text = fm.elidedText(ToQ(hidden), Qt::ElideRight, std::max(0, right - titleEnd - 10));
  p.setPen(QColor(0x80, 0, 0));
  p.drawText(right - fm.horizontalAdvance(text), M.TitleBox.Top + 2 + fm.ascent(), text);
  p.setPen(Frame());
}

// Paints from the model's current layout, whether that fits the window or a page; the caller sets
// it beforehand. The printing flag leaves out the hidden-bands note, bypasses the image cache and
// changes the thumb pattern outside full colour.
void TWykres::PaintTo(QPainter& p, bool printing) {
  bool full = M.ColorMode == pmdFullColor;
  QFont titleFont = font();
  titleFont.setBold(true);
  // Title box with the window's bounds.
  if (M.TitleBox.Height() > 0) {
    p.fillRect(Q(M.TitleBox), BoxFill());
    p.setPen(Frame());
    // A one-pixel pen draws the right and bottom edges just outside the given size, so the
    // rectangle is shrunk by one to keep the frame inside the box. The other frames do the same.
    p.drawRect(Q(M.TitleBox).adjusted(0, 0, -1, -1));
    p.setFont(titleFont);
    QFontMetrics fm(titleFont);
    int y = M.TitleBox.Top + 2;
    for (const std::string& line : M.TitleLines) {
      QString t = ToQ(line);
      // drawText takes the baseline, hence the ascent on top of the line's upper edge.
      p.drawText(M.TitleBox.Left + (M.TitleBox.Width() - fm.horizontalAdvance(t)) / 2, y + fm.ascent(), t);
      y += fm.height();
    }
    // The labels give the visible range: with TimeStart 25 and TimeWidth 50 they are the times at
    // 25 and 75 percent of the recording.
    if (M.HasTime()) {
      QString s = ToQ(FormatDuration(M.PercentToMs(M.TimeStart), true, M.ForceMiliSek));
      QString e = ToQ(FormatDuration(M.PercentToMs(M.TimeStart + M.TimeWidth), true, M.ForceMiliSek));
      int by = M.TitleBox.Bottom - fm.descent() - 2;
      p.drawText(M.TitleBox.Left + 10, by, s);
      p.drawText(M.TitleBox.Right - fm.horizontalAdvance(e) - 10, by, e);
    }
    if (!printing) PaintHiddenNote(p, fm);
  }
  // The title left a bold font in the painter; the drawing below measures with the plain one.
  p.setFont(font());
  if (M.HasPanels) {
    for (int i = 0; i < TWykresModel::kPanels; ++i) {
      if (!M.Panels[i].Shown() || (M.SinglePanel && i != M.ActivPanel())) continue;
      PaintTrace(p, i, printing);
      PaintPanelInfo(p, i, false);
      PaintScrollBar(p, M.Panels[i].VBar, M.Panels[i].VThumb, printing);
    }
  } else {
    PaintEmpty(p);
  }
  // Bottom-left and top-left boxes, the time axis and its scroll bar.
  p.fillRect(Q(M.BottomLeftBox), full ? kSilver : Qt::white);
  p.setPen(Frame());
  p.drawRect(Q(M.BottomLeftBox).adjusted(0, 0, -1, -1));
  p.fillRect(Q(M.InfoBox), BoxFill());
  p.drawRect(Q(M.InfoBox).adjusted(0, 0, -1, -1));
  QFontMetrics fm(font());
  int y = M.InfoBox.Top + 2 + fm.ascent();
  // Turns the dragged pixels into percent of the recording: 200 px on an 800 px plot showing 50
  // percent give 12.5. The lower bound of 1 avoids a division by zero when the plot has no width.
  double dragWidth = Drag == TDrag::TimeZoom || Drag == TDrag::Measure
                         ? std::abs(DragNow.x() - DragStart.x()) * M.TimeWidth / std::max(1, M.PlotArea.Width())
                         : 0;
  // The clip keeps long lines inside the info box; restore() lifts it again, or the time axis
  // would not be drawn.
  p.save();
  p.setClipRect(Q(M.InfoBox));
  for (const std::string& line : M.InfoBoxLines(false, dragWidth)) {
    p.drawText(M.InfoBox.Left + 2, y, ToQ(line));
    y += fm.height();
  }
  p.restore();
  p.fillRect(Q(M.TimeAxis), full ? kSilver : Qt::white);
  p.drawRect(Q(M.TimeAxis).adjusted(0, 0, -1, -1));
  for (double g : M.TimeGrid) {
    QString t = ToQ(FormatDuration(M.PercentToMs(g), false, M.ForceMiliSek));
    const int w = fm.horizontalAdvance(t);
    p.drawText(TimeLabelLeft(M.TimeToX(g), w, M.PlotArea.Left, M.TimeAxis.Right), M.TimeAxis.Top + 2 + fm.ascent(), t);
  }
  if (M.HBar.Width() > 0) PaintScrollBar(p, M.HBar, M.HThumb, printing);
}

// Stands in for the bands when there are none: a crossed box of half the area's size in its
// middle, so an area of 400 by 200 gets a box of 200 by 100 at offset (100, 50).
void TWykres::PaintEmpty(QPainter& p) {
  QRect a = Q(M.PanelArea);
  p.fillRect(a, Qt::white);
  QRect c(a.left() + a.width() / 4, a.top() + a.height() / 4, a.width() / 2, a.height() / 2);
  p.setPen(Qt::black);
  p.drawRect(c);
  p.drawLine(c.topLeft(), c.bottomRight());
  p.drawLine(c.topRight(), c.bottomLeft());
}

// The image is rebuilt when the band is marked dirty or its size has changed; otherwise it is
// copied as it is. A change that affects the trace but not the size therefore needs Invalidate, or
// the old picture stays.
void TWykres::PaintTrace(QPainter& out, int i, bool printing) {
  QRect r = Q(M.Panels[i].PlotRect);
  if (r.isEmpty()) return;
  // A printer page is drawn on directly; the screen from the band's cached image.
  if (printing) {
    DrawTrace(out, i, true);
    return;
  }
  QImage& img = Cache[i];
  if (Dirty[i] || img.size() != r.size()) {
    img = QImage(r.size(), QImage::Format_RGB32);
    QPainter p(&img);
    p.setFont(font());
    // DrawTrace works in window coordinates; the shift puts the band's corner at the image's
    // origin. The new image starts with undefined pixels, which the background fill in DrawTrace
    // covers.
    p.translate(-r.topLeft());
    DrawTrace(p, i, false);
    Dirty[i] = false;
  }
  out.drawImage(r.topLeft(), img);
}

// Draws background, grid, trace and label in that order, so the trace lies over the grid and the
// label over both. The counter rises with each real drawing, not when a cached image is copied.
void TWykres::DrawTrace(QPainter& p, int i, bool printing) {
  ++TracePaintCount;
  const TWykresPanel& pn = M.Panels[i];
  QRect r = Q(pn.PlotRect);
  bool full = M.ColorMode == pmdFullColor;
  p.save();
  p.fillRect(r, full ? ToQColor(pn.BackColor) : QColor(Qt::white));
  p.setPen(Frame());
  p.drawRect(r.adjusted(0, 0, -1, -1));
  QPen grid(full ? kGrey : QColor(Qt::black), 1, Qt::DotLine);
  p.setPen(grid);
  for (double g : M.TimeGrid) {
    int x = M.TimeToX(g);
    p.drawLine(x, r.top() + 5, x, r.bottom() - 5);
  }
  for (size_t k = 0; k < pn.ValGrid.size(); ++k) {
    // The zero line is twice as thick and sits one pixel lower. The width is set in each pass
    // because the same pen serves the ordinary lines too.
    bool zero = static_cast<int>(k) == pn.ZeroIdx;
    int y = M.PercentToY(i, pn.ValGrid[k]) + (zero ? 1 : 0);
    grid.setWidth(zero ? 2 : 1);
    p.setPen(grid);
    p.drawLine(r.left(), y, r.right() - 5, y);
  }
  TWTrace tr = M.BuildTrace(i);
  QColor pen = M.ColorMode == pmdMono ? QColor(Qt::black) : ToQColor(pn.PenColor);
  // On paper the trace thickens with the plot's width: 2500 px give a pen of 3, less than 1000 px
  // a pen of 1.
  p.setPen(QPen(pen, printing ? r.width() / 1000 + 1 : 1));
  for (const TWLine& l : tr.Lines) p.drawLine(l.X1, l.Y1, l.X2, l.Y2);
  for (auto [x, y] : tr.Points) p.fillRect(x - 2, y - 2, 4, 4, Qt::black);
  p.setPen(Qt::black);
  p.setClipRect(r);
  p.drawText(r.left() + 5, r.top() + 1 + p.fontMetrics().ascent(), ToQ(M.PanelLabel(i)));
  p.restore();
}

// Prints into a temporary directory first and then copies the finished file to FileName, so a
// failed print leaves an existing file there untouched. Print must have ended its painter before
// it returns, because the PDF is read right afterwards. The directory and its contents go when the
// function returns.
bool PrintPdfSafely(QPrinter& Printer, const QString& FileName, const std::function<bool()>& Print) {
  QTemporaryDir own;  // made 0700 under a name nobody can foresee
  if (!own.isValid()) return false;
  const QString printed = own.filePath("print.pdf");
  Printer.setOutputFormat(QPrinter::PdfFormat);
  Printer.setOutputFileName(printed);
  if (!Print()) return false;
  try {
    // The printed file is read whole before writing starts; a read or write error arrives as an
    // exception and becomes false.
    WriteFileSafely(FromQ(FileName), ReadWholeFile(FromQ(printed)));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

// Screen resolution keeps page pixels close to the window's, so the fixed pixel margins and the
// widget font keep their proportions.
bool TWykres::PrintChart(const QString& pdfFile) {
  QPrinter printer(QPrinter::ScreenResolution);
  return PrintPdfSafely(printer, pdfFile, [&] { return PrintChart(printer); });
}

// Borrows the window's model for the page: the layout is computed for the page size, painted, and
// then recomputed for the window. That last step also runs when printing fails; without it the
// window would paint and hit-test with page coordinates.
bool TWykres::PrintChart(QPrinter& printer) {
  printer.setDocName("SVO - Wykres");
  printer.setPageOrientation(QPageLayout::Landscape);
  QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  QPainter p;
  bool ok = p.begin(&printer);
  if (ok) {
    M.UpdateLayout(2, page.width(), page.height());
    p.setFont(font());
    PaintTo(p, true);
    // Ending the painter finishes the document, so its result belongs to the success reported.
    ok = p.end();
  }
  M.UpdateLayout(2);
  Invalidate();
  return ok;
}

// With crossOnly the scale labels and the unit are left out, and PanelInfoLines is told so as
// well. The background is filled either way.
void TWykres::PaintPanelInfo(QPainter& p, int i, bool crossOnly) {
  const TWykresPanel& pn = M.Panels[i];
  QRect r = Q(pn.InfoRect);
  bool full = M.ColorMode == pmdFullColor;
  p.fillRect(r, full ? ToQColor(pn.BackColor) : QColor(Qt::white));
  QFontMetrics fm(font());
  double lo, hi;
  M.VisibleRange(i, lo, hi);
  // The largest visible magnitude is given to each label and to the unit, so they share one scale:
  // a visible range of -1500 to 500 gives 1500.
  double mag = std::max(std::fabs(lo), std::fabs(hi));
  p.setPen(Qt::black);
  if (!crossOnly) {
    QFont bold = font();
    bold.setBold(true);
    std::vector<int> baselines;
    int widest = 0;
    for (size_t k = 0; k < pn.ValGrid.size(); ++k) {
      // Grid positions are percentages of full scale: from -10 to 10, position 75 is the value 5.
      double v = pn.Min + (pn.Max - pn.Min) * pn.ValGrid[k] / 100;
      QString t = ToQ(FormatSIValue("", mag, v));
      p.setFont(static_cast<int>(k) == pn.ZeroIdx ? bold : font());
      // Half the ascent below the grid line centres the digits on it. With r.top() 100, r.bottom()
      // 300, ascent 10 and descent 3, a line at 100 would put the baseline at 105, which is raised
      // to 111, and one at 300 gives 305, cut to 297. In a very low band the inner max keeps the
      // upper limit from falling under the lower one, which std::clamp requires.
      int y = M.PercentToY(i, pn.ValGrid[k]);
      // The full-scale lines lie on the band's edges: their labels stay inside the band.
      const int base = std::clamp(y + fm.ascent() / 2, r.top() + fm.ascent() + 1, std::max(r.top() + fm.ascent() + 1, r.bottom() - fm.descent()));
      p.drawText(r.right() - 3 - p.fontMetrics().horizontalAdvance(t), base, t);
      baselines.push_back(base);
      widest = std::max(widest, p.fontMetrics().horizontalAdvance(t));
    }
    // In ascending order the last baseline is the lowest label on screen, which the fallback below
    // relies on.
    std::sort(baselines.begin(), baselines.end());
    QString unit = ToQ(SIPrefixUnits(pn.Units, mag));
    p.setFont(bold);
    if (!unit.isEmpty()) {
      // In a free row of the value column, never over a label or cut by the band's edge.
      const int uw = p.fontMetrics().horizontalAdvance(unit);
      const int base = UnitLabelBaseline(baselines, r.top(), r.bottom() + 1, fm.ascent(), fm.height());
      // A negative result means no free row. The unit then goes on the lowest label's row, left of
      // the widest label and a space.
      if (base >= 0)
        p.drawText(r.right() - 8 - uw, base, unit);
      else if (!baselines.empty())
        p.drawText(r.right() - 3 - widest - fm.horizontalAdvance(' ') - uw, baselines.back(), unit);
    }
    p.setFont(font());
  }
  int y = r.top() + 3 + fm.ascent();
  p.save();
  // Text may use the left two thirds of the column, the share InfoColumnWidth reserves for it; the
  // rest belongs to the scale labels.
  p.setClipRect(QRect(r.left(), r.top(), r.width() * 2 / 3, r.height()));
  for (const std::string& line : M.PanelInfoLines(i, crossOnly)) {
    p.drawText(r.left() + 3, y, ToQ(line));
    y += fm.height();
  }
  p.restore();
  p.setPen(Frame());
  p.drawRect(r.adjusted(0, 0, -1, -1));
  // State 3 marks the active band. Its inner frame appears only with the focus, when keys act on
  // it.
  if (pn.State == 3 && hasFocus()) {
    p.setPen(QPen(full ? QColor(255, 0, 0) : QColor(Qt::black), 2));
    p.drawRect(r.adjusted(2, 2, -2, -2));
  }
}

void TWykres::PaintScrollBar(QPainter& p, const TWRect& bar, const TWRect& thumb, bool printing) {
  bool full = M.ColorMode == pmdFullColor;
  QRect b = Q(bar), t = Q(thumb).intersected(b);
  p.fillRect(b, full ? kSilver : QColor(Qt::white));
  // A thumb as large as its bar means that everything is visible, so the bar stays plain.
  if (t == b) return;
  bool horizontal = b.width() > b.height();
  QRect track = horizontal ? QRect(b.left(), b.center().y() - 2, b.width(), 4)
                           : QRect(b.center().x() - 2, b.top(), 4, b.height());
  p.fillRect(track, full ? kGrey : QColor(Qt::black));
  if (full)
    p.fillRect(t, kThumb);
  else
    p.fillRect(t, printing ? QBrush(Qt::black, Qt::BDiagPattern) : QBrush(Qt::black));
}

// Drawn over the finished picture, so moving the crosshair or a drag mark leaves the cached traces
// alone.
void TWykres::PaintOverlays(QPainter& p) {
  if (!M.HasPanels) return;
  QRect plot = Q(M.PlotArea);
  if (M.Block.Valid && hasFocus()) {
    // XOR with white inverts the pixels beneath, so the trace stays readable inside the block. The
    // normal mode must return before the crosshair is drawn.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(QRect(QPoint(M.Block.X0, plot.top() + 1), QPoint(M.Block.X1, plot.bottom() - 1)), Qt::white);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  // A negative CrossX means no crosshair; focusOutEvent sets it.
  if (M.CrossX >= 0) {
    p.setPen(Qt::blue);
    p.drawLine(M.CrossX, plot.top(), M.CrossX, plot.bottom());
    p.drawLine(plot.left(), M.CrossY, plot.right(), M.CrossY);
  }
  p.setPen(Qt::red);
  if (Drag == TDrag::TitleBorder || Drag == TDrag::PanelBorder)
    p.fillRect(0, DragNow.y() - 2, width(), 4, Qt::red);
  else if (Drag == TDrag::ColumnBorder)
    p.fillRect(DragNow.x() - 2, M.PanelArea.Top, 4, M.PanelArea.Height(), Qt::red);
  // Time gestures mark the full plot height, a value zoom the band's full width. Taking the
  // smaller and larger coordinate makes the rectangle right for either drag direction.
  if (Drag == TDrag::TimeZoom || Drag == TDrag::Measure)
    p.drawRect(QRect(QPoint(std::min(DragStart.x(), DragNow.x()), plot.top() + 1),
                     QPoint(std::max(DragStart.x(), DragNow.x()), plot.bottom() - 1)));
  else if (Drag == TDrag::ValZoom && DragPanel >= 0) {
    QRect row = Q(M.Panels[DragPanel].PlotRect);
    p.drawRect(QRect(QPoint(row.left() + 1, std::min(DragStart.y(), DragNow.y())),
                     QPoint(row.right() - 1, std::max(DragStart.y(), DragNow.y()))));
  }
}

// ---- interaction

bool TWykres::event(QEvent* e) {
  // Tab and Backtab move between the bands instead of leaving the control.
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // QWidget::event would use these keys to move the focus, so they are taken out first.
    // HandleKey calls OnSelectNextControl once there is no further band.
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyPressEvent(k);
      return true;
    }
  }
  return QWidget::event(e);
}

// Chooses the gesture by the first hit: the selected block, then each visible band's plot, lower
// border and scroll bar, then the title border, the column border and the time scroll bar. The
// order matters because the border zones are widened by 5 px and can overlap their neighbours.
void TWykres::mousePressEvent(QMouseEvent* e) {
  QPoint pt = e->position().toPoint();
  int x = pt.x(), y = pt.y();
  if (e->button() == Qt::RightButton) {
    if (M.TitleBox.Contains(x, y, 5) && OnTitleMouseDown) OnTitleMouseDown();
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  if (!hasFocus()) setFocus(Qt::MouseFocusReason);
  bool ctrl = e->modifiers() & Qt::ControlModifier, shift = e->modifiers() & Qt::ShiftModifier;
  DragStart = DragNow = LastMouse = pt;
  if (M.HasPanels) {
    // A click inside the selected block zooms to it. This must come before the band tests, which
    // would clear the block and start a new drag.
    if (M.Block.Valid && x > M.Block.X0 && x < M.Block.X1 && M.PlotArea.Contains(x, y)) {
      ZoomToBlock();
      return;
    }
    // The last shown band has no neighbour below, so its lower border cannot be dragged.
    int last = -1;
    for (int i = 0; i < TWykresModel::kPanels; ++i)
      if (M.Panels[i].Shown()) last = i;
    for (int i = 0; i < TWykresModel::kPanels; ++i) {
      const TWykresPanel& pn = M.Panels[i];
      if (!pn.Shown() || (M.SinglePanel && i != M.ActivPanel())) continue;
      // Set before the tests so that each return leaves the right band behind; it becomes -1 when
      // no band is hit.
      DragPanel = i;
      if (pn.PlotRect.Contains(x, y, 5)) {
        if (M.Block.Valid) ClearBlock();
        // Time zoom wins over value zoom, so Ctrl and Shift together zoom time. With neither key
        // nor forced mode the drag selects a block to measure.
        bool time = M.ForceZoomTime || ctrl;
        bool val = !time && (M.ForceZoomVal || shift);
        Drag = time ? TDrag::TimeZoom : val ? TDrag::ValZoom : TDrag::Measure;
        update();
        return;
      }
      if (!M.SinglePanel && i != last && std::abs(y - pn.Row.Bottom) <= 5 && x < pn.PlotRect.Right) {
        Drag = TDrag::PanelBorder;
        update();
        return;
      }
      if (pn.VBar.Contains(x, y, 2)) {
        if (pn.VThumb.Contains(x, y)) {
          Drag = TDrag::VThumb;
          // Remembers where in the thumb the mouse took hold, so the thumb does not jump to the
          // pointer.
          Grab = y - pn.VThumb.Top;
          ThumbPos = pn.VThumb.Top;
        } else {
          Drag = TDrag::VPage;
          PagedByTimer = false;
          // The first page comes after 100 ms. A shorter click still moves one page, because the
          // release handler scrolls once more.
          PageTimer.start(100);
        }
        return;
      }
    }
    DragPanel = -1;
  }
  if (std::abs(y - M.TitleBox.Bottom) <= 5) {
    Drag = TDrag::TitleBorder;
  } else if (std::abs(x - M.PlotArea.Left) <= 5 && y > M.PanelArea.Top && y < M.PanelArea.Bottom) {
    Drag = TDrag::ColumnBorder;
  } else if (M.HBar.Contains(x, y, 2)) {
    if (M.HThumb.Contains(x, y)) {
      Drag = TDrag::HThumb;
      Grab = x - M.HThumb.Left;
      ThumbPos = M.HThumb.Left;
    } else {
      Drag = TDrag::HPage;
      PagedByTimer = false;
      PageTimer.start(100);
    }
  }
  update();
}

// Moves the view to the dragged thumb and keeps its width or span. The vertical case passes the
// thumb's lower edge, since value offsets count from the bottom of the band.
void TWykres::ApplyThumb() {
  if (Drag == TDrag::HThumb)
    SetTimeZoom(M.TimeWidth, M.HThumbToStart(ThumbPos));
  else if (Drag == TDrag::VThumb && DragPanel >= 0) {
    const TWykresPanel& pn = M.Panels[DragPanel];
    SetValZoom(DragPanel, pn.Span, M.VThumbToOffset(DragPanel, ThumbPos + pn.VThumb.Height()));
  }
}

// Within a band later tests override earlier ones, so a border or scroll bar wins over the plot's
// cross cursor.
void TWykres::UpdateCursor(int x, int y) {
  Qt::CursorShape c = Qt::ArrowCursor;
  if (M.HBar.Contains(x, y))
    c = M.HThumb.Contains(x, y) ? Qt::PointingHandCursor : Qt::SizeHorCursor;
  else if (std::abs(x - M.PlotArea.Left) <= 5 && y > M.PanelArea.Top && y < M.PanelArea.Bottom)
    c = Qt::SplitHCursor;
  else if (std::abs(y - M.TitleBox.Bottom) <= 5)
    c = Qt::SplitVCursor;
  else if (M.HasPanels) {
    int last = -1;
    for (int i = 0; i < TWykresModel::kPanels; ++i)
      if (M.Panels[i].Shown()) last = i;
    for (int i = 0; i < TWykresModel::kPanels; ++i) {
      const TWykresPanel& pn = M.Panels[i];
      if (!pn.Shown()) continue;
      if (pn.PlotRect.Contains(x, y)) c = Qt::CrossCursor;
      if (!M.SinglePanel && i != last && std::abs(y - pn.Row.Bottom) <= 5 && x < pn.PlotRect.Right)
        c = Qt::SplitVCursor;
      if (pn.VBar.Contains(x, y)) c = pn.VThumb.Contains(x, y) ? Qt::PointingHandCursor : Qt::SizeVerCursor;
    }
  }
  setCursor(c);
}

void TWykres::mouseMoveEvent(QMouseEvent* e) {
  QPoint pt = e->position().toPoint();
  LastMouse = pt;
  // Outside the plot the crosshair keeps its last position.
  if (M.HasPanels && M.PlotArea.Contains(pt.x(), pt.y(), 5)) {
    M.CrossX = pt.x();
    M.CrossY = pt.y();
  }
  UpdateCursor(pt.x(), pt.y());
  if (Drag == TDrag::HThumb) {
    // Keeps the thumb inside its bar: a 50 px thumb in a bar from 100 to 500 can start between 100
    // and 450.
    int left = std::clamp(pt.x() - Grab, M.HBar.Left, M.HBar.Right - M.HThumb.Width());
    if (left != ThumbPos) PageTimer.start(100);
    ThumbPos = left;
  } else if (Drag == TDrag::VThumb) {
    const TWykresPanel& pn = M.Panels[DragPanel];
    int top = std::clamp(pt.y() - Grab, pn.VBar.Top, pn.VBar.Bottom - pn.VThumb.Height());
    // Movements of up to 2 px do not restart the timer, but ThumbPos follows them, so the release
    // applies the exact position.
    if (std::abs(top - ThumbPos) > 2) PageTimer.start(100);
    ThumbPos = top;
  } else if (Drag == TDrag::PanelBorder) {
    int next = M.NextShown(DragPanel, 1);
    // A border can move only between the top of its own band and the bottom of the next shown one.
    // Leaving that range cancels the drag, and the release then resizes nothing.
    if (next < 0 || pt.y() <= M.Panels[DragPanel].Row.Top || pt.y() >= M.Panels[next].Row.Bottom) Drag = TDrag::None;
  }
  if (Drag == TDrag::TimeZoom && !M.PlotArea.Contains(pt.x(), pt.y())) Drag = TDrag::None;
  if (Drag == TDrag::ValZoom && !M.SinglePanel && !M.Panels[DragPanel].Row.Contains(pt.x(), pt.y()))
    Drag = TDrag::None;
  DragNow = pt;
  update();
}

void TWykres::mouseReleaseEvent(QMouseEvent* e) {
  QPoint pt = e->position().toPoint();
  TDrag d = Drag;
  // Cleared first, so the repaint shows no drag marks. The thumb and page cases put it back
  // briefly because ApplyThumb and PageScroll read it.
  Drag = TDrag::None;
  PageTimer.stop();
  bool ctrl = e->modifiers() & Qt::ControlModifier;
  int x0 = DragStart.x(), x1 = pt.x(), y0 = DragStart.y(), y1 = pt.y();
  switch (d) {
    case TDrag::TimeZoom:
      // Ctrl must still be held at release unless time zoom is forced; otherwise the drag has no
      // effect.
      if (M.ForceZoomTime || ctrl) {
        double pw = std::max(1, M.PlotArea.Width()), w = M.TimeWidth;
        // With plot left 100, width 800, TimeWidth 50 and TimeStart 20, a drag from 300 to 500
        // gives start 32.5 and width 12.5, cut to 32 and 12. In narrow views the fractions are
        // kept, as whole percents would be too coarse. A drag to the left, or no movement, shows
        // the whole recording.
        if (x0 < x1) {
          double start = (x0 - M.PlotArea.Left) * w / pw + M.TimeStart, width = (x1 - x0) * w / pw;
          if (w > 10) start = std::trunc(start);
          if (w > 20) width = std::trunc(width);
          SetTimeZoom(width, start);
        } else {
          SetTimeZoom(100, 0);
        }
      }
      break;
    case TDrag::ValZoom: {
      const TWRect& r = M.SinglePanel ? M.PanelArea : M.Panels[DragPanel].PlotRect;
      const TWykresPanel& pn = M.Panels[DragPanel];
      double h = std::max(1, r.Height()), s = pn.Span;
      // Pixels grow downwards but offsets upwards, so the lower end of the drag sets the offset.
      // With bottom 300, height 200, span 100 and offset 0, a drag from 150 to 250 gives offset 25
      // and span 50. An upward drag restores full scale.
      if (y0 < y1) {
        double offset = (r.Bottom - y1) * s / h + pn.Offset, span = (y1 - y0) * s / h;
        if (s > 10) offset = std::trunc(offset);
        if (s > 20) span = std::trunc(span);
        SetValZoom(DragPanel, span, offset);
      } else {
        SetValZoom(DragPanel, 100, 0);
      }
      break;
    }
    case TDrag::Measure:
      SelectBlock(x0, x1);
      break;
    case TDrag::TitleBorder:
      M.TitleBoxHeight = std::max(0, y1);
      M.UpdateLayout(2);
      Invalidate();
      break;
    case TDrag::ColumnBorder:
      M.InfoBoxWidth = std::max(0, x1 - M.PanelArea.Left);
      M.UpdateLayout(2);
      Invalidate();
      break;
    case TDrag::PanelBorder:
      // Only the two bands that meet at the border change, so only their images are redrawn.
      if (M.MovePanelBorder(DragPanel, y1)) {
        Invalidate(DragPanel);
        Invalidate(M.NextShown(DragPanel, 1));
      }
      break;
    // Thumb and page gestures return early, so using a scroll bar does not change the active band.
    case TDrag::HThumb:
    case TDrag::VThumb:
      Drag = d;
      ApplyThumb();
      Drag = TDrag::None;
      return;
    case TDrag::HPage:
    case TDrag::VPage:
      Drag = d;
      PageScroll();  // one more page
      Drag = TDrag::None;
      return;
    default:
      break;
  }
  // The band under the mouse becomes the active one.
  if (!M.SinglePanel && M.HasPanels)
    for (int i = 0; i < TWykresModel::kPanels; ++i)
      if (M.Panels[i].Shown() && M.Panels[i].Row.Contains(pt.x(), pt.y()) && M.Panels[i].State != 3) {
        M.SetActivPanel(i);
        break;
      }
  update();
}

// Moves by 0.4 of the visible width towards the mouse and stops the timer once the thumb has
// reached it. The limits keep the view inside the recording: at width 20, a step back from 5 ends
// at 0 and a step forward from 75 ends at 80.
void TWykres::PageScroll() {
  int x = LastMouse.x(), y = LastMouse.y();
  if (Drag == TDrag::HPage) {
    if (x < M.HThumb.Left)
      SetTimeZoom(M.TimeWidth, std::max(0.0, M.TimeStart - 0.4 * M.TimeWidth));
    else if (x >= M.HThumb.Right)
      SetTimeZoom(M.TimeWidth, std::min(100 - M.TimeWidth, M.TimeStart + 0.4 * M.TimeWidth));
    else
      PageTimer.stop();
  } else if (Drag == TDrag::VPage && DragPanel >= 0) {
    const TWykresPanel& pn = M.Panels[DragPanel];
    if (y >= pn.VThumb.Bottom)
      SetValZoom(DragPanel, pn.Span, std::max(0.0, pn.Offset - 0.4 * pn.Span));
    else if (y < pn.VThumb.Top)
      SetValZoom(DragPanel, pn.Span, std::min(100 - pn.Span, pn.Offset + 0.4 * pn.Span));
    else
      PageTimer.stop();
  }
}

void TWykres::keyPressEvent(QKeyEvent* e) {
  bool shift = e->modifiers() & Qt::ShiftModifier;
  int key = e->key();
  // Qt reports Shift+Tab as a key of its own; it is turned into Tab with shift for HandleKey.
  if (key == Qt::Key_Backtab) key = Qt::Key_Tab, shift = true;
  HandleKey(key, shift);
}

// Keys act on the active band. Without one, Tab alone has an effect and passes the focus on.
void TWykres::HandleKey(int key, bool shift) {
  int p = M.HasPanels ? M.ActivPanel() : -1;
  if (p < 0) {
    if (key == Qt::Key_Tab && OnSelectNextControl) OnSelectNextControl(!shift);
    return;
  }
  double w = M.TimeWidth, s = M.TimeStart, S = M.Panels[p].Span, O = M.Panels[p].Offset;
  switch (key) {
    case Qt::Key_Tab: {
      int n = M.NextShown(p, shift ? -1 : 1);
      if (n < 0) {
        if (OnSelectNextControl) OnSelectNextControl(!shift);
        return;
      }
      M.SetActivPanel(n);
      // In single-band mode the new band takes over the whole area, so its rectangles must be
      // computed anew.
      if (M.SinglePanel) M.UpdateLayout(2);
      Invalidate();
      return;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      // Page Up shows the active band alone, Page Down all shown bands again.
      M.SinglePanel = key == Qt::Key_PageUp;
      M.UpdateLayout(2);
      Invalidate();
      return;
    case Qt::Key_End:
      setCursor(Qt::WaitCursor);
      for (int i = 0; i < TWykresModel::kPanels; ++i) M.ScanPanelRange(i);
      if (shift) {
        for (int i = 0; i < TWykresModel::kPanels; ++i)
          if (M.Panels[i].Shown()) ZoomValToFit(i);
      } else {
        ZoomValToFit(p);
      }
      unsetCursor();
      return;
    case Qt::Key_Home:
      if (shift)
        for (int i = 0; i < TWykresModel::kPanels; ++i) SetValZoom(i, 100, 0);
      else
        SetValZoom(p, 100, 0);
      return;
    case Qt::Key_Left:
      shift ? SetTimeZoom(2 * w, s - 0.25 * w) : SetTimeZoom(w, s - 0.1 * w);
      return;
    case Qt::Key_Right:
      // With shift the view halves around its middle: width 40 from 20 becomes 20 from 30, and 40
      // stays the centre.
      shift ? SetTimeZoom(0.5 * w, s + 0.25 * w) : SetTimeZoom(w, s + 0.1 * w);
      return;
    case Qt::Key_Up:
      shift ? SetValZoom(p, 0.5 * S, O + 0.25 * S) : SetValZoom(p, S, O + 0.1 * S);
      return;
    case Qt::Key_Down:
      // With shift the span doubles around its middle: 40 from offset 30 becomes 80 from 10, and
      // 50 stays the centre.
      shift ? SetValZoom(p, 2 * S, O - 0.5 * S) : SetValZoom(p, S, O - 0.1 * S);
      return;
    case Qt::Key_Delete:
      if (M.HidePanel(p)) {
        Invalidate();
        if (OnHidenNotify) OnHidenNotify(p);
      }
      return;
    default:
      break;
  }
}

// Box fill, active frame and selected block depend on the focus but lie outside the cached images,
// so a plain repaint is enough.
void TWykres::focusInEvent(QFocusEvent*) {
  int p = M.ActivPanel();
  if (p >= 0 && M.HasPanels) M.SetActivPanel(p);
  update();
}

void TWykres::focusOutEvent(QFocusEvent*) {
  M.CrossX = -1;
  update();
}

void TWykres::dragEnterEvent(QDragEnterEvent* e) {
  // Without this acceptance Qt would deliver no drop event.
  if (OnDropFiles && e->mimeData()->hasUrls()) e->acceptProposedAction();
}

// The callback takes no argument and finds the paths in DroppedFiles, which must be filled first.
// Each drop replaces the list; URLs that are not local files are skipped, so it can be empty.
void TWykres::dropEvent(QDropEvent* e) {
  if (!OnDropFiles) return;
  DroppedFiles.clear();
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) DroppedFiles.push_back(FromQ(u.toLocalFile()));
  e->acceptProposedAction();
  OnDropFiles();
}

}  // namespace corvanta
