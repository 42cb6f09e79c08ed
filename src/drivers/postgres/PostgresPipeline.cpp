#include "drivers/postgres/PostgresPipeline.h"

#include "drivers/sql/FlightCork.h"

#include <libpq-fe.h>

#include <utility>

size_t PgPipeline::add(Statement statement)
{
    m_statements.push_back(std::move(statement));
    return m_statements.size() - 1;
}

void PgPipeline::sync()
{
    if (m_statements.size() > (m_groupEnds.empty() ? 0 : m_groupEnds.back()))
        m_groupEnds.push_back(m_statements.size());
}

void PgPipeline::append(const PgPipeline &other)
{
    size_t next = 0;
    for (const size_t end : other.m_groupEnds) {
        for (; next < end; ++next)
            add(other.m_statements[next]);
        sync();
    }
    for (; next < other.m_statements.size(); ++next)
        add(other.m_statements[next]);
}

std::optional<PostgresWireError> PgPipelineAnswers::firstFailure(size_t first, size_t last) const
{
    for (size_t index = first; index <= last && index < m_answers.size(); ++index) {
        if (const Answer &answer = m_answers[index]; !answer.ran()) {
            if (answer.failure)
                return answer.failure;
            // Skipped: the failure is that of an earlier statement of its group.
            size_t groupStart = 0;
            for (const size_t end : m_groupEnds) {
                if (end > index)
                    break;
                groupStart = end;
            }
            for (size_t earlier = groupStart; earlier < index; ++earlier) {
                if (m_answers[earlier].failure)
                    return m_answers[earlier].failure;
            }
            return PostgresWireError(PostgresWireError::Kind::protocolError, QStringLiteral("a statement of the pipeline was skipped"));
        }
    }
    return std::nullopt;
}

PgPipelineAnswers PgPipelineAnswers::withoutFirst() &&
{
    if (m_answers.empty())
        return std::move(*this);
    std::vector<Answer> rest(std::make_move_iterator(m_answers.begin() + 1), std::make_move_iterator(m_answers.end()));
    std::vector<size_t> restEnds;
    for (const size_t end : m_groupEnds) {
        if (end > 1)
            restEnds.push_back(end - 1);
    }
    return PgPipelineAnswers(std::move(rest), std::move(restEnds));
}

PgResult PgPipelineAnswers::take(size_t index)
{
    if (const std::optional<PostgresWireError> failure = firstFailure(index, index))
        throw *failure;
    return std::move(m_answers.at(index).result);
}

// One pipeline on its connection, from the first statement sent to the last Sync read. It owes
// the answer of every Sync it sent and reads on that count alone, statement after statement: each
// statement's answer ends in a null result, and a group's end is its Sync's answer, before which
// the server may give the failure of the group's transaction (at its implicit COMMIT). Read
// through, or dropped after an interruption (a time-out, a row handler's failure), what was sent
// is read past its last Sync, so the connection leaves pipeline mode ready for the next caller;
// where the link is lost, every answer not read stands as lost.
class PgPipelineRun {
public:
    PgPipelineRun(PgConnection &connection, const PgPipeline &pipeline) : m_connection(connection)
    {
        // libpq keeps the row mode a statement outside a pipeline asked for for the first statement
        // of the next pipeline: an empty statement in front takes it, which the server answers with
        // no rows, in no write of its own and with no share in the group's transaction. An aborted
        // block refuses even that, and takes nothing with rows.
        m_leadingEmpty = std::exchange(connection.m_rowModeMayStand, false) && !connection.inAbortedTransaction();
        if (m_leadingEmpty)
            m_pipeline.add(QString());
        m_pipeline.append(pipeline);
        // The last group ends with a Sync too.
        m_pipeline.sync();
        m_answers.resize(m_pipeline.statements().size());
        if (!pipeline.statements().empty())
            m_sendLimit = pipeline.statements().front().limit;
    }

    PgPipelineAnswers run()
    {
        send();
        bool linkHeld = false;
        try {
            flush();
            linkHeld = read();
        } catch (...) {
            dropTheRest();
            throw;
        }
        if (linkHeld)
            leavePipelineMode();
        PgPipelineAnswers answers(std::move(m_answers), m_pipeline.groupEnds());
        return m_leadingEmpty ? std::move(answers).withoutFirst() : std::move(answers);
    }

private:
    using Clock = std::chrono::steady_clock;
    using Outcome = ConnectionLostError::Outcome;
    // How long an interrupted pipeline is given to answer what it sent before its connection goes.
    static constexpr std::chrono::seconds dropLimit{5};

