/*
 * Holds the values of the connection form, judges whether they can be used, and turns them into a
 * URI for a test or into a record and keyring entries for a save. Values come in from a record, a
 * file or a pasted URI, are kept in one state struct, and reach listeners through the changed
 * signal. Tests and saves are coroutines that can outlive the form, so each keeps its own copy of
 * a shared flag and looks at it after waiting before it touches the model again. An existing
 * record is loaded on the first appear, not in the constructor. Passwords go to the keyring; a
 * secret that could not be read is remembered as such, so that saving an empty field does not
 * erase it.
 */
#include "ui/connectionsetup/CreateConnectionFormModel.h"

#include "drivers/mongodb/MongoDBConnectionString.h"
#include "drivers/sqlite/SQLiteDriver.h"
#include "model/Connection.h"
#include "model/UriLayout.h"
#include "platform/KeychainHelper.h"
#include "platform/ObjectStore.h"
#include "platform/OwnedSleep.h"
#include "services/AnalyticsService.h"
#include "services/ApplicationEnvironment.h"
#include "services/ConnectionStore.h"
#include "services/DatabaseService.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>

Q_LOGGING_CATEGORY(lcConnectionForm, "tavo.connectionsetup")

namespace {

const QString postgresDefaultHost = QStringLiteral("localhost");
const QString postgresDefaultPort = QStringLiteral("5432");
// Also the database name used for PostgreSQL when none is given, both in the built URI and after
// an import.
const QString postgresDefaultUser = QStringLiteral("postgres");
const QString mysqlDefaultHost = QStringLiteral("127.0.0.1");
const QString mysqlDefaultPort = QStringLiteral("3306");
const QString mysqlDefaultUser = QStringLiteral("root");
// The mode that is left out of a built URI unless PostgreSQL file paths are given, and the one
// used when a record or an imported item names no mode.
const QString defaultSSLMode = QStringLiteral("prefer");
const QString connectionFormTest = QStringLiteral("connection_form_test");

// Kinds edited through host, port and user fields rather than one URI. An empty optional equals
// none of them, so no selection gives false.
bool isFieldKind(std::optional<DatabaseType> type)
{
    return type == DatabaseType::postgres || type == DatabaseType::supabase || type == DatabaseType::mysql;
}

// Percent-encodes the UTF-8 bytes of the text, so the result is plain ASCII and the Latin-1
// conversion loses nothing. Characters in keep stay as they are.
QString encodedComponent(const QString &text, const QByteArray &keep = {})
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, keep));
}

// For example "::1" becomes "[::1]", while "[::1]" passes through unchanged because brackets and
// colons are kept.
QString hostComponent(const QString &host)
{
    // An IPv6 address goes in brackets; anything else keeps only unreserved characters plain.
    if (host.contains(u':') && !host.startsWith(u'['))
        return u'[' + host + u']';
    return encodedComponent(host, QByteArrayLiteral("[]:"));
}

QString assembled(const QString &scheme, const QString &user, const QString &password, const QString &host, qint64 port,
                  const std::optional<QString> &path, const QList<std::pair<QString, QString>> &query)
{
    QString text = scheme + QStringLiteral("://") + encodedComponent(user);
    if (!password.isEmpty())
        text += u':' + encodedComponent(password);
    text += u'@' + hostComponent(host) + u':' + QString::number(port);
    if (path)
        text += u'/' + encodedComponent(*path, QByteArrayLiteral("/"));
    QStringList items;
    for (const auto &[name, value] : query)
        items << name + u'=' + encodedComponent(value, QByteArrayLiteral("/:"));
    if (!items.isEmpty())
        text += u'?' + items.join(u'&');
    // A strict parse is the last check on the typed values. Port 70000, for instance, is a valid
    // number but no valid URL port, and the result is then an empty string.
    return QUrl(text, QUrl::StrictMode).isValid() ? text : QString();
}

// The password written in a URI's user part (decoded), or none when the user part has none.
std::optional<QString> uriPassword(const QString &uri)
{
    const UriLayout layout(uri);
    if (layout.userInfoEnd() < 0)
        return std::nullopt;
    const QStringView userInfo = layout.userInfo();
    const qsizetype colon = userInfo.indexOf(u':');
    // No colon means no password was written, whereas "u:@host" has one that is empty. Saving a
    // MongoDB URI depends on the difference: the first keeps the keyring entry, the second removes
    // it.
    if (colon < 0)
        return std::nullopt;
    return QUrl::fromPercentEncoding(userInfo.mid(colon + 1).toUtf8());
}

// Whether the URI names a user at all.
bool uriHasUser(const QString &uri)
{
    // A user part that starts with a colon holds a password but no user, so it counts as no user.
    const UriLayout layout(uri);
    return layout.userInfoEnd() >= 0 && !layout.userInfo().isEmpty() && !layout.userInfo().startsWith(u':');
}

