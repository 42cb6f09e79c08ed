#include "support/CellText.h"
#include "support/ComputedColumnTables.h"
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

// Rows copied from a table and pasted into a twin of it are written on every engine: the columns
// the engine fills itself and refuses to be written (generated columns, PostgreSQL's GENERATED
// ALWAYS identity) are left to it, whatever the pasted fields hold for them.

namespace {

using SQLEngines::Engine;
using SQLEngines::engineName;

class PastedRowsOnEngines : public InstanceOnEngine {
protected:
    void SetUp() override
    {
        InstanceOnEngine::SetUp();
        if (setUpStopped())
            return;
        table = QStringLiteral("pasted_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    }

    // The empty table's tab, its schema read.
    TableDataController *openTab()
    {
        sql(computed_columns::tableDefinition(GetParam(), quotedName(table)));
        server->dropAtEnd(QStringLiteral("DROP TABLE ") + quotedName(table));
        return server->openLoadedTab(table, schema, std::nullopt, 0);
    }

    QString table;
};

TEST_P(PastedRowsOnEngines, TheColumnsTheEngineFillsAreLeftToIt)
{
    TableDataController *data = openTab();
    ASSERT_NE(data, nullptr);
    // As the grid copies two rows of id, a, s (and v): the engine's values of s and v are not the
    // 99 pasted for them.
    data->insertRows(QStringLiteral("7\t10\t99\t99\n8\t-3\t99\t99\n"));
    ASSERT_EQ(data->pendingChangeCount(), 2);
    awaitTask(data->saveModifications());
    ASSERT_TRUE(waitUntil([&] { return !data->isLoading(); }, 20000));
    EXPECT_FALSE(data->showingErrorAlert()) << data->currentError().value_or(QString()).toStdString();
    EXPECT_EQ(data->pendingChangeCount(), 0);

    const QStringList generated = computed_columns::generatedColumns(GetParam());
    const QList<QueryResult> stored = server->query(QStringLiteral("SELECT id, a, %1 FROM %2 ORDER BY id").arg(generated.join(", "), quotedName(table)));
    ASSERT_EQ(stored.size(), 1);
    ASSERT_EQ(stored.first().rowCount(), 2);
    // PostgreSQL numbers an identity GENERATED ALWAYS itself; the others keep the pasted ids.
    const bool numbered = GetParam() == Engine::postgres;
    EXPECT_EQ(cellText(stored.first(), 0, "id"), numbered ? "1" : "7");
    EXPECT_EQ(cellText(stored.first(), 1, "id"), numbered ? "2" : "8");
    EXPECT_EQ(cellText(stored.first(), 0, "a"), "10");
    EXPECT_EQ(cellText(stored.first(), 0, "s"), "20");
    EXPECT_EQ(cellText(stored.first(), 1, "a"), "-3");
    EXPECT_EQ(cellText(stored.first(), 1, "s"), "-6");
    if (generated.contains("v")) {
        EXPECT_EQ(cellText(stored.first(), 0, "v"), "11");
        EXPECT_EQ(cellText(stored.first(), 1, "v"), "-2");
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, PastedRowsOnEngines, testing::Values(Engine::postgres, Engine::mariadb, Engine::sqlite),
                         engineName);

} // namespace
