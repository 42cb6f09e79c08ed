#pragma once

#include "support/FakeDriver.h"
#include "support/TestApplicationEnvironment.h"

#include "model/Connection.h"
#include "model/notebook/Notebook.h"
#include "model/notebook/NotebookBlock.h"
#include "model/notebook/NotebookStore.h"
#include "model/notebook/QueryBlockConfig.h"
#include "services/ConnectionStore.h"
#include "ui/notebook/NotebookTabModels.h"

#include <map>
#include <memory>

// A notebook whose saved connections answer through scripted drivers, one per connection name,
// opened by a data controller as the notebook tab opens it.
class ScriptedNotebook {
public:
    ScriptedNotebook() : notebook(NotebookStore(*app.store).createNotebook()) { }

    // A saved connection; its driver answers as control(name) says.
    std::shared_ptr<Connection> addConnection(const QString &name, DatabaseType type,
                                              const std::optional<QString> &url = std::nullopt)
    {
        auto connection = std::make_shared<Connection>(
            type, url.value_or(QStringLiteral("%1://ann@127.0.0.1/%2").arg(rawValue(type), name)), name, ConnectionColor::blue);
        ConnectionStore(*app.store).save(*connection);
        drivers[connection->name()] = std::make_shared<FakeDriverControl>();
        kinds[connection->name()] = type;
        return connection;
    }
    std::shared_ptr<FakeDriverControl> control(const QString &name) { return drivers.at(name); }

    static QueryBlockConfig configOn(const Connection &connection, const QString &statement, const QString &outputName)
    {
        QueryBlockConfig config;
        config.connectionKeychainId = connection.keychainId();
        config.connectionName = connection.name();
        config.databaseType = rawValue(connection.databaseType());
        config.queryText = statement;
        config.outputName = outputName;
        config.rowLimit = 500;
        return config;
    }
    // A stored query block, with the configuration when one is given.
    std::shared_ptr<NotebookBlock> storeQueryBlock(const std::optional<QueryBlockConfig> &config, double height = 300)
    {
        auto block = std::make_shared<NotebookBlock>(notebook->id(), NotebookBlockKind::query, stored++);
        if (config)
            block->setQueryConfig(*config);
        block->setBlockHeight(height);
        NotebookStore(*app.store).save(*block);
        return block;
    }
    std::shared_ptr<NotebookBlock> storeBlock(NotebookBlockKind kind)
    {
        auto block = std::make_shared<NotebookBlock>(notebook->id(), kind, stored++);
        NotebookStore(*app.store).save(*block);
        return block;
    }
    // Opens the notebook over the scripted drivers, or over the real ones.
    void open(bool realDrivers = false)
    {
        controller = std::make_unique<NotebookTabModels>(notebook->id(), app.environment);
        if (!realDrivers)
            controller->blockModels().setDriverFactory([this](DatabaseType type) -> std::unique_ptr<DatabaseDriver> {
                // The tests use one connection of a kind, so the kind names the script.
                for (const auto &[name, control] : drivers)
                    if (kinds.at(name) == type)
                        return std::make_unique<FakeDriver>(control);
                return std::make_unique<FakeDriver>(std::make_shared<FakeDriverControl>());
            });
        controller->load();
    }
    std::shared_ptr<NotebookBlock> at(qsizetype index) const { return controller->document().blocks().at(index); }
    // The block as the store holds it now.
    std::optional<QueryBlockConfig> storedConfig(const QUuid &id)
    {
        for (const auto &block : NotebookStore(*app.store).blocks(notebook->id()))
            if (block->id() == id)
                return block->queryConfig();
        return std::nullopt;
    }

    TestApplicationEnvironment app;
    std::shared_ptr<Notebook> notebook;
    std::map<QString, std::shared_ptr<FakeDriverControl>> drivers;
    std::map<QString, DatabaseType> kinds;
    qint64 stored = 0;
    std::unique_ptr<NotebookTabModels> controller;
};
