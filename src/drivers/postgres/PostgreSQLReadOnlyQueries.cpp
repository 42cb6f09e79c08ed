// Read-only queries of PostgreSQLDriver: one statement in a read-only frame it rolls back, with
// the advisory locks it took released after it.
#include "drivers/postgres/PostgreSQLDriver.h"

#include "drivers/postgres/PostgreSQLAgentReadCheck.h"
#include "drivers/postgres/PostgreSQLFailures.h"
#include "drivers/postgres/PostgreSQLLogging.h"
#include "drivers/postgres/PostgreSQLQuoting.h"
#include "drivers/postgres/PostgreSQLStatementFrame.h"
#include "drivers/postgres/PostgreSQLScriptText.h"
#include "drivers/postgres/PostgresPipeline.h"
#include "drivers/postgres/PostgresResultCells.h"
#include "drivers/postgres/PostgresResultRows.h"
#include "drivers/sql/ReadSavepoint.h"
#include "drivers/sql/SQLStatementSplitter.h"

using postgres::mapPostgresError;
using postgres::textAt;

namespace {

using Code = DatabaseError::Code;

// The session's granted advisory locks, each as "classid/objid/objsubid/mode", joined by commas.
const QString heldAdvisoryLocks = QStringLiteral(
    "(SELECT COALESCE(string_agg(concat_ws('/', classid, objid, objsubid, mode), ','), '') FROM pg_locks "
    "WHERE locktype = 'advisory' AND pid = pg_backend_pid() AND granted)");

// Releases one hold of each advisory lock the session has now and had not in $1 (listed as
// heldAdvisoryLocks lists them), and counts the holds released. A key given as one bigint is kept
// as its two halves with objsubid 1, a pair of integers with objsubid 2.
const QString releaseNewAdvisoryLocks = QStringLiteral(
    "SELECT count(*)::text FROM ("
    "SELECT CASE WHEN mode = 'ShareLock' THEN CASE WHEN objsubid = 1 "
    "THEN pg_advisory_unlock_shared((classid::bigint << 32) | objid::bigint) "
    "ELSE pg_advisory_unlock_shared(classid::int, objid::int) END "
    "ELSE CASE WHEN objsubid = 1 THEN pg_advisory_unlock((classid::bigint << 32) | objid::bigint) "
    "ELSE pg_advisory_unlock(classid::int, objid::int) END END AS released "
    "FROM pg_locks WHERE locktype = 'advisory' AND pid = pg_backend_pid() AND granted "
    "AND NOT concat_ws('/', classid, objid, objsubid, mode) = ANY (string_to_array($1, ','))) AS holds WHERE released");

} // namespace

PostgreSQLDriver::ReadEnd PostgreSQLDriver::readEnd(ReadFrame frame, const std::optional<QString> &locksBefore)
{
    // The frame's end and the release share one group: a step that fails keeps the steps after it
    // from running, as it would one step at a time.
    ReadEnd end;
    if (frame == ReadFrame::savepoint) {
        for (const QString &step : sql::readSavepointEnd())
            end.steps.add(step);
    } else {
        end.steps.add(QStringLiteral("ROLLBACK"));
    }
    // Session-level advisory locks outlive the rollback: those the read took go, the session's own
    // stay (one the session held already and the read took again keeps both holds).
    if (locksBefore && locksBefore->isEmpty())
        end.release = end.steps.add(QStringLiteral("SELECT pg_advisory_unlock_all()"));
    else if (locksBefore)
        end.release = end.steps.add(releaseNewAdvisoryLocks, {PgParam::text(*locksBefore)});
    return end;
}

void PostgreSQLDriver::endReadOnly(PgStatementRunner &runner, ReadFrame frame, const std::optional<QString> &locksBefore)
{
    endReadOnly(runner, readEnd(frame, locksBefore), 0, std::nullopt, locksBefore);
}