QString uriWithoutPassword(const QString &uri)
{
    const UriLayout layout(uri);
    if (layout.userInfoEnd() < 0)
        return uri;
    const qsizetype colon = layout.userInfo().indexOf(u':');
    if (colon < 0)
        return uri;
    // The colon's index counts from the start of the user part, so it is moved by the authority's
    // start to fit the whole URI.
    const qsizetype start = layout.authorityStart() + colon;
    QString result = uri;
    result.remove(start, layout.userInfoEnd() - start);
    return result;
}

QString uriWithPassword(const QString &uri, const QString &password)
{
    const UriLayout layout(uri);
    if (password.isEmpty() || layout.userInfoEnd() < 0 || layout.userInfo().isEmpty() || layout.userInfo().contains(u':'))
        return uri;
    QString result = uri;
    result.insert(layout.userInfoEnd(), u':' + encodedComponent(password));
    return result;
}

// Turns an empty field into no value, for callers that tell "not given" from "given but empty".
std::optional<QString> nonEmptyOrNone(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

// The keychain, analytics and notifications pointers of the environment are dereferenced here and
// must not be null. The store may be null, which saving checks for.
CreateConnectionFormModel::CreateConnectionFormModel(Arguments arguments, const ApplicationEnvironment &environment,
                                                     QObject *parent)
    : QObject(parent), m_connection(std::move(arguments.connection)), m_environment(environment),
      m_store(environment.objectStore), m_keychain(*environment.keychain),
      m_databaseService(new DatabaseService(*environment.keychain, *environment.analytics, *environment.notifications, this))
{
    m_databaseService->setSSHTunnelService(environment.tunnelService);
    // With an existing record the type and file arguments are ignored; its values are filled in
    // later by loadConnection.
    if (m_connection)
        return;
    // An explicit type wins over the SQLite guess, but the file's path and name are filled in
    // below either way.
    if (arguments.initialDatabaseType)
        m_state.selectedDatabaseType = arguments.initialDatabaseType;
    else if (!arguments.fileURL.isEmpty())
        m_state.selectedDatabaseType = DatabaseType::sqlite;
    if (!arguments.fileURL.isEmpty()) {
        m_state.uri = arguments.fileURL.toLocalFile();
        // Only the last suffix is dropped: "/data/shop.v2.db" suggests the name "shop.v2".
        m_state.name = QFileInfo(m_state.uri).completeBaseName();
    }
}

// Coroutines still waiting hold copies of the first flag and return without touching the model
// once it is false. The second flag is the one handed to a running probe, to tell it that nobody
// waits for its answer.
CreateConnectionFormModel::~CreateConnectionFormModel()
{
    *m_alive = false;
    *m_abandoned = true;
}

void CreateConnectionFormModel::setDriverFactory(std::function<std::unique_ptr<DatabaseDriver>(DatabaseType)> factory)
{
    m_databaseService->setDriverFactory(std::move(factory));
}

bool CreateConnectionFormModel::supportsSSHTunnel() const
{
    const auto type = m_state.selectedDatabaseType;
    return type == DatabaseType::supabase || type == DatabaseType::postgres || type == DatabaseType::mongodb
        || type == DatabaseType::mysql;
}

// With no tunnel in use the SSH fields cannot block the form, whatever they contain. The user name
// and key path are not checked here.
bool CreateConnectionFormModel::isSSHConfigurationValid() const
{
    if (!supportsSSHTunnel() || !m_state.sshEnabled)
        return true;
    if (m_state.sshHost.trimmed().isEmpty())
        return false;
    // A port that no tunnel could use keeps Connect disabled.
    const QString port = m_state.sshPort.trimmed();
    // An empty port is accepted and means that none is set; only text that does not parse as a
    // port is refused.
    if (!port.isEmpty() && !Connection::parsePort(port))
        return false;
    // A stored password that could not be read shows as an empty field but still counts as
    // present, otherwise a locked keyring would block every edit of such a record.
    if (m_state.sshAuthMethod == SSHAuthMethod::password)
        return !m_state.sshPassword.isEmpty() || m_sshPasswordUnreadable;
    return true;
}

// The rule behind the Connect button, which differs by how a kind is edited.
bool CreateConnectionFormModel::canConnect() const
{
    const auto type = m_state.selectedDatabaseType;
    if (!type || !isSSHConfigurationValid())
        return false;
    switch (*type) {
    case DatabaseType::convex:
    case DatabaseType::supabase:
    case DatabaseType::postgres:
    case DatabaseType::mysql:
        // Host, port and user may be empty here because fillFieldDefaults puts values in before
        // the save.
        return !m_state.name.isEmpty();
    case DatabaseType::mongodb:
        // uriError is kept up to date by validateURI, so that has to run whenever the URI changes
        // for this answer to be right.
        return !m_state.uri.isEmpty() && !m_state.name.isEmpty() && !m_state.uriError;
    case DatabaseType::sqlite:
        return !m_state.name.isEmpty() && !m_state.uri.isEmpty();
    }
    return false;
}

// The address that a connection test uses. It can contain the password in plain text, so it is not
// what gets saved. No value means that the selected kind cannot be tested through a URI.
std::optional<QString> CreateConnectionFormModel::connectionURI() const
{
    if (!m_state.selectedDatabaseType)
        return std::nullopt;
    switch (*m_state.selectedDatabaseType) {
    case DatabaseType::postgres:
    case DatabaseType::supabase:
        return buildPostgreSQLURI();
    case DatabaseType::mysql:
        return buildMySQLURI();
    case DatabaseType::mongodb:
        // The saved password of a URI whose user has none goes back in for the test.
        return uriWithPassword(m_state.uri, m_state.password);
    case DatabaseType::sqlite:
        return m_state.uri;
    case DatabaseType::convex:
        return std::nullopt;
    }
    return std::nullopt;
}

// No value means the tunnel is off, and both applySSHFields and writeSecrets use that as their
// switch. The password and key passphrase are not part of the result and travel separately.
std::optional<SSHConfiguration> CreateConnectionFormModel::makeSSHConfiguration() const
{
    if (!supportsSSHTunnel() || !m_state.sshEnabled)
        return std::nullopt;
    SSHConfiguration configuration;
    configuration.enabled = true;
    configuration.host = m_state.sshHost.trimmed();
    configuration.port = Connection::parsePort(m_state.sshPort.trimmed());
    configuration.username = m_state.sshUsername.trimmed();
    configuration.authMethod = m_state.sshAuthMethod;
    configuration.privateKeyPath = m_state.sshPrivateKeyPath.trimmed();
    return configuration;
}

bool CreateConnectionFormModel::hasSSLFilePaths() const
{
    return !m_state.sslKeyPath.isEmpty() || !m_state.sslCertPath.isEmpty() || !m_state.sslRootCertPath.isEmpty();
}

QString CreateConnectionFormModel::title() const
{
    if (!m_state.selectedDatabaseType)
        return tr("Configure Connection");
    return tr("Configure ") + displayName(*m_state.selectedDatabaseType);
}

// Loads the record once only: a second load when the form is shown again would overwrite what the
// user has typed since.
void CreateConnectionFormModel::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    loadConnection();
    m_environment.analytics->trackConnectionFormOpened(
        m_connection ? std::optional<DatabaseType>(m_connection->databaseType()) : std::nullopt, isEditing());
    m_environment.analytics->trackScreenView(QStringLiteral("CreateConnection"));
}

