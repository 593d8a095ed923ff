#pragma once
// Colours the program picks itself (a state's colour, a box's fill) meet a text or a
// background that the desktop's scheme picks: each such pair is made readable here, so a
// dark scheme never draws black on dark grey or white on a white box. Readable means the
// contrast of the accessibility guidelines, 4.5:1 for normal text.
#include <QColor>

namespace corvanta {

constexpr double kReadableContrast = 4.5;

// The guidelines' contrast of two colours, 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& A, const QColor& B);
// Black or white, whichever stands out more on Background: the text of a box the
// program fills with a colour of its own.
QColor TextOn(const QColor& Background);
// Wanted where it reaches Minimum on Background, else the nearest colour of its hue that
// does (made darker on a light background, lighter on a dark one).
QColor ReadableOn(const QColor& Wanted, const QColor& Background, double Minimum = kReadableContrast);

}  // namespace corvanta
