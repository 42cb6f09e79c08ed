#include "services/docker/DockerDatabaseCandidate.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <stdexcept>

namespace {

using Json = nlohmann::json;

struct KindTable {
    DatabaseType type;
    const char *portPrefix;
    const char *hostPortKey;
    QStringList nameWords;
    QStringList suffixWords;
};

const QList<KindTable> &kindTables()
{
    static const QList<KindTable> tables{
        {DatabaseType::postgres, "5432/", "5432/tcp", {"postgres", "postgresql"}, {"postgresql", "postgres", "pg"}},
        {DatabaseType::mysql, "3306/", "3306/tcp", {"mysql", "mariadb"}, {"mariadb", "mysql"}},
        {DatabaseType::mongodb, "27017/", "27017/tcp", {"mongo", "mongodb"}, {"mongodb", "mongo"}},
    };
    return tables;
}

const KindTable *tableFor(DatabaseType type)
{
    for (const KindTable &table : kindTables()) {
        if (table.type == type)
            return &table;
    }
    return nullptr;
}

struct DecodeFailure : std::runtime_error {
    DecodeFailure() : std::runtime_error("docker inspect record") { }
};

const Json *member(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

std::optional<QString> optionalText(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw DecodeFailure();
    return QString::fromStdString(value->get<std::string>());
}

const Json *optionalObject(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (value && !value->is_object())
        throw DecodeFailure();
    return value;
}

std::optional<DockerPortMap> optionalPortMap(const Json &object, const char *key)
{
    const Json *value = optionalObject(object, key);
    if (!value)
        return std::nullopt;
    DockerPortMap map;
    for (auto it = value->begin(); it != value->end(); ++it) {
        QList<DockerInspectPortBinding> bindings;
        if (!it->is_null()) {
            if (!it->is_array())
                throw DecodeFailure();
            for (const Json &binding : *it) {
                if (!binding.is_object())
                    throw DecodeFailure();
                bindings.append(DockerInspectPortBinding{optionalText(binding, "HostPort")});
            }
        }
        map.insert(QString::fromStdString(it.key()), bindings);
    }
    return map;
}

DockerInspectContainer decodeContainer(const Json &json)
{
    if (!json.is_object())
        throw DecodeFailure();
    const Json *id = member(json, "Id");
    if (!id || !id->is_string())
        throw DecodeFailure();
    DockerInspectContainer container;
    container.id = QString::fromStdString(id->get<std::string>());
    container.name = optionalText(json, "Name");
    container.created = optionalText(json, "Created");
    if (const Json *config = optionalObject(json, "Config")) {
        DockerInspectContainer::Config decoded;
        decoded.image = optionalText(*config, "Image");
        if (const Json *env = member(*config, "Env")) {
            if (!env->is_array())
                throw DecodeFailure();
            QStringList entries;
            for (const Json &entry : *env) {
                if (!entry.is_string())
                    throw DecodeFailure();
                entries.append(QString::fromStdString(entry.get<std::string>()));
            }
            decoded.env = entries;
        }
        container.config = decoded;
    }
    if (const Json *state = optionalObject(json, "State")) {
        DockerInspectContainer::State decoded;
        if (const Json *running = member(*state, "Running")) {
            if (!running->is_boolean())
                throw DecodeFailure();
            decoded.running = running->get<bool>();
        }
        decoded.startedAt = optionalText(*state, "StartedAt");
        container.state = decoded;
    }
    if (const Json *network = optionalObject(json, "NetworkSettings"))
        container.networkPorts = optionalPortMap(*network, "Ports");
    if (const Json *hostConfig = optionalObject(json, "HostConfig"))
        container.portBindings = optionalPortMap(*hostConfig, "PortBindings");
    return container;
}

QSet<QString> tokens(const QString &text)
{
    QSet<QString> result;
    QString current;
    for (const QChar c : text.toLower()) {
        if (c.isLetterOrNumber()) {
            current.append(c);
        } else if (!current.isEmpty()) {
            result.insert(current);
            current.clear();
        }
    }
    if (!current.isEmpty())
        result.insert(current);
    return result;
}

QString percentEncoded(const QString &text, const QByteArray &allowed)
{
    const QByteArray encoded = QUrl::toPercentEncoding(text, allowed);
    return encoded.isEmpty() && !text.isEmpty() ? text : QString::fromLatin1(encoded);
}

const QByteArray userAllowed = "!$&'()*+,;=";
// The database is one path segment: MySQL reads only the last one ("billing/" would be "billing").
const QByteArray pathAllowed = "!$&'()*+,;=:@";

bool isAllDigits(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

bool isPortNumber(const QString &text)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    const int value = text.toInt();
    return value >= 1 && value <= 65535;
}

} // namespace

std::optional<QList<DockerInspectContainer>> DockerInspectContainer::decodeArray(const QByteArray &json)
{
    try {
        const Json document = Json::parse(json.constData(), json.constData() + json.size());
        if (!document.is_array())
            return std::nullopt;
        QList<DockerInspectContainer> containers;
        for (const Json &record : document)
            containers.append(decodeContainer(record));
        return containers;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

bool operator==(const DockerDatabaseCandidate &a, const DockerDatabaseCandidate &b)
{
    return a.id == b.id && a.containerName == b.containerName && a.imageName == b.imageName &&
           a.databaseType == b.databaseType && a.host == b.host && a.port == b.port && a.username == b.username &&
           a.password == b.password && a.databaseName == b.databaseName && a.isRunning == b.isRunning &&
           a.createdAt == b.createdAt && a.startedAt == b.startedAt;
}

QHash<QString, QString> DockerDatabaseCandidate::parseEnvironment(const std::optional<QStringList> &entries)
{
    QHash<QString, QString> environment;
    if (!entries)
        return environment;
    for (const QString &entry : *entries) {
        const qsizetype separator = entry.indexOf(u'=');
        if (separator < 0)
            continue;
        environment.insert(entry.left(separator), entry.mid(separator + 1));
    }
    return environment;
}

std::optional<DatabaseType> DockerDatabaseCandidate::detectDatabaseType(const QString &containerName,
                                                                        const QString &imageName,
                                                                        const DockerPortMap &ports)
{
    const QSet<QString> words = tokens(imageName) + tokens(containerName);
    for (const char *excluded : {"exporter", "pgadmin", "postgrest", "adminer"}) {
        if (words.contains(QLatin1String(excluded)))
            return std::nullopt;
    }
    for (const KindTable &table : kindTables()) {
        for (auto it = ports.begin(); it != ports.end(); ++it) {
            if (it.key().startsWith(QLatin1String(table.portPrefix)))
                return table.type;
        }
        for (const QString &word : table.nameWords) {
            if (words.contains(word))
                return table.type;
        }
    }
    return std::nullopt;
}

std::optional<QString> DockerDatabaseCandidate::hostPort(DatabaseType type, const DockerPortMap &ports)
{
    const KindTable *table = tableFor(type);
    if (!table)
        return std::nullopt;
    const auto found = ports.find(QLatin1String(table->hostPortKey));
    if (found == ports.end() || found->isEmpty())
        return std::nullopt;
    const std::optional<QString> &port = found->first().hostPort;
    // Anything but a port number would become part of the candidate's connection URL.
    if (!port || !isPortNumber(*port))
        return std::nullopt;
    return port;
}

std::optional<QDateTime> DockerDatabaseCandidate::parseDate(const std::optional<QString> &text)
{
    if (!text || text->isEmpty() || text->startsWith(QStringLiteral("0001-")))
        return std::nullopt;
    // Internet date-time only: a date, "T", a time and a zone.
    static const QRegularExpression shape(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})$"));
    if (!shape.match(*text).hasMatch())
        return std::nullopt;
    // Qt reads at most milliseconds; docker prints nanoseconds.
    QString normalized = *text;
    static const QRegularExpression fraction(QStringLiteral("\\.(\\d{1,3})\\d*"));
    normalized.replace(fraction, QStringLiteral(".\\1"));
    const QDateTime parsed = QDateTime::fromString(normalized, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

std::optional<DockerDatabaseCandidate> DockerDatabaseCandidate::makeCandidate(const DockerInspectContainer &container)
{
    QString containerName = container.name.value_or(QString());
    while (containerName.startsWith(u'/'))
        containerName.remove(0, 1);
    while (containerName.endsWith(u'/'))
        containerName.chop(1);
    if (containerName.isEmpty())
        return std::nullopt;

    const QString imageName = container.config ? container.config->image.value_or(QString()) : QString();
    const QHash<QString, QString> environment =
        parseEnvironment(container.config ? container.config->env : std::nullopt);

    DockerPortMap ports;
    bool networkHasBindings = false;
    if (container.networkPorts) {
        for (const auto &bindings : *container.networkPorts)
            networkHasBindings = networkHasBindings || !bindings.isEmpty();
    }
    if (networkHasBindings)
        ports = *container.networkPorts;
    else if (container.portBindings)
        ports = *container.portBindings;

    const std::optional<DatabaseType> type = detectDatabaseType(containerName, imageName, ports);
    if (!type)
        return std::nullopt;
    const std::optional<QString> port = hostPort(*type, ports);
    if (!port)
        return std::nullopt;

    auto firstOf = [&environment](std::initializer_list<const char *> keys) -> std::optional<QString> {
        for (const char *key : keys) {
            const auto found = environment.find(QLatin1String(key));
            if (found != environment.end())
                return *found;
        }
        return std::nullopt;
    };

    DockerDatabaseCandidate candidate;
    candidate.id = container.id;
    candidate.containerName = containerName;
    candidate.imageName = imageName;
    candidate.databaseType = *type;
    candidate.host = QStringLiteral("localhost");
    candidate.port = *port;
    candidate.isRunning = container.state && container.state->running.value_or(false);
    candidate.createdAt = parseDate(container.created);
    candidate.startedAt = parseDate(container.state ? container.state->startedAt : std::nullopt);
    switch (*type) {
    case DatabaseType::postgres:
        candidate.username = firstOf({"POSTGRES_USER"}).value_or(QStringLiteral("postgres"));
        candidate.password = firstOf({"POSTGRES_PASSWORD"});
        candidate.databaseName = firstOf({"POSTGRES_DB", "POSTGRES_USER"}).value_or(QStringLiteral("postgres"));
        break;
    case DatabaseType::mysql:
        candidate.username = firstOf({"MYSQL_USER"}).value_or(QStringLiteral("root"));
        candidate.password = firstOf({"MYSQL_PASSWORD", "MYSQL_ROOT_PASSWORD"});
        candidate.databaseName = firstOf({"MYSQL_DATABASE"});
        break;
    default:
        candidate.username = firstOf({"MONGO_INITDB_ROOT_USERNAME"});
        candidate.password = firstOf({"MONGO_INITDB_ROOT_PASSWORD"});
        break;
    }
    return candidate;
}

std::optional<QString> DockerDatabaseCandidate::connectionURL() const
{
    return connectionURL(true);
}

std::optional<QString> DockerDatabaseCandidate::connectionURL(bool withPassword) const
{
    const QString user = username.value_or(QString());
    const QString secret = password.value_or(QString());
    auto userPart = [&](bool withPassword) {
        QString part = percentEncoded(user, userAllowed);
        if (withPassword)
            part += u':' + percentEncoded(secret, userAllowed);
        return part + u'@';
    };
    auto sqlURL = [&](const QString &scheme, const QString &defaultDatabase) {
        QString url = scheme + QStringLiteral("://");
        if (!user.isEmpty())
            url += userPart(withPassword && !secret.isEmpty());
        url += host + u':' + port;
        // An empty variable (POSTGRES_DB=) leaves the image's own default in place.
        const QString database = databaseName && !databaseName->isEmpty() ? *databaseName : defaultDatabase;
        if (!database.isEmpty())
            url += u'/' + percentEncoded(database, pathAllowed);
        return url;
    };
    switch (databaseType) {
    case DatabaseType::postgres:
        return sqlURL(QStringLiteral("postgresql"), QStringLiteral("postgres"));
    case DatabaseType::mysql:
        return sqlURL(QStringLiteral("mysql"), QString());
    case DatabaseType::mongodb: {
        QString url = QStringLiteral("mongodb://");
        if (!user.isEmpty() && !secret.isEmpty())
            url += userPart(withPassword);
        return url + host + u':' + port;
    }
    default:
        return std::nullopt;
    }
}

QString DockerDatabaseCandidate::displayName() const
{
    const QString base = containerName.isEmpty() ? imageName : containerName;
    QString name = base;
    const qsizetype separator = std::max(name.lastIndexOf(u'-'), name.lastIndexOf(u'_'));
    if (separator >= 0 && isAllDigits(name.mid(separator + 1)))
        name.truncate(separator);
    if (const KindTable *table = tableFor(databaseType)) {
        for (const QString &word : table->suffixWords) {
            const QString lower = name.toLower();
            if (lower.endsWith(u'-' + word) || lower.endsWith(u'_' + word))
                name.chop(word.size() + 1);
        }
    }
    return name.isEmpty() ? base : name;
}
