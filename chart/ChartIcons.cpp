/*
 * Draws the chart's toolbar-style pictures in code instead of loading image files. A table pairs
 * each icon name with a small drawing function, and those functions are put together from a
 * handful of shared shapes such as a sine wave, an arrow, a magnifier or a filled box. A lookup by
 * name hands the matching function to DrawnIcon together with the ink colour. The shapes share the
 * painter's state: each sets its own pen and leaves it set, while one that sets a brush clears it
 * again. Whatever is drawn later covers what came before, so the order of calls inside an entry is
 * part of the picture.
 */
#include "ChartIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DrawnIcon.h"

namespace corvanta {

namespace {

// Drawn on a 32 x 32 grid; Ink draws the lines that are neither trace nor signal.
using TDraw = TIconDraw;

// Fixed colours that do not follow the ink. B_MEASWIN repeats the three numbers of kBlue with an
// alpha of 60 for its see-through fill, so a new blue has to be entered there too.
const QColor kBlue(30, 90, 200), kRed(200, 30, 30), kGreen(20, 140, 60);

// The round cap lets drawPoint leave a round dot as wide as the pen, which B_POINTS and B_HELP
// use. It also lengthens each line by half the width at both ends: a 3 wide line from 4 to 28
// covers 2.5 to 29.5.
QPen Pen(const QColor& C, double W = 2.5) { return QPen(C, W, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// One full sine period between Left and Right, as 40 straight pieces. Since y grows downwards, the
// sine is subtracted to make the first half rise. With the defaults mid is 16 and amp 10: i = 10
// gives the crest at (9.5, 6), i = 30 the trough at (22.5, 26).
void Wave(QPainter& P, const QColor& C, double Top = 6, double Bottom = 26, double Left = 3, double Right = 29) {
  QPainterPath path;
  const double mid = (Top + Bottom) / 2, amp = (Bottom - Top) / 2;
  for (int i = 0; i <= 40; ++i) {
    const double x = Left + (Right - Left) * i / 40, y = mid - amp * std::sin(i / 40.0 * 2 * M_PI);
    // The first point only places the path; a lineTo there would add a stroke from the origin (0,
    // 0).
    i == 0 ? path.moveTo(x, y) : path.lineTo(x, y);
  }
  P.setPen(Pen(C));
  // drawPath also fills with the current brush, so a brush left set by an earlier shape would turn
  // the curve into a filled area.
  P.drawPath(path);
}

// An arrow from the centre towards Dx, Dy (unit steps).
void Arrow(QPainter& P, int Dx, int Dy, const QColor& C = kBlue, double Cx = 16, double Cy = 16, double L = 11) {
  // Cx, Cy is the middle of the shaft and L half its length: the default arrow to the right runs
  // from (5, 16) to (27, 16). To start an arrow at a given point, shift the centre by L; B_VECTORS
  // does so, and its three arrows all begin at (16, 16). A diagonal step makes the shaft longer by
  // the square root of 2.
  const QPointF tip(Cx + Dx * L, Cy + Dy * L), tail(Cx - Dx * L, Cy - Dy * L);
  // The head does not scale with L: for a straight arrow it is 8 long and 7 to each side. Pointing
  // right from the default centre, its corners are (27, 16), (19, 23) and (19, 9). With L = 5 it
  // takes up 8 of the 10 units of the shaft.
  const QPointF side(-Dy * 7.0, Dx * 7.0), back(-Dx * 8.0, -Dy * 8.0);
  P.setPen(Pen(C, 3));
  P.drawLine(tail, tip);
  P.setBrush(C);
  P.drawPolygon(QPolygonF({tip, tip + back + side, tip + back - side}));
  // Shapes drawn next count on there being no brush.
  P.setBrush(Qt::NoBrush);
}

// At is the y of a horizontal bar and the x of a vertical one. Entries pass 4 or 28 for a bar at
// an edge and 16 for one in the middle.
void Bar(QPainter& P, bool Horizontal, double At, const QColor& C) {
  P.setPen(Pen(C, 3));
  Horizontal ? P.drawLine(QPointF(4, At), QPointF(28, At)) : P.drawLine(QPointF(At, 4), QPointF(At, 28));
}

// A magnifier; Sign: +1 plus, -1 minus, 0 none. Axis: 'x', 'y' or 0 shows its direction.
void Lens(QPainter& P, const QColor& Ink, int Sign, char Axis = 0) {
  // The handle starts at (19, 19), about 8.5 from the centre of the glass and so just outside its
  // radius of 8.
  P.setPen(Pen(Ink, 3));
  P.drawEllipse(QPointF(13, 13), 8, 8);
  P.drawLine(QPointF(19, 19), QPointF(28, 28));
  P.setPen(Pen(kBlue, 2.5));
  // The minus stroke belongs to both signs; a plus is the minus with an upright stroke added by
  // the next line.
  if (Sign != 0) P.drawLine(QPointF(9, 13), QPointF(17, 13));
  if (Sign > 0) P.drawLine(QPointF(13, 9), QPointF(13, 17));
  P.setPen(Pen(kRed, 2.5));
  // The direction strokes lie at the bottom left and the top right, clear of the handle, which
  // ends at (28, 28).
  if (Axis == 'x') P.drawLine(QPointF(2, 30), QPointF(14, 30));
  if (Axis == 'y') P.drawLine(QPointF(30, 2), QPointF(30, 14));
}

// Only an outline as long as no brush is set, since drawRect fills with the current one. With the
// 2 wide pen it covers 2 to 30.
void Frame(QPainter& P, const QColor& C) {
  P.setPen(Pen(C, 2));
  P.drawRect(QRectF(3, 3, 26, 26));
}

// A vertical marker line with a flag: the number of flags tells the marker apart.
void Marker(QPainter& P, const QColor& C, int Flags) {
  // The pole is drawn even for Flags = 0; B_PLACE_MARKER0 then adds a ring of its own.
  P.setPen(Pen(C, 3));
  P.drawLine(QPointF(16, 4), QPointF(16, 29));
  P.setBrush(C);
  // Flags hang 7 apart: the second has its corners at (17, 11), (27, 14) and (17, 17). Three fit
  // on the pole; a fourth would reach down to y = 31, past its end at 29.
  for (int i = 0; i < Flags; ++i) P.drawPolygon(QPolygonF({QPointF(17, 4 + i * 7), QPointF(27, 7 + i * 7), QPointF(17, 10 + i * 7)}));
  // B_PLACE_MARKER0 draws its ring right after this call, and the ring stays hollow only because
  // the brush is cleared here.
  P.setBrush(Qt::NoBrush);
}

// Lines of a text block.
void Lines(QPainter& P, int Count, const QColor& C) {
  P.setPen(Pen(C, 2.5));
  // Rows lie at y = 8, 14, 20 and 26 and end at 26 and 20 in turn, like ragged text. Four rows
  // fill the grid; a fifth would fall on its edge at 32.
  for (int i = 0; i < Count; ++i) P.drawLine(QPointF(6, 8 + i * 6), QPointF(i % 2 ? 20 : 26, 8 + i * 6));
}

// Y is a height on the grid, counted downwards, to be read against the default wave: 6 touches the
// crest, 16 is the middle and 26 the trough. The 9 of B_RMS is close to 16 - 10 / sqrt(2) = 8.9.
void Level(QPainter& P, double Y, const QColor& C) {
  // The wave goes first so that the level lies on top of it, and because it sets a pen of its own.
  Wave(P, QColor(150, 150, 150));
  P.setPen(Pen(C, 3));
  P.drawLine(QPointF(3, Y), QPointF(29, Y));
}

void Grid(QPainter& P, const QColor& Ink, bool Vertical) {
  // Built directly because Pen() makes solid lines only.
  P.setPen(QPen(Ink, 2, Qt::DotLine));
  // Lines at 8, 16 and 24; those at 0 and 32 would lie on the border of the icon.
  for (int i = 1; i < 4; ++i)
    Vertical ? P.drawLine(QPointF(i * 8, 3), QPointF(i * 8, 29)) : P.drawLine(QPointF(3, i * 8), QPointF(29, i * 8));
}

// X, Y is the top left corner. An opaque C hides what lies beneath, which is how overlapping
// sheets are made: in B_COPY the second box covers a corner of the first, and in B_PRINT the order
// is upper sheet, body, lower sheet.
void Box(QPainter& P, const QColor& Ink, double X, double Y, double W, double H, const QColor& C) {
  P.setPen(Pen(Ink, 2));
  P.setBrush(C);
  P.drawRect(QRectF(X, Y, W, H));
  // B_GROUP and B_UNGROUP draw waves over their boxes; with the brush still set, the curves would
  // be filled in the box's colour.
  P.setBrush(Qt::NoBrush);
}

// The hands share the centre: one 8 long straight up, one about 6.7 long to the lower right.
// B_TM_UTC differs from B_TM_LOCAL only in colour and an added horizontal line.
void Clock(QPainter& P, const QColor& C) {
  P.setPen(Pen(C, 2.5));
  P.drawEllipse(QPointF(16, 16), 12, 12);
  P.drawLine(QPointF(16, 16), QPointF(16, 8));
  P.drawLine(QPointF(16, 16), QPointF(22, 19));
}

// Built once, at the first call, and not changed afterwards. The comparison std::less<> lets find
// take a string_view without making a std::string. A name entered twice would raise no error: the
// map keeps just one of the two drawings.
const std::map<std::string, TDraw, std::less<>>& Drawings() {
  // Angles of drawArc are in sixteenths of a degree, hence the factors of 16. B_POINTS repeats the
  // sine of Wave with its default bounds, so its dots sit on the grey curve (i = 1 gives (9.5, 6))
  // and must change along with those defaults. In B_TUNE the knobs are centred on the bars at 8,
  // 16 and 24, and (i * 7) % 14 yields 0, 7, 0, which puts their tops at 8, 15 and 8.
  static const std::map<std::string, TDraw, std::less<>> d = {
      {"B_SHOW_AMP", [](QPainter& p, const QColor&) { Wave(p, kBlue); Arrow(p, 0, 1, kRed, 26, 16, 8); }},
      {"B_FONT", [](QPainter& p, const QColor& ink) { p.setPen(Pen(ink, 3)); p.drawPolyline(QPolygonF({QPointF(6, 28), QPointF(16, 4), QPointF(26, 28)})); p.drawLine(QPointF(10, 19), QPointF(22, 19)); }},
      {"B_SHOW_AXIS", [](QPainter& p, const QColor& ink) { p.setPen(Pen(ink, 3)); p.drawPolyline(QPolygonF({QPointF(5, 3), QPointF(5, 27), QPointF(29, 27)})); Wave(p, kBlue, 6, 22, 7, 29); }},
      {"B_XGRIDS", [](QPainter& p, const QColor& ink) { Grid(p, ink, true); }},
      {"B_YGRIDS", [](QPainter& p, const QColor& ink) { Grid(p, ink, false); }},
      {"B_TUNE", [](QPainter& p, const QColor& ink) { for (int i = 0; i < 3; ++i) { Bar(p, false, 8 + i * 8, ink); Box(p, ink, 5 + i * 8, 8 + (i * 7) % 14, 6, 6, kBlue); } }},
      {"B_HANDGRAB", [](QPainter& p, const QColor& ink) { Arrow(p, 1, 0, ink, 16, 16, 11); Arrow(p, 0, 1, ink, 16, 16, 11); Arrow(p, -1, 0, ink, 16, 16, 11); Arrow(p, 0, -1, ink, 16, 16, 11); }},
      {"B_NEXTTAB", [](QPainter& p, const QColor& ink) { Frame(p, ink); Arrow(p, 0, 1, kBlue, 16, 16, 8); }},
      {"B_PREVTAB", [](QPainter& p, const QColor& ink) { Frame(p, ink); Arrow(p, 0, -1, kBlue, 16, 16, 8); }},
      {"B_FITONE", [](QPainter& p, const QColor&) { Wave(p, kBlue, 8, 24); Bar(p, true, 4, kRed); Bar(p, true, 28, kRed); }},
      {"B_RSTONE", [](QPainter& p, const QColor&) { Wave(p, kBlue, 11, 21); Bar(p, true, 4, kGreen); Bar(p, true, 28, kGreen); }},
      {"B_FITALL", [](QPainter& p, const QColor&) { Wave(p, kBlue, 3, 14); Wave(p, kBlue, 18, 29); Bar(p, true, 16, kRed); }},
      {"B_RSTALL", [](QPainter& p, const QColor&) { Wave(p, kBlue, 5, 12); Wave(p, kBlue, 20, 27); Bar(p, true, 16, kGreen); }},
      {"B_YZOOMIN", [](QPainter& p, const QColor& ink) { Lens(p, ink, 1, 'y'); }},
      {"B_YZOOMOUT", [](QPainter& p, const QColor& ink) { Lens(p, ink, -1, 'y'); }},
      {"B_XZOOMIN", [](QPainter& p, const QColor& ink) { Lens(p, ink, 1, 'x'); }},
      {"B_XZOOMOUT", [](QPainter& p, const QColor& ink) { Lens(p, ink, -1, 'x'); }},
      {"B_PTXZOOMIN", [](QPainter& p, const QColor& ink) { Lens(p, ink, 1, 'x'); p.setPen(Pen(kRed, 4)); p.drawPoint(QPointF(29, 24)); }},
      {"B_PTXZOOMOUT", [](QPainter& p, const QColor& ink) { Lens(p, ink, -1, 'x'); p.setPen(Pen(kRed, 4)); p.drawPoint(QPointF(29, 24)); }},
      {"B_RSTTIME", [](QPainter& p, const QColor& ink) { Lens(p, ink, 0, 'x'); p.setPen(Pen(kGreen, 2.5)); p.drawRect(QRectF(9, 9, 8, 8)); }},
      {"B_ARRLEFT", [](QPainter& p, const QColor&) { Arrow(p, -1, 0); }},
      {"B_ARRRIGHT", [](QPainter& p, const QColor&) { Arrow(p, 1, 0); }},
      {"B_ARRUP", [](QPainter& p, const QColor&) { Arrow(p, 0, -1); }},
      {"B_ARRDOWN", [](QPainter& p, const QColor&) { Arrow(p, 0, 1); }},
      {"B_PGUP", [](QPainter& p, const QColor& ink) { Arrow(p, 0, -1); Bar(p, true, 4, ink); }},
      {"B_PGDOWN", [](QPainter& p, const QColor& ink) { Arrow(p, 0, 1); Bar(p, true, 28, ink); }},
      {"B_OFSUP", [](QPainter& p, const QColor&) { Wave(p, QColor(150, 150, 150), 14, 28); Arrow(p, 0, -1, kRed, 16, 12, 8); }},
      {"B_OFSDOWN", [](QPainter& p, const QColor&) { Wave(p, QColor(150, 150, 150), 4, 18); Arrow(p, 0, 1, kRed, 16, 20, 8); }},
      {"B_FIRST", [](QPainter& p, const QColor& ink) { Arrow(p, -1, 0); Bar(p, false, 4, ink); }},
      {"B_LAST", [](QPainter& p, const QColor& ink) { Arrow(p, 1, 0); Bar(p, false, 28, ink); }},
      {"B_ONEVISIBLE", [](QPainter& p, const QColor& ink) { Box(p, ink, 4, 4, 24, 10, QColor(120, 170, 240)); Box(p, ink, 4, 18, 24, 10, Qt::white); }},
      {"B_ALLVISIBLE", [](QPainter& p, const QColor& ink) { Box(p, ink, 4, 4, 24, 10, QColor(120, 170, 240)); Box(p, ink, 4, 18, 24, 10, QColor(120, 170, 240)); }},
      {"B_POINTS", [](QPainter& p, const QColor&) { Wave(p, QColor(150, 150, 150)); p.setPen(Pen(kRed, 5)); for (int i = 0; i < 5; ++i) p.drawPoint(QPointF(3 + i * 6.5, 16 - 10 * std::sin(i * 6.5 / 26 * 2 * M_PI))); }},
      {"B_NAMES", [](QPainter& p, const QColor& ink) { Lines(p, 1, kBlue); Wave(p, ink, 14, 28); }},
      {"B_COMMENTS", [](QPainter& p, const QColor& ink) { p.setPen(Pen(ink, 2)); p.drawRoundedRect(QRectF(3, 4, 26, 18), 4, 4); p.drawLine(QPointF(9, 22), QPointF(7, 29)); Lines(p, 2, kBlue); }},
      {"B_DESCRIPTIONS", [](QPainter& p, const QColor& ink) { Lines(p, 4, ink); }},
      {"B_UNITS", [](QPainter& p, const QColor& ink) { p.setPen(Pen(ink, 2.5)); p.drawPolyline(QPolygonF({QPointF(10, 4), QPointF(5, 4), QPointF(5, 28), QPointF(10, 28)})); p.drawPolyline(QPolygonF({QPointF(22, 4), QPointF(27, 4), QPointF(27, 28), QPointF(22, 28)})); Bar(p, false, 16, kBlue); }},
      {"B_TOOLS", [](QPainter& p, const QColor& ink) { p.setPen(Pen(ink, 4)); p.drawLine(QPointF(6, 26), QPointF(22, 10)); p.drawEllipse(QPointF(23, 9), 5, 5); }},
      {"B_EDIT", [](QPainter& p, const QColor& ink) { p.setPen(Pen(ink, 2)); p.setBrush(QColor(240, 200, 80)); p.drawPolygon(QPolygonF({QPointF(6, 26), QPointF(8, 20), QPointF(22, 6), QPointF(26, 10), QPointF(12, 24)})); p.setBrush(Qt::NoBrush); }},
      {"B_EDITBOX", [](QPainter& p, const QColor& ink) { Frame(p, ink); p.setPen(Pen(ink, 2.5)); p.drawLine(QPointF(10, 9), QPointF(10, 23)); }},
      {"B_PRINT", [](QPainter& p, const QColor& ink) { Box(p, ink, 9, 3, 14, 10, Qt::white); Box(p, ink, 3, 12, 26, 11, QColor(180, 180, 180)); Box(p, ink, 9, 19, 14, 10, Qt::white); }},
      {"B_EXPORT", [](QPainter& p, const QColor& ink) { Box(p, ink, 3, 6, 16, 22, Qt::white); Arrow(p, 1, 0, kGreen, 20, 17, 8); }},
      {"B_MEASURE", [](QPainter& p, const QColor&) { Wave(p, QColor(150, 150, 150)); p.setPen(Pen(kRed, 2.5)); p.drawLine(QPointF(4, 26), QPointF(28, 26)); p.drawLine(QPointF(4, 22), QPointF(4, 30)); p.drawLine(QPointF(28, 22), QPointF(28, 30)); }},
      {"B_VECTORS", [](QPainter& p, const QColor& ink) { p.setPen(Pen(ink, 1.5)); p.drawEllipse(QPointF(16, 16), 13, 13); Arrow(p, 1, 0, kRed, 22, 16, 6); Arrow(p, 0, -1, kGreen, 16, 10, 6); Arrow(p, -1, 1, kBlue, 11, 21, 5); }},
      {"B_CURRENT", [](QPainter& p, const QColor&) { Level(p, 6, kRed); }},
      {"B_RMS", [](QPainter& p, const QColor&) { Level(p, 9, kGreen); }},
      {"B_AVR", [](QPainter& p, const QColor&) { Level(p, 16, kBlue); }},
      {"B_RMZ", [](QPainter& p, const QColor&) { Level(p, 13, QColor(160, 60, 180)); }},
      {"B_MAX", [](QPainter& p, const QColor&) { Level(p, 6, kRed); Arrow(p, 0, -1, kRed, 26, 20, 5); }},
      {"B_MIN", [](QPainter& p, const QColor&) { Level(p, 26, kRed); Arrow(p, 0, 1, kRed, 26, 12, 5); }},
      {"B_STDDEV", [](QPainter& p, const QColor&) { Level(p, 10, kBlue); p.setPen(Pen(kBlue, 3)); p.drawLine(QPointF(3, 22), QPointF(29, 22)); }},
      {"B_FRAMES", [](QPainter& p, const QColor&) { Frame(p, kBlue); p.setPen(Pen(kBlue, 2)); p.drawLine(QPointF(3, 16), QPointF(29, 16)); }},
      {"B_LOAD_OPTS", [](QPainter& p, const QColor& ink) { Box(p, ink, 5, 3, 18, 24, Qt::white); Arrow(p, -1, 0, kBlue, 22, 20, 7); }},
      {"B_EDIT_OPTS", [](QPainter& p, const QColor& ink) { Box(p, ink, 5, 3, 18, 24, Qt::white); Lines(p, 3, kBlue); }},
      {"B_SAVE_OPTS", [](QPainter& p, const QColor& ink) { Box(p, ink, 5, 3, 18, 24, Qt::white); Arrow(p, 1, 0, kGreen, 22, 20, 7); }},
      {"B_PROPERTY", [](QPainter& p, const QColor& ink) { Box(p, ink, 3, 3, 26, 26, Qt::white); p.setPen(Pen(kBlue, 2.5)); for (int i = 0; i < 3; ++i) { p.drawPoint(QPointF(8, 10 + i * 6)); p.drawLine(QPointF(12, 10 + i * 6), QPointF(25, 10 + i * 6)); } }},
      {"B_TRIG", [](QPainter& p, const QColor&) { Wave(p, QColor(150, 150, 150)); p.setPen(QPen(kRed, 2.5, Qt::DashLine)); p.drawLine(QPointF(16, 2), QPointF(16, 30)); }},
      {"B_GROUP", [](QPainter& p, const QColor& ink) { Box(p, ink, 4, 6, 24, 20, Qt::white); Wave(p, kBlue, 9, 17, 6, 26); Wave(p, kRed, 14, 23, 6, 26); }},
      {"B_UNGROUP", [](QPainter& p, const QColor& ink) { Box(p, ink, 4, 2, 24, 12, Qt::white); Box(p, ink, 4, 18, 24, 12, Qt::white); Wave(p, kBlue, 4, 12, 6, 26); Wave(p, kRed, 20, 28, 6, 26); }},
      {"B_SEL_ALL", [](QPainter& p, const QColor& ink) { p.setPen(QPen(kRed, 2, Qt::DashLine)); p.drawRect(QRectF(3, 3, 26, 26)); Lines(p, 3, ink); }},
      {"B_DESEL_ALL", [](QPainter& p, const QColor&) { p.setPen(QPen(QColor(150, 150, 150), 2, Qt::DashLine)); p.drawRect(QRectF(3, 3, 26, 26)); Lines(p, 3, QColor(150, 150, 150)); }},
      {"B_COPY", [](QPainter& p, const QColor& ink) { Box(p, ink, 3, 3, 16, 20, Qt::white); Box(p, ink, 12, 9, 16, 20, Qt::white); }},
      {"B_KEEP_MEASURES", [](QPainter& p, const QColor& ink) { Box(p, ink, 4, 4, 24, 16, Qt::white); Lines(p, 2, kBlue); p.setPen(Pen(kRed, 3)); p.drawLine(QPointF(16, 20), QPointF(16, 30)); }},
      {"B_MEASWIN", [](QPainter& p, const QColor&) { Wave(p, QColor(150, 150, 150)); p.setPen(Pen(kBlue, 2.5)); p.drawLine(QPointF(8, 3), QPointF(8, 29)); p.drawLine(QPointF(24, 3), QPointF(24, 29)); p.fillRect(QRectF(8, 3, 16, 26), QColor(30, 90, 200, 60)); }},
      {"B_PLACE_MARKER0", [](QPainter& p, const QColor&) { Marker(p, kRed, 0); p.setPen(Pen(kRed, 2.5)); p.drawEllipse(QPointF(22, 8), 4, 4); }},
      {"B_PLACE_MARKER1", [](QPainter& p, const QColor&) { Marker(p, kBlue, 1); }},
      {"B_PLACE_MARKER2", [](QPainter& p, const QColor&) { Marker(p, kGreen, 2); }},
      {"B_FAULT_LOC", [](QPainter& p, const QColor& ink) { p.setPen(Pen(ink, 3)); p.drawLine(QPointF(3, 24), QPointF(29, 24)); p.setPen(Pen(kRed, 3)); p.drawPolyline(QPolygonF({QPointF(20, 3), QPointF(14, 13), QPointF(19, 13), QPointF(13, 23)})); }},
      {"B_TM_LOCAL", [](QPainter& p, const QColor&) { Clock(p, kBlue); }},
      {"B_TM_UTC", [](QPainter& p, const QColor&) { Clock(p, kGreen); p.setPen(Pen(kGreen, 1.5)); p.drawLine(QPointF(4, 16), QPointF(28, 16)); }},
      {"B_SWITCH_TM_GRID", [](QPainter& p, const QColor& ink) { Grid(p, ink, true); Arrow(p, 1, 0, kRed, 16, 16, 9); }},
      {"B_HELP", [](QPainter& p, const QColor&) { p.setPen(Pen(kBlue, 3)); p.drawArc(QRectF(9, 4, 14, 12), 180 * 16, -270 * 16); p.drawLine(QPointF(16, 16), QPointF(16, 21)); p.drawPoint(QPointF(16, 27)); }},
      {"B_REFRESH", [](QPainter& p, const QColor&) { p.setPen(Pen(kGreen, 3)); p.drawArc(QRectF(5, 5, 22, 22), 30 * 16, 300 * 16); p.setBrush(kGreen); p.drawPolygon(QPolygonF({QPointF(22, 3), QPointF(29, 10), QPointF(20, 12)})); p.setBrush(Qt::NoBrush); }},
  };
  return d;
}

}  // namespace

// The name has to match exactly, including case. An unknown one gives a null QIcon instead of an
// error, so a misspelt name shows up only as a missing picture.
QIcon ChartIcon(std::string_view Name, const QColor& Ink) {
  const auto& d = Drawings();
  const auto it = d.find(Name);
  if (it == d.end()) return {};
  // The key is taken from the table rather than from Name because a string literal can be joined
  // to a std::string but not to a string_view. B_HELP becomes "chart/B_HELP".
  return DrawnIcon("chart/" + it->first, it->second, Ink);
}

// Copies of the table's names in the map's sorted order, from B_ALLVISIBLE to B_YZOOMOUT, not in
// the order they are written above. Each of them is found by ChartIcon.
std::vector<std::string> ChartIconNames() {
  std::vector<std::string> names;
  for (const auto& [name, draw] : Drawings()) names.push_back(name);
  return names;
}

}  // namespace corvanta
