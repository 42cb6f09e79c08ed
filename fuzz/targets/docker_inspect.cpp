// What `docker inspect` prints, read into database candidates whose connection URL every engine's
// parser reads back to the candidate's own user, password, database and port.
#include "FuzzSupport.h"

#include "drivers/mysql/MySQLConnectionURL.h"
#include "drivers/postgres/PostgreSQLConnectionStringParser.h"
#include "services/docker/DockerDatabaseCandidate.h"

#include <mongoc/mongoc.h>

#include <memory>

namespace {

// Each engine's URL goes through that engine's own parser. An exception a parser throws is not
// caught here: it leaves through the switch to the caller, which reports it together with the URL.
void checkURL(const DockerDatabaseCandidate &candidate)
{
    const std::optional<QString> url = candidate.connectionURL();
    FUZZ_CHECK(url.has_value(), candidate.id);
    // Turns a present but empty text into no value, so that a candidate with password "" and one
    // with no password expect the same result from the parsers.
    const auto nonEmpty = [](const std::optional<QString> &text) {
        return text && !text->isEmpty() ? text : std::nullopt;
    };
    const std::optional<QString> password = nonEmpty(candidate.password);
    // The candidate's port is text, and toInt gives 0 for text that is no number. Each port check
    // therefore asks for ok too, or a port "abc" would match a parsed 0.
    bool ok = false;
    const int port = candidate.port.toInt(&ok);
    switch (candidate.databaseType) {
    case DatabaseType::postgres: {
        const PostgreSQLParsedConfig config = PostgreSQLConnectionStringParser::parse(*url);
        FUZZ_CHECK(config.host == QStringLiteral("localhost") && ok && config.port == port, *url);
        FUZZ_CHECK(config.user == nonEmpty(candidate.username), *url);
        // The password counts only when the URL yielded a user; without one it is not compared.
        FUZZ_CHECK(!config.user || config.password == password, *url);
        // With no database name, or an empty one, the parsed name has to be "postgres".
        FUZZ_CHECK(config.database == nonEmpty(candidate.databaseName).value_or(QStringLiteral("postgres")), *url);
        break;
    }
    case DatabaseType::mysql: {
        const ParsedConnectionURL parsed = parseMySQLConnectionURL(*url);
        FUZZ_CHECK(parsed.hostname == QStringLiteral("localhost") && ok && parsed.port == port, *url);
        // Compared as it stands, while an empty password or database name is first turned into no
        // value.
        FUZZ_CHECK(parsed.username == candidate.username, *url);
        FUZZ_CHECK(parsed.password == password, *url);
        FUZZ_CHECK(parsed.database == nonEmpty(candidate.databaseName), *url);
        break;
    }
    // Every other engine is read by libmongoc, which returns null for a URL it can't parse instead
    // of throwing. The unique_ptr frees the parsed URI on leaving the block.
    default: {
        const QByteArray utf8 = url->toUtf8();
        std::unique_ptr<mongoc_uri_t, decltype(&mongoc_uri_destroy)> parsed(
            mongoc_uri_new_with_error(utf8.constData(), nullptr), &mongoc_uri_destroy);
        FUZZ_CHECK(parsed != nullptr, *url);
        const mongoc_host_list_t *hosts = mongoc_uri_get_hosts(parsed.get());
        // Exactly one host is expected: a list with a second entry fails even if the first has the
        // right port. The host's name is not compared in this branch.
        FUZZ_CHECK(hosts && !hosts->next && ok && hosts->port == port, *url);
        const char *user = mongoc_uri_get_username(parsed.get());
        // Credentials are compared only when the URL has a user and the candidate a non-empty
        // password, so a user without a password goes unchecked here.
        if (user && password)
            FUZZ_CHECK(QString::fromUtf8(user) == candidate.username
                           && QString::fromUtf8(mongoc_uri_get_password(parsed.get())) == *password,
                       *url);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Has to come before checkURL, whose last branch calls libmongoc.
    initializeMongoClientLibrary();
    const std::optional<QList<DockerInspectContainer>> containers = DockerInspectContainer::decodeArray(fuzzBytes(data, size));
    if (!containers)
        return 0;
    for (const DockerInspectContainer &container : *containers) {
        const std::optional<DockerDatabaseCandidate> candidate = DockerDatabaseCandidate::makeCandidate(container);
        // A container that gives no candidate is passed over, and those after it are still
        // checked.
        if (!candidate)
            continue;
        // An empty display name is accepted only when the container name and the image name are
        // both empty.
        FUZZ_CHECK(!candidate->displayName().isEmpty() || (candidate->containerName.isEmpty() && candidate->imageName.isEmpty()),
                   candidate->id);
        try {
            checkURL(*candidate);
        } catch (const std::exception &error) {
            fuzzCheckFailed("candidate URL parses", __FILE__, __LINE__,
                            candidate->connectionURL().value_or(QString()) + QStringLiteral("\n  ") + QString::fromUtf8(error.what()));
        }
    }
    return 0;
}
