// Printing: the page plan on a printer context of known size, the PDF a print writes
// (read back with pdfinfo, pdftotext and pdftoppm), abort, and the picture copy.
#include <gtest/gtest.h>
#include <numbers>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QImage>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "ChartTestSupport.h"
#include "GrphUtils.h"
#include "Markers.h"
#include "PrintProgress.h"
#include "ScriptedDialogService.h"
#include "ValueAxis.h"
#include "VkChart.h"

using namespace corvanta;
using namespace corvanta::testing_support;

namespace {

// A landscape A4 sheet at 10 pixels per millimetre without an unprintable border.
TDrawContext Sheet() {
  TDrawContext c;
  c.Surface = skPrinter;
  c.DpiX = c.DpiY = 254;
  c.Width = c.PhysWidth = 2970;
  c.Height = c.PhysHeight = 2100;
  return c;
}

// Ten seconds of data in two analog plots and one binary plot.
struct PlanFixture : ::testing::Test {
  TChartCore chart;
  TFakeSource source;
  TFakeChannel a = Regular(10001, 0, 0.001, Sine);
  TFakeChannel b = Regular(10001, 0, 0.001, Sine);
  TFakeChannel bits = Regular(11, 0, 1, Bit);
  TPlot *a1 = nullptr, *a2 = nullptr, *d1 = nullptr;

