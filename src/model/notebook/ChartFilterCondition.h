#pragma once

#include "model/DatabaseType.h"
#include "model/JsonCoding.h"
#include "platform/RawValueEnum.h"

#include <QString>
#include <QUuid>

#include <array>
#include <string_view>

// The tests of a chart or single-value filter. The raw values hold blanks and are not
// symmetric ("greater or equals" but "less than or equals").
enum class ChartFilterOperator {
    equals,
    notEquals,
    greaterThan,
    greaterThanOrEquals,
    lessThan,
    lessThanOrEquals,
    like,
    isNull,
    isNotNull,
};

template <>
struct EnumRawValues<ChartFilterOperator> {
    static constexpr std::array table{
        std::pair{ChartFilterOperator::equals, std::string_view{"equals"}},
        std::pair{ChartFilterOperator::notEquals, std::string_view{"not equals"}},
        std::pair{ChartFilterOperator::greaterThan, std::string_view{"greater than"}},
        std::pair{ChartFilterOperator::greaterThanOrEquals, std::string_view{"greater or equals"}},
        std::pair{ChartFilterOperator::lessThan, std::string_view{"less than"}},
        std::pair{ChartFilterOperator::lessThanOrEquals, std::string_view{"less than or equals"}},
        std::pair{ChartFilterOperator::like, std::string_view{"like"}},
        std::pair{ChartFilterOperator::isNull, std::string_view{"is null"}},
        std::pair{ChartFilterOperator::isNotNull, std::string_view{"is not null"}},
    };
};

QString displayName(ChartFilterOperator filterOperator);

// One condition of a chart or single-value block; distinct from the table filter model.
struct ChartFilterCondition {
    using ChartFilterOperator = ::ChartFilterOperator;

    QUuid id = QUuid::createUuid();
    QString field;
    ChartFilterOperator filterOperator = ChartFilterOperator::equals;
    QString value; // ignored by the two null tests

    bool operator==(const ChartFilterCondition &) const = default;

    // The WHERE-clause fragment in the engine's dialect. Only a date expression
    // (chart_sql::isDateExpressionValue) stands unquoted; every other value is a quoted literal.
    // On a column the engine reads as its boolean (booleanColumn), a comparison's value is read as
    // that boolean, true or false, 1 or 0 (case and blanks at both ends aside), and written as the
    // engine's own; any other value fails with DatabaseError (operationFailed).
    QString sqlClause(DatabaseType databaseType = DatabaseType::postgres, bool booleanColumn = false) const;
    // "status Is equal to active"; the null tests leave the value out.
    QString displayText() const;

    // All four keys are required; the id is hyphenated UUID text.
    json_coding::Json toJson() const;
    static ChartFilterCondition fromJson(const json_coding::Json &json, const QStringList &path = {});
};
