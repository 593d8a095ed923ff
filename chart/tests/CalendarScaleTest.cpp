// The calendar marks of the absolute grid, the signal's own scale record and the
// printer's layout.
#include <gtest/gtest.h>

#include <QPrinter>
#include <QTemporaryDir>

#include "ChartTestSupport.h"
#include "CommaLocale.h"
#include "DateTime.h"
#include "TimeGrid.h"
#include "ValueAxis.h"
#include "VkChart.h"

using namespace corvanta;
using namespace corvanta::testing_support;

namespace {

TChartTime Date(int y, int m, int d, int h = 0, int n = 0) {
  TDateTime t = 0;
  EXPECT_TRUE(TryEncodeDateTime({y, m, d, h, n, 0, 0}, t));
  return t;
}

std::vector<TDateTimeParts> Majors(const std::vector<TGridMark>& marks) {
  std::vector<TDateTimeParts> out;
  for (const TGridMark& m : marks)
    if (m.Major) out.push_back(DecodeDateTime(static_cast<double>(m.Time)));
  return out;
}

// A grid over [start, end) whose minor step is Seconds per division.
TTimeGrid Grid(TChartTime start, TChartTime end, double secondsPerDivision) {
  TTimeGrid g;
  NiceGridStep(g.Minor, secondsPerDivision, 0);
  ChooseMajorLevel(g);
  PlaceAbsolute(g, start, end);
  return g;
}

TEST(CalendarGrid, MonthMajorsFallOnTheFirstWithDaysBetween) {
  const TChartTime start = Date(2016, 1, 20), end = Date(2016, 4, 10);
  const TTimeGrid g = Grid(start, end, 86400);
  ASSERT_EQ(g.Major.Unit, guMonth);
  const auto marks = AbsoluteGridMarks(g, end);
  const auto majors = Majors(marks);
  // 1 Jan, 1 Feb, 1 Mar, 1 Apr: each the next calendar month, never 30 days on.
  ASSERT_EQ(majors.size(), 4u);
  for (size_t i = 0; i < majors.size(); ++i) {
    EXPECT_EQ(majors[i].Month, int(i) + 1);
    EXPECT_EQ(majors[i].Day, 1);
  }
  // February 2016 has 29 day marks: the major and 28 minors up to 29 February.
  int februaryMinors = 0;
  for (const TGridMark& m : marks)
    if (!m.Major && DecodeDateTime(static_cast<double>(m.Time)).Month == 2) ++februaryMinors;
  EXPECT_EQ(februaryMinors, 28);
}

TEST(CalendarGrid, YearAndDecadeMajors) {
  TTimeGrid months = Grid(Date(2014, 3, 1), Date(2017, 6, 1), 2419200 * 2);
  ASSERT_EQ(months.Minor.Unit, guMonth);
  ASSERT_EQ(months.Major.Unit, guYear);
  auto majors = Majors(AbsoluteGridMarks(months, Date(2017, 6, 1)));
  ASSERT_EQ(majors.size(), 4u);
  for (size_t i = 0; i < majors.size(); ++i) {
    EXPECT_EQ(majors[i].Year, 2014 + int(i));
    EXPECT_EQ(majors[i].Month, 1);
    EXPECT_EQ(majors[i].Day, 1);
  }
  // Minors every two months after each January: March, May, ... November.
  int minors = 0;
  for (const TGridMark& m : AbsoluteGridMarks(months, Date(2015, 1, 1)))
    if (!m.Major) {
      EXPECT_EQ(DecodeDateTime(static_cast<double>(m.Time)).Month, 1 + 2 * m.Index);
      ++minors;
    }
  EXPECT_EQ(minors, 5);
  TTimeGrid years = Grid(Date(1995, 6, 1), Date(2031, 1, 1), 31536000 * 2);
  ASSERT_EQ(years.Major.Unit, guDecade);
  majors = Majors(AbsoluteGridMarks(years, Date(2031, 1, 1)));
  ASSERT_GE(majors.size(), 4u);
  EXPECT_EQ(majors[1].Year - majors[0].Year, 10);
  EXPECT_EQ(majors[0].Year % 10, 0);
}

TEST(CalendarGrid, WeeksSnapToFiveDaysOfTheMonth) {
  const int want[] = {8, 15, 22, 29, 1, 8};
  TChartTime t = Date(2016, 2, 1);
  for (int d : want) {
    ASSERT_TRUE(AddCalendarUnits(t, guWeek, 1, t));
    EXPECT_EQ(DecodeDateTime(static_cast<double>(t)).Day, d);
  }
  EXPECT_EQ(DecodeDateTime(static_cast<double>(t)).Month, 3);
  // Months keep their day where the month has it, else take its last day.
  ASSERT_TRUE(AddCalendarUnits(Date(2016, 1, 31), guMonth, 1, t));
  EXPECT_EQ(DecodeDateTime(static_cast<double>(t)).Day, 29);
  EXPECT_FALSE(AddCalendarUnits(Date(9999, 6, 1), guYear, 1, t));
}

TEST(CalendarGrid, TooManyMinorsInOneIntervalEndTheGrid) {
  TTimeGrid g = Grid(Date(2016, 5, 12, 10), Date(2016, 5, 12, 12), 1);
  ASSERT_EQ(g.Minor.Unit, guSec);
  const auto marks = AbsoluteGridMarks(g, Date(2016, 5, 12, 12), 30);
  ASSERT_FALSE(marks.empty());
  // The first interval reaches 30 minors: nothing after it.
  EXPECT_EQ(marks.size(), 30u);
  EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](const TGridMark& m) { return m.Major; }), 1);
  // Uniform minutes: majors every hour with 59 minors between.
  g = Grid(Date(2016, 5, 12, 10), Date(2016, 5, 12, 12, 30), 60);
  const auto hours = AbsoluteGridMarks(g, Date(2016, 5, 12, 12, 30) + 30 / kDay);
  EXPECT_EQ(Majors(hours).size(), 3u);
  EXPECT_EQ(hours.size(), 3u + 59 + 59 + 30);
}