// Separates a keyring that failed from one that answered. A failure yields an empty value marked
// unreadable and sets the notice; when several reads fail, the last one's notice remains.
CreateConnectionFormModel::SecretRead CreateConnectionFormModel::readSecret(const QString &account)
{
    const KeychainReadResult result = m_keychain.read(account);
    if (result.isFailure()) {
        m_keyringNotice = tr("A saved secret could not be read from the keyring (%1). It is kept unless you enter a new one.")
                              .arg(result.errorMessage);
        return {QString(), true};
    }
    return {result.value, false};
}

void CreateConnectionFormModel::loadConnection()
{
    if (!m_connection)
        return;
    const Connection &record = *m_connection;
    m_state.uri = record.url().value_or(QString());
    m_state.name = record.name();
    m_state.color = record.color();
    m_state.selectedEnvironment = record.environment();
    m_state.selectedDatabaseType = record.databaseType();
    m_state.defaultDatabase = record.defaultDatabase().value_or(QString());
    const DatabaseType type = record.databaseType();
    // There are three sources: a record with fields is copied, a URL-only record of a field kind
    // is split into fields, and a MongoDB record keeps its URI and gets its password from the
    // keyring if the URI has a user without one.
    if (record.isFieldBased()) {
        m_state.hostname = record.hostname().value_or(QString());
        m_state.port = record.port().value_or(QString());
        m_state.username = record.username().value_or(QString());
        // A record without a mode shows "prefer", the same mode an import assumes for a bare
        // sslmode item.
        m_state.sslMode = record.sslMode().value_or(defaultSSLMode);
        m_state.sslKeyPath = record.sslKeyPath().value_or(QString());
        m_state.sslCertPath = record.sslCertPath().value_or(QString());
        m_state.sslRootCertPath = record.sslRootCertPath().value_or(QString());
        const SecretRead password = readSecret(record.keychainId());
        m_state.password = password.value;
        m_passwordUnreadable = password.unreadable;
    } else if (isFieldKind(type) && !m_state.uri.isEmpty()) {
        // Supabase records saved with a URL only are edited field by field like PostgreSQL ones.
        importURIComponents(m_state.uri, type == DatabaseType::mysql);
        // A password written in the URL takes precedence; the keyring is asked only when the URL
        // had none.
        if (m_state.password.isEmpty()) {
            const SecretRead password = readSecret(record.keychainId());
            m_state.password = password.value;
            m_passwordUnreadable = password.unreadable;
        }
    } else if (type == DatabaseType::mongodb && uriHasUser(m_state.uri) && !uriPassword(m_state.uri)) {
        // Its password was moved out of the URI into the keyring when it was saved.
        const SecretRead password = readSecret(record.keychainId());
        m_state.password = password.value;
        m_passwordUnreadable = password.unreadable;
    }
    if (type == DatabaseType::mongodb && !m_state.uri.isEmpty())
        validateURI(m_state.uri, type);
    m_state.sshEnabled = record.sshEnabled();
    m_state.sshHost = record.sshHost().value_or(QString());
    m_state.sshPort = record.sshPort().value_or(QString());
    m_state.sshUsername = record.sshUsername().value_or(QString());
    m_state.sshAuthMethod = record.sshAuthMethod();
    // Read even when the tunnel is switched off, so that turning it on again brings the secrets
    // back and the unreadable marks are right when writeSecrets decides what to remove.
    const SecretRead sshPassword = readSecret(record.sshPasswordAccount());
    m_state.sshPassword = sshPassword.value;
    m_sshPasswordUnreadable = sshPassword.unreadable;
    m_state.sshPrivateKeyPath = record.sshPrivateKeyPath().value_or(QString());
    const SecretRead passphrase = readSecret(record.sshKeyPassphraseAccount());
    m_state.sshKeyPassphrase = passphrase.value;
    m_sshKeyPassphraseUnreadable = passphrase.unreadable;
    // The one signal for the whole load, sent after the last field so that listeners do not see a
    // half-filled state from here.
    emit changed();
}

