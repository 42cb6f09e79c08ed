/*
 * Turns a list of discovered database containers into saved connection records and answers which
 * of those records have a running container. load() awaits the discovery, stores its result in the
 * members and hands the full list to apply(), which matches, refreshes or creates records, saves
 * them in one transaction and then drops duplicates. The state queries read the members that
 * load() filled, so they reflect the last applied discovery, not Docker at that moment. A
 * generation number and two flags keep overlapping load(), restart() and stop() calls from
 * applying stale results or running two discoveries at once.
 */
#include "services/docker/ContainerConnectionSync.h"

#include "model/Connection.h"
#include "platform/UserDefaults.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionService.h"
#include "services/ConnectionStore.h"
#include "services/SavedConnectionRemoval.h"

#include <QHash>
#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <algorithm>

Q_LOGGING_CATEGORY(lcHomeDocker, "tavo.home.docker")

// GCC 12 destroys the temporaries of a co_await expression twice, so every awaited call is
// first bound to a name saying what it awaits, and then awaited.

namespace {

bool nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// The earliest date a record keeps: a container never created nor started sorts after all others.
QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

} // namespace

ContainerConnectionSync::ContainerConnectionSync(const ApplicationEnvironment &environment,
                                                 DockerContainerDiscoveryService discovery, QObject *parent)
    : QObject(parent), m_environment(environment), m_discovery(std::move(discovery))
{
}

// Decides whether a record can be created or refreshed from the container. The kinds that break
// out of the switch are never ready, whatever credentials they carry.
bool ContainerConnectionSync::isReady(const DockerDatabaseCandidate &candidate)
{
    switch (candidate.databaseType) {
    case DatabaseType::postgres:
    case DatabaseType::mysql:
        return nonEmpty(candidate.username) && nonEmpty(candidate.password);
    case DatabaseType::mongodb:
        return true;
    case DatabaseType::convex:
    case DatabaseType::supabase:
    case DatabaseType::sqlite:
        break;
    }
    return false;
}

bool ContainerConnectionSync::isContainerBacked(const Connection &connection)
{
    return nonEmpty(connection.containerId()) || nonEmpty(connection.containerName());
}

QString ContainerConnectionSync::containerKey(const QString &containerName, DatabaseType type)
{
    // The type is part of the key, so a container name reused for another kind of database does
    // not fall into the same group.
    return rawValue(type) + u':' + containerName;
}

// Either the id or the name is enough. A container recreated under its old name gets a new id, yet
// still finds its record: a record with id a1 and name db matches a candidate with id b2 and name
// db, and applyCandidate() then writes b2 into it.
bool ContainerConnectionSync::connectionMatches(const Connection &connection, const DockerDatabaseCandidate &candidate)
{
    // A candidate without a name matches nothing, even when its id is the one in the record.
    if (candidate.containerName.isEmpty() || !isContainerBacked(connection)
        || connection.databaseType() != candidate.databaseType)
        return false;
    return connection.containerId() == candidate.id || connection.containerName() == candidate.containerName;
}

bool ContainerConnectionSync::isPreferredMatch(const Connection &a, const Connection &b,
                                               const DockerDatabaseCandidate &candidate)
{
    const bool aHoldsId = a.containerId() == candidate.id;
    const bool bHoldsId = b.containerId() == candidate.id;
    // The id decides only when exactly one of the two holds it; if both or neither do, the later
    // opening date wins. Equal dates give false both ways round, so callers that keep a current
    // best stay with the one they met first.
    if (aHoldsId != bHoldsId)
        return aHoldsId;
    return a.lastOpenedAt() > b.lastOpenedAt();
}

bool ContainerConnectionSync::isEnabled() const
{
    // Without a settings store the sync counts as enabled, the same as when the setting was never
    // written.
    return !m_environment.userDefaults || m_environment.userDefaults->boolValue(enabledKey, true);
}

QSet<QString> ContainerConnectionSync::containerBackedConnectionIds(
    const QList<std::shared_ptr<Connection>> &connections) const
{
    QSet<QString> ids;
    if (!isEnabled())
        return ids;
    for (const std::shared_ptr<Connection> &connection : connections) {
        if (isContainerBacked(*connection))
            ids.insert(connection->keychainId());
    }
    return ids;
}

