/*
 * Sends a table of typed values through the program's read and write paths on PostgreSQL. The
 * fixture creates three tables with one column per case: a filled source, an edit twin holding
 * only its id, and an empty copy twin. The test reads the source in three ways and checks the
 * texts, commits each shown text into the edit twin, and copies the row as JSON and as INSERT into
 * the copy twin. At the end the server compares both twins with the source. The grid page read at
 * the start feeds the edits and both copies.
 */
#include "support/CellText.h"
#include "support/Failure.h"
#include "support/InstanceOnEngine.h"
#include "support/QStringPrinting.h"
#include "support/ScopedSetUp.h"
#include "support/WaitUntil.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableDataController.h"
#include "ui/grid/RowExportFormats.h"

#include <QUuid>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// PostgreSQL ranges, dates before Christ, fractions of a second and "char" bytes read as the server
// writes them on the grid's page, the editor's run and a read-only query, and in the JSON copy; and
// each shown text goes back as the same value through the grid's edit and Commit and through Copy as
// INSERT.

namespace pg_value_round_trip {

// One column of the tables. The type is used for the column's definition and again for the cast of
// its value.
struct ValueCase {
    const char *type;
    const char *value; // as SQL writes it
    // none: the server's own text; else the cell form of this driver (a timestamptz in UTC with Z, a
    // numeric without trailing zeros).
    const char *shown = nullptr;
};

// A case's index is its only link to its column, so cases may be added or moved freely. Cases
// without a shown text are written in the form the server itself prints or rely on the server's
// cast to text. An infinite bound and a missing one are different values, hence both
// '[-infinity,infinity)' and '(,)' style ranges; 4714-11-24 BC is the earliest date PostgreSQL can
// store.
const ValueCase valueCases[] = {
    {"int4range", "'[1,10)'"},
    {"int4range", "'empty'"},
    {"int4range", "'(,5)'"},
    {"int4range", "'[3,)'"},
    {"int4range", "'(,)'"},
    {"int4range", "'[-2147483648,2147483647)'"},
    {"int8range", "'[1,10)'"},
    {"int8range", "'empty'"},
    {"int8range", "'(,-9000000000)'"},
    {"int8range", "'[3,)'"},
    {"int8range", "'(,)'"},
    {"numrange", "'[1.5,2.5]'"},
    {"numrange", "'empty'"},
    {"numrange", "'(,3)'"},
    {"numrange", "'(1.50,)'", "(1.5,)"},
    {"daterange", "'[2024-01-01,2024-02-01)'"},
    {"daterange", "'empty'"},
    {"daterange", "'(,2024-01-01)'"},
    {"daterange", "'[0044-03-15 BC,)'"},
    {"daterange", "'[-infinity,infinity)'"},
    {"tsrange", "'[2024-01-01 00:00:00,2024-01-02 00:00:00.5)'"},
    {"tsrange", "'empty'"},
    {"tsrange", "'(,2024-01-01 10:00:00)'"},
    {"tsrange", "'[0044-03-15 12:00:00 BC,)'"},
    {"tstzrange", "'[2024-01-01 00:00:00+00,2024-01-02 00:00:00.25+00)'", "[\"2024-01-01 00:00:00Z\",\"2024-01-02 00:00:00.25Z\")"},
    {"tstzrange", "'empty'"},
    {"tstzrange", "'(,)'"},
    {"tstzrange", "'[0044-03-15 12:00:00+00 BC,)'", "[\"0044-03-15 12:00:00Z BC\",)"},
    {"int4range[]", "ARRAY['[1,10)', 'empty', '(,5)', '[3,)', '(,)']::int4range[]"},
    {"int8range[]", "ARRAY['[1,10)', 'empty', '(,5)', '[3,)']::int8range[]"},
    {"tsrange[]", "ARRAY['[2024-01-01 00:00:00.999999,)', '[0044-03-15 12:00:00 BC,0044-03-16 00:00:00 BC)']::tsrange[]"},
    {"int4multirange", "'{(,-5),[1,3),[7,)}'"},
    {"date", "'0044-03-15 BC'"},
    {"date", "'0001-01-01 BC'"},
    {"date", "'4714-11-24 BC'"},
    {"date", "'0001-01-01'"},
    {"date[]", "'{0044-03-15 BC,2024-01-15}'"},
    {"timestamp", "'0044-03-15 12:00:00 BC'"},
    {"timestamp", "'0044-03-15 12:00:00.5 BC'"},
    {"timestamp", "'2024-02-29 23:59:59.999999'"},
    {"timestamp", "'2024-02-29 23:59:59.5'"},
    {"timestamp", "'1969-12-31 23:59:59.5'"},
    {"timestamp", "'2024-01-15 10:30:00'"},
    {"timestamp[]", "'{0044-03-15 12:00:00 BC,2024-02-29 23:59:59.999999,2024-01-15 10:30:00}'"},
    {"timestamptz", "'0044-03-15 12:00:00+00 BC'", "0044-03-15 12:00:00Z BC"},
    {"timestamptz", "'2024-02-29 23:59:59.999999+00'", "2024-02-29 23:59:59.999999Z"},
    {"timestamptz", "'2024-02-29 23:59:59.5+00'", "2024-02-29 23:59:59.5Z"},
    {"timestamptz", "'2024-01-15 10:30:00+00'", "2024-01-15 10:30:00Z"},
    {"timestamptz[]", "'{0044-03-15 12:00:00+00 BC,2024-02-29 23:59:59.5+00}'", "{\"0044-03-15 12:00:00Z BC\",\"2024-02-29 23:59:59.5Z\"}"},
    // "char" keeps the first byte of the text: é's 0xc3, and the zero byte from the empty text.
    {"\"char\"", "'é'"},
    {"\"char\"", "''"},
    {"\"char\"", "'\\'"},
    {"\"char\"", "'a'"},
    {"\"char\"[]", "ARRAY['é', '', '\\', 'a', NULL]::\"char\"[]"},
};

// Case 0 is c0, case 1 is c1. The same name serves the table definitions, the queries' aliases and
// the lookups in results, and it needs no quoting in SQL.
QString valueColumn(qsizetype index)
{
    return QStringLiteral("c%1").arg(index);
}

class PostgresValueRoundTrip : public InstanceOnEngine {
protected:
    // Creates and fills the tables anew for the test, after the base fixture has connected.
    void SetUp() override
    {
        InstanceOnEngine::SetUp();
        // Returning from the base set-up does not end this one, so a stopped set-up has to be
        // checked before the server is used.
        if (setUpStopped())
            return;
        // One suffix for the three tables keeps a run's names together and apart from other runs.
        const QString suffix = QUuid::createUuid().toString(QUuid::Id128).left(8);
        source = QStringLiteral("values_") + suffix;
        editTwin = QStringLiteral("values_edited_") + suffix;
        copyTwin = QStringLiteral("values_copied_") + suffix;
        QStringList columns{QStringLiteral("id int PRIMARY KEY")}, values{QStringLiteral("1")};
        for (qsizetype i = 0; i < qsizetype(std::size(valueCases)); ++i) {
            columns << valueColumn(i) + u' ' + QString::fromLatin1(valueCases[i].type);
            // The parentheses make the cast cover the whole expression: the first case becomes
            // ('[1,10)')::int4range. The value is decoded as UTF-8 because one holds é.
            values << QStringLiteral("(%1)::%2").arg(QString::fromUtf8(valueCases[i].value), QString::fromUtf8(valueCases[i].type));
        }
        // The column definitions are shared, so the twins can take the source's values unchanged.
        // Each drop is registered right after its table is created, before a later step can fail.
        for (const QString &table : {source, editTwin, copyTwin}) {
            sql(QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(table, columns.join(", ")));
            server->dropAtEnd(QStringLiteral("DROP TABLE \"%1\"").arg(table));
        }
        sql(QStringLiteral("INSERT INTO \"%1\" VALUES (%2)").arg(source, values.join(", ")));
        // The value columns are left out and so start as NULL, which is the old value the edits
        // below pass along. The copy twin gets no row here, since the copied INSERT brings its own
        // id 1.
        sql(QStringLiteral("INSERT INTO \"%1\" (id) VALUES (1)").arg(editTwin));
    }