// The first choice of a type resets nothing, so a name and path taken from an opened file survive
// it. Choosing the same type again keeps the values too.
void CreateConnectionFormModel::databaseTypeChanged(const std::optional<DatabaseType> &oldType)
{
    if (isEditing() || !oldType)
        return;
    if (!m_state.selectedDatabaseType || *m_state.selectedDatabaseType != *oldType)
        resetForm();
}

// Starts over with default values but carries the type, the focus marks and the test state across.
// Without currentTestID a running test would not recognise itself when it ends, and
// isTestingConnection would stay true.
void CreateConnectionFormModel::resetForm()
{
    State fresh;
    fresh.selectedDatabaseType = m_state.selectedDatabaseType;
    fresh.uriFieldIsFocused = m_state.uriFieldIsFocused;
    fresh.nameFieldIsFocused = m_state.nameFieldIsFocused;
    fresh.isTestingConnection = m_state.isTestingConnection;
    fresh.testSucceeded = m_state.testSucceeded;
    fresh.currentTestID = m_state.currentTestID;
    m_state = fresh;
    emit changed();
}

// Accepts digits with an optional sign: "+5432" gives 5432 and "-1" gives -1, while "54a", " 5432"
// and a number beyond 64 bits give none. The range of real ports is not checked here.
std::optional<qint64> CreateConnectionFormModel::portNumber(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = (text.startsWith(u'+') ? text.mid(1) : text).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

QString CreateConnectionFormModel::buildPostgreSQLURI() const
{
    const State &s = m_state;
    const std::optional<qint64> port = portNumber(s.port);
    QList<std::pair<QString, QString>> query;
    // The default mode is written out as soon as a key or certificate path is present, so the URI
    // states the mode next to the files.
    if (s.sslMode != defaultSSLMode || hasSSLFilePaths())
        query.append({QStringLiteral("sslmode"), s.sslMode});
    if (!s.sslKeyPath.isEmpty())
        query.append({QStringLiteral("sslkey"), s.sslKeyPath});
    if (!s.sslCertPath.isEmpty())
        query.append({QStringLiteral("sslcert"), s.sslCertPath});
    if (!s.sslRootCertPath.isEmpty())
        query.append({QStringLiteral("sslrootcert"), s.sslRootCertPath});
    // A negative port is no port: the default one is used.
    return assembled(QStringLiteral("postgresql"), s.username.isEmpty() ? postgresDefaultUser : s.username, s.password,
                     s.hostname.isEmpty() ? postgresDefaultHost : s.hostname, port && *port >= 0 ? *port : 5432,
                     s.defaultDatabase.isEmpty() ? postgresDefaultUser : s.defaultDatabase, query);
}

QString CreateConnectionFormModel::buildMySQLURI() const
{
    const State &s = m_state;
    const std::optional<qint64> port = portNumber(s.port);
    QList<std::pair<QString, QString>> query;
    if (s.sslMode != defaultSSLMode)
        query.append({QStringLiteral("sslmode"), s.sslMode});
    return assembled(QStringLiteral("mysql"), s.username.isEmpty() ? mysqlDefaultUser : s.username, s.password,
                     s.hostname.isEmpty() ? mysqlDefaultHost : s.hostname, port && *port >= 0 ? *port : 3306,
                     nonEmptyOrNone(s.defaultDatabase), query);
}

void CreateConnectionFormModel::importPostgreSQLURI(const QString &text)
{
    importURIComponents(text, false);
    emit changed();
}

void CreateConnectionFormModel::importMySQLURI(const QString &text)
{
    importURIComponents(text, true);
    emit changed();
}

// Takes a URI apart into the fields and fills the gaps with the kind's defaults. Sends no signal
// itself, because loadConnection calls it halfway through a load; the two public imports emit
// changed afterwards.
void CreateConnectionFormModel::importURIComponents(const QString &text, bool mysql)
{
    const QUrl url(text, QUrl::StrictMode);
    // Text that is blank or not a strict URL leaves all fields as they were.
    if (!url.isValid() || text.trimmed().isEmpty())
        return;
    applyURIComponents(url);
    State &s = m_state;
    const auto fill = [](QString &field, const QString &value) {
        if (field.isEmpty())
            field = value;
    };
    if (mysql) {
        fill(s.hostname, mysqlDefaultHost);
        fill(s.port, mysqlDefaultPort);
        fill(s.username, mysqlDefaultUser);
        fill(s.sslMode, defaultSSLMode);
    } else {
        fill(s.hostname, postgresDefaultHost);
        fill(s.port, postgresDefaultPort);
        fill(s.username, postgresDefaultUser);
        // Only PostgreSQL gets a database name by default; for MySQL the field stays empty.
        fill(s.defaultDatabase, postgresDefaultUser);
    }
}

// Host, port, user and password are replaced even when the URI has none, so nothing of an earlier
// address remains. The database and the SSL values change only if the URI mentions them.
void CreateConnectionFormModel::applyURIComponents(const QUrl &url)
{
    State &s = m_state;
    s.hostname = url.host(QUrl::FullyDecoded);
    s.port = url.port() >= 0 ? QString::number(url.port()) : QString();
    s.username = url.userName(QUrl::FullyDecoded);
    s.password = url.password(QUrl::FullyDecoded);
    const QString path = url.path(QUrl::FullyDecoded);
    // Drops the leading slash, so "/shop" becomes "shop". A bare "/" names no database.
    if (!path.isEmpty() && path != QStringLiteral("/"))
        s.defaultDatabase = path.mid(1);
    // Items read by hand: an item without "=" (no value) differs from one with an empty value.
    QList<std::pair<QString, std::optional<QString>>> items;
    // Split while still encoded: in "sslkey=/a%26b" the encoded ampersand belongs to the value,
    // and decoding first would cut the item in two.
    for (const QString &item : url.query(QUrl::FullyEncoded).split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(u'=');
        const QString name = QUrl::fromPercentEncoding(item.left(equals < 0 ? item.size() : equals).toUtf8());
        std::optional<QString> value;
        if (equals >= 0)
            value = QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
        // Names are compared in lower case, so "SSLMode=require" is found as well.
        items.append({name.toLower(), value});
    }
    // The outer optional says whether the item occurs, the inner one whether it has a value. When
    // a name is repeated, its first item counts.
    const auto first = [&items](const QString &name) -> std::optional<std::optional<QString>> {
        for (const auto &[itemName, value] : items)
            if (itemName == name)
                return value;
        return std::nullopt;
    };
    // "sslmode" without an equals sign means the default mode, "sslmode=" sets an empty one, and
    // no such item leaves the current mode alone.
    if (const auto mode = first(QStringLiteral("sslmode")))
        s.sslMode = mode->value_or(defaultSSLMode);
    if (const auto key = first(QStringLiteral("sslkey")))
        s.sslKeyPath = key->value_or(QString());
    if (const auto cert = first(QStringLiteral("sslcert")))
        s.sslCertPath = cert->value_or(QString());
    if (const auto root = first(QStringLiteral("sslrootcert")))
        s.sslRootCertPath = root->value_or(QString());
}

// Puts the values that the empty fields stand for into the state. It has to run before a save,
// since applyFields writes the fields as they are. The database name is left as typed.
void CreateConnectionFormModel::fillFieldDefaults()
{
    const auto type = m_state.selectedDatabaseType;
    if (!isFieldKind(type))
        return;
    const bool mysql = type == DatabaseType::mysql;
    State &s = m_state;
    if (s.hostname.isEmpty())
        s.hostname = mysql ? mysqlDefaultHost : postgresDefaultHost;
    if (s.port.isEmpty())
        s.port = mysql ? mysqlDefaultPort : postgresDefaultPort;
    if (s.username.isEmpty())
        s.username = mysql ? mysqlDefaultUser : postgresDefaultUser;
    if (s.sslMode.isEmpty())
        s.sslMode = defaultSSLMode;
    emit changed();
}

void CreateConnectionFormModel::validateURI(const QString &text, DatabaseType type)
{
    if (type != DatabaseType::mongodb)
        return;
    // An empty field shows no error, though canConnect still refuses it.
    const std::optional<QString> error = text.isEmpty() ? std::nullopt : mongoDBConnectionStringError(text);
    // Listeners are told only when the verdict changes, not at every keystroke.
    if (m_state.uriError == error)
        return;
    m_state.uriError = error;
    emit changed();
}

// Storing a new id makes this the current test; an older one still running finds that its id no
// longer matches and leaves the state alone.
void CreateConnectionFormModel::beginConnectionTest(const QUuid &id, DatabaseType type)
{
    m_state.currentTestID = id;
    m_state.isTestingConnection = true;
    m_state.testSucceeded = std::nullopt;
    emit changed();
    m_environment.analytics->trackConnectionAttemptStarted(type, connectionFormTest, false);
}

// Probes the address in the form without saving anything, shows the outcome for a while and then
// clears it. A second test may start while one is waiting, and the id decides which of them may
// report.
QCoro::Task<void> CreateConnectionFormModel::testConnection()
{
    const std::optional<DatabaseType> type = m_state.selectedDatabaseType;
    if (!type)
        co_return;
    const std::optional<QString> uri = connectionURI();
    if (!uri)
        co_return;
    const QUuid id = QUuid::createUuid();
    QElapsedTimer clock;
    clock.start();
    beginConnectionTest(id, *type);
    // A copy of the pointer lives in the coroutine, so it can be read after the model and its
    // members are gone.
    const std::shared_ptr<bool> alive = m_alive;
    QPointer<DatabaseService> service = m_databaseService;
    auto probe = service->uriPreparer().probe(*type, *uri, makeSSHConfiguration(), nonEmptyOrNone(m_state.sshPassword),
                                              nonEmptyOrNone(m_state.sshKeyPassphrase), m_abandoned);
    const std::optional<DatabaseError> failure = co_await std::move(probe);
    if (!*alive)
        co_return;
    // An overtaken test reports neither to the form nor to analytics.
    if (m_state.currentTestID == id) {
        m_state.isTestingConnection = false;
        m_state.testSucceeded = !failure.has_value();
        emit changed();
        m_environment.analytics->trackConnectionAttemptFinished(
            *type, connectionFormTest, false, clock.elapsed(),
            failure ? std::optional<QString>(AnalyticsService::categorizeError(*failure)) : std::nullopt);
    }
    // A form closed while its outcome shows ends the test here, not at exit.
    const bool timeIsUp = co_await sleepUnlessGone(this, std::chrono::milliseconds(resultDisplayMilliseconds));
    if (!timeIsUp || !*alive)
        co_return;
    // This asks whether an outcome is still shown, success or failure, not whether the test
    // succeeded. A newer test clears its own outcome.
    if (m_state.currentTestID == id && m_state.testSucceeded) {
        m_state.testSucceeded = std::nullopt;
        emit changed();
    }
}

// Returns a message for the user, or no value when the file can be used. The checks run from the
// general to the specific, so a path that does not exist is not reported as a wrong format.
std::optional<QString> CreateConnectionFormModel::sqliteFileProblem(const QString &path)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!info.exists())
        return tr("%1 does not exist.").arg(name);
    if (!info.isFile())
        return tr("%1 is not an SQLite database.").arg(name);
    QFile file(path);
    // Actually opening the file shows whether it is readable and supplies the system's reason if
    // not.
    if (!file.open(QIODevice::ReadOnly))
        return tr("%1 cannot be read: %2.").arg(name, file.errorString());
    // SQLite takes an empty file for an empty database; anything else must carry its header.
    if (file.size() > 0 && !SQLiteDriver::isSQLiteFile(path))
        return tr("%1 is not an SQLite database.").arg(name);
    return std::nullopt;
}