  void SetUp() override {
    source.Attach(chart);
    chart.BeginUpdate();
    a1 = chart.Plots().AddPlot();
    AddChannel(*a1->AddSignal(), a, pskAnalog)->SetRangeMinMax(-100, 100);
    d1 = chart.Plots().AddPlot();
    AddChannel(*d1->AddSignal(), bits, pskBinary);
    a2 = chart.Plots().AddPlot();
    AddChannel(*a2->AddSignal(), b, pskAnalog)->SetRangeMinMax(-100, 100);
    chart.EndUpdate();
    chart.SetTextBoxLocation(tbOnPlot);
    // 250 mm of working width, 200 mm of working height.
    chart.LeftMargin = chart.RightMargin = 23.5;
    chart.TopMargin = chart.BottomMargin = 5;
    chart.SetSecPerDiv(0.1);
    chart.SetMilimetersPerDiv(30);
    chart.SetFitToPageHor(false);
  }
  void Plan(bool WindowOnly) {
    TDrawContext c = Sheet();
    chart.CalcPrinterLayout(c);
    chart.BuildPages(c, WindowOnly);
  }
  void Window(double from, double to) { chart.ZoomToTimes(false, At(to), At(from)); }
  // The page starts in order, one per column.
  std::vector<long double> Columns() {
    std::vector<long double> starts;
    for (const auto& p : chart.Pages())
      if (starts.empty() || starts.back() != p->PageStart()) starts.push_back(p->PageStart());
    return starts;
  }
};

TEST_F(PlanFixture, ColumnsAcrossTheRange) {
  struct Case {
    const char* name;
    double from, to;  // the visible window (s)
    bool window, fit;
    int pages;
    size_t columns;
  } cases[] = {
      // 200 ms at 100 ms and 30 mm per division: 60 mm on a 250 mm axis.
      {"one column", 2.0, 2.2, true, false, 0, 1},
      {"fitted to three pages", 0, 10, false, true, 3, 3},
      // 255 mm to print: the 5 mm left start no column; 265 mm make a second one.
      {"remainder under 10 mm", 2.0, 2.85, true, false, 0, 1},
      {"remainder over 10 mm", 2.0, 2.0 + 265.0 / 300, true, false, 0, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Window(k.from, k.to);
    chart.SetFitToPageHor(k.fit);
    chart.SetHorPages(k.pages);
    Plan(k.window);
    const auto columns = Columns();
    ASSERT_EQ(columns.size(), k.columns);
    EXPECT_NEAR(double((columns.front() - (k.window ? At(k.from) : At(0))) * kDay), 0, 1e-6);
    const TDrawContext& c = chart.Pages().front()->Context();
    EXPECT_EQ(RectWidth(c.TimeAxis), 2500);
    if (k.fit) {
      // The divisions are recomputed so that three axes hold the ten seconds.
      const TTimeScale& s = chart.PageScale();
      EXPECT_NEAR(250.0 * 3 / s.MilimetersPerDiv * s.SecPerDiv, 10.0, 1e-6);
      EXPECT_NEAR(double((chart.Pages().back()->PageEnd() - At(10)) * kDay), 0, 1e-6);
    } else {
      EXPECT_DOUBLE_EQ(chart.PageScale().MilimetersPerDiv, 30);
      EXPECT_NEAR(double((chart.Pages().front()->PageEnd() - columns.front()) * kDay), 250.0 / 300, 1e-9);
    }
  }
}

TEST_F(PlanFixture, RightTextColumnOnTheSecondColumnAndWhereTheRestFits) {
  chart.SetTextBoxLocation(tbRight);
  chart.SetTextBoxRealWidth(80);
  // 1.95 s = 585 mm plus the text: 250, 170 (text), then 165 mm left with room for text.
  Window(1, 2.95);
  Plan(true);
  std::vector<bool> text;
  std::vector<int> axis;
  for (const auto& p : chart.Pages())
    if (text.empty() || p->PageStart() != chart.Pages()[text.size() - 1]->PageStart()) {
      text.push_back(p->Context().TextColumn);
      axis.push_back(RectWidth(p->Context().TimeAxis));
    }
  // One page per column here: the plots fit.
  ASSERT_EQ(chart.Pages().size(), 3u);
  std::vector<bool> t;
  for (const auto& p : chart.Pages()) t.push_back(p->Context().TextColumn);
  EXPECT_EQ(t, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(RectWidth(chart.Pages()[0]->Context().TimeAxis), 2500);
  EXPECT_EQ(RectWidth(chart.Pages()[1]->Context().TimeAxis), 1700);
}

TEST_F(PlanFixture, PlotsPagedDownwardsAnalogFirst) {
  struct Case {
    const char* name;
    double h1, h2, hd;
    std::vector<std::vector<TPlot*>> pages;
  };
  // 200 mm of working height less the 25 mm header leave 175 mm.
  const Case cases[] = {
      {"all fit", 50, 50, 30, {{a1, a2, d1}}},
      {"second analog starts a page", 100, 100, 30, {{a1}, {a2, d1}}},
      {"binary starts a page", 100, 70, 30, {{a1, a2}, {d1}}},
      {"a plot taller than the sheet has a page of its own", 300, 50, 30, {{a1}, {a2, d1}}},
      {"tall plot after others", 50, 300, 30, {{a1}, {a2}, {d1}}},
  };
  Window(2, 2.2);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SetRealHeight(*a1, k.h1);
    SetRealHeight(*a2, k.h2);
    SetRealHeight(*d1, k.hd);
    Plan(true);
    std::vector<std::vector<TPlot*>> got;
    for (const auto& p : chart.Pages()) {
      got.push_back(p->PagePlots());
      EXPECT_EQ(p->PageStart(), chart.Pages().front()->PageStart());
    }
    EXPECT_EQ(got, k.pages);
  }
}

TEST_F(PlanFixture, NoPagesWithoutVisiblePlotsOrRange) {
  for (TPlot* p : {a1, a2, d1}) p->SetVisible(false);
  Plan(false);
  EXPECT_TRUE(chart.Pages().empty());
  a1->SetVisible(true);
  Window(2, 2.2);
  Plan(true);
  EXPECT_EQ(chart.Pages().size(), 1u);
  EXPECT_EQ(chart.Pages()[0]->PagePlots(), std::vector<TPlot*>{a1});
  chart.FreePages();
  EXPECT_TRUE(chart.Pages().empty());
}

// The share of the page height each analog plot gets depends on the vertical resolution
// alone: a sheet twice as fine across fills the plots exactly as the square one (no
// header box, whose height is rounded across).
TEST_F(PlanFixture, PageFillFollowsTheVerticalResolution) {
  chart.SetAxisBoxHeight(0);
  auto fill = [&](double DpiX) {
    TDrawContext c = Sheet();
    c.DpiX = DpiX;
    c.Width = c.PhysWidth = static_cast<int>(2970 * DpiX / 254);
    chart.CalcPrinterLayout(c);
    chart.FillPrintedPage(c, 40);
    return chart.AnalogFillHeight();
  };
  const double square = fill(254);
  EXPECT_GT(square, chart.DefAnalogPlotHeight);
  for (double dpiX : {508.0, 127.0}) EXPECT_NEAR(fill(dpiX), square, 1e-9) << dpiX;
}

// ------------------------------------------------------------------ the widget

QString RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000)) return "(timeout)";
  return QString::fromUtf8(p.readAllStandardOutput());
}

