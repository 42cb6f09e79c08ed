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

// PostgreSQL values of the types whose text this driver reads before the server does (date,
// timestamptz, jsonb, money) and their neighbour timestamp: a text the grid shows, typed into a
// cell and committed, stores the value written by SQL; so do the page's own texts, through the
// edit and through Copy as INSERT into a twin table. The server compares (IS NOT DISTINCT FROM).

namespace {

using SQLEngines::Engine;
using SQLEngines::engineName;

struct WriteBackCase {
    const char *type;
    const char *written; // SQL literal
    const char *typed;   // a text the grid shows for it
};

const WriteBackCase writeBackCases[] = {
    {"date", "'2024-02-29'", "2024-02-29"},
    {"date", "'infinity'", "infinity"},
    {"date", "'-infinity'", "-infinity"},
    {"date", "'0044-03-15 BC'", "0044-03-15 BC"},
    {"date", "'4713-01-01 BC'", "4713-01-01 BC"},
    {"date", "'10000-01-01'", "10000-01-01"},
    {"date", "'5874897-12-31'", "5874897-12-31"},
    {"timestamp", "'2024-01-15 10:30:00'", "2024-01-15 10:30:00"},
    {"timestamp", "'2024-02-29 23:59:59.999999'", "2024-02-29 23:59:59.999999"},
    {"timestamp", "'2024-02-29 23:59:59.5'", "2024-02-29 23:59:59.5"},
    {"timestamp", "'infinity'", "infinity"},
    {"timestamp", "'-infinity'", "-infinity"},
    {"timestamp", "'0044-03-15 12:00:00 BC'", "0044-03-15 12:00:00 BC"},
    {"timestamp", "'10000-01-01 00:00:00'", "10000-01-01 00:00:00"},
    {"timestamptz", "'2024-01-15 10:30:00+00'", "2024-01-15 10:30:00Z"},
    {"timestamptz", "'2024-01-15 10:30:00+00'", "2024-01-15T10:30:00Z"},
    {"timestamptz", "'2024-01-15 10:30:00+05:30'", "2024-01-15 10:30:00+0530"},
    {"timestamptz", "'2024-07-01 10:30:00-02:30'", "2024-07-01 10:30:00-0230"},
    {"timestamptz", "'2024-01-15 10:30:00+01'", "2024-01-15 10:30:00+01"},
    {"timestamptz", "'2024-02-29 23:59:59.999999+00'", "2024-02-29 23:59:59.999999Z"},
    {"timestamptz", "'2024-02-29 23:59:59.5+05:30'", "2024-02-29 23:59:59.5+0530"},
    {"timestamptz", "'infinity'", "infinity"},
    {"timestamptz", "'-infinity'", "-infinity"},
    {"timestamptz", "'0044-03-15 12:00:00+00 BC'", "0044-03-15 12:00:00Z BC"},
    {"timestamptz", "'10000-01-01 00:00:00+00'", "10000-01-01 00:00:00Z"},
    {"jsonb", R"('{"b": "é\"x"}')", R"({"b": "é\"x"})"},
    {"jsonb", R"('"just a string"')", R"("just a string")"},
    {"jsonb", R"('["a\", \"b"]')", R"(["a\", \"b"])"},
    {"jsonb", R"('{"a": [1, 2.50, null, true], "\\": "\t"}')", R"({"\\": "\t", "a": [1, 2.50, null, true]})"},
    {"jsonb", R"('{"a": 1}')", R"("{\"a\": 1}")"},
    {"money", "'12345678901234567.89'", "12345678901234567.89"},
    {"money", "'92233720368547758.07'", "92233720368547758.07"},
    {"money", "'-92233720368547758.08'", "-92233720368547758.08"},
    {"money", "'12.50'", "12.5"},
    {"money", "'0.01'", "0.01"},
    {"money", "'1234.56'", "$1,234.56"},
};

QStringList writeBackTypes()
{
    QStringList types;
    for (const WriteBackCase &c : writeBackCases)
        if (!types.contains(QLatin1String(c.type)))
            types.append(QLatin1String(c.type));
    return types;
}

// Every type's pair of columns compared on the server, with the texts the server writes for them.
QString pairsCompared(const QString &left, const QString &right)
{
    QStringList same, leftTexts, rightTexts;
    for (const QString &type : writeBackTypes()) {
        const QString column = u'"' + type + QStringLiteral("_%1\"");
        for (const QString &suffix : {QStringLiteral("v"), QStringLiteral("w")}) {
            same.append(QStringLiteral("%1.%2 IS NOT DISTINCT FROM %3.%2").arg(left, column.arg(suffix), right));
            leftTexts.append(left + u'.' + column.arg(suffix));
            rightTexts.append(right + u'.' + column.arg(suffix));
        }
    }
    return QStringLiteral("(%1) AS same, concat_ws(' | ', %2) AS left_text, concat_ws(' | ', %3) AS right_text")
        .arg(same.join(QStringLiteral(" AND ")), leftTexts.join(QStringLiteral(", ")), rightTexts.join(QStringLiteral(", ")));
}

class PostgresWriteBack : public InstanceOnEngine {
protected:
    void SetUp() override
    {
        InstanceOnEngine::SetUp();
        if (setUpStopped())
            return;
        suffix = QUuid::createUuid().toString(QUuid::Id128).left(10);
    }

    QList<QueryResult> sql(const QString &statement)
    {
        QList<QueryResult> results;
        EXPECT_EQ(failureOf([&] { results = awaitTask(server->database()->executeRawQuery(statement)); }), QString())
            << statement.toStdString();
        return results;
    }
    // A table of each type's pair of columns, "<type>_v" holding the case's value written by SQL
    // in the row of id i + 1 and "<type>_w" empty, open in a tab sorted by id.
    TableDataController *openTable(const QString &table)
    {
        QStringList columns{QStringLiteral("id int PRIMARY KEY")};
        for (const QString &type : writeBackTypes())
            columns << QStringLiteral("\"%1_v\" %1").arg(type) << QStringLiteral("\"%1_w\" %1").arg(type);
        sql(QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(table, columns.join(QStringLiteral(", "))));
        // With the view the comparison puts over it.
        server->dropAtEnd(QStringLiteral("DROP TABLE \"%1\" CASCADE").arg(table));
        QStringList rows;
        for (int i = 0; i < int(std::size(writeBackCases)); ++i) {
            const WriteBackCase &c = writeBackCases[i];
            rows << QStringLiteral("INSERT INTO \"%1\" (id, \"%2_v\") VALUES (%3, %4::%2)")
                        .arg(table, QLatin1String(c.type), QString::number(i + 1), QString::fromUtf8(c.written));
        }
        sql(rows.join(QStringLiteral(";\n")));
        return server->openLoadedTab(table, schema, QStringLiteral("id"), qint64(std::size(writeBackCases)));
    }
    static QueryResult page(const TableDataController &data) { return ServerInstance::loadedPage(data).value_or(QueryResult()); }
    // Types each text into its case's "_w" cell and commits it, one case at a time, so that one
    // refused text leaves the others to be judged.
    void editAndCommit(TableDataController &data, const QStringList &texts)
    {
        for (int i = 0; i < texts.size(); ++i) {
            const QString type = QLatin1String(writeBackCases[i].type);
            data.modificationTracker()->trackCellModification(i, type + QStringLiteral("_w"), texts.at(i), std::nullopt, type);
            awaitTask(data.saveModifications());
            ASSERT_TRUE(waitUntil([&] { return !data.isLoading() && !data.isProcessingUpdates(); }, 20000));
            EXPECT_FALSE(data.showingErrorAlert()) << writeBackCases[i].type << " " << writeBackCases[i].written << " as the text "
                                                   << texts.at(i).toStdString() << ": "
                                                   << data.currentError().value_or(QString()).toStdString();
            data.setShowingErrorAlert(false);
            data.discardChanges();
        }
    }
    // Each row of left equals its row of right (by id) in every column.
    void expectSameRows(const QString &left, const QString &right, const QStringList &texts, const char *path)
    {
        const QList<QueryResult> results = sql(QStringLiteral("SELECT l.id, %3 FROM \"%1\" l LEFT JOIN \"%2\" r USING (id) ORDER BY l.id")
                                                   .arg(left, right, pairsCompared(QStringLiteral("l"), QStringLiteral("r"))));
        ASSERT_EQ(results.size(), 1);
        ASSERT_EQ(results.first().rowCount(), qint64(std::size(writeBackCases)));
        for (int i = 0; i < int(std::size(writeBackCases)); ++i) {
            EXPECT_EQ(cellText(results.first(), i, QStringLiteral("same")), "true")
                << path << ": " << writeBackCases[i].type << " " << writeBackCases[i].written << " as the text "
                << texts.value(i).toStdString() << "\n  " << cellText(results.first(), i, QStringLiteral("left_text")).toStdString()
                << "\n  " << cellText(results.first(), i, QStringLiteral("right_text")).toStdString();
        }
    }
    // Each "_w" column of the table equals its "_v" column.
    void expectEditsStoredTheValues(const QString &table, const QStringList &texts)
    {
        const QString view = table + QStringLiteral("_as_written");
        QStringList columns{QStringLiteral("id")};
        for (const QString &type : writeBackTypes())
            columns << QStringLiteral("\"%1_v\", \"%1_v\" AS \"%1_w\"").arg(type);
        sql(QStringLiteral("CREATE VIEW \"%1\" AS SELECT %2 FROM \"%3\"").arg(view, columns.join(QStringLiteral(", ")), table));
        expectSameRows(table, view, texts, "edit and Commit");
    }

    QString suffix;
};

TEST_P(PostgresWriteBack, TextsTheGridShowsSaveAsTheirValues)
{
    const QString table = QStringLiteral("wb_typed_") + suffix;
    TableDataController *data = openTable(table);
    ASSERT_NE(data, nullptr);
    QStringList texts;
    for (const WriteBackCase &c : writeBackCases)
        texts << QString::fromUtf8(c.typed);
    editAndCommit(*data, texts);
    expectEditsStoredTheValues(table, texts);
}

// The page's own texts, read in a zone of whole hours, one of half hours and UTC, go back through
// the edit and through Copy as INSERT as the values they show.
TEST_P(PostgresWriteBack, PageTextsSaveAndCopyAsTheirValues)
{
    for (const char *zone : {"UTC", "Asia/Kolkata", "America/St_Johns"}) {
        SCOPED_TRACE(zone);
        const ScopedTimeZone timeZone(zone);
        const QString table = QStringLiteral("wb_page_%1_").arg(QString::fromLatin1(zone).section(u'/', -1).toLower()) + suffix;
        TableDataController *data = openTable(table);
        ASSERT_NE(data, nullptr);
        const QueryResult shown = page(*data);
        QStringList texts;
        for (int i = 0; i < int(std::size(writeBackCases)); ++i)
            texts << cellText(shown, i, QLatin1String(writeBackCases[i].type) + QStringLiteral("_v"));
        editAndCommit(*data, texts);
        expectEditsStoredTheValues(table, texts);

        const QString twin = table + QStringLiteral("_twin");
        sql(QStringLiteral("CREATE TABLE \"%1\" (LIKE \"%2\")").arg(twin, table));
        server->dropAtEnd(QStringLiteral("DROP TABLE \"%1\"").arg(twin));
        // Row by row, so that a refused copy leaves the others to be judged.
        const QueryResult saved = page(*data);
        for (int i = 0; i < saved.rowCount(); ++i)
            sql(RowExportFormats::insertStatements({&saved, {i}, saved.columnNames(), DatabaseType::postgres}, twin));
        expectSameRows(table, twin, texts, "Copy as INSERT");
    }
}

// A text that is no value of its column fails the commit with words that say so, and the edit
// stays pending.
TEST_P(PostgresWriteBack, TextsThatAreNoValueFailClearly)
{
    const QString table = QStringLiteral("wb_refused_") + suffix;
    TableDataController *data = openTable(table);
    ASSERT_NE(data, nullptr);
    const struct {
        const char *column;
        const char *text;
        const char *error;
    } cases[] = {
        {"date_w", "2024-02-30", "date/time field value out of range: \"2024-02-30\""},
        {"date_w", "someday", "Unable to parse date string someday"},
        {"timestamptz_w", "2023-02-30 10:00:00Z", "date/time field value out of range: \"2023-02-30 10:00:00Z\""},
        {"timestamptz_w", "2024-01-15 10:30:00", "Invalid PostgreSQL timestamptz format"},
        {"money_w", "abc", "Cannot convert 'abc' to money value for column money_w"},
        {"money_w", "1e5", "invalid input syntax for type money: \"1e5\""},
        {"money_w", "92233720368547758.08", "value \"92233720368547758.08\" is out of range for type money"},
        {"jsonb_w", "{\"a\": }", "invalid input syntax for type json"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        data->setShowingErrorAlert(false);
        data->modificationTracker()->trackCellModification(0, QString::fromLatin1(c.column), QString::fromUtf8(c.text), std::nullopt,
                                                           QString::fromLatin1(c.column).section(u'_', 0, 0));
        awaitTask(data->saveModifications());
        ASSERT_TRUE(waitUntil([&] { return !data->isLoading() && !data->isProcessingUpdates(); }, 20000));
        EXPECT_TRUE(data->showingErrorAlert());
        EXPECT_TRUE(data->currentError().value_or(QString()).contains(QString::fromUtf8(c.error)))
            << data->currentError().value_or(QStringLiteral("<no error>")).toStdString();
        EXPECT_EQ(data->pendingChangeCount(), 1);
        data->discardChanges();
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, PostgresWriteBack, testing::Values(Engine::postgres), engineName);

} // namespace
