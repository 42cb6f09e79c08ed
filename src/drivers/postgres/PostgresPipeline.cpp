#include "drivers/postgres/PostgresPipeline.h"

#include "drivers/sql/FlightCork.h"

#include <libpq-fe.h>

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

PgPipelineAnswers PgConnection::runPipeline(const PgPipeline &given)
{
    PgPipeline pipeline = given;
    pipeline.sync();
    const std::vector<PgPipeline::Statement> &statements = pipeline.statements();
    if (!m_connection)
        throw PostgresWireError(PostgresWireError::Kind::clientClosedConnection, QStringLiteral("no connection to the server"));
    if (!PQenterPipelineMode(m_connection))
        throw connectionFailure();
    m_pendingSyncs = 0;
    // libpq keeps the row mode of the last statement until a statement starts outside pipeline
    // mode, or the pipeline moves past a Sync: where one may stand, an empty Sync in front makes
    // each statement start in its own mode. Only then: the server writes its answer to every Sync
    // apart, and a tunnel's Nagle-bound hop holds the write after it.
    const bool resetsRowMode = std::exchange(m_rowModeMayStand, false);
    const auto sync = [this] {
        if (!PQpipelineSync(m_connection)) {
            const PostgresWireError failure = connectionFailure();
            PQfinish(m_connection);
            m_connection = nullptr;
            throw failure;
        }
        ++m_pendingSyncs;
    };
    // libpq writes at each Sync: the whole pipeline leaves in one write.
    FlightCork cork(PQsocket(m_connection));
    if (resetsRowMode)
        sync();
    size_t next = 0;
    for (const size_t end : pipeline.groupEnds()) {
        for (; next < end; ++next)
            sendStatement(statements[next].sql, statements[next].params, statements[next].format);
        sync();
    }
    flushOut(statements.empty() ? std::nullopt : statements.front().limit);
    cork.release();

    std::vector<PgPipelineAnswers::Answer> answers(statements.size());
    // When the session is gone, each answer still to come is that, and a statement's own failure
    // (the server's reason for ending it) stays its answer.
    const auto lost = [&](size_t unanswered) {
        const PostgresWireError failure = connectionFailure();
        for (size_t rest = unanswered; rest < statements.size(); ++rest)
            answers[rest].failure = failure;
        m_pendingSyncs = 0;
        // An answer libpq could not follow leaves the connection inside the pipeline: it goes.
        if (PQstatus(m_connection) != CONNECTION_BAD) {
            PQfinish(m_connection);
            m_connection = nullptr;
        }
        return PgPipelineAnswers(std::move(answers), pipeline.groupEnds());
    };
    if (resetsRowMode && !readSync())
        return lost(0);
    next = 0;
    for (const size_t end : pipeline.groupEnds()) {
        for (; next < end; ++next) {
            const PgPipeline::Statement &statement = statements[next];
            PgPipelineAnswers::Answer &answer = answers[next];
            // Each statement of a pipeline asks for its row mode as its answer comes up.
            if (statement.onRows)
                m_rowModeMayStand = PQsetSingleRowMode(m_connection) || m_rowModeMayStand;
            answer.result = readAnswer(statement.onRows, statement.limit, answer.failure, answer.skipped);
            if (statement.onAnswered)
                statement.onAnswered(answer);
            if (PQstatus(m_connection) == CONNECTION_BAD)
                return lost(next + 1);
        }
        if (!readSync())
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
