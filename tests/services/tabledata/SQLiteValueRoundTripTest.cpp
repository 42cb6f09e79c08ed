/*
 * Compares what the grid shows and writes with what the SQLite file really holds. Each test starts
 * from the table vals, filled with one row per entry of cases(), and those that write go through
 * the controller's modification tracker and save(). Results are checked by SQL or by engineValue,
 * which is given the database file's path instead of the server instance. The order of cases() is
 * the shared key: entry i is grid row i when sorted by id, and has id i + 1.
 */
#include "support/CellText.h"
#include "support/Failure.h"
#include "support/InstanceOnEngine.h"
#include "support/QStringPrinting.h"
#include "support/SQLiteValueCases.h"
#include "support/WaitUntil.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableDataController.h"

#include <gtest/gtest.h>

#include <cmath>

// Every SQLite value reads the same on the grid's page, in the editor and in a read-only query,
// and the grid's edit and Commit writes the shown text back as the same value in the same storage
// class: the infinities of a REAL column, numbers in columns of no numeric affinity, text holding
// NUL characters.

namespace {

using SQLEngines::Engine;
using sqlite_values::cases;

class SQLiteValueRoundTrip : public InstanceOnEngine {
protected:
    void SetUp() override
    {
        InstanceOnEngine::SetUp();
        if (setUpStopped())
            return;
        // Filled anew before every test, in the order of the cases, which the lookups by id i + 1
        // depend on.
        sql(sqlite_values::tableDefinition(QStringLiteral("vals")));
        for (const QString &statement : sqlite_values::insertStatements(QStringLiteral("vals")))
            sql(statement);
    }

