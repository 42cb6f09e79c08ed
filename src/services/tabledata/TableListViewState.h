#pragma once

#include "model/QueryResult.h"
#include "model/SchemaTypes.h"

#include <optional>

// What a table tab shows: a read under way, a page with the table's columns, or a failed read.
struct TableListViewState {
    enum class Kind { loading, loaded, error };
    Kind kind = Kind::loading;
    std::optional<QueryResult> result;
    std::optional<DatabaseSchemaResult> schema;
    QString message;

    static TableListViewState loading() { return {}; }
    static TableListViewState loaded(QueryResult result, std::optional<DatabaseSchemaResult> schema = std::nullopt)
    {
        return {Kind::loaded, std::move(result), std::move(schema), {}};
    }
    static TableListViewState error(const QString &message) { return {Kind::error, std::nullopt, std::nullopt, message}; }

    // Pages compare by their total count and schemas by their column count only, so a page whose
    // cells changed is published through loading first.
    friend bool operator==(const TableListViewState &a, const TableListViewState &b)
    {
        if (a.kind != b.kind)
            return false;
        switch (a.kind) {
        case Kind::loading: return true;
        case Kind::error: return a.message == b.message;
        case Kind::loaded:
            if (a.result->totalCount != b.result->totalCount || a.schema.has_value() != b.schema.has_value())
                return false;
            return !a.schema || a.schema->columns.size() == b.schema->columns.size();
        }
        return false;
    }
};
