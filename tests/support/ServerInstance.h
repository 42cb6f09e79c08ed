#pragma once

#include "support/ServerConnections.h"
#include "support/ServicesTestSupport.h"
#include "support/TestApplicationEnvironment.h"
#include "support/TestServers.h"

#include "model/Connection.h"
#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/ConnectionService.h"
#include "services/DatabaseService.h"
#include "services/tabledata/TableDataController.h"
#include "support/WaitUntil.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

// A connection instance over a real test server, made by the environment's connection service.
// When the fixture ends, the statements given to dropAtEnd run (failures ignored) and the
// instance is closed, so a failed assertion leaves nothing behind on the server.
class ServerInstance {
public:
    ServerInstance(TestApplicationEnvironment &app, std::shared_ptr<Connection> record) : m_app(app)
    {
        m_instance = app.connectionService.findInstanceById(app.connectionService.createInstance(std::move(record)));
        EXPECT_NE(m_instance, nullptr);
    }
    ServerInstance(const ServerInstance &) = delete;
    ServerInstance &operator=(const ServerInstance &) = delete;
    ~ServerInstance()
    {
        if (!m_instance)
            return;
        for (const QString &statement : std::as_const(m_dropAtEnd))
            failureOf(m_instance->databaseService()->executeRawQuery(statement));
        close();
    }

    ConnectionInstance *instance() const { return m_instance; }
    DatabaseService *database() const { return m_instance->databaseService(); }

    // Connects the instance; the failure's text, empty when it connected.
    QString connect() { return failureOf(m_instance->connect()); }
    // Runs the statements, failing the test with the server's message when they fail.
    void sql(const QString &statement)
    {
        ASSERT_EQ(failureOf(database()->executeRawQuery(statement)), QString()) << statement.toStdString();
    }
    // Runs the statements and gives their results, failing the test with the server's message when they fail.
    QList<QueryResult> query(const QString &statement)
    {
        QList<QueryResult> results;
        EXPECT_EQ(failureOf([&] { results = awaitTask(database()->executeRawQuery(statement)); }), QString())
            << statement.toStdString();
        return results;
    }
    // Opens the table's tab and waits for its first page: sorted by sortColumn where one is given,
    // and holding rows rows where a count is given.
    TableDataController *openLoadedTab(const QString &table, const std::optional<QString> &schema,
                                       const std::optional<QString> &sortColumn = std::nullopt, std::optional<qint64> rows = std::nullopt)
    {
        m_instance->openTableTab(table, std::nullopt, std::nullopt, schema);
        DatabaseTab *tab = m_instance->selectedTab();
        auto *data = tab ? qobject_cast<TableDataController *>(m_instance->tableDataController(tab->id())) : nullptr;
        EXPECT_NE(data, nullptr) << table.toStdString();
        if (!data)
            return nullptr;
        if (sortColumn) {
            data->setSortColumn(*sortColumn);
            data->reload(TableDataSource::PageReload{});
        }
        EXPECT_TRUE(waitUntil([&] {
            const std::optional<QueryResult> page = loadedPage(*data);
            return !data->isLoading() && data->cachedSchema() && page && (!rows || page->rowCount() == *rows);
        }, 20000)) << table.toStdString();
        return data;
    }
    // The tab's page, once loaded.
    static std::optional<QueryResult> loadedPage(const TableDataController &data)
    {
        const TableListViewState state = data.viewState();
        return state.kind == TableListViewState::Kind::loaded ? state.result : std::nullopt;
    }
    // Runs at the end, before the instance closes, in the order given.
    void dropAtEnd(const QString &statement) { m_dropAtEnd.append(statement); }
    // Closes the instance now; the fixture's end then does nothing more.
    void close()
    {
        if (!m_instance)
            return;
        const QUuid id = m_instance->id();
        m_instance = nullptr;
        awaitTask(m_app.connectionService.closeInstance(id, false));
    }

private:
    TestApplicationEnvironment &m_app;
    ConnectionInstance *m_instance = nullptr;
    QStringList m_dropAtEnd;
};
