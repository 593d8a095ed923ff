#pragma once
// The pictures of the chart's actions, drawn from lines and shapes (no text, no files):
// the same on every machine and sharp at any size.
#include <QIcon>
#include <string_view>

namespace corvanta {

// The picture of the action image Name ("B_..."); a null icon for an unknown name.
QIcon ChartIcon(std::string_view Name);

}  // namespace corvanta
