/*
 * Keeps the content and settings of a chart without needing a window: the plots and their
 * selection, colours, time base and display properties. A change is typically stored and then
 * announced by raising the rebuild or repaint counter, so drawing is left to whoever serves those
 * counters. Bulk changes go between BeginUpdate and EndUpdate; the outermost EndUpdate sorts the
 * plots into the analog and binary lists and then calls the AfterEndUpdate hook. Those two lists
 * hold plain pointers to plots owned by FPlots, so they must be emptied or rebuilt whenever plots
 * go away. Texts for the header are composed here as well, from translatable labels and the
 * current time base.
 */
#include "ChartCore.h"

#include "ChartCanvas.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "ChartTexts.h"
#include "FormatText.h"
#include "GrphUtils.h"
#include "ValueAxis.h"
#include "VkBase.h"

namespace corvanta {

namespace {
// Both tests are needed: v > 0 alone would let infinity through. NaN fails too.
bool PositiveFinite(double v) { return std::isfinite(v) && v > 0; }
}  // namespace

TChartCore::TChartCore()
    : FPlots(std::make_unique<TPlots>(this)),
      FDisplayOptions2(OptionBit(voPoints) | OptionBit(voDevName) | OptionBit(voStationName) |
                       OptionBit(voSignalName) | OptionBit(voSignalDescr) | OptionBit(voUnits) |
                       OptionBit(voComments) | OptionBit(voZoom) | OptionBit(voXGrids) | OptionBit(voYGrids) |
                       OptionBit(voTrigPoints)),
      FInfoFileds((1u << ifCurrent) | (1u << ifRMS)) {
  // The order of these two calls is fixed: HeaderTimeLines asks for the recording start as label 0
  // and the trigger as label 1.
  FPropLabels.Add("TXT_STARTTIME_lbl", "TXT_STARTTIME_ShortLbl");
  FPropLabels.Add("TXT_TRIGTIME_lbl", "TXT_TRIGTIME_ShortLbl");
  // Looks beside the executable: /opt/app/chart gives /opt/app/FaultLoc.Xml.
  FaultLocExeName = std::filesystem::path(GetExeFileName()).parent_path().string() + "/FaultLoc.Xml";
  // Both counters start at 1 so that the first picture also builds the layout.
  FRebuildCount = 1;
  FRepaintCount = 1;
}

// Members are destroyed in reverse order of declaration, so FPlots goes before the public events
// do. Emptying these two first means nothing can call the owner's data handlers while the plots
// are being destroyed.
TChartCore::~TChartCore() {
  OnGetVal = {};
  OnGetTime = {};
}

void TChartCore::SetOnExecFaultLoc(std::function<void()> Handler) { FOnExecFaultLoc = std::move(Handler); }

// ---------------------------------------------------------------- update contract

void TChartCore::BeginUpdate() {
  ++FBatchCount;
  ResetCycleDone();
}

void TChartCore::EndUpdate() {
  // The counter stops at zero, so a surplus EndUpdate cannot make a later BeginUpdate ineffective.
  // With two nested pairs it runs 1, 2, 1, 0 and only the last step gets past the return below.
  if (FBatchCount > 0) --FBatchCount;
  if (FBatchCount > 0) return;
  RebuildPlotLists();
  AfterEndUpdate();
}

// Recomputes everything derived from the set of plots: lists, total heights, time bounds and
// window. Both counters are set to 1 at the end whatever was requested before or during the work,
// so many requests collapse into one.
void TChartCore::RebuildPlotLists() {
  FRebuildCount = 0;
  FRepaintCount = 0;
  FAnalogPlots.clear();
  FBinaryPlots.clear();
  FAnalogHeight = FBinaryHeight = 0;
  FPlots->BoundsValid = false;
  for (int i = 0; i < FPlots->Count(); ++i) {
    TPlot* p = FPlots->GetPlot(i);
    switch (p->GetKind()) {
      case pskBinary:
        FBinaryPlots.push_back(p);
        FBinaryHeight += GetRealHeight(*p);
        break;
      case pskAnalog:
        FAnalogPlots.push_back(p);
        FAnalogHeight += GetRealHeight(*p);
        break;
      default: break;  // a plot without signals is not shown
    }
  }
  FPlots->UpdateBounds();
  // The window's times and grid follow the data; the owner is not told.
  SetTimeWindow(false, true, FWindowSize, FWindowOffset);
  // A rebuild outside a redraw cycle is followed by a full cycle.
  FRebuildCount = 1;
  FRepaintCount = 1;
}

// The return value is what ResetCycleDone reported at the start, not a result of the clearing.
// Inside an update the function leaves before rebuilding, and the pending EndUpdate does that
// part.
bool TChartCore::Clear() {
  const bool done = ResetCycleDone();
  FTitle.clear();
  // The pointer lists and the selection are emptied before FPlots->Clear, so no list still points
  // at a plot that has been removed.
  FAnalogPlots.clear();
  Selection.Clear();
  FBinaryPlots.clear();
  FPlots->Clear();
  FActivePlot = -1;
  ActiveArea = TPlotArea::None;
  FWindowOffset = 0;
  FWindowSize = 100;
  ResetView();
  ContentCleared();
  RequestRebuild();
  if (Updating()) return done;
  RebuildPlotLists();
  AfterEndUpdate();
  return done;
}

namespace {

// The value is built from the back: the local-time words first, then date and time put in front of
// them when Value is positive. Trimming at the end removes the blanks that an empty caption would
// leave at the start; a text of blanks alone becomes empty.
std::string LabelledTime(const TPropLabel& Label, TLabelKind Kind, TChartTime Value) {
  std::string value = " " + ChartText("TXT_LOCAL_TIME");
  if (Value > 0) value = CmtrDateToStr(2007, Value) + "    " + CmtrTimeToStr(2007, Value) + value;
  const std::string text = Label.GetText(Kind) + "  " + value;
  const size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return text.substr(a, text.find_last_not_of(' ') - a + 1);
}

}  // namespace

// An index past the last label yields an empty text, which HeaderTimeLines drops instead of
// showing a blank row.
std::string TChartCore::HeaderTimeText(size_t Label, TChartTime Value) {
  if (Label >= FPropLabels.Count()) return {};
  return LabelledTime(*FPropLabels.GetItem(Label), FLabelKind, Value);
}

std::vector<std::string> WrapText(TChartCanvas& Canvas, std::string_view Text, int Width, int MaxRows) {
  std::vector<std::string> rows;
  if (Width <= 0 || MaxRows <= 0) return rows;
  // A text of more bytes than four a pixel cannot fit: a megabyte word is not measured.
  auto fits = [&](const std::string& s) {
    // The cheap size test comes first: at a Width of 200, a string of more than 800 bytes is
    // refused without being measured.
    return s.size() <= 4 * static_cast<size_t>(Width) && Canvas.TextWidth(s) <= Width;
  };
  // Returns the index just past the UTF-8 character starting at i. Continuation bytes have the
  // form 10xxxxxx, so for the three-byte ellipsis it steps over the lead byte and two more, and a
  // character is never cut in half.
  auto charEnd = [&](size_t i) {
    for (++i; i < Text.size() && (static_cast<unsigned char>(Text[i]) & 0xC0) == 0x80;) ++i;
    return i;
  };
  std::string row;
  size_t at = 0;
  while (at < Text.size() && static_cast<int>(rows.size()) < MaxRows) {
    const size_t start = Text.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(Text.find(' ', start), Text.size());
    // A fresh row starts at the word, dropping the blanks before it; a row in progress continues
    // from at, which keeps them. With "ab" in the row, the text "ab  cd" gives the candidate "ab
    // cd" with both blanks.
    std::string candidate = row.empty() ? std::string(Text.substr(start, end - start))
                                        : row + std::string(Text.substr(at, end - at));
    if (fits(candidate)) {
      row = std::move(candidate);
      at = end;
      continue;
    }
    if (row.empty()) {
      // A word wider than a row alone is broken between its characters.
      size_t i = start;
      do {
        const size_t j = charEnd(i);
        std::string next = row + std::string(Text.substr(i, j - i));
        // The first character is taken even when it is too wide. Without that, at would not
        // advance and the same empty row would be tried again.
        if (!row.empty() && !fits(next)) break;
        row = std::move(next);
        i = j;
      } while (i < end);
      at = i;
    }
    // When a word did not fit behind others, at has not moved, so the finished row is stored and
    // the word is tried again on the next one.
    rows.push_back(std::move(row));
    row.clear();
  }
  // This cannot exceed MaxRows: when the loop stops because the rows are full, row has just been
  // cleared.
  if (!row.empty()) rows.push_back(std::move(row));
  // Only leftover text other than blanks earns an ellipsis. Whole characters are removed from the
  // last row until the ellipsis fits; if it fits nowhere, the row becomes the ellipsis alone.
  if (!rows.empty() && Text.find_first_not_of(' ', at) != std::string_view::npos) {
    std::string& last = rows.back();
    while (!last.empty() && !fits(last + "\u2026")) {
      size_t k = last.size() - 1;
      while (k > 0 && (static_cast<unsigned char>(last[k]) & 0xC0) == 0x80) --k;
      last.resize(k);
    }
    last += "\u2026";
  }
  return rows;
}

std::vector<std::string> TChartCore::HeaderTimeLines() {
  std::vector<std::string> lines;
  if (FDisplayStartTime) lines.push_back(HeaderTimeText(0, GetStartDateTime()));
  if (FDisplayTrigTime) {
    // A zero the user placed is not the recording's trigger: both are named.
    const TChartTime trig = FPlots->GetTrigTime(), zero = GetTrigDateTime();
    std::string line = HeaderTimeText(1, trig);
    if (zero != trig) line += "      " + LabelledTime(FZeroLabel, FLabelKind, zero);
    lines.push_back(line);
  }
  std::erase_if(lines, [](const std::string& l) { return l.empty(); });
  return lines;
}

// Counts signals, not plots: a shown plot with 3 signals and a hidden one with 2 give 2 hidden of
// 5.
std::string TChartCore::HiddenSignalsText() const {
  int total = 0, hidden = 0;
  for (int i = 0; i < FPlots->Count(); ++i) {
    const TPlot& p = *FPlots->GetPlot(i);
    total += p.SignalCount();
    if (!p.Visible()) hidden += p.SignalCount();
  }
  // The qualifier is required: the bare name would find this member, which takes no arguments,
  // instead of the free function.
  return corvanta::HiddenSignalsText(hidden, total);
}

// ---------------------------------------------------------------- plot selection

namespace {
int CountSelected(TPlots& plots) {
  int n = 0;
  for (int i = 0; i < plots.Count(); ++i) n += plots.GetPlot(i)->Selected ? 1 : 0;
  return n;
}
}  // namespace

void TChartCore::SelectAllPlots() {
  for (int i = 0; i < FPlots->Count(); ++i)
    if (FPlots->GetPlot(i)->Visible()) FPlots->GetPlot(i)->Selected = true;
  // Counted afresh because the loop skips hidden plots, which may still carry a selection of their
  // own.
  FPlots->SelectedCount = CountSelected(*FPlots);
  RequestRebuild();
}

// Hidden plots keep their Selected flag, so SelectedCount can remain above zero afterwards.
void TChartCore::DeselectAllPlots() {
  for (int i = 0; i < FPlots->Count(); ++i)
    if (FPlots->GetPlot(i)->Visible()) FPlots->GetPlot(i)->Selected = false;
  FActivePlot = -1;
  FPlots->SelectedCount = CountSelected(*FPlots);
  RequestRebuild();
}

TPlot* TChartCore::GetActivePlot() const { return FPlots->GetPlotOrNil(FActivePlot); }

void TChartCore::SetActivePlot(TPlot* Plot, bool Exclusive) {
  // Must come before the new index is stored, since DeselectAllPlots resets FActivePlot to -1.
  if (Exclusive) DeselectAllPlots();
  FActivePlot = Plot ? FPlots->IndexOf(Plot) : -1;
  // Counted only when it changes, so the count always equals the selected plots.
  if (FActivePlot >= 0 && !Plot->Selected) {
    Plot->Selected = true;
    ++FPlots->SelectedCount;
  }
  RequestRebuild();
}

// Hides the selected plots and passes the selection to a neighbour, so that keyboard or repeated
// hiding has a plot to work on.
void TChartCore::HideSelectedPlots() {
  // Read before FActivePlot is reset. The analog and binary lists are not rebuilt here, so the
  // hidden plot still has its place in them and can serve as the starting point of the search.
  TPlot* previous = GetActivePlot();
  bool changed = false;
  for (int i = 0; i < FPlots->Count(); ++i) {
    TPlot* p = FPlots->GetPlot(i);
    if (!p->Selected) continue;
    p->Selected = false;
    p->SetVisible(false);
    changed = true;
  }
  FPlots->SelectedCount = 0;
  FActivePlot = -1;
  // The neighbour comes from the active area's list. With no active area the analog list is used
  // if it has plots, otherwise the binary one; if both are empty, nothing becomes active.
  const std::vector<TPlot*>* list = nullptr;
  if (ActiveArea == TPlotArea::Analog || (ActiveArea == TPlotArea::None && !FAnalogPlots.empty()))
    list = &FAnalogPlots;
  else if (ActiveArea == TPlotArea::Binary || (ActiveArea == TPlotArea::None && !FBinaryPlots.empty()))
    list = &FBinaryPlots;
  if (list) {
    // Later plots are tried first, and earlier ones only when no later one is found.
    TPlot* next = NextPlotWithVisible(*list, previous, true);
    if (!next) next = PrevPlotWithVisible(*list, previous, true);
    if (next) {
      FActivePlot = FPlots->IndexOf(next);
      next->Selected = true;
      FPlots->SelectedCount = 1;
      changed = true;
    }
  }
  if (changed) RequestRebuild();
}

// The first selected plot in list order receives the signals of the others. The inner loop keeps
// taking signal 0, which relies on MoveToPlot removing the signal from its old plot.
void TChartCore::JoinSelectedPlots() {
  BeginUpdate();
  try {
    TPlot* first = nullptr;
    for (int i = 0; i < FPlots->Count(); ++i) {
      TPlot* p = FPlots->GetPlot(i);
      if (!p->Selected) continue;
      if (!first) {
        first = p;
        continue;
      }
      while (p->SignalCount() > 0) p->GetSignal(0)->MoveToPlot(first);
      // The emptied plot is hidden, not deleted, so that SplitActivePlot can still find it as the
      // home of its signals.
      p->SetVisible(false);
      p->Selected = false;
    }
    if (first) {
      FActivePlot = FPlots->IndexOf(first);
      FPlots->SelectedCount = CountSelected(*FPlots);
    }
  } catch (...) {
    // Without this call the batch counter would stay raised after an exception, and no later
    // EndUpdate would count as the outermost one.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TChartCore::SplitActivePlot() {
  TPlot* active = GetActivePlot();
  if (!active) return;
  BeginUpdate();
  try {
    // Runs backwards because each move takes a signal out of the active plot and shifts those
    // behind it; the indices still to be visited stay valid.
    for (int i = active->SignalCount() - 1; i >= 0; --i) {
      TSignal* s = active->GetSignal(i);
      TPlot* home = s->HomePlot();
      // A signal stays where it is when it has no home, is already at home, or its home is no
      // longer among the plots.
      if (!home || home == active || FPlots->IndexOf(home) < 0) continue;
      s->MoveToPlot(home);
      home->SetVisible(true);
    }
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

// ---------------------------------------------------------------- colours

void TChartCore::AssignDefaultColors() {
  for (int i = 0; i < FPlots->Count(); ++i) {
    TPlot* p = FPlots->GetPlot(i);
    if (p->GetKind() == pskBinary) {
      p->Color = ColorWhite;
      for (int j = 0; j < p->SignalCount(); ++j) p->GetSignal(j)->Color = ColorRed;
      continue;
    }
    // Only white or black backgrounds and black signals are replaced, so other colours survive.
    // Plot 5 gets PlotPalette[1], and its signal 2 gets SignalPalette[3], as (5 + 2) % 4 is 3.
    if (p->Color == ColorWhite || p->Color == ColorBlack) p->Color = PlotPalette[i % 4];
    for (int j = 0; j < p->SignalCount(); ++j)
      if (p->GetSignal(j)->Color == ColorBlack) p->GetSignal(j)->Color = SignalPalette[(i + j) % 4];
  }
  RequestRebuild();
}

// Backgrounds are compared with the first plot's and signals with the first signal found; a
// background is not compared with a signal. An empty chart gives false.
bool TChartCore::HasDistinctColors() const {
  bool havePlot = false, haveSignal = false;
  TColor background = 0, signal = 0;
  for (int i = 0; i < FPlots->Count(); ++i) {
    const TPlot* p = FPlots->GetPlot(i);
    if (!havePlot) {
      background = p->Color;
      havePlot = true;
    } else if (p->Color != background) {
      return true;
    }
    for (int j = 0; j < p->SignalCount(); ++j) {
      const TColor c = p->GetSignal(j)->Color;
      if (!haveSignal) {
        signal = c;
        haveSignal = true;
      } else if (c != signal) {
        return true;
      }
    }
  }
  return false;
}

TColor TChartCore::MapPrintColor(TColor C, TColor Substitute, bool ToPrinter, int PrinterColors) const {
  if (ToPrinter && C != ColorBlack && C != ColorWhite && (ForceBlackAndWhite || PrinterColors <= 2)) return Substitute;
  return C;
}

// ---------------------------------------------------------------- time base

void TChartCore::WriteDebugText(std::string_view Text) const {
  // Both 0 and the default 0xFFFFFFFF count as no descriptor.
  if (!DebugOn || DebugHandle == 0 || DebugHandle == 0xFFFFFFFF) return;
  const int fd = static_cast<int>(DebugHandle);
  for (size_t done = 0; done < Text.size();) {
    // write may accept only part of the text: if 60 of 100 bytes are taken, the next round sends
    // the remaining 40 from offset 60.
    const ssize_t n = ::write(fd, Text.data() + done, Text.size() - done);
    if (n <= 0) return;  // a closed pipe loses the text, never the chart
    done += static_cast<size_t>(n);
  }
}

// FFollowData switches start, trigger and length together, so the three values come from the same
// source.
TChartTime TChartCore::GetStartDateTime() { return FFollowData ? FPlots->GetStartTime() : FFixedStart; }
TChartTime TChartCore::GetTrigDateTime() { return FFollowData ? FPlots->GetTrigTime() : FFixedTrig; }

TChartTime TChartCore::GetZeroDateTime() {
  const TChartTime trig = GetTrigDateTime();
  return trig > 0 ? trig : GetStartDateTime();
}
double TChartCore::GetLengthSec() { return FFollowData ? FPlots->GetLengthSec() : FFixedLengthSec; }
// Times count in days and lengths in seconds, hence the division: a length equal to kSecPerDay
// moves the end by exactly 1.
TChartTime TChartCore::GetEndDateTime() { return GetStartDateTime() + GetLengthSec() / kSecPerDay; }

// The offset is a percentage of the data length: with 8 s of data and an offset of 25, the window
// starts 2 s after the data does.
TChartTime TChartCore::WindowStartTime() {
  return GetStartDateTime() + static_cast<TChartTime>(GetLengthSec()) * FWindowOffset / 100 / kSecPerDay;
}

TChartTime TChartCore::WindowEndTime() {
  // The sign of the window size is ignored. Continuing with 8 s of data and an offset of 25, a
  // size of 50 or -50 adds 4 s, so the window ends at 6 s.
  return WindowStartTime() + static_cast<TChartTime>(GetLengthSec()) * std::fabs(FWindowSize) / 100 / kSecPerDay;
}

TChartTime TChartCore::WindowLengthSec() { return (WindowEndTime() - WindowStartTime()) * kSecPerDay; }

// ---------------------------------------------------------------- properties

void TChartCore::SetAxisBoxHeight(double v) {
  FAxisBoxHeight = v;
  RequestRebuild();
}

void TChartCore::SetDisplayOptions2(TChartOptions v) {
  // Masking before the comparison means that a change in unknown bits alone causes no rebuild.
  v &= kAllViewOptions;
  if (v == FDisplayOptions2) return;
  FDisplayOptions2 = v;
  RequestRebuild();
}

void TChartCore::SetLabelKind(TLabelKind v) {
  if (v > lkNone || v == FLabelKind) return;
  FLabelKind = v;
  RequestRebuild();
}

void TChartCore::SetAxisHeight(double v) {
  if (v == FAxisHeight) return;
  FAxisHeight = v;
  RequestRebuild();
}

void TChartCore::SetAxisColor(TColor v) {
  if (v == FAxisColor) return;
  FAxisColor = v;
  RequestRebuild();
}

void TChartCore::SetTitle(std::string_view v) {
  FTitle = v;
  RequestRebuild();
}

void TChartCore::SetPlotSeparatorH(double v) {
  FPlotSeparatorH = v;
  RequestRebuild();
}

void TChartCore::SetEditMode(TGraphMode v) {
  if (v > gmMoveMarker || v == FEditMode) return;
  FEditMode = v;
  // Called after the new mode is stored, so the hook can read it through EditMode. A repaint is
  // enough here; no rebuild is requested.
  EditModeChanged();
  RequestRepaint();
}

namespace {
// The print settings and the screen and printer scales share these four values.
template <class T>
void SetScaleField(T TTimeScale::*field, T v, TTimeScale& a, TTimeScale& b, TTimeScale& c, TChartCore& chart) {
  // Compared before the assignment and against the print settings only, the copy the public
  // getters read. The other two are overwritten in either case, but a difference in them alone
  // requests no rebuild.
  const bool differs = c.*field != v;
  a.*field = b.*field = c.*field = v;
  if (differs) chart.RequestRebuild();
}
}  // namespace

bool TChartCore::SetMilimetersPerDiv(double v) {
  if (!PositiveFinite(v)) return false;
  SetScaleField(&TTimeScale::MilimetersPerDiv, v, FScreenScale, FPrinterScale, FPrintScale, *this);
  return true;
}

bool TChartCore::SetSecPerDiv(double v) {
  if (!PositiveFinite(v)) return false;
  SetScaleField(&TTimeScale::SecPerDiv, v, FScreenScale, FPrinterScale, FPrintScale, *this);
  return true;
}

void TChartCore::SetHorPages(int32_t v) {
  SetScaleField(&TTimeScale::HorPages, v, FScreenScale, FPrinterScale, FPrintScale, *this);
}

void TChartCore::SetRollMode(bool v) {
  SetScaleField(&TTimeScale::RollMode, v, FScreenScale, FPrinterScale, FPrintScale, *this);
}

void TChartCore::SetTextBoxLocation(TTextLocation v) {
  if (v > tbBottom || v == FTextBoxLocation) return;
  FTextBoxLocation = v;
  RequestRebuild();
}

void TChartCore::SetTextBoxVisible(bool v) {
  if (v == FTextBoxVisible) return;
  FTextBoxVisible = v;
  RequestRebuild();
}

void TChartCore::SetTextBoxRealWidth(double v) {
  if (v == FTextBoxRealWidth) return;
  FTextBoxRealWidth = v;
  RequestRebuild();
}

void TChartCore::SetTextBoxRealHeight(double v) {
  if (v == FTextBoxRealHeight) return;
  FTextBoxRealHeight = v;
  RequestRebuild();
}

void TChartCore::SetTimeGridKind(TTimeGridKind v) {
  if (v > tsRelative) return;
  // There is no shortcut for an unchanged value: the hook and the rebuild request follow every
  // accepted call.
  FTimeGridKind = v;
  TimeGridKindChanged();
  RequestRebuild();
}

void TChartCore::SetDefaultDrawMode(TDrawMode v) {
  if (v == dmDEFAULT || v > dmSTAIRS || v == FDefaultDrawMode) return;
  FDefaultDrawMode = v;
  RequestRebuild();
}

// The new height is stored first, so the plots are measured with it in the loop below. No rebuild
// is requested; the total height is brought up to date right here.
void TChartCore::SetAnalogFillHeight(double Mm) {
  if (Mm == FAnalogFillMm) return;
  FAnalogFillMm = Mm;
  // Axes and pictures of the analog plots follow their new height.
  for (TPlot* p : FAnalogPlots) p->Invalidate();
  FAnalogHeight = 0;
  for (TPlot* p : FAnalogPlots) FAnalogHeight += GetRealHeight(*p);
}

void TChartCore::SetAnalogBoxPercentSize(double v) {
  // Without this check NaN would end up as 99, because std::min returns its first argument when
  // the comparison fails. Other values are clamped: 120 becomes 99 and -5 becomes 0.
  if (std::isnan(v)) return;
  FAnalogBoxPercentSize = std::max(0.0, std::min(99.0, v));
}

std::string TChartCore::PrinterTitle() const {
  std::string title = FPrinterTitle;
  RemovePolishChars(title);
  title = ReplaceNonPrintable(title, '_');
  if (!title.empty()) return title;
  // Reached when nothing is left after the cleaning above, so the default text is used exactly
  // when the stored title is empty by then.
  return FormatText(ChartText("DEFAULT_PRINTER_TITLE"), {GetExeFileName()});
}

void TChartCore::TranslateTexts() {
  ReloadTimeUnitTexts();
  TranslateActions();
  for (size_t i = 0; i < FPropLabels.Count(); ++i) FPropLabels.GetItem(i)->UpdateTexts();
  FZeroLabel.UpdateTexts();
  // The signals' own labels ("Rej:", "Op:", ...) too.
  for (int p = 0; p < Plots().Count(); ++p) {
    // Hidden plots are included, so one that is shown later does not appear with labels in the
    // previous language.
    TPlot& plot = *Plots().GetPlot(p);
    for (int s = 0; s < plot.SignalCount(); ++s) {
      TSignal& signal = *plot.GetSignal(s);
      signal.UpdateLabels();
      for (int k = 0; k < signal.PointSetCount(); ++k) signal.GetPointSet(k)->UpdateLabels();
    }
  }
  // An open chart shows the new texts at once: its header and plot pictures are drawn again.
  RequestRebuild();
}

void TChartCore::SetDisplayStartTime(bool v) {
  FDisplayStartTime = v;
  // Tells the window through a hook instead of raising a request counter; in the core alone the
  // hook does nothing.
  ControlChanged();
}

}  // namespace corvanta