int PdfPages(const QString& pdf) {
  const QString info = RunTool("pdfinfo", {pdf});
  for (const QString& line : info.split('\n'))
    if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
  return -1;
}

struct PrintFixture : ::testing::Test {
  std::unique_ptr<TVkChart> chart;
  TFakeSource source;
  TFakeChannel sine = Regular(10001, 0, 0.001, Sine);
  TFakeChannel bits = Regular(11, 0, 1, Bit);
  TPlot *analog = nullptr, *analog2 = nullptr, *binary = nullptr;
  QString pdf = QDir::temp().filePath("chart_print_test.pdf");
  TScriptedDialogService dialogs;
  TDialogService* previous = nullptr;

  void SetUp() override {
    previous = SetDialogService(&dialogs);
    QFile::remove(pdf);
    chart = std::make_unique<TVkChart>();
    QFont f("DejaVu Sans");
    f.setPointSize(8);
    chart->setFont(f);
    source.Attach(*chart);
    chart->BeginUpdate();
    chart->SetTitle("Próba wydruku");
    analog = chart->Plots().AddPlot();
    TSignal* s = analog->AddSignal();
    s->SetUnits("V");
    s->Color = 0x0000FF;
    TPointSet* ps = AddChannel(*s, sine, pskAnalog);
    ps->SetRangeMinMax(-100, 100);
    ps->TrigDateTime = At(5);
    analog2 = chart->Plots().AddPlot();
    TSignal* s2 = analog2->AddSignal();
    s2->Color = 0xFF0000;
    AddChannel(*s2, sine, pskAnalog)->SetRangeMinMax(-200, 200);
    binary = chart->Plots().AddPlot();
    AddChannel(*binary->AddSignal(), bits, pskBinary);
    chart->SetDisplayOptions2(OptionBit(voSignalName));
    chart->EndUpdate();
    chart->resize(800, 600);
    chart->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.get()));
    chart->DoRedraw();
    chart->Printer().setOutputFileName(pdf);
    chart->Printer().setPageSize(QPageSize(QPageSize::A4));
    chart->PageOrientation = poLandscape;
  }
  void TearDown() override {
    chart.reset();
    SetDialogService(previous);
  }
  size_t PlannedPages(bool WindowOnly) {
    chart->BuildPages(WindowOnly);
    const size_t n = chart->Pages().size();
    chart->FreePages();
    return n;
  }
};

TEST_F(PrintFixture, PdfHasThePlannedPagesEachWithHeaderTracesAndNumber) {
  // Tall plots: two pages per column, four columns when fitted to four pages across.
  SetRealHeight(*analog, 120);
  SetRealHeight(*analog2, 60);
  chart->SetFitToPageHor(true);
  chart->SetHorPages(2);
  const size_t planned = PlannedPages(false);
  ASSERT_EQ(planned, 4u);
  chart->DoRedraw();
  const QImage before = chart->grab().toImage();
  chart->Print(false, false);
  ASSERT_TRUE(QFile::exists(pdf));
  EXPECT_EQ(PdfPages(pdf), 4);
  const QString text = RunTool("pdftotext", {"-layout", pdf, "-"});
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(text.contains(QString("Strona %1").arg(i))) << i;
  EXPECT_EQ(text.count("Próba wydruku"), 4);  // the header on every page
  // Render each page: the header box at the top left, trace colours in the plots.
  QTemporaryDir pages;
  ASSERT_TRUE(pages.isValid());
  const QString prefix = pages.filePath("chart_print_page");
  RunTool("pdftoppm", {"-r", "60", "-png", pdf, prefix});
  for (int i = 1; i <= 4; ++i) {
    QImage page(prefix + QString("-%1.png").arg(i));
    ASSERT_FALSE(page.isNull()) << i;
    int red = 0, blue = 0, dark = 0;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x) {
        const QColor c = page.pixelColor(x, y);
        red += c.red() > 180 && c.green() < 100 && c.blue() < 100;
        blue += c.blue() > 180 && c.red() < 100 && c.green() < 100;
        dark += c.lightness() < 80;
      }
    // Page 1 and 3 carry the first analog plot (red trace), 2 and 4 the second one (blue).
    if (i % 2) EXPECT_GT(red, 50) << i;
    else EXPECT_GT(blue, 50) << i;
    EXPECT_GT(dark, 200) << i;
  }
  // The screen is as it was.
  chart->DoRedraw();
  const QImage after = chart->grab().toImage();
  EXPECT_EQ(after, before);
  EXPECT_TRUE(chart->Pages().empty());
  for (TPlot* p : {analog, analog2, binary}) EXPECT_EQ(p->CacheMode(), 0);
}