    pg_conn *libpq() const { return m_connection.m_connection; }

    // Queues every statement and Sync; libpq writes at each Sync, the kernel holds the writes
    // (flush releases them), so the whole pipeline leaves in one write.
    void send()
    {
        if (!libpq())
            throw m_connection.lostUnder(
                PostgresWireError(PostgresWireError::Kind::clientClosedConnection, QStringLiteral("no connection to the server")),
                Outcome::notSent);
        for (const PgPipeline::Statement &statement : m_pipeline.statements())
            refuseNulCharacters(statement.sql, statement.params);
        if (!PQenterPipelineMode(libpq()))
            throw m_connection.lostUnder(m_connection.connectionFailure(), Outcome::notSent);
        m_cork.emplace(PQsocket(libpq()));
        const std::vector<PgPipeline::Statement> &statements = m_pipeline.statements();
        try {
            size_t next = 0;
            for (const size_t end : m_pipeline.groupEnds()) {
                for (; next < end; ++next)
                    m_connection.sendStatement(statements[next].sql, statements[next].params, statements[next].format);
                if (!PQpipelineSync(libpq())) {
                    const PostgresWireError failure = m_connection.connectionFailure();
                    m_connection.close();
                    throw failure;
                }
                ++m_syncsOwed;
            }
        } catch (const PostgresWireError &failure) {
            // Nothing more is owed by a connection that is gone.
            m_syncsOwed = 0;
            throw m_connection.lostUnder(failure, Outcome::notSent);
        }
    }

    void flush()
    {
        try {
            // The first statement's limit covers the sending.
            m_connection.flushOut(m_sendLimit);
        } catch (const PostgresWireError &failure) {
            // Part of it may have left; the link cannot be trusted with the rest.
            giveUp();
            throw m_connection.lostUnder(failure, Outcome::mayHaveRun);
        }
        m_cork.reset();
    }

    // The group whose end comes next, and where it starts and ends.
    size_t group() const { return m_pipeline.groupEnds().size() - size_t(m_syncsOwed); }
    size_t groupStart() const { return group() == 0 ? 0 : m_pipeline.groupEnds()[group() - 1]; }
    size_t groupEnd() const { return m_pipeline.groupEnds()[group()]; }

    // Reads every answer owed; false when the link was lost, the answers not read then standing as lost.
    bool read()
    {
        while (m_syncsOwed > 0) {
            const bool linkHolds = m_next < groupEnd() ? readStatement() : readGroupEnd(std::nullopt, Keep::failure);
            if (!linkHolds) {
                loseLink();
                return false;
            }
        }
        return true;
    }

    // Reads the answer of the statement next in line; false when the link broke in it.
    bool readStatement()
    {
        const PgPipeline::Statement &statement = m_pipeline.statements()[m_next];
        PgPipelineAnswer &answer = m_answers[m_next];
        // Each statement asks for its row mode as its answer comes up; libpq drops it as it moves
        // on to the next, so it never outlives its statement.
        if (statement.onRows)
            m_connection.askForRowsAFewAtATime();
        answer.result = m_connection.readAnswer(statement.onRows, statement.limit, answer.failure, answer.skipped);
        ++m_next;
        const bool linkHolds = PQstatus(libpq()) != CONNECTION_BAD;
        // The answer the link broke in is the link's failure too, unless the server gave its own.
        if (!linkHolds && answer.failure)
            answer.failure = m_connection.lostUnder(*answer.failure, Outcome::mayHaveRun);
        if (answer.failure && answer.failure->fields)
            m_serversReason = answer.failure;
        if (statement.onAnswered)
            statement.onAnswered(answer);
        return linkHolds;
    }

    enum class Keep { failure, nothing };

