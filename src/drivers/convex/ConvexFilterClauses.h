#pragma once

#include "model/RowFilter.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

// The filter object of the deployment's table-page function, in the dashboard's clause format.
namespace ConvexFilterClauses {

// The filter bar's conditions as {"clauses": [...]}; none when no condition is left. Values are
// typed by the field's declared type (fieldTypes: field name -> Convex type name), fields without
// one by their text. Throws DatabaseError operationFailed for pattern operators, an OR and a value
// that does not fit its field's type: the dashboard format has none of them.
std::optional<QVariantMap> build(const QList<FilterCondition> &conditions, const QHash<QString, QString> &fieldTypes = {});
QVariant typedValue(const QString &text, const std::optional<QString> &declaredType, const QString &field);

// A filter text that makes every page read fail with the message: how a refused filter reaches
// the table it was meant for.
QString refusalText(const QString &message);

// The "filters" argument: Base64 of the filter object's JSON (sorted keys, slashes unescaped), the
// order set or defaulted; text that is no JSON is sent encoded as it is. Throws the refusal of a
// refused filter text.
QString filtersArgument(const std::optional<QString> &rawText, const std::optional<QString> &order,
                        const std::optional<QString> &defaultOrder);

} // namespace ConvexFilterClauses
