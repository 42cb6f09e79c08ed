#pragma once

#include "model/DatabaseType.h"
#include "services/ConnectionUriPreparer.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Connection;
class DatabaseDriverBox;
class KeychainHelper;

// One saved connection opened on one database for the blocks of a notebook that read it. Its
// first connect prepares the connection's address (through an SSH tunnel where the connection
// has one), connects a new driver and selects the database; it never switches database after
// that. Dropping the session closes it, and so does the end of its SSH tunnel. Main thread; the
// driver's calls run on its DatabaseDriverBox.
class ChartDriverSession : public QObject {
    Q_OBJECT
public:
    ChartDriverSession(std::shared_ptr<Connection> connection, QString database, const KeychainHelper &keychain,
                       ConnectionUriPreparer preparer, QObject *parent = nullptr);
    ~ChartDriverSession() override;

    std::shared_ptr<Connection> connection() const { return m_connection; }
    // Empty: the connection's own database.
    QString database() const { return m_database; }
    DatabaseType databaseType() const;
    bool isConnected() const { return bool(m_box); }

    // Opens the session unless it is open. Callers that come while it opens wait for that opening
    // and share its outcome; after a failure the next call tries again. Throws DatabaseError, or
    // ChartBlockError (not connected) when the session was closed meanwhile.
    QCoro::Task<void> connect();
    // Disconnects and drops the driver and stops the tunnel; a closed session opens again on the
    // next connect. Never throws.
    void disconnect();
    // Disconnects for good: every later connect fails as not connected.
    void shutDown();
    bool isShutDown() const { return m_shutDown; }
    // The open driver; throws ChartBlockError (not connected) when the session is not open.
    std::shared_ptr<DatabaseDriverBox> driver() const;

signals:
    void isConnectedChanged();

private:
    QCoro::Task<void> open(quint64 generation, std::shared_ptr<QPromise<void>> promise);
    // True when a driver was dropped.
    bool close();

    std::shared_ptr<Connection> m_connection;
    QString m_database;
    const KeychainHelper &m_keychain;
    ConnectionUriPreparer m_preparer;
    // Raised by every close, so an opening that finishes after one keeps nothing.
    quint64 m_generation = 0;
    bool m_shutDown = false;
    std::shared_ptr<QPromise<void>> m_opening;
    QFuture<void> m_openingFuture;
    std::shared_ptr<DatabaseDriverBox> m_box;
    std::optional<QUuid> m_tunnel;
};
