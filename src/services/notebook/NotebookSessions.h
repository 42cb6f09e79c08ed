#pragma once

#include "services/ConnectionUriPreparer.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <memory>

class ChartDriverSession;
class Connection;
class KeychainHelper;

// The driver sessions of one notebook: one per saved connection and database, shared by the
// blocks that read them. A block holds at most one session; a session closes when its last
// block lets go, and every session closes with the registry.
class NotebookSessions {
public:
    NotebookSessions(const KeychainHelper &keychain, ConnectionUriPreparer preparer);
    ~NotebookSessions();
    NotebookSessions(const NotebookSessions &) = delete;
    NotebookSessions &operator=(const NotebookSessions &) = delete;

    ConnectionUriPreparer &preparer() { return m_preparer; }

    // The session of the connection on the database, held for the block from now on; a session
    // the block held before is let go first.
    std::shared_ptr<ChartDriverSession> acquire(const QUuid &blockId, const std::shared_ptr<Connection> &connection,
                                                const QString &database);
    // Lets the block's session go; nothing when it holds none.
    void release(const QUuid &blockId);
    void closeAll();
    // How many sessions are open for blocks.
    qsizetype count() const { return m_sessions.size(); }

private:
    struct Key {
        QString connectionKeychainId;
        QString database;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0) { return qHashMulti(seed, key.connectionKeychainId, key.database); }
    };
    struct Held {
        std::shared_ptr<ChartDriverSession> session;
        qsizetype holders = 0;
    };

    const KeychainHelper &m_keychain;
    ConnectionUriPreparer m_preparer;
    QHash<Key, Held> m_sessions;
    QHash<QUuid, Key> m_holders;
};
