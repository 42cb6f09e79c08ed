#include "support/CellText.h"
#include "support/ExtraPostgresDatabase.h"
#include "support/Failure.h"
#include "support/QStringPrinting.h"
#include "support/ServerConnections.h"
#include "support/ServerInstance.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableDataController.h"

#include <gtest/gtest.h>

#include <memory>

// PostgreSQL values of types the driver reads only as text (the extensions' types, bit, pg_lsn, the
// text search types, arrays of a domain), and the values of its own forms beside them in such a
// result, save back through the grid's edit as the values they were.

namespace {

// Each column of the table, and the value its first row holds.
const struct ShownColumn {
    const char *name;
    const char *type;
    const char *value;
} shownColumns[] = {
    {"e", "ean13", "'9780262033848'"}, {"i", "isbn", "'978-0-262-03384-8'"}, {"s", "seg", "'1.5 .. 2.5'"},
    {"h", "hstore", "'\"a\"=>\"1\", \"b c\"=>NULL'"}, {"l", "ltree", "'top.science'"}, {"q", "lquery", "'*.science.*'"},
    {"c", "cube", "'(1, 2),(3, 4)'"}, {"b", "bit(4)", "'1010'"}, {"vb", "varbit", "'10110'"}, {"vb0", "varbit", "''"},
    {"lsn", "pg_lsn", "'16/B374D848'"}, {"tv", "tsvector", "'a fat cat''s:1A'"}, {"tv0", "tsvector", "''"},
    {"tq", "tsquery", "'fat & (rat | cat)'"}, {"ds", "small[]", "'{42,NULL,-7}'"},
    {"n", "numeric", "1.50"}, {"m", "money", "'1234.56'"}, {"at", "timestamptz", "'2024-02-29 23:59:59+05:30'"},
    {"d", "date", "'2024-02-29'"}, {"f", "bool", "true"}, {"na", "numeric[]", "'{1.50,NULL}'"}, {"j", "jsonb", "'{\"k\": [1]}'"},
};

class PostgresShownTextSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
        database = std::make_unique<ExtraPostgresDatabase>(pg, QStringLiteral("shown_text_"));
        TestServers::Address in = pg;
        in.database = database->name();
        server = std::make_unique<ServerInstance>(app, serverConnection(app.keychain, DatabaseType::postgres, in));
        ASSERT_EQ(server->connect(), QString());
        sql(QStringLiteral("CREATE EXTENSION isn; CREATE EXTENSION seg; CREATE EXTENSION hstore; CREATE EXTENSION ltree;"
                           "CREATE EXTENSION cube; CREATE DOMAIN small AS int"));
        QStringList columns, values;
        for (const ShownColumn &column : shownColumns) {
            columns << QStringLiteral("%1 %2").arg(QString::fromLatin1(column.name), QString::fromLatin1(column.type));
            values << QString::fromUtf8(column.value);
        }
        for (const char *table : {"source", "twin"})
            sql(QStringLiteral("CREATE TABLE %1 (id int PRIMARY KEY, %2)").arg(QLatin1String(table), columns.join(", ")));
        sql(QStringLiteral("INSERT INTO source VALUES (1, %1)").arg(values.join(", ")));
        sql(QStringLiteral("INSERT INTO twin (id) VALUES (1)"));
    }
    void TearDown() override
    {
        server.reset();
        database.reset();
    }

    void sql(const QString &statement)
    {
        ASSERT_EQ(failureOf(server->database()->executeRawQuery(statement)), QString()) << statement.toStdString();
    }
    TableDataController *openTab(const QString &table)
    {
        server->instance()->openTableTab(table, std::nullopt, std::nullopt, QStringLiteral("public"));
        DatabaseTab *tab = server->instance()->selectedTab();
        EXPECT_NE(tab, nullptr);
        if (!tab)
            return nullptr;
        auto *data = qobject_cast<TableDataController *>(server->instance()->tableDataController(tab->id()));
        EXPECT_NE(data, nullptr);
        if (!data)
            return nullptr;
        data->reload(TableDataSource::PageReload{});
        EXPECT_TRUE(waitUntil([&] { return !data->isLoading() && data->cachedSchema() && shown(*data, "id") == "1"; }, 20000));
        return data;
    }
    static QString shown(const TableDataController &data, const char *column)
    {
        const TableListViewState state = data.viewState();
        return state.kind == TableListViewState::Kind::loaded && state.result ? cellText(*state.result, 0, QString::fromLatin1(column))
                                                                              : QStringLiteral("<not loaded>");
    }

    TestApplicationEnvironment app;
    std::unique_ptr<ExtraPostgresDatabase> database;
    std::unique_ptr<ServerInstance> server;
};

TEST_F(PostgresShownTextSave, EachShownTextSavesAsTheValueItShows)
{
    TableDataController *source = openTab(QStringLiteral("source"));
    ASSERT_NE(source, nullptr);
    QStringList texts;
    for (const ShownColumn &column : shownColumns)
        texts.append(shown(*source, column.name));
    // The server's own texts, not bytes: the forms the driver keeps aside are checked elsewhere.
    EXPECT_EQ(texts.mid(0, 15), QStringList({"978-0-262-03384-8", "0-262-03384-4", "1.5 .. 2.5", "\"a\"=>\"1\", \"b c\"=>NULL",
                                             "top.science", "*.science.*", "(1, 2),(3, 4)", "1010", "10110", "", "16/B374D848",
                                             "'a' 'cat''s':1A 'fat'", "", "'fat' & ( 'rat' | 'cat' )", "{42,NULL,-7}"}));

    TableDataController *twin = openTab(QStringLiteral("twin"));
    ASSERT_NE(twin, nullptr);
    for (qsizetype i = 0; i < texts.size(); ++i)
        twin->modificationTracker()->trackCellModification(0, QString::fromLatin1(shownColumns[i].name), texts.at(i), std::nullopt,
                                                           QString::fromLatin1(shownColumns[i].type));
    awaitTask(twin->saveModifications());
    ASSERT_TRUE(waitUntil([&] { return !twin->isLoading(); }, 20000));
    EXPECT_FALSE(twin->showingErrorAlert()) << twin->currentError().value_or(QString()).toStdString();
    EXPECT_EQ(twin->pendingChangeCount(), 0);

    QStringList same;
    for (const ShownColumn &column : shownColumns)
        // lquery has no equality: its texts are compared.
        same << QString::fromLatin1(QByteArrayView(column.type) == "lquery" ? "(s.%1::text IS NOT DISTINCT FROM t.%1::text)::text AS %1"
                                                                            : "(s.%1 IS NOT DISTINCT FROM t.%1)::text AS %1")
                    .arg(QString::fromLatin1(column.name));
    const QList<QueryResult> compared =
        awaitTask(server->database()->executeRawQuery(QStringLiteral("SELECT %1 FROM source s, twin t").arg(same.join(", "))));
    ASSERT_EQ(compared.size(), 1);
    for (qsizetype i = 0; i < texts.size(); ++i)
        EXPECT_EQ(cellText(compared.first(), 0, QString::fromLatin1(shownColumns[i].name)), "true")
            << shownColumns[i].name << " saved from " << texts.at(i).toStdString();
}

} // namespace
