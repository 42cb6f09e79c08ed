/*
 * Checks how a name is written into SQL, bare or in the engine's quotes, in two ways. A fixed
 * table pins the exact spelling for chosen names. A parameterized fixture then asks a real engine
 * for its own keyword list and runs a statement built from each word, so the rule is measured
 * against what the engine accepts. SetUp must fill the engine, the database type and the keywords
 * together, since the test body relies on all three matching.
 */
#include "drivers/sql/SQLQuoting.h"

#include "support/QStringPrinting.h"
#include "support/SQLEnginesUnderTest.h"

#include <gtest/gtest.h>

namespace {

using namespace SQLEngines;

TEST(SQLWrittenName, BareOnlyWhereTheEngineReadsTheNameBack)
{
    struct Case {
        QString name;
        // One expected spelling per family of engines; Supabase has no column since it is held to
        // the PostgreSQL one.
        QString postgres, mysql, sqlite;
    };
    // A quote character inside a name is doubled only where it is also the engine's own: a"b
    // becomes "a""b" in PostgreSQL and SQLite but `a"b` in MySQL. An empty name still gives a pair
    // of quotes.
    const Case cases[] = {
        {QStringLiteral("orders"), QStringLiteral("orders"), QStringLiteral("orders"), QStringLiteral("orders")},
        {QStringLiteral("_x1"), QStringLiteral("_x1"), QStringLiteral("_x1"), QStringLiteral("_x1")},
        // PostgreSQL folds a bare name to lower case; the others keep or ignore its case.
        {QStringLiteral("OrderItems"), QStringLiteral("\"OrderItems\""), QStringLiteral("OrderItems"), QStringLiteral("OrderItems")},
        // Keywords each engine reserves, in any letter case.
        {QStringLiteral("order"), QStringLiteral("\"order\""), QStringLiteral("`order`"), QStringLiteral("\"order\"")},
        {QStringLiteral("Select"), QStringLiteral("\"Select\""), QStringLiteral("`Select`"), QStringLiteral("\"Select\"")},
        {QStringLiteral("user"), QStringLiteral("\"user\""), QStringLiteral("user"), QStringLiteral("user")},
        {QStringLiteral("key"), QStringLiteral("key"), QStringLiteral("`key`"), QStringLiteral("\"key\"")},
        {QStringLiteral("rank"), QStringLiteral("rank"), QStringLiteral("`rank`"), QStringLiteral("rank")},
        {QStringLiteral("plan"), QStringLiteral("plan"), QStringLiteral("plan"), QStringLiteral("\"plan\"")},
        // Not a bare word anywhere: spaces, a leading digit, quote characters, other letters, nothing.
        {QStringLiteral("unit price"), QStringLiteral("\"unit price\""), QStringLiteral("`unit price`"), QStringLiteral("\"unit price\"")},
        {QStringLiteral("2nd"), QStringLiteral("\"2nd\""), QStringLiteral("`2nd`"), QStringLiteral("\"2nd\"")},
        {QStringLiteral("a\"b"), QStringLiteral("\"a\"\"b\""), QStringLiteral("`a\"b`"), QStringLiteral("\"a\"\"b\"")},
        {QStringLiteral("a`b"), QStringLiteral("\"a`b\""), QStringLiteral("`a``b`"), QStringLiteral("\"a`b\"")},
        {QStringLiteral("price$"), QStringLiteral("\"price$\""), QStringLiteral("`price$`"), QStringLiteral("\"price$\"")},
        {QStringLiteral("café"), QStringLiteral("\"café\""), QStringLiteral("`café`"), QStringLiteral("\"café\"")},
        {QString(), QStringLiteral("\"\""), QStringLiteral("``"), QStringLiteral("\"\"")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sql::writtenName(c.name, DatabaseType::postgres), c.postgres) << c.name.toStdString();
        EXPECT_EQ(sql::writtenName(c.name, DatabaseType::supabase), c.postgres) << c.name.toStdString();
        EXPECT_EQ(sql::writtenName(c.name, DatabaseType::mysql), c.mysql) << c.name.toStdString();
        EXPECT_EQ(sql::writtenName(c.name, DatabaseType::sqlite), c.sqlite) << c.name.toStdString();
    }
}

// Every keyword the real engine knows, written by the rule, names a table, a qualified column and a
// bare column; a keyword left bare that the engine refuses fails here.
class WrittenKeywordNames : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // The braces around the server cases keep their variables local, so that a jump to a later
        // label does not cross a declaration.
        switch (GetParam()) {
        case Engine::postgres: {
            TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
            engine = std::make_unique<PostgresUnderTest>(pg);
            type = DatabaseType::postgres;
            keywords = column(engine->run(QStringLiteral("SELECT word FROM pg_get_keywords()")));
            break;
        }
        case Engine::mariadb: {
            TAVO_REQUIRE_SERVER(server, "TAVO_TEST_MYSQL");
            engine = std::make_unique<MariaDBUnderTest>(server);
            // MariaDB is written for as MySQL, so the MySQL spelling has to satisfy MariaDB's own
            // keyword list.
            type = DatabaseType::mysql;
            keywords = column(engine->run(QStringLiteral("SELECT WORD FROM information_schema.KEYWORDS")));
            break;
        }
        case Engine::sqlite:
            engine = std::make_unique<SQLiteUnderTest>();
            type = DatabaseType::sqlite;
            for (int i = 0; i < sqlite3_keyword_count(); ++i) {
                const char *word = nullptr;
                int length = 0;
                // SQLite hands out a pointer and a length, and the word is not zero-terminated, so
                // the length must go into the conversion.
                sqlite3_keyword_name(i, &word, &length);
                keywords.append(QString::fromLatin1(word, length));
            }
            break;
        }
        // With an empty or cut-off list the test would pass without trying much. A fatal failure
        // here also keeps the test body from running.
        ASSERT_GT(keywords.size(), 100);
    }
    // Reads the first column of the last result, so the list must hold at least one result.
    static QStringList column(const QList<QueryResult> &results)
    {
        QStringList values;
        const QueryResult &result = results.last();
        for (qint64 row = 0; row < result.totalCount; ++row)
            values.append(result.cell(row, qsizetype(0))->value()->text());
        return values;
    }

    std::unique_ptr<EngineUnderTest> engine;
    // Must name the same engine as the one above, because it picks the quotes and the reserved
    // words.
    DatabaseType type = DatabaseType::postgres;
    QStringList keywords;
};

TEST_P(WrittenKeywordNames, EveryKeywordNamesATableAndItsColumns)
{
    QStringList refused;
    for (const QString &keyword : keywords) {
        // In PostgreSQL capitals alone force quotes, so there the lower-case form is the one that
        // shows whether a keyword may stay bare.
        for (const QString &word : {keyword.toLower(), keyword.toUpper()}) {
            const QString name = sql::writtenName(word, type);
            // Each %1 takes the same written name, and the WITH clause supplies the table, so
            // nothing has to be created or dropped in the database.
            const QString statement =
                QStringLiteral("WITH %1 AS (SELECT 1 AS %1) SELECT %1.%1, %1 FROM %1").arg(name);
            try {
                engine->run(statement);
            } catch (const DatabaseError &error) {
                // Refusals are collected instead of ending the loop, so one run lists every
                // keyword that fails, with its statement and the engine's reason.
                refused.append(statement + QStringLiteral(": ") + error.description());
            }
        }
    }
    EXPECT_TRUE(refused.isEmpty()) << refused.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(SQLEngines, WrittenKeywordNames,
                         ::testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite), engineName);

} // namespace
