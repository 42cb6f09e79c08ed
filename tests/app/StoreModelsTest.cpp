/*
 * Pins down the list of models the application stores and checks that an older, smaller store can
 * be opened with it. The second test writes a store with three models, closes it, opens the same
 * file with the full list, and then uses both old and new models.
 */
#include "app/AppDelegate.h"
#include "model/Connection.h"
#include "model/QueryHistoryEntry.h"
#include "model/RecentTableEntry.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookStore.h"
#include "platform/ObjectStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(StoreModels, SevenModelsInTheirOrder)
{
    QStringList names;
    for (const StoreModel &model : AppDelegate::storeModels())
        names << model.name;
    // Compares lists, so a model that is added, renamed or moved fails the test.
    EXPECT_EQ(names, (QStringList{"Connection", "QueryHistoryEntry", "Notebook", "NotebookBlock", "AgentChat",
                                  "AgentMessage", "RecentTableEntry"}));
}

// A store written before the notebook and agent models existed opens with all seven and keeps its rows.
TEST(StoreModels, AStoreOfTheFirstThreeModelsOpensWithSeven)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    Connection connection(DatabaseType::sqlite, QStringLiteral("/tmp/a.db"), QStringLiteral("a"), ConnectionColor::blue);
    const RecentTableEntry recent = RecentTableEntry::make(connection.keychainId(), QStringLiteral("users"),
                                                           QStringLiteral("main"), std::nullopt, QStringLiteral("table"));
    {
        // The inner block destroys this store, and so closes the file, before the same path is
        // opened again with more models.
        ObjectStore old(path, {Connection::storeModel(), QueryHistoryEntry::storeModel(), RecentTableEntry::storeModel()});
        old.save(Connection::storeModelName, connection.toStoreRecord());
        old.save(RecentTableEntry::storeModelName, recent.toStoreRecord());
    }
    ObjectStore store(path, AppDelegate::storeModels());
    // Stops the test unless there is exactly one record, since the next line takes element 0.
    ASSERT_EQ(store.fetchAll(Connection::storeModelName).size(), 1);
    EXPECT_EQ(Connection::fromStoreRecord(store.fetchAll(Connection::storeModelName)[0])->name(), QStringLiteral("a"));
    const auto recentRecords = store.fetchAll(RecentTableEntry::storeModelName);
    ASSERT_EQ(recentRecords.size(), 1);
    EXPECT_EQ(RecentTableEntry::fromStoreRecord(recentRecords[0])->tableName, QStringLiteral("users"));

    // Notebook is not among the three models above, so this works only if opening the store made
    // room for it. The second NotebookStore looks the notebook up again by its id.
    const auto created = NotebookStore(store).createNotebook();
    EXPECT_EQ(NotebookStore(store).notebook(created->id())->title(), QStringLiteral("Untitled Notebook"));
}

} // namespace
