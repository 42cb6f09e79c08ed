#pragma once

#include "platform/RawValueEnum.h"

#include <QList>
#include <QString>

#include <array>
#include <string_view>

// One slot of a chart type's configuration: which key it fills in the configuration's fields,
// its label and how many columns it takes.
struct ChartFieldDefinition {
    enum class Cardinality { single, multiple };
    enum class ColumnFilter { all, numeric };

    QString key;
    QString label;
    Cardinality cardinality;
    ColumnFilter columnFilter;

    bool operator==(const ChartFieldDefinition &) const = default;
};

// The kinds of chart, in the order of allCases(). Two raw values differ from the case names:
// groupedColumn is "bar" and stackedArea is "area".
enum class ChartType {
    groupedColumn,
    stackedColumn,
    hundredPercentStackedColumn,
    groupedBar,
    stackedBar,
    hundredPercentStackedBar,
    line,
    stackedArea,
    hundredPercentStackedArea,
    histogram,
    scatter,
    pie,
    pivotTable,
};

template <>
struct EnumRawValues<ChartType> {
    static constexpr std::array table{
        std::pair{ChartType::groupedColumn, std::string_view{"bar"}},
        std::pair{ChartType::stackedColumn, std::string_view{"stackedColumn"}},
        std::pair{ChartType::hundredPercentStackedColumn, std::string_view{"hundredPercentStackedColumn"}},
        std::pair{ChartType::groupedBar, std::string_view{"groupedBar"}},
        std::pair{ChartType::stackedBar, std::string_view{"stackedBar"}},
        std::pair{ChartType::hundredPercentStackedBar, std::string_view{"hundredPercentStackedBar"}},
        std::pair{ChartType::line, std::string_view{"line"}},
        std::pair{ChartType::stackedArea, std::string_view{"area"}},
        std::pair{ChartType::hundredPercentStackedArea, std::string_view{"hundredPercentStackedArea"}},
        std::pair{ChartType::histogram, std::string_view{"histogram"}},
        std::pair{ChartType::scatter, std::string_view{"scatter"}},
        std::pair{ChartType::pie, std::string_view{"pie"}},
        std::pair{ChartType::pivotTable, std::string_view{"pivotTable"}},
    };
};

QString displayName(ChartType type);
// The slots of the type's configuration, in order.
QList<ChartFieldDefinition> fieldDefinitions(ChartType type);
