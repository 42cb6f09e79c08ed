/*
 * Runs against a live MariaDB server and checks that column values survive being read, edited and
 * copied. The fixture creates three tables with one column per entry of valueCases: a filled
 * source, a twin to edit and a twin to copy into. Values are first compared as text with what the
 * server itself writes, and the stored results are then compared inside the server, so the
 * client's reading cannot hide a difference. The remaining tests cover refused texts and rows
 * whose key is a BIT.
 */
#include "support/CellText.h"
#include "support/Failure.h"
#include "support/InstanceOnEngine.h"
#include "support/QStringPrinting.h"
#include "support/WaitUntil.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableDataController.h"
#include "services/tabledata/TableModificationTracker.h"
#include "ui/grid/GridCellPresentation.h"
#include "ui/grid/GridPendingEdits.h"
#include "ui/grid/RowExportFormats.h"

#include <QUuid>

#include <gtest/gtest.h>

// MariaDB values of many types read the same on the grid's page, the editor's run and a read-only
// query, each as the server's own text of it; and the shown texts, sent back through the grid's
// edit and Commit and through Copy as INSERT into twins of the table, store the same values.

namespace {

using SQLEngines::Engine;

// How the server writes a column's value as text; %1 is the column.
const char *const asChar = "CAST(%1 AS CHAR)";
// BIN writes no leading zeros, so b'000000000101' in a BIT(12) reads "101" and b'0' reads "0".
const char *const asBits = "BIN(%1)";
const char *const asWKT = "IF(ST_SRID(%1) = 0, ST_AsText(%1), CONCAT('SRID=', ST_SRID(%1), ';', ST_AsText(%1)))";
// Bytes, as the tests' cell text writes them.
const char *const asBytes = "CONCAT('<data:', LOWER(HEX(%1)), '>')";

// Type and literal are enough for an entry. {"YEAR", "2024"} is read with CAST, has no text fixed
// beforehand and counts as editable.
struct ValueCase {
    const char *type;
    const char *literal;
    const char *serverText = asChar;
    // What the cell must show, where the text is known beforehand.
    const char *shown = nullptr;
    // Bytes are looked at and copied, not edited.
    bool editable = true;
};

// An entry's position gives its column name, c0, c1 and so on, and the refusal test picks entries
// 0 and 6 by number, so new entries belong after those. Literals pass through C++ escaping and
// then SQL escaping: four backslashes in the source are two in the statement and one in the stored
// value.
const ValueCase valueCases[] = {
    {"BIT(1)", "b'1'", asBits, "1"},
    {"BIT(1)", "b'0'", asBits, "0"},
    {"BIT(12)", "b'101010101010'", asBits, "101010101010"},
    {"BIT(12)", "b'000000000101'", asBits, "101"},
    {"BIT(64)", "b'1111111111111111111111111111111111111111111111111111111111111111'", asBits},
    {"BIT(8)", "0", asBits, "0"},
    {"POINT", "POINT(1.5, -2)", asWKT, "POINT(1.5 -2)"},
    {"POINT", "POINT(1e0 / 3, 0.1e0 + 0.2e0)", asWKT, "POINT(0.3333333333333333 0.30000000000000004)"},
    {"GEOMETRY", "ST_GeomFromText('POLYGON((0 0,1 0,1 1,0 0))', 4326)", asWKT, "SRID=4326;POLYGON((0 0,1 0,1 1,0 0))"},
    {"LINESTRING", "ST_GeomFromText('LINESTRING(0.00001 1e15,123456789012345678 -1e-16)')", asWKT},
    {"MULTIPOINT", "ST_GeomFromText('MULTIPOINT(1 2,3 4)')", asWKT},
    {"MULTILINESTRING", "ST_GeomFromText('MULTILINESTRING((0 0,1 1),(2 2,3 3))')", asWKT},
    {"MULTIPOLYGON", "ST_GeomFromText('MULTIPOLYGON(((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5),(5.1 5.1,5.2 5.1,5.2 5.2,5.1 5.1)))')", asWKT},
    {"GEOMETRYCOLLECTION", "ST_GeomFromText('GEOMETRYCOLLECTION(POINT(1 2),LINESTRING(0 0,1 1))', 3857)", asWKT},
    {"GEOMETRY", "ST_GeomFromText('GEOMETRYCOLLECTION EMPTY')", asWKT, "GEOMETRYCOLLECTION EMPTY"},
    {"VARBINARY(8)", "X'00ff41'", asBytes, "<data:00ff41>", false},
    {"BINARY(3)", "X'00ff41'", asBytes, "<data:00ff41>", false},
    {"BLOB", "X'0001fe'", asBytes, "<data:0001fe>", false},
    {"VARCHAR(20) COLLATE utf8mb4_bin", "'Ab \\\\ é'", asChar, "Ab \\ é"},
    {"TEXT", "'two\\nlines, a '' quote'"},
    {"JSON", "'{\"a\": [1, 2.5, \"x\\\\\"y\"], \"b\": null}'"},
    {"ENUM('a','b c') CHARACTER SET binary", "'b c'", asChar, "b c"},
    {"SET('x','y') CHARACTER SET binary", "'x,y'", asChar, "x,y"},
    {"ENUM('a','B') COLLATE utf8mb4_bin", "'B'", asChar, "B"},
    {"YEAR", "2024"},
    {"YEAR", "0"},
    {"TINYINT(1)", "1"},
    {"BIGINT UNSIGNED", "18446744073709551615"},
    {"BIGINT", "-9223372036854775808"},
    {"DECIMAL(30,10)", "-12345678901234567890.0123456789"},
    {"DECIMAL(5,2)", "1.50", asChar, "1.50"},
    {"DOUBLE", "1e300"},
    {"DOUBLE", "-2.2250738585072014e-308"},
    {"DOUBLE", "0.1e0 + 0.2e0"},
    {"FLOAT", "1.5"},
    {"TIME", "'838:59:59'"},
    {"TIME(6)", "'-12:00:00.5'"},
    {"DATE", "'0000-00-00'"},
    {"DATETIME", "'0000-00-00 00:00:00'"},
    {"DATETIME(6)", "'2024-02-29 23:59:59.999999'"},
    {"DATE", "'9999-12-31'"},
    {"INET6", "'::ffff:1.2.3.4'"},
    {"UUID", "'f47ac10b-58cc-4372-a567-0e02b2c3d479'"},
};

QString column(size_t index)
{
    return QStringLiteral("c%1").arg(index);
}

class MySQLValueRoundTrip : public InstanceOnEngine {
protected:
    // The tables are made anew for each test, so an edit in one cannot be seen by another.
    void SetUp() override
    {
        InstanceOnEngine::SetUp();
        // The base class may have ended the set-up, and then the server must not be used.
        if (setUpStopped())
            return;
        // Eight random hex digits keep the tables apart from those of another run on the same
        // server.
        const QString suffix = QUuid::createUuid().toString(QUuid::Id128).left(8);
        source = QStringLiteral("vals_") + suffix;
        edited = QStringLiteral("vals_edited_") + suffix;
        copied = QStringLiteral("vals_copied_") + suffix;
        QStringList columns{QStringLiteral("id INT PRIMARY KEY")};
        QStringList literals{QStringLiteral("1")};
        for (size_t i = 0; i < std::size(valueCases); ++i) {
            columns.append(column(i) + u' ' + QString::fromLatin1(valueCases[i].type));
            // Read as UTF-8 because one literal holds "é"; the type names are plain ASCII.
            literals.append(QString::fromUtf8(valueCases[i].literal));
        }
        for (const QString &table : {source, edited, copied}) {
            // Both arguments go in with one call, so a percent sign inside the column list would
            // not be taken for a placeholder.
            sql(QStringLiteral("CREATE TABLE `%1` (%2)").arg(table, columns.join(QStringLiteral(", "))));
            // Registered right after each CREATE, so a failure later in the set-up still leaves
            // this table marked for dropping.
            server->dropAtEnd(QStringLiteral("DROP TABLE `%1`").arg(table));
        }
        sql(QStringLiteral("INSERT INTO `%1` VALUES (%2)").arg(source, literals.join(QStringLiteral(", "))));
        // The other columns start as NULL, so an edit that was never stored shows up as a
        // difference. The copied twin stays empty, since the INSERT under test brings its own row.
        sql(QStringLiteral("INSERT INTO `%1` (id) VALUES (1)").arg(edited));
    }

