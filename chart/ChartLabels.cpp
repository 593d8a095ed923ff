/*
 * Builds the texts of the chart's header, signal labels and plot titles. Caption keys are turned
 * into words by ChartText when a TPropLabel is made and again on UpdateTexts, so a label keeps its
 * old wording until that call. Signal and plot texts are put together afresh on each call from the
 * property values: the chart's label kind picks the caption form, and its display options pick the
 * parts.
 */
#include "ChartLabels.h"

#include <algorithm>
#include <tuple>

#include "ChartCanvas.h"
#include "ChartCore.h"
#include "ChartData.h"
#include "ChartTexts.h"

namespace corvanta {

TPropLabel::TPropLabel(std::string_view ALabelKey, std::string_view AShortLabelKey)
    : LabelKey(ALabelKey), ShortLabelKey(AShortLabelKey) {
  UpdateTexts();
}

void TPropLabel::UpdateTexts() {
  Caption = ChartText(LabelKey);
  ShortCaption = ChartText(ShortLabelKey);
}

std::string TPropLabel::GetText(TLabelKind Kind) const {
  switch (Kind) {
    case lkFull: return Caption;
    case lkShort: return ShortCaption;
    default: return "";
  }
}

THeaderRows PlanHeaderRows(TChartCanvas& Canvas, std::vector<std::string> Title, const std::vector<std::string>& Times,
                           std::string_view Extra, size_t Fit, int Width) {
  THeaderRows plan;
  // The title's row stands empty above the time lines, while there is room for it.
  if (Title.empty() && Times.size() + 1 <= Fit) Title.push_back("");
  plan.TitleCount = Title.size();
  plan.Lines = std::move(Title);
  plan.Lines.insert(plan.Lines.end(), Times.begin(), Times.end());
  // A line wider than the header ends in "…" rather than at the header's edge.
  auto elide = [&](std::string& Line) {
    // A line that is too wide keeps just the first row WrapText gives, or becomes empty if it
    // gives none.
    if (Line.empty() || Canvas.TextWidth(Line) <= Width) return;
    const std::vector<std::string> rows = WrapText(Canvas, Line, Width, 1);
    Line = rows.empty() ? std::string() : rows.front();
  };
  if (plan.Lines.size() <= Fit) {
    for (std::string& line : plan.Lines) elide(line);
    return plan;
  }
  plan.Folded = true;
  // Fit is unsigned, so Fit - 1 below would wrap round at zero; a header without room for a row
  // leaves here.
  if (Fit == 0) {
    plan.Lines.clear();
    plan.TitleCount = 0;
    return plan;
  }
  std::string rest;
  // With Fit 3, a title row A and times t1, t2, t3, folding starts at index 2: A and t1 stay, and
  // the last row joins t2, t3 and Extra. Empty lines are skipped so that they add no gaps.
  for (size_t i = Fit - 1; i < plan.Lines.size(); ++i)
    if (!plan.Lines[i].empty()) rest += (rest.empty() ? "" : "   ") + plan.Lines[i];
  if (!Extra.empty()) rest += (rest.empty() ? "" : "   ") + std::string(Extra);
  plan.Lines.resize(Fit - 1);
  plan.Lines.push_back(std::move(rest));
  for (std::string& line : plan.Lines) elide(line);
  // A title taller than Fit has lost rows to the fold, so its count is cut to the rows left.
  plan.TitleCount = std::min(plan.TitleCount, Fit);
  return plan;
}

TPropLabel* TPropLabelList::Add(std::string_view LabelKey, std::string_view ShortLabelKey) {
  FItems.push_back(std::make_unique<TPropLabel>(LabelKey, ShortLabelKey));
  return FItems.back().get();
}

namespace {

// ", " between parts, "caption: " before a value when there is a caption.
void AppendPart(std::string& text, const std::string& caption, std::string_view value) {
  if (!text.empty()) text += ", ";
  if (!caption.empty()) text += caption + ": ";
  text += value;
}

// Without a chart the short captions apply and the option set is empty.
TLabelKind KindOf(const TChartCore* chart) { return chart ? chart->LabelKind() : lkShort; }
TChartOptions OptionsOf(const TChartCore* chart) { return chart ? chart->DisplayOptions2() : 0; }

}  // namespace

std::string TSignal::GetLabelText() const {
  const TLabelKind kind = KindOf(Chart());
  const TChartOptions options = OptionsOf(Chart());
  std::string text;
  const std::pair<TSignalProp*, TViewOption> parts[] = {
      {SignalName(), voSignalName}, {SignalDescr(), voSignalDescr}, {DeviceName(), voDevName}, {StationName(), voStationName}};
  // A part needs both its option switched on and a value, so an empty property leaves no stray
  // caption or comma.
  for (const auto& [prop, option] : parts)
    if (HasOption(options, option) && !prop->Value.empty()) AppendPart(text, CaptionByKind(*prop, kind), prop->Value);
  return text;
}

std::string TPlot::GetTitle() const {
  if (!Title.empty()) return std::string(Title.str());
  const TLabelKind kind = KindOf(Chart());
  const bool withDescr = HasOption(OptionsOf(Chart()), voSignalDescr);
  std::vector<const TSignal*> sorted;
  for (const auto& s : FSignals) sorted.push_back(s.get());
  // Sorting brings the signals of one station and device together, so that a shared name can be
  // written once for its group. Only the pointers are sorted: FSignals keeps its order, and
  // signals with equal names keep theirs.
  std::stable_sort(sorted.begin(), sorted.end(), [](const TSignal* a, const TSignal* b) {
    return std::tie(a->StationName()->Value, a->DeviceName()->Value, a->SignalName()->Value) <
           std::tie(b->StationName()->Value, b->DeviceName()->Value, b->SignalName()->Value);
  });

  std::string text, recorder, station;
  const TSignal* recorderStart = nullptr;
  const TSignal* stationStart = nullptr;
  auto closeRecorder = [&] {
    if (!recorderStart) return;
    AppendPart(text, CaptionByKind(*recorderStart->DeviceName(), kind), recorderStart->DeviceName()->Value);
    recorderStart = nullptr;
    recorder.clear();
  };
  auto closeStation = [&] {
    if (!stationStart) return;
    if (!stationStart->StationName()->Value.empty())
      AppendPart(text, CaptionByKind(*stationStart->StationName(), kind), stationStart->StationName()->Value);
    stationStart = nullptr;
  };
  // A group's name is held back until a signal with another name arrives. Signals I1 and I2 of
  // device D in station S thus give, without captions, "I1, I2, D, S".
  for (const TSignal* s : sorted) {
    if (s->DeviceName()->Value != recorder) {
      closeRecorder();
      recorderStart = s;
      recorder = s->DeviceName()->Value;
    }
    if (s->StationName()->Value != station) {
      closeStation();
      stationStart = s;
      station = s->StationName()->Value;
    }
    if (!s->SignalName()->Value.empty()) AppendPart(text, CaptionByKind(*s->SignalName(), kind), s->SignalName()->Value);
    if (withDescr && !s->SignalDescr()->Value.empty())
      AppendPart(text, CaptionByKind(*s->SignalDescr(), kind), s->SignalDescr()->Value);
  }
  // The last group has no following signal to close it. The device goes first, as it does inside
  // the loop.
  closeRecorder();
  closeStation();
  return text;
}

}  // namespace corvanta
