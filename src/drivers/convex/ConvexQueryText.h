#pragma once

#include "model/RowFilter.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The Convex texts that callers outside the driver read or write: the root component's name,
// whether a table's filter text is a query of its own, and the filter bar's conditions as filter text.
namespace ConvexQueryText {

inline const QString rootComponent = QStringLiteral("app");

// A JSON query naming its table, or a query module: text that replaces the table's own read.
bool isCustomQueryText(const std::optional<QString> &text);
// The conditions as the driver's filter text: none when no condition applies, the refusal's text
// when one cannot be expressed. fieldTypes (field name to the schema's type) decides how values are written.
std::optional<QString> convexFilterText(const QList<FilterCondition> &conditions, const QHash<QString, QString> &fieldTypes);

} // namespace ConvexQueryText
