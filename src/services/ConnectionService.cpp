/*
 * Keeps the list of open connection instances, the id of the active one and the path to the
 * windows that show them. createInstance lists, activates and registers an instance; closeInstance
 * takes it out of the list and the sidebar, picks a successor and then awaits the disconnect.
 * Lookups scan the list and return raw pointers, which stay good only while some shared owner,
 * normally the list, still holds the instance.
 */
#include "services/ConnectionService.h"

#include "model/RecordSetter.h"
#include "services/SidebarItemRegistry.h"
#include "services/DatabaseService.h"
#include "model/Connection.h"
#include "services/ApplicationEnvironment.h"

// GCC 12 destroys the temporaries of a co_await expression twice, so every awaited call is
// first bound to a name saying what it awaits, and then awaited.

ConnectionService::ConnectionService(const ApplicationEnvironment &environment, QObject *parent)
    : QObject(parent), m_environment(environment)
{
}

ConnectionService::~ConnectionService() = default;

QList<ConnectionInstance *> ConnectionService::connectionInstances() const
{
    QList<ConnectionInstance *> instances;
    for (const auto &instance : m_connectionInstances)
        instances.append(instance.get());
    return instances;
}

void ConnectionService::setActiveConnectionInstanceId(const std::optional<QUuid> &id)
{
    if (assignIfChanged(m_activeConnectionInstanceId, id))
        emit activeConnectionInstanceIdChanged();
}

ConnectionInstance *ConnectionService::activeConnectionInstance() const
{
    if (m_connectionInstances.isEmpty())
        return nullptr;
    // With no id set, the first instance counts as active. A set id that is not in the list gives
    // nullptr, not the first instance.
    const QUuid wanted = m_activeConnectionInstanceId.value_or(m_connectionInstances.first()->id());
    return findInstanceById(wanted);
}

QUuid ConnectionService::createInstance(std::shared_ptr<Connection> connection)
{
    auto instance = std::make_shared<ConnectionInstance>(m_environment, std::move(connection));
    const QUuid id = instance->id();
    // Listed before either signal goes out, so a slot that looks up the new id finds the instance.
    m_connectionInstances.append(instance);
    emit connectionInstancesChanged();
    setActiveConnectionInstanceId(id);
    m_environment.sidebarItems->registerConnection(id);
    return id;
}

ConnectionInstance *ConnectionService::findInstanceById(const QUuid &id) const
{
    for (const auto &instance : m_connectionInstances) {
        if (instance->id() == id)
            return instance.get();
    }
    return nullptr;
}

ConnectionInstance *ConnectionService::findInstanceForConnection(const Connection &connection) const
{
    for (const auto &instance : m_connectionInstances) {
        if (instance->connection()->isSameRecord(connection))
            return instance.get();
    }
    return nullptr;
}

// The id is taken by value because the coroutine outlives the caller's argument once it suspends.
// An unknown id ends it without any signal.
QCoro::Task<void> ConnectionService::closeInstance(QUuid id, bool closeWindow)
{
    std::shared_ptr<ConnectionInstance> instance;
    qsizetype position = -1;
    for (qsizetype i = 0; i < m_connectionInstances.size(); ++i) {
        if (m_connectionInstances.at(i)->id() == id) {
            instance = m_connectionInstances.at(i);
            position = i;
            break;
        }
    }
    if (!instance)
        co_return;
    instance->resetToDisconnected();
    m_connectionInstances.removeIf([&id](const auto &listed) { return listed->id() == id; });
    emit connectionInstancesChanged();
    m_environment.sidebarItems->unregisterConnection(id);
    // An unset active id is handled as if the active instance had closed; a different active one
    // stays. The successor takes the freed position, or the last one: of A, B, C, closing B
    // (position 1) picks C, and closing C picks B through min(2, 1).
    if (!m_activeConnectionInstanceId || *m_activeConnectionInstanceId == id) {
        if (m_connectionInstances.isEmpty())
            setActiveConnectionInstanceId(std::nullopt);
        else
            setActiveConnectionInstanceId(
                m_connectionInstances.at(std::min(position, m_connectionInstances.size() - 1))->id());
    }
    // The parameter hides the method of the same name, hence this->.
    if (closeWindow)
        this->closeWindow(id);
    // Slots and the window callback have run since the first reset, so whatever they started on
    // the instance is reset before the disconnect.
    instance->resetToDisconnected();
    auto disconnecting = instance->databaseService()->disconnect();
    // The local reference keeps the instance alive until its driver and tunnel are closed.
    co_await std::move(disconnecting);
}

void ConnectionService::closeWindow(const QUuid &id)
{
    if (onCloseWindow)
        onCloseWindow(id);
}

bool ConnectionService::updateWindowTitle(const QUuid &id, const QString &title)
{
    // Gives false when no callback is set, just as when no window matched.
    return onUpdateWindowTitle && onUpdateWindowTitle(id, title);
}

std::optional<QUuid> ConnectionService::openConnection(ConnectionInstance *source, const QString &databaseName)
{
    if (!source)
        return std::nullopt;
    // Reuse needs both the same saved record and the same connected database, and source itself
    // can match. A reused instance is not made active here, whereas a new one is.
    for (const auto &instance : m_connectionInstances) {
        const std::optional<DatabaseWrapper> connected = instance->databaseService()->connectedDatabase();
        if (instance->connection()->isSameRecord(*source->connection()) && connected && connected->name == databaseName)
            return instance->id();
    }
    const QUuid id = createInstance(source->sharedConnection());
    // Looked up again because slots run by createInstance may already have closed it.
    ConnectionInstance *created = findInstanceById(id);
    if (!created)
        return std::nullopt;
    // A name that source does not list leaves the new instance without a database set, and its id
    // is still returned.
    for (const DatabaseWrapper &database : source->databases()) {
        if (database.name == databaseName) {
            created->databaseService()->setConnectedDatabase(database);
            break;
        }
    }
    return id;
}
