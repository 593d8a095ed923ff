/*
 * Helpers the chart code shares: fitting and wrapping UTF-8 text, drawing arrows, choosing steps,
 * turning numbers to text and back, and finding plots by visibility. WrapText drives the text
 * part: each turn asks FitChars how much fits from the pen position and may ask LastBlankBefore
 * where to cut. These count characters, not bytes, and CharStarts translates between the two. The
 * number functions work with a dot inside and exchange it for the locale's separator at the edge.
 */
#include "GrphUtils.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "ChartCanvas.h"
#include "ChartData.h"
#include "DotNumber.h"
#include "Exception.h"
#include "InputFaults.h"
#include "Round.h"
#include "VkBase.h"

namespace corvanta {

namespace {

// Byte offsets where the characters of UTF-8 text begin, and its length at the end.
std::vector<size_t> CharStarts(std::string_view text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  // The closing entry makes starts[k] the byte length of the first k characters for every k up to
  // the count.
  starts.push_back(text.size());
  return starts;
}

}  // namespace

int FitChars(TChartCanvas& Canvas, const TRect& Rect, std::string_view Text, TPoint Pos) {
  const int room = Rect.Right - Pos.X;
  const std::vector<size_t> starts = CharStarts(Text);
  const int count = static_cast<int>(starts.size()) - 1;
  if (Canvas.TextWidth(Text) <= room) return count;
  // Widths grow with the prefix: the longest one that fits by bisection.
  int lo = 0, hi = count;
  // lo is known to fit and hi known not to. With five characters of which three fit, mid goes 2,
  // 3, 4 and lo ends at 3; 0 means not even the first fits.
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    (Canvas.TextWidth(Text.substr(0, starts[mid])) <= room ? lo : hi) = mid;
  }
  return lo;
}

// Gives the blank's position counted from 1, so that 0 can mean none: "ab cd" with N = 4 gives 3.
int LastBlankBefore(std::string_view Text, int N) {
  const std::vector<size_t> starts = CharStarts(Text);
  const int count = std::min(N, static_cast<int>(starts.size()) - 1);
  for (int i = count - 1; i >= 0; --i)
    if (Text[starts[i]] == ' ') return i + 1;
  return 0;
}

// Pos and Lines carry on from the caller's values, so a text can continue where another ended;
// only CharsDone starts from zero.
void WrapText(int Flags, std::string_view Text, TChartCanvas& Canvas, const TRect& Rect, TPoint& Pos, int& Lines,
              int& CharsDone, bool MeasureOnly) {
  // A font without height would never fill the rectangle.
  const int h = std::max(1, Canvas.TextHeight("Uj"));
  CharsDone = 0;
  std::string text(Text);
  auto newLine = [&] {
    Pos.Y += h * 6 / 5;
    Pos.X = Rect.Left;
    ++Lines;
  };
  auto write = [&](std::string_view part) {
    if (!MeasureOnly) Canvas.TextRect(Rect, Pos.X, Pos.Y, part);
  };
  while (!text.empty()) {
    // Measuring accepts a line only when its full height fits; drawing also accepts one with up to
    // half its height below the rectangle.
    const int limit = MeasureOnly ? Rect.Bottom - h : Rect.Bottom - h / 2;
    if (Pos.Y > limit) break;
    const std::vector<size_t> starts = CharStarts(text);
    const int length = static_cast<int>(starts.size()) - 1;
    const int n = FitChars(Canvas, Rect, text, Pos);
    if (n == length) {
      write(text);
      Pos.X += Canvas.TextWidth(text);
      CharsDone += n;
      break;
    }
    // A new line helps only if the pen is right of the left edge; at the edge there is no more
    // room to gain, and going on would not advance.
    if (n == 0) {
      if (Flags != 0 && Pos.X > Rect.Left) {
        newLine();
        continue;
      }
      break;
    }
    const int p = (Flags & wtBreakAtBlanks) ? LastBlankBefore(text, n) : 0;
    // A blank in first place (p = 1) is no break: nothing would be written or erased before it.
    // The rest after a break begins with just such a blank.
    if (p >= 2) {
      // The rest begins with the blank.
      write(std::string_view(text).substr(0, starts[p - 1]));
      text.erase(0, starts[p - 1]);
      CharsDone += p - 1;
      newLine();
    } else if (Flags & wtBreakAnywhere) {
      const std::string_view part = std::string_view(text).substr(0, starts[n]);
      write(part);
      // The pen stays on this line; once no further character fits, the n == 0 branch starts the
      // next.
      Pos.X += Canvas.TextWidth(part);
      text.erase(0, starts[n]);
      CharsDone += n;
    } else {
      // No text is used up here; Pos.Y growing towards the limit is what ends the loop.
      newLine();
    }
  }
}

