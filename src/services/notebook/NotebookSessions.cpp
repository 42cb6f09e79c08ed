/*
 * Hands out driver sessions keyed by connection and database, so that callers asking for the same
 * pair share one. The registry keeps weak references only: the callers' shares keep a session
 * alive, and the destructor shuts down those still held.
 */
#include "services/notebook/NotebookSessions.h"

#include "model/Connection.h"
#include "services/DriverSession.h"

NotebookSessions::NotebookSessions(const KeychainHelper &keychain, ConnectionUriPreparer preparer)
    : m_keychain(keychain), m_preparer(std::move(preparer))
{
}

NotebookSessions::~NotebookSessions()
{
    for (const std::weak_ptr<DriverSession> &held : std::as_const(m_sessions))
        if (const std::shared_ptr<DriverSession> session = held.lock())
            session->shutDown();
}

std::shared_ptr<DriverSession> NotebookSessions::acquire(const std::shared_ptr<Connection> &connection,
                                                              const QString &database)
{
    // Expired entries go first, since removing them later could invalidate the reference taken on
    // the next line.
    m_sessions.removeIf([](const auto &entry) { return entry.value().expired(); });
    std::weak_ptr<DriverSession> &held = m_sessions[Key{connection->keychainId(), database}];
    std::shared_ptr<DriverSession> session = held.lock();
    if (!session) {
        session = std::make_shared<DriverSession>(m_preparer, m_keychain);
        held = session;
    }
    return session;
}

qsizetype NotebookSessions::count() const
{
    return std::count_if(m_sessions.cbegin(), m_sessions.cend(), [](const auto &held) { return !held.expired(); });
}
