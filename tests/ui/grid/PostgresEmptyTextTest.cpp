#include "support/CellText.h"
#include "support/ExtraPostgresDatabase.h"
#include "support/Failure.h"
#include "support/QStringPrinting.h"
#include "support/ServerConnections.h"
#include "support/ServerInstance.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"

#include "services/tabledata/TableDataController.h"
#include "services/tabledata/TableModificationTracker.h"
#include "ui/grid/RowExportFormats.h"

#include <gtest/gtest.h>

// A PostgreSQL cell emptied in the grid and committed stores the empty text wherever the column's
// type has an empty value (the string types, the extensions' citext, hstore and ltree, xml, the
// text search types, bytes, a domain over any of them) and NULL where it has none (numbers,
// times, booleans, uuid, JSON, a domain over one). A row of such empty texts copied as INSERT stores
// them too. The server compares their texts (IS NOT DISTINCT FROM).

namespace {

struct EmptyTextCase {
    const char *type;
    const char *filled; // a value of the type other than the empty one, as SQL writes it
    bool emptyIsValue;
};

const EmptyTextCase emptyTextCases[] = {
    {"text", "'x'", true},
    {"varchar(10)", "'x'", true},
    {"character(3)", "'x'", true},
    {"name", "'x'", true},
    {"citext", "'x'", true},
    {"xml", "'<a/>'", true},
    {"hstore", "'a=>1'", true},
    {"ltree", "'top.science'", true},
    {"tsvector", "'cat'", true},
    {"tsquery", "'cat'", true},
    {"bytea", "'\\x01'", true},
    {"varbit", "'101'", true},
    {"note", "'x'", true},      // a domain over text
    {"remark", "'x'", true},    // a domain over that domain
    {"label", "'x'", true},     // a domain over citext
    {"int4", "1", false},
    {"numeric", "1.5", false},
    {"date", "'2024-02-29'", false},
    {"timestamptz", "'2024-02-29 12:00:00+00'", false},
    {"interval", "'1 day'", false},
    {"bool", "true", false},
    {"uuid", "'0b6e8f3a-1c2d-4e5f-8a9b-0c1d2e3f4a5b'", false},
    {"jsonb", "'{}'", false},
    {"document", "'{}'", false}, // a domain over jsonb
    {"bit(3)", "'101'", false},
    {"inet", "'10.0.0.1'", false},
    {"int4range", "'[1,2)'", false},
    {"mood", "'happy'", false},  // an enum
    {"point", "'(1,2)'", false},
};

QString caseColumn(qsizetype index)
{
    return QStringLiteral("c%1").arg(index);
}

} // namespace

