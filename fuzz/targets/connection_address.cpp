// Addresses a saved connection builds from its fields, read back by the parser of each engine:
// either every field comes back as it was entered, or the parser refuses the address.
#include "FuzzSupport.h"

#include "drivers/mysql/MySQLConnectionURL.h"
#include "drivers/postgres/PostgreSQLConnectionStringParser.h"
#include "model/Connection.h"

#include <QFile>
#include <QUrl>

#include <fuzzer/FuzzedDataProvider.h>
#include <mongoc/mongoc.h>

#include <memory>

namespace {

struct Fields {
    QString hostname;
    QString port;
    QString username;
    QString password;
    QString database;
    std::optional<QString> sslMode;
    QString sslKeyPath;
    QString sslCertPath;
    QString sslRootCertPath;

    // A host as parsers give it back: without the brackets of an IPv6 address.
    QString plainHost() const
    {
        return hostname.startsWith(u'[') && hostname.endsWith(u']') ? hostname.mid(1, hostname.size() - 2) : hostname;
    }
    int effectivePort(DatabaseType type) const { return Connection::parsePort(port).value_or(defaultPort(type)); }
    std::optional<QString> optionalPassword() const { return password.isEmpty() ? std::nullopt : std::optional(password); }
    std::optional<QString> optionalDatabase() const { return database.isEmpty() ? std::nullopt : std::optional(database); }
};

QString take(FuzzedDataProvider &provider, std::size_t length)
{
    return QString::fromStdString(provider.ConsumeRandomLengthString(length));
}

void checkPostgres(const Fields &fields, const QString &uri)
{
    PostgreSQLParsedConfig config;
    try {
        config = PostgreSQLConnectionStringParser::parse(uri);
    } catch (const PostgreSQLConnectionStringParserError &) {
        return;
    }
    // QUrl writes a host in its normal form ("3" is the address 0.0.0.3), as name lookup reads it.
    QUrl normal;
    normal.setHost(fields.plainHost());
    FUZZ_CHECK(config.host && (config.host->compare(fields.plainHost(), Qt::CaseInsensitive) == 0 || *config.host == normal.host()),
               uri);
    FUZZ_CHECK(config.port == fields.effectivePort(DatabaseType::postgres), uri);
    FUZZ_CHECK(config.user == fields.username, uri);
    FUZZ_CHECK(config.password == fields.optionalPassword(), uri);
    FUZZ_CHECK(config.database == fields.optionalDatabase(), uri);
    FUZZ_CHECK((config.ssl ? config.ssl->mode : std::nullopt) == fields.sslMode, uri);
    // An existing file is read instead of its path, so only addresses naming no file are compared.
    const auto named = [](const QString &path) { return path.isEmpty() ? std::nullopt : std::optional(path); };
    if (config.ssl && !QFile::exists(fields.sslKeyPath) && !QFile::exists(fields.sslCertPath)
        && !QFile::exists(fields.sslRootCertPath)) {
        FUZZ_CHECK(config.ssl->key == named(fields.sslKeyPath), uri);
        FUZZ_CHECK(config.ssl->cert == named(fields.sslCertPath), uri);
        FUZZ_CHECK(config.ssl->ca == named(fields.sslRootCertPath), uri);
    }
}

void checkMySQL(const Fields &fields, const QString &uri)
{
    ParsedConnectionURL parsed;
    try {
        parsed = parseMySQLConnectionURL(uri);
    } catch (const ConnectionURLParserError &) {
        return;
    }
    FUZZ_CHECK(parsed.hostname == fields.plainHost(), uri);
    FUZZ_CHECK(parsed.port == fields.effectivePort(DatabaseType::mysql), uri);
    FUZZ_CHECK(parsed.username == fields.username, uri);
    FUZZ_CHECK(parsed.password == fields.optionalPassword(), uri);
    FUZZ_CHECK(parsed.database == fields.optionalDatabase(), uri);
    QList<QPair<QString, QString>> items;
    if (fields.sslMode && !fields.sslMode->isEmpty())
        items.append({QStringLiteral("sslmode"), *fields.sslMode});
    if (!fields.sslKeyPath.isEmpty())
        items.append({QStringLiteral("sslkey"), fields.sslKeyPath});
    if (!fields.sslCertPath.isEmpty())
        items.append({QStringLiteral("sslcert"), fields.sslCertPath});
    if (!fields.sslRootCertPath.isEmpty())
        items.append({QStringLiteral("sslrootcert"), fields.sslRootCertPath});
    FUZZ_CHECK(parsed.queryItems == items, uri);
}

void checkMongoDB(const Fields &fields, const QString &uri)
{
    const QByteArray utf8 = uri.toUtf8();
    if (utf8.contains('\0'))
        return;
    std::unique_ptr<mongoc_uri_t, decltype(&mongoc_uri_destroy)> parsed(mongoc_uri_new_with_error(utf8.constData(), nullptr),
                                                                        &mongoc_uri_destroy);
    if (!parsed)
        return;
    const mongoc_host_list_t *hosts = mongoc_uri_get_hosts(parsed.get());
    FUZZ_CHECK(hosts && !hosts->next, uri);
    // libmongoc decodes a host before it looks for brackets and leaves some percent signs as they
    // are, so a host holding brackets or percent signs (which cannot resolve anyway) is not compared.
    const QString host = QString::fromUtf8(hosts->host);
    const QString plainHost = fields.plainHost();
    if (!plainHost.contains(u'[') && !plainHost.contains(u']') && !plainHost.contains(u'%')) {
        FUZZ_CHECK(host.compare(fields.plainHost(), Qt::CaseInsensitive) == 0, uri);
        FUZZ_CHECK(hosts->port == fields.effectivePort(DatabaseType::mongodb), uri);
    }
    const auto text = [](const char *value) { return value ? std::optional(QString::fromUtf8(value)) : std::nullopt; };
    FUZZ_CHECK(text(mongoc_uri_get_username(parsed.get())) == fields.username, uri);
    FUZZ_CHECK(text(mongoc_uri_get_password(parsed.get())) == fields.optionalPassword(), uri);
    FUZZ_CHECK(text(mongoc_uri_get_database(parsed.get())) == fields.optionalDatabase(), uri);
}

// The fields as a person types them into the connection's form.
void enter(Connection &connection, const Fields &fields)
{
    connection.setKeychainId(QStringLiteral("fuzz"));
    connection.setDefaultDatabase(fields.optionalDatabase());
    connection.setHostname(fields.hostname);
    connection.setPort(fields.port);
    connection.setUsername(fields.username);
    connection.setSslMode(fields.sslMode);
    connection.setSslKeyPath(fields.sslKeyPath);
    connection.setSslCertPath(fields.sslCertPath);
    connection.setSslRootCertPath(fields.sslRootCertPath);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const KeychainHelper &keychain = memoryKeychain();
    initializeMongoClientLibrary();
    FuzzedDataProvider provider(data, size);
    Fields fields;
    fields.hostname = take(provider, 64);
    fields.port = take(provider, 8);
    fields.username = take(provider, 64);
    fields.password = take(provider, 64);
    fields.database = take(provider, 64);
    if (provider.ConsumeBool())
        fields.sslMode = take(provider, 16);
    fields.sslKeyPath = take(provider, 32);
    fields.sslCertPath = take(provider, 32);
    fields.sslRootCertPath = take(provider, 32);
    if (fields.hostname.isEmpty() || fields.port.isEmpty() || fields.username.isEmpty())
        return 0; // an address built from fields needs all three

    // One record per engine for the whole run, every field set again for each input; they share
    // one keychain item.
    static Connection connections[] = {
        {DatabaseType::postgres, std::nullopt, QStringLiteral("fuzz"), ConnectionColor::magenta},
        {DatabaseType::mysql, std::nullopt, QStringLiteral("fuzz"), ConnectionColor::magenta},
        {DatabaseType::mongodb, std::nullopt, QStringLiteral("fuzz"), ConnectionColor::magenta},
    };
    for (Connection &connection : connections)
        enter(connection, fields);
    FUZZ_CHECK(connections[0].setPassword(keychain, fields.password), fields.password);
    for (const Connection &connection : connections) {
        const DatabaseType type = connection.databaseType();
        const QString uri = connection.connectionUri(keychain);
        FUZZ_CHECK(connection.displayString(keychain).has_value(), uri);
        switch (type) {
        case DatabaseType::postgres: checkPostgres(fields, uri); break;
        case DatabaseType::mysql: checkMySQL(fields, uri); break;
        default: checkMongoDB(fields, uri); break;
        }
    }
    // The records and the keychain are left empty as they were found: libFuzzer runs an input that
    // ends holding more memory than it started with a second time, with a leak check.
    for (Connection &connection : connections)
        enter(connection, Fields());
    FUZZ_CHECK(connections[0].setPassword(keychain, std::nullopt), fields.password);
    return 0;
}
