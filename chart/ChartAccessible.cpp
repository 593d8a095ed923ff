/*
 * Composes the spoken name and description of a chart for Qt's accessibility and registers the
 * factory that serves them. Once InstallChartAccessible has run, Qt can ask ChartFactory about an
 * object, and a TVkChart gets a TChartAccessible whose text() calls the two public functions
 * unless the owner set a text of its own. Nothing is cached, so each request walks the plots
 * afresh. Building the description also updates the measures of the visible signals, so it is not
 * a pure read of the chart.
 */
#include "ChartAccessible.h"

#include <QAccessibleWidget>
#include <filesystem>
#include <set>
#include <vector>

#include "ChartTexts.h"
#include "Comtrade.h"
#include "GuiConvert.h"
#include "Markers.h"
#include "VkChart.h"

namespace corvanta {

namespace {

// Empty parts are skipped together with their separator: {"a", "", "b"} with ", " gives "a, b".
std::string Joined(const std::vector<std::string>& Parts, const std::string& Separator) {
  std::string text;
  for (const std::string& p : Parts) {
    if (p.empty()) continue;
    if (!text.empty()) text += Separator;
    text += p;
  }
  return text;
}

std::vector<TSignal*> VisibleSignals(TVkChart& Chart) {
  std::vector<TSignal*> shown;
  for (int i = 0; i < Chart.GetPlotCount(); ++i) {
    TPlot* plot = Chart.Plots().GetPlot(i);
    if (!plot->Visible()) continue;
    for (int k = 0; k < plot->SignalCount(); ++k) shown.push_back(plot->GetSignal(k));
  }
  return shown;
}

// The recordings the chart shows, by file name, each once in the order met.
std::vector<std::string> RecordingNames(TVkChart& Chart) {
  std::vector<std::string> names;
  std::set<std::string> seen;
  for (int i = 0; i < Chart.GetPlotCount(); ++i) {
    TPlot* plot = Chart.Plots().GetPlot(i);
    for (int k = 0; k < plot->SignalCount(); ++k) {
      TSignal* s = plot->GetSignal(k);
      std::string name(s->RecFileName()->GetAsString());
      // A signal without a file name of its own takes the first non-empty one among its point
      // sets' recordings; a point set may have no recording.
      for (int p = 0; name.empty() && p < s->PointSetCount(); ++p)
        if (const TComtrade* rec = s->GetPointSet(p)->Recording) name = rec->FileName;
      if (name.empty()) continue;
      name = std::filesystem::path(name).filename().string();
      // The set compares names without their folders, so two files of the same name in different
      // folders are listed once.
      if (seen.insert(name).second) names.push_back(name);
    }
  }
  return names;
}

// A signal's name, and what the placed markers measure on it ("t1: 1,23 kV").
std::string SignalText(TSignal& Signal, TVkChart& Chart) {
  // The signal's own name, whatever parts of it the labels show now.
  std::string text;
  for (const TSignalProp* p : {Signal.SignalName(), Signal.SignalId()})
    if (text.empty() && p) text = p->GetAsString();
  if (text.empty()) text = Signal.GetLabelText();
  const TMarker* markers[2] = {Chart.Marker1(), Chart.Marker2()};
  for (int m = 0; m < 2; ++m) {
    // The index m picks both the marker and its measured texts, so the two must stay in the same
    // order.
    const TStdValue& v = Signal.MeasTexts(m)[ifCurrent];
    if (!markers[m] || !markers[m]->Placed() || v.Value.empty()) continue;
    text += " (" + markers[m]->Name + ": " + v.Value + (v.Units.empty() ? "" : " " + v.Units) + ")";
  }
  return text;
}

class TChartAccessible : public QAccessibleWidget {
public:
  explicit TChartAccessible(TVkChart* Chart) : QAccessibleWidget(Chart, QAccessible::Chart), FChart(Chart) {}

  QString text(QAccessible::Text T) const override {
    // A name the owner gave the chart comes first.
    if (T == QAccessible::Name && FChart->accessibleName().isEmpty()) return ToQ(ChartAccessibleName(*FChart));
    if (T == QAccessible::Description && FChart->accessibleDescription().isEmpty())
      return ToQ(ChartAccessibleDescription(*FChart));
    return QAccessibleWidget::text(T);
  }

private:
  TVkChart* FChart;
};

QAccessibleInterface* ChartFactory(const QString&, QObject* Object) {
  // The chart has no meta-object of its own: it is asked for as a QWidget.
  auto* chart = dynamic_cast<TVkChart*>(Object);
  // Null tells Qt that this factory has nothing for the object, and Qt goes on looking elsewhere.
  return chart ? new TChartAccessible(chart) : nullptr;
}

}  // namespace

std::string ChartAccessibleName(TVkChart& Chart) {
  const std::string title = Chart.Title();
  return ChartText("STR_A11Y_CHART") + (title.empty() ? "" : ": " + title);
}

std::string ChartAccessibleDescription(TVkChart& Chart) {
  std::vector<std::string> parts;
  const std::vector<std::string> recordings = RecordingNames(Chart);
  if (!recordings.empty()) parts.push_back(ChartText("STR_A11Y_RECORDING") + ": " + Joined(recordings, ", "));
  // The measured values are those the marker boxes show.
  const TMeasureWindow w1 = Chart.MeasureWindowOf(Chart.Marker1()), w2 = Chart.MeasureWindowOf(Chart.Marker2());
  std::vector<std::string> texts;
  for (TSignal* s : VisibleSignals(Chart)) {
    // Must come before SignalText, which reads the measured texts without updating them.
    s->UpdateMeasures(w1, w2);
    texts.push_back(SignalText(*s, Chart));
  }
  parts.push_back(ChartText("STR_A11Y_SIGNALS") + ": " +
                  (texts.empty() ? ChartText("STR_A11Y_NO_SIGNALS") : Joined(texts, ", ")));
  const auto times = Chart.MarkerTimeTexts();
  // Joined drops empty time texts, so with none filled in the whole part is left out.
  const std::string markers = Joined({times.begin(), times.end()}, ", ");
  if (!markers.empty()) parts.push_back(markers);
  return Joined(parts, ". ");
}

void InstallChartAccessible() {
  static const bool installed = [] {
    QAccessible::installFactory(ChartFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace corvanta
