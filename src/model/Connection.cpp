/*
 * Holds one connection's settings, turns them into addresses for connecting, copying and display,
 * and converts them to and from store records. An address is either built from host, port and user
 * name, when all three are non-empty, or taken from the stored URI with the Keychain password
 * joined to it. Convex takes neither path, as its stored secret is the whole address. Passwords
 * are looked up under m_keychainId when an address is asked for and are not kept in a field. The
 * store model, the record writer and the record reader share one set of property names, which must
 * stay in step.
 */
#include "model/Connection.h"

#include "platform/BookmarkManager.h"

#include "model/RecordSetter.h"
#include "model/UriLayout.h"
#include "model/UuidText.h"

#include <QStringDecoder>
#include <QUrl>

namespace {

// RFC 3986 sets: what each part of a URI may carry unencoded beside the unreserved characters.
const QByteArray subDelimiters = QByteArrayLiteral("!$&'()*+,;=");
// A database name is one path segment: a "/" inside it is encoded, or MySQL would read only its last part.
const QByteArray segmentExtras = subDelimiters + QByteArrayLiteral(":@");
// Query item names and values keep neither "&", "=", "+" nor "#", so every item reads back.
const QByteArray queryItemExtras = QByteArrayLiteral("!$'()*,;:@/?");
// A host as shown keeps its port colon and an IPv6 address's brackets.
const QByteArray shownHostExtras = subDelimiters + QByteArrayLiteral(":[]");

// Percent-encodes the text's UTF-8 bytes except unreserved characters and those in keep, so "a b"
// gives "a%20b". The result is plain ASCII, which makes the Latin-1 conversion lossless.
QString encoded(const QString &text, const QByteArray &keep)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, keep));
}

// ":" is not among the characters kept, so a colon in a user name becomes "%3A" and cannot be read
// as the start of the password; "@" and "/" are encoded likewise.
QString encodeUser(const QString &text) { return encoded(text, subDelimiters); }
QString encodePassword(const QString &text) { return encoded(text, subDelimiters); }
QString encodePathSegment(const QString &text) { return encoded(text, segmentExtras); }
QString encodeQueryItem(const QString &text) { return encoded(text, queryItemExtras); }
// The host as typed, except that it cannot end the authority early, add a user or another host
// ("/", "?", "#", "@", "," and brackets other than an IPv6 address's are encoded) and a bare
// IPv6 address gets its brackets.
QString encodeHost(const QString &text)
{
    // Typed brackets come off first, so that the loop encodes only stray ones and the last line
    // can put a single pair back: "::1" and "[::1]" both give "[::1]".
    const bool bracketed = text.size() >= 2 && text.startsWith(u'[') && text.endsWith(u']');
    const QString inner = bracketed ? text.mid(1, text.size() - 2) : text;
    QString host;
    host.reserve(inner.size());
    for (const QChar c : inner) {
        if (c == u'/' || c == u'?' || c == u'#' || c == u'@' || c == u',' || c == u'%' || c == u'[' || c == u']')
            host += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            host += c;
    }
    return bracketed || host.contains(u':') ? u'[' + host + u']' : host;
}

// Treats an absent text and a present but empty one alike; the choice between the field path and
// the URI path rests on this.
bool nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// A decimal integer with an optional sign and nothing else (no blanks), without overflow.
std::optional<qint64> parseDecimal(const QString &text)
{
    bool ok = false;
    qsizetype start = 0;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-'))
        start = 1;
    // Catches both empty text and a lone sign, which also makes the front() call at the end valid.
    if (start == text.size())
        return std::nullopt;
    // Checked by hand because toLongLong would accept blanks around the number and a second sign,
    // as in "+-5".
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return std::nullopt;
    }
    const qint64 value = text.mid(start).toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return text.front() == u'-' ? -value : value;
}

// Whether a stored password can be joined to a user part: it has no password yet, as the engine's
// client reads it. MongoDB's client takes a backslash as escaping the character after it: "\:"
// stays in the user name, and a user part ending in a lone backslash would swallow the ":" joined.
bool takesJoinedPassword(QStringView userInfo, DatabaseType type)
{
    // Any colon means a password is already there, even an empty one as in "user:".
    if (type != DatabaseType::mongodb)
        return !userInfo.contains(u':');
    for (qsizetype i = 0; i < userInfo.size(); ++i) {
        if (userInfo.at(i) == u':')
            return false;
        // Steps over the escaped character. In "a\:b" the backslash at 1 moves i to the colon at
        // 2, the loop goes on at 3 and the answer is true; in "ab\" the step reaches the end and
        // the answer is false.
        if (userInfo.at(i) == u'\\' && ++i == userInfo.size())
            return false;
    }
    return true;
}

} // namespace

