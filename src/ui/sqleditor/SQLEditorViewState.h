#pragma once

#include "model/QueryResult.h"

#include <QList>
#include <QString>

// What the results area of a query tab shows.
struct SQLEditorViewState {
    enum class Kind { loaded, error, idle, loading };
    Kind kind = Kind::idle;
    QList<QueryResult> results; // loaded: one per statement
    QString message;            // error: the error's description

    static SQLEditorViewState loaded(QList<QueryResult> results) { return {Kind::loaded, std::move(results), {}}; }
    static SQLEditorViewState error(QString message) { return {Kind::error, {}, std::move(message)}; }
    static SQLEditorViewState idle() { return {}; }
    static SQLEditorViewState loading() { return {Kind::loading, {}, {}}; }

    // Loaded states compare by result count and each result's totalCount only, so the view never
    // uses this to decide whether to show a new run.
    bool operator==(const SQLEditorViewState &other) const
    {
        if (kind != other.kind)
            return false;
        if (kind == Kind::error)
            return message == other.message;
        if (kind != Kind::loaded)
            return true;
        if (results.size() != other.results.size())
            return false;
        for (qsizetype i = 0; i < results.size(); ++i) {
            if (results[i].totalCount != other.results[i].totalCount)
                return false;
        }
        return true;
    }
};