// Always returns false, so saveConnection can report and end in one statement. The message is
// stored before the signals go out, so that listeners can already read it.
bool CreateConnectionFormModel::fail(const QString &message)
{
    m_saveError = message;
    qCWarning(lcConnectionForm) << "Saving the connection failed:" << message;
    emit saveFailed(message);
    emit changed();
    return false;
}

QString CreateConnectionFormModel::mongoURIPassword() const
{
    return uriPassword(m_state.uri).value_or(QString());
}

void CreateConnectionFormModel::applySSHFields(Connection &connection) const
{
    // Uses the same trimmed configuration as the test, so the saved tunnel matches the tested one.
    // Without one the old values are cleared rather than kept behind a switched-off flag.
    if (const std::optional<SSHConfiguration> ssh = makeSSHConfiguration()) {
        connection.setSshEnabled(true);
        connection.setSshHost(ssh->host);
        connection.setSshPort(ssh->port ? std::optional<QString>(QString::number(*ssh->port)) : std::nullopt);
        connection.setSshUsername(ssh->username);
        connection.setSshAuthMethodRawValue(rawValue(ssh->authMethod));
        connection.setSshPrivateKeyPath(ssh->privateKeyPath);
        return;
    }
    connection.setSshEnabled(false);
    connection.setSshHost(std::nullopt);
    connection.setSshPort(std::nullopt);
    connection.setSshUsername(std::nullopt);
    connection.setSshAuthMethodRawValue(QStringLiteral("sshAgent"));
    connection.setSshPrivateKeyPath(std::nullopt);
}

