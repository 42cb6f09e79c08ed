// MongoDB addresses as a saved connection prepares them (stored password put into the user
// part, default database added to the path) and as they are shown (password masked).
#include "FuzzSupport.h"

#include "model/Connection.h"

#include <QRegularExpression>

#include <fuzzer/FuzzedDataProvider.h>
#include <mongoc/mongoc.h>

#include <memory>

namespace {

struct ParsedMongoURI {
    std::optional<QString> username;
    std::optional<QString> password;
    std::optional<QString> database;
    QString hosts;
};

std::optional<ParsedMongoURI> parseWithClientLibrary(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.contains('\0'))
        return std::nullopt;
    std::unique_ptr<mongoc_uri_t, decltype(&mongoc_uri_destroy)> uri(mongoc_uri_new_with_error(utf8.constData(), nullptr),
                                                                     &mongoc_uri_destroy);
    if (!uri)
        return std::nullopt;
    auto text_ = [](const char *value) -> std::optional<QString> {
        if (!value)
            return std::nullopt;
        return QString::fromUtf8(value);
    };
    QString hosts;
    for (const mongoc_host_list_t *host = mongoc_uri_get_hosts(uri.get()); host; host = host->next)
        hosts += QString::fromUtf8(host->host_and_port) + u',';
    return ParsedMongoURI{text_(mongoc_uri_get_username(uri.get())), text_(mongoc_uri_get_password(uri.get())),
                          text_(mongoc_uri_get_database(uri.get())), hosts};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const KeychainHelper &keychain = memoryKeychain();
    initializeMongoClientLibrary();
    FuzzedDataProvider provider(data, size);
    const QString url = QString::fromStdString(provider.ConsumeRandomLengthString(1024));
    const QString database = QString::fromStdString(provider.ConsumeRandomLengthString(128));
    const QString password = QString::fromStdString(provider.ConsumeRemainingBytesAsString());

    Connection connection(DatabaseType::mongodb, url, QStringLiteral("fuzz"), ConnectionColor::magenta, std::nullopt,
                          database.isEmpty() ? std::nullopt : std::optional(database));
    connection.setKeychainId(QStringLiteral("fuzz"));
    FUZZ_CHECK(connection.setPassword(keychain, password), password);

    const QString uri = connection.connectionUri(keychain);
    const std::optional<QString> shown = connection.displayString(keychain);
    FUZZ_CHECK(shown.has_value() == !url.isEmpty(), url);
    if (!shown)
        return 0;
    const QString masked = Connection::maskedURL(uri);

    const std::optional<ParsedMongoURI> given = parseWithClientLibrary(url);
    const std::optional<ParsedMongoURI> prepared = parseWithClientLibrary(uri);
    if (given && prepared) {
        // A stored password joins a user part that has none. Only where libmongoc and the URL
        // layout agree on the user part: one "@", before any "/", "?" or "#".
        static const QRegularExpression authorityEnd(QStringLiteral("[/?#]"));
        const QString afterScheme = url.mid(url.indexOf(QLatin1String("://")) + 3);
        const QString authority = afterScheme.left(afterScheme.indexOf(authorityEnd));
        if (given->username && !given->password && !password.isEmpty() && authority.count(u'@') == 1
            && afterScheme.count(u'@') == 1)
            FUZZ_CHECK(prepared->password == password, uri);
        // "#" starts a fragment for the address layout but not for libmongoc, and libmongoc reads
        // some odd hosts (with backslashes) to the end of the text.
        if (!given->database && !database.isEmpty() && !url.contains(u'#') && !url.contains(u'\\')
            && prepared->hosts == given->hosts)
            FUZZ_CHECK(prepared->database == database, uri);
    }
    // Neither the shown text nor the masked address gives a password away.
    for (const QString &text : {*shown, masked}) {
        const std::optional<ParsedMongoURI> displayed = parseWithClientLibrary(text);
        if (!displayed || !displayed->password)
            continue;
        for (const std::optional<ParsedMongoURI> &source : {given, prepared}) {
            if (source && source->password && *source->password != QLatin1String("****"))
                FUZZ_CHECK(displayed->password != source->password, text);
        }
    }
    // The stored password is never shown. A text that the address and the mask's asterisks make up
    // between them (a stored "a:****@h" beside the address "mongodb://a:secret@h") shows whatever is
    // stored, and so shows again with another password stored, one that does not hold it.
    if (password.size() >= 8 && shown->contains(password) && !url.contains(password)) {
        const QString other(password.size(), password.front() == u'#' ? u'%' : u'#');
        FUZZ_CHECK(connection.setPassword(keychain, other), other);
        const std::optional<QString> shownWithOther = connection.displayString(keychain);
        FUZZ_CHECK(shownWithOther && shownWithOther->contains(password), *shown);
    }
    return 0;
}
