/*
 * Paints the tool bar pictures from plain lines and shapes. MainToolIcon hands DrawnIcon a key and
 * a function; that function calls Draw, which picks the shapes by kind and builds the window
 * pictures from Window and Cross. All of them work on one painter, whose pen and brush stay set
 * from one shape to the next, so the order of the calls within a picture matters.
 */
#include "MainIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <string>

#include "DrawnIcon.h"

namespace corvanta {

namespace {

// Drawn on a 32 x 32 grid. Colour is kept for what the picture tells by it (a lamp, a
// cross); every outline is Ink.
const QColor kRed(210, 40, 40), kAmber(240, 170, 30);

QPen Pen(const QColor& C, double W = 2.5) { return QPen(C, W, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// A window: its frame and title bar.
void Window(QPainter& P, const QColor& Ink, const QRectF& R) {
  P.setPen(Pen(Ink, 2));
  P.setBrush(Qt::NoBrush);
  P.drawRect(R);
  P.setBrush(Ink);
  P.drawRect(QRectF(R.left(), R.top(), R.width(), 4));
  // The painter keeps its brush: without this, closed shapes drawn after the window would be
  // filled with Ink.
  P.setBrush(Qt::NoBrush);
}

// R is half the side of the square the cross spans: centre (16, 16) with R 6 runs from (10, 10) to
// (22, 22). The red pen stays set afterwards, so the callers draw the cross last.
void Cross(QPainter& P, const QPointF& C, double R) {
  P.setPen(Pen(kRed, 3));
  P.drawLine(C + QPointF(-R, -R), C + QPointF(R, R));
  P.drawLine(C + QPointF(-R, R), C + QPointF(R, -R));
}

void Draw(QPainter& P, TMainIcon Kind, const QColor& Ink) {
  switch (Kind) {
    case TMainIcon::Tree:
      P.setPen(Pen(Ink, 2));
      // The branches meet their boxes at mid-height: the box at y 13, 6 high, has its middle at
      // 16, where the branch runs.
      P.drawLine(QPointF(8, 9), QPointF(8, 25));
      P.drawLine(QPointF(8, 16), QPointF(17, 16));
      P.drawLine(QPointF(8, 25), QPointF(17, 25));
      P.setBrush(Ink);
      P.drawRect(QRectF(4, 3, 8, 6));
      P.drawRect(QRectF(17, 13, 11, 6));
      P.drawRect(QRectF(17, 22, 11, 6));
      break;
    case TMainIcon::Messages:
      Window(P, Ink, QRectF(3, 4, 26, 24));
      P.setPen(Pen(Ink, 2));
      for (double y : {14.0, 19.0, 24.0}) P.drawLine(QPointF(7, y), QPointF(y == 24 ? 17 : 25, y));
      break;
    case TMainIcon::Search:
      P.setPen(Pen(Ink, 3));
      // No brush is set here, so the lens is hollow only if the painter arrives without one.
      P.drawEllipse(QPointF(13, 13), 8, 8);
      P.drawLine(QPointF(19, 19), QPointF(28, 28));
      break;
    case TMainIcon::ClearPickUp:
      P.setPen(Pen(Ink, 2));
      P.setBrush(kAmber);
      P.drawEllipse(QPointF(16, 16), 11, 11);
      P.setBrush(Qt::NoBrush);
      Cross(P, QPointF(16, 16), 6);
      break;
    case TMainIcon::Open: {
      P.setPen(Pen(Ink, 2));
      // The back of the folder is an open line from the front's lower left corner (4, 26) to its
      // top edge at (25, 14), so the two shapes join.
      P.drawPolyline(QPolygonF({QPointF(4, 26), QPointF(4, 7), QPointF(12, 7), QPointF(15, 10), QPointF(25, 10),
                                QPointF(25, 14)}));
      P.setBrush(kAmber);
      P.drawPolygon(QPolygonF({QPointF(4, 26), QPointF(9, 14), QPointF(30, 14), QPointF(25, 26)}));
      P.setBrush(Qt::NoBrush);
      break;
    }
    case TMainIcon::Cascade:
      Window(P, Ink, QRectF(3, 3, 17, 14));
      Window(P, Ink, QRectF(8, 9, 17, 14));
      Window(P, Ink, QRectF(13, 15, 16, 14));
      break;
    case TMainIcon::TileHorizontal:
      Window(P, Ink, QRectF(3, 3, 26, 12));
      Window(P, Ink, QRectF(3, 17, 26, 12));
      break;
    case TMainIcon::TileVertical:
      Window(P, Ink, QRectF(3, 3, 12, 26));
      Window(P, Ink, QRectF(17, 3, 12, 26));
      break;
    case TMainIcon::CloseAll:
      Window(P, Ink, QRectF(3, 3, 18, 15));
      Window(P, Ink, QRectF(11, 12, 18, 17));
      Cross(P, QPointF(20, 22), 5);
      break;
    case TMainIcon::CloseOthers:
      Window(P, Ink, QRectF(3, 3, 18, 15));
      Window(P, Ink, QRectF(11, 12, 18, 17));
      // Centred left of x 11, where the front window begins, so the cross marks the rear window
      // and the front one stays.
      Cross(P, QPointF(8, 12), 4);
      break;
    case TMainIcon::Help: {
      QPainterPath hook;
      hook.moveTo(10, 11);
      hook.cubicTo(10, 3, 23, 3, 23, 10);
      hook.cubicTo(23, 15, 16, 15, 16, 21);
      P.setPen(Pen(Ink, 3.5));
      P.drawPath(hook);
      P.setBrush(Ink);
      // Without a pen the dot keeps its radius of 2.3; the 3.5 wide outline would add 1.75 all
      // round.
      P.setPen(Qt::NoPen);
      P.drawEllipse(QPointF(16, 27), 2.3, 2.3);
      break;
    }
  }
}

}  // namespace

// The enum's number makes the key, "main/0" for Tree and "main/10" for Help, so each kind has its
// own. Kind is captured by value, as the function may run after this call has returned.
QIcon MainToolIcon(TMainIcon Kind) {
  return DrawnIcon("main/" + std::to_string(static_cast<int>(Kind)),
                   [Kind](QPainter& P, const QColor& Ink) { Draw(P, Kind, Ink); });
}

}  // namespace corvanta
