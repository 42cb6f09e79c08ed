/*
 * Lets tests run a table data controller against an in-memory table instead of a real server. Test
 * and driver share one control object: the test puts rows, errors and holds into it, and the
 * driver writes its calls there. A held find or count blocks on the control's condition variable
 * until the test calls release(), which lets a test look at the state while a load is still under
 * way. The fixture connects an instance through this driver, opens a tab, waits for the first load
 * and count to end, and empties the log before the test body runs.
 */
#pragma once

#include "support/FakeDriver.h"
#include "support/CellText.h"
#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableDataController.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

// A FakeDriver that serves one table "items" (id primary key, name) and records its reads and writes.
struct TableDriverControl {
    std::mutex mutex;
    std::condition_variable released;
    int heldFinds = 0; // so many finds wait until release()
    int heldCounts = 0; // so many counts wait until release()
    // Goes up by one per release(). A waiting call remembers the number it saw and goes on once it
    // differs, so a spurious wake-up does not end the wait.
    int releases = 0;
    QStringList calls;
    DatabaseValueMap lastFilter;
    // -1 stands until the first find has been made.
    qint64 lastSkip = -1, lastLimit = -1;
    std::optional<QString> lastSort;
    bool lastAscending = true;
    QList<QString> rowNames{"a", "b", "c"};
    std::optional<qint64> rowCount; // none: the driver cannot count
    DatabaseValueMap lastCountFilter;
    std::optional<DatabaseError> findError;
    std::optional<DatabaseError> updateError;
    QStringList extraSchemaColumns; // columns the schema has and the rows lack

    // Takes the mutex itself, so a caller must not already hold it: std::mutex cannot be locked
    // twice by one thread.
    void record(const QString &call)
    {
        std::lock_guard lock(mutex);
        calls.append(call);
    }
    QStringList log()
    {
        std::lock_guard lock(mutex);
        return calls;
    }
    // Wakes every waiting find and count at once and clears the unused holds, so calls made
    // afterwards do not wait either.
    void release()
    {
        std::lock_guard lock(mutex);
        heldFinds = 0;
        heldCounts = 0;
        ++releases;
        released.notify_all();
    }
};

class TableDriver : public FakeDriver {
public:
    TableDriver(std::shared_ptr<FakeDriverControl> base, std::shared_ptr<TableDriverControl> control)
        : FakeDriver(std::move(base)), m_table(std::move(control))
    {
    }

    // Filter, skip, limit and sort are only recorded, not applied: a successful find returns all
    // of rowNames in list order, whatever was asked.
    QueryResult findDocuments(const QString &table, const std::optional<QString> &, const DatabaseValueMap &filter,
                              qint64 skip, qint64 limit, const std::optional<QString> &sortBy, bool ascending) override
    {
        std::unique_lock lock(m_table->mutex);
        // Logged before any wait, so a test can see in log() that a held find has arrived.
        m_table->calls.append("find " + table);
        m_table->lastFilter = filter;
        m_table->lastSkip = skip;
        m_table->lastLimit = limit;
        m_table->lastSort = sortBy;
        m_table->lastAscending = ascending;
        const QStringList rowNames = m_table->rowNames; // the rows as they were when asked
        // With heldFinds at 1, the first find takes the hold and waits, while a second one passes
        // straight through and can finish before it.
        if (m_table->heldFinds > 0) {
            --m_table->heldFinds;
            const int seen = m_table->releases;
            // The wait gives up the mutex while it blocks; otherwise release() and log() could
            // never get in.
            m_table->released.wait(lock, [this, seen] { return m_table->releases != seen; });
        }
        // Read after the wait, so an error set while the find is held still makes it fail.
        if (m_table->findError)
            throw *m_table->findError;
        QueryResult result({{"id", "int4", std::nullopt, 0}, {"name", "text", std::nullopt, 1}});
        for (int i = 0; i < rowNames.size(); ++i) {
            QueryRowCells row;
            // Ids follow the position in rowNames: "a", "b", "c" get 1, 2, 3.
            row.insert("id", QueryRowInfo(DatabaseValue::makeInt(i + 1), "int4"));
            row.insert("name", QueryRowInfo(DatabaseValue::makeString(rowNames[i]), "text"));
            result.appendRow(row);
        }
        result.totalCount = result.rowCount();
        return result;
    }
    qint64 countDocuments(const QString &table, const std::optional<QString> &schema, const DatabaseValueMap &filter) override
    {
        // Copied out of the locked block so that the base class is called below without the mutex
        // held.
        std::optional<qint64> rowCount;
        {
            std::unique_lock lock(m_table->mutex);
            m_table->calls.append("count " + table);
            m_table->lastCountFilter = filter;
            rowCount = m_table->rowCount; // the count as it was when asked
            if (m_table->heldCounts > 0) {
                --m_table->heldCounts;
                const int seen = m_table->releases;
                m_table->released.wait(lock, [this, seen] { return m_table->releases != seen; });
            }
        }
        return rowCount ? *rowCount : FakeDriver::countDocuments(table, schema, filter);
    }
    DatabaseSchemaResult fetchTableSchema(const QString &table, const std::optional<QString> &) override
    {
        m_table->record("schema " + table);
        DatabaseSchemaResult schema{table, "public", {}, 3};
        DatabaseSchemaInfo id;
        id.columnName = "id";
        id.dataType = "integer";
        ConstraintInfo key;
        key.type = ConstraintType::primaryKey;
        key.columns = {"id"};
        id.constraints = {key};
        DatabaseSchemaInfo name;
        name.columnName = "name";
        name.dataType = "text";
        schema.columns = {id, name};
        // Locked only after record() above has let go of the mutex.
        std::lock_guard lock(m_table->mutex);
        for (const QString &extra : m_table->extraSchemaColumns) {
            DatabaseSchemaInfo column;
            column.columnName = extra;
            schema.columns.append(column);
        }
        return schema;
    }
    QList<DatabaseIndexInfo> listIndexes(const QString &table, const std::optional<QString> &) override
    {
        m_table->record("indexes " + table);
        DatabaseIndexInfo index;
        index.name = "items_pkey";
        return {index};
    }
    void insertDocument(const QString &table, const std::optional<QString> &, const DatabaseValueMap &values) override
    {
        QStringList parts;
        // The log line has the form "insert items column=value,column=value", in the order in
        // which the map yields its entries.
        for (const auto entry : values)
            parts.append(entry.key + "=" + entry.value.description());
        m_table->record("insert " + table + " " + parts.join(","));
    }
    void updateDocument(const QString &table, const std::optional<QString> &, const DatabaseRecordID &id,
                        const DatabaseValueMap &changes) override
    {
        // Thrown before the call is recorded, so a refused update leaves no "update" line in the
        // log, unlike a failed find, which is logged first.
        if (m_table->updateError)
            throw *m_table->updateError;
        QStringList parts;
        for (const auto entry : changes)
            parts.append(entry.key + "=" + entry.value.description());
        m_table->record("update " + table + " " + id.columnName + "=" + id.value.description() + " " + parts.join(","));
    }
    void deleteDocument(const QString &table, const std::optional<QString> &, const DatabaseRecordID &id) override
    {
        m_table->record("delete " + table + " " + id.columnName + "=" + id.value.description());
    }

private:
    // Shared with the fixture, which can therefore still steer the driver after handing it to the
    // service.
    std::shared_ptr<TableDriverControl> m_table;
};