    // Reads a group's end, past its Sync: a failure the server gives before the Sync's answer is
    // that of the group's transaction, which undid every statement of the group. False when the
    // link was lost or the deadline passed first.
    bool readGroupEnd(std::optional<Clock::time_point> deadline, Keep keep)
    {
        std::optional<PostgresWireError> failure;
        bool failureAnswered = false;
        for (;;) {
            PGresult *result = nullptr;
            if (!nextResult(deadline, result))
                return false;
            if (!result) {
                // A null result ends the answer of such a failure, and nothing else here: libpq has
                // nothing more for this pipeline, which the count of Syncs cannot then be trusted with.
                if (!failure || std::exchange(failureAnswered, true))
                    return false;
                continue;
            }
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_PIPELINE_SYNC) {
                PQclear(result);
                break;
            }
            if (!failure && (status == PGRES_FATAL_ERROR || status == PGRES_NONFATAL_ERROR || status == PGRES_BAD_RESPONSE)) {
                failure = m_connection.failureOf(result);
                if (failure->fields)
                    m_serversReason = failure;
            }
            PQclear(result);
        }
        if (failure && keep == Keep::failure) {
            for (size_t statement = groupStart(); statement < groupEnd(); ++statement) {
                if (m_answers[statement].ran())
                    m_answers[statement].failure = failure;
            }
        }
        m_serversReason.reset();
        --m_syncsOwed;
        return true;
    }

    // Reads and drops the rest of the answer of the statement next in line.
    bool dropStatement(Clock::time_point deadline)
    {
        for (;;) {
            PGresult *result = nullptr;
            if (!nextResult(deadline, result))
                return false;
            if (!result)
                break;
            PQclear(result);
        }
        ++m_next;
        return true;
    }

    // The next result libpq holds (null where a statement's answer ends), waited for by the
    // deadline; false when the link is lost or the deadline passed first.
    bool nextResult(std::optional<Clock::time_point> deadline, PGresult *&result)
    {
        if (!m_connection.awaitInput(deadline) && PQisBusy(libpq()))
            return false;
        if (PQstatus(libpq()) == CONNECTION_BAD)
            return false;
        result = PQgetResult(libpq());
        return true;
    }

    // After an interruption: what was sent is read past its last Sync and dropped, or, when that
    // does not come in time, the connection goes.
    void dropTheRest()
    {
        m_cork.reset();
        if (!libpq() || m_syncsOwed == 0)
            return;
        const auto deadline = Clock::now() + dropLimit;
        while (m_syncsOwed > 0) {
            const bool answered = m_next < groupEnd() ? dropStatement(deadline) : readGroupEnd(deadline, Keep::nothing);
            if (!answered) {
                giveUp();
                return;
            }
        }
        if (!PQexitPipelineMode(libpq()))
            giveUp();
    }

    // Every answer not read stands as lost with the session: any of those statements may have run.
    // So do the statements of the group whose end never came, or, where the server gave its reason
    // for ending the session in that group, they fail with it. The link is given up.
    void loseLink()
    {
        PostgresWireError lost = m_connection.connectionFailure();
        lost.lostOutcome = Outcome::mayHaveRun;
        const std::optional<PostgresWireError> reason =
            m_serversReason ? std::optional(m_connection.lostUnder(*m_serversReason, Outcome::mayHaveRun)) : std::nullopt;
        for (size_t statement = groupStart(); statement < m_answers.size(); ++statement) {
            if (m_answers[statement].ran())
                m_answers[statement].failure = statement < m_next && reason ? *reason : lost;
        }
        giveUp();
    }

    // No Sync is owed any more. A link libpq saw fail keeps its message; one it could not follow
    // is still open: it goes.
    void giveUp()
    {
        m_syncsOwed = 0;
        if (libpq() && PQstatus(libpq()) != CONNECTION_BAD)
            m_connection.close();
    }

    void leavePipelineMode()
    {
        if (PQexitPipelineMode(libpq()))
            return;
        const PostgresWireError failure = m_connection.connectionFailure();
        m_connection.close();
        throw failure;
    }

    PgConnection &m_connection;
    PgPipeline m_pipeline;
    // The pipeline leads with an empty statement of its own, whose answer no one is told.
    bool m_leadingEmpty = false;
    std::optional<std::chrono::seconds> m_sendLimit;
    std::vector<PgPipelineAnswer> m_answers;
    std::optional<FlightCork> m_cork;
    // The statement whose answer comes next.
    size_t m_next = 0;
    // The server's failure in the group being read, which may be its reason for ending the session.
    std::optional<PostgresWireError> m_serversReason;
    // The Syncs sent whose answer is not read yet.
    int m_syncsOwed = 0;
};

PgPipelineAnswers PgConnection::runPipeline(const PgPipeline &pipeline)
{
    return PgPipelineRun(*this, pipeline).run();
}