// A word of the PDF text with its box in points.
struct TPdfWord {
  QString Text;
  QRectF Box;
};
std::vector<std::vector<TPdfWord>> PdfWords(const QString& pdf) {
  std::vector<std::vector<TPdfWord>> pages;
  const QString html = RunTool("pdftotext", {"-bbox", pdf, "-"});
  for (const QString& line : html.split('\n')) {
    if (line.contains("<page ")) pages.emplace_back();
    const int at = line.indexOf("<word ");
    if (at < 0 || pages.empty()) continue;
    auto attr = [&](const char* name) {
      const QString key = QString(name) + "=\"";
      const int p = line.indexOf(key, at) + key.size();
      return line.mid(p, line.indexOf('"', p) - p).toDouble();
    };
    const int open = line.indexOf('>', at) + 1;
    const QString text = line.mid(open, line.indexOf("</word>") - open);
    const double x0 = attr("xMin"), y0 = attr("yMin"), x1 = attr("xMax"), y1 = attr("yMax");
    pages.back().push_back({text, QRectF(QPointF(x0, y0), QPointF(x1, y1))});
  }
  return pages;
}

TEST_F(PrintFixture, PrintedValueLabelsStandApartWithNoTraceThroughThem) {
  // Labels in red and green; a blue trace sweeps the first plot's whole range.
  TFakeChannel sweep = Regular(10001, 0, 0.001, [](int i) { return 100 * std::sin(i * 0.37); });
  chart->BeginUpdate();
  TSignal* green = analog2->GetSignal(0);
  green->Color = 0x00FF00;
  green->GetPointSet(0)->Color = 0x00FF00;
  analog->GetSignal(0)->GetPointSet(0)->Color = 0x0000FF;
  TSignal* blue = analog->AddSignal();
  blue->Color = 0xFF0000;
  TPointSet* ps = AddChannel(*blue, sweep, pskAnalog);
  ps->Color = 0xFF0000;
  ps->SetRangeMinMax(-100, 100);
  SetRealHeight(*analog, 25);
  SetRealHeight(*analog2, 20);
  chart->SetDisplayOptions2(OptionBit(voSignalName) | OptionBit(voYGrids));
  chart->EndUpdate();
  chart->DoRedraw();
  chart->Print(false, true);
  ASSERT_TRUE(QFile::exists(pdf));
  const std::vector<std::vector<TPdfWord>> pages = PdfWords(pdf);
  ASSERT_FALSE(pages.empty());
  const QString prefix = QDir::temp().filePath("chart_print_labels");
  RunTool("pdftoppm", {"-r", "144", "-png", pdf, prefix});
  int labels = 0;
  for (size_t n = 0; n < pages.size(); ++n) {
    QImage page(prefix + QString("-%1.png").arg(n + 1));
    ASSERT_FALSE(page.isNull()) << n;
    std::vector<TPdfWord> values;
    for (const TPdfWord& w : pages[n]) {
      bool number = false;
      w.Text.toDouble(&number);
      if (number || w.Text == "[V]") values.push_back(w);
    }
    for (size_t i = 0; i < values.size(); ++i) {
      SCOPED_TRACE(values[i].Text.toStdString());
      for (size_t j = i + 1; j < values.size(); ++j)
        EXPECT_FALSE(values[i].Box.adjusted(0.3, 0.3, -0.3, -0.3).intersects(values[j].Box.adjusted(0.3, 0.3, -0.3, -0.3)))
            << values[j].Text.toStdString();
      // No blue of the trace inside the word (2 pixels a point; its edge pixels blend).
      const QRect px(QPoint(int(std::ceil(values[i].Box.left() * 2)) + 1, int(std::ceil(values[i].Box.top() * 2)) + 1),
                     QPoint(int(values[i].Box.right() * 2) - 1, int(values[i].Box.bottom() * 2) - 1));
      int traced = 0;
      for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x) {
          const QColor c = page.pixelColor(x, y);
          traced += c.blue() > 150 && c.red() < 100 && c.green() < 100;
        }
      EXPECT_EQ(traced, 0);
      ++labels;
    }
  }
  EXPECT_GT(labels, 6);
}

