/*
 * Moves the chart's settings between the core and the text fields of the settings pages, builds
 * and edits the tree of plots, signals and point sets, and carries out the edits of the property
 * panels. Settings go out as locale-formatted text in Load and come back in Apply, which parses
 * the number fields through one table before it touches the chart. Tree moves and most panel edits
 * run between BeginUpdate and EndUpdate, with the chart's change handler called after the bracket
 * is closed. InitChartConfigTexts registers the text group that ChartConfigText looks captions up
 * in.
 */
#include "ChartConfig.h"

#include <cmath>
#include <utility>

#include "ChartCore.h"
#include "ChartData.h"
#include "ChartTexts.h"
#include "Exception.h"
#include "GrphUtils.h"
#include "InputFaults.h"
#include "Language.h"
#include "ModuleVersions.h"
#include "VkBase.h"

namespace corvanta {

namespace {

const char* const kGroup = "ChartConfigU";

constexpr TLangText kTexts[] = {
    {"DEF_ANALOG_PLOT_H", "Domyślna wysokość przebiegu analogowego"},
    {"DEF_STATUS_PLOT_H", "Domyślna wysokość przebiegu cyfrowego"},
    {"SCR_PEN_WIDTH", "Grubość kreski przebiegu"},
    {"SCR_MINOR_GRID_WIDTH", "Grubość siatki pomocniczej"},
    {"SCR_MAJOR_GRID_WIDTH", "Grubość siatki głównej"},
    {"STATE_L_PEN_W", "Grubość kreski dla stanu 0"},
    {"STATE_H_PEN_W", "Grubość kreski dla stanu 1"},
    {"TIME_CORRECTION", "Korekcja czasu [s]: "},
    {"WIRE_TIME_LIMIT_ON", "Nie łącz punktów odległych w czasie o więcej niż 2*dT"},
    {"WIRE_TIME_LIMIT", "max czas pomiędzy punktami"},
    {"TXT_DISPLAY_START_TIME", "Wyświetlaj datę początku rejestracji"},
    {"TXT_DISPLAY_TRIG_TIME", "Wyświetlaj datę wyzwolenia"},
    {"FONT_HINT", "Zmien"},
    {"MNU_CUT", "Wytnij"},
    {"MNU_PASTE", "Wklej"},
};

// A number field of the settings pages: its text, the caption that names it in an
// error, and what it must be.
enum TLimit { kNonNegative, kPositive };
// OwnGroup picks the dictionary of CaptionKey: true looks it up with ChartConfigText in this
// module's group, false with ChartText. Text is a pointer to member, so one row serves every
// TChartConfigValues object.
struct TNumField {
  std::string TChartConfigValues::*Text;
  const char* CaptionKey;
  bool OwnGroup;
  TLimit Limit;
};
// Apply finds a number by its member pointer in this table, so a new number field needs a row
// here. The rows are also checked in this order, so with several bad fields the error names the
// first one listed.
const TNumField kNumFields[] = {
    {&TChartConfigValues::DefAnalogPlotH, "DEF_ANALOG_PLOT_H", true, kNonNegative},
    {&TChartConfigValues::DefStatusPlotH, "DEF_STATUS_PLOT_H", true, kNonNegative},
    {&TChartConfigValues::PenWidth, "SCR_PEN_WIDTH", true, kNonNegative},
    {&TChartConfigValues::MinorGridWidth, "SCR_MINOR_GRID_WIDTH", true, kNonNegative},
    {&TChartConfigValues::MajorGridWidth, "SCR_MAJOR_GRID_WIDTH", true, kNonNegative},
    {&TChartConfigValues::LowStatePenWidth, "STATE_L_PEN_W", true, kNonNegative},
    {&TChartConfigValues::HighStatePenWidth, "STATE_H_PEN_W", true, kNonNegative},
    {&TChartConfigValues::PlotSeparatorH, "STR_CFG_VCL_SPACE", false, kNonNegative},
    {&TChartConfigValues::LeftMargin, "STR_CFG_VCL_LEFT", false, kNonNegative},
    {&TChartConfigValues::RightMargin, "STR_CFG_VCL_RG", false, kNonNegative},
    {&TChartConfigValues::TopMargin, "STR_CFG_VCL_TOP", false, kNonNegative},
    {&TChartConfigValues::BottomMargin, "STR_CFG_VCL_BTM", false, kNonNegative},
    {&TChartConfigValues::MilimetersPerDiv, "STR_MILIMETERS_PER_DIV", false, kPositive},
    {&TChartConfigValues::MsecPerDiv, "TIME_PER_DIV", false, kPositive},
};

// The number of a field, or an error that names the field.
double FieldValue(const TChartConfigValues& V, const TNumField& F) {
  const std::string caption = F.OwnGroup ? ChartConfigText(F.CaptionKey) : ChartText(F.CaptionKey);
  const std::string& text = V.*F.Text;
  double v = 0;
  try {
    v = LocaleStrToFloat(text);
  } catch (const std::exception& e) {
    // The parser's message does not know which field it came from, so the caption is put in front
    // of it.
    throw Exception(caption + ": " + e.what());
  }
  // NaN compares false with everything and would slip past v < 0, hence the separate isfinite
  // test. Zero passes for kNonNegative and fails for kPositive.
  if (!std::isfinite(v) || v < 0 || (F.Limit == kPositive && v == 0))
    throw Exception(caption + ": '" + text + "' " + (F.Limit == kPositive ? "must be above 0" : "must not be below 0"));
  return v;
}

// Two decimals are all that survives: a width of 0.254 is shown as 0.25, and an Apply without any
// edit then stores 0.25.
std::string Mm(double v) { return LocaleFixed(v, 2); }

template <class T>
T Clamped(int v, int lo, int hi) {
  // The limits are applied while the value is still an int, so the enum only gets a value from lo
  // to hi. A list index of -1, for example, becomes lo, which is 0 for the callers here.
  return static_cast<T>(std::min(std::max(v, lo), hi));
}

TPointSetKind KindOfPlot(TPlot& Plot) { return Plot.GetKind(); }

}  // namespace

// Can be called repeatedly: once the group is in the dictionary, later calls return before
// registering anything.
void InitChartConfigTexts() {
  TXLangCfg& dict = GlobDictionary();
  if (dict.Find(kGroup)) return;
  RegisterModuleVersion("$Id: ChartConfig.cpp chart configuration dialog $");
  RegisterLangGroup(dict, kGroup, kTexts);
}

std::string ChartConfigText(std::string_view Key) { return LangText(kGroup, Key); }

// ---- settings pages

void TChartConfigValues::Load(const TChartCore& Chart) {
  Title = Chart.Title();
  LeftMargin = Mm(Chart.LeftMargin);
  RightMargin = Mm(Chart.RightMargin);
  TopMargin = Mm(Chart.TopMargin);
  BottomMargin = Mm(Chart.BottomMargin);
  PageOrientation = Chart.PageOrientation;
  HorPages = Chart.HorPages();
  RollMode = Chart.RollMode();
  FitToPageHor = Chart.FitToPageHor();
  ForceBlackAndWhite = Chart.ForceBlackAndWhite;
  PenWidth = Mm(Chart.PenWidth);
  MinorGridWidth = Mm(Chart.MinorGridWidth);
  MajorGridWidth = Mm(Chart.MajorGridWidth);
  LowStatePenWidth = Mm(Chart.LowStatePenWidth);
  HighStatePenWidth = Mm(Chart.HighStatePenWidth);
  PlotSeparatorH = LocaleFixed(Chart.PlotSeparatorH(), 1);
  DefAnalogPlotH = Mm(Chart.DefAnalogPlotHeight);
  DefStatusPlotH = Mm(Chart.DefDigitalPlotHeight);
  // The field is a zero-based index, one below the enum value. A mode with value 0 gives -1, which
  // Apply takes as "leave the chart's mode alone"; Apply adds the 1 back.
  DefaultDrawMode = static_cast<int>(Chart.DefaultDrawMode()) - 1;
  TimeGridType = Chart.TimeGridKind();
  WireTimeLimitOn = Chart.UseSampLinkTimeLimit;
  MilimetersPerDiv = LocaleFloatToStr(Chart.MilimetersPerDiv());
  // Milliseconds, as the field's label says.
  MsecPerDiv = LocaleFloatToStr(static_cast<long double>(Chart.SecPerDiv()) * 1000);
  LabelKind = Chart.LabelKind();
  TextBoxLocation = Chart.TextBoxLocation();
  // The box sizes are whole numbers in the form, so fractions are rounded to the nearest: 40.6
  // becomes 41.
  TextBoxWidth = static_cast<int>(std::lround(Chart.TextBoxRealWidth()));
  TextBoxHeight = static_cast<int>(std::lround(Chart.TextBoxRealHeight()));
  ShowStartTime = Chart.DisplayStartTime();
  ShowTrigTime = Chart.DisplayTrigTime();
  Options = Chart.DisplayOptions2();
}

// Throws the error of the first bad number field and leaves the chart as it was in that case.
// Choices and counts are not reported when out of range; those that are clamped below are silently
// brought to the nearest limit.
void TChartConfigValues::Apply(TChartCore& Chart) const {
  // Nothing is written before every number has been read.
  double n[std::size(kNumFields)];
  for (size_t i = 0; i < std::size(kNumFields); ++i) n[i] = FieldValue(*this, kNumFields[i]);
  // A member without a row in kNumFields gives 0.0 without an error, so the table and the calls
  // below must be kept in step.
  auto num = [&](std::string TChartConfigValues::*Text) {
    for (size_t i = 0; i < std::size(kNumFields); ++i)
      if (kNumFields[i].Text == Text) return n[i];
    return 0.0;
  };
  // The voMeasures bit is taken from the chart and not from the form; the other bits come from
  // Options, cut down to the known view options. With voMeasures set in the chart and clear in
  // Options, it stays set.
  const TChartOptions options = static_cast<TChartOptions>((Chart.DisplayOptions2() & OptionBit(voMeasures)) |
                                                           (Options & kAllViewOptions & ~OptionBit(voMeasures)));
  Chart.SetLabelKind(Clamped<TLabelKind>(LabelKind, 0, lkNone));
  Chart.SetTextBoxLocation(Clamped<TTextLocation>(TextBoxLocation, 0, tbBottom));
  Chart.DefAnalogPlotHeight = num(&TChartConfigValues::DefAnalogPlotH);
  Chart.DefDigitalPlotHeight = num(&TChartConfigValues::DefStatusPlotH);
  Chart.PenWidth = num(&TChartConfigValues::PenWidth);
  Chart.MinorGridWidth = num(&TChartConfigValues::MinorGridWidth);
  Chart.MajorGridWidth = num(&TChartConfigValues::MajorGridWidth);
  Chart.LowStatePenWidth = num(&TChartConfigValues::LowStatePenWidth);
  Chart.HighStatePenWidth = num(&TChartConfigValues::HighStatePenWidth);
  Chart.SetPlotSeparatorH(num(&TChartConfigValues::PlotSeparatorH));
  Chart.SetTitle(Title);
  Chart.LeftMargin = num(&TChartConfigValues::LeftMargin);
  Chart.RightMargin = num(&TChartConfigValues::RightMargin);
  Chart.TopMargin = num(&TChartConfigValues::TopMargin);
  Chart.BottomMargin = num(&TChartConfigValues::BottomMargin);
  Chart.PageOrientation = Clamped<TVkPageOrientation>(PageOrientation, 0, poLandscape);
  Chart.ForceBlackAndWhite = ForceBlackAndWhite;
  Chart.SetTimeGridKind(Clamped<TTimeGridKind>(TimeGridType, 0, tsRelative));
  Chart.UseSampLinkTimeLimit = WireTimeLimitOn;
  Chart.SetMilimetersPerDiv(num(&TChartConfigValues::MilimetersPerDiv));
  // The form holds milliseconds and the chart seconds: 20 in the field is stored as 0.02. This
  // must mirror the factor of 1000 in Load.
  Chart.SetSecPerDiv(num(&TChartConfigValues::MsecPerDiv) / 1000);
  Chart.SetFitToPageHor(FitToPageHor);
  // At least one page is kept, so 0 or a negative count becomes 1.
  Chart.SetHorPages(std::min(std::max(HorPages, 1), kMaxHorPages));
  Chart.SetRollMode(RollMode);
  Chart.SetTextBoxRealWidth(std::min(std::max(TextBoxWidth, 0), kMaxTextBoxMm));
  Chart.SetTextBoxRealHeight(std::min(std::max(TextBoxHeight, 0), kMaxTextBoxMm));
  Chart.SetDisplayOptions2(options);
  if (DefaultDrawMode >= 0) Chart.SetDefaultDrawMode(static_cast<TDrawMode>(DefaultDrawMode + 1));
  Chart.SetDisplayStartTime(ShowStartTime);
  Chart.SetDisplayTrigTime(ShowTrigTime);
  // Widths and heights shape every plot's picture.
  Chart.Plots().InvalidateAll();
  Chart.RequestRebuild();
}

// ---- plot tree

std::string PlotNodeText(TPlot& Plot, int Number) {
  static const char* const kLetters[] = {"??", "D", "A", "Cpx"};
  const int kind = KindOfPlot(Plot);
  return "Plot " + std::string(kLetters[kind < 4 ? kind : 0]) + std::to_string(Number) + ") " + Plot.GetTitle();
}

// The position is only used when the signal has no label; callers pass it counted from 1.
std::string SignalNodeText(const TSignal& Signal, int Position) {
  const std::string label = Signal.GetLabelText();
  if (!label.empty()) return label;
  return ChartText("STR_CFG_DEBUG_SIGNAL") + std::to_string(Position);
}

std::string PointSetNodeText(const TPointSet& PointSet, int Position) {
  std::string text = ChartText("STR_CFG_DEBUG_REC") + std::to_string(Position);
  for (const TProperty* p : {PointSet.RecId(), PointSet.WaveComment()}) {
    // Empty properties are left out together with their label and separator, so a point set with
    // neither value shows just the record caption and its position.
    if (p->Value.empty()) continue;
    if (!text.empty()) text += "; ";
    text += p->GetLabel() + ": ";
    text += p->Value.str();
  }
  return text;
}

// The number counts only signals of the same kind within the plot. In a plot holding analog,
// binary, analog, the third signal gets "2) ". A signal without a plot gets "0) ".
std::string SignalOrdinalText(const TSignal& Signal) {
  int n = 0;
  if (TPlot* plot = Signal.Plot) {
    const TPointSetKind kind = Signal.GetKind();
    for (int i = 0; i < plot->SignalCount(); ++i) {
      const TSignal* s = plot->GetSignal(i);
      // Counting comes before the break so that the signal itself is included and the numbers
      // start at 1.
      if (s->GetKind() == kind) ++n;
      if (s == &Signal) break;
    }
  }
  return std::to_string(n) + ") " + Signal.GetLabelText();
}

// Images 2 and 3 are an analog node shown and hidden, 4 and 5 a binary one. Point sets, and plots
// or signals of other kinds, get 1 with children and 0 without.
int NodeImage(const TChartObj& Obj, bool HasChildren) {
  TPlot* plot = Obj.Plot ? Obj.Plot : Obj.Signal ? Obj.Signal->Plot : nullptr;
  if (plot) {
    // A signal's image follows its own kind, while shown or hidden is decided by the plot that
    // holds it.
    const TPointSetKind kind = Obj.Plot ? plot->GetKind() : Obj.Signal->GetKind();
    if (kind == pskAnalog) return plot->Visible() ? 2 : 3;
    if (kind == pskBinary) return plot->Visible() ? 4 : 5;
  }
  return HasChildren ? 1 : 0;
}

// The items hold bare pointers to the chart's objects, so a tree must not be used after those
// objects are deleted.
std::vector<TPlotTreeItem> BuildPlotTree(TChartCore& Chart) {
  std::vector<TPlotTreeItem> tree;
  for (const std::vector<TPlot*>* list : {&Chart.AnalogPlots(), &Chart.BinaryPlots()}) {
    // Numbering restarts for each list, so analog and binary plots each begin at 1.
    int number = 0;
    for (TPlot* plot : *list) {
      // This reference, like s below, is valid only until its own vector grows. Adding children
      // touches the vector one level down, so it holds for the rest of the loop body.
      TPlotTreeItem& p = tree.emplace_back();
      p.Obj.Plot = plot;
      p.Text = PlotNodeText(*plot, ++number);
      for (int i = 0; i < plot->SignalCount(); ++i) {
        TSignal* signal = plot->GetSignal(i);
        TPlotTreeItem& s = p.Children.emplace_back();
        s.Obj.Signal = signal;
        s.Text = SignalNodeText(*signal, i + 1);
        for (int k = 0; k < signal->PointSetCount(); ++k) {
          TPlotTreeItem& r = s.Children.emplace_back();
          r.Obj.PointSet = signal->GetPointSet(k);
          r.Text = PointSetNodeText(*r.Obj.PointSet, k + 1);
        }
      }
    }
  }
  return tree;
}

// Accepts a signal on a plot, a point set on a signal and a plot on a plot. A signal may be
// dropped on another signal only when both have the same plot.
bool CanDrop(const TChartObj& Node, const TChartObj& Target) {
  if (Node.Empty() || Target.Empty() || Node == Target) return false;
  if (Node.Signal && Target.Plot) return true;
  if (Node.PointSet && Target.Signal) return true;
  if (Node.Plot && Target.Plot) return true;
  return Node.Signal && Target.Signal && Node.Signal->Plot == Target.Signal->Plot;
}

// Plots trade places, while signals and point sets change their parent. Once past the first check
// the change handler is called even if the result is Nothing; if a move throws, it is not called.
TMoveResult MoveObject(TChartCore& Chart, const TChartObj& Node, const TChartObj& Target) {
  if (Node.Empty() || Target.Empty() || Node == Target) return TMoveResult::Nothing;
  TMoveResult result = TMoveResult::Nothing;
  Chart.BeginUpdate();
  try {
    if (Node.Plot && Target.Plot) {
      TPlots& plots = Chart.Plots();
      const int a = plots.IndexOf(Node.Plot), b = plots.IndexOf(Target.Plot);
      // A negative index means the plot is not in this chart's list, and nothing is exchanged.
      if (a >= 0 && b >= 0) {
        plots.ExchangePlots(a, b);
        result = TMoveResult::Exchanged;
      }
    } else if (Node.Signal && Target.Plot) {
      if (Node.Signal->MoveToPlot(Target.Plot)) result = TMoveResult::Moved;
    } else if (Node.PointSet && Target.Signal) {
      if (Node.PointSet->MoveToSignal(Target.Signal)) result = TMoveResult::Moved;
    }
  } catch (...) {
    // The update must be closed on the error path too, or the BeginUpdate above would stay without
    // its partner.
    Chart.EndUpdate();
    throw;
  }
  Chart.EndUpdate();
  if (Chart.OnChange) Chart.OnChange();
  return result;
}

void SetAllPlotsVisible(TChartCore& Chart, bool Visible) {
  for (int i = 0; i < Chart.Plots().Count(); ++i) Chart.Plots().GetPlot(i)->SetVisible(Visible);
  Chart.RequestRebuild();
}

// ---- property panels

template <class F>
void TChartObjEditor::Batch(F&& Change, bool RaiseChange) {
  // Runs Change inside one update bracket and closes it even when Change throws. The error goes on
  // to the caller and the change handler is skipped, but whatever Change had already written stays
  // written.
  FChart.BeginUpdate();
  try {
    Change();
  } catch (...) {
    FChart.EndUpdate();
    throw;
  }
  FChart.EndUpdate();
  if (RaiseChange && FChart.OnChange) FChart.OnChange();
}

void TChartObjEditor::SetPlotVisible(TPlot& Plot, bool Visible) {
  Batch([&] {
    Plot.SetVisible(Visible);
    FChart.RequestRebuild();
  });
}

void TChartObjEditor::SetPlotTitle(TPlot& Plot, const std::string& Title) {
  Batch([&] {
    Plot.Title = Title;
    Plot.Invalidate();
    FChart.RequestRebuild();
  });
}

double TChartObjEditor::EffectiveHeight(TPlot& Plot) const {
  // A negative RealHeight means the plot has no height of its own and follows the chart's default
  // for its kind. Zero is a real height and is returned as it is.
  if (Plot.RealHeight >= 0) return Plot.RealHeight;
  switch (Plot.GetKind()) {
    case pskAnalog: return FChart.DefAnalogPlotHeight;
    case pskBinary: return FChart.DefDigitalPlotHeight;
    default: return 20;
  }
}

std::string TChartObjEditor::HeightText(TPlot& Plot) const { return LocaleFixed(EffectiveHeight(Plot), 3); }

// Returns false for text that is not a usable height, with the plot untouched and no change
// handler called.
bool TChartObjEditor::SetPlotHeight(TPlot& Plot, const std::string& Text) {
  double v = 0;
  try {
    v = LocaleStrToFloat(Text);
  } catch (const std::exception&) {
    return false;  // not a number: ignored
  }
  // Negative input has to be refused here because a negative RealHeight stands for the default
  // height; typing -1 would otherwise act as ResetPlotHeight.
  if (!std::isfinite(v) || v < 0) return false;
  Batch([&] {
    Plot.RealHeight = v;
    Plot.Invalidate();
    FChart.RequestRebuild();
  });
  return true;
}

void TChartObjEditor::ResetPlotHeight(TPlot& Plot) {
  Batch([&] {
    Plot.RealHeight = -1;
    Plot.Invalidate();
    FChart.RequestRebuild();
  });
}

void TChartObjEditor::SetPlotColor(TPlot& Plot, TColor Color) {
  FChart.BeginUpdate();
  Plot.Color = Color;
  Plot.Invalidate();
  FChart.RequestRebuild();
  FChart.EndUpdate();
  // Both handlers run after EndUpdate, the one for plot attributes first and the general one last.
  if (FChart.OnPlotAttribsChanged) FChart.OnPlotAttribsChanged(&Plot);
  if (FChart.OnChange) FChart.OnChange();
}

void TChartObjEditor::SetSignalProp(TSignal& Signal, TProperty& Prop, const std::string& Text) {
  // The property is recognised by address, so Prop must be the signal's own object; a copy of its
  // name would take the short path below. That path only requests a rebuild, while a name or
  // description also invalidates the plot and raises the change handler.
  const bool named = &Prop == Signal.SignalName() || &Prop == Signal.SignalDescr();
  if (!named) {
    Prop.Value = Text;
    FChart.RequestRebuild();
    return;
  }
  Batch([&] {
    Prop.Value = Text;
    if (Signal.Plot) Signal.Plot->Invalidate();
    FChart.RequestRebuild();
  });
}

void TChartObjEditor::SetSignalColor(TSignal& Signal, TColor Color) {
  FChart.BeginUpdate();
  Signal.Color = Color;
  if (Signal.Plot) Signal.Plot->Invalidate();
  FChart.RequestRebuild();
  FChart.EndUpdate();
  // Signal.Plot is null for a signal outside any plot, so the handler has to accept a null plot.
  if (FChart.OnPlotAttribsChanged) FChart.OnPlotAttribsChanged(Signal.Plot);
  if (FChart.OnChange) FChart.OnChange();
}

void TChartObjEditor::SetComment(TPointSet& PointSet, const std::string& Text) {
  Batch([&] {
    PointSet.WaveComment()->Value = Text;
    if (PointSet.Signal && PointSet.Signal->Plot) PointSet.Signal->Plot->Invalidate();
    FChart.RequestRebuild();
  });
}

std::string TChartObjEditor::DateTimeText(TChartTime Value) {
  // Written as a negated comparison so that NaN gives an empty text as well, along with zero and
  // negative values.
  if (!(Value > 0)) return "";
  return FormatDateTime(GetDateTimeFormatStr(3), static_cast<TDateTime>(Value));
}

// Throws the same message for every kind of bad input, an empty text included, so the empty result
// of DateTimeText cannot be read back here.
TChartTime TChartObjEditor::ParseDateTime(const std::string& Text) {
  // The locale's short date (its letters tell the order of day, month and year), a
  // blank, then a time as StrToTimeEx reads it.
  const TFormatSettings& fs = LocaleFormatSettings();
  const std::string bad = NotDateTimeText(Text);
  // Leading blanks are passed over before the dividing blank is searched. In "  12.03.2024 10:15"
  // the blank at index 12 divides the text, not the one at index 0.
  const size_t blank = Text.find_first_not_of(' ') == std::string::npos ? std::string::npos
                                                                         : Text.find(' ', Text.find_first_not_of(' '));
  const std::string datePart = Text.substr(0, blank);
  const std::string timePart = blank == std::string::npos ? "" : Text.substr(blank + 1);
  std::vector<int> fields;
  std::string digits;
  // The separator added at the end closes the last field, so "12.03.2024" gives 12, 3 and 2024. An
  // empty field, as in "12..2024", or one of more than four digits falls through to the throw; the
  // digit limit also keeps stoi in range.
  for (char c : datePart + fs.DateSeparator) {
    if (c >= '0' && c <= '9') digits += c;
    else if ((c == fs.DateSeparator || c == '/' || c == '-' || c == '.') && !digits.empty() && digits.size() <= 4) {
      fields.push_back(std::stoi(digits));
      digits.clear();
    } else if (c != ' ') {
      throw Exception(bad);
    }
  }
  if (fields.size() != 3) throw Exception(bad);
  int y = 0, m = 0, d = 0, at = 0;
  char last = 0;
  for (char c : fs.ShortDateFormat) {
    const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the first letter of a run takes a field. With the pattern dd.mm.yyyy the first d takes
    // 12, the second is skipped, and m and y then take 3 and 2024; with yyyy-mm-dd the year comes
    // first.
    if ((l == 'y' || l == 'm' || l == 'd') && l != last && at < 3) {
      (l == 'y' ? y : l == 'm' ? m : d) = fields[at++];
      last = l;
    } else if (l != 'y' && l != 'm' && l != 'd') {
      last = 0;
    }
  }
  if (at != 3) throw Exception(bad);
  // Short years are placed in this century: 24 becomes 2024 and 99 becomes 2099.
  if (y < 100) y += 2000;
  TDateTime date = 0;
  // Rejects dates that do not exist, such as 31 February, which have passed the checks so far.
  if (!TryEncodeDate(y, m, d, date)) throw Exception(bad);
  // Stays 0 when no time is given, so a date alone means the very start of that day.
  TChartTime time = 0;
  if (!timePart.empty()) {
    try {
      time = StrToTimeEx(timePart);
    } catch (const std::exception&) {
      throw Exception(bad);
    }
  }
  return static_cast<TChartTime>(date) + time;
}

void TChartObjEditor::SetStartTime(TPointSet& PointSet, const std::string& Text) {
  Batch([&] {
    // Parsing comes before the assignment, so a bad text leaves the old start time in place; Batch
    // closes the update and passes the error on.
    PointSet.StartDateTime = ParseDateTime(Text);
    if (PointSet.Signal && PointSet.Signal->Plot) PointSet.Signal->Plot->Invalidate();
    FChart.RequestRebuild();
  });
}

void TChartObjEditor::SetTrigTime(TPointSet& PointSet, const std::string& Text) {
  Batch([&] {
    PointSet.TrigDateTime = ParseDateTime(Text);
    FChart.RequestRebuild();
  });
}

void TChartObjEditor::SetTimeCorrection(TPointSet& PointSet, const std::string& Text) {
  Batch([&] {
    TChartTime v = LocaleStrToFloat(Text);
    // The handler runs before the field is written, so it can still read the old correction from
    // PointSet and compare it with v.
    if (FChart.OnCorrectTime) FChart.OnCorrectTime(PointSet, v);
    PointSet.TimeCorrection = v;
    // The cached picture of the plot was drawn with the old times.
    if (PointSet.Signal && PointSet.Signal->Plot) PointSet.Signal->Plot->Invalidate();
    // Shifting a point set in time can move the outer limits of the data, so the stored bounds are
    // marked as out of date before the rebuild is requested.
    FChart.Plots().BoundsValid = false;
    FChart.RequestRebuild();
  });
}

// The duration is scaled by 1000 for display: 0.25 is shown as 250 with one decimal.
std::string TChartObjEditor::LengthText(const TPointSet& PointSet) {
  return LocaleFixed(static_cast<double>(PointSet.Duration) * 1000, 1);
}

std::string TChartObjEditor::CorrectionText(const TPointSet& PointSet) {
  return LocaleFixed(static_cast<double>(PointSet.TimeCorrection), 6);
}

// A point set without a signal has no units to show, so an empty string goes to AddBrackets.
std::string TChartObjEditor::RangeCaption(const TPointSet& PointSet, bool Max) {
  const std::string_view units = PointSet.Signal ? PointSet.Signal->GetUnits() : "";
  return ChartText(Max ? "STR_CFG_DEBUG_MAX" : "STR_CFG_DEBUG_MIN") + AddBrackets(units) + ": ";
}

}  // namespace corvanta
