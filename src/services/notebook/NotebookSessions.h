#pragma once

#include "services/ConnectionUriPreparer.h"

#include <QHash>
#include <QString>

#include <memory>

class DriverSession;
class Connection;
class KeychainHelper;

// The driver sessions of one notebook: one per saved connection and database, shared by every
// block that reads them. The blocks own their session together; it closes when the last of them
// lets go of it, and every session closes for good with the registry.
class NotebookSessions {
public:
    NotebookSessions(const KeychainHelper &keychain, ConnectionUriPreparer preparer);
    ~NotebookSessions();
    NotebookSessions(const NotebookSessions &) = delete;
    NotebookSessions &operator=(const NotebookSessions &) = delete;

    ConnectionUriPreparer &preparer() { return m_preparer; }

    // The session of the connection on the database (empty: the connection's own), made when no
    // block holds one. A block connects it for that pair only.
    std::shared_ptr<DriverSession> acquire(const std::shared_ptr<Connection> &connection, const QString &database);
    // How many sessions some block holds.
    qsizetype count() const;

private:
    struct Key {
        QString connectionKeychainId;
        QString database;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0)
        {
            return qHashMulti(seed, key.connectionKeychainId, key.database);
        }
    };

    const KeychainHelper &m_keychain;
    ConnectionUriPreparer m_preparer;
    QHash<Key, std::weak_ptr<DriverSession>> m_sessions;
};
