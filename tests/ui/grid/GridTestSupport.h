/*
 * Builds small query results and schema columns in memory for the grid tests and lets queued
 * events run before a test checks the grid. numbered() is the usual source of a page and goes
 * through result(), as do the pages that tests write out by hand; a cell given as std::nullopt
 * stands for NULL.
 */
#pragma once

#include "model/QueryResult.h"
#include "model/SchemaTypes.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <initializer_list>
#include <optional>
#include <utility>

namespace grid_test {

// A result of the given columns (name, type) and rows (one optional value per column).
inline QueryResult result(const QList<std::pair<QString, QString>> &columns,
                          const QList<QList<std::optional<DatabaseValue>>> &rows)
{
    QList<QueryColumnInfo> infos;
    for (qsizetype i = 0; i < columns.size(); ++i)
        infos.append({columns[i].first, columns[i].second, std::nullopt, i});
    QueryResult out(infos);
    for (const auto &row : rows) {
        QueryRowCells cells;
        // Stops at the shorter of the two lists: a short row leaves its last columns without a
        // cell, and surplus values are ignored.
        for (qsizetype i = 0; i < columns.size() && i < row.size(); ++i)
            cells.insert(columns[i].first, QueryRowInfo(row[i], columns[i].second));
        out.appendRow(cells);
    }
    // The rows given are the whole result, not one page of a larger one.
    out.totalCount = out.rowCount();
    return out;
}

inline std::optional<DatabaseValue> text(const QString &value)
{
    return DatabaseValue::makeString(value);
}

inline std::optional<DatabaseValue> integer(qint64 value)
{
    return DatabaseValue::makeInt(value);
}

// A numbered result: id 1..n and name "Row i".
inline QueryResult numbered(int n, const QStringList &extraColumns = {})
{
    QList<std::pair<QString, QString>> columns{{"id", "integer"}, {"name", "text"}};
    for (const QString &column : extraColumns)
        columns.append({column, "text"});
    QList<QList<std::optional<DatabaseValue>>> rows;
    for (int i = 1; i <= n; ++i) {
        QList<std::optional<DatabaseValue>> row{integer(i), text(QStringLiteral("Row %1").arg(i))};
        // An extra column "note" holds "note1", "note2" and so on.
        for (const QString &column : extraColumns)
            row.append(text(column + QString::number(i)));
        rows.append(row);
    }
    return result(columns, rows);
}

inline DatabaseSchemaInfo schemaColumn(const QString &name, const QString &type)
{
    DatabaseSchemaInfo column;
    column.columnName = name;
    column.dataType = type;
    return column;
}

// Runs the queued main-thread work of this turn and the next.
inline void settleGrid()
{
    // Handling one event may queue another, hence several passes. The 20 milliseconds are an upper
    // limit; a pass ends sooner when nothing is pending.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace grid_test
