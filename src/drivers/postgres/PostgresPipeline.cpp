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

PgPipelineAnswers PgPipelineAnswers::afterFirstGroup() &&
{
    if (m_groupEnds.empty())
        return std::move(*this);
    const size_t dropped = m_groupEnds.front();
    std::vector<Answer> rest(std::make_move_iterator(m_answers.begin() + qsizetype(dropped)),
                             std::make_move_iterator(m_answers.end()));
    std::vector<size_t> restEnds;
    for (size_t group = 1; group < m_groupEnds.size(); ++group)
        restEnds.push_back(m_groupEnds[group] - dropped);
    return PgPipelineAnswers(std::move(rest), std::move(restEnds));
}

PgResult PgPipelineAnswers::take(size_t index)
{
    if (const std::optional<PostgresWireError> failure = firstFailure(index, index))
        throw *failure;
    return std::move(m_answers.at(index).result);
}

bool PgConnection::readPastSync(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    // A statement's answer ends in a null result; a second one in a row means libpq has nothing
    // more queued, though a Sync is still owed: the link is gone or the count cannot be trusted.
    for (bool afterNull = false;;) {
        if (!awaitInput(deadline) && PQisBusy(m_connection))
            return false;
        if (PQstatus(m_connection) == CONNECTION_BAD)
            return false;
        PGresult *result = PQgetResult(m_connection);
        if (!result) {
            if (std::exchange(afterNull, true))
                return false;
            continue;
        }
        afterNull = false;
        const ExecStatusType status = PQresultStatus(result);
        PQclear(result);
        if (status == PGRES_PIPELINE_SYNC) {
            --m_pendingSyncs;
            return true;
        }
    }
}

bool PgConnection::drainPipeline(std::chrono::steady_clock::time_point deadline)
{
    while (m_pendingSyncs > 0) {
        if (!readPastSync(deadline))
            return false;
    }
    return PQexitPipelineMode(m_connection);
}

void PgConnection::closeLost()
{
    m_pendingSyncs = 0;
    // A link libpq saw fail keeps its message; one it could not follow is still open: it goes.
    if (PQstatus(m_connection) != CONNECTION_BAD) {
        PQfinish(m_connection);
        m_connection = nullptr;
    }
}

PgPipelineAnswers PgConnection::runPipeline(const PgPipeline &given)
{
    PgPipeline pipeline = given;
    pipeline.sync();
    const std::vector<PgPipeline::Statement> &statements = pipeline.statements();
    using Outcome = ConnectionLostError::Outcome;
    if (!m_connection)
        throw lostUnder(PostgresWireError(PostgresWireError::Kind::clientClosedConnection, QStringLiteral("no connection to the server")),
                        Outcome::notSent);
    if (!PQenterPipelineMode(m_connection))
        throw lostUnder(connectionFailure(), Outcome::notSent);
    m_pendingSyncs = 0;
    // libpq keeps the row mode of the last statement until a statement starts outside pipeline
    // mode, or the pipeline moves past a Sync: where one may stand, an empty Sync in front makes
    // each statement start in its own mode. Only then: the server writes its answer to every Sync
    // apart, and a tunnel's Nagle-bound hop holds the write after it.
    const bool resetsRowMode = std::exchange(m_rowModeMayStand, false);
    const auto sync = [this] {
        if (!PQpipelineSync(m_connection)) {
            const PostgresWireError failure = connectionFailure();
            m_pendingSyncs = 0;
            PQfinish(m_connection);
            m_connection = nullptr;
            throw failure;
        }
        ++m_pendingSyncs;
    };
    // libpq writes at each Sync: the whole pipeline leaves in one write.
    FlightCork cork(PQsocket(m_connection));
    size_t next = 0;
    try {
        if (resetsRowMode)
            sync();
        for (const size_t end : pipeline.groupEnds()) {
            for (; next < end; ++next)
                sendStatement(statements[next].sql, statements[next].params, statements[next].format);
            sync();
        }
    } catch (const PostgresWireError &failure) {
        throw lostUnder(failure, Outcome::notSent);
    }
    try {
        flushOut(statements.empty() ? std::nullopt : statements.front().limit);
    } catch (const PostgresWireError &failure) {
        // Part of it may have left.
        throw lostUnder(failure, Outcome::mayHaveRun);
    }
    cork.release();

    std::vector<PgPipelineAnswers::Answer> answers(statements.size());
    // When the session is gone, each answer still to come is that, and a statement's own failure
    // (the server's reason for ending it) stays its answer.
    const auto lost = [&](size_t unanswered) {
        PostgresWireError failure = connectionFailure();
        // Every statement had left: any of those unanswered may have run.
        failure.lostOutcome = Outcome::mayHaveRun;
        for (size_t rest = unanswered; rest < statements.size(); ++rest)
            answers[rest].failure = failure;
        closeLost();
        return PgPipelineAnswers(std::move(answers), pipeline.groupEnds());
    };
    if (resetsRowMode && !readPastSync(std::nullopt))
        return lost(0);
    next = 0;
    for (const size_t end : pipeline.groupEnds()) {
        for (; next < end; ++next) {
            const PgPipeline::Statement &statement = statements[next];
            PgPipelineAnswers::Answer &answer = answers[next];
            // Each statement of a pipeline asks for its row mode as its answer comes up; libpq drops
            // the mode as it moves on to what follows, so only a statement run outside a pipeline
            // leaves it standing.
            if (statement.onRows)
                PQsetSingleRowMode(m_connection);
            answer.result = readAnswer(statement.onRows, statement.limit, answer.failure, answer.skipped);
            if (statement.onAnswered)
                statement.onAnswered(answer);
            if (PQstatus(m_connection) == CONNECTION_BAD) {
                // The answer the link broke in is the link's failure too, unless the server gave its own.
                if (answer.failure)
                    answer.failure = lostUnder(*answer.failure, Outcome::mayHaveRun);
                return lost(next + 1);
            }
        }
        if (!readPastSync(std::nullopt))
            return lost(next);
    }
    if (!PQexitPipelineMode(m_connection)) {
        const PostgresWireError failure = connectionFailure();
        PQfinish(m_connection);
        m_connection = nullptr;
        throw failure;
    }
    return PgPipelineAnswers(std::move(answers), pipeline.groupEnds());
}
