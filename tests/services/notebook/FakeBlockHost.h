#pragma once

#include "support/FakeDriver.h"

#include "model/Connection.h"
#include "model/notebook/NotebookBlock.h"
#include "services/AnalyticsService.h"
#include "services/DatabaseDriverBox.h"
#include "services/notebook/NotebookBlockHost.h"
#include "services/notebook/QueryBlockViewModel.h"
#include "platform/UserDefaults.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>

#include <map>
#include <memory>

// A notebook for block view models: saved connections, saves counted, query outputs by block id,
// and one FakeDriver session per connection and database, shared by every holder and let go with
// the last one. A session's control can hold its connect, so flows end in any order. Sessions
// may run real drivers instead, connected to the connection's address.
class FakeBlockHost : public QObject, public NotebookBlockHost {
public:
    FakeBlockHost()
    {
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.json")));
        analytics.setUserDefaults(defaults.get());
    }

    QObject *hostObject() override { return this; }
    AnalyticsService *blockAnalytics() const override { return const_cast<AnalyticsService *>(&analytics); }
    QList<std::shared_ptr<Connection>> blockConnections() const override { return connections; }
    bool isViewingPublished() const override { return viewingPublished; }
    void saveBlock(NotebookBlock &block) override
    {
        ++blockSaves;
        savedConfig = block.configJSON();
    }
    void saveCachedResult(NotebookBlock &block) override
    {
        ++cacheSaves;
        savedCache = block.cachedResultJSON();
    }
    void queryResultDidChange(const QUuid &queryBlockId, const QueryResult &result) override
    {
        handedOutputs.append({queryBlockId, result.rowCount()});
    }
    std::optional<QueryResult> sourceQueryResult(const QUuid &queryBlockId) const override
    {
        const auto found = outputs.find(queryBlockId);
        return found == outputs.end() ? std::nullopt : std::optional<QueryResult>(found->second);
    }
    QCoro::Task<BlockSessionLease> openBlockSession(std::shared_ptr<Connection> connection, QString databaseName) override
    {
        const QString key = connection->keychainId() + QLatin1Char('/') + databaseName;
        // Every run takes the session again; only a session not held yet is opened.
        if (const std::shared_ptr<DatabaseDriverBox> open = sessions[key].lock())
            co_return BlockSessionLease{open, open};
        ++opens[key];
        std::unique_ptr<DatabaseDriver> driver = makeDriver ? makeDriver(*connection)
                                                            : std::make_unique<FakeDriver>(control(connection->keychainId(), databaseName));
        auto box = std::make_shared<DatabaseDriverBox>(std::move(driver));
        const QString uri = connection->url().value_or(QStringLiteral("fake://") + key);
        auto connecting = box->run([uri, databaseName](DatabaseDriver &driver) {
            driver.connect(uri);
            if (!databaseName.isEmpty())
                driver.selectDatabase(databaseName);
        });
        const QPointer<FakeBlockHost> self(this);
        co_await std::move(connecting);
        if (self) // a test that ended before the session opened took its host with it
            sessions[key] = box;
        co_return BlockSessionLease{box, box};
    }

    QCoro::Task<QueryBlockViewModel *> runSourceQuery(QUuid queryBlockId) override
    {
        const auto found = queryBlocks.find(queryBlockId);
        if (found == queryBlocks.end())
            co_return nullptr;
        QueryBlockViewModel *queryBlock = found->second;
        auto running = queryBlock->executeQuery();
        co_await std::move(running);
        co_return queryBlock;
    }

    std::shared_ptr<Connection> addConnection(DatabaseType type, const QString &name,
                                              const std::optional<QString> &defaultDatabase = std::nullopt,
                                              const std::optional<QString> &url = std::nullopt)
    {
        auto connection = std::make_shared<Connection>(type, url, name, ConnectionColor::blue, std::nullopt,
                                                       defaultDatabase);
        connections.append(connection);
        return connection;
    }
    // The control of the session on the connection and database, made on first use.
    std::shared_ptr<FakeDriverControl> control(const QString &keychainId, const QString &database)
    {
        std::shared_ptr<FakeDriverControl> &slot = controls[keychainId + QLatin1Char('/') + database];
        if (!slot)
            slot = std::make_shared<FakeDriverControl>();
        return slot;
    }
    bool isSessionOpen(const QString &keychainId, const QString &database) const
    {
        const auto found = sessions.find(keychainId + QLatin1Char('/') + database);
        return found != sessions.end() && !found->second.expired();
    }
    QStringList eventNames() const
    {
        QStringList names;
        for (const AnalyticsService::Event &event : analytics.events())
            names.append(event.name);
        return names;
    }

    // Makes the sessions' drivers; without it every session runs a FakeDriver on its own control.
    std::function<std::unique_ptr<DatabaseDriver>(const Connection &)> makeDriver;
    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    AnalyticsService analytics;
    QList<std::shared_ptr<Connection>> connections;
    bool viewingPublished = false;
    int blockSaves = 0;
    int cacheSaves = 0;
    QString savedConfig;
    QString savedCache;
    // The outputs a query block handed on: its id and the row count.
    QList<std::pair<QUuid, qsizetype>> handedOutputs;
    std::map<QUuid, QueryResult> outputs;
    // The query blocks runSourceQuery runs, by block id.
    std::map<QUuid, QueryBlockViewModel *> queryBlocks;
    std::map<QString, std::weak_ptr<DatabaseDriverBox>> sessions;
    std::map<QString, std::shared_ptr<FakeDriverControl>> controls;
    QHash<QString, int> opens;
};
