#pragma once
// The pictures of the chart's actions, drawn from lines and shapes (no text, no files):
// the same on every machine and sharp at any size.
#include <QIcon>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

// The picture of the action image Name ("B_..."); a null icon for an unknown name.
// Lines that are neither trace nor signal take Ink: the text colour of the palette of the
// widget showing it, so that they show on a dark tool bar as on a light one. Each size is
// drawn when first shown, once per ink for the whole program.
QIcon ChartIcon(std::string_view Name, const QColor& Ink);
// The names ChartIcon knows.
std::vector<std::string> ChartIconNames();

}  // namespace corvanta