    QueryResult query(const QString &statement)
    {
        // Of several results the last one counts. An empty list becomes a default result, so
        // callers check the row count before they read a cell.
        const QList<QueryResult> results = awaitTask(server->database()->executeRawQuery(statement));
        return results.isEmpty() ? QueryResult() : results.last();
    }

    TableDataController *openTab(const QString &table) { return server->openLoadedTab(table, schema); }
    static std::optional<QueryResult> page(const TableDataController &data) { return ServerInstance::loadedPage(data); }

    // As a member it is in place before SetUp() runs and lasts until the fixture is destroyed, so
    // it covers the whole test.
    const ScopedTimeZone utc{"UTC"};
    QString source, editTwin, copyTwin;
};

TEST_P(PostgresValueRoundTrip, EachValueReadsAsTheServerWritesItAndGoesBackUnchanged)
{
    QStringList serverTexts;
    // The server casts each value to text itself, which gives the expected text for the cases
    // without a shown form of their own.
    for (qsizetype i = 0; i < qsizetype(std::size(valueCases)); ++i)
        serverTexts << QStringLiteral("%1::text AS %1").arg(valueColumn(i));
    // This local hides the fixture's member of the same name; below it, the member is reached as
    // this->server.
    const QueryResult server = query(QStringLiteral("SELECT %1 FROM \"%2\"").arg(serverTexts.join(", "), source));
    ASSERT_EQ(server.rowCount(), 1);

    TableDataController *sourceTab = openTab(source);
    ASSERT_NE(sourceTab, nullptr);
    ASSERT_TRUE(page(*sourceTab));
    // A copy, because it is still needed for the edits, the JSON and the INSERT after other tabs
    // have been opened.
    const QueryResult gridPage = *page(*sourceTab);
    const QString everything = QStringLiteral("SELECT * FROM \"%1\"").arg(source);
    const std::pair<const char *, QueryResult> reads[] = {
        {"grid page", gridPage},
        {"editor's run", query(everything)},
        {"read-only query", awaitTask(this->server->database()->executeReadOnlyQuery(everything, schema))},
    };
    // The same expectations hold for the three paths, so a value that reads differently on one of
    // them fails under that path's name.
    for (const auto &[path, result] : reads) {
        ASSERT_EQ(result.rowCount(), 1) << path;
        for (qsizetype i = 0; i < qsizetype(std::size(valueCases)); ++i) {
            const ValueCase &c = valueCases[i];
            SCOPED_TRACE(std::string(path) + ": " + c.type + " " + c.value);
            // For '(1.50,)' the server writes "(1.50,)" but the cell form is "(1.5,)", so the
            // case's own text wins where it has one.
            const QString expected = c.shown ? QString::fromUtf8(c.shown) : cellText(server, 0, valueColumn(i));
            EXPECT_EQ(cellText(result, 0, valueColumn(i)), expected);
        }
    }

    // Each shown text typed into the edit twin's empty cell and committed on its own.
    TableDataController *editTab = openTab(editTwin);
    ASSERT_NE(editTab, nullptr);
    QStringList editFailures;
    for (qsizetype i = 0; i < qsizetype(std::size(valueCases)); ++i) {
        const QString column = valueColumn(i);
        // Read again on each turn, since the commit of the turn before reloads the tab.
        const std::optional<QueryResult> shown = page(*editTab);
        ASSERT_TRUE(shown);
        const qsizetype index = shown->columnNames().indexOf(column);
        ASSERT_GE(index, 0) << column.toStdString();
        const QString dataType = shown->columns().at(index).dataType;
        // The new text comes from the source's page and the old value is nullopt, for the NULL
        // that the twin's cell still holds. The type is taken from the twin's own page.
        editTab->modificationTracker()->trackCellModification(0, column, cellText(gridPage, 0, column), std::nullopt, dataType);
        awaitTask(editTab->saveModifications());
        // A finished save is not yet a loaded page; the next turn needs both the end of loading
        // and a page to read.
        ASSERT_TRUE(waitUntil([&] { return !editTab->isLoading() && page(*editTab); }, 20000));
        // Failures are gathered instead of asserted, so one refused value does not hide the rest.
        // The alert and the pending change are cleared, or the refused edit would still be pending
        // at the next commit.
        if (editTab->showingErrorAlert()) {
            editFailures << QStringLiteral("%1 %2: %3").arg(valueCases[i].type, valueCases[i].value,
                                                            editTab->currentError().value_or(QString()));
            editTab->setShowingErrorAlert(false);
            editTab->discardChanges();
        }
    }
    EXPECT_TRUE(editFailures.isEmpty()) << editFailures.join(u'\n').toStdString();

    const RowExportFormats::Selection row{&gridPage, {0}, gridPage.columnNames(), DatabaseType::postgres};
    // The copy is an array with one object for the one selected row. get<std::string>() throws if
    // a value is not a JSON string, so a range or date copied as another JSON type fails too.
    const nlohmann::json copied = nlohmann::json::parse(RowExportFormats::json(row).toStdString());
    for (qsizetype i = 0; i < qsizetype(std::size(valueCases)); ++i) {
        const ValueCase &c = valueCases[i];
        SCOPED_TRACE(std::string("JSON copy: ") + c.type + " " + c.value);
        EXPECT_EQ(QString::fromStdString(copied.at(0).at(valueColumn(i).toStdString()).get<std::string>()),
                  c.shown ? QString::fromUtf8(c.shown) : cellText(server, 0, valueColumn(i)));
    }
    // The selected columns include id, so the INSERT creates the copy twin's row on its own.
    sql(RowExportFormats::insertStatements(row, copyTwin));

    QStringList compared;
    // IS NOT DISTINCT FROM compares the stored values, not their texts, and gives false rather
    // than NULL when one side is NULL. A cell whose edit was refused is still NULL and so reads
    // "false" here. The texts are fetched only for the failure messages.
    for (qsizetype i = 0; i < qsizetype(std::size(valueCases)); ++i)
        compared << QStringLiteral("s.%1 IS NOT DISTINCT FROM e.%1 AS edited_%1, s.%1 IS NOT DISTINCT FROM c.%1 AS copied_%1,"
                                   " e.%1::text AS edited_text_%1, c.%1::text AS copied_text_%1")
                        .arg(valueColumn(i));
    const QueryResult stored = query(QStringLiteral("SELECT %1 FROM \"%2\" s, \"%3\" e, \"%4\" c")
                                         .arg(compared.join(", "), source, editTwin, copyTwin));
    // Each table holds one row, so the join gives one; a missing row in either twin would leave
    // none.
    ASSERT_EQ(stored.rowCount(), 1);
    for (qsizetype i = 0; i < qsizetype(std::size(valueCases)); ++i) {
        const ValueCase &c = valueCases[i];
        const QString column = valueColumn(i);
        SCOPED_TRACE(std::string(c.type) + " " + c.value + " shown as " + cellText(gridPage, 0, column).toStdString());
        EXPECT_EQ(cellText(stored, 0, "edited_" + column), "true") << cellText(stored, 0, "edited_text_" + column).toStdString();
        EXPECT_EQ(cellText(stored, 0, "copied_" + column), "true") << cellText(stored, 0, "copied_text_" + column).toStdString();
    }
}

// The types and casts are PostgreSQL's own, so this fixture runs on that engine alone.
INSTANTIATE_TEST_SUITE_P(Engine, PostgresValueRoundTrip, testing::Values(SQLEngines::Engine::postgres), SQLEngines::engineName);

} // namespace pg_value_round_trip
