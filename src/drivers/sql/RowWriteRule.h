#pragma once

#include "model/DatabaseError.h"

#include <QLoggingCategory>
#include <QString>

#include <functional>

// A row write changes exactly one row or nothing: the SQL engines run it inside one savepoint
// frame and check the count of rows it matched with one rule.
namespace sql {

// The message for a write that matched a row count other than one; "" for one.
QString rowCountMessage(qint64 matched);

// The failure of a write that matched no row or several; engines pass it on unchanged.
class RowCountError : public DatabaseError {
public:
    explicit RowCountError(qint64 matched);
};

// Throws RowCountError unless matched is one.
void requireOneRow(qint64 matched);

// How an engine's session runs the frame's statements.
struct SavepointSession {
    // Runs one statement; throws on failure.
    std::function<void(const QString &)> run;
    // Whether the session is inside a transaction (the user's own, or the frame's).
    std::function<bool()> inTransaction;
    // The statement that opens a transaction ("BEGIN", "START TRANSACTION", "BEGIN IMMEDIATE").
    QString begin;
    // Where a failed rollback is logged.
    const QLoggingCategory &(*log)();
};

// Runs body (a row write, or statements that must apply together) in a transaction of its own,
// or in a savepoint inside the user's transaction so that COMMIT stays theirs to give; whatever
// body throws undoes its work and is thrown on.
void inSavepointFrame(const SavepointSession &session, const std::function<void()> &body);

} // namespace sql