// Copies the form into a record without touching the keyring. A save uses it on a new record, on a
// freshly fetched copy and on the open record, so it must depend on nothing but the state and its
// arguments.
void CreateConnectionFormModel::applyFields(Connection &connection, bool isNewRecord) const
{
    const State &s = m_state;
    // An existing record keeps its own type; the selection counts only for a new one.
    const DatabaseType type = isNewRecord ? *s.selectedDatabaseType : connection.databaseType();
    connection.setName(s.name);
    connection.setColor(s.color);
    // A new record with no environment chosen becomes local, while an edited one may stay without.
    connection.setEnvironment(isNewRecord ? s.selectedEnvironment.value_or(ConnectionEnvironment::local)
                                          : s.selectedEnvironment);
    connection.setDefaultDatabase(s.defaultDatabase);
    applySSHFields(connection);
    if (type == DatabaseType::convex)
        return;
    if (isFieldKind(type)) {
        connection.setHostname(s.hostname);
        connection.setPort(s.port);
        connection.setUsername(s.username);
        connection.setSslMode(s.sslMode);
        const auto path = [isNewRecord](const QString &text) {
            // An empty path is stored as no value in a new record but as an empty string in an
            // edited one.
            return isNewRecord ? nonEmptyOrNone(text) : std::optional<QString>(text);
        };
        connection.setSslKeyPath(path(s.sslKeyPath));
        connection.setSslCertPath(path(s.sslCertPath));
        connection.setSslRootCertPath(path(s.sslRootCertPath));
        // Once saved by its fields, a record that used to have only a URL no longer keeps that
        // URL, which could contradict the fields.
        connection.setUrl(std::nullopt);
        return;
    }
    // MongoDB and SQLite keep their URI, without a password: that goes to the keyring.
    connection.setUrl(type == DatabaseType::mongodb ? uriWithoutPassword(s.uri) : s.uri);
    connection.setHostname(std::nullopt);
    connection.setPort(std::nullopt);
    connection.setUsername(std::nullopt);
    connection.setSslMode(std::nullopt);
    connection.setSslKeyPath(std::nullopt);
    connection.setSslCertPath(std::nullopt);
    connection.setSslRootCertPath(std::nullopt);
}

