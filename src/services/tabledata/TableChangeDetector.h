#pragma once

#include "model/QueryResult.h"

#include <QHash>
#include <QSet>

#include <optional>

// Tells whether a pushed live result changed anything, and which rows and fields. Rows are
// paired by their "_id" (else their position).
class TableChangeDetector {
public:
    struct Changes {
        // Row position in the new result -> the names of its changed fields.
        QHash<int, QSet<QString>> changedFields;
        // False when the push is the result last accepted and can be dropped.
        bool shouldApply = true;
    };

    std::optional<qint64> lastHash() const { return m_lastHash; }
    void setLastHash(qint64 hash) { m_lastHash = hash; }

    // One number for the total count and every row's fields (sorted by name) and values. Rows are
    // delimited, so the same cells split differently between rows hash apart.
    static qint64 hashRows(qint64 totalCount, const QueryResult &rows);
    // The row's "_id" as text (numbers, texts, UUIDs), else "index_<position>".
    static QString rowKey(const QueryResult &rows, qint64 position);

    // Same number of rows before and after: every changed row of the new result (all of them
    // without a previous result).
    Changes detectChanges(const std::optional<QueryResult> &previous, qint64 totalCount, const QueryResult &rows);
    // Rows came or went: only rows kept under their key are compared; none without a previous result.
    Changes detectChangesAcrossRowCounts(const std::optional<QueryResult> &previous, qint64 totalCount,
                                         const QueryResult &rows);

private:
    std::optional<qint64> m_lastHash;
};
