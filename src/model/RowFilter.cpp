/*
 * Makes filter conditions and compares them member by member, id included, so two make() calls
 * with the same arguments give conditions that are not equal.
 */
#include "model/RowFilter.h"

FilterCondition FilterCondition::make(FilterConjunction conjunction, const QString &field,
                                      FilterOperator filterOperator, const QString &value)
{
    return FilterCondition{QUuid::createUuid(), conjunction, field, filterOperator, value};
}

bool operator==(const FilterCondition &a, const FilterCondition &b)
{
    return a.id == b.id && a.conjunction == b.conjunction && a.field == b.field
        && a.filterOperator == b.filterOperator && a.value == b.value;
}
