#pragma once

#include "services/ConnectionUriPreparer.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

class Connection;
class DatabaseDriverBox;
class KeychainHelper;

// What a driver session throws when it has no driver for its caller: it is not open, or it was
// closed (or asked for another connection) while it opened.
class DriverSessionError : public std::exception {
public:
    static inline const QString notConnectedDescription = QStringLiteral("Not connected to database");
    QString description() const { return notConnectedDescription; }
    const char *what() const noexcept override { return "Not connected to database"; }
};

// A driver of its own, never a window's, opened on one saved connection and database: the door to
// a database of the notebook's blocks and of the agent. Opening takes the connection's address as
// a window does (PostgreSQL's default database where none is named, a Convex deployment in the
// address), through an SSH tunnel of the session's own where the connection has one, connects a
// new driver and then selects the database when the driver did not open on it. A tunnel that ends
// drops the driver, so the next connect opens again. Main thread; the driver's calls run on its
// DatabaseDriverBox.
class DriverSession : public QObject {
public:
    // A caller's turn on the session, for callers that must not see it reconnect under them; the
    // next waiting caller goes on when it goes.
    class Use {
    public:
        Use() = default;
        Use(Use &&other) noexcept : m_session(std::exchange(other.m_session, nullptr)) { }
        Use &operator=(Use &&other) noexcept;
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;
        ~Use();

    private:
        friend class DriverSession;
        explicit Use(DriverSession *session) : m_session(session) { }
        DriverSession *m_session = nullptr;
    };

    DriverSession(ConnectionUriPreparer preparer, const KeychainHelper &keychain, QObject *parent = nullptr);
    // Closes the session.
    ~DriverSession() override;

    // Holds a driver connected for the connection and database (empty: the connection's own; SQLite
    // never names one). The pair already held returns at once, and callers that come while it
    // opens share that opening and its outcome. Another pair opens a new driver, which replaces
    // the held one once it is connected; a failure throws the driver's error and keeps what was
    // held. Throws DriverSessionError when the session was closed, or asked for another pair,
    // while it opened, and once it is shut down.
    QCoro::Task<void> connect(std::shared_ptr<Connection> connection, QString database);
    // Drops the driver (it disconnects after its queued calls) and stops its tunnel; the next
    // connect opens again. Never throws.
    void close();
    // Closes for good.
    void shutDown();
    bool isShutDown() const { return m_shutDown; }
    // Ends the statement the driver runs, from outside its queue.
    void cancelRunningStatement();
    // Waits until every earlier caller's Use has gone.
    QCoro::Task<Use> begin();

    bool isConnected() const { return m_held.has_value(); }
    // The open driver; throws DriverSessionError when none is open.
    std::shared_ptr<DatabaseDriverBox> driver() const;
    std::optional<QString> connectedKeychainId() const;
    // Empty for SQLite and where no database was named.
    std::optional<QString> connectedDatabaseName() const;
    // The tunnel the open driver goes through.
    std::optional<QUuid> tunnelID() const;

private:
    struct Key {
        QString connectionKeychainId;
        QString database;
        friend bool operator==(const Key &, const Key &) = default;
    };
    struct Held {
        Key key;
        std::shared_ptr<DatabaseDriverBox> box;
        std::optional<QUuid> tunnel;
    };
    struct Opening {
        Key key;
        std::shared_ptr<QPromise<void>> promise;
    };

    QCoro::Task<void> open(quint64 generation, std::shared_ptr<Connection> connection, Key key,
                           std::shared_ptr<QPromise<void>> promise);
    void retire(const Held &held) const;
    void release();

    ConnectionUriPreparer m_preparer;
    const KeychainHelper &m_keychain;
    // Raised by every close, so an opening that finishes after one keeps nothing.
    quint64 m_generation = 0;
    bool m_shutDown = false;
    std::optional<Opening> m_opening;
    std::optional<Held> m_held;
    bool m_inUse = false;
    std::deque<std::shared_ptr<QPromise<void>>> m_waiting;
};
