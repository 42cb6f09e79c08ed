#include "support/CellText.h"
#include "support/Failure.h"
#include "support/QStringPrinting.h"
#include "support/SQLEnginesUnderTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

// The SQL editor keeps a transaction block the user's text leaves open. Every read of that session
// (the grid's filter and its count, a person's read-only query, the agent's read) leaves the block to
// the user: their COMMIT keeps exactly their rows, their ROLLBACK drops them, and no other session
// sees them meanwhile. On the real PostgreSQL, MariaDB and SQLite.

namespace {

using namespace SQLEngines;

enum class ReadInBlock { gridFilter, filterCount, personRead, agentRead };
enum class BlockEnd { commit, rollback };

using BlockCase = std::tuple<Engine, ReadInBlock, BlockEnd>;

std::string caseName(const ::testing::TestParamInfo<BlockCase> &info)
{
    static const char *const paths[] = {"GridFilter", "FilterCount", "PersonRead", "AgentRead"};
    return engineName({std::get<0>(info.param), info.index}) + paths[int(std::get<1>(info.param))]
        + (std::get<2>(info.param) == BlockEnd::commit ? "Commit" : "Rollback");
}

// MariaDB cannot make a read inside a read-write block read-only, so the agent's read is refused there,
// and so is every read that runs stored code, whose writes to tables without transactions no
// savepoint undoes.
const QString openBlockRefusal = QStringLiteral("A transaction is open in this session: commit or roll it back first");
const QString storedCodeRefusal = QStringLiteral(
    "A transaction is open in this session, and this read runs stored code, which may write tables no rollback "
    "undoes: commit or roll it back first");

class ReadInsideUsersBlock : public ::testing::TestWithParam<BlockCase> {
protected:
    void SetUp() override
    {
        startEngine(engineParam(), engine);
        if (!engine)
            return;
        observer = newDriver(engineParam());
        observer->connect(engine->connectionUrl());
        engine->run(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY)").arg(items()));
        engine->run(QStringLiteral("INSERT INTO %1 VALUES (1), (2), (3)").arg(items()));
    }

    Engine engineParam() const { return std::get<0>(GetParam()); }
    ReadInBlock path() const { return std::get<1>(GetParam()); }
    QString items() const { return engine->qualified(QStringLiteral("items")); }

    // What the read gives: the ids of its rows joined by commas, or the count of the filter.
    QString read(const QString &statement)
    {
        DatabaseDriver &driver = engine->driver();
        const DatabaseValueMap filter{{QStringLiteral("rawQuery"), DatabaseValue::makeString(statement)}};
        QueryResult rows;
        switch (path()) {
        case ReadInBlock::gridFilter:
            rows = driver.findDocuments(QStringLiteral("items"), engine->schema(), filter, 0, 100, std::nullopt, true);
            break;
        case ReadInBlock::filterCount:
            return QString::number(driver.countDocuments(QStringLiteral("items"), engine->schema(), filter));
        case ReadInBlock::personRead: rows = driver.executeReadOnlyQuery(statement, engine->schema()); break;
        case ReadInBlock::agentRead:
            rows = driver.executeReadOnlyQuery(
                statement, engine->schema(),
                {.maxRows = 100, .timeLimit = std::chrono::seconds(30), .author = ReadOnlyQueryAuthor::agent});
            break;
        }
        QStringList ids;
        for (qint64 row = 0; row < rows.rowCount(); ++row)
            ids.append(cellText(rows, row, QStringLiteral("id")));
        return ids.join(u',');
    }
    bool refusedInTheBlock() const { return engineParam() == Engine::mariadb && path() == ReadInBlock::agentRead; }

    // The rows above 50 as another session sees them.
    QString othersSee()
    {
        const QList<QueryResult> results = observer->executeRawQuery(
            QStringLiteral("SELECT COUNT(*) AS v FROM %1 WHERE id > 50").arg(items()), engine->schema());
        return firstCell(results);
    }

