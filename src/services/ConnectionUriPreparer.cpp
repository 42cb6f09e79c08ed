/*
 * Builds the URI a driver opens and tests whether it answers. The static helpers work on text and
 * saved settings; prepare chains tunnelTarget, the tunnel start and rewriteConnectionUri, and
 * returns the tunnel's id so that the caller can stop it later. probe runs prepare, pings on a
 * temporary driver's worker thread and stops the tunnel whatever the outcome. Failures travel as
 * DatabaseError exceptions up to probe, which turns those from preparing and pinging into a return
 * value.
 */
#include "services/ConnectionUriPreparer.h"

#include "model/UriLayout.h"
#include "services/DatabaseDriverBox.h"

#include <QUrl>
#include <QUrlQuery>

// GCC 12 destroys the temporaries of a co_await expression twice, so every awaited call is
// first bound to a name saying what it awaits, and then awaited.

namespace {

bool nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

std::optional<QString> uriHost(const QString &uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url.host();
}

// An SRV URI names a DNS record that lists the servers, so it holds no single host and port for a
// tunnel to forward to.
void requireExplicitMongoHost(const QUrl &url)
{
    if (url.scheme().toLower() == QStringLiteral("mongodb+srv"))
        throw DatabaseError(DatabaseError::Code::configurationError,
                            QStringLiteral("SSH tunneling requires a mongodb:// URI with an explicit host and port"));
}

} // namespace

// True only when neither the caller nor the saved connection names a database; an empty string
// counts as no name.
bool ConnectionUriPreparer::usesDefaultPostgresDatabase(const Connection &connection,
                                                        const std::optional<QString> &database)
{
    const DatabaseType type = connection.databaseType();
    return !nonEmpty(database) && (type == DatabaseType::supabase || type == DatabaseType::postgres) &&
           !nonEmpty(connection.defaultDatabase());
}

QString ConnectionUriPreparer::effectiveConnectionUri(const KeychainHelper &keychain, const Connection &connection,
                                                      const std::optional<QString> &database, bool usesDefaultDatabase)
{
    const QString uri = connection.connectionUri(keychain);
    // Returns before the default database step, so a Convex URI with a target never gets a path
    // added.
    if (connection.databaseType() == DatabaseType::convex && database)
        return uri + QStringLiteral("#target=") + *database;
    if (!usesDefaultDatabase || UriLayout(uri).hasDatabasePath())
        return uri;
    const qsizetype question = uri.indexOf(u'?');
    QString before = question < 0 ? uri : uri.left(question);
    const QString after = question < 0 ? QString() : uri.mid(question);
    if (before.endsWith(u'/'))
        before.chop(1);
    return before + QStringLiteral("/postgres") + after;
}

std::pair<QString, int> ConnectionUriPreparer::tunnelTarget(const QString &uri, DatabaseType type)
{
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid())
        throw DatabaseError(DatabaseError::Code::invalidConnectionString,
                            QStringLiteral("Unable to parse connection URI for SSH tunnel"));
    // Checked before the host, so an SRV URI gets the message that explains what to change.
    requireExplicitMongoHost(url);
    if (url.host().isEmpty())
        throw DatabaseError(DatabaseError::Code::invalidConnectionString,
                            QStringLiteral("Connection URI must include a host for SSH tunneling"));
    // The type's default port is used only when the URI has none.
    return {url.host(), url.port(defaultPort(type))};
}

QString ConnectionUriPreparer::rewriteConnectionUri(const QString &uri, DatabaseType type,
                                                    const SSHTunnelEndpoint &endpoint)
{
    QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid())
        throw DatabaseError(DatabaseError::Code::invalidConnectionString,
                            QStringLiteral("Unable to rewrite connection URI for SSH tunnel"));
    requireExplicitMongoHost(url);
    // Read from the untouched text, since url is about to lose the real server's name to the
    // tunnel's local host.
    const std::optional<QString> originalHost = uriHost(uri);
    url.setHost(endpoint.localHost);
    url.setPort(endpoint.localPort);

    // Removes the dropped names, then appends the added ones, so a URI that already carries them
    // does not end up with duplicates. Names are lowered before the comparison, so dropped must be
    // given in lower case.
    auto rewriteQuery = [&url](const QStringList &dropped, const QList<std::pair<QString, QString>> &added) {
        QUrlQuery query(url);
        QList<std::pair<QString, QString>> kept;
        for (const auto &item : query.queryItems(QUrl::FullyDecoded)) {
            if (!dropped.contains(item.first.toLower()))
                kept.append({item.first, item.second});
        }
        QUrlQuery rebuilt;
        // Items were fully decoded above, so each name and value is encoded again. A value a%26b
        // is read as a&b and written back as a%26b; left decoded, its & would split it into two
        // items.
        for (const auto &item : kept + added)
            rebuilt.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(item.first)),
                                 QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
        url.setQuery(rebuilt.query(QUrl::FullyEncoded), QUrl::StrictMode);
    };
    if (type == DatabaseType::postgres || type == DatabaseType::supabase) {
        QList<std::pair<QString, QString>> added{{QStringLiteral("tavo-ssh-tunnel"), QStringLiteral("1")}};
        // Keeps the original host in the query, because the URL's own host is now the local end of
        // the tunnel.
        if (originalHost)
            added.append({QStringLiteral("tavo-tls-server-name"), *originalHost});
        rewriteQuery({QStringLiteral("tavo-ssh-tunnel"), QStringLiteral("tavo-tls-server-name")}, added);
    } else if (type == DatabaseType::mongodb) {
        // With directConnection the MongoDB client talks only to the given host. Otherwise it may
        // discover replica set members and dial their own addresses, past the tunnel.
        rewriteQuery({QStringLiteral("directconnection")}, {{QStringLiteral("directConnection"), QStringLiteral("true")}});
    }
    // Setting the host, port or query can make the URL invalid, so it is checked again before it
    // is turned into text.
    if (!url.isValid())
        throw DatabaseError(DatabaseError::Code::invalidConnectionString,
                            QStringLiteral("Unable to create SSH tunnel connection URI"));
    return url.toString(QUrl::FullyEncoded);
}

