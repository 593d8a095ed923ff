#pragma once
// The pictures of the chart's actions, drawn from lines and shapes (no text, no files):
// the same on every machine and sharp at any size.
#include <QIcon>
#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

// The picture of the action image Name ("B_..."); a null icon for an unknown name.
// Lines that are neither trace nor signal take the application palette's text colour.
QIcon ChartIcon(std::string_view Name);
// The names ChartIcon knows.
std::vector<std::string> ChartIconNames();

}  // namespace corvanta
