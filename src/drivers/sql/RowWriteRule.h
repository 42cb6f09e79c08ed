#pragma once

#include "model/DatabaseError.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A row write changes exactly one row or nothing: the SQL engines run it inside one savepoint
// frame and check the count of rows it matched with one rule.
namespace sql {

// The message for a write that matched a row count other than one; "" for one.
QString rowCountMessage(qint64 matched);

// The failure of a write that matched no row or several, or that the server kept from taking
// effect; engines pass it on unchanged.
class RowCountError : public DatabaseError {
public:
    explicit RowCountError(qint64 matched);
    explicit RowCountError(const QString &message);
};

// Throws RowCountError unless matched is one.
void requireOneRow(qint64 matched);

// Throws RowCountError when the insert of one row added none: a trigger or a rule may drop it
// without an error. Its frame then undoes what else the statement did.
void requireKeptRow(qint64 inserted);

// The failure of an update or delete that matched its row but changed none. found: whether the
// row is there by its key in the write's transaction, none where that could not be looked for;
// keptBy: what may have kept it from changing ("a trigger"); hiddenBy: what may hide the row from
// that look, none for nothing.
RowCountError unchangedRowError(std::optional<bool> found, const QStringList &keptBy, const QStringList &hiddenBy = {});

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