TEST_F(PrintFixture, ATwoChannelChartFillsThePrintableAreaWithLabelsApart) {
  // Two analog channels of the default height on a portrait A4 page, a marker placed;
  // at the default scale and at one so fine that the time ticks stand closer than their
  // labels are wide.
  binary->SetVisible(false);
  chart->PageOrientation = poPortrait;
  chart->SetDisplayOptions2(OptionBit(voSignalName) | OptionBit(voXGrids) | OptionBit(voYGrids));
  chart->ZoomToTimes(false, At(1.2), At(1.1));
  chart->Marker1()->SetTime(At(1.15));
  for (const double mmPerDiv : {30.0, 3.0}) {
    SCOPED_TRACE(mmPerDiv);
    chart->SetSecPerDiv(0.01);
    chart->SetMilimetersPerDiv(mmPerDiv);
    chart->DoRedraw();
    chart->Print(false, true);
    ASSERT_EQ(PdfPages(pdf), 1);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString prefix = dir.filePath("page");
    RunTool("pdftoppm", {"-r", "50", "-png", pdf, prefix});
    const QImage page(prefix + "-1.png");
    ASSERT_FALSE(page.isNull());
    int top = page.height(), bottom = -1;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (page.pixelColor(x, y).lightness() < 200) {
          top = std::min(top, y);
          bottom = y;
          break;
        }
    // The printable height is the page's less its 5 mm margins (297 - 10 mm).
    const double inkedMm = (bottom - top + 1) * 25.4 / 50;
    EXPECT_GT(inkedMm, 0.9 * 287) << "inked from " << top << " to " << bottom;

    // Every number of the page stands alone: time and value labels neither touch nor overlap.
    const std::vector<std::vector<TPdfWord>> words = PdfWords(pdf);
    ASSERT_EQ(words.size(), 1u);
    std::vector<TPdfWord> numbers;
    for (const TPdfWord& w : words[0]) {
      bool number = false;
      w.Text.toDouble(&number);
      if (number) numbers.push_back(w);
    }
    EXPECT_GT(numbers.size(), 10u);
    for (size_t i = 0; i < numbers.size(); ++i) {
      SCOPED_TRACE(numbers[i].Text.toStdString());
      // Two labels run together read as one long number.
      EXPECT_LE(numbers[i].Text.size(), 6);
      for (size_t j = i + 1; j < numbers.size(); ++j)
        EXPECT_FALSE(numbers[i].Box.intersects(numbers[j].Box)) << numbers[j].Text.toStdString();
    }
    QFile::remove(pdf);
  }
}

TEST_F(PrintFixture, AbortDuringAPageEndsTheJobWithThePagesSoFar) {
  SetRealHeight(*analog, 120);
  SetRealHeight(*analog2, 120);
  chart->SetFitToPageHor(true);
  chart->SetHorPages(2);
  ASSERT_GE(PlannedPages(false), 4u);
  int calls = 0;
  bool sawDialog = false;
  chart->OnPrintProgress = [&](int Page, int) {
    ++calls;
    if (Page != 1) return;
    // The user presses "Przerwij" in the progress dialog while page 2 is drawn.
    auto* dlg = dynamic_cast<TfrmProgress*>(QApplication::activeModalWidget());
    if (!dlg) return;
    sawDialog = true;
    EXPECT_EQ(dlg->lbTotalProgress->text().toStdString(), "Strona 2 z 4");
    QTest::mouseClick(dlg->btnAbort, Qt::LeftButton);
    EXPECT_FALSE(dlg->btnAbort->isEnabled());
  };
  chart->DoRedraw();
  const QImage before = chart->grab().toImage();
  chart->Print(false, false);
  EXPECT_TRUE(sawDialog);
  EXPECT_EQ(calls, 2);  // page 1's plot, page 2's plot; then nothing more
  EXPECT_EQ(PdfPages(pdf), 2);
  EXPECT_FALSE(chart->AbortRequested() && chart->PrintingNow());
  chart->DoRedraw();
  EXPECT_EQ(chart->grab().toImage(), before);
}

