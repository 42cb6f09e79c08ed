/*
 * Takes a text with a NUL in its middle through three ways of changing a grid, a cell edit, an
 * added row and a pasted row, on each of three engines. Every case gets a fresh table from
 * openTab, records one pending change in the tab's controller and awaits the save. The outcome is
 * then checked twice: in the controller's error and pending count, and in the database through
 * stored(). The engine parameter decides which of the two outcomes is expected.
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

#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

// A text holding a NUL character, saved through the grid: MariaDB and SQLite store it whole; PostgreSQL
// text holds none, so the save, the insert and the pasted row are refused with the column named, the
// edit stays pending and nothing is written (the client library would have cut the text at the NUL).

namespace {

using SQLEngines::Engine;
using SQLEngines::engineName;

// Three characters, bytes 61 00 62 in UTF-8, hence the "610062" in the expected rows. A text cut
// at the NUL would read back as "61".
const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");

class NulTextSaveOnEngines : public InstanceOnEngine {
protected:
    void SetUp() override
    {
        // A stop inside the base set-up returns only from the base's own function, so this one has
        // to ask setUpStopped() before it goes on.
        InstanceOnEngine::SetUp();
        if (setUpStopped())
            return;
        // Id128 prints the UUID as bare hex digits, so the first eight fit in a table name, as in
        // nul_1a2b3c4d_, and keep separate runs apart.
        prefix = QStringLiteral("nul_") + QUuid::createUuid().toString(QUuid::Id128).left(8) + u'_';
    }

    // A new table with one row (1, 'x') in a loaded tab sorted by id.
    TableDataController *openTab()
    {
        // Counts up within a test (…_1, …_2, …_3), so no case sees the rows of the one before. The
        // name is kept in the member because stored() reads the table opened last.
        table = prefix + QString::number(++tables);
        sql(QStringLiteral("CREATE TABLE %1 (id INT PRIMARY KEY, body TEXT)").arg(quotedName(table)));
        server->dropAtEnd(QStringLiteral("DROP TABLE ") + quotedName(table));
        sql(QStringLiteral("INSERT INTO %1 VALUES (1, 'x')").arg(quotedName(table)));
        return server->openLoadedTab(table, schema, QStringLiteral("id"), 1);
    }
    // "id=hex of body" per stored row, by id.
    QStringList stored()
    {
        // Hex makes the NUL visible and comparable. MariaDB and SQLite print upper-case digits, so
        // lower() brings them to PostgreSQL's form; 'x' is 78 everywhere.
        const QString hex = GetParam() == Engine::postgres ? QStringLiteral("encode(convert_to(body, 'UTF8'), 'hex')")
                                                           : QStringLiteral("lower(hex(body))");
        const QList<QueryResult> results = server->query(QStringLiteral("SELECT id, %1 AS v FROM %2 ORDER BY id").arg(hex, quotedName(table)));
        QStringList rows;
        // first() must not be called on an empty list; an empty answer fails the caller's
        // comparison instead.
        if (results.isEmpty())
            return rows;
        for (qint64 row = 0; row < results.first().rowCount(); ++row)
            rows.append(cellText(results.first(), row, "id") + u'=' + cellText(results.first(), row, "v"));
        return rows;
    }

    QString prefix;
    int tables = 0;
    QString table;
};

TEST_P(NulTextSaveOnEngines, IsStoredWholeOrRefusedWithTheColumnNamed)
{
    const struct {
        const char *what;
        std::function<void(TableDataController &)> edit;
        // Includes the row the table began with: "1=78" is the untouched 'x'.
        QStringList kept; // what MariaDB and SQLite store
    } cases[] = {
        {"a cell's save",
         [](TableDataController &data) {
             data.modificationTracker()->trackCellModification(0, "body", withNul, QString("x"), "text");
         },
         {"1=610062"}},
        {"a new row's insert",
         [](TableDataController &data) {
             // The loaded row has index 0, so the added one is row 1. Its two cells still count as
             // one pending change, which the assertion on the count relies on.
             data.addRow();
             data.modificationTracker()->trackCellModification(1, "id", QString("2"), QString(), "int");
             data.modificationTracker()->trackCellModification(1, "body", withNul, QString(), "text");
         },
         {"1=78", "2=610062"}},
        {"a pasted row", [](TableDataController &data) { data.insertRows(QStringLiteral("3\t") + withNul + u'\n'); },
         {"1=78", "3=610062"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TableDataController *data = openTab();
        ASSERT_NE(data, nullptr);
        c.edit(*data);
        ASSERT_EQ(data->pendingChangeCount(), 1);
        awaitTask(data->saveModifications());
        // The outcome is read only once the controller has stopped loading, which the end of the
        // save's task alone does not show.
        ASSERT_TRUE(waitUntil([&] { return !data->isLoading(); }, 20000));
        if (GetParam() == Engine::postgres) {
            // Fatal, because the lines below dereference the error.
            ASSERT_TRUE(data->currentError());
            EXPECT_TRUE(data->showingErrorAlert());
            EXPECT_TRUE(data->currentError()->contains("The value of column \"body\" holds a NUL character"))
                << data->currentError()->toStdString();
            EXPECT_EQ(data->pendingChangeCount(), 1) << "the edit stays pending";
            EXPECT_EQ(stored(), QStringList{"1=78"}) << "nothing was written";
        } else {
            EXPECT_FALSE(data->showingErrorAlert()) << data->currentError().value_or(QString()).toStdString();
            EXPECT_EQ(data->pendingChangeCount(), 0);
            EXPECT_EQ(stored(), c.kept);
        }
        // A refused edit is still pending here, so it is dropped before the next case opens its
        // tab.
        data->discardChanges();
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, NulTextSaveOnEngines, testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         engineName);

} // namespace
