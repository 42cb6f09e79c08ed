#include "drivers/postgres/PostgreSQLDriver.h"
#include "support/CellText.h"
#include "support/Failure.h"
#include "support/QStringPrinting.h"
#include "support/TestServers.h"

#include <gtest/gtest.h>

#include <functional>

// A grid's table that another client or the editor changes while the grid holds its description:
// its next page reads the table as it is now, and a row's Commit stores the text typed as the
// column's type now takes it, before the page is read again and after.

namespace {

class PostgresChangedTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
        schema = QStringLiteral("changed_") + TestServers::uniqueSuffix();
        const QString url = TestServers::url(pg, QStringLiteral("postgres"), TestServers::Password::included);
        other.connect(url);
        driver.connect(url);
        byOther(QStringLiteral("CREATE SCHEMA %1"));
    }

    void TearDown() override
    {
        driver.disconnect();
        if (!schema.isEmpty())
            byOther(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE"));
    }

    // %1 is the test's schema.
    QList<QueryResult> byOther(const QString &sql) { return other.executeRawQuery(sql.arg(schema), std::nullopt); }
    void inEditor(const QString &sql) { driver.executeRawQuery(sql.arg(schema), std::nullopt); }
    QString stored(const QString &sql) { return firstCell(byOther(sql)); }

    // A table whose page the grid has read: its description is the driver's.
    void openGrid()
    {
        byOther(QStringLiteral("CREATE TABLE %1.t (id int PRIMARY KEY, code int, amount numeric(6,2));"
                               "INSERT INTO %1.t VALUES (2, 8, 8.00), (1, 7, 7.50)"));
        ASSERT_EQ(page().rowCount(), 2);
    }
    QueryResult page() { return driver.findDocuments("t", schema, {}, 0, 50, std::nullopt, true); }
    // A fresh open grid whose table the change then alters, from the editor or another client.
    void changeUnderOpenGrid(const char *change, bool fromEditor)
    {
        byOther(QStringLiteral("DROP TABLE IF EXISTS %1.t"));
        openGrid();
        if (fromEditor)
            inEditor(QLatin1String(change));
        else
            byOther(QLatin1String(change));
    }
    static QStringList names(const QueryResult &result)
    {
        QStringList shown;
        for (const QueryColumnInfo &column : result.columns())
            shown.append(column.name);
        return shown;
    }

    PostgreSQLDriver other, driver;
    QString schema;
};

TEST_F(PostgresChangedTable, APageReadsTheTableAgainOnceItsKeyOrColumnsChanged)
{
    const struct {
        const char *change;
        bool inEditor;
        QStringList columns;
        const char *key; // the primary key's column now; none when it has none
        const char *firstKey; // the first row's key, in the order of that key
    } cases[] = {
        {"ALTER TABLE %1.t RENAME id TO key", false, {"key", "code", "amount"}, "key", "1"},
        {"ALTER TABLE %1.t RENAME id TO key", true, {"key", "code", "amount"}, "key", "1"},
        {"ALTER TABLE %1.t DROP COLUMN id", false, {"code", "amount"}, nullptr, nullptr},
        {"ALTER TABLE %1.t DROP COLUMN id", true, {"code", "amount"}, nullptr, nullptr},
        {"ALTER TABLE %1.t DROP CONSTRAINT t_pkey, ADD PRIMARY KEY (code)", false, {"id", "code", "amount"}, "code", "7"},
        {"ALTER TABLE %1.t ALTER code TYPE text USING lpad(code::text, 3, '0')", false, {"id", "code", "amount"}, "id", "1"},
        {"ALTER TABLE %1.t RENAME code TO label", false, {"id", "label", "amount"}, "id", "1"},
        {"ALTER TABLE %1.t ADD COLUMN note text DEFAULT 'n'", false, {"id", "code", "amount", "note"}, "id", "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 (%2)").arg(QLatin1String(c.change), c.inEditor ? "in the editor" : "by another client").toStdString());
        ASSERT_NO_FATAL_FAILURE(changeUnderOpenGrid(c.change, c.inEditor));
        QueryResult read;
        ASSERT_EQ(failureOf([&] { read = page(); }), "");
        EXPECT_EQ(names(read), c.columns);
        EXPECT_EQ(read.rowCount(), 2);
        QStringList described;
        for (const DatabaseSchemaInfo &column : driver.fetchTableSchema("t", schema).columns)
            described.append(column.columnName);
        EXPECT_EQ(described, c.columns);
        if (!c.key)
            continue;
        // The grid's row, found by the key the page showed.
        const QString key = QString::fromUtf8(c.key);
        EXPECT_EQ(cellText(read, 0, key), c.firstKey);
        EXPECT_EQ(failureOf([&] {
                      driver.updateDocument("t", schema, {key, DatabaseValue::makeString(cellText(read, 0, key))},
                                            {{"amount", DatabaseValue::makeString("1.25")}});
                  }),
                  "");
        EXPECT_EQ(stored(QStringLiteral("SELECT amount::text AS v FROM %1.t WHERE %2::text = '%3'").arg("%1", key, c.firstKey)), "1.25");
    }
}