void DrawArrow(TChartCanvas& Canvas, TPoint From, TPoint To, int HeadLength, int HeadWidth) {
  Canvas.Line(From, To);
  const double l = std::hypot(double(To.X - From.X), double(To.Y - From.Y));
  // The head is left out when it would exceed two thirds of the shaft; a zero length must stop
  // here, before the division.
  if (HeadWidth == 0 || HeadLength * 3 / 2 > l || l == 0) return;
  const double ux = (To.X - From.X) / l, uy = (To.Y - From.Y) / l;
  const auto r = [](double v) { return static_cast<int32_t>(RoundHalfEven(v)); };
  const int32_t lx = r(HeadLength * ux), ly = r(HeadLength * uy);
  const int32_t wx = r(HeadWidth / 2.0 * ux), wy = r(HeadWidth / 2.0 * uy);
  // The head's ends lie HeadLength back from the tip and half of HeadWidth to either side: an
  // arrow from (0,0) to (100,0) with head 10 by 6 gets (90,3) and (90,-3).
  const TPoint a{To.X - lx - wy, To.Y - ly + wx};
  const TPoint b{To.X - lx + wy, To.Y - ly - wx};
  Canvas.Line(a, To);
  Canvas.Line(To, b);
}

void ToggleOption(unsigned Option, uint16_t& Options) {
  if (Option <= 15) Options ^= static_cast<uint16_t>(1u << Option);
}

// Steps must be positive and ascending, as the search runs from the end. A V below them all gives
// the first step.
int64_t LargestStepNotAbove(std::span<const int> Steps, double V) {
  for (size_t k = Steps.size(); k-- > 0;)
    if (std::trunc(V / Steps[k]) >= 1) return Steps[k];
  return Steps.empty() ? 0 : Steps[0];
}

int64_t DecadeStepNotAbove(std::span<const int> Steps, double V) {
  if (Steps.empty()) return 0;
  int64_t candidate = Steps[0];
  if (!std::isfinite(V)) return candidate;
  // Decades up to 10^17 keep the result an integer.
  for (int64_t m = 1; m <= 100000000000000000LL; m *= 10) {
    size_t k = Steps.size();
    bool found = false;
    while (k-- > 0)
      if (std::trunc(V / double(m) / Steps[k]) >= 1) {
        found = true;
        break;
      }
    if (!found) break;
    candidate = m * Steps[k];
    // A higher decade is worth trying only when the largest step fitted. With steps 1, 2, 5 and V
    // = 37, decade 1 gives 5, decade 10 gives 20, and the search ends.
    if (k != Steps.size() - 1) break;
  }
  return candidate;
}

namespace {
std::string WithLocaleSeparator(std::string s) {
  const char sep = LocaleFormatSettings().DecimalSeparator;
  for (char& c : s)
    if (c == '.') c = sep;
  return s;
}
}  // namespace

// Written as printf writes "%.15Lg" and "%.*f" in the C locale: printf itself follows the
// process's locale, which the windows set to the user's (a Polish "30,00" that the
// reader below, which goes by the program's separator, then refused).
std::string LocaleFloatToStr(long double Value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::general, 15);
  return WithLocaleSeparator(std::string(buf, r.ec == std::errc() ? r.ptr : buf));
}

std::string LocaleFixed(double Value, int Decimals) {
  char buf[400];  // the largest double written whole, and its decimals
  const auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed, Decimals);
  return WithLocaleSeparator(std::string(buf, r.ec == std::errc() ? r.ptr : buf));
}

double LocaleStrToFloat(const std::string& Text) {
  std::string t = Text;
  const char sep = LocaleFormatSettings().DecimalSeparator;
  bool bad = t.empty();
  for (char& c : t) {
    // The separator is tested first, so a dot is refused only where the locale uses another sign.
    if (c == sep) c = '.';
    else if (c == '.' || c == ',') bad = true;  // the other separator
  }
  double v = 0;
  if (bad || !DotStrToFloat(t, v)) throw Exception(NotNumberText(Text));
  return v;
}

std::string AddBrackets(std::string_view Text) {
  if (!Text.empty() && Text.front() == '[' && Text.back() == ']') return std::string(Text);
  return "[" + std::string(Text) + "]";
}

std::string StripBrackets(std::string_view Text) {
  // The length test keeps a lone bracket whole; one pair at most is removed.
  if (Text.size() >= 2 && Text.front() == '[' && Text.back() == ']') return std::string(Text.substr(1, Text.size() - 2));
  return std::string(Text);
}

void AccumulateMinMax(TMinMaxAcc& Acc, double X) {
  if (!Acc.HasValue) {
    Acc = {true, X, X};
    return;
  }
  Acc.Min = std::min(Acc.Min, X);
  Acc.Max = std::max(Acc.Max, X);
}

namespace {
int IndexIn(const std::vector<TPlot*>& list, const TPlot* plot) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == plot) return static_cast<int>(i);
  return -1;
}
}  // namespace

TPlot* LastPlotWithVisible(const std::vector<TPlot*>& List, bool Flag) {
  for (size_t i = List.size(); i-- > 0;)
    if (List[i]->Visible() == Flag) return List[i];
  return nullptr;
}

TPlot* PrevPlotWithVisible(const std::vector<TPlot*>& List, const TPlot* Plot, bool Flag) {
  for (int i = IndexIn(List, Plot) - 1; i >= 0; --i)
    if (List[i]->Visible() == Flag) return List[i];
  return nullptr;
}

TPlot* NextPlotWithVisible(const std::vector<TPlot*>& List, const TPlot* Plot, bool Flag) {
  // A plot not in the list gives -1, and the search then starts at the first plot;
  // PrevPlotWithVisible finds nothing in that case.
  const int at = IndexIn(List, Plot);
  for (size_t i = at < 0 ? 0 : at + 1; i < List.size(); ++i)
    if (List[i]->Visible() == Flag) return List[i];
  return nullptr;
}

}  // namespace corvanta
