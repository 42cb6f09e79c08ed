// The SSH fields of a connection: the settings derived from them, the check that refuses unsafe
// hosts and users, and the ssh command line they give. What passes the check reaches ssh as the
// destination it names, never as an option. Also the settings' coded form.
#include "FuzzSupport.h"

#include "model/CodingError.h"
#include "model/Connection.h"
#include "model/DatabaseError.h"
#include "services/SSHTunnelService.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <nlohmann/json.hpp>

namespace {

QString take(FuzzedDataProvider &provider, std::size_t length)
{
    return QString::fromStdString(provider.ConsumeRandomLengthString(length));
}

// The user and host OpenSSH reads from its destination argument: an ssh:// URI, or the text
// before and after the last "@".
std::pair<QString, QString> destinationParts(const QString &destination)
{
    if (destination.startsWith(QLatin1String("ssh://")))
        return {QStringLiteral("<uri>"), destination};
    const qsizetype at = destination.lastIndexOf(u'@');
    if (at < 0)
        return {QString(), destination};
    return {destination.left(at), destination.mid(at + 1)};
}

void checkCommandLine(const SSHConfiguration &configuration)
{
    try {
        SSHTunnelService::validateConfiguration(configuration);
    } catch (const DatabaseError &error) {
        FUZZ_CHECK(error.code == DatabaseError::Code::configurationError, error.message);
        return;
    }
    const QStringList arguments = SSHTunnelService::buildArguments(60000, configuration, QStringLiteral("db.internal"), 5432);
    const qsizetype separator = arguments.indexOf(QStringLiteral("--"));
    FUZZ_CHECK(separator >= 0 && separator == arguments.size() - 2, arguments.join(u' '));
    const QString destination = arguments.last();
    FUZZ_CHECK(!destination.startsWith(u'-'), destination);
    const auto [user, host] = destinationParts(destination);
    FUZZ_CHECK(user == configuration.username && host == configuration.host,
               destination + QStringLiteral(" for user ") + configuration.username + QStringLiteral(" at ") + configuration.host);
    for (qsizetype i = 0; i < separator; ++i) {
        const QString &argument = arguments.at(i);
        // Every option is one of ours; the only text taken from the fields is the key path after -i.
        if (i > 0 && arguments.at(i - 1) == QLatin1String("-i"))
            continue;
        FUZZ_CHECK(argument.startsWith(u'-') || arguments.at(i - 1).startsWith(u'-'), argument);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider provider(data, size);
    Connection connection(DatabaseType::postgres, std::nullopt, QStringLiteral("fuzz"), ConnectionColor::magenta);
    connection.setSshEnabled(provider.ConsumeBool());
    connection.setSshHost(take(provider, 64));
    connection.setSshPort(take(provider, 8));
    connection.setSshUsername(take(provider, 64));
    connection.setSshAuthMethodRawValue(take(provider, 16));
    connection.setSshPrivateKeyPath(take(provider, 64));
    if (const std::optional<SSHConfiguration> configuration = connection.sshConfiguration()) {
        FUZZ_CHECK(!configuration->port || (*configuration->port >= 1 && *configuration->port <= 65535),
                   QString::number(*configuration->port));
        checkCommandLine(*configuration);
        const SSHConfiguration decoded = SSHConfiguration::fromJson(configuration->toJson());
        FUZZ_CHECK(decoded == *configuration, configuration->host);
    }

    // The coded form read from any JSON text.
    using Json = nlohmann::ordered_json;
    const std::string rest = provider.ConsumeRemainingBytesAsString();
    const Json json = Json::parse(rest, nullptr, false);
    if (json.is_discarded())
        return 0;
    try {
        const SSHConfiguration configuration = SSHConfiguration::fromJson(json);
        FUZZ_CHECK(SSHConfiguration::fromJson(Json::parse(configuration.toJson().dump())) == configuration,
                   QString::fromStdString(rest));
        checkCommandLine(configuration);
    } catch (const DecodingError &) {
    }
    return 0;
}