    std::unique_ptr<EngineUnderTest> engine;
    std::unique_ptr<DatabaseDriver> observer;
};

TEST_P(ReadInsideUsersBlock, TheUsersEndDecidesWhatTheBlockKeeps)
{
    const bool commits = std::get<2>(GetParam()) == BlockEnd::commit;
    engine->run(engine->beginStatement());
    engine->run(QStringLiteral("INSERT INTO %1 VALUES (51)").arg(items()));

    // A read that fails leaves the block as usable as one that succeeds.
    EXPECT_FALSE(failureOf([&] { read(QStringLiteral("SELECT id FROM %1").arg(engine->qualified("missing"))); }).isEmpty());
    const QString seen = QStringLiteral("SELECT id FROM %1 WHERE id > 50").arg(items());
    if (refusedInTheBlock()) {
        EXPECT_EQ(failureOf([&] { read(seen); }), openBlockRefusal);
    } else {
        // The read sees what the user's session sees.
        EXPECT_EQ(read(seen), path() == ReadInBlock::filterCount ? "1" : "51");
    }
    EXPECT_EQ(othersSee(), "0");

    engine->run(QStringLiteral("INSERT INTO %1 VALUES (52)").arg(items()));
    EXPECT_EQ(othersSee(), "0");
    engine->run(commits ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK"));
    EXPECT_EQ(othersSee(), commits ? "2" : "0");

    // The session is outside any block again: its next write commits by itself.
    engine->run(QStringLiteral("INSERT INTO %1 VALUES (53)").arg(items()));
    EXPECT_EQ(othersSee(), commits ? "3" : "1");
}

INSTANTIATE_TEST_SUITE_P(EnginesAndPaths, ReadInsideUsersBlock,
                         ::testing::Combine(::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                                            ::testing::Values(ReadInBlock::gridFilter, ReadInBlock::filterCount,
                                                              ReadInBlock::personRead, ReadInBlock::agentRead),
                                            ::testing::Values(BlockEnd::commit, BlockEnd::rollback)),
                         caseName);

// The engines with a read that can write: inside the user's read-write block the read still
// writes nothing the user's COMMIT would keep, and the agent's read is refused or read-only.
class WritingReadInsideUsersBlock : public ReadInsideUsersBlock { };

TEST_P(WritingReadInsideUsersBlock, WritesNothingTheCommitKeeps)
{
    // PostgreSQL: a sequence is no part of any transaction, so only read-only stops the read.
    // MariaDB: the read runs stored code.
    QString writing;
    if (engineParam() == Engine::postgres) {
        engine->run(QStringLiteral("CREATE SEQUENCE %1").arg(engine->qualified("counter")));
        writing = QStringLiteral("SELECT nextval('%1') AS id").arg(engine->qualified("counter"));
    } else {
        engine->run(QStringLiteral("CREATE FUNCTION writer() RETURNS INT BEGIN INSERT INTO items VALUES (60); RETURN 60; END"));
        writing = QStringLiteral("SELECT writer() AS id");
    }
    engine->run(engine->beginStatement());
    engine->run(QStringLiteral("INSERT INTO %1 VALUES (51)").arg(items()));

    const QString failure = failureOf([&] { read(writing); });
    if (engineParam() == Engine::postgres)
        EXPECT_FALSE(failure.isEmpty()) << "the read advanced the sequence";
    else
        EXPECT_EQ(failure, refusedInTheBlock() ? openBlockRefusal : storedCodeRefusal);
    EXPECT_EQ(othersSee(), "0");
    engine->run(QStringLiteral("COMMIT"));
    EXPECT_EQ(othersSee(), "1");
    if (engineParam() == Engine::postgres) {
        const QList<QueryResult> counter = observer->executeRawQuery(
            QStringLiteral("SELECT nextval('%1') AS v").arg(engine->qualified("counter")), std::nullopt);
        EXPECT_EQ(firstCell(counter), "1") << "the sequence moved";
    }
}

// A sequence is no part of any transaction: no savepoint undoes its advance, so only a refusal keeps
// it where it stands.
TEST_P(WritingReadInsideUsersBlock, LeavesASequenceWhereItStands)
{
    const QString counter = engine->qualified(QStringLiteral("counter"));
    engine->run(QStringLiteral("CREATE SEQUENCE %1").arg(counter));
    const QStringList advancing = engineParam() == Engine::postgres
                                      ? QStringList{QStringLiteral("SELECT nextval('%1') AS id").arg(counter),
                                                    QStringLiteral("SELECT setval('%1', 9) AS id").arg(counter)}
                                      : QStringList{QStringLiteral("SELECT NEXTVAL(%1) AS id").arg(counter),
                                                    QStringLiteral("SELECT NEXT VALUE FOR %1 AS id").arg(counter),
                                                    QStringLiteral("SELECT SETVAL(%1, 9) AS id").arg(counter)};
    engine->run(engine->beginStatement());
    for (const QString &statement : advancing)
        EXPECT_FALSE(failureOf([&] { read(statement); }).isEmpty()) << statement.toStdString();
    engine->run(QStringLiteral("COMMIT"));
    const QString next = engineParam() == Engine::postgres ? QStringLiteral("SELECT nextval('%1') AS v").arg(counter)
                                                           : QStringLiteral("SELECT NEXTVAL(%1) AS v").arg(counter);
    EXPECT_EQ(firstCell(observer->executeRawQuery(next, engine->schema())), "1") << "the sequence moved";
}

INSTANTIATE_TEST_SUITE_P(EnginesAndPaths, WritingReadInsideUsersBlock,
                         ::testing::Combine(::testing::Values(Engine::postgres, Engine::mariadb),
                                            ::testing::Values(ReadInBlock::gridFilter, ReadInBlock::filterCount,
                                                              ReadInBlock::personRead, ReadInBlock::agentRead),
                                            ::testing::Values(BlockEnd::commit)),
                         caseName);

} // namespace
