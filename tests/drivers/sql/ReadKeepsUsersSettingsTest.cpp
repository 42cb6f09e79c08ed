#include "support/CellText.h"
#include "support/Failure.h"
#include "support/QStringPrinting.h"
#include "support/ReadPaths.h"
#include "support/SQLEnginesUnderTest.h"

#include <gtest/gtest.h>

#include <memory>

// A person may make their own session read-only in the SQL editor. Every read of that session (the
// grid's filter and its count, a person's read-only query, the agent's read, a read that fails as it
// runs) makes itself read-only for its own time and leaves the person's setting as they set it: it
// still reads as set, and their next write is still refused. On the real PostgreSQL, MariaDB and SQLite.

namespace {

using namespace SQLEngines;

struct UsersSetting {
    Engine engine;
    const char *set;
    const char *show;
    const char *shownValue;
    // A read that passes the read rule and fails while it runs.
    const char *failingRead;
};

const UsersSetting usersSettings[] = {
    {Engine::postgres, "SET default_transaction_read_only = on", "SELECT current_setting('default_transaction_read_only') AS v", "on",
     "SELECT 1 / (id - id) AS v FROM %1"},
    {Engine::mariadb, "SET SESSION tx_read_only = 1", "SELECT @@session.tx_read_only AS v", "1",
     "SELECT (SELECT id FROM %1) AS v"},
    {Engine::sqlite, "PRAGMA query_only = 1", "SELECT query_only AS v FROM pragma_query_only", "1", "SELECT abs(-9223372036854775807 - id) AS v FROM %1"},
};

std::string settingCaseName(const ::testing::TestParamInfo<UsersSetting> &info)
{
    return engineName({info.param.engine, info.index});
}

class ReadKeepsUsersSettings : public ::testing::TestWithParam<UsersSetting> {
protected:
    void SetUp() override
    {
        startEngine(GetParam().engine, engine);
        if (!engine)
            return;
        engine->run(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY)").arg(items()));
        engine->run(QStringLiteral("INSERT INTO %1 VALUES (1), (2)").arg(items()));
    }

    QString items() const { return engine->qualified(QStringLiteral("items")); }
    std::string shownSetting() { return firstCell(engine->run(QString::fromUtf8(GetParam().show))).toStdString(); }

    std::unique_ptr<EngineUnderTest> engine;
};

TEST_P(ReadKeepsUsersSettings, TheUsersReadOnlySettingOutlastsEveryRead)
{
    DatabaseDriver &driver = engine->driver();
    std::vector<ReadPath> reads =
        readPaths(driver, QStringLiteral("items"), engine->schema(), QStringLiteral("SELECT id FROM %1").arg(items()));
    const QString failing = QString::fromUtf8(GetParam().failingRead).arg(items());
    reads.push_back({"a read that fails as it runs", [&] {
                         EXPECT_NE(failureOf([&] { driver.executeReadOnlyQuery(failing, engine->schema()); }), "");
                         return qint64(0);
                     }});
    engine->run(QString::fromUtf8(GetParam().set));
    ASSERT_EQ(shownSetting(), GetParam().shownValue);
    for (const ReadPath &c : reads) {
        SCOPED_TRACE(c.path);
        c.read();
        EXPECT_EQ(shownSetting(), GetParam().shownValue);
        EXPECT_NE(failureOf([&] { engine->run(QStringLiteral("INSERT INTO %1 VALUES (3)").arg(items())); }), "")
            << "the user's write went through";
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ReadKeepsUsersSettings, ::testing::ValuesIn(usersSettings), settingCaseName);

} // namespace
