#pragma once

class UserDefaults;

// The one-time move of an earlier sandboxed install's data. There is no sandbox on this platform,
// so nothing is copied; the flags are still set once, as the earlier install would have left them.
class SandboxStoreMigrator {
public:
    static inline constexpr const char *storeFlag = "sandboxStoreMigration.v1.completed";
    static inline constexpr const char *defaultsFlag = "sandboxDefaultsMigration.v1.completed";

    static bool isSandboxed();
    static void migrateIfNeeded(UserDefaults &defaults);
};