// Carries on after a failure and returns the message of the first one; an empty string means that
// everything was stored.
QString CreateConnectionFormModel::writeSecrets(const Connection &connection, bool isNewRecord) const
{
    const State &s = m_state;
    QString failure;
    const auto note = [&failure](const KeychainResult &result) {
        if (!result && failure.isEmpty())
            failure = result.errorMessage;
    };
    // A secret that could not be read is left alone unless a new one was typed.
    const auto store = [this, &note](const QString &account, const QString &value, bool keepWhenEmpty) {
        // A typed value replaces the entry and an empty one removes it. The exception is an entry
        // that could not be read: its field is empty only because of that, and removing it would
        // lose the secret.
        if (!value.isEmpty())
            note(m_keychain.set(value, account));
        else if (!keepWhenEmpty)
            note(m_keychain.remove(account));
    };
    const DatabaseType type = isNewRecord ? *s.selectedDatabaseType : connection.databaseType();
    switch (type) {
    case DatabaseType::convex:
        if (isNewRecord && !s.password.isEmpty())
            note(m_keychain.set(s.password, connection.keychainId()));
        break;
    case DatabaseType::supabase:
    case DatabaseType::postgres:
    case DatabaseType::mysql:
        if (isNewRecord) {
            if (!s.password.isEmpty())
                note(m_keychain.set(s.password, connection.keychainId()));
        } else {
            store(connection.keychainId(), s.password, m_passwordUnreadable);
        }
        break;
    case DatabaseType::mongodb:
        // Three cases: "u:pw@h" stores "pw", "u:@h" removes the entry, and "u@h" leaves it alone
        // because its password was moved to the keyring earlier. A URI without a user needs no
        // password, so an edit removes the entry.
        if (const std::optional<QString> typed = uriPassword(s.uri))
            store(connection.keychainId(), *typed, false);
        else if (!uriHasUser(s.uri) && !isNewRecord)
            note(m_keychain.remove(connection.keychainId()));
        break;
    case DatabaseType::sqlite:
        // A file needs no password, so any entry left under this record is removed on an edit.
        if (!isNewRecord)
            note(m_keychain.remove(connection.keychainId()));
        break;
    }
    if (makeSSHConfiguration()) {
        store(connection.sshPasswordAccount(), s.sshPassword, m_sshPasswordUnreadable);
        store(connection.sshKeyPassphraseAccount(), s.sshKeyPassphrase, m_sshKeyPassphraseUnreadable);
    } else if (!isNewRecord) {
        // Switching the tunnel off removes its secrets, except those that could not be read.
        store(connection.sshPasswordAccount(), QString(), m_sshPasswordUnreadable);
        store(connection.sshKeyPassphraseAccount(), QString(), m_sshKeyPassphraseUnreadable);
    }
    return failure;
}