// Gives the "name" cells the controller shows, top to bottom. No result and a result without rows
// both give an empty list.
inline QStringList shownNames(const TableDataController &controller)
{
    QStringList names;
    const auto state = controller.viewState();
    if (!state.result)
        return names;
    for (int i = 0; i < state.result->rowCount(); ++i)
        names.append(cellText(*state.result, i, QStringLiteral("name")));
    return names;
}

class TableDataControllerTest : public testing::Test {
protected:
    void SetUp() override
    {
        instance = std::make_unique<ConnectionInstance>(
            app.environment, makeConnection(DatabaseType::postgres, "postgresql://u@h:5432/main"));
        // Set before connect() so that the connection is made through TableDriver. Each driver the
        // factory makes shares the same two control objects.
        instance->databaseService()->setDriverFactory(
            [this](DatabaseType) { return std::make_unique<TableDriver>(base, table); });
        awaitTask(instance->connect(QString("main")));
        instance->openTableTab("items", std::nullopt, std::nullopt, QString("public"));
        tab = instance->selectedTab();
        // The instance gave the new tab its own controller and started its first load.
        instanceController = qobject_cast<TableDataController *>(instance->tableDataController(tab->id()));
        ASSERT_NE(instanceController, nullptr);
        // The count must have ended too, or its "count items" line could still land in the log
        // after the clear below.
        ASSERT_TRUE(waitUntil([this] { return !instanceController->isLoading() && !instanceController->pageInfo().isCounting; }));
        EXPECT_EQ(shownNames(*instanceController), (QStringList{"a", "b", "c"}));
        std::lock_guard lock(table->mutex);
        table->calls.clear();
    }
    void TearDown() override
    {
        // Frees calls a test left waiting before the instance is destroyed, as nothing else would
        // wake them.
        table->release();
        instance.reset();
    }

    // A controller of its own for the tab, loaded once.
    std::unique_ptr<TableDataController> loadedController()
    {
        auto controller = std::make_unique<TableDataController>(instance.get(), tab);
        controller->load();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(waitUntil([&] {
            return controller->viewState().kind == TableListViewState::Kind::loaded && !controller->pageInfo().isCounting;
        }));
        return controller;
    }

    // Declared before the instance, which is built on its environment, so that it is also
    // destroyed after it.
    TestApplicationEnvironment app;
    std::shared_ptr<FakeDriverControl> base = std::make_shared<FakeDriverControl>();
    std::shared_ptr<TableDriverControl> table = std::make_shared<TableDriverControl>();
    std::unique_ptr<ConnectionInstance> instance;
    DatabaseTab *tab = nullptr;
    TableDataController *instanceController = nullptr;
};
