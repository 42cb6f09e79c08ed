#pragma once

#include "model/DatabaseType.h"

#include <optional>

class AppViewModel;
class ConnectionInstance;
struct ApplicationEnvironment;
struct InterfaceEnvironment;
class SidebarViewModel;
class TabManager;

// What hosted views read from their surroundings: the window's state objects, the current
// connection's database kind, the application environment and the interface environment.
// Pointers may be null where a window has none.
struct ViewEnvironment {
    ConnectionInstance *instance = nullptr;
    AppViewModel *appViewModel = nullptr;
    SidebarViewModel *sidebarViewModel = nullptr;
    TabManager *tabManager = nullptr;
    std::optional<DatabaseType> currentDatabaseType;
    const ApplicationEnvironment *application = nullptr;
    const InterfaceEnvironment *interface = nullptr;
};
