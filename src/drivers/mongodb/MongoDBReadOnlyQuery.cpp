/*
 * Turns the JSON text of a find or aggregate command into a checked query object and works out the
 * time limit sent with it. Parsing goes by allow lists: the first key picks the command, and each
 * later key must be one that command is known to take, or the whole query is refused. Pipelines
 * are also searched for writing stages. The query's own maxTimeMS is kept apart from the other
 * options so that serverTimeLimit can weigh it against the caller's limit.
 */
#include "drivers/mongodb/MongoDBReadOnlyQuery.h"

#include "model/DatabaseError.h"
#include "model/CodingError.h"

#include <QSet>

#include <cmath>

namespace {

// Gives each refusal the same error code, so callers tell them apart only by the text.
DatabaseError refused(const QString &reason)
{
    return DatabaseError(DatabaseError::Code::operationFailed, reason);
}

// Options a find or an aggregation takes that only shape what is read.
const QSet<QString> findOptions{QStringLiteral("projection"), QStringLiteral("sort"),      QStringLiteral("skip"),
                                QStringLiteral("limit"),      QStringLiteral("hint"),      QStringLiteral("collation"),
                                QStringLiteral("comment"),    QStringLiteral("min"),
                                QStringLiteral("max"),        QStringLiteral("batchSize")};
// Has no skip, limit or sort: an aggregation expresses these as pipeline stages, so as top-level
// keys they are refused.
const QSet<QString> aggregateOptions{QStringLiteral("allowDiskUse"), QStringLiteral("collation"),
                                     QStringLiteral("comment"),      QStringLiteral("hint"),
                                     QStringLiteral("let"),
                                     QStringLiteral("batchSize")};

// True when a key $out or $merge appears in the document or array at any depth.
bool holdsWritingStage(bson_iter_t &iter)
{
    // Searching every level finds a stage nested in another one, as in [{"$facet": {"a": [{"$out":
    // "x"}]}}]. Only keys count; the text "$out" as a value does not match. The iterator is used
    // up by the search.
    while (bson_iter_next(&iter)) {
        const QString key = QString::fromUtf8(bson_iter_key(&iter));
        if (key == QStringLiteral("$out") || key == QStringLiteral("$merge"))
            return true;
        if (BSON_ITER_HOLDS_DOCUMENT(&iter) || BSON_ITER_HOLDS_ARRAY(&iter)) {
            bson_iter_t child;
            if (bson_iter_recurse(&iter, &child) && holdsWritingStage(child))
                return true;
        }
    }
    return false;
}

// The iterator must stand on a document or an array, since anything that is not a document is read
// as an array. The bytes are copied, so the result outlives the parsed command.
BsonDocument subdocument(const bson_iter_t &iter)
{
    const uint8_t *data = nullptr;
    uint32_t length = 0;
    if (BSON_ITER_HOLDS_DOCUMENT(&iter))
        bson_iter_document(&iter, &length, &data);
    else
        bson_iter_array(&iter, &length, &data);
    return BsonDocument(bson_new_from_data(data, length));
}

} // namespace

MongoDBReadOnlyQuery MongoDBReadOnlyQuery::parse(const QString &text)
{
    BsonDocument command = makeBsonDocument();
    try {
        // Only decoding errors are reworded as a refusal; other exceptions pass through unchanged.
        command = ExtendedJSON::parseDocument(text);
    } catch (const DecodingError &error) {
        throw refused(QStringLiteral("A MongoDB query is a find or aggregate command written as JSON: ")
                      + error.description());
    }
    bson_iter_t iter;
    // An empty document {} has no first key and is refused here. Key order matters: {"filter": {},
    // "find": "users"} fails because its first key is not a command.
    if (!bson_iter_init(&iter, command.get()) || !bson_iter_next(&iter))
        throw refused(QStringLiteral("A MongoDB query names its command first: find or aggregate"));
    MongoDBReadOnlyQuery query;
    const QString verb = QString::fromUtf8(bson_iter_key(&iter));
    if (verb == QStringLiteral("find"))
        query.kind = Kind::find;
    else if (verb == QStringLiteral("aggregate"))
        query.kind = Kind::aggregate;
    else
        throw refused(QStringLiteral("Only find and aggregate commands can run as a read-only query, not %1").arg(verb));
    if (!BSON_ITER_HOLDS_UTF8(&iter))
        throw refused(QStringLiteral("The %1 command names its collection as text").arg(verb));
    query.collection = QString::fromUtf8(bson_iter_utf8(&iter, nullptr));
    bool hasPipeline = false;
    const QSet<QString> &allowed = query.kind == Kind::find ? findOptions : aggregateOptions;
    while (bson_iter_next(&iter)) {
        const QString key = QString::fromUtf8(bson_iter_key(&iter));
        // A filter that is not a document misses this branch and ends in the final refusal, as
        // "filter" is not in findOptions. A pipeline that is not an array is refused the same way.
        if (query.kind == Kind::find && key == QStringLiteral("filter") && BSON_ITER_HOLDS_DOCUMENT(&iter)) {
            query.filter = subdocument(iter);
        } else if (query.kind == Kind::aggregate && key == QStringLiteral("pipeline") && BSON_ITER_HOLDS_ARRAY(&iter)) {
            bson_iter_t stages;
            if (bson_iter_recurse(&iter, &stages) && holdsWritingStage(stages))
                throw refused(QStringLiteral("A read-only aggregation cannot hold a $out or $merge stage"));
            query.pipeline = subdocument(iter);
            hasPipeline = true;
        } else if (key == QStringLiteral("maxTimeMS")) {
            // Numbers in JSON may arrive as doubles, so 1500.0 is accepted and 1500.5 is not.
            const bool whole = BSON_ITER_HOLDS_INT32(&iter) || BSON_ITER_HOLDS_INT64(&iter)
                || (BSON_ITER_HOLDS_DOUBLE(&iter) && std::trunc(bson_iter_double(&iter)) == bson_iter_double(&iter));
            if (!whole || bson_iter_as_int64(&iter) < 0)
                throw refused(QStringLiteral("The maxTimeMS of a read-only query is a whole number of milliseconds, 0 or more"));
            query.maxTimeMS = bson_iter_as_int64(&iter);
        } else if (allowed.contains(key)) {
            const QByteArray name = key.toUtf8();
            // Copies the value with its BSON type unchanged; only the key has been checked, and a
            // bad value is left for the server to reject.
            bson_append_iter(query.options.get(), name.constData(), int(name.size()), &iter);
        } else {
            throw refused(QStringLiteral("The %1 command of a read-only query does not take \"%2\"").arg(verb, key));
        }
    }
    // A find may omit its filter, but an aggregation without a pipeline is refused.
    if (query.kind == Kind::aggregate && !hasPipeline)
        throw refused(QStringLiteral("An aggregate command needs its pipeline as an array"));
    return query;
}

// The stricter limit wins: 2000 in the query and 5000 from the caller give 2000. Without a caller
// limit the query's own value is returned as it is, even when absent or 0.
std::optional<qint64> MongoDBReadOnlyQuery::serverTimeLimit(std::optional<std::chrono::milliseconds> callerLimit) const
{
    if (!callerLimit)
        return maxTimeMS;
    // The server reads 0 as no limit: the caller's limit then holds at least 1 ms.
    const qint64 caller = std::max<qint64>(1, callerLimit->count());
    // A 0 in the query must not reach the minimum, where it would win and lift the caller's limit;
    // with 0 and 5000 the result is 5000.
    if (maxTimeMS && *maxTimeMS > 0)
        return std::min(*maxTimeMS, caller);
    return caller;
}
