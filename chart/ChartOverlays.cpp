// What the chart draws over its plots: the signals' labels, the measured values at
// the markers t1 and t2, the marker lines with their windows and the time boxes.
#include <QHash>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "GrphUtils.h"
#include "GuiConvert.h"
#include "HxStrUtils.h"
#include "MarkerTime.h"
#include "Markers.h"
#include "QtCanvas.h"
#include "Round.h"
#include "VkBase.h"
#include "VkChart.h"

namespace corvanta {

namespace {

// Composes each signal's label from text items, wraps it into a cell, and paints labels, measured
// values, marker lines and time readouts on the screen or on paper. BuildLabelItems refills one
// shared list, and WriteLabel turns that list into drawn text, plain lines or pieces placed
// relative to the cell. LabelStyle picks the mildest wrapping that fits by measuring, and
// LaidOutLabel keeps the result per signal so that screen redraws can reuse it. Widths come from
// the painter's current font, so the font must be set before any measuring.
constexpr TColor kYellow = 0x00FFFF;
constexpr TColor kWindowColor = 0xE8E8E8;

QString Q(const std::string& s) { return QString::fromStdString(s); }
int W(const QFontMetrics& fm, const std::string& s) { return fm.horizontalAdvance(Q(s)); }

enum TItemKind : int32_t { ikColorBar = 0, ikProperty = 1, ikUnits = 2, ikZoom = 3 };

// The width of a label's text in the painter's font on its surface. Labels are measured at every redraw
// and mostly say the same: their widths are kept per font (drawing runs on one thread),
// and forgotten when the font changes or too many have been kept.
int TextWidth(const QPainter& p, const QString& text) {
  // These three belong together: the widths hold for this font at this resolution and must be
  // cleared whenever either changes.
  static QFont font;
  static int dpi = 0;
  static QHash<QString, int> widths;
  // Metrics follow the surface's resolution too: the screen's and a printer's differ.
  const int surfaceDpi = p.device() ? p.device()->logicalDpiX() : 0;
  // The limit matters because FittingPrefix measures prefix after prefix, and every one of them is
  // kept here as well.
  if (p.font() != font || surfaceDpi != dpi || widths.size() > 4096) {
    font = p.font();
    dpi = surfaceDpi;
    widths.clear();
  }
  auto it = widths.constFind(text);
  if (it != widths.constEnd()) return *it;
  const int w = p.fontMetrics().horizontalAdvance(text);
  widths.insert(text, w);
  return w;
}

// How much of a piece fits in Room pixels: up to its last blank that fits (style 1)
// or its last character that fits (style 2); 0 when nothing does. A comma (a decimal
// one in a number shown in the user's locale too) is never left to start the next line.
qsizetype FittingPrefix(const QPainter& p, const QString& piece, int room, int style) {
  qsizetype best = 0;
  for (qsizetype i = 1; i <= piece.size(); ++i) {
    // Stops at the first prefix that is too wide, taking for granted that longer prefixes are no
    // narrower.
    if (TextWidth(p, piece.left(i)) > room) break;
    const bool end = i == piece.size();
    // With "Line A1 Bus" and room for 9 characters, style 1 gives 7 ("Line A1", the blank left for
    // the next line) and style 2 gives 9 ("Line A1 B"). With "12,5" and room for 2, style 2 gives
    // 1, because a cut after "12" would put the comma first on the next line.
    if ((style == 2 && (end || piece[i] != ',')) || (!end && piece[i] == ' ')) best = i;
  }
  return best;
}

}  // namespace

TMeasureWindow TVkChart::MeasureWindowOf(const TMarker* Marker) const {
  TMeasureWindow w;
  // Without a marker the default window is returned, so callers need no test of their own.
  if (!Marker) return w;
  w.Time = Marker->Time();
  w.WidthMs = Marker->GetWindowWidth();
  w.Pos = Marker->WindowPos();
  return w;
}

// ---------------------------------------------------------------- labels

void TVkChart::BuildLabelItems(TSignal& Signal, TTextItemList& List) {
  // The colour bar is always the first item, which is why the numbering loop at the end starts at
  // 1.
  List.Clear();
  TTextItem* bar = List.Add();
  bar->Signal = &Signal;
  bar->Color = Signal.Color;
  bar->ColorBar = true;
  bar->Kind = ikColorBar;
  const TChartOptions o = DisplayOptions2();
  const bool analog = Signal.GetKind() == pskAnalog;
  auto add = [&](const std::string& caption, std::string_view value, int32_t kind) {
    TTextItem* it = List.Add();
    it->Signal = &Signal;
    it->Color = Signal.Color;
    it->Caption = caption;
    it->Text = value;
    it->Kind = kind;
  };
  auto prop = [&](TSignalProp* p) { add(CaptionByKind(*p, LabelKind()), p->Value, ikProperty); };
  if (HasOption(o, voSignalName)) prop(Signal.SignalName());
  if (HasOption(o, voSignalDescr)) prop(Signal.SignalDescr());
  if (HasOption(o, voUnits) && analog) {
    const TValueAxis* axis = Signal.GetAxis();
    // A units text set on the axis wins over the signal's own units, which are used when there is
    // no axis or its text is empty.
    const std::string u = axis && !axis->UnitsText.empty() ? axis->UnitsText : PrefixedUnit("", Signal.GetUnits());
    add("", AddBrackets(u), ikUnits);
  }
  if (HasOption(o, voDevName)) prop(Signal.DeviceName());
  if (HasOption(o, voStationName)) prop(Signal.StationName());
  if (HasOption(o, voZoom) && analog && Signal.Plot && Signal.Plot->Size != 0) {
    char buf[64];
    // The factor is 100 over the plot's size: size 40 gives 2.50, size 100 gives 1.00.
    std::snprintf(buf, sizeof buf, "%1.2f", 100 / Signal.Plot->Size);
    std::string text(buf);
    // Compared in rounded hundredths, so a zoom that would read 1.00 is left out even when the
    // size is not exactly 100.
    if (RoundHalfEven(100 / Signal.Plot->Size * 100) != 100) {
      for (char& c : text)
        if (c == '.') c = LocaleFormatSettings().DecimalSeparator;
      add("Zoom", "x" + text, ikZoom);
    }
  }
  // The first property item is captioned with the signal's number when the plot has more.
  for (size_t i = 1; i < List.Count(); ++i) {
    TTextItem* it = List.GetItem(i);
    if (it->Kind != ikProperty) continue;
    const int n = Signal.Plot ? Signal.Plot->SignalCount() : 1;
    // This replaces the caption the property was added with, and empties it when the signal is
    // alone. The index counts from 0, so the second signal is captioned "2".
    it->Caption = n > 1 ? std::to_string(Signal.Plot->IndexOfSignal(&Signal) + 1) : std::string();
    break;
  }
}

QColor TVkChart::ContextColor(const TDrawContext& c, TColor Color, TColor Substitute) const {
  return ToQColor(MapPrintColor(Color, Substitute, c.Surface == skPrinter, c.Colors));
}

// Returns false as soon as something does not fit; whatever was put before that stays written.
// MeasureOnly holds back the text, while the colour bar is held back by passing Pieces, so a pure
// measurement has to pass a list even if it is thrown away.
bool TVkChart::WriteLabel(QPainter& P, const TDrawContext& c, TSignal& Signal, const TRect& Cell, int Style,
                          bool MeasureOnly, std::vector<QString>* Lines, std::vector<TLabelPiece>* Pieces) {
  TTextItemList& items = TextItems();
  BuildLabelItems(Signal, items);
  const QFontMetrics fm = P.fontMetrics();
  // Lines are 1.2 text heights apart: a height of 15 gives a step of 18.
  const int lineH = fm.height() * 6 / 5, textH = fm.height();
  int x = Cell.Left, y = Cell.Top;
  bool fits = true;
  int n = 0;
  // One empty line to begin with, because put() appends to the last line and expects it to exist.
  if (Lines) Lines->assign(1, QString());
  bool broken = false;  // at the start of a line the label was broken to
  auto put = [&](const QString& text) {
    // drawText wants the base line while y is the top of the line, hence the ascent.
    if (!MeasureOnly) P.drawText(x, y + fm.ascent(), text);
    if (Pieces) {
      QStaticText piece(text);
      // Keeps Qt from reading a label that looks like markup as rich text.
      piece.setTextFormat(Qt::PlainText);
      // Stored relative to the cell's corner, so the same pieces serve wherever the cell moves.
      Pieces->push_back({QPoint(x - Cell.Left, y - Cell.Top), std::move(piece), QRect(), QColor()});
    }
    if (Lines) Lines->back() += text;
    x += TextWidth(P, text);
    broken = false;
  };
  // Writes a piece at the cursor, going on to new lines as the style says.
  auto write = [&](const std::string& text) {
    QString piece = Q(text);
    while (!piece.isEmpty()) {
      // The blanks at a break are not written at the start of the next line.
      if (broken) {
        while (piece.startsWith(' ')) piece = piece.mid(1);
        if (piece.isEmpty()) return;
      }
      const int room = Cell.Right - x;
      if (TextWidth(P, piece) <= room) {
        put(piece);
        return;
      }
      // A separator stays at the end of the line it closes: no line starts with one.
      if (piece.startsWith(',') && x > Cell.Left) {
        // The comma is written even when there is no room left for it, so it may stand past the
        // right edge.
        put(piece.left(1));
        piece = piece.mid(1);
        continue;
      }
      // Style 0 never splits a piece: one that does not fit moves whole to the next line.
      const qsizetype take = Style == 0 ? 0 : FittingPrefix(P, piece, room, Style);
      if (take > 0) {
        put(piece.left(take));
        piece = piece.mid(take);
      } else if (x == Cell.Left) {
        fits = false;  // not even a line of its own holds it
        return;
      }
      // The next line needs only its text height, not a full step. With heights 15 and 18 and a
      // cell from 0 to 50, the second line passes (33) and a third fails (51).
      if (y + lineH + textH > Cell.Bottom) {
        fits = false;
        return;
      }
      y += lineH;
      x = Cell.Left;
      if (Lines) Lines->emplace_back();
      // Lets the next round drop leading blanks; put() clears it once something stands on the
      // line.
      broken = true;
    }
  };
  for (size_t i = 0; i < items.Count() && fits; ++i) {
    const TTextItem& it = *items.GetItem(i);
    if (it.ColorBar) {
      // The bar is 4 mm long and stays at least one pixel thick at low resolutions.
      const int len = MmToPx(c.DpiX, 4), thick = std::max(1, MmToPx(c.DpiX, 1));
      const int cy = y + textH / 2;
      const QRect bar(x, cy - thick / 2, len, thick);
      if (Pieces) Pieces->push_back({QPoint(), QStaticText(), bar.translated(-Cell.Left, -Cell.Top), ContextColor(c, it.Color, ColorBlack)});
      else P.fillRect(bar, ContextColor(c, it.Color, ColorBlack));
      x += len + fm.horizontalAdvance('U');
      continue;
    }
    // An empty value is dropped with its caption and leaves n alone, so no separator is written
    // for it.
    if (it.Text.empty()) continue;
    // A caption goes on the line of its value.
    if (!it.Caption.empty()) {
      // Caption and value are written as one piece, so style 0 cannot part them. Captions "2" and
      // "Descr" with values "Ua" and "Phase" give "2- Ua, Descr:  Phase".
      write((n > 0 ? ", " : "") + it.Caption + (n == 0 ? "- " : ":  ") + it.Text);
      n += 2;
    } else {
      write((n > 0 ? " " : "") + it.Text);
      ++n;
    }
  }
  return fits;
}

namespace {

// Compares what decides a label's look. The signal itself is left out because the layouts are
// already kept per signal.
bool SameItems(const TTextItemList& List, const std::vector<TTextItem>& Kept) {
  if (List.Count() != Kept.size()) return false;
  for (size_t i = 0; i < Kept.size(); ++i) {
    const TTextItem& a = *List.GetItem(i);
    const TTextItem& b = Kept[i];
    if (a.Color != b.Color || a.ColorBar != b.ColorBar || a.Kind != b.Kind || a.Caption != b.Caption || a.Text != b.Text)
      return false;
  }
  return true;
}

}  // namespace

const TVkChart::TLabelLayout& TVkChart::LaidOutLabel(QPainter& P, const TDrawContext& c, TSignal& Signal,
                                                     const TRect& Cell) {
  TTextItemList& items = TextItems();
  BuildLabelItems(Signal, items);
  const QSize cell(RectWidth(Cell), RectHeight(Cell));
  const QPaintDevice* d = P.device();
  // Text widths follow the device's resolution, not just the context's, so both are part of the
  // test below.
  const int dpiX = d ? d->logicalDpiX() : 0, dpiY = d ? d->logicalDpiY() : 0;
  TLabelLayout& l = FLabelLayouts[&Signal];
  // Empty pieces mean that nothing was laid out yet: a finished layout holds at least the colour
  // bar.
  if (!l.Pieces.empty() && l.Cell == cell && l.DpiX == c.DpiX && l.DeviceDpiX == dpiX && l.DeviceDpiY == dpiY &&
      l.Font == P.font() && SameItems(items, l.Items))
    return l;
  l.Items.clear();
  // Kept as copies, because the shared list is refilled for the next signal and could not be
  // compared against later.
  for (size_t i = 0; i < items.Count(); ++i) l.Items.push_back(*items.GetItem(i));
  l.Cell = cell;
  l.Font = P.font();
  l.DpiX = c.DpiX;
  l.DeviceDpiX = dpiX;
  l.DeviceDpiY = dpiY;
  l.Pieces.clear();
  // Laid out in a cell at 0,0 of the same size, so a label that only moves keeps its layout.
  const TRect origin{0, 0, cell.width(), cell.height()};
  WriteLabel(P, c, Signal, origin, LabelStyle(P, c, Signal, origin), true, nullptr, &l.Pieces);
  return l;
}

int TVkChart::LabelStyle(QPainter& P, const TDrawContext& c, TSignal& Signal, const TRect& Cell) {
  std::vector<TLabelPiece> trial;  // measured only, nothing drawn
  // Tries whole pieces first, then breaks at blanks. The trial is emptied between the two because
  // WriteLabel appends to it.
  for (int style = 0; style < 2; ++style, trial.clear())
    if (WriteLabel(P, c, Signal, Cell, style, true, nullptr, &trial)) return style;
  // Breaking between characters is the last resort and is returned untested; a label too long even
  // for that is cut off.
  return 2;
}

std::vector<QString> TVkChart::SignalLabelLines(TSignal& Signal, int Width, int Height) {
  // A painter needs a device to measure on; one pixel is enough, as just the lines are wanted.
  QImage scratch(1, 1, QImage::Format_RGB32);
  QPainter P(&scratch);
  P.setFont(font());
  const TRect cell{0, 0, Width, Height};
  std::vector<QString> lines;
  WriteLabel(P, Screen(), Signal, cell, LabelStyle(P, Screen(), Signal, cell), true, &lines);
  return lines;
}

void TVkChart::DrawSignalLabels(QPainter& P, const TDrawContext& c, const TRect& TextRect, const TRect& TraceRect,
                                TPlot& Plot) {
  const int count = Plot.SignalCount();
  // Leaves before save(), so every save() here meets its restore(). It also keeps count above 0
  // for the divisions below.
  if (count == 0 || RectWidth(TextRect) <= 0 || RectHeight(TextRect) <= 0) return;
  P.save();
  P.setFont(font());
  const QFontMetrics fm = P.fontMetrics();
  const int uW = fm.horizontalAdvance('U'), ujH = fm.height();
  const TTextLocation loc = TextBoxLocation();
  // A background is painted just where the labels have an area of their own; over the traces it
  // would hide them.
  const bool column = loc != tbOnPlot && !(TextRect == TraceRect);
  if (column) {
    const QColor back = c.Surface == skPrinter ? QColor(Qt::white) : ContextColor(c, Plot.Color, ColorWhite);
    // Without frames the pen takes the fill's colour, so the border disappears into the
    // background.
    P.setPen(HasOption(DisplayOptions2(), voFrames) ? QColor(Qt::black) : back);
    P.setBrush(back);
    // Qt's outline adds one pixel to the given width and height, hence the minus one.
    P.drawRect(TextRect.Left, TextRect.Top, RectWidth(TextRect) - 1, RectHeight(TextRect) - 1);
  }
  const TRect inset{TextRect.Left + uW / 2, TextRect.Top + ujH / 3, TextRect.Right - uW / 2, TextRect.Bottom - ujH / 3};
  const int hGap = 3 * uW, vGap = ujH / 3;
  const bool oneRow = loc == tbOnPlot || loc == tbTop || loc == tbBottom;
  const int cols = oneRow ? count : 1, rows = oneRow ? 1 : count;
  // The gaps are taken off before dividing: 420 pixels, 3 columns and gaps of 30 leave (420 - 60)
  // / 3 = 120 for each.
  const int cellW = (RectWidth(inset) - (cols - 1) * hGap) / cols;
  const int cellH = (RectHeight(inset) - (rows - 1) * vGap) / rows;
  const int band = MmToPx(c.DpiY, BinaryBandHeight());
  const int halfText = static_cast<int>(RoundHalfEven(ujH / 2.0));
  int analogCount = 0;
  for (int i = 0; i < count; ++i) analogCount += Plot.GetSignal(i)->GetKind() != pskBinary;
  // Analog and binary signals are counted apart, and bandBottom climbs by one band per binary
  // signal from the trace's bottom.
  int a = 0, b = 0, bandBottom = TraceRect.Bottom;
  P.setBrush(Qt::NoBrush);
  for (int i = 0; i < count; ++i) {
    TSignal& s = *Plot.GetSignal(i);
    TRect cell;
    if (s.GetKind() != pskBinary) {
      const int col = a % cols, row = a / cols;
      cell.Left = inset.Left + col * (cellW + hGap);
      cell.Top = inset.Top + row * (cellH + vGap);
      cell.Right = cell.Left + cellW;
      cell.Bottom = cell.Top + cellH;
      ++a;
    } else {
      if ((loc == tbLeft || loc == tbRight) && count == 1) {
        // A lone binary signal with its label beside the plot may use the whole height of the
        // trace.
        cell = {inset.Left, TraceRect.Top, inset.Right, TraceRect.Bottom};
      } else if (loc == tbTop || loc == tbBottom) {
        const int col = b % cols;
        cell.Left = inset.Left + col * (cellW + hGap);
        cell.Right = cell.Left + cellW;
        cell.Bottom = inset.Bottom - ((analogCount + b) / cols) * (cellH + vGap);
        cell.Top = cell.Bottom - cellH;
      } else if (loc == tbOnPlot && count == 1) {
        cell = {inset.Left, (TraceRect.Top + TraceRect.Bottom) / 2 - halfText, inset.Right, TraceRect.Bottom};
      } else {
        // One line of text at the foot of the signal's own band: a text height of 15 rounds to a
        // half of 8, so the label starts 16 pixels above the band's bottom.
        cell = {inset.Left, bandBottom - 2 * halfText, inset.Right, bandBottom - 2 * halfText + ujH};
      }
      bandBottom -= band;
      ++b;
    }
    P.setPen(ContextColor(c, s.Color, ColorBlack));
    if (c.Surface != skScreen) {
      // Other surfaces are written directly. One layout is kept per signal, and a print would
      // overwrite those of the screen.
      WriteLabel(P, c, s, cell, LabelStyle(P, c, s, cell), false);
      continue;
    }
    // A piece's top-left corner: the same pixels as the text written on its base line.
    for (const TLabelPiece& piece : LaidOutLabel(P, c, s, cell).Pieces) {
      // A piece is either a bar or a text, and a null bar marks the text.
      if (!piece.Bar.isNull()) P.fillRect(piece.Bar.translated(cell.Left, cell.Top), piece.BarColour);
      else P.drawStaticText(cell.Left + piece.At.x(), cell.Top + piece.At.y(), piece.Text);
    }
  }
  P.restore();
}

// ---------------------------------------------------------------- measurement boxes

void TVkChart::DrawMeasureBoxes(QPainter& P, const TDrawContext& c, const TRect& PlotRect, TPlot& Plot) {
  if (EditMode() != gmMeasure && !KeepMeasuresVisible) return;
  if (!FMarker1 || !FMarker2 || Plot.SignalCount() == 0) return;
  TRect trace, text;
  SplitPlotRect(c, trace, text, PlotRect);
  const QColor boxBrush = c.Surface == skPrinter ? QColor(Qt::white) : ToQColor(kYellow);
  const TMeasureWindow w1 = MeasureWindowOf(FMarker1), w2 = MeasureWindowOf(FMarker2);
  // The texts read through MeasTexts below come from this update, so it has to run before any box
  // is drawn.
  for (int i = 0; i < Plot.SignalCount(); ++i) Plot.GetSignal(i)->UpdateMeasures(w1, w2);
  P.save();
  P.setFont(font());
  const QFontMetrics fm = P.fontMetrics();
  const int s = fm.horizontalAdvance('S'), h = fm.height();
  TRect use = trace;
  // Labels on the plot take its top, so the boxes start one and a half text heights lower.
  if (TextBoxLocation() == tbOnPlot) use.Top += 3 * h / 2;
  use = {use.Left + 1, use.Top + 1, use.Right - 1, use.Bottom - 1};
  const int boxW = 15 * s, boxH = h + 2;
  const bool binary = Plot.GetKind() == pskBinary;
  const int n = Plot.SignalCount();
  auto column = [&](TMarker* m, int block, int left, TSignal& sig) {
    if (!m->Placed() || !m->Shown()) return;
    int top = use.Top;
    for (int f = ifCurrent; f <= ifStdDev; ++f) {
      // The field number is also its bit in the option mask. Binary signals show their current
      // value alone.
      if (!(InfoFileds() & (1u << f)) || (binary && f != ifCurrent)) continue;
      P.setPen(QPen(Qt::black, 0));
      P.setBrush(boxBrush);
      P.drawRect(left, top, boxW - 1, boxH - 1);
      // Block 0 goes with t1 and block 1 with t2, in the order the windows were passed to
      // UpdateMeasures.
      const TStdValue& v = sig.MeasTexts(block)[f];
      P.setPen(ContextColor(c, m->Color(), 0x808080));
      P.drawText(left + 2, top + 1 + fm.ascent(), Q(v.Name + "=" + v.Value));
      // With a text height of 15 the boxes are 17 high and 20 apart, which leaves 3 pixels between
      // them.
      top += 4 * h / 3;
    }
  };
  for (int k = 0; k < n; ++k) {
    // Boxes are 15 widths of S wide and 17 apart, so neighbours stand 2 widths from each other.
    column(FMarker1, 0, use.Left + 12 * s + k * 17 * s, *Plot.GetSignal(k));
    // The t2 boxes are placed from the right edge inwards, so the signals are taken backwards to
    // read in the same order as those of t1.
    column(FMarker2, 1, use.Right - 26 * s - k * 17 * s, *Plot.GetSignal(n - 1 - k));
  }
  P.restore();
}

// ---------------------------------------------------------------- markers and time boxes

std::array<std::string, 3> TVkChart::MarkerTimeTexts() {
  std::array<std::string, 3> t;
  // The slots are fixed as t1, t2 and dt; an unplaced marker leaves its text empty rather than
  // shifting the others.
  if (!FMarker1 || !FMarker2) return t;
  const TChartTime zero = GetZeroDateTime();
  const bool p1 = FMarker1->Placed(), p2 = FMarker2->Placed();
  const long double ms1 = DateTimeToMSec(FMarker1->Time() - zero);
  const long double ms2 = zero > 0 ? DateTimeToMSec(FMarker2->Time() - zero) : 0;
  const char mark = LanguageDecimalMark();
  if (p1) t[0] = "t1=" + FormatMarkerTime(ms1, mark);
  if (p2 && zero > 0) t[1] = "t2=" + FormatMarkerTime(ms2, mark);
  if (p1 && p2) t[2] = "dt=" + FormatMarkerTime(ms2 - ms1, mark);
  return t;
}

void DrawLineAround(QPainter& P, int X, int Top, int Bottom, const QRect& Gap) {
  const QRect g = Gap.adjusted(-1, -1, 1, 1);
  // Emptiness is tested on the gap as given, because the widened one is never empty.
  if (Gap.isEmpty() || X < g.left() || X > g.right() || g.top() > Bottom || g.bottom() < Top) {
    P.drawLine(X, Top, X, Bottom);
    return;
  }
  // Rows 40 to 49 widen to 39 to 50, so a line from 0 to 100 is drawn as 0 to 38 and 51 to 100. A
  // gap that covers one end leaves only the other part.
  if (g.top() > Top) P.drawLine(X, Top, X, g.top() - 1);
  if (g.bottom() < Bottom) P.drawLine(X, g.bottom() + 1, X, Bottom);
}

void TVkChart::DrawMarkers(QPainter& P, const TDrawContext& c, TChartTime WindowStart, TChartTime WindowEnd,
                           const TRect& LineExtent, const TRect& AxisRect) {
  // Only this marker is tested; the marker list, the second marker and the zero marker are used
  // below and must exist whenever it does.
  if (!FMarker1 || !(WindowEnd > WindowStart)) return;
  const bool printing = c.Surface == skPrinter;
  // Width 0 is Qt's cosmetic pen, one pixel at any scale. On paper 0.05 mm may round to nothing,
  // hence the minimum of 1.
  const int penWidth = printing ? std::max(1, MmToPx(c.DpiX, 0.05)) : 0;
  const QColor boxBrush = printing ? QColor(Qt::white) : ToQColor(kYellow);
  // On the screen the lines leave the time scale's zero label readable.
  const QRect gap = c.Surface == skScreen ? ZeroLabelBox() : QRect();
  P.save();
  auto line = [&](TMarker* m) {
    P.setPen(QPen(ContextColor(c, m->Color(), 0x808080), penWidth));
    int x = 0;
    if (m->Time() >= WindowStart && m->Time() <= WindowEnd && TimeToX(AxisRect, true, x, c, m->Time()))
      DrawLineAround(P, x, LineExtent.Top, LineExtent.Bottom - 1, gap);
  };
  // Goes backwards, so earlier markers in the list are painted later and lie on top.
  for (int i = FMarkers->Count() - 1; i >= 0; --i) {
    TMarker* m = FMarkers->Items(i);
    if (!m->Shown() || !m->Placed()) continue;
    line(m);
    if (printing || !HasOption(DisplayOptions2(), voMarkerWindow)) continue;
    int x1 = 0, x2 = 0;
    if (!TimeToX(AxisRect, false, x1, c, m->GetWindowStart()) || !TimeToX(AxisRect, false, x2, c, m->GetWindowEnd()))
      continue;
    // A window may begin or end outside the visible time, so its edges are held to the axis.
    x1 = std::clamp(x1, AxisRect.Left, AxisRect.Right);
    x2 = std::clamp(x2, AxisRect.Left, AxisRect.Right);
    if (x1 == x2) continue;
    // Saved once more inside the loop, so the raster operation does not reach the next marker's
    // line.
    P.save();
    P.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    P.setBrush(Qt::NoBrush);
    P.setPen(QPen(ToQColor(kWindowColor), 0));
    P.drawRect(std::min(x1, x2), LineExtent.Top, std::abs(x2 - x1), RectHeight(LineExtent) - 1);
    P.restore();
  }
  // The zero marker's line, hidden or not.
  line(FZeroMarker);
  P.setPen(QPen(Qt::black, 0));
  const auto texts = MarkerTimeTexts();
  if (FMarker1->Placed() || FMarker2->Placed()) {
    P.setFont(font());
    const QFontMetrics fm = P.fontMetrics();
    const int w = fm.horizontalAdvance('W'), h = fm.height();
    int b = 0;
    // The widest text sets the width for all three boxes.
    for (const std::string& t : texts) b = std::max(b, W(fm, t));
    const TTextLocation loc = TextBoxLocation();
    if (c.TextColumn && (loc == tbLeft || loc == tbRight)) {
      const TRect box = loc == tbLeft ? TRect{c.Header.Left, c.Header.Top, c.TimeAxis.Left, c.Header.Bottom}
                                      : TRect{c.TimeAxis.Right, c.Header.Top, c.Header.Right, c.Header.Bottom};
      const int x = box.Left + MmToPx(c.DpiX, 1) + 2;
      int y = box.Top + MmToPx(c.DpiY, 1);
      for (int i = 0; i < 3; ++i) {
        P.drawText(x, y + fm.ascent(), Q(texts[i]));
        // One extra pixel sets dt apart from the two times above it.
        y += h + (i == 1 ? 1 : 0);
      }
    } else {
      // On paper the readouts stand below the plots, where the lines end.
      const int bottom = printing ? LineExtent.Bottom + h / 3 + h + 2 : LineExtent.Bottom - h / 3, top = bottom - h - 2;
      int left = LineExtent.Left + 9 * w;
      for (const std::string& t : texts) {
        P.setPen(QPen(Qt::black, 0));
        P.setBrush(boxBrush);
        P.drawRect(left, top, w + b - 1, bottom - top - 1);
        P.drawText(left + 2, top + 1 + fm.ascent(), Q(t));
        // A box is b + w wide and the step b + 4 * w, so gaps of 3 * w remain. Empty texts get
        // their box too, which keeps each readout in place.
        left += b + 4 * w;
      }
    }
  }
  P.restore();
}

}  // namespace corvanta
