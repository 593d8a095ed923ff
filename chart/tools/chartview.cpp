// chartview: one COMTRADE set in a window with one chart, to try the chart alone.
//   chartview FILE.cfg [--settings VIEW.xml] [--size WxH] [--window START END] [--measure T1 T2]
//             [--snapshot OUT.png] [--print OUT.pdf [--whole]]
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrinter>
#include <QMainWindow>
#include <QThread>
#include <cstdio>
#include <string>

#include "ChartTexts.h"
#include "Comtrade.h"
#include "ComtradeChart.h"
#include "ComtradeFiles.h"
#include "CorvantaApplication.h"
#include "DotNumber.h"
#include "Language.h"
#include "ModuleVersions.h"
#include "VkBase.h"
#include "Markers.h"
#include "VkChart.h"
#include "XObject.h"

using namespace corvanta;

namespace {

// Returns the exit code 1, so that main can print the reason and leave in one statement.
int Usage(const std::string& why) {
  std::fprintf(stderr,
               "chartview: %s\nusage: chartview FILE.cfg [--settings VIEW.xml] [--size WxH] [--window START END] "
               "[--measure T1 T2] [--snapshot OUT.png] [--print OUT.pdf [--whole]]\n",
               why.c_str());
  return 1;
}

// An empty string means the option was not given. The window and the markers need flags of their
// own, because 0 is a valid time.
struct TOptions {
  std::string File, Settings, Snapshot;
  int Width = 1000, Height = 700;
  bool HasWindow = false;
  double Start = 0, End = 0;
  bool HasMeasure = false;
  double T1 = 0, T2 = 0;
  std::string Print;
  bool Whole = false;
};

// Reads the arguments in one pass and stops at the first mistake with a reason in error. The
// options may be partly filled by then, so the caller must not use them after false. The error
// text must come in empty, as the result depends on it.
bool ParseArgs(int argc, char** argv, TOptions& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the following argument as the value and moves i past it, so the loop does not see it
    // again. It is taken as it stands, which lets a time start with a minus sign without being
    // treated as an option.
    auto next = [&](std::string& out) {
      if (i + 1 >= argc) {
        error = "missing value after " + a;
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v, w;
    if (a == "--settings") {
      if (!next(o.Settings)) return false;
    } else if (a == "--print") {
      if (!next(o.Print)) return false;
    } else if (a == "--whole") {
      o.Whole = true;
    } else if (a == "--snapshot") {
      if (!next(o.Snapshot)) return false;
    } else if (a == "--size") {
      if (!next(v)) return false;
      // Both numbers must be read: "1200x800" gives two, while "1200" gives one and is refused.
      if (std::sscanf(v.c_str(), "%dx%d", &o.Width, &o.Height) != 2 || o.Width < 50 || o.Height < 50 ||
          o.Width > 10000 || o.Height > 10000) {
        error = "bad size '" + v + "' (expected WxH, 50 to 10000 pixels)";
        return false;
      }
    } else if (a == "--window") {
      if (!next(v) || !next(w)) return false;
      // Written as a negated comparison so that a value that is not a number is refused along with
      // an empty or reversed window.
      if (!DotStrToFloat(v, o.Start) || !DotStrToFloat(w, o.End) || !(o.End > o.Start)) {
        error = "bad window '" + v + " " + w + "' (expected START END in seconds, START < END)";
        return false;
      }
      o.HasWindow = true;
    } else if (a == "--measure") {
      if (!next(v) || !next(w)) return false;
      // Unlike the window, the two markers may come in either order.
      if (!DotStrToFloat(v, o.T1) || !DotStrToFloat(w, o.T2)) {
        error = "bad markers '" + v + " " + w + "' (expected T1 T2 in seconds from the start)";
        return false;
      }
      o.HasMeasure = true;
    } else if (!a.empty() && a[0] == '-') {
      error = "unknown option " + a;
      return false;
    } else if (o.File.empty()) {
      o.File = a;
    } else {
      error = "more than one file given";
      return false;
    }
  }
  if (o.File.empty()) error = "no file given";
  return error.empty();
}

}  // namespace

int main(int argc, char** argv) {
  TOptions opt;
  std::string error;
  // The command line is checked before the application object exists, so a mistake in it is
  // reported without starting the user interface.
  if (!ParseArgs(argc, argv, opt, error)) return Usage(error);
  TCorvantaApplication app(argc, argv);
  InitXObject();
  InitLanguage();
  InitModuleVersions();
  InitVkBase();
  InitComtradeSubsystem();
  InitChart();
  TComtrade rec;
  try {
    // The record is read before any window is made, so a file that cannot be opened ends the
    // program with a message alone.
    rec.LoadFromFile(opt.File);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "chartview: cannot open %s: %s\n", opt.File.c_str(), e.what());
    return 1;
  }
  QMainWindow window;
  auto* chart = new TVkChart(&window);
  // The window owns the chart from here on, so the chart is never deleted by hand.
  window.setCentralWidget(chart);
  window.resize(opt.Width, opt.Height);
  // Declared after the window and the record, so it is destroyed before both, while the chart it
  // was given still exists.
  TComtradeChartBinding binding(*chart);
  binding.Fill(rec);
  // With false a failure comes back as a result and not as an exception, so main can name the file
  // and exit with 1.
  if (!opt.Settings.empty() && !chart->LoadSettingsFile(opt.Settings, false)) {
    std::fprintf(stderr, "chartview: cannot read the view settings %s\n", opt.Settings.c_str());
    return 1;
  }
  window.show();
  if (opt.HasWindow) {
    const TChartTime start = chart->GetStartDateTime();
    // The end is passed before the start. Chart times count in days, so the seconds are divided by
    // 86400: 43200 s is 0.5.
    chart->ZoomToTimes(false, start + opt.End / 86400.0L, start + opt.Start / 86400.0L);
  }
  if (opt.HasMeasure) {
    // The measure mode with t1 and t2 where asked; the window stays where it is.
    const TChartTime start = chart->GetStartDateTime();
    chart->SetEditMode(gmMeasure);
    chart->Marker1()->SetTimeEx(false, start + opt.T1 / 86400.0L);
    chart->Marker2()->SetTimeEx(false, start + opt.T2 / 86400.0L);
    chart->RequestRebuild();
  }
  // With no output asked for, the window stays open until the user closes it. Otherwise exec is
  // not called, and the loop below has to deliver the events itself.
  if (opt.Snapshot.empty() && opt.Print.empty()) return app.exec();
  // The first redraw cycle, then the picture.
  QElapsedTimer timer;
  timer.start();
  // Waits for the first finished redraw, for 10 s at most. Without processEvents the chart would
  // get no events and could not draw; the short sleep keeps the loop from using a whole processor.
  while (chart->CyclesRun() == 0 && timer.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  if (chart->CyclesRun() == 0) {
    std::fprintf(stderr, "chartview: the chart did not draw within 10 s\n");
    return 1;
  }
  if (!opt.Print.empty()) {
    // No printer dialog: straight into the PDF.
    chart->Printer().setOutputFileName(QString::fromStdString(opt.Print));
    chart->Print(false, !opt.Whole);
    if (!QFileInfo::exists(QString::fromStdString(opt.Print))) {
      std::fprintf(stderr, "chartview: nothing was printed to %s\n", opt.Print.c_str());
      return 1;
    }
    // When both outputs are asked for, the snapshot follows the PDF.
    if (opt.Snapshot.empty()) return 0;
  }
  if (!chart->grab().toImage().save(QString::fromStdString(opt.Snapshot), "PNG")) {
    std::fprintf(stderr, "chartview: cannot write %s\n", opt.Snapshot.c_str());
    return 1;
  }
  return 0;
}
