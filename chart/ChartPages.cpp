// The page plan of a print: columns of time slices across the recording, each paged
// downwards when its plots do not fit on one sheet.
#include "ChartPages.h"

#include <algorithm>
#include <cmath>

#include "ChartCore.h"
#include "GrphUtils.h"
#include "ValueAxis.h"

namespace corvanta {

namespace {

// A column narrower than this would carry no readable trace.
constexpr double kMinColumnMm = 10;

double WidthMm(const TDrawContext& c, const TRect& r) {
  return static_cast<double>(PixelsToMm(c.DpiX, RectWidth(r)));
}

}  // namespace

// The page keeps a pointer to the chart, so the chart must outlive its pages.
TvkPage::TvkPage(TChartCore& Chart, const TDrawContext& Template, TChartTime PageStart, TChartTime PageEnd)
    : FChart(&Chart), FPageStart(PageStart), FPageEnd(PageEnd), FContext(Template) {}

double TvkPage::PlotsHeightMm() const {
  const double sep = FChart->PlotSeparatorH();
  double h = 0;
  // A separator is counted after each plot, the last included: plots of 40 and 60 mm with a 2 mm
  // separator make 104.
  for (TPlot* p : FPlots) h += GetTotalHeight(*p) + (sep > 0 ? sep : 0);
  return h;
}

void TChartCore::SetContextTimes(TDrawContext& c, TChartTime Start, TChartTime End, double MmPerDiv) {
  const long double L = GetLengthSec();
  const TChartTime dataStart = GetStartDateTime();
  c.WindowStart = Start;
  c.WindowEnd = End;
  c.WindowLength = static_cast<double>((End - Start) * kSecPerDay);
  // Offset and size are percentages of the recording: a slice from 2 s to 7 s of a 10 s recording
  // gives 20 and 50. An empty recording gives 0 and 100 instead of a division by zero.
  c.WindowOffset = L > 0 ? static_cast<double>((Start - dataStart) * kSecPerDay / L * 100) : 0;
  c.WindowSize = L > 0 ? static_cast<double>((End - Start) * kSecPerDay / L * 100) : 100;
  const TChartTime zero = GetZeroDateTime();
  c.RelStart = static_cast<double>((Start - zero) * kSecPerDay);
  c.RelEnd = static_cast<double>((End - zero) * kSecPerDay);
  try {
    CalcTimeGrid(c.Grid, FTimeGridKind, zero, MmPerDiv,
                 static_cast<double>(PixelsToMm(c.DpiX, RectWidth(c.TimeAxis))), End, Start);
  } catch (const std::exception& e) {
    WriteDebugText(std::string(e.what()) + "\n");
    // A grid that cannot be computed costs the page its minor divisions, not the print.
    c.Grid.Minor.Count = 0;
  }
}

void TChartCore::FreePages() { FPages.clear(); }

void TChartCore::BuildPages(const TDrawContext& Printer, bool WindowOnly) {
  // Old pages go first, so each early return below leaves an empty plan instead of an outdated
  // one.
  FreePages();
  auto anyVisible = [](const std::vector<TPlot*>& list) {
    return std::any_of(list.begin(), list.end(), [](const TPlot* p) { return p->Visible(); });
  };
  if (!anyVisible(FAnalogPlots) && !anyVisible(FBinaryPlots)) return;
  const TChartTime dataStart = GetStartDateTime();
  const long double dataLength = GetLengthSec();
  const TChartTime rangeStart = WindowOnly ? WindowStartTime() : dataStart;
  const TChartTime rangeEnd = WindowOnly ? WindowEndTime() : GetEndDateTime();
  TDrawContext tpl = Printer;
  if (RectWidth(tpl.Work) <= 0 || RectHeight(tpl.Work) <= 0 || !((rangeEnd - rangeStart) * kSecPerDay > 0) ||
      !(dataLength > 0))
    return;

  // Worked on as a local copy, so fitting does not change the user's print scale.
  TTimeScale scale = FPrintScale;
  // A roll has no sheets to fit to, so the set scale is used as it stands.
  if (scale.RollMode) {
    scale.FitToPage = false;
    scale.HorPages = 0;
  }
  const double rangeSec = static_cast<double>((rangeEnd - rangeStart) * kSecPerDay);
  const bool besideText = FTextBoxLocation == tbLeft || FTextBoxLocation == tbRight;
  // The first column's layout gives the axis width the fitted scale divides.
  auto layoutColumn = [&](int Column, bool Extra) {
    if (scale.RollMode) tpl.LeftMargin = tpl.RightMargin = 0;
    tpl.TextColumn = (FTextBoxLocation == tbLeft && Column == 0) || (FTextBoxLocation == tbRight && (Column == 1 || Extra));
    LayoutPrinterWork(tpl);
  };
  layoutColumn(0, false);
  double W = 0;
  if (scale.FitToPage) {
    scale.HorPages = std::max(1, scale.HorPages);
    // The fitted width is that of all the sheets side by side.
    W = WidthMm(tpl, tpl.Work) * scale.HorPages;
    TTimeGrid g;
    // The grid is computed as if the axes of all sheets were one, and its division width and step
    // become the scale. Without a usable step the set scale stays.
    CalcTimeGrid(g, FTimeGridKind, GetZeroDateTime(), scale.MilimetersPerDiv,
                 WidthMm(tpl, tpl.TimeAxis) * scale.HorPages, rangeEnd, rangeStart);
    if (g.Minor.Step > 0 && g.Minor.DivWidth > 0) {
      scale.MilimetersPerDiv = g.Minor.DivWidth;
      scale.SecPerDiv = g.Minor.Step;
    }
  } else {
    // 2 s at 0.1 s and 10 mm per division need 200 mm, plus the text column when it stands beside
    // the plots.
    W = rangeSec / scale.SecPerDiv * scale.MilimetersPerDiv + (besideText ? FTextBoxRealWidth : 0);
  }
  scale.FitToPage = false;
  // The fitted result is now plain numbers, so it is stored with the fitting switched off.
  FPageScale = scale;

  TChartTime pageStart = rangeStart;
  for (int i = 0;; ++i) {
    layoutColumn(i, false);
    if (FTextBoxLocation == tbRight && !tpl.TextColumn && WidthMm(tpl, tpl.Work) >= W + FTextBoxRealWidth)
      layoutColumn(i, true);
    const double axisMm = WidthMm(tpl, tpl.TimeAxis);
    // An axis of 180 mm at 10 mm and 0.1 s per division carries 1.8 s.
    const double columnSec = axisMm / scale.MilimetersPerDiv * scale.SecPerDiv;
    if (!(columnSec > 0)) break;
    // The last column keeps its full length too, so its end may lie past the range.
    const TChartTime pageEnd = pageStart + columnSec / kSecPerDay;
    AddColumnPages(tpl, pageStart, pageEnd, scale.MilimetersPerDiv);
    // The next column begins exactly where this one ends, so no time is skipped or repeated.
    pageStart = pageEnd;
    W -= WidthMm(tpl, tpl.Work);
    // Ends when the range is used up or the paper width still needed is below the readable
    // minimum.
    if (!(pageStart < rangeEnd) || W < kMinColumnMm) break;
  }
}

void TChartCore::AddColumnPages(const TDrawContext& Template, TChartTime PageStart, TChartTime PageEnd,
                                double MmPerDiv) {
  TDrawContext c = Template;
  SetContextTimes(c, PageStart, PageEnd, MmPerDiv);
  const double available = static_cast<double>(PixelsToMm(c.DpiX, RectHeight(c.Work)) -
                                               PixelsToMm(c.DpiX, RectHeight(c.Header)));
  // Every column opens with a page, so FPages.back() is valid in the loop below.
  FPages.push_back(std::make_unique<TvkPage>(*this, c, PageStart, PageEnd));
  for (const std::vector<TPlot*>* list : {&FAnalogPlots, &FBinaryPlots})
    for (TPlot* plot : *list) {
      if (!plot->Visible()) continue;
      // With 200 mm available and plots of 90 mm plus a 2 mm separator, the second plot fits (108
      // mm left) and the third does not (16 mm left).
      TvkPage& page = *FPages.back();
      // A plot taller than the sheet goes on a page of its own (cut at the bottom);
      // no page is left with its header alone.
      if (!page.PagePlots().empty() && GetTotalHeight(*plot) > available - page.PlotsHeightMm())
        FPages.push_back(std::make_unique<TvkPage>(*this, c, PageStart, PageEnd));
      // back() is read again here, because a new page may just have been added.
      FPages.back()->AddPlot(*plot);
    }
}

}  // namespace corvanta