TEST_F(PostgresChangedTable, ACommitStoresTheTypedTextAsTheColumnTakesItNow)
{
    const struct {
        const char *change;
        bool inEditor;
        bool pageReadFirst;
    } changes[] = {
        {"ALTER TABLE %1.t ALTER code TYPE text, ALTER amount TYPE text, ALTER id TYPE text", false, false},
        {"ALTER TABLE %1.t ALTER code TYPE text, ALTER amount TYPE text, ALTER id TYPE text", false, true},
        {"ALTER TABLE %1.t ALTER code TYPE text, ALTER amount TYPE text, ALTER id TYPE text", true, false},
    };
    for (const auto &c : changes) {
        SCOPED_TRACE(QStringLiteral("%1, %2, %3")
                         .arg(QLatin1String(c.change), c.inEditor ? "in the editor" : "by another client",
                              c.pageReadFirst ? "the page read again first" : "the page not read again")
                         .toStdString());
        ASSERT_NO_FATAL_FAILURE(changeUnderOpenGrid(c.change, c.inEditor));
        if (c.pageReadFirst) {
            ASSERT_EQ(page().rowCount(), 2);
        }
        const auto text = [](const char *value) { return DatabaseValue::makeString(QString::fromUtf8(value)); };
        EXPECT_EQ(failureOf([&] {
                      driver.updateDocument("t", schema, {"id", text("1")}, {{"code", text("007")}, {"amount", text("007.50")}});
                  }),
                  "");
        EXPECT_EQ(failureOf([&] {
                      driver.insertDocument("t", schema, {{"id", text("03")}, {"code", text("n09")}, {"amount", text("1e2")}});
                  }),
                  "");
        EXPECT_EQ(failureOf([&] { driver.deleteDocument("t", schema, {"id", text("2")}); }), "");
        EXPECT_EQ(stored(QStringLiteral("SELECT string_agg(id || ':' || code || ':' || amount, ' ' ORDER BY id) AS v FROM %1.t")),
                  "03:n09:1e2 1:007:007.50");
    }
}

// A write whose column another client changes between the description and the write stores
// nothing it converted through the old type: the write holds the types it bound by.
TEST_F(PostgresChangedTable, AWriteNeverStoresAValueThroughATypeTheColumnNoLongerHas)
{
    openGrid();
    byOther(QStringLiteral("ALTER TABLE %1.t ALTER code TYPE text"));
    const DatabaseValue typed = DatabaseValue::makeString(QStringLiteral("007"));
    driver.updateDocument("t", schema, {"id", DatabaseValue::makeInt(1)}, {{"code", typed}});
    EXPECT_EQ(stored(QStringLiteral("SELECT code AS v FROM %1.t WHERE id = 1")), "007");
    // The description is the new one now: a change back is seen again.
    byOther(QStringLiteral("ALTER TABLE %1.t ALTER code TYPE int USING code::int"));
    driver.updateDocument("t", schema, {"id", DatabaseValue::makeInt(2)}, {{"code", typed}});
    EXPECT_EQ(stored(QStringLiteral("SELECT code::text AS v FROM %1.t WHERE id = 2")), "7");
    EXPECT_EQ(driver.fetchTableSchema("t", schema).columns.at(1).dataType, "int4");
}

} // namespace