    // Has to name the file the server instance works on, since engineValue looks there for what
    // the grid has written.
    QString path() const { return folder.filePath(QStringLiteral("engine.db")); }
    QList<QueryResult> query(const QString &statement)
    {
        QList<QueryResult> results;
        // GoogleTest's fatal assertions cannot be used in a function that returns a value, so a
        // failed statement is only recorded and an empty list returned. A caller that takes
        // first() checks the size before.
        EXPECT_EQ(failureOf([&] { results = awaitTask(server->database()->executeRawQuery(statement)); }), QString())
            << statement.toStdString();
        return results;
    }
    TableDataController *openTab(const QString &table, const QString &sortColumn, qint64 rows)
    {
        return server->openLoadedTab(table, schema, sortColumn, rows);
    }
    static std::optional<QueryResult> page(const TableDataController &data) { return ServerInstance::loadedPage(data); }
    void save(TableDataController &data)
    {
        // A fatal failure in here leaves only this helper; the calling test goes on to its own
        // checks.
        awaitTask(data.saveModifications());
        ASSERT_TRUE(waitUntil([&] { return !data.isLoading(); }, 20000));
        EXPECT_FALSE(data.showingErrorAlert()) << data.currentError().value_or(QString()).toStdString();
        EXPECT_EQ(data.pendingChangeCount(), 0);
    }
};

// What each case shows: its text, <data:HEX> for bytes, <null> for NULL.
QString expectedCell(const sqlite_values::Case &value)
{
    // One fixed text stands for every blob, so each blob case has to hold the bytes 00 FF; a case
    // with other bytes would need its own text here.
    if (value.storageClass == QLatin1String("blob"))
        return QStringLiteral("<data:00ff>");
    if (value.storageClass == QLatin1String("null"))
        return QStringLiteral("<null>");
    return value.shown;
}

TEST_P(SQLiteValueRoundTrip, EveryReadShowsTheStoredValue)
{
    // Sorting by id puts case i in row i, and the two queries below order the same way, so one
    // index serves all three results.
    TableDataController *data = openTab(QStringLiteral("vals"), QStringLiteral("id"), cases().size());
    ASSERT_NE(data, nullptr);
    const QList<QueryResult> editor = query(QStringLiteral("SELECT * FROM vals ORDER BY id"));
    ASSERT_EQ(editor.size(), 1);
    QueryResult read;
    ASSERT_EQ(failureOf([&] { read = awaitTask(server->database()->executeReadOnlyQuery(QStringLiteral("SELECT * FROM vals ORDER BY id"))); }),
              QString());
    const std::optional<QueryResult> shownPage = page(*data);
    ASSERT_TRUE(shownPage);
    // Holds pointers into the three results above, which have to stay alive and unchanged while
    // the loop runs.
    const std::vector<std::pair<const char *, const QueryResult *>> paths{
        {"the grid's page", &*shownPage}, {"the editor's run", &editor.first()}, {"a read-only query", &read}};
    for (qsizetype i = 0; i < cases().size(); ++i) {
        const sqlite_values::Case &value = cases()[i];
        SCOPED_TRACE(QStringLiteral("%1 = %2").arg(QLatin1String(value.column), QLatin1String(value.literal)).toStdString());
        const std::optional<sqlite_values::EngineValue> stored = sqlite_values::engineValue(path(), "vals", value.column, i + 1);
        ASSERT_TRUE(stored);
        // Checks the case list itself: a literal that the column's affinity turned into another
        // storage class would otherwise test something else than intended.
        EXPECT_EQ(stored->storageClass, value.storageClass) << "the case stores what it says";
        for (const auto &[name, result] : paths) {
            const QString shown = cellText(*result, i, QLatin1String(value.column));
            EXPECT_EQ(shown, expectedCell(value)) << name;
            // Blobs and NULLs are shown as placeholders, not as texts of their values, so there is
            // nothing to hold against the stored value.
            if (stored->storageClass != u"blob" && stored->storageClass != u"null") {
                EXPECT_TRUE(sqlite_values::shownAs(*stored, shown)) << name << ": " << shown.toStdString() << " for " << testing::PrintToString(*stored);
            }
            if (stored->storageClass == u"text") {
                // The shown text alone cannot prove this: bytes that are not UTF-8 all show as
                // U+FFFD. The value behind the cell is compared instead, in hex so that a failure
                // is readable.
                const std::optional<DatabaseValue> cell = result->value(i, result->storedColumnIndex(QLatin1String(value.column)));
                ASSERT_TRUE(cell) << name;
                EXPECT_EQ(sqlite_values::textBytes(*cell).toHex(), stored->bytes.toHex()) << name << ": the value keeps the bytes";
            }
        }
    }
}

TEST_P(SQLiteValueRoundTrip, EditAndCommitWriteTheShownTextBackAsTheSameValue)
{
    // A twin holding another value of the same storage class in every cell the grid edits.
    sql(sqlite_values::tableDefinition(QStringLiteral("twin")));
    // Picks a value that is sure to differ: a stored 7 becomes 8 and any other integer 7, a stored
    // 0.5 becomes 0.25 and any other real 0.5. Blobs and NULLs fall to the ELSE and are copied, as
    // the test does not edit them.
    const QString other = QStringLiteral("CASE typeof(%1) WHEN 'integer' THEN CASE WHEN %1 = 7 THEN 8 ELSE 7 END "
                                         "WHEN 'real' THEN CASE WHEN %1 = 0.5 THEN 0.25 ELSE 0.5 END "
                                         "WHEN 'text' THEN 'other' ELSE %1 END");
    // The insert names no columns, so the order r, t, b, u, i, n has to follow the table
    // definition.
    sql(QStringLiteral("INSERT INTO twin SELECT id, %1, %2, %3, %4, %5, %6 FROM vals")
            .arg(other.arg("r"), other.arg("t"), other.arg("b"), other.arg("u"), other.arg("i"), other.arg("n")));
    TableDataController *data = openTab(QStringLiteral("twin"), QStringLiteral("id"), cases().size());
    ASSERT_NE(data, nullptr);
    const std::optional<QueryResult> shown = page(*data);
    ASSERT_TRUE(shown);
    // The cases that were really edited; only these are compared after the save.
    QList<qsizetype> edited;
    for (qsizetype i = 0; i < cases().size(); ++i) {
        const sqlite_values::Case &value = cases()[i];
        // Bytes are not edited as text, and NULL has nothing to write back. A text of bytes that are
        // not UTF-8 shows U+FFFD for them, which typed is a character of its own (below).
        if (value.storageClass == QLatin1String("blob") || value.storageClass == QLatin1String("null")
            || (value.storageClass == QLatin1String("text")
                && sqlite_values::engineValue(path(), "vals", value.column, i + 1)->bytes != value.shown.toUtf8()))
            continue;
        const QString column = QLatin1String(value.column);
        const QString before = cellText(*shown, i, column);
        // If the twin already showed the target text, the edit would change nothing and the
        // comparison below would pass without proving a write.
        ASSERT_NE(before, value.shown);
        data->modificationTracker()->trackCellModification(int(i), column, value.shown, before, shown->column(column)->dataType);
        edited.append(i);
    }
    save(*data);

    for (qsizetype i : edited) {
        const sqlite_values::Case &value = cases()[i];
        SCOPED_TRACE(QStringLiteral("%1 = %2").arg(QLatin1String(value.column), QLatin1String(value.literal)).toStdString());
        // IS alone is not enough, since SQLite holds the integer 1 and the real 1.0 to be equal;
        // typeof tells them apart.
        const QList<QueryResult> same = query(
            QStringLiteral("SELECT s.%1 IS t.%1 AND typeof(s.%1) = typeof(t.%1) AS v FROM vals s JOIN twin t USING (id) WHERE id = %2")
                .arg(QLatin1String(value.column))
                .arg(i + 1));
        EXPECT_EQ(firstCell(same), "1");
        // The same comparison outside SQL, on storage class and content as read from the file.
        const auto stored = sqlite_values::engineValue(path(), "vals", value.column, i + 1);
        const auto written = sqlite_values::engineValue(path(), "twin", value.column, i + 1);
        ASSERT_TRUE(stored && written);
        EXPECT_EQ(*written, *stored);
    }
}

// Texts of bytes that are not UTF-8 show U+FFFD for them but keep them: one names its row (the first
// column of a table without a key) though another stray byte shows the same, and an edit of another
// cell leaves them as they were; an edited one stores what was typed.
TEST_P(SQLiteValueRoundTrip, TextsOfBytesThatAreNotUTF8NameTheirRowsAndStayUntilEdited)
{
    // Without a key, k is what finds a row again when an edit is saved.
    sql(QStringLiteral("CREATE TABLE raw (k TEXT, v TEXT, w TEXT)"));
    sql(QStringLiteral("INSERT INTO raw VALUES (CAST(X'61FF62' AS TEXT), 'x', CAST(X'FE' AS TEXT)),"
                       " (CAST(X'61FE62' AS TEXT), 'y', CAST(X'FE' AS TEXT))"));
    TableDataController *data = openTab(QStringLiteral("raw"), QStringLiteral("v"), 2);
    ASSERT_NE(data, nullptr);
    const std::optional<QueryResult> shown = page(*data);
    ASSERT_TRUE(shown);
    // Both keys show the same text, so an update that searched by the shown text could not tell
    // the rows apart; only the bytes FF and FE differ.
    ASSERT_EQ(cellText(*shown, 0, "k"), QStringLiteral("a\ufffdb"));
    ASSERT_EQ(cellText(*shown, 1, "k"), QStringLiteral("a\ufffdb"));
    TableModificationTracker *tracker = data->modificationTracker();
    // Row 0 changes v alone, so its w has to stay FE. Row 1 has U+FFFD and z typed into w, which
    // are stored as EF BF BD 7A in place of the FE.
    tracker->trackCellModification(0, "v", QString("x2"), QString("x"), QString());
    tracker->trackCellModification(1, "w", QStringLiteral("\ufffdz"), QStringLiteral("\ufffd"), QString());
    save(*data);
    // "x2" still sorts before "y", so the rows come back in the order they had in the grid.
    EXPECT_EQ(firstCell(query("SELECT group_concat(hex(k) || ':' || v || ':' || hex(w), ' ') AS v FROM (SELECT * FROM raw ORDER BY v)")),
              "61FF62:x2:FE 61FE62:y:EFBFBD7A");
}

// A table of columns without types, whose rows the grid tells apart by the number in the first column.
TEST_P(SQLiteValueRoundTrip, EditsOfATableWithoutTypesFindTheirRowsByNumbers)
{
    // Columns declared without a type convert nothing, so 42 stays an integer, 1.5 a real and '7'
    // a text.
    sql(QStringLiteral("CREATE TABLE plain (a, b)"));
    sql(QStringLiteral("INSERT INTO plain VALUES (42, 1.25), (1.5, 'x'), ('7', 'seven')"));
    TableDataController *data = openTab(QStringLiteral("plain"), QStringLiteral("a"), 3);
    ASSERT_NE(data, nullptr);
    const std::optional<QueryResult> shown = page(*data);
    ASSERT_TRUE(shown);
    // SQLite sorts numbers before texts, which gives 1.5, 42, '7' and not the order of insertion.
    // The row indexes of the edits below follow this order.
    ASSERT_EQ(cellText(*shown, 0, "a"), "1.5");
    ASSERT_EQ(cellText(*shown, 1, "a"), "42");
    ASSERT_EQ(cellText(*shown, 2, "a"), "7");
    TableModificationTracker *tracker = data->modificationTracker();
    // The three edits cover a text over a text, a number over a number, and "8" over a text, which
    // has to stay a text although it looks like a number.
    tracker->trackCellModification(0, "b", QString("y"), QString("x"), QString());
    tracker->trackCellModification(1, "b", QString("2.5"), QString("1.25"), QString());
    tracker->trackCellModification(2, "b", QString("8"), QString("seven"), QString());
    save(*data);
    EXPECT_EQ(firstCell(query("SELECT group_concat(quote(a) || ':' || quote(b) || ':' || typeof(b), ' ') AS v FROM "
                              "(SELECT * FROM plain ORDER BY a)")),
              "1.5:'y':text 42:2.5:real '7':'8':text")
        << "a number goes back as a number where the cell held one, a text as text";

    // The edits left column a alone, so row 1 is still the one with 42. The deletion has to find
    // it by that number, leaving 1.5 and '7'.
    tracker->trackRowDeletion(1);
    save(*data);
    EXPECT_EQ(firstCell(query("SELECT group_concat(quote(a), ' ') AS v FROM (SELECT * FROM plain ORDER BY a)")), "1.5 '7'");
}

// A text naming an infinity, typed into a new row or over NULL, goes as the real into a column whose
// affinity stores numbers, where SQLite would keep it as text; other columns keep the text.
TEST_P(SQLiteValueRoundTrip, InfinitiesTypedWhereNoNumberWasAreStoredAsRealsWhereTheAffinityStoresNumbers)
{
    struct Typed {
        QString text;
        double real;
    };
    // HUGE_VAL is infinity for the doubles used here. "42" is the control: an ordinary number that
    // takes the usual path of each column's affinity.
    const QList<Typed> typed{{"inf", HUGE_VAL}, {"-inf", -HUGE_VAL}, {"Infinity", HUGE_VAL}, {"-INFINITY", -HUGE_VAL}, {"42", 42}};
    const QStringList columns{"r", "t", "b", "u", "i", "n"};
    sql(sqlite_values::tableDefinition(QStringLiteral("typed")));
    for (qsizetype i = 0; i < typed.size(); ++i)
        sql(QStringLiteral("INSERT INTO typed (id) VALUES (%1)").arg(i + 1));
    // The rows hold only an id, so every other cell is NULL and the edits below pass no old value.
    TableDataController *data = openTab(QStringLiteral("typed"), QStringLiteral("id"), typed.size());
    ASSERT_NE(data, nullptr);
    TableModificationTracker *tracker = data->modificationTracker();
    QList<ColumnMap<CellText>> newRows;
    // Each text is used twice: over the NULLs of loaded row i, and in a new row collected for the
    // insert.
    for (qsizetype i = 0; i < typed.size(); ++i) {
        ColumnMap<CellText> row;
        for (const QString &column : columns) {
            tracker->trackCellModification(int(i), column, typed[i].text, std::nullopt, QString());
            row.insert(column, typed[i].text);
        }
        newRows.append(row);
    }
    // The new rows start right after the loaded ones, at index 5 for rows 0 to 4. They carry no
    // id, so SQLite numbers them itself.
    tracker->trackRowInserts(int(typed.size()), newRows);
    save(*data);

    // Ids 1 to 5 are the edited rows and 6 to 10 the inserted ones, in the same order of texts. Id
    // 7, for instance, gives (7 - 1) % 5 = 1, which is "-inf".
    for (qsizetype id = 1; id <= 2 * typed.size(); ++id) {
        const Typed &value = typed[(id - 1) % typed.size()];
        for (const QString &column : columns) {
            SCOPED_TRACE(QStringLiteral("%1 in %2 of %3").arg(value.text, column, id <= typed.size() ? "a NULL cell" : "a new row").toStdString());
            const std::optional<sqlite_values::EngineValue> stored = sqlite_values::engineValue(path(), "typed", column, id);
            ASSERT_TRUE(stored);
            // Starts out blank so that fields which do not belong to the storage class keep their
            // defaults, as the whole struct is compared.
            sqlite_values::EngineValue expected;
            // These columns keep every text as typed, "42" included. In the others "42" becomes an
            // integer, except in r, which makes it the real 42.0; the infinities are reals in all
            // three.
            if (column == u"t" || column == u"b" || column == u"u") {
                expected.storageClass = QStringLiteral("text");
                expected.bytes = value.text.toUtf8();
            } else if (value.text == u"42" && column != u"r") {
                expected.storageClass = QStringLiteral("integer");
                expected.integer = 42;
            } else {
                expected.storageClass = QStringLiteral("real");
                expected.real = value.real;
            }
            EXPECT_EQ(*stored, expected);
        }
    }
}

// The fixture's base takes the engine as its parameter, so the tests need this instantiation to
// run, even with SQLite as the single value.
INSTANTIATE_TEST_SUITE_P(Engine, SQLiteValueRoundTrip, testing::Values(Engine::sqlite), SQLEngines::engineName);

} // namespace
