#pragma once

#include <optional>
#include <string>

// libtavo_charts (qtcharts/ChartViews.h) is opened the first time a chart is shown, not at the
// program's start. The message of the loader when it cannot be opened.
std::optional<std::string> loadChartViewLibrary();
