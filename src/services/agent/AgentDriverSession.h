#pragma once

#include "services/ConnectionUriPreparer.h"
#include "services/DatabaseDriverBox.h"

#include <QMetaObject>
#include <QPromise>
#include <QString>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <deque>
#include <exception>
#include <memory>
#include <optional>

class Connection;
class KeychainHelper;

// The failure of an agent operation that needs a driver before any connect succeeded.
class AgentSessionError : public std::exception {
public:
    static inline const QString notConnectedDescription = QStringLiteral("Agent not connected to database");
    QString description() const { return notConnectedDescription; }
    const char *what() const noexcept override { return "Agent not connected to database"; }
};

// The agent's own database session: one driver in a box of its own (never a window's), with its
// own SSH tunnel, reconnected only for another connection or another database, or once its tunnel
// has ended. It serves one caller at a time: a caller holds a Use from begin() across its connect
// and its driver calls. Main thread; it must outlive the calls made on it.
class AgentDriverSession {
public:
    // Ends the caller's turn on the session when it goes; the next waiting caller goes on.
    class Use {
    public:
        Use() = default;
        Use(Use &&other) noexcept : m_session(std::exchange(other.m_session, nullptr)) { }
        Use &operator=(Use &&other) noexcept;
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;
        ~Use();

    private:
        friend class AgentDriverSession;
        explicit Use(AgentDriverSession *session) : m_session(session) { }
        AgentDriverSession *m_session = nullptr;
    };

    AgentDriverSession(ConnectionUriPreparer preparer, const KeychainHelper &keychain);
    // Stops the held driver's tunnel; the driver goes with its box.
    ~AgentDriverSession();
    AgentDriverSession(const AgentDriverSession &) = delete;
    AgentDriverSession &operator=(const AgentDriverSession &) = delete;

    // Waits until every earlier caller's Use has gone.
    QCoro::Task<Use> begin();

    // Holds a driver connected for the connection and database (empty: none selected; SQLite
    // never selects one). The same pair as held returns at once. A failed connect or database
    // selection throws the driver's error and keeps the held driver.
    QCoro::Task<void> connect(std::shared_ptr<Connection> connection, QString databaseName);

    // Runs body(driver) on the held driver; throws AgentSessionError without one.
    template <typename Body>
    auto run(Body body) -> QCoro::Task<std::invoke_result_t<Body, DatabaseDriver &>>
    {
        if (!m_box)
            throw AgentSessionError();
        const std::shared_ptr<DatabaseDriverBox> box = m_box;
        auto running = box->run(std::move(body));
        co_return co_await std::move(running);
    }

    // Ends the statement the held driver runs, from outside its queue.
    void cancelRunningStatement();

    std::optional<QString> connectedKeychainId() const { return m_connectedKeychainId; }
    std::optional<QString> connectedDatabaseName() const { return m_connectedDatabaseName; }
    bool isConnected() const { return m_box != nullptr; }
    // The held driver; null before the first connect succeeded.
    std::shared_ptr<DatabaseDriverBox> box() const { return m_box; }
    // For tests: the tunnel the held driver goes through.
    std::optional<QUuid> tunnelID() const { return m_tunnelID; }

private:
    void release();
    // Lets go of the held driver (its tunnel has ended); the next connect opens a new one.
    void dropDriver();

    ConnectionUriPreparer m_preparer;
    const KeychainHelper &m_keychain;
    std::shared_ptr<DatabaseDriverBox> m_box;
    std::optional<QUuid> m_tunnelID;
    std::optional<QString> m_connectedKeychainId;
    std::optional<QString> m_connectedDatabaseName;
    bool m_inUse = false;
    std::deque<std::shared_ptr<QPromise<void>>> m_waiting;
    QMetaObject::Connection m_tunnelWatch;
};