// For a new connection: it draws a store id and, separately, a Keychain id, so its secrets start
// under an account of their own. The fields are set directly, without change signals.
Connection::Connection(DatabaseType databaseType, const std::optional<QString> &url, const QString &name,
                       ConnectionColor color, const std::optional<ConnectionEnvironment> &environment,
                       const std::optional<QString> &defaultDatabase, QObject *parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_name(name), m_databaseType(databaseType), m_color(color),
      m_environment(environment), m_url(url), m_defaultDatabase(defaultDatabase),
      m_createdAt(QDateTime::currentDateTimeUtc()), m_lastOpenedAt(QDateTime::currentDateTimeUtc()),
      m_updatedAt(QDateTime::currentDateTimeUtc()), m_keychainId(upperCaseUuidText(QUuid::createUuid()))
{
}

// Sets the identity alone. The Keychain id and the dates stay unset until fromStoreRecord fills
// them, so it is of use only there.
Connection::Connection(LoadTag, const QUuid &id, QObject *parent) : QObject(parent), m_id(id) { }

Connection::~Connection() = default;

// The arguments are the setter, its parameter type, the field and the signal. A new stored
// property needs a line here and also an entry in storeModel, toStoreRecord and fromStoreRecord.
TAVO_RECORD_SETTER(Connection, setName, const QString &, m_name, nameChanged)
TAVO_RECORD_SETTER(Connection, setDatabaseType, DatabaseType, m_databaseType, databaseTypeChanged)
TAVO_RECORD_SETTER(Connection, setColor, ConnectionColor, m_color, colorChanged)
TAVO_RECORD_SETTER(Connection, setEnvironment, const std::optional<ConnectionEnvironment> &, m_environment, environmentChanged)
TAVO_RECORD_SETTER(Connection, setUrl, const std::optional<QString> &, m_url, urlChanged)
TAVO_RECORD_SETTER(Connection, setDefaultDatabase, const std::optional<QString> &, m_defaultDatabase, defaultDatabaseChanged)
TAVO_RECORD_SETTER(Connection, setCreatedAt, const QDateTime &, m_createdAt, createdAtChanged)
TAVO_RECORD_SETTER(Connection, setLastOpenedAt, const QDateTime &, m_lastOpenedAt, lastOpenedAtChanged)
TAVO_RECORD_SETTER(Connection, setUpdatedAt, const QDateTime &, m_updatedAt, updatedAtChanged)
TAVO_RECORD_SETTER(Connection, setHostname, const std::optional<QString> &, m_hostname, hostnameChanged)
TAVO_RECORD_SETTER(Connection, setPort, const std::optional<QString> &, m_port, portChanged)
TAVO_RECORD_SETTER(Connection, setUsername, const std::optional<QString> &, m_username, usernameChanged)
TAVO_RECORD_SETTER(Connection, setSslMode, const std::optional<QString> &, m_sslMode, sslModeChanged)
TAVO_RECORD_SETTER(Connection, setSslKeyPath, const std::optional<QString> &, m_sslKeyPath, sslKeyPathChanged)
TAVO_RECORD_SETTER(Connection, setSslCertPath, const std::optional<QString> &, m_sslCertPath, sslCertPathChanged)
TAVO_RECORD_SETTER(Connection, setSslRootCertPath, const std::optional<QString> &, m_sslRootCertPath, sslRootCertPathChanged)
TAVO_RECORD_SETTER(Connection, setKeychainId, const QString &, m_keychainId, keychainIdChanged)
TAVO_RECORD_SETTER(Connection, setContainerName, const std::optional<QString> &, m_containerName, containerNameChanged)
TAVO_RECORD_SETTER(Connection, setContainerId, const std::optional<QString> &, m_containerId, containerIdChanged)
TAVO_RECORD_SETTER(Connection, setSshEnabled, bool, m_sshEnabled, sshEnabledChanged)
TAVO_RECORD_SETTER(Connection, setSshHost, const std::optional<QString> &, m_sshHost, sshHostChanged)
TAVO_RECORD_SETTER(Connection, setSshPort, const std::optional<QString> &, m_sshPort, sshPortChanged)
TAVO_RECORD_SETTER(Connection, setSshUsername, const std::optional<QString> &, m_sshUsername, sshUsernameChanged)
TAVO_RECORD_SETTER(Connection, setSshAuthMethodRawValue, const QString &, m_sshAuthMethodRawValue, sshAuthMethodRawValueChanged)
TAVO_RECORD_SETTER(Connection, setSshPrivateKeyPath, const std::optional<QString> &, m_sshPrivateKeyPath, sshPrivateKeyPathChanged)

SSHAuthMethod Connection::sshAuthMethod() const
{
    // Only the reading falls back: the raw text itself stays in the field, so an unknown method is
    // written back to the store unchanged.
    return fromRawValue<SSHAuthMethod>(m_sshAuthMethodRawValue).value_or(SSHAuthMethod::sshAgent);
}

std::optional<SSHConfiguration> Connection::sshConfiguration() const
{
    if (!m_sshEnabled)
        return std::nullopt;
    // A host of blanks counts as none, and then there is no SSH configuration even with SSH
    // switched on.
    const QString host = m_sshHost.value_or(QString()).trimmed();
    if (host.isEmpty())
        return std::nullopt;
    SSHConfiguration configuration;
    configuration.enabled = true;
    configuration.host = host;
    const QString port = m_sshPort.value_or(QString()).trimmed();
    // A blank port leaves the configuration's initial value alone, while text that is no valid
    // port, such as "70000", sets it to absent.
    if (!port.isEmpty())
        configuration.port = parsePort(port);
    configuration.username = m_sshUsername.value_or(QString()).trimmed();
    configuration.authMethod = sshAuthMethod();
    configuration.privateKeyPath = m_sshPrivateKeyPath.value_or(QString()).trimmed();
    return configuration;
}

bool Connection::isFieldBased() const
{
    // The address methods test for non-empty text instead, so a record with an empty port is
    // field-based here and still takes its address from the URI.
    return m_hostname && m_port && m_username;
}

std::optional<int> Connection::parsePort(const QString &text)
{
    // Only a short run of digits can be a port; this also rules out overflow.
    if (text.size() > 6)
        return std::nullopt;
    const std::optional<qint64> value = parseDecimal(text);
    // "+5432" gives 5432, while "0" and "65536" give nothing. front() is valid because a parsed
    // value means the text was not empty.
    if (!value || *value < 1 || *value > 65535 || text.front() == u'-')
        return std::nullopt;
    return int(*value);
}

std::optional<QString> Connection::storedPassword(const KeychainHelper &keychain) const
{
    return keychain.get(m_keychainId);
}

QString Connection::storedUriWithPassword(const KeychainHelper &keychain) const
{
    const QString uri = m_url.value_or(QString());
    const UriLayout layout(uri);
    if (layout.userInfoEnd() < 0)
        return uri;
    const QStringView userInfo = layout.userInfo();
    // Without a user name there is nothing to join a password to, and one already in the URI wins
    // over the stored one. The Keychain is read only after these checks.
    if (userInfo.isEmpty() || !takesJoinedPassword(userInfo, m_databaseType))
        return uri;
    const std::optional<QString> password = storedPassword(keychain);
    if (!password || password->isEmpty())
        return uri;
    QString result = uri;
    result.insert(layout.userInfoEnd(), QLatin1Char(':') + encodePassword(*password));
    return result;
}

QString Connection::connectionUri(const KeychainHelper &keychain) const
{
    // A Convex record has its whole connection text in the Keychain; with nothing stored, the
    // result is an empty string.
    if (m_databaseType == DatabaseType::convex)
        return storedPassword(keychain).value_or(QString());
    if (nonEmpty(m_hostname) && nonEmpty(m_port) && nonEmpty(m_username))
        return buildURL(keychain, true);
    QString uri = storedUriWithPassword(keychain);
    if (nonEmpty(m_defaultDatabase)) {
        // The database becomes the last path segment, before any query or fragment.
        const UriLayout layout(uri);
        const QString segment =
            (layout.path().endsWith(u'/') ? QString() : QStringLiteral("/")) + encodePathSegment(*m_defaultDatabase);
        uri.insert(layout.pathEnd(), segment);
    }
    return uri;
}

QString Connection::connectionString(const KeychainHelper &keychain) const
{
    if (m_databaseType == DatabaseType::convex)
        return storedPassword(keychain).value_or(QString());
    // The field path writes user, password, host and database as typed, for reading. A password
    // holding "@" or "/" will not parse back from this form; encodedConnectionString serves that
    // need.
    if (nonEmpty(m_hostname) && nonEmpty(m_port) && nonEmpty(m_username))
        return buildURL(keychain, false);
    return storedUriWithPassword(keychain);
}

QString Connection::encodedConnectionString(const KeychainHelper &keychain) const
{
    if (m_databaseType == DatabaseType::convex)
        return storedPassword(keychain).value_or(QString());
    if (nonEmpty(m_hostname) && nonEmpty(m_port) && nonEmpty(m_username))
        return buildURL(keychain, true);
    // Unlike connectionUri, the URI path does not add the default database: the copy text keeps
    // the path that was stored.
    return storedUriWithPassword(keychain);
}

QString Connection::buildURL(const KeychainHelper &keychain, bool percentEncode) const
{
    QString scheme;
    switch (m_databaseType) {
    case DatabaseType::mongodb: scheme = QStringLiteral("mongodb"); break;
    case DatabaseType::mysql: scheme = QStringLiteral("mysql"); break;
    // Other engines share this scheme, Supabase among them, as it is reached as PostgreSQL.
    default: scheme = QStringLiteral("postgresql"); break;
    }
    // Port text that is no valid port falls back to the engine's default, so the address has a
    // port in it either way.
    const int port = parsePort(m_port.value_or(QString())).value_or(defaultPort(m_databaseType));

    const QString user = m_username.value_or(QString());
    QString text = scheme + QStringLiteral("://") + (percentEncode ? encodeUser(user) : user);
    const std::optional<QString> password = storedPassword(keychain);
    // With no password the colon is left out as well, since "user:@host" would state an empty
    // password.
    if (password && !password->isEmpty())
        text += QLatin1Char(':') + (percentEncode ? encodePassword(*password) : *password);
    text += QLatin1Char('@') + (percentEncode ? encodeHost(m_hostname.value_or(QString())) : m_hostname.value_or(QString()))
        + QLatin1Char(':') + QString::number(port);
    if (nonEmpty(m_defaultDatabase))
        text += QLatin1Char('/') + (percentEncode ? encodePathSegment(*m_defaultDatabase) : *m_defaultDatabase);

    const bool postgresFamily = m_databaseType == DatabaseType::postgres || m_databaseType == DatabaseType::supabase;
    // MySQL takes the same TLS items; an empty mode there would turn "try TLS" into "no TLS".
    if (postgresFamily || m_databaseType == DatabaseType::mysql) {
        QStringList items;
        // Names and values are encoded whatever percentEncode says; an "&" in a file path would
        // otherwise split the item in two.
        auto addItem = [&items](const QString &name, const QString &value) {
            items.append(encodeQueryItem(name) + QLatin1Char('=') + encodeQueryItem(value));
        };
        // For the PostgreSQL family a present but empty mode is still written, as "sslmode=". The
        // mode "require" with the root certificate "/a b.pem" gives
        // "?sslmode=require&sslrootcert=/a%20b.pem".
        if (m_sslMode && (postgresFamily || !m_sslMode->isEmpty()))
            addItem(QStringLiteral("sslmode"), *m_sslMode);
        if (nonEmpty(m_sslKeyPath))
            addItem(QStringLiteral("sslkey"), *m_sslKeyPath);
        if (nonEmpty(m_sslCertPath))
            addItem(QStringLiteral("sslcert"), *m_sslCertPath);
        if (nonEmpty(m_sslRootCertPath))
            addItem(QStringLiteral("sslrootcert"), *m_sslRootCertPath);
        if (!items.isEmpty())
            text += QLatin1Char('?') + items.join(QLatin1Char('&'));
    }
    return text;
}

std::optional<QString> Connection::displayString(const KeychainHelper &keychain) const
{
    // The stored text is itself the secret, so there is no part of it to show.
    if (m_databaseType == DatabaseType::convex)
        return std::nullopt;
    if (nonEmpty(m_hostname) && nonEmpty(m_port) && nonEmpty(m_username))
        return maskedFieldURL(keychain);
    // Must come before the masking below, as the stored reference is a file path or bookmark and
    // not a network address.
    if (m_databaseType == DatabaseType::sqlite && nonEmpty(m_url))
        return sqliteFilePath(*m_url);
    if (!nonEmpty(m_url))
        return std::nullopt;
    // Masking comes first, so the layout is worked out on text whose password is already replaced,
    // and its positions fit the string edited below.
    QString shown = maskedURL(*m_url);
    const UriLayout layout(shown);
    if (layout.userInfoEnd() > layout.authorityStart()) {
        const bool hasPassword = layout.userInfo().contains(u':');
        if (!hasPassword && hasStoredPassword(keychain))
            shown.insert(layout.userInfoEnd(), QStringLiteral(":****"));
    }
    return shown;
}

QString Connection::maskedFieldURL(const KeychainHelper &keychain) const
{
    QString scheme;
    switch (m_databaseType) {
    case DatabaseType::mongodb: scheme = QStringLiteral("mongodb"); break;
    case DatabaseType::sqlite: scheme = QStringLiteral("sqlLite"); break;
    case DatabaseType::mysql: scheme = QStringLiteral("mysql"); break;
    default: scheme = QStringLiteral("postgresql"); break;
    }
    const QString host = m_hostname.value_or(QString());
    const QString portText = m_port.value_or(QString());
    // Such characters would break up the URL's parts, so only the host and port are shown, as
    // typed: "my db" with port 5432 gives "my db:5432".
    if (host.contains(u' ') || host.contains(u'/') || host.contains(u'@') || host.contains(u'?')
        || host.contains(u'#'))
        return host + QLatin1Char(':') + portText;

    QString text = scheme + QStringLiteral("://") + encodeUser(m_username.value_or(QString()));
    if (hasStoredPassword(keychain))
        text += QStringLiteral(":****");
    text += QLatin1Char('@') + encoded(host, shownHostExtras);
    // An invalid port is left out here, whereas buildURL puts the engine's default in its place.
    if (const std::optional<int> port = parsePort(portText))
        text += QLatin1Char(':') + QString::number(*port);
    if (nonEmpty(m_defaultDatabase))
        text += QLatin1Char('/') + encodePathSegment(*m_defaultDatabase);
    return text;
}

QString Connection::maskedURL(const QString &text)
{
    // Masks by position in the text rather than through a URL parser, so that a password is
    // never shown even in an address a strict parser would refuse (several hosts, blanks).
    const UriLayout layout(text);
    if (!layout.hasScheme())
        return text;
    // MongoDB's client takes "?", "#" and "\/" inside a password as they are, so here the user
    // part reaches to the last "@" before the first "/" that no backslash escapes.
    qsizetype slash = layout.authorityStart();
    while ((slash = text.indexOf(u'/', slash)) > 0 && text.at(slash - 1) == u'\\')
        ++slash;
    // Searches backwards from just before that slash, or from the end of the text when there is
    // none (-1). Taking the last "@" keeps a password that contains "@" inside the masked range;
    // in the example above it is found at 16.
    const qsizetype at = text.lastIndexOf(u'@', slash < 0 ? -1 : slash - 1);
    if (at < layout.authorityStart())
        return text;
    const qsizetype colon = text.indexOf(u':', layout.authorityStart());
    if (colon < 0 || colon > at)
        return text;
    QString masked = text;
    // Replaces what lies strictly between colon and "@": with 11 and 16 that is the 4 characters
    // from 12. The mask has a fixed length, so it does not give away the password's.
    masked.replace(colon + 1, at - colon - 1, QStringLiteral("****"));
    return masked;
}

QString Connection::sqliteFilePath(const QString &storedReference)
{
    // Tried first, because a bookmark reference is not a path in itself and carries the path
    // inside it.
    if (const auto bookmark = BookmarkManager::storedBookmark(storedReference))
        return bookmark->path;
    if (storedReference.startsWith(QStringLiteral("sqlite://"))) {
        const QString path = storedReference.mid(9);
        return path.isEmpty() ? QStringLiteral(":memory:") : path;
    }
    if (storedReference.startsWith(QStringLiteral("file:")))
        return storedReference.mid(5);
    return storedReference;
}

KeychainResult Connection::setPassword(const KeychainHelper &keychain, const std::optional<QString> &password)
{
    if (password && !password->isEmpty())
        return keychain.set(*password, m_keychainId);
    return keychain.remove(m_keychainId);
}

bool Connection::hasStoredPassword(const KeychainHelper &keychain) const
{
    // Tests for presence only, which is enough for what setPassword writes, as it removes the item
    // rather than storing an empty password.
    return storedPassword(keychain).has_value();
}

KeychainResult Connection::deleteKeychainItems(const KeychainHelper &keychain) const
{
    KeychainResult outcome = KeychainResult::success();
    // The three accounts are derived from the current m_keychainId, so this has to run before that
    // id is changed or the record is dropped.
    for (const QString &account : {m_keychainId, sshPasswordAccount(), sshKeyPassphraseAccount()}) {
        const KeychainResult result = keychain.remove(account);
        // Once outcome holds a failure it no longer tests true, so later failures do not overwrite
        // the first.
        if (!result && outcome)
            outcome = result;
    }
    return outcome;
}

const StoreModel &Connection::storeModel()
{
    using T = StoreFieldType;
    // Built once, on the first call, and shared from then on. The names must match the keys used
    // by toStoreRecord and fromStoreRecord; the id travels in the record but is not listed as a
    // property.
    static const StoreModel model{storeModelName,
                                  {
                                      {QStringLiteral("name"), T::text},
                                      {QStringLiteral("databaseType"), T::text},
                                      {QStringLiteral("color"), T::text},
                                      {QStringLiteral("environment"), T::text},
                                      {QStringLiteral("url"), T::text},
                                      {QStringLiteral("defaultDatabase"), T::text},
                                      {QStringLiteral("createdAt"), T::date},
                                      {QStringLiteral("lastOpenedAt"), T::date},
                                      {QStringLiteral("updatedAt"), T::date},
                                      {QStringLiteral("hostname"), T::text},
                                      {QStringLiteral("port"), T::text},
                                      {QStringLiteral("username"), T::text},
                                      {QStringLiteral("sslMode"), T::text},
                                      {QStringLiteral("sslKeyPath"), T::text},
                                      {QStringLiteral("sslCertPath"), T::text},
                                      {QStringLiteral("sslRootCertPath"), T::text},
                                      {QStringLiteral("keychainId"), T::text},
                                      {QStringLiteral("containerName"), T::text},
                                      {QStringLiteral("containerId"), T::text},
                                      {QStringLiteral("sshEnabled"), T::boolean},
                                      {QStringLiteral("sshHost"), T::text},
                                      {QStringLiteral("sshPort"), T::text},
                                      {QStringLiteral("sshUsername"), T::text},
                                      {QStringLiteral("sshAuthMethodRawValue"), T::text},
                                      {QStringLiteral("sshPrivateKeyPath"), T::text},
                                  }};
    return model;
}

StoreRecord Connection::toStoreRecord() const
{
    // An absent text becomes an invalid variant, not an empty string, so fromStoreRecord can tell
    // "never set" from "set to empty".
    auto optional = [](const std::optional<QString> &text) { return text ? QVariant(*text) : QVariant(); };
    StoreRecord record;
    record.insert(QStringLiteral("id"), QVariant::fromValue(m_id));
    record.insert(QStringLiteral("name"), m_name);
    // Enumerations are stored as their raw text, which fromRawValue turns back on loading.
    record.insert(QStringLiteral("databaseType"), rawValue(m_databaseType));
    record.insert(QStringLiteral("color"), rawValue(m_color));
    record.insert(QStringLiteral("environment"), m_environment ? QVariant(rawValue(*m_environment)) : QVariant());
    record.insert(QStringLiteral("url"), optional(m_url));
    record.insert(QStringLiteral("defaultDatabase"), optional(m_defaultDatabase));
    record.insert(QStringLiteral("createdAt"), m_createdAt);
    record.insert(QStringLiteral("lastOpenedAt"), m_lastOpenedAt);
    record.insert(QStringLiteral("updatedAt"), m_updatedAt);
    record.insert(QStringLiteral("hostname"), optional(m_hostname));
    record.insert(QStringLiteral("port"), optional(m_port));
    record.insert(QStringLiteral("username"), optional(m_username));
    record.insert(QStringLiteral("sslMode"), optional(m_sslMode));
    record.insert(QStringLiteral("sslKeyPath"), optional(m_sslKeyPath));
    record.insert(QStringLiteral("sslCertPath"), optional(m_sslCertPath));
    record.insert(QStringLiteral("sslRootCertPath"), optional(m_sslRootCertPath));
    record.insert(QStringLiteral("keychainId"), m_keychainId);
    record.insert(QStringLiteral("containerName"), optional(m_containerName));
    record.insert(QStringLiteral("containerId"), optional(m_containerId));
    record.insert(QStringLiteral("sshEnabled"), m_sshEnabled);
    record.insert(QStringLiteral("sshHost"), optional(m_sshHost));
    record.insert(QStringLiteral("sshPort"), optional(m_sshPort));
    record.insert(QStringLiteral("sshUsername"), optional(m_sshUsername));
    record.insert(QStringLiteral("sshAuthMethodRawValue"), m_sshAuthMethodRawValue);
    record.insert(QStringLiteral("sshPrivateKeyPath"), optional(m_sshPrivateKeyPath));
    return record;
}

std::unique_ptr<Connection> Connection::fromStoreRecord(const StoreRecord &record, QObject *parent)
{
    auto text = [&record](const char *key) -> std::optional<QString> {
        const QVariant value = record.value(QString::fromLatin1(key));
        if (!value.isValid() || value.isNull())
            return std::nullopt;
        return value.toString();
    };
    // A missing or unreadable date becomes the current time instead of making the whole record
    // fail.
    auto date = [&record](const char *key) {
        const QDateTime value = record.value(QString::fromLatin1(key)).toDateTime();
        return value.isValid() ? value : QDateTime::currentDateTimeUtc();
    };

    const QUuid id = record.value(QStringLiteral("id")).toUuid();
    const std::optional<QString> name = text("name");
    const auto databaseType = fromRawValue<DatabaseType>(text("databaseType").value_or(QString()));
    const auto color = fromRawValue<ConnectionColor>(text("color").value_or(QString()));
    // Checked before the object is built, so a refused record leaves nothing behind. The other
    // fields have a fallback or may be absent.
    if (id.isNull() || !name || !databaseType || !color)
        return nullptr;

    // The constructor is private, so std::make_unique cannot reach it. The fields are then
    // assigned directly, which keeps loading from emitting change signals.
    std::unique_ptr<Connection> connection(new Connection(LoadTag{}, id, parent));
    connection->m_name = *name;
    connection->m_databaseType = *databaseType;
    connection->m_color = *color;
    if (const auto environment = text("environment"))
        connection->m_environment = fromRawValue<ConnectionEnvironment>(*environment);
    connection->m_url = text("url");
    connection->m_defaultDatabase = text("defaultDatabase");
    connection->m_createdAt = date("createdAt");
    connection->m_lastOpenedAt = date("lastOpenedAt");
    connection->m_updatedAt = date("updatedAt");
    connection->m_hostname = text("hostname");
    connection->m_port = text("port");
    connection->m_username = text("username");
    connection->m_sslMode = text("sslMode");
    connection->m_sslKeyPath = text("sslKeyPath");
    connection->m_sslCertPath = text("sslCertPath");
    connection->m_sslRootCertPath = text("sslRootCertPath");
    // Without a stored id a fresh one is drawn; an empty one would make such records share the
    // same Keychain accounts.
    connection->m_keychainId = text("keychainId").value_or(upperCaseUuidText(QUuid::createUuid()));
    connection->m_containerName = text("containerName");
    connection->m_containerId = text("containerId");
    connection->m_sshEnabled = record.value(QStringLiteral("sshEnabled")).toBool();
    connection->m_sshHost = text("sshHost");
    connection->m_sshPort = text("sshPort");
    connection->m_sshUsername = text("sshUsername");
    // The same fallback as the field's initial value, for records without this property.
    connection->m_sshAuthMethodRawValue = text("sshAuthMethodRawValue").value_or(QStringLiteral("sshAgent"));
    connection->m_sshPrivateKeyPath = text("sshPrivateKeyPath");
    return connection;
}
