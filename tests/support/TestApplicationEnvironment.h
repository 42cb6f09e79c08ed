#pragma once

#include "model/Connection.h"
#include "model/QueryHistoryEntry.h"
#include "model/RecentTableEntry.h"
#include "platform/KeychainHelper.h"
#include "platform/ObjectStore.h"
#include "platform/UserDefaults.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionService.h"
#include "services/SSHTunnelService.h"

#include <QTemporaryDir>

#include <memory>

// The application environment of one test: a store and a settings file in a folder of its own,
// the in-memory keychain, a tunnel service and a connection service. Nothing of it outlives the test.
struct TestApplicationEnvironment {
    TestApplicationEnvironment()
        : store(std::make_unique<ObjectStore>(folder.filePath(QStringLiteral("default.store")),
                                              QList<StoreModel>{Connection::storeModel(), QueryHistoryEntry::storeModel(),
                                                                RecentTableEntry::storeModel()})),
          defaults(std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("settings.json")))),
          keychain(std::make_shared<InMemoryKeychainBackend>())
    {
        KeychainHelper::setBackend(keychain);
        environment.objectStore = store.get();
        environment.userDefaults = defaults.get();
        environment.tunnelService = &tunnels;
        environment.connectionService = &connectionService;
    }
    TestApplicationEnvironment(const TestApplicationEnvironment &) = delete;
    TestApplicationEnvironment &operator=(const TestApplicationEnvironment &) = delete;

    QTemporaryDir folder;
    std::unique_ptr<ObjectStore> store;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<InMemoryKeychainBackend> keychain;
    SSHTunnelService tunnels;
    ApplicationEnvironment environment;
    ConnectionService connectionService{environment};
};
