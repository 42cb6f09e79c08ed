/*
 * Turns SSH settings into a JSON object and back, and gives them value equality and a hash.
 * Reading goes through the fields one at a time into a local configuration that is returned only
 * once the last has decoded, so a failure leaves no half-filled result. Equality and hash treat
 * text by its Unicode normal form, and must cover the same fields for hashed containers to work.
 */
#include "model/SSHConfiguration.h"

#include "model/JsonCoding.h"
#include "model/TextEquality.h"

#include <QHashFunctions>

using namespace json_coding;

Json SSHConfiguration::toJson() const
{
    Json json = Json::object();
    json["enabled"] = enabled;
    json["host"] = toStd(host);
    // An absent port writes no key, which fromJson reads back as no port.
    if (port)
        json["port"] = *port;
    json["username"] = toStd(username);
    json["authMethod"] = toStd(rawValue(authMethod));
    json["privateKeyPath"] = toStd(privateKeyPath);
    return json;
}

SSHConfiguration SSHConfiguration::fromJson(const Json &json)
{
    requireObject(json, {});
    // Both helpers take the same key: field gives a reference into json, path the one-element
    // location that an error reports.
    auto field = [&json](const char *key) -> const Json & { return requireKey(json, QString::fromLatin1(key), {}); };
    auto path = [](const char *key) { return QStringList{QString::fromLatin1(key)}; };
    SSHConfiguration configuration;
    configuration.enabled = decodeBool(field("enabled"), path("enabled"));
    configuration.host = decodeString(field("host"), path("host"));
    const auto portIt = json.find("port");
    // A missing key and an explicit null both mean no port; the other keys go through requireKey.
    if (portIt != json.end() && !portIt->is_null()) {
        const qint64 port = decodeInt64(*portIt, path("port"));
        // Checked on the 64-bit value, before the narrowing below could change it: 2147483648
        // throws, 70000 is kept.
        if (port < std::numeric_limits<int>::min() || port > std::numeric_limits<int>::max())
            throwDataCorrupted(QStringLiteral("Number %1 does not fit in Int.").arg(port), path("port"));
        configuration.port = int(port);
    }
    configuration.username = decodeString(field("username"), path("username"));
    const QString method = decodeString(field("authMethod"), path("authMethod"));
    const auto authMethod = fromRawValue<SSHAuthMethod>(method);
    if (!authMethod)
        throwDataCorrupted(QStringLiteral("Cannot initialize SSHAuthMethod from invalid String value %1").arg(method),
                           path("authMethod"));
    configuration.authMethod = *authMethod;
    configuration.privateKeyPath = decodeString(field("privateKeyPath"), path("privateKeyPath"));
    return configuration;
}

bool operator==(const SSHConfiguration &a, const SSHConfiguration &b)
{
    return a.enabled == b.enabled && canonicallyEqual(a.host, b.host) && a.port == b.port
        && canonicallyEqual(a.username, b.username) && a.authMethod == b.authMethod
        && canonicallyEqual(a.privateKeyPath, b.privateKeyPath);
}

size_t SSHConfiguration::hash(size_t seed) const
{
    size_t h = hashCombine(seed, enabled ? 1 : 0);
    h = hashCombine(h, canonicalHash(host));
    // A port whose hash is 0 mixes in 1, which keeps it apart from the 0 of an absent port.
    h = hashCombine(h, port ? qHash(*port) ^ 1 : 0);
    h = hashCombine(h, canonicalHash(username));
    h = hashCombine(h, qHash(rawValue(authMethod)));
    return hashCombine(h, canonicalHash(privateKeyPath));
}