    QueryResult firstResult(const QString &statement)
    {
        // An empty list becomes an empty result, which a row count check can report, where first()
        // would be undefined.
        const QList<QueryResult> results = awaitTask(server->database()->executeRawQuery(statement));
        return results.isEmpty() ? QueryResult() : results.first();
    }
    TableDataController *openTab(const QString &table) { return server->openLoadedTab(table, schema, std::nullopt, 1); }
    static QueryResult page(const TableDataController &data) { return ServerInstance::loadedPage(data).value_or(QueryResult()); }

    QString source, edited, copied;
};

TEST_P(MySQLValueRoundTrip, EveryValueReadsAsTheServerWritesItAndGoesBackUnchanged)
{
    QStringList serverTexts;
    // Each expression is named after its column, as in "BIN(c0) AS c0", so the same name finds the
    // cell in all the results compared below.
    for (size_t i = 0; i < std::size(valueCases); ++i)
        serverTexts.append(QString::fromLatin1(valueCases[i].serverText).arg(column(i)) + QStringLiteral(" AS ") + column(i));
    const QueryResult serverRead = firstResult(QStringLiteral("SELECT %1 FROM `%2`").arg(serverTexts.join(", "), source));
    ASSERT_EQ(serverRead.rowCount(), 1);

    TableDataController *sourceTab = openTab(source);
    ASSERT_NE(sourceTab, nullptr);
    const QueryResult gridPage = page(*sourceTab);
    // With no changes tracked, the presentation shows the page as it was loaded.
    TableModificationTracker noEdits;
    const GridPendingEdits pending(&noEdits);
    const GridCellPresentation grid(pending, false, gridPage, sourceTab->cachedSchema());
    const QueryResult editorRun = firstResult(QStringLiteral("SELECT * FROM `%1`").arg(source));
    const QueryResult readOnly = awaitTask(server->database()->executeReadOnlyQuery(QStringLiteral("SELECT * FROM `%1`").arg(source)));

    for (size_t i = 0; i < std::size(valueCases); ++i) {
        const ValueCase &c = valueCases[i];
        SCOPED_TRACE(std::string(c.type) + " " + c.literal);
        const QString name = column(i);
        const QString serverText = cellText(serverRead, 0, name);
        // Pins the reference itself. Without it a wrong server expression and an equally wrong
        // reading could agree.
        if (c.shown) {
            EXPECT_EQ(serverText, QString::fromUtf8(c.shown)) << "the case's own expectation of the server's text";
        }
        EXPECT_EQ(cellText(gridPage, 0, name), serverText) << "grid page";
        EXPECT_EQ(cellText(editorRun, 0, name), serverText) << "editor run";
        EXPECT_EQ(cellText(readOnly, 0, name), serverText) << "read-only query";
        // Checked in both directions: a BLOB must be refused for editing by one of the two tests,
        // and a YEAR by neither.
        EXPECT_EQ(grid.isBinaryCell(0, name) || grid.isColumnReadOnly(name), !c.editable) << "editable in the grid";
        if (c.editable) {
            EXPECT_EQ(grid.displayPreview(0, name), serverText) << "painted text";
        }
    }

    // The grid's edit: every editable cell of the twin's row set to the text the source showed.
    TableDataController *editedTab = openTab(edited);
    ASSERT_NE(editedTab, nullptr);
    for (size_t i = 0; i < std::size(valueCases); ++i) {
        // Sends the full display value, while the check above looked at the painted preview. The
        // old value is nullopt because the twin's cells are NULL. Binary columns are skipped and
        // remain NULL.
        if (valueCases[i].editable)
            editedTab->modificationTracker()->trackCellModification(0, column(i), grid.displayValue(0, column(i)), std::nullopt,
                                                                    QStringLiteral("text"));
    }
    awaitTask(editedTab->saveModifications());
    // The tab can still be loading when the save's task is done, so its error state is read after
    // that has ended.
    ASSERT_TRUE(waitUntil([&] { return !editedTab->isLoading(); }, 20000));
    EXPECT_FALSE(editedTab->showingErrorAlert()) << editedTab->currentError().value_or(QString()).toStdString();

    // Copy as INSERT of the page's row, run into the other twin.
    const RowExportFormats::Selection row{&gridPage, {0}, gridPage.columnNames(), DatabaseType::mysql};
    const QString insert = RowExportFormats::insertStatements(row, copied);
    sql(insert);

    QStringList comparisons;
    // <=> is the equality that treats NULL as a value: it gives 1 for two NULLs and 0 for a NULL
    // against a value, where = would give NULL. Column c0 yields edited_c0 and copied_c0.
    for (size_t i = 0; i < std::size(valueCases); ++i)
        comparisons.append(QStringLiteral("s.%1 <=> e.%1 AS edited_%1, s.%1 <=> c.%1 AS copied_%1").arg(column(i)));
    const QueryResult compared = firstResult(
        QStringLiteral("SELECT %1 FROM `%2` s, `%3` e, `%4` c").arg(comparisons.join(", "), source, edited, copied));
    // The join has no condition, so its row count is the product of the three tables' counts. One
    // row therefore also proves that the copied INSERT added exactly one.
    ASSERT_EQ(compared.rowCount(), 1);
    for (size_t i = 0; i < std::size(valueCases); ++i) {
        const ValueCase &c = valueCases[i];
        SCOPED_TRACE(std::string(c.type) + " " + c.literal);
        // A binary column was not edited and is still NULL in this twin, so its comparison would
        // give 0.
        if (c.editable) {
            EXPECT_EQ(cellText(compared, 0, "edited_" + column(i)), "1") << "the grid's edit stored the same value";
        }
        EXPECT_EQ(cellText(compared, 0, "copied_" + column(i)), "1") << "the INSERT copy stored the same value: " << insert.toStdString();
    }
}

// A text that names no value of its column is refused with the reason, instead of storing its
// characters as bits or a NULL for a geometry.
TEST_P(MySQLValueRoundTrip, AnEditToATextOfNoValueIsRefused)
{
    // "2" is not a binary digit, and "POINT(1 2" lacks its closing bracket. The first reason is
    // expected to speak of the digits, the second to carry the message about the geometry.
    const struct {
        size_t column;
        const char *typed;
        const char *reason;
    } cases[] = {
        {0, "2", "binary digits"},
        {6, "POINT(1 2", "Cannot get geometry object"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        // Guards the two positions: if valueCases is reordered the test stops here instead of
        // typing the text into a column of another type.
        ASSERT_STREQ(valueCases[c.column].type, c.column == 0 ? "BIT(1)" : "POINT");
        TableDataController *editedTab = openTab(edited);
        ASSERT_NE(editedTab, nullptr);
        editedTab->modificationTracker()->trackCellModification(0, column(c.column), QString::fromLatin1(c.typed), std::nullopt,
                                                                QStringLiteral("text"));
        awaitTask(editedTab->saveModifications());
        ASSERT_TRUE(waitUntil([&] { return !editedTab->isLoading(); }, 20000));
        // Here the error is the expected outcome, and its text must contain the reason.
        EXPECT_TRUE(editedTab->showingErrorAlert());
        EXPECT_TRUE(editedTab->currentError().value_or(QString()).contains(QLatin1String(c.reason)))
            << editedTab->currentError().value_or(QString()).toStdString();
        // Asks the server directly, since the tab may still show the typed text as pending.
        EXPECT_EQ(cellText(firstResult(QStringLiteral("SELECT %1 FROM `%2`").arg(column(c.column), edited)), 0, column(c.column)),
                  "<none>")
            << "the column stays NULL";
        // Takes the refused change out of the tracker, so it is not left pending after its case.
        editedTab->modificationTracker()->resetCell(0, column(c.column));
    }
}

// A row whose key is a BIT is found by the key's shown bits, for an edit and for a deletion.
TEST_P(MySQLValueRoundTrip, ARowKeyedByABitIsEditedAndDeletedByItsBits)
{
    // A table of its own is needed because the shared ones are keyed by an integer. Its name
    // carries the same random suffix.
    const QString keyed = source + QStringLiteral("_keyed");
    sql(QStringLiteral("CREATE TABLE `%1` (k BIT(8) PRIMARY KEY, v INT)").arg(keyed));
    server->dropAtEnd(QStringLiteral("DROP TABLE `%1`").arg(keyed));
    sql(QStringLiteral("INSERT INTO `%1` VALUES (b'101', 1)").arg(keyed));
    TableDataController *tab = openTab(keyed);
    ASSERT_NE(tab, nullptr);
    // The key is stored as the number 5 and shown as "101". The save has to turn that text back
    // into bits; taken as the decimal number 101 it would match no row.
    ASSERT_EQ(cellText(page(*tab), 0, "k"), "101");
    tab->modificationTracker()->trackCellModification(0, "v", QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("int"));
    awaitTask(tab->saveModifications());
    ASSERT_TRUE(waitUntil([&] { return !tab->isLoading(); }, 20000));
    EXPECT_FALSE(tab->showingErrorAlert()) << tab->currentError().value_or(QString()).toStdString();
    // Joins key and value into one text, so "101|2" shows that the value changed and the key did
    // not.
    EXPECT_EQ(cellText(firstResult(QStringLiteral("SELECT CONCAT(BIN(k), '|', v) AS r FROM `%1`").arg(keyed)), 0, "r"), "101|2");

    // Deletes through the tab that has just saved, so the row must still be found by its bits
    // after an edit.
    tab->modificationTracker()->trackRowDeletion(0);
    awaitTask(tab->saveModifications());
    ASSERT_TRUE(waitUntil([&] { return !tab->isLoading(); }, 20000));
    EXPECT_FALSE(tab->showingErrorAlert()) << tab->currentError().value_or(QString()).toStdString();
    // A deletion that matched no row might raise no error, so the rows are counted as well.
    EXPECT_EQ(cellText(firstResult(QStringLiteral("SELECT COUNT(*) AS n FROM `%1`").arg(keyed)), 0, "n"), "0");
}

// INET6 and UUID are column types of MariaDB that MySQL does not have, so the table of cases fits
// this engine.
INSTANTIATE_TEST_SUITE_P(Engine, MySQLValueRoundTrip, testing::Values(Engine::mariadb), SQLEngines::engineName);

} // namespace
