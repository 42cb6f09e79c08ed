#pragma once

#include "model/ColumnMap.h"
#include "model/JsonCoding.h"
#include "model/QueryResult.h"

#include <QList>
#include <QString>

#include <optional>

// The last result of a query block, kept in its cachedResultJSON so that the block and the
// charts fed by it show a result without running again. Cells are kept as text; a database
// null stays apart from the text "NULL" (a JSON null). Only the first rowLimit rows are kept,
// with the result's true total and whether rows were cut.
struct CachedQueryData {
    static constexpr qint64 rowLimit = 500;

    struct Column {
        QString name;
        QString dataType;
        std::optional<QString> format;
        qint64 index = 0;
        bool operator==(const Column &) const = default;
    };
    // Column name -> the cell's text, none for a database null. A missing cell has no entry.
    using Row = ColumnMap<std::optional<QString>>;

    QList<Column> columns; // in result order
    QList<Row> rows;       // in result order
    qint64 totalCount = 0; // rows of the live result, including those not kept
    bool isTruncated = false;

    bool operator==(const CachedQueryData &) const = default;

    static CachedQueryData fromQueryResult(const QueryResult &result);
    // Every cell comes back as a string (or null) with its column's type; names no column has
    // are "text". The total count is the kept true total.
    QueryResult toQueryResult() const;

    json_coding::Json toJson() const;
    // None when the record cannot be written as JSON.
    std::optional<QString> toJsonText() const;
    // Throws DecodingError. Caches written without "totalCount" and "isTruncated" read as
    // holding all their rows.
    static CachedQueryData fromJson(const json_coding::Json &json);
};
