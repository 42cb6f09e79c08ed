#pragma once

#include "model/QueryResult.h"

#include <QList>
#include <QString>
#include <QStringList>

// A cell as tests compare it: its value's description, "<null>" for NULL and "<data:HEX>" for
// bytes; "<none>" for a cell without a value and "<missing>" for no such row, column or result.
inline QString cellText(const QueryResult &result, qint64 row, const QString &column)
{
    const std::optional<QueryRowInfo> cell = result.cell(row, column);
    if (!cell)
        return QStringLiteral("<missing>");
    const std::optional<DatabaseValue> value = cell->value();
    if (!value)
        return QStringLiteral("<none>");
    switch (value->kind()) {
    case DatabaseValue::Kind::Null: return QStringLiteral("<null>");
    case DatabaseValue::Kind::Data: return QStringLiteral("<data:") + QString::fromLatin1(value->toData().toHex()) + u'>';
    default: return value->description();
    }
}

// A column's cells, row by row, joined by commas.
inline QString columnText(const QueryResult &result, const QString &column)
{
    QStringList cells;
    for (qint64 row = 0; row < result.rowCount(); ++row)
        cells.append(cellText(result, row, column));
    return cells.join(u',');
}

// The same cell of the first or the last of several results.
inline QString firstCellText(const QList<QueryResult> &results, qint64 row, const QString &column)
{
    return results.isEmpty() ? QStringLiteral("<missing>") : cellText(results.first(), row, column);
}
inline QString lastCellText(const QList<QueryResult> &results, qint64 row, const QString &column)
{
    return results.isEmpty() ? QStringLiteral("<missing>") : cellText(results.last(), row, column);
}

// The column "v" of the first row of the first result: what a probe query ("SELECT ... AS v") gives.
inline QString firstCell(const QList<QueryResult> &results)
{
    return firstCellText(results, 0, QStringLiteral("v"));
}