ConnectionUriPreparer::SSHSecrets ConnectionUriPreparer::sshSecrets(const KeychainHelper &keychain,
                                                                    const Connection &connection)
{
    SSHSecrets secrets;
    secrets.ssh = connection.sshConfiguration();
    // A disabled configuration is still returned in ssh, but without touching the keychain.
    if (secrets.ssh && secrets.ssh->enabled) {
        secrets.password = keychain.get(connection.sshPasswordAccount());
        secrets.keyPassphrase = keychain.get(connection.sshKeyPassphraseAccount());
    }
    return secrets;
}

QCoro::Task<PreparedConnectionUri> ConnectionUriPreparer::prepare(QString uri, DatabaseType type,
                                                                  std::optional<SSHConfiguration> ssh,
                                                                  std::optional<QString> sshPassword,
                                                                  std::optional<QString> sshKeyPassphrase) const
{
    if (!ssh || !ssh->enabled)
        co_return PreparedConnectionUri{uri, std::nullopt};
    if (type == DatabaseType::convex || type == DatabaseType::sqlite)
        throw DatabaseError(DatabaseError::Code::configurationError,
                            QStringLiteral("SSH tunneling is not supported for ") +
                                (type == DatabaseType::convex ? QStringLiteral("Convex") : QStringLiteral("SQLite")));
    // Runs before the tunnel starts, so a URI that cannot be tunneled fails with nothing to stop.
    const auto [remoteHost, remotePort] = tunnelTarget(uri, type);
    // A local QPointer lives in the coroutine frame, so the code after the await needs no member,
    // and it turns null if the service is destroyed meanwhile.
    const QPointer<SSHTunnelService> tunnels = m_tunnelService;
    if (!tunnels)
        throw DatabaseError(DatabaseError::Code::connectionFailed, QStringLiteral("SSH tunnels are not available"));
    auto startingTunnel = tunnels->startTunnel(*ssh, sshPassword, sshKeyPassphrase, remoteHost, remotePort);
    const SSHTunnelEndpoint endpoint = co_await std::move(startingTunnel);
    // The tunnel is already running here. If the rewrite throws, the caller never learns the id,
    // so the tunnel must be stopped in this place.
    try {
        co_return PreparedConnectionUri{rewriteConnectionUri(uri, type, endpoint), endpoint.id};
    } catch (...) {
        if (tunnels)
            tunnels->stopTunnel(endpoint.id);
        throw;
    }
}

QCoro::Task<std::optional<DatabaseError>> ConnectionUriPreparer::probe(DatabaseType type, QString uri,
                                                                       std::optional<SSHConfiguration> ssh,
                                                                       std::optional<QString> sshPassword,
                                                                       std::optional<QString> sshKeyPassphrase,
                                                                       std::shared_ptr<const bool> abandoned) const
{
    const QPointer<SSHTunnelService> tunnels = m_tunnelService;
    std::unique_ptr<DatabaseDriver> driver = m_driverFactory(type);
    if (!driver)
        co_return DatabaseError(DatabaseError::Code::operationFailed, QStringLiteral("Failed to create database driver"));
    auto box = std::make_shared<DatabaseDriverBox>(std::move(driver));
    std::optional<QUuid> tunnel;
    // Holding the failure lets the tunnel stop below serve success and failure alike.
    std::exception_ptr failure;
    try {
        auto preparing = prepare(uri, type, ssh, sshPassword, sshKeyPassphrase);
        const PreparedConnectionUri prepared = co_await std::move(preparing);
        // Stored before the abandoned check, so that the throw there still leaves an id to stop.
        tunnel = prepared.sshTunnelID;
        if (abandoned && *abandoned)
            throw DatabaseError(DatabaseError::Code::connectionFailed, QStringLiteral("The connection test was abandoned"));
        const QString target = prepared.uri;
        // The ping runs on the box's worker thread, so the lambda owns a copy of the URI. Awaiting
        // the future leaves the calling thread free during the blocking call.
        auto pinging = box->run([target](DatabaseDriver &driver) { driver.ping(target); });
        co_await std::move(pinging);
    } catch (...) {
        failure = std::current_exception();
    }
    // tunnel is empty when SSH is off or prepare threw.
    if (tunnels)
        tunnels->stopTunnel(tunnel);
    if (!failure)
        co_return std::nullopt;
    // Rethrown to sort it by type: a DatabaseError keeps its own code, while anything else becomes
    // connectionFailed with a description.
    try {
        std::rethrow_exception(failure);
    } catch (const DatabaseError &error) {
        co_return error;
    } catch (...) {
        co_return DatabaseError(DatabaseError::Code::connectionFailed, describeException(failure));
    }
}
