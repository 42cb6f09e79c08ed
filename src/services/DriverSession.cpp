/*
 * Opens and keeps one database driver for callers that need their own connection, and lets them
 * take turns on it. A connect either finds the wanted pair held, joins an opening under way or
 * starts one; the opening prepares the address, connects, selects the database and only then
 * replaces the held driver. State changes on one thread without locks, so anything read before a
 * co_await may have changed after it. The generation count and the identity of the opening's
 * promise tell a resumed opening whether it is still wanted. Turns are separate: connect and
 * driver do not check who holds one.
 */
#include "services/DriverSession.h"

#include "model/Connection.h"
#include "model/DatabaseDriver.h"
#include "services/DatabaseDriverBox.h"
#include "services/SSHTunnelService.h"

#include <qcoro/qcorofuture.h>

#include <QPointer>

DriverSession::Use &DriverSession::Use::operator=(Use &&other) noexcept
{
    // Without this test a self-move would hand the turn on and still keep the pointer, so the same
    // turn would be released twice.
    if (this != &other) {
        if (m_session)
            m_session->release();
        m_session = std::exchange(other.m_session, nullptr);
    }
    return *this;
}

DriverSession::Use::~Use()
{
    if (m_session)
        m_session->release();
}

DriverSession::DriverSession(ConnectionUriPreparer preparer, const KeychainHelper &keychain, QObject *parent)
    : QObject(parent), m_preparer(std::move(preparer)), m_keychain(keychain)
{
    // A tunnel that ends under the held driver drops it, so the next connect opens a new one.
    if (SSHTunnelService *tunnels = m_preparer.sshTunnelService())
        QObject::connect(tunnels, &SSHTunnelService::tunnelClosed, this, [this](const QUuid &id) {
            // m_held is emptied before retire runs, so the session already counts as closed while
            // the old driver is being dropped.
            if (m_held && m_held->tunnel == id)
                retire(*std::exchange(m_held, std::nullopt));
        });
}

DriverSession::~DriverSession()
{
    close();
}

QCoro::Task<void> DriverSession::connect(std::shared_ptr<Connection> connection, QString database)
{
    if (m_shutDown)
        throw DriverSessionError();
    // SQLite's database name is dropped from the key, so asking for "main" and then for "" finds
    // the same held driver.
    Key key{connection->keychainId(), connection->databaseType() == DatabaseType::sqlite ? QString() : database};
    if (m_held && m_held->key == key)
        co_return;
    QFuture<void> opening;
    if (m_opening && m_opening->key == key) {
        opening = m_opening->promise->future();
    } else {
        // A different pair overwrites m_opening here. The earlier opening runs on, finds another
        // promise in the slot when it resumes and fails its own callers with DriverSessionError.
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        opening = promise->future();
        // Set before open is called, because open runs at once up to its first suspension and
        // compares this slot with its promise.
        m_opening = Opening{key, promise};
        // Runs on by itself; every caller awaits the promise it settles.
        open(m_generation, std::move(connection), std::move(key), std::move(promise));
    }
    co_await opening;
}