// ---- the signal's scale record

TEST(SignalScale, SameRecordAsksNothingAndCustomScaleReachesTheAxis) {
  TChartCore chart;
  TFakeChannel ch = Regular(3, 0, 1);
  TPlot* plot = chart.Plots().AddPlot();
  TSignal* sig = plot->AddSignal();
  sig->SetUnits("V");
  AddChannel(*sig, ch, pskAnalog)->SetRangeMinMax(0, 100);
  plot->RealHeight = 70;
  chart.ClearRequests();
  TSignalScale s = sig->Scale();
  sig->SetScale(s);
  EXPECT_EQ(chart.RebuildCount(), 0u);
  s.AutoUnits = false;
  s.CustomUnits = "mV";
  s.CustomScale = MakeScale(1000, 1);
  sig->SetScale(s);
  EXPECT_EQ(chart.RebuildCount(), 1u);
  ComputeAxis(*plot, 96);
  EXPECT_EQ(plot->Axis().UnitsText, "mV");
  EXPECT_EQ(sig->GetAxisScale(), MakeScale(1000, 1));
  EXPECT_EQ(sig->FormatMeasure(0.5), LocaleDecimals("500.000 mV"));
  // Automatic units again: the axis's own unit.
  s.AutoUnits = true;
  sig->SetScale(s);
  ComputeAxis(*plot, 96);
  EXPECT_EQ(plot->Axis().UnitsText, "V");
  // Texts are cut to 30 characters.
  s.CustomUnits = std::string(40, 'x');
  sig->SetScale(s);
  EXPECT_EQ(sig->Scale().CustomUnits.size(), 30u);
  sig->SetUnits(std::string(35, 'u'));
  EXPECT_EQ(sig->GetUnits().size(), 30u);
  TSignal loose(nullptr);
  EXPECT_EQ(loose.GetAxis(), nullptr);
  EXPECT_EQ(loose.GetValueFormat(), "%1.2f");
}

// ---- the printer's layout

TEST(PrinterLayout, MarginsCountFromTheSheetEdge) {
  TChartCore chart;
  chart.SetTextBoxLocation(tbLeft);
  TDrawContext c;
  c.DpiX = c.DpiY = 254;  // 10 pixels a millimetre
  c.Width = 2000;
  c.Height = 2800;
  c.PhysWidth = 2100;
  c.PhysHeight = 2970;
  c.PhysOffsetX = 80;   // 8 mm unprintable: the 5 mm margin adds nothing
  c.PhysOffsetY = 20;   // 2 mm: the margin adds 3 mm
  chart.CalcPrinterLayout(c);
  EXPECT_EQ(c.Surface, skPrinter);
  EXPECT_EQ(c.Client, (TRect{0, 0, 2000, 2800}));
  EXPECT_EQ(c.Work.Left, 0);
  EXPECT_EQ(c.Work.Top, 30);
  EXPECT_EQ(c.Work.Right, 2000 - 30);           // 2 mm at the right edge
  EXPECT_EQ(c.Work.Bottom, 2800);               // 15 mm at the bottom
  EXPECT_EQ(c.Header.Bottom - c.Header.Top, 250);
  // Plots are paged: both areas and the splitter are the whole plots area.
  EXPECT_EQ(c.Analog, c.PlotsArea);
  EXPECT_EQ(c.Binary, c.PlotsArea);
  EXPECT_EQ(c.Splitter, c.PlotsArea);
  EXPECT_EQ(c.TimeAxis.Left, 800);
}

TEST(PrinterLayout, ContextFromAPdfPrinter) {
  QTemporaryDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath("out.pdf"));
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
  TVkChart chart;
  chart.PageOrientation = poPortrait;
  TDrawContext c;
  ASSERT_TRUE(chart.CalcLayout(printer, c));
  EXPECT_EQ(c.DpiX, printer.logicalDpiX());
  EXPECT_GT(c.PhysWidth, c.Width);
  EXPECT_GT(c.PhysHeight, c.Height);
  EXPECT_LT(c.Width, c.Height);  // portrait
  EXPECT_NEAR(c.PhysOffsetX, 10 / 25.4 * c.DpiX, 8);  // the layout keeps margins in points
  EXPECT_EQ(c.Work.Left, 0);  // the 5 mm margin lies inside the 10 mm border
  // The roll mode prints landscape.
  chart.SetRollMode(true);
  ASSERT_TRUE(chart.CalcLayout(printer, c));
  EXPECT_GT(c.Width, c.Height);
}

}  // namespace
