// Printing the chart page by page behind the progress dialog, and the picture copy of
// the selected plots.
#include <QApplication>
#include <QClipboard>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <cmath>

#include "ChartTexts.h"
#include "ComtradeLang.h"
#include "DialogService.h"
#include "FormatText.h"
#include "GrphUtils.h"
#include "GuiConvert.h"
#include "PrintProgress.h"
#include "Round.h"
#include "ValueAxis.h"
#include "VkBase.h"
#include "VkChart.h"

namespace corvanta {

namespace {

// The job title in plain letters: no Polish letters, nothing outside printable ASCII.
std::string JobTitle(const std::string& Title) {
  // An empty title falls back to the PRINT_TITLE text. Polish letters are handled first, so that
  // the next step puts an underscore only where a character is still not printable.
  std::string t = Title.empty() ? ChartText("PRINT_TITLE") : Title;
  RemovePolishChars(t);
  return ReplaceNonPrintable(t, '_');
}

}  // namespace

// Created on first use and kept, so what the user sets in the print dialog carries over to the
// next job. The output format and resolution below are set once, at creation.
QPrinter& TVkChart::Printer() {
  if (!FPrinter) {
    FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    FPrinter->setOutputFormat(QPrinter::PdfFormat);
    // Vector output: the resolution only sets how finely lines and text are placed.
    FPrinter->setResolution(600);
  }
  return *FPrinter;
}

// Works on a copy of the screen context, so the screen's layout is not changed by the paper's.
// When CalcLayout fails the page list stays empty, which Print takes as nothing to print.
void TVkChart::BuildPages(bool WindowOnly) {
  FreePages();
  QPrinter& printer = Printer();
  printer.setColorMode(ForceBlackAndWhite ? QPrinter::GrayScale : QPrinter::Color);
  TDrawContext c = Screen();
  c.TextColumn = true;
  if (!CalcLayout(printer, c)) return;
  c.TextColumn = true;
  // The font is measured against the printer, not the screen, because its height in pixels depends
  // on the device's resolution.
  FillPrintedPage(c, QFontMetrics(font(), &printer).height());
  BuildPages(c, WindowOnly);
}

// Resets the state of one job. FAbortRequested is left alone here: Print clears it before the
// dialog opens.
void TVkChart::BeginPrintJob() {
  FAbortDrawing = false;
  FPageProgress = 0;
}

// Two flags with different lives: FAbortDrawing stops the plot loop of PrintPage and is cleared
// when Print ends, while FAbortRequested is still set after Print returns and tells that the job
// was cut short.
void TVkChart::AbortPrint() {
  FAbortDrawing = true;
  FAbortRequested = true;
}

void TVkChart::Print(bool ShowDialog, bool WindowOnly) {
  FAbortRequested = false;
  // An empty or reversed time range has nothing to divide into pages.
  if (!(GetEndDateTime() > GetStartDateTime())) return;
  QPrinter& printer = Printer();
  if (ShowDialog) {
    QPrintDialog dialog(&printer, this);
    if (DialogService().ShowModal(dialog) != QDialog::Accepted) return;
  }
  // The error text is only collected here and shown at the very end, once the screen state is
  // back.
  std::string failure;
  try {
    BuildPages(WindowOnly);
    if (!Pages().empty()) {
      printer.setDocName(ToQ(JobTitle(Title())));
      TfrmProgress progress(*this, printer, this);
      FPrinting = true;
      // The dialog runs the job itself and always closes when it ends: not a question
      // for the dialog service.
      progress.exec();
      failure = progress.Failure();
    }
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // Reached after success, abort and a caught error alike, so the cleanup below runs for each of
  // them.
  FPrinting = false;
  FAbortDrawing = false;
  FreePages();
  // The screen's layout and axes again, for the plots drawn or printed: the others have
  // none yet and get theirs when first drawn.
  Relayout();
  for (int i = 0; i < Plots().Count(); ++i) {
    TPlot& plot = *Plots().GetPlot(i);
    plot.SetBounds(TRect{});
    if (!plot.HasDrawing()) continue;
    ComputeAxis(plot, Screen().DpiY);
    plot.Drawing().CacheMode = 0;
  }
  RequestRebuild();
  if (!failure.empty()) DialogService().MessageDlg(failure, "", mtError, mbOK);
}

// Draws one page: header, the plots from top to bottom, the page number, then the markers. The
// plots are the same objects the screen uses, so each gets its axis for the paper's resolution
// just before drawing and the screen's axis right after.
void TVkChart::PrintPage(QPainter& P, int Index, const std::function<void(int)>& Progress) {
  const TvkPage& page = *Pages().at(static_cast<size_t>(Index));
  const TDrawContext& c = page.Context();
  // The clip keeps 0.15 mm inside the plot's edges, about 3.5 pixels at 600 dots per inch, and at
  // least one pixel at low resolutions.
  const int insetX = std::max(1, MmToPx(c.DpiX, 0.15)), insetY = std::max(1, MmToPx(c.DpiY, 0.15));
  P.save();
  P.setFont(font());
  DrawHeader(P, c);
  P.setFont(font());
  int y = RectHeight(c.Header);
  const int sep = PlotSeparatorH() > 0 ? static_cast<int>(MmToPixels(c.DpiY, PlotSeparatorH())) : 0;
  int lastBottom = c.Work.Top + y;
  const std::vector<TPlot*>& plots = page.PagePlots();
  for (size_t i = 0; i < plots.size() && !FAbortDrawing; ++i) {
    TPlot& plot = *plots[i];
    const int h = TotalHeightPixels(plot, c.DpiY);
    const TRect r{c.Work.Left, c.Work.Top + y, c.Work.Right, c.Work.Top + y + h};
    plot.Drawing().CacheMode = 1;
    try {
      ComputeAxis(plot, c.DpiY);
      P.save();
      P.setClipRect(QRect(r.Left + insetX, r.Top + insetY, RectWidth(r) - 2 * insetX, h - 2 * insetY));
      DrawPlotContents(P, c, plot, r);
      DrawMeasureBoxes(P, c, r, plot);
      P.restore();
    } catch (...) {
      // The plot gets the screen's cache mode and axis back before the error travels on.
      plot.Drawing().CacheMode = 0;
      ComputeAxis(plot, Screen().DpiY);
      P.restore();
      throw;
    }
    lastBottom = r.Bottom;
    // Share of this page's plots that are done: with three plots it reports 33, 67 and 100.
    FPageProgress = static_cast<int>(std::lround((i * 100.0 + 100) / plots.size()));
    if (Progress) Progress(FPageProgress);
    if (OnPrintProgress) OnPrintProgress(Index, FPageProgress);
    y += h + sep;
    plot.Drawing().CacheMode = 0;
    ComputeAxis(plot, Screen().DpiY);
    // The abort button is served between plots.
    QCoreApplication::processEvents();
  }
  P.setClipping(false);
  P.setPen(Qt::black);
  const QFontMetrics fm = P.fontMetrics();
  // The page number goes below the work area or the last plot, whichever ends lower, but is pulled
  // up when a full text line would not fit in the client area.
  const int textTop = std::min(std::max(lastBottom, c.Work.Bottom), c.Client.Bottom - fm.height());
  P.drawText(c.Work.Left, textTop + fm.ascent(), ToQ(FormatText(ChartText("PRINT_PAGE_D"), {int64_t{Index + 1}})));
  // The marker lines run through the plots and end with them; their readouts go below.
  const TRect extent{c.TimeAxis.Left, c.PlotsArea.Top, c.TimeAxis.Right, std::min(c.PlotsArea.Bottom, lastBottom)};
  DrawMarkers(P, c, page.PageStart(), page.PageEnd(), extent, c.TimeAxis);
  P.restore();
}

// Returns a null image when there is nothing to show: no selection, a slice outside the window, no
// selected visible plot, or a picture that cannot be allocated.
QImage TVkChart::SelectionPicture() {
  TChartTime t1 = 0, t2 = 0;
  if (!GetSelection(t1, t2)) return {};
  const TDrawContext& s = Screen();
  if (t2 < s.WindowStart || t1 > s.WindowEnd) return {};
  int x1 = 0, x2 = 0;
  TimeToX(s.TimeAxis, false, x1, s, std::max(t1, s.WindowStart));
  TimeToX(s.TimeAxis, false, x2, s, std::min(t2, s.WindowEnd));
  x1 = std::max(s.TimeAxis.Left, x1);
  x2 = std::min(s.TimeAxis.Right, x2);
  // A slice that falls within one pixel column would give a picture without width.
  if (x2 <= x1) return {};
  std::vector<TPlot*> chosen;
  for (const std::vector<TPlot*>* list : {&AnalogPlots(), &BinaryPlots()})
    for (TPlot* p : *list)
      if (p->Visible() && p->Selected) chosen.push_back(p);
  if (chosen.empty()) return {};
  const int sep = static_cast<int>(MmToPixels(s.DpiY, std::max(0.0, PlotSeparatorH())));
  const int header = MmToPx(s.DpiY, AxisBoxHeight());
  // A separator follows each plot, the last one too: a header of 40, two plots of 100 and a
  // separator of 5 give 40 + 105 + 105 = 250, with the bottom 5 rows left white.
  int height = header;
  for (TPlot* p : chosen) height += TotalHeightPixels(*p, s.DpiY) + sep;
  QImage img(x2 - x1, height, QImage::Format_RGB32);
  if (img.isNull()) return {};
  // 3780 dots per metre is about 96 dots per inch, used while there is no back bitmap to take the
  // density from.
  img.setDotsPerMeterX(FBackBitmap.isNull() ? 3780 : FBackBitmap.dotsPerMeterX());
  img.setDotsPerMeterY(FBackBitmap.isNull() ? 3780 : FBackBitmap.dotsPerMeterY());
  img.fill(Qt::white);
  // A screen context as wide as the picture showing exactly the slice.
  TDrawContext c = s;
  c.TextColumn = false;
  c.Client = c.Work = {0, 0, img.width(), height};
  c.Header = c.TimeAxis = {0, 0, img.width(), header};
  c.PlotsArea = c.Analog = c.Binary = c.AnalogLessText = c.BinaryLessText = {0, header, img.width(), height};
  SetContextTimes(c, std::max(t1, s.WindowStart), std::min(t2, s.WindowEnd), ScreenScale().MilimetersPerDiv);
  QPainter P(&img);
  P.setFont(font());
  DrawHeader(P, c);
  int y = header;
  for (TPlot* p : chosen) {
    const int h = TotalHeightPixels(*p, s.DpiY);
    P.setFont(font());
    DrawPlotContents(P, c, *p, {0, y, img.width(), y + h});
    y += h + sep;
  }
  return img;
}

// Without a picture the clipboard keeps what it holds.
void TVkChart::CopySelectionToClipboard() {
  const QImage img = SelectionPicture();
  if (!img.isNull()) QApplication::clipboard()->setImage(img);
}

}  // namespace corvanta