QSet<QString> ContainerConnectionSync::stoppedContainerConnectionIds(
    const QList<std::shared_ptr<Connection>> &connections) const
{
    QSet<QString> ids;
    // Before a first result nothing is known about the containers, so none is reported as stopped;
    // an unavailable Docker is itself an answer and lets the loop run.
    if (!isEnabled() || (!m_dockerUnavailable && !m_hasDiscovered))
        return ids;
    for (const std::shared_ptr<Connection> &connection : connections) {
        if (!isContainerBacked(*connection))
            continue;
        // The search goes through m_discovered rather than m_candidates: a running container whose
        // credentials are incomplete is not ready, but its connection must still not be shown as
        // stopped.
        const bool running = !m_dockerUnavailable
            && std::any_of(m_discovered.begin(), m_discovered.end(), [&](const DockerDatabaseCandidate &candidate) {
                   return candidate.isRunning && connectionMatches(*connection, candidate);
               });
        if (!running)
            ids.insert(connection->keychainId());
    }
    return ids;
}

QCoro::Task<void> ContainerConnectionSync::load()
{
    if (!isEnabled()) {
        stop();
        co_return;
    }
    if (m_loading) {
        qCDebug(lcHomeDocker) << "[HomeDocker] Discovery already running; skipping duplicate request";
        co_return;
    }
    qCDebug(lcHomeDocker) << "[HomeDocker] Loading Docker candidates for Home";
    m_loading = true;
    // Remembered before the wait, so that a stop() during the discovery can be noticed after it.
    const quint64 generation = m_generation;
    emit stateChanged();

    // The object may be destroyed while the discovery runs on another thread. Members must not be
    // touched after the wait until this pointer has been checked.
    QPointer<ContainerConnectionSync> self(this);
    std::optional<QList<DockerDatabaseCandidate>> discovered;
    std::optional<DockerContainerDiscoveryError> failure;
    QString failureText;
    try {
        QFuture<QList<DockerDatabaseCandidate>> discovering = m_discovery.discoverCandidates();
        discovered = co_await std::move(discovering);
    } catch (const DockerContainerDiscoveryError &error) {
        failure = error;
        failureText = error.description();
    } catch (const std::exception &error) {
        // Other exceptions leave only a text and no kind, so they are logged below without
        // changing the availability flag.
        failureText = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;

    if (generation != m_generation) {
        // Stopped meanwhile (setting off, view gone): the result is stale.
    } else if (!discovered) {
        // Only an unavailable Docker clears the lists. After a timeout, a refused socket or a
        // failed command, the candidates and flags of the previous discovery stay as they were.
        if (failure && failure->kind() == DockerContainerDiscoveryError::Kind::dockerUnavailable) {
            m_dockerUnavailable = true;
            m_candidates.clear();
            m_discovered.clear();
        }
        qCDebug(lcHomeDocker).noquote() << "[HomeDocker] Docker discovery failed:" << failureText;
    } else {
        QList<DockerDatabaseCandidate> ready;
        std::copy_if(discovered->begin(), discovered->end(), std::back_inserter(ready), isReady);
        m_dockerUnavailable = false;
        m_candidates = ready;
        m_discovered = *discovered;
        m_hasDiscovered = true;
        // The whole list is passed, not just the ready part: apply() skips the unready ones
        // itself, but the removal of duplicates considers every container that was listed.
        apply(*discovered);
        const auto running = std::count_if(ready.begin(), ready.end(), [](const auto &c) { return c.isRunning; });
        qCDebug(lcHomeDocker).noquote().nospace()
            << "[HomeDocker] Home workspace list updated: " << ready.size() << " ready candidate(s) (" << running
            << " running, " << ready.size() - running
            << " stopped); matched stopped connections=" << stoppedContainerConnectionIds(savedConnections()).size();
    }
    // Reset on the stale and failed paths too, and before the pending restart below: restart()
    // would otherwise see a load under way, set the pending flag again and start nothing.
    m_loading = false;
    emit stateChanged();
    emit loadFinished();
    if (m_restartPending) {
        m_restartPending = false;
        restart();
    }
}

void ContainerConnectionSync::restart()
{
    if (!isEnabled()) {
        stop();
        return;
    }
    // Several requests during one load collapse into a single further load. Since stop() does not
    // clear m_loading, a stop followed by a restart also comes through here: the old load ends
    // without applying, then the new one begins.
    if (m_loading) {
        m_restartPending = true;
        return;
    }
    // The returned task is dropped on purpose of the call: a QCoro task starts running at once and
    // goes on without being awaited.
    load();
}

void ContainerConnectionSync::stop()
{
    ++m_generation;
    m_restartPending = false;
    // Worked out before the members are cleared, so that stopping an already empty sync sends no
    // signal.
    const bool changed = !m_candidates.isEmpty() || m_dockerUnavailable || m_hasDiscovered;
    m_candidates.clear();
    m_discovered.clear();
    m_dockerUnavailable = false;
    m_hasDiscovered = false;
    if (changed)
        emit stateChanged();
}

QList<std::shared_ptr<Connection>> ContainerConnectionSync::savedConnections() const
{
    if (!m_environment.objectStore)
        return {};
    try {
        QList<std::shared_ptr<Connection>> connections = ConnectionStore(*m_environment.objectStore).all();
        // Most recently opened first; the stable sort keeps the store's order among equal dates,
        // which makes the choice between otherwise equal matches repeatable.
        std::stable_sort(connections.begin(), connections.end(),
                         [](const auto &a, const auto &b) { return a->lastOpenedAt() > b->lastOpenedAt(); });
        return connections;
    } catch (const ObjectStoreError &error) {
        qCWarning(lcHomeDocker) << "Could not read the saved connections:" << error.reason();
        return {};
    }
}

// Overwrites the connection details of a new or existing record with those of the container. The
// name and id are written together, so a record found by only one of them holds both afterwards.
// The record itself is not saved here; apply() does that for the whole batch.
void ContainerConnectionSync::applyCandidate(Connection &connection, const DockerDatabaseCandidate &candidate) const
{
    connection.setContainerName(candidate.containerName);
    connection.setContainerId(candidate.id);
    connection.setHostname(candidate.host);
    connection.setPort(candidate.port);
    connection.setUsername(candidate.username);
    connection.setDefaultDatabase(candidate.databaseName);
    connection.setUpdatedAt(QDateTime::currentDateTimeUtc());
    if (candidate.databaseType == DatabaseType::mongodb) {
        // The address keeps the user name; the password stays in the keyring and is put back
        // when the record's address is built.
        connection.setUrl(candidate.connectionURL(false));
        connection.setSslMode(std::nullopt);
    } else {
        // These kinds connect through the host and port set above, so an address left in the
        // record is removed.
        connection.setUrl(std::nullopt);
        connection.setSslMode(QStringLiteral("disable"));
    }
    // A container that reveals no password leaves the one already in the keyring untouched.
    if (!nonEmpty(candidate.password) || !m_environment.keychain)
        return;
    // Reading first avoids writing to the keyring on each load when the password has not changed.
    const KeychainReadResult stored = m_environment.keychain->read(connection.keychainId());
    if (stored.isFound() && stored.value == *candidate.password)
        return;
    // A failed write is only logged; the other details of the record are still saved by the
    // caller.
    if (const KeychainResult written = connection.setPassword(*m_environment.keychain, candidate.password); !written)
        qCWarning(lcHomeDocker) << "Could not keep the container's password:" << written.errorMessage;
}

ContainerConnectionSync::Outcome ContainerConnectionSync::apply(const QList<DockerDatabaseCandidate> &discovered)
{
    Outcome outcome;
    if (!m_environment.objectStore)
        return outcome;
    QList<std::shared_ptr<Connection>> connections = savedConnections();
    QList<std::shared_ptr<Connection>> changed;
    for (const DockerDatabaseCandidate &candidate : discovered) {
        // Nameless containers must be skipped, because connectionMatches() refuses them: each load
        // would find no record and add another one.
        if (!isReady(candidate) || candidate.containerName.isEmpty())
            continue;
        // Several records may match one container. Only the best is refreshed; the others are left
        // for removeSurplusConnections().
        std::shared_ptr<Connection> preferred;
        for (const std::shared_ptr<Connection> &connection : std::as_const(connections)) {
            if (connectionMatches(*connection, candidate)
                && (!preferred || isPreferredMatch(*connection, *preferred, candidate)))
                preferred = connection;
        }
        if (preferred) {
            applyCandidate(*preferred, candidate);
            changed.append(preferred);
            ++outcome.updated;
            continue;
        }
        auto created = std::make_shared<Connection>(candidate.databaseType, std::nullopt, candidate.displayName(),
                                                    ConnectionColor::blue, ConnectionEnvironment::local);
        applyCandidate(*created, candidate);
        // The start time stands in for an opening date, so new records take a sensible place among
        // used ones. With no start time and a creation on 3 May, the record is dated 3 May.
        created->setLastOpenedAt(candidate.startedAt.value_or(candidate.createdAt.value_or(distantPast())));
        // Added to the searched list as well, so a later candidate in the same discovery that
        // matches this record updates it instead of creating a second one.
        connections.append(created);
        changed.append(created);
        ++outcome.added;
    }
    if (!changed.isEmpty()) {
        try {
            m_environment.objectStore->transaction([&] {
                ConnectionStore store(*m_environment.objectStore);
                for (const std::shared_ptr<Connection> &connection : std::as_const(changed))
                    store.save(*connection);
            });
            qCDebug(lcHomeDocker).nospace() << "[HomeDocker] Auto-added " << outcome.added
                                            << " Docker connection(s), updated " << outcome.updated;
        } catch (const ObjectStoreError &error) {
            qCDebug(lcHomeDocker).noquote() << "[HomeDocker] Failed to save auto-added Docker connections:"
                                            << error.reason();
        }
    }
    // Runs after the save because it reads the store again and has to see the ids and records just
    // written.
    outcome.removed = removeSurplusConnections(discovered);
    return outcome;
}

// Groups the saved records by container name and type, keeps the preferred one of each group and
// removes the rest. Returns how many records were really removed.
int ContainerConnectionSync::removeSurplusConnections(const QList<DockerDatabaseCandidate> &discovered)
{
    QHash<QString, DockerDatabaseCandidate> byKey;
    for (const DockerDatabaseCandidate &candidate : discovered)
        byKey.insert(containerKey(candidate.containerName, candidate.databaseType), candidate);
    QHash<QString, QList<std::shared_ptr<Connection>>> groups;
    // Keeps the groups in the order they were first met, as a QHash iterates in no defined order.
    QStringList keys;
    for (const std::shared_ptr<Connection> &connection : savedConnections()) {
        // A record that holds only a container id has no name to group by and is left alone.
        if (!isContainerBacked(*connection) || !nonEmpty(connection->containerName()))
            continue;
        const QString key = containerKey(*connection->containerName(), connection->databaseType());
        // Only a container the discovery listed can have surplus records; a missing one keeps all.
        if (!byKey.contains(key))
            continue;
        if (!groups.contains(key))
            keys.append(key);
        groups[key].append(connection);
    }
    QList<std::shared_ptr<Connection>> surplus;
    for (const QString &key : std::as_const(keys)) {
        const QList<std::shared_ptr<Connection>> &group = groups[key];
        if (group.size() < 2)
            continue;
        const DockerDatabaseCandidate &candidate = byKey[key];
        std::shared_ptr<Connection> kept = group.first();
        for (const std::shared_ptr<Connection> &connection : group) {
            if (isPreferredMatch(*connection, *kept, candidate))
                kept = connection;
        }
        for (const std::shared_ptr<Connection> &connection : group) {
            // A record sharing the kept one's keychain id is spared, since the password stored
            // under that id is also the kept record's.
            if (connection == kept || connection->keychainId() == kept->keychainId())
                continue;
            // A connection with a live instance stays for now; a later load can remove it once it
            // is closed.
            if (m_environment.connectionService && m_environment.connectionService->findInstanceForConnection(*connection))
                continue;
            surplus.append(connection);
        }
    }
    int removed = 0;
    for (const std::shared_ptr<Connection> &connection : std::as_const(surplus)) {
        const SavedConnectionRemoval removal =
            removeSavedConnection(*m_environment.objectStore, *m_environment.keychain, *connection);
        if (removal.failure)
            qCDebug(lcHomeDocker).noquote() << "[HomeDocker] Failed to remove stale Docker connections:" << *removal.failure;
        // Checked apart from the failure, so a removal that reports a problem but did delete the
        // record is still counted.
        if (removal.recordRemoved)
            ++removed;
    }
    if (removed > 0)
        qCDebug(lcHomeDocker).nospace() << "[HomeDocker] Removed " << removed << " stale Docker connection(s)";
    return removed;
}