// Runs after the new record is stored, so a count of one means it is the first connection.
void CreateConnectionFormModel::sendCreationAnalytics(DatabaseType type)
{
    QList<std::shared_ptr<Connection>> all;
    try {
        all = ConnectionStore(*m_store).all();
    } catch (const ObjectStoreError &error) {
        // Only the analytics depend on it.
        qCWarning(lcConnectionForm) << "Could not count the saved connections:" << error.reason();
    }
    m_environment.analytics->trackConnectionCreated(type, all.size() == 1);
    m_environment.analytics->updateConnectionCountProperties(all);
}

// An edit changes a fetched copy, writes the secrets, then the record, and only then updates the
// open connection; a failure on the way leaves the open one as it was. A new record is stored
// first and taken back if its secrets fail.
QCoro::Task<bool> CreateConnectionFormModel::saveConnection()
{
    if (!m_state.selectedDatabaseType || m_saving)
        co_return false;
    const std::shared_ptr<bool> alive = m_alive;
    // One save at a time: a second press while the first waits does nothing.
    struct SavingFlag {
        CreateConnectionFormModel *model;
        std::shared_ptr<bool> alive;
        // Runs at every way out of the coroutine, so no early return can leave the form locked.
        // The model may already be deleted by then, hence the check.
        ~SavingFlag()
        {
            if (*alive)
                model->m_saving = false;
        }
    };
    m_saving = true;
    const SavingFlag savingFlag{this, alive};
    m_saveError.clear();
    // An open connection is closed first, since its record is about to change. The form can be
    // deleted during the wait, so the flag is checked before any member is used.
    if (m_connection && onDisconnect) {
        auto disconnect = onDisconnect();
        co_await std::move(disconnect);
        if (!*alive)
            co_return false;
    }
    if (!m_store)
        co_return fail(tr("The connection could not be saved: no store is open."));
    // A connection to a file that cannot be opened could never connect.
    if (m_state.selectedDatabaseType == DatabaseType::sqlite)
        if (const auto problem = sqliteFileProblem(Connection::sqliteFilePath(m_state.uri)))
            co_return fail(*problem);

    std::shared_ptr<Connection> saved;
    if (m_connection) {
        std::optional<StoreRecord> stored;
        try {
            stored = m_store->fetch(Connection::storeModelName, m_connection->id());
        } catch (const ObjectStoreError &error) {
            co_return fail(tr("The connection could not be read: %1").arg(error.reason()));
        }
        // If the record is no longer in the store, nothing is assigned to saved and the form's
        // values are stored as a new record below.
        if (stored) {
            std::unique_ptr<Connection> current = Connection::fromStoreRecord(*stored);
            if (!current)
                co_return fail(tr("The saved connection could not be read."));
            applyFields(*current, false);
            // Secrets go before the record here: if the keyring refuses, the stored record still
            // has its old values.
            if (const QString failure = writeSecrets(*current, false); !failure.isEmpty())
                co_return fail(tr("The connection's secrets could not be stored in the keyring: %1").arg(failure));
            try {
                ConnectionStore(*m_store).save(*current);
            } catch (const ObjectStoreError &error) {
                co_return fail(tr("The connection could not be saved: %1").arg(error.reason()));
            }
            // The open connection's record follows the saved one.
            applyFields(*m_connection, false);
            saved = m_connection;
        }
    }
    if (!saved) {
        const DatabaseType type = *m_state.selectedDatabaseType;
        auto record = std::make_shared<Connection>(type, std::nullopt, m_state.name, m_state.color);
        applyFields(*record, true);
        try {
            ConnectionStore(*m_store).save(*record);
        } catch (const ObjectStoreError &error) {
            co_return fail(tr("The connection could not be saved: %1").arg(error.reason()));
        }
        if (const QString failure = writeSecrets(*record, true); !failure.isEmpty()) {
            // Without its secret the record could not connect: it goes again.
            if (const KeychainResult removed = record->deleteKeychainItems(m_keychain); !removed)
                qCWarning(lcConnectionForm) << "Could not remove the new connection's secrets:" << removed.errorMessage;
            // A failed clean-up is only logged, so the user is told the original cause, the
            // keyring failure.
            try {
                ConnectionStore(*m_store).remove(record->id());
            } catch (const ObjectStoreError &error) {
                qCWarning(lcConnectionForm) << "Could not remove the unfinished connection:" << error.reason();
            }
            co_return fail(tr("The connection's secrets could not be stored in the keyring: %1").arg(failure));
        }
        sendCreationAnalytics(type);
        saved = record;
    }
    emit changed();
    if (onSavedConnection)
        onSavedConnection(saved, isEditing());
    // The callback above may have deleted the form and with it this model, so the local flag is
    // tested before the onClose member is read.
    if (*alive && onClose)
        onClose();
    co_return true;
}
