#pragma once

#include "platform/RawValueEnum.h"

#include <QString>
#include <QHashFunctions>
#include <QUuid>

#include <array>
#include <string_view>

// What one condition of a row filter tests. The raw value is also the label the interface shows.
enum class FilterOperator {
    equals,
    notEquals,
    startsWith,
    endsWith,
    greaterThan,
    greaterThanOrEquals,
    lessThan,
    lessThanOrEquals,
    like,
    ilike,
    notLike,
    isIn,
    isNull,
    isNotNull,
};

template <>
struct EnumRawValues<FilterOperator> {
    static constexpr std::array table{
        std::pair{FilterOperator::equals, std::string_view{"equals"}},
        std::pair{FilterOperator::notEquals, std::string_view{"not equals"}},
        std::pair{FilterOperator::startsWith, std::string_view{"starts with"}},
        std::pair{FilterOperator::endsWith, std::string_view{"ends with"}},
        std::pair{FilterOperator::greaterThan, std::string_view{"greater than"}},
        std::pair{FilterOperator::greaterThanOrEquals, std::string_view{"greater or equals"}},
        std::pair{FilterOperator::lessThan, std::string_view{"less than"}},
        std::pair{FilterOperator::lessThanOrEquals, std::string_view{"less than or equals"}},
        std::pair{FilterOperator::like, std::string_view{"like"}},
        std::pair{FilterOperator::ilike, std::string_view{"ilike"}},
        std::pair{FilterOperator::notLike, std::string_view{"not like"}},
        std::pair{FilterOperator::isIn, std::string_view{"in"}},
        std::pair{FilterOperator::isNull, std::string_view{"is null"}},
        std::pair{FilterOperator::isNotNull, std::string_view{"is not null"}},
    };
};

// How a condition joins the conditions before it; the first condition's is never rendered.
enum class FilterConjunction { whereClause, and_, or_ };

template <>
struct EnumRawValues<FilterConjunction> {
    static constexpr std::array table{
        std::pair{FilterConjunction::whereClause, std::string_view{"where"}},
        std::pair{FilterConjunction::and_, std::string_view{"and"}},
        std::pair{FilterConjunction::or_, std::string_view{"or"}},
    };
};

inline size_t qHash(FilterOperator op, size_t seed = 0) { return qHash(int(op), seed); }
inline size_t qHash(FilterConjunction conjunction, size_t seed = 0) { return qHash(int(conjunction), seed); }

// One row of a filter. A filter is an ordered list of conditions; empty means no filter.
struct FilterCondition {
    QUuid id;
    FilterConjunction conjunction = FilterConjunction::whereClause;
    QString field;
    FilterOperator filterOperator = FilterOperator::equals;
    QString value;

    // A condition with a fresh random id.
    static FilterCondition make(FilterConjunction conjunction, const QString &field, FilterOperator filterOperator,
                                const QString &value);

    friend bool operator==(const FilterCondition &a, const FilterCondition &b);
    friend bool operator!=(const FilterCondition &a, const FilterCondition &b) { return !(a == b); }
};
