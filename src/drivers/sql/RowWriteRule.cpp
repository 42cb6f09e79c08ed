#include "drivers/sql/RowWriteRule.h"

#include "model/DatabaseDriver.h"

namespace sql {

namespace {

const QString savepoint = QStringLiteral("tavo_write");

// "a", "a or b", "a, b or c".
QString eitherOf(const QStringList &causes)
{
    if (causes.size() < 2)
        return causes.join(QString());
    return causes.mid(0, causes.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ") + causes.last();
}

} // namespace

QString rowCountMessage(qint64 matched)
{
    if (matched == 1)
        return {};
    if (matched == 0)
        return QStringLiteral("The row was not found: it may have been changed or deleted.");
    return QStringLiteral("The change matched %1 rows; nothing was written.").arg(matched);
}

RowCountError::RowCountError(qint64 matched) : DatabaseError(Code::operationFailed, rowCountMessage(matched)) { }

RowCountError::RowCountError(const QString &message) : DatabaseError(Code::operationFailed, message) { }

void requireOneRow(qint64 matched)
{
    if (matched != 1)
        throw RowCountError(matched);
}

void requireKeptRow(qint64 inserted)
{
    if (inserted == 0)
        throw RowCountError(QStringLiteral("The row was sent, but the server kept no row of it: a trigger or a rule dropped it; "
                                           "nothing was written."));
}

RowCountError unchangedRowError(std::optional<bool> found, const QStringList &keptBy, const QStringList &hiddenBy)
{
    if (found == true)
        return RowCountError(QStringLiteral("The row is there, but %1 kept it from changing; nothing was written.").arg(eitherOf(keptBy)));
    if (!found)
        return RowCountError(QStringLiteral("The row was not found: it may have been changed or deleted, or %1 kept it from changing; "
                                            "nothing was written.")
                                 .arg(eitherOf(keptBy)));
    if (hiddenBy.isEmpty())
        return RowCountError(0);
    return RowCountError(QStringLiteral("The row was not found: it may have been changed or deleted, or %1 hides it.").arg(eitherOf(hiddenBy)));
}

void inSavepointFrame(const SavepointSession &session, const std::function<void()> &body)
{
    const bool nested = session.inTransaction();
    const QString closing = nested ? QStringLiteral("RELEASE SAVEPOINT ") + savepoint : QStringLiteral("COMMIT");
    const auto undo = [&] {
        try {
            if (nested) {
                session.run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + savepoint);
                session.run(QStringLiteral("RELEASE SAVEPOINT ") + savepoint);
            } else if (session.inTransaction()) {
                // An engine may have rolled back already (SQLite on a full disk, say).
                session.run(QStringLiteral("ROLLBACK"));
            }
        } catch (const std::exception &rollbackError) {
            // A broken connection rolls back with its session.
            qCWarning(session.log).noquote() << "Rolling back a write failed:" << rollbackError.what();
        }
    };
    try {
        session.run(nested ? QStringLiteral("SAVEPOINT ") + savepoint : session.begin);
        try {
            body();
        } catch (...) {
            undo();
            throw;
        }
    } catch (const ConnectionLostError &) {
        // The session's end rolled back whatever the frame had run: nothing of the write holds,
        // whichever of its statements the link broke on, for the frame's end was never sent.
        throw ConnectionLostError(ConnectionLostError::Outcome::notSent, closing);
    }
    try {
        session.run(closing);
    } catch (const ConnectionLostError &) {
        // Lost once this has left, the write may have been kept: the engine's error says so.
        throw;
    } catch (...) {
        // A refused COMMIT (SQLite's deferred foreign keys, checked there) may leave its transaction
        // open, with the write in it and every later one: the write goes with its failure.
        undo();
        throw;
    }
}

} // namespace sql
