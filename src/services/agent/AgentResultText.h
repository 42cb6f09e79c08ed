#pragma once

#include "model/DatabaseDriver.h"
#include "model/QueryResult.h"
#include "model/SchemaTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The fixed texts in which query results, table schemas and table listings reach the model.
// Lengths and widths count user-perceived characters (grapheme clusters).
namespace agent_text {

// At most this many rows of a result are shown.
inline constexpr int shownRowLimit = 50;

// The first result as a text table: header, dashes, at most 50 rows and a footer with the row
// count; a result the read cut at its row limit says so.
QString formatQueryResultForAgent(const QList<QueryResult> &results);
// One line of the table: each cell padded or cut to its column's width, joined by " | ".
QString formatResultLine(const QStringList &cells, const QList<qsizetype> &widths);
// "Table: ...", "Schema: ..." when there is one, "Columns (n):" and one line per column with its
// [PK], [FK -> table], NOT NULL and DEFAULT marks.
QString formatTableSchemaForAgent(const QString &tableName, const QString &schemaName,
                                  const QList<DatabaseSchemaInfo> &columns);
// "Tables in <connection>:", the schema line when there are schemas, and one "- name (type)" line
// per table. componentNames: Convex calls its schemas components.
QString tableListingText(const QString &connectionName, const std::optional<QStringList> &schemas,
                         bool componentNames, const QList<CollectionWrapper> &tables);

// The number of grapheme clusters of a text, and its first `count` of them.
qsizetype characterCount(const QString &text);
QString firstCharacters(const QString &text, qsizetype count);

} // namespace agent_text
