#pragma once
// What a screen reader hears of a chart: its name ("Wykres" and the title) and a text
// description of what the picture shows (the recordings, the visible signals, the
// markers' times and the values they measure). Installed once for every TVkChart.
#include <string>

namespace corvanta {

class TVkChart;

std::string ChartAccessibleName(TVkChart& Chart);
std::string ChartAccessibleDescription(TVkChart& Chart);
// Makes Qt's accessibility ask the chart's own interface; idempotent.
void InstallChartAccessible();

}  // namespace corvanta
