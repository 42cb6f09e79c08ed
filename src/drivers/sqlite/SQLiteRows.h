/*
 * Holds a statement's whole result in memory and reads its cells by row index and column name. The
 * text and integer readers both go through the same pointer lookup, so an unknown column gives
 * them an empty optional; the row index must be below the number of rows.
 */
#pragma once

#include "drivers/sql/SQLStatementSplitter.h"
#include "drivers/sqlite/SQLiteDriver.h"
#include "model/QueryResultStore.h"

#include <QLoggingCategory>
#include <QStringList>

#include <cmath>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcSQLite)

// The rows of one statement, each value in its storage class.
struct SQLiteDriver::Rows {
    QStringList columns;
    std::vector<std::vector<BoundValue>> values;

    int column(const QString &name) const { return int(columns.indexOf(name)); }
    // The pointer aims into values, so it holds only while the rows live unchanged; null means no
    // such column, not an SQL NULL.
    const BoundValue *at(size_t row, const QString &name) const
    {
        const int c = column(name);
        return c < 0 ? nullptr : &values[row][size_t(c)];
    }
    std::optional<QString> text(size_t row, const QString &name) const
    {
        const BoundValue *v = at(row, name);
        if (!v)
            return std::nullopt;
        if (const auto *i = std::get_if<qint64>(v))
            return QString::number(*i);
        if (const auto *d = std::get_if<double>(v))
            return query_store::realTextString(*d);
        if (const auto *s = std::get_if<QString>(v))
            return *s;
        return std::nullopt;
    }
    std::optional<qint64> integer(size_t row, const QString &name) const
    {
        const BoundValue *v = at(row, name);
        if (!v)
            return std::nullopt;
        if (const auto *i = std::get_if<qint64>(v))
            return *i;
        if (const auto *d = std::get_if<double>(v)) {
            // The bound lies below 2^63, about 9.22e18, so the cast cannot overflow: -3.9 gives
            // -3, 1e19 gives nothing.
            if (std::isfinite(*d) && std::fabs(*d) < 9.2e18)
                return qint64(std::trunc(*d));
            return std::nullopt;
        }
        if (const auto *s = std::get_if<QString>(v)) {
            bool ok = false;
            const qint64 value = s->toLongLong(&ok);
            return ok ? std::optional<qint64>(value) : std::nullopt;
        }
        return std::nullopt;
    }
};

