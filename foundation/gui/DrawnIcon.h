#pragma once
// An icon drawn from lines and shapes on a 32 x 32 grid (no text, no files): the same on
// every machine and sharp at any size. Its outlines take an ink: a given colour, or the
// application palette's text colour when it is drawn, so that it shows on a dark bar as
// on a light one. Each size is drawn when first shown, once per picture, ink and mode for
// the whole program (the application's pixmap cache).
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <functional>
#include <optional>
#include <string>

namespace corvanta {

using TIconDraw = std::function<void(QPainter&, const QColor& Ink)>;

// Name identifies the picture in the cache; no Ink: the palette's text colour.
QIcon DrawnIcon(std::string Name, TIconDraw Draw, std::optional<QColor> Ink = std::nullopt);

}  // namespace corvanta