QCoro::Task<void> DriverSession::open(quint64 generation, std::shared_ptr<Connection> connection, Key key,
                                      std::shared_ptr<QPromise<void>> promise)
{
    // The session can be destroyed while this coroutine is suspended, so what it needs afterwards
    // is copied into locals and members are reached only through self.
    const QPointer<DriverSession> self(this);
    const KeychainHelper &keychain = m_keychain;
    const ConnectionUriPreparer preparer = m_preparer;
    const DatabaseType type = connection->databaseType();
    const std::optional<QString> database = key.database.isEmpty() ? std::nullopt : std::optional<QString>(key.database);

    Held opened{key, nullptr, std::nullopt};
    try {
        std::unique_ptr<DatabaseDriver> driver = preparer.driverFactory()(type);
        if (!driver)
            throw DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("Failed to create database driver"));
        opened.box = std::make_shared<DatabaseDriverBox>(std::move(driver));

        const bool usesDefaultDatabase = ConnectionUriPreparer::usesDefaultPostgresDatabase(*connection, database);
        const QString address =
            ConnectionUriPreparer::effectiveConnectionUri(keychain, *connection, database, usesDefaultDatabase);
        const ConnectionUriPreparer::SSHSecrets secrets = ConnectionUriPreparer::sshSecrets(keychain, *connection);
        // Every awaited task is named first: the compiler mishandles temporaries inside co_await.
        auto preparing = preparer.prepare(address, type, secrets.ssh, secrets.password, secrets.keyPassphrase);
        const PreparedConnectionUri prepared = co_await std::move(preparing);
        opened.tunnel = prepared.sshTunnelID;

        const QString uri = prepared.uri;
        auto connecting = opened.box->run([uri](DatabaseDriver &target) { return target.connect(uri); });
        const DatabaseWrapper connected = co_await std::move(connecting);
        // Convex takes its deployment from the address; the others switch once, here. A failed
        // selection fails the opening: the callers would read the wrong database.
        if (type != DatabaseType::convex && database && connected.name != *database) {
            // With "sales" asked for and a driver that opened on "postgres", "sales" is selected;
            // had it opened on "sales", this step would be skipped.
            const QString name = *database;
            auto selecting = opened.box->run([name](DatabaseDriver &target) { target.selectDatabase(name); });
            co_await std::move(selecting);
        }
        if (!self || self->m_generation != generation || !self->m_opening || self->m_opening->promise != promise)
            throw DriverSessionError();
    } catch (...) {
        // Nothing of a failed or abandoned opening outlives it.
        if (opened.box)
            opened.box->run([](DatabaseDriver &target) { target.disconnect(); });
        if (SSHTunnelService *tunnels = preparer.sshTunnelService())
            tunnels->stopTunnel(opened.tunnel);
        // Cleared only if the slot is still this opening's; a newer opening for another pair must
        // keep its place.
        if (self && self->m_opening && self->m_opening->promise == promise)
            self->m_opening.reset();
        promise->setException(std::current_exception());
        promise->finish();
        co_return;
    }
    // The old driver goes only now, so a failed opening leaves it usable. No co_await follows the
    // check above, so self is still valid.
    if (self->m_held)
        self->retire(*self->m_held);
    self->m_held = std::move(opened);
    self->m_opening.reset();
    // Finished last, so that callers who resume find the new driver in m_held.
    promise->finish();
}

void DriverSession::retire(const Held &held) const
{
    // The box ends its queued calls first, then disconnects and destroys the driver on its thread.
    held.box->run([](DatabaseDriver &target) { target.disconnect(); });
    if (SSHTunnelService *tunnels = m_preparer.sshTunnelService())
        tunnels->stopTunnel(held.tunnel);
}

// An opening under way holds its own reference to the promise, so its callers still get their
// DriverSessionError once it resumes and sees the raised generation.
void DriverSession::close()
{
    ++m_generation;
    m_opening.reset();
    if (m_held)
        retire(*std::exchange(m_held, std::nullopt));
}

void DriverSession::shutDown()
{
    m_shutDown = true;
    close();
}

void DriverSession::cancelRunningStatement()
{
    if (m_held)
        m_held->box->cancelRunningStatement();
}

QCoro::Task<DriverSession::Use> DriverSession::begin()
{
    if (m_inUse) {
        auto turn = std::make_shared<QPromise<void>>();
        turn->start();
        m_waiting.push_back(turn);
        auto handedOver = turn->future();
        co_await std::move(handedOver);
        // release() handed the session over without freeing it.
    }
    m_inUse = true;
    co_return Use(this);
}

// With B and C waiting, the end of A's turn finishes B's promise and leaves m_inUse true, so a
// caller arriving before B resumes queues behind C instead of slipping in.
void DriverSession::release()
{
    if (m_waiting.empty()) {
        m_inUse = false;
        return;
    }
    const auto next = m_waiting.front();
    m_waiting.pop_front();
    next->finish();
}

std::shared_ptr<DatabaseDriverBox> DriverSession::driver() const
{
    if (!m_held)
        throw DriverSessionError();
    return m_held->box;
}

std::optional<QString> DriverSession::connectedKeychainId() const
{
    return m_held ? std::optional(m_held->key.connectionKeychainId) : std::nullopt;
}

// Gives the name asked for, not the one the driver reported: an empty string when none was named,
// and nullopt only when no driver is held.
std::optional<QString> DriverSession::connectedDatabaseName() const
{
    return m_held ? std::optional(m_held->key.database) : std::nullopt;
}

std::optional<QUuid> DriverSession::tunnelID() const
{
    return m_held ? m_held->tunnel : std::nullopt;
}
