#pragma once

#include "model/DatabaseType.h"
#include "model/notebook/ChartType.h"
#include "platform/RawValueEnum.h"

#include <QList>
#include <QString>

#include <array>
#include <string_view>

// How a column's values become one figure, in the order of allCases().
enum class AggregationFunction { sum, average, count, countDistinct, min, max, none };

template <>
struct EnumRawValues<AggregationFunction> {
    static constexpr std::array table{
        std::pair{AggregationFunction::sum, std::string_view{"sum"}},
        std::pair{AggregationFunction::average, std::string_view{"average"}},
        std::pair{AggregationFunction::count, std::string_view{"count"}},
        std::pair{AggregationFunction::countDistinct, std::string_view{"countDistinct"}},
        std::pair{AggregationFunction::min, std::string_view{"min"}},
        std::pair{AggregationFunction::max, std::string_view{"max"}},
        std::pair{AggregationFunction::none, std::string_view{"none"}},
    };
};

QString displayName(AggregationFunction function);
// "SUM(col)" and so on over the quoted column in the engine's dialect; "COUNT(*)" for count of "*".
QString sqlExpression(AggregationFunction function, const QString &column,
                      DatabaseType databaseType = DatabaseType::postgres);
// The functions offered for a column of this data type on this chart type.
QList<AggregationFunction> availableAggregations(const QString &dataType, ChartType chartType);

// Substring tests on the lower-cased type name (so "interval" and "point" count as numeric).
bool isNumericColumnType(const QString &dataType);
bool isDateColumnType(const QString &dataType);