TEST(PostgresEmptyText, AnEmptiedCellStoresTheEmptyTextWhereItsTypeHasOne)
{
    TAVO_REQUIRE_SERVER(pg, "TAVO_TEST_PG");
    const ExtraPostgresDatabase database(pg, QStringLiteral("empty_text_"));
    TestServers::Address in = pg;
    in.database = database.name();
    TestApplicationEnvironment app;
    ServerInstance server(app, serverConnection(app.keychain, DatabaseType::postgres, in));
    ASSERT_EQ(server.connect(), QString());

    QStringList columns{QStringLiteral("id int PRIMARY KEY")}, empties{QStringLiteral("1")}, filled{QStringLiteral("1")};
    for (qsizetype i = 0; i < qsizetype(std::size(emptyTextCases)); ++i) {
        const EmptyTextCase &c = emptyTextCases[i];
        columns << caseColumn(i) + u' ' + QLatin1String(c.type);
        empties << (c.emptyIsValue ? QStringLiteral("''") : QStringLiteral("NULL"));
        filled << QLatin1String(c.filled);
    }
    server.sql(QStringLiteral("CREATE EXTENSION citext; CREATE EXTENSION hstore; CREATE EXTENSION ltree;"
                              "CREATE DOMAIN note AS text; CREATE DOMAIN remark AS note; CREATE DOMAIN label AS citext;"
                              "CREATE DOMAIN document AS jsonb; CREATE TYPE mood AS ENUM ('happy', 'sad');"
                              "CREATE TABLE source (%1); CREATE TABLE edited (%1); CREATE TABLE copied (%1);"
                              "INSERT INTO source VALUES (%2); INSERT INTO edited VALUES (%3)")
                   .arg(columns.join(", "), empties.join(", "), filled.join(", ")));

    // Each filled cell emptied and committed on its own.
    TableDataController *edited = server.openLoadedTab(QStringLiteral("edited"), QStringLiteral("public"));
    ASSERT_NE(edited, nullptr);
    for (qsizetype i = 0; i < qsizetype(std::size(emptyTextCases)); ++i) {
        const std::optional<QueryResult> page = ServerInstance::loadedPage(*edited);
        ASSERT_TRUE(page);
        const QString column = caseColumn(i);
        const QueryColumnInfo *shown = page->column(column);
        ASSERT_NE(shown, nullptr) << column.toStdString();
        const CellText loaded = TableModificationTracker::cellText(page->value(0, page->storedColumnIndex(column)));
        ASSERT_TRUE(loaded) << column.toStdString();
        edited->modificationTracker()->trackCellModification(0, column, QString(), loaded, shown->dataType);
        awaitTask(edited->saveModifications());
        ASSERT_TRUE(waitUntil([&] { return !edited->isLoading() && ServerInstance::loadedPage(*edited); }, 20000));
        EXPECT_FALSE(edited->showingErrorAlert()) << emptyTextCases[i].type << ": " << edited->currentError().value_or(QString()).toStdString();
        edited->setShowingErrorAlert(false);
        edited->discardChanges();
    }

    // The source's row, read as the grid reads it, copied as INSERT.
    TableDataController *source = server.openLoadedTab(QStringLiteral("source"), QStringLiteral("public"));
    ASSERT_NE(source, nullptr);
    const QueryResult sourcePage = *ServerInstance::loadedPage(*source);
    server.sql(RowExportFormats::insertStatements(RowExportFormats::Selection{&sourcePage, {0}, sourcePage.columnNames(), DatabaseType::postgres},
                                                  QStringLiteral("copied")));

    QStringList compared;
    for (qsizetype i = 0; i < qsizetype(std::size(emptyTextCases)); ++i)
        // By their texts: xml and point have no equality.
        compared << QStringLiteral("(s.%1::text IS NOT DISTINCT FROM e.%1::text)::text AS edited_%1,"
                                   " (s.%1::text IS NOT DISTINCT FROM c.%1::text)::text AS copied_%1,"
                                   " coalesce(e.%1::text, 'NULL') AS edited_text_%1, coalesce(c.%1::text, 'NULL') AS copied_text_%1")
                        .arg(caseColumn(i));
    const QList<QueryResult> stored = awaitTask(server.database()->executeRawQuery(
        QStringLiteral("SELECT %1 FROM source s, edited e, copied c").arg(compared.join(", "))));
    ASSERT_EQ(stored.size(), 1);
    ASSERT_EQ(stored.first().rowCount(), 1);
    for (qsizetype i = 0; i < qsizetype(std::size(emptyTextCases)); ++i) {
        const EmptyTextCase &c = emptyTextCases[i];
        const QString column = caseColumn(i);
        SCOPED_TRACE(std::string(c.type) + (c.emptyIsValue ? ": the empty text" : ": NULL"));
        EXPECT_EQ(cellText(stored.first(), 0, "edited_" + column), "true") << cellText(stored.first(), 0, "edited_text_" + column).toStdString();
        EXPECT_EQ(cellText(stored.first(), 0, "copied_" + column), "true") << cellText(stored.first(), 0, "copied_text_" + column).toStdString();
    }
}
