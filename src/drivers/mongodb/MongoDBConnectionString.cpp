#include "drivers/mongodb/MongoDBConnectionString.h"

#include "drivers/mongodb/MongoClientLibrary.h"

#include <mongoc/mongoc.h>

std::optional<QString> mongoDBConnectionStringError(const QString &text)
{
    if (const std::optional<std::string> failure = loadMongoClientLibrary())
        return QStringLiteral("The MongoDB client library could not be loaded: ") + QString::fromStdString(*failure);
    bson_error_t error;
    const QByteArray utf8 = text.toUtf8();
    mongoc_uri_t *uri = mongoc_uri_new_with_error(utf8.constData(), &error);
    if (uri) {
        mongoc_uri_destroy(uri);
        return std::nullopt;
    }
    // The client's messages name the failing detail; users see one sentence for all of them.
    return QStringLiteral("The given MongoDB connection URI is invalid");
}
