#pragma once

#include <QString>

#include <optional>

class Connection;
class KeychainHelper;
class ObjectStore;

// What removing a saved connection did: whether the record is gone, and what failed.
struct SavedConnectionRemoval {
    bool recordRemoved = false;
    std::optional<QString> failure;
};

// Removes a saved connection for good: its query history, its recent tables and its record in one
// store transaction, then its three keychain items. A failed transaction changes nothing and leaves
// the secrets alone. The caller closes an open instance first.
SavedConnectionRemoval removeSavedConnection(ObjectStore &store, const KeychainHelper &keychain,
                                             const Connection &connection);