TEST_F(PrintFixture, NothingWithoutDataAndNothingWithoutVisiblePlots) {
  // No visible plot: the printer dialog is asked, nothing is printed.
  for (TPlot* p : {analog, analog2, binary}) p->SetVisible(false);
  bool progress = false;
  chart->OnPrintProgress = [&](int, int) { progress = true; };
  dialogs.AnswerModal([](QDialog& d) { d.done(QDialog::Accepted); });
  chart->Print(true, true);
  EXPECT_TRUE(dialogs.Done());
  ASSERT_EQ(dialogs.Calls().size(), 1u);
  EXPECT_EQ(dialogs.Calls()[0].Kind, TScriptedDialogService::kModal);
  EXPECT_FALSE(progress);
  EXPECT_FALSE(QFile::exists(pdf));
  // A cancelled dialog prints nothing either.
  for (TPlot* p : {analog, analog2, binary}) p->SetVisible(true);
  dialogs.AnswerModal([](QDialog& d) { d.reject(); });
  chart->Print(true, true);
  EXPECT_FALSE(QFile::exists(pdf));
  // Without data: no dialog at all.
  chart->Clear();
  const size_t asked = dialogs.Calls().size();
  chart->Print(true, true);
  EXPECT_EQ(dialogs.Calls().size(), asked);
  EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(PrintFixture, ChartviewPrintsTheWindowIntoAPdf) {
  const QString cfg = QString(CORVANTA_SHARED_DATA) + "/comtrade/sample_ascii.cfg";
  const QString out = QDir::temp().filePath("chartview_print_test.pdf");
  QFile::remove(out);
  QProcess p;
  p.start(QCoreApplication::applicationDirPath() + "/chartview", {cfg, "--print", out, "--whole"});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_GE(PdfPages(out), 1);
  EXPECT_TRUE(RunTool("pdftotext", {out, "-"}).contains("Strona 1"));
}

// A small screen at twice the pixels (1366 x 768 at scale 2): the window draws its
// header and traces over the whole of its device pixels.
TEST(ChartviewScale, DrawsHeaderAndTracesAtTwiceThePixels) {
  const QString cfg = QString(CORVANTA_SHARED_DATA) + "/comtrade/sample_ascii.cfg";
  const QString out = QDir::temp().filePath("chartview_scale_test.png");
  QFile::remove(out);
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_SCALE_FACTOR", "2");
  p.setProcessEnvironment(env);
  p.start(QCoreApplication::applicationDirPath() + "/chartview", {cfg, "--size", "683x300", "--snapshot", out});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  const QImage img(out);
  ASSERT_EQ(img.size(), QSize(1366, 600));
  // Trace colours below the header (its lower two thirds), text in the header's top rows.
  int coloured = 0, dark = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      const int spread = std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
      if (y > img.height() / 3) coloured += spread > 120;
      else dark += c.lightness() < 90;
    }
  EXPECT_GT(coloured, 500);
  EXPECT_GT(dark, 500);
}

// ------------------------------------------------------------------ picture copy

TEST_F(PrintFixture, CopyIsAsHighAsHeaderAndSelectedPlotsAndAsWideAsTheSlice) {
  const TDrawContext& c = chart->Screen();
  chart->Selection.BeginAt(At(2));
  chart->Selection.ExtendTo(At(4));
  EXPECT_TRUE(chart->SelectionPicture().isNull());  // no plot selected
  binary->Selected = true;
  analog->Selected = true;
  const QImage img = chart->SelectionPicture();
  ASSERT_FALSE(img.isNull());
  int x1 = 0, x2 = 0;
  chart->TimeToX(c.TimeAxis, false, x1, c, At(2));
  chart->TimeToX(c.TimeAxis, false, x2, c, At(4));
  EXPECT_EQ(img.width(), x2 - x1);
  const int header = static_cast<int>(std::lround(chart->AxisBoxHeight() * c.DpiY / 25.4));
  const int ha = TotalHeightPixels(*analog, c.DpiY), hb = TotalHeightPixels(*binary, c.DpiY);
  EXPECT_EQ(img.height(), header + ha + hb);
  img.save(QDir::temp().filePath("chart_copy_test.png"));
  // The analog trace (red) lies in the band below the header, the binary one below it.
  auto redIn = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QColor p = img.pixelColor(x, y);
        n += p.red() > 200 && p.green() < 80 && p.blue() < 80;
      }
    return n;
  };
  EXPECT_GT(redIn(header, header + ha), 50);
  chart->CopySelectionToClipboard();
  EXPECT_EQ(QApplication::clipboard()->image().size(), img.size());
  // A slice outside the window copies nothing.
  chart->ZoomToTimes(false, At(8), At(6));
  EXPECT_TRUE(chart->SelectionPicture().isNull());
}

}  // namespace
