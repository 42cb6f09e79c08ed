/*
 * Gives a test a temporary object store and points the window controllers, connection instances
 * and connection service at it. SetUp opens the store before it installs the providers that hand
 * it out, and TearDown closes windows and instances before it clears them. The helpers save
 * connection records into that store, open instances on them and look windows up by tab type.
 */
#pragma once

#include "app/AppDelegate.h"
#include "app/AppTestSupport.h"
#include "app/ShellServices.h"
#include "app/TitlebarTabsWindow.h"
#include "app/WindowController.h"
#include "app/WindowList.h"
#include "model/Connection.h"
#include "platform/ObjectStore.h"
#include "services/QueryHistoryService.h"
#include "services/RecentTablesService.h"
#include "services/ConnectionInstance.h"
#include "services/ConnectionService.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Windows, instances and the store of one test, all gone again after it.
class ShellTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(storeDir.isValid());
        store = std::make_unique<ObjectStore>(storeDir.filePath(QStringLiteral("default.store")), AppDelegate::storeModels());
        WindowController::modelContainerProvider = [this] { return store.get(); };
        ConnectionInstance::setModelContainerProvider([this] { return store.get(); });
        // Closes the first window whose tab type is this connection and reports whether there was
        // one. It captures nothing of the fixture, unlike the two providers above, which hold this
        // and are cleared in TearDown.
        ConnectionService::shared().onCloseWindow = [](const QUuid &id) {
            for (TitlebarTabsWindow *window : WindowList::shared().windows())
                if (WindowController *c = WindowController::controllerFor(window); c && c->tabType() == TabType::connection(id)) {
                    // Cleared before performClose, so the controller already has the flag down
                    // while its window closes.
                    c->shouldTeardownConnectionOnClose = false;
                    window->performClose();
                    return true;
                }
            return false;
        };
    }

    void TearDown() override
    {
        // Comes first, while the providers still return the store to whatever is closing.
        closeEverything();
        WindowController::modelContainerProvider = nullptr;
        ConnectionInstance::setModelContainerProvider(nullptr);
    }

    static void closeEverything()
    {
        for (TitlebarTabsWindow *window : WindowList::shared().windows())
            window->performClose();
        for (ConnectionInstance *instance : ConnectionService::shared().connectionInstances())
            ConnectionService::shared().closeInstance(instance->id(), false);
        waitUntil([] { return WindowList::shared().windows().isEmpty()
                              && ConnectionService::shared().connectionInstances().isEmpty(); }, 3000);
        // processEvents alone does not deliver deferred deletes outside a running event loop, so
        // they are sent by type here.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    std::shared_ptr<Connection> saveConnection(const QString &name, DatabaseType type, const QString &url)
    {
        auto connection = std::make_shared<Connection>(type, url, name, ConnectionColor::blue);
        store->save(Connection::storeModelName, connection->toStoreRecord());
        return connection;
    }

    ConnectionInstance *openInstance(const QString &name, DatabaseType type = DatabaseType::postgres)
    {
        return ShellServices::createInstance(
            saveConnection(name, type, QStringLiteral("postgresql://user@localhost:5432/db")));
    }

    static QList<TitlebarTabsWindow *> windowsOf(const TabType &type)
    {
        QList<TitlebarTabsWindow *> found;
        for (TitlebarTabsWindow *window : WindowList::shared().windows())
            if (WindowController *c = WindowController::controllerFor(window); c && c->tabType() == type)
                found.append(window);
        return found;
    }

    // Declared before the store: members go in reverse order, so the store is destroyed before its
    // folder is removed.
    QTemporaryDir storeDir;
    std::unique_ptr<ObjectStore> store;
};