void PostgreSQLDriver::endReadOnly(PgStatementRunner &runner, const ReadEnd &end, size_t ran, std::optional<PgResult> released,
                                   const std::optional<QString> &locksBefore)
{
    // Each step runs once: a savepoint already rolled back to and released is not there to end again.
    const std::vector<PgPipeline::Statement> &steps = end.steps.statements();
    if (ran < steps.size()) {
        PgPipeline rest;
        for (size_t step = ran; step < steps.size(); ++step)
            rest.add(steps[step]);
        PgPipelineAnswers answers = runner.run(rest);
        if (const std::optional<PostgresWireError> failure = answers.firstFailure(0, rest.statements().size() - 1))
            throw *failure;
        if (end.release && *end.release >= ran)
            released = answers.take(*end.release - ran);
    }
    if (!released || locksBefore->isEmpty())
        return;
    // The read may hold a lock more than once; each pass releases one hold of each.
    for (QString count = textAt(*released, 0, 0); count != QLatin1String("0");)
        count = textAt(runner.run(releaseNewAdvisoryLocks, {PgParam::text(*locksBefore)}), 0, 0);
}

PgResult PostgreSQLDriver::runReadOnly(const std::function<QString(const PgConnection &session)> &statementOf,
                                       const ReadOnlyQueryLimits &limits, const PgRowHandler &onRows, const std::optional<QString> &schema)
{
    std::optional<PgResult> result;
    withConnection([&](PgStatementRunner &runner) {
        PgConnection &connection = runner.connection();
        const QString statement = statementOf(connection);
        // Refused before the frame opens, not with the agent's read, which takes the frame's end along.
        refuseNulCharacters(statement, {});
        // A block the read did not open (the user's, or a pinned caller's) is never ended by it: the
        // read runs under a savepoint it rolls back to, so it sees what the block sees. Going
        // read-only there lasts until that rollback.
        const ReadFrame frame = connection.inTransaction() ? ReadFrame::savepoint : ReadFrame::ownTransaction;
        // The frame, the read's settings and the statement share one Sync (the agent's check, which
        // the client reads before the statement goes, stands in their place): the statement never
        // runs where one of them failed.
        PgPipeline opening;
        bool opened = false;
        PgPipeline::Statement begin{.sql = frame == ReadFrame::savepoint ? sql::readSavepoint() : QStringLiteral("BEGIN TRANSACTION READ ONLY")};
        begin.onAnswered = [&](const PgPipelineAnswer &answer) { opened = answer.ran(); };
        opening.add(std::move(begin));

        // The read's settings last until its rollback; one statement sets them all and lists the
        // session's advisory locks.
        QStringList setUp;
        QList<PgParam> params;
        if (frame == ReadFrame::savepoint)
            setUp.append(QStringLiteral("set_config('transaction_read_only', 'on', true)"));
        // The server ends the statement itself at the caller's limit, so nothing of it keeps
        // running after the time-out; the client waits a little longer than the server so that
        // the server's own error arrives. Without a limit the read waits until Stop.
        std::optional<std::chrono::seconds> wait;
        if (limits.timeLimit) {
            params.append(PgParam::text(QString::number(limits.timeLimit->count())));
            setUp.append(QStringLiteral("set_config('statement_timeout', $%1, true)").arg(params.size()));
            wait = std::chrono::ceil<std::chrono::seconds>(*limits.timeLimit) + std::chrono::seconds(5);
        }
        // Unqualified names resolve in the schema first, in front of the session's path, which may
        // be empty.
        if (schema && !schema->isEmpty()) {
            params.append(PgParam::text(*schema));
            setUp.append(QStringLiteral("set_config('search_path', CASE WHEN current_setting('search_path') = '' THEN "
                                        "quote_ident($%1) ELSE quote_ident($%1) || ', ' || current_setting('search_path') END, true)")
                             .arg(params.size()));
        }
        // Its text reads as the binary grid reads, whatever the session's own forms.
        setUp.append(postgres::outputFormSettings(connection));
        setUp.append(heldAdvisoryLocks);
        std::optional<QString> locksBefore;
        bool settingsAnswered = false;
        PgPipeline::Statement settings{.sql = QStringLiteral("SELECT ") + setUp.join(QStringLiteral(", ")), .params = params};
        settings.limit = m_timeLimit;
        settings.onAnswered = [&](const PgPipelineAnswer &answer) {
            settingsAnswered = true;
            if (answer.ran())
                locksBefore = textAt(answer.result, 0, int(setUp.size() - 1));
        };
        opening.add(std::move(settings));

        // Its columns are not known before it runs: its rows come as the server's text, which reads
        // into the same cells as binary, with no description asked first. A cursor lets the server
        // stop after the rows kept (and one to tell that more follow) instead of sending the whole
        // result; statements that cannot be a cursor's query (EXPLAIN, SHOW) answer with few rows
        // and are cut afterwards, as is a statement that ends at its own LIMIT.
        const auto addRead = [&](PgPipeline &pipeline) {
            if (limits.maxRows && !limits.endsAtItsOwnLimit && opensAsQuery(statement)) {
                pipeline.add(QStringLiteral("DECLARE tavo_read NO SCROLL CURSOR FOR ") + statement);
                const QString fetch =
                    QStringLiteral("FETCH FORWARD ") + QString::number(*limits.maxRows + 1) + QStringLiteral(" FROM tavo_read");
                return pipeline.add(PgPipeline::Statement{.sql = fetch, .format = PgResultFormat::text, .onRows = onRows, .limit = wait});
            }
            // The extended protocol takes exactly one statement.
            return pipeline.add(PgPipeline::Statement{.sql = statement, .format = PgResultFormat::text, .onRows = onRows, .limit = wait});
        };
        // The answers of the pipeline that carried the read.
        std::optional<PgPipelineAnswers> answers;
        const auto runRead = [&](const PgPipeline &pipeline, size_t read) {
            runStoppable([&] {
                try {
                    answers.emplace(runner.run(pipeline));
                    result = answers->take(read);
                } catch (const DatabaseError &) {
                    // The wait's time-out: the server did not end the statement at the read's limit.
                    if (!wait || !settingsAnswered)
                        throw;
                    throw DatabaseError(Code::operationFailed,
                                        QStringLiteral("The database server did not end the query at its time limit of %1 ms")
                                            .arg(limits.timeLimit->count()));
                }
            });
        };
        // The agent's read, once checked, takes its end along behind it in its group, so that the
        // server answers both in one write; where the read fails, the end, skipped with the rest of
        // the group, follows in a round trip of its own. The other reads list the session's
        // advisory locks in the read's own round trip, and their end follows in one of its own.
        std::optional<ReadEnd> ridingEnd;
        size_t ridingEndStart = 0;
        const auto endTheRead = [&] {
            if (!ridingEnd) {
                endReadOnly(runner, frame, locksBefore);
                return;
            }
            const size_t steps = ridingEnd->steps.statements().size();
            size_t ran = 0;
            std::optional<PgResult> released;
            if (answers) {
                while (ran < steps && answers->ran(ridingEndStart + ran))
                    ++ran;
                if (ridingEnd->release && *ridingEnd->release < ran)
                    released = answers->take(ridingEndStart + *ridingEnd->release);
            } else if (frame == ReadFrame::savepoint ? !connection.inAbortedTransaction() : !connection.inTransaction()) {
                // The pipeline was cut short after it left, and read through (or its link went): the
                // frame's end ran with the read. The release, whose answer was dropped, runs again, as
                // it may.
                ran = ridingEnd->release.value_or(steps);
            }
            endReadOnly(runner, *ridingEnd, ran, std::move(released), locksBefore);
        };
        try {
            if (limits.author == ReadOnlyQueryAuthor::agent) {
                postgres::checkAgentRead(runner, opening, statement, m_timeLimit);
                PgPipeline reading;
                const size_t read = addRead(reading);
                ridingEnd = readEnd(frame, locksBefore);
                ridingEndStart = reading.statements().size();
                reading.append(ridingEnd->steps);
                runRead(reading, read);
            } else {
                const size_t read = addRead(opening);
                runRead(opening, read);
            }
        } catch (...) {
            // The statement's own failure is the one to report: when it lost the session, the
            // rollback fails too, and its message would only say the session is gone.
            try {
                if (opened)
                    endTheRead();
            } catch (const std::exception &ending) {
                qCDebug(lcPostgres) << "read not ended after its failure:" << ending.what();
            }
            throw;
        }
        endTheRead();
    });
    return std::move(*result);
}

QueryResult PostgreSQLDriver::executeReadOnlyQuery(const QString &query, const std::optional<QString> &schema,
                                                   const ReadOnlyQueryLimits &limits)
{
    std::optional<QString> statement;
    const auto statementOf = [&](const PgConnection &session) { return *(statement = postgres::readOnlyStatementOf(query, session)); };
    try {
        QueryResult result = postgres::collectRows(runReadOnly(statementOf, limits, {}, schema), m_databaseTypes,
                                                   postgres::EmptyResult::keepColumns);
        cutToRowLimit(result, limits);
        return result;
    } catch (const PostgresWireError &error) {
        throw mapPostgresError(error, statement);
    }
}
