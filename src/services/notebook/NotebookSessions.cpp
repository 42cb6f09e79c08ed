#include "services/notebook/NotebookSessions.h"

#include "model/Connection.h"
#include "services/notebook/ChartDriverSession.h"

NotebookSessions::NotebookSessions(const KeychainHelper &keychain, ConnectionUriPreparer preparer)
    : m_keychain(keychain), m_preparer(std::move(preparer))
{
}

NotebookSessions::~NotebookSessions()
{
    closeAll();
}

std::shared_ptr<ChartDriverSession> NotebookSessions::acquire(const QUuid &blockId,
                                                              const std::shared_ptr<Connection> &connection,
                                                              const QString &database)
{
    const Key key{connection->keychainId(), database};
    if (const auto held = m_holders.constFind(blockId); held != m_holders.cend() && *held == key)
        return m_sessions.value(key).session;
    release(blockId);
    Held &held = m_sessions[key];
    if (!held.session)
        held.session = std::make_shared<ChartDriverSession>(connection, database, m_keychain, m_preparer);
    ++held.holders;
    m_holders.insert(blockId, key);
    return held.session;
}

void NotebookSessions::release(const QUuid &blockId)
{
    const auto holder = m_holders.constFind(blockId);
    if (holder == m_holders.cend())
        return;
    const Key key = *holder;
    m_holders.erase(holder);
    const auto held = m_sessions.find(key);
    if (held == m_sessions.end() || --held->holders > 0)
        return;
    const std::shared_ptr<ChartDriverSession> session = held->session;
    m_sessions.erase(held);
    // A block that still has the pointer finds it closed.
    session->disconnect();
}

void NotebookSessions::closeAll()
{
    const QHash<Key, Held> sessions = std::exchange(m_sessions, {});
    m_holders.clear();
    for (const Held &held : sessions)
        held.session->disconnect();
}
