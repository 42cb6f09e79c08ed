/*
 * Keeps at most one live driver per session and lets overlapping callers share a single opening.
 * connect() starts open() and awaits a shared promise, and open() stores the driver box and tunnel
 * in the session only once every step has succeeded. A generation number links the two ends:
 * close() raises it, and an opening that finds it changed undoes its own work. disconnect(),
 * shutDown() and the destructor all go through close().
 */
#include "services/notebook/ChartDriverSession.h"

#include "model/Connection.h"
#include "model/DatabaseDriver.h"
#include "services/DatabaseDriverBox.h"
#include "services/SSHTunnelService.h"
#include "services/notebook/ChartBlockError.h"

#include <qcoro/qcorofuture.h>

ChartDriverSession::ChartDriverSession(std::shared_ptr<Connection> connection, QString database,
                                       const KeychainHelper &keychain, ConnectionUriPreparer preparer, QObject *parent)
    : QObject(parent), m_connection(std::move(connection)), m_database(std::move(database)), m_keychain(keychain),
      m_preparer(std::move(preparer))
{
    // A tunnel that ends under the session closes it, so the next connect opens a new one.
    if (SSHTunnelService *tunnels = m_preparer.sshTunnelService())
        QObject::connect(tunnels, &SSHTunnelService::tunnelClosed, this, [this](const QUuid &id) {
            // An empty m_tunnel equals no id, so a session without a tunnel ignores this signal.
            if (m_tunnel == id)
                disconnect();
        });
}

ChartDriverSession::~ChartDriverSession()
{
    // Calls close() rather than disconnect(), so no signal is emitted during destruction.
    close();
}

DatabaseType ChartDriverSession::databaseType() const
{
    return m_connection->databaseType();
}

QCoro::Task<void> ChartDriverSession::connect()
{
    if (m_box)
        co_return;
    if (m_shutDown)
        throw ChartBlockError(ChartBlockError::Code::notConnected);
    if (!m_opening) {
        m_opening = std::make_shared<QPromise<void>>();
        m_opening->start();
        m_openingFuture = m_opening->future();
        // Runs on by itself; every caller awaits the promise it settles.
        open(m_generation, m_opening);
    }
    // The local copy keeps this caller on the opening it joined, even if a close and a new
    // connect() replace m_openingFuture while it waits.
    const QFuture<void> opening = m_openingFuture;
    co_await opening;
}

QCoro::Task<void> ChartDriverSession::open(quint64 generation, std::shared_ptr<QPromise<void>> promise)
{
    // The session can be destroyed at any co_await below, so the members needed later are copied
    // now and the session is reached only through this guarded pointer.
    const QPointer<ChartDriverSession> self(this);
    const std::shared_ptr<Connection> connection = m_connection;
    const KeychainHelper &keychain = m_keychain;
    const ConnectionUriPreparer preparer = m_preparer;
    const DatabaseType type = connection->databaseType();
    const std::optional<QString> database = m_database.isEmpty() ? std::nullopt : std::optional<QString>(m_database);

    std::shared_ptr<DatabaseDriverBox> box;
    std::optional<QUuid> tunnel;
    try {
        std::unique_ptr<DatabaseDriver> driver = preparer.driverFactory()(type);
        if (!driver)
            throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("Failed to create database driver"));
        box = std::make_shared<DatabaseDriverBox>(std::move(driver));

        const bool usesDefaultDatabase = ConnectionUriPreparer::usesDefaultPostgresDatabase(*connection, database);
        const QString address =
            ConnectionUriPreparer::effectiveConnectionUri(keychain, *connection, database, usesDefaultDatabase);
        const ConnectionUriPreparer::SSHSecrets secrets = ConnectionUriPreparer::sshSecrets(keychain, *connection);
        auto preparing = preparer.prepare(address, type, secrets.ssh, secrets.password, secrets.keyPassphrase);
        const PreparedConnectionUri prepared = co_await std::move(preparing);
        tunnel = prepared.sshTunnelID;

        const QString uri = prepared.uri;
        auto connecting = box->run([uri](DatabaseDriver &target) { return target.connect(uri); });
        const DatabaseWrapper connected = co_await std::move(connecting);
        // Convex takes its deployment from the address; the others switch once, here.
        if (type != DatabaseType::convex && database && connected.name != *database) {
            // With "sales" requested and "postgres" connected, this selects "sales"; if the names
            // already match, nothing is selected.
            const QString name = *database;
            auto selecting = box->run([name](DatabaseDriver &target) { target.selectDatabase(name); });
            co_await std::move(selecting);
        }
        // There is no suspension between this check and the member writes after the try block, so
        // self stays valid there.
        if (!self || self->m_generation != generation)
            throw ChartBlockError(ChartBlockError::Code::notConnected);
    } catch (...) {
        // Nothing of a failed or abandoned opening outlives it.
        if (box)
            box->run([](DatabaseDriver &target) { target.disconnect(); });
        // Until the opening succeeds the tunnel id exists only in this coroutine, so close() can't
        // stop that tunnel.
        if (SSHTunnelService *tunnels = preparer.sshTunnelService())
            tunnels->stopTunnel(tunnel);
        // After a disconnect() and a new connect(), m_opening belongs to the newer opening. For
        // example, an opening from generation 0 that ends at generation 1 must leave that promise
        // alone.
        if (self && self->m_opening == promise)
            self->m_opening.reset();
        // The error travels through the promise to every waiting caller, as nobody awaits open()
        // itself.
        promise->setException(std::current_exception());
        promise->finish();
        co_return;
    }
    self->m_box = std::move(box);
    self->m_tunnel = tunnel;
    self->m_opening.reset();
    promise->finish();
    emit self->isConnectedChanged();
}

void ChartDriverSession::disconnect()
{
    if (close())
        emit isConnectedChanged();
}

void ChartDriverSession::shutDown()
{
    // Set before disconnecting, so a slot that answers isConnectedChanged with connect() is
    // already refused.
    m_shutDown = true;
    disconnect();
}

bool ChartDriverSession::close()
{
    // Raised even when no driver is open, because that is how an opening still under way gets
    // cancelled. Its callers still get an outcome, since open() holds its own reference to the
    // promise.
    ++m_generation;
    m_opening.reset();
    if (!m_box)
        return false;
    // The box ends its queued reads first, then disconnects and destroys the driver on its thread.
    m_box->run([](DatabaseDriver &target) { target.disconnect(); });
    m_box.reset();
    if (SSHTunnelService *tunnels = m_preparer.sshTunnelService())
        tunnels->stopTunnel(m_tunnel);
    m_tunnel.reset();
    return true;
}

std::shared_ptr<DatabaseDriverBox> ChartDriverSession::driver() const
{
    if (!m_box)
        throw ChartBlockError(ChartBlockError::Code::notConnected);
    return m_box;
}
