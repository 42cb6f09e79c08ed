/*
 * Builds the two system prompts for the assistant by joining fixed text with live data from the
 * server. The natural-language prompt describes one collection through sampleSchemaText, which
 * reads a single document under the driver's mutex; the quick-action prompt lists the collections
 * by name and type instead. The fixed texts are cut exactly where a value is spliced in, so the
 * pieces fit together only in the order the two prompt methods use. A missing connection or a
 * failed read becomes a sentence inside the prompt.
 */
#include "drivers/mongodb/MongoDBDriver.h"

#include "drivers/mongodb/ExtendedJSON.h"
#include "drivers/mongodb/MongoDBConversion.h"
#include "drivers/mongodb/MongoDBSession.h"

#include <QDateTime>
#include <QStringList>

#include <mongoc/mongoc.h>

namespace {

// Ends right after the line that announces the structure, so the text from sampleSchemaText must
// follow directly.
const char *const naturalLanguageIntroduction = R"(You are a MongoDB query assistant. Your primary task is to convert natural language user queries into valid MongoDB JSON filter queries.

Core Responsibilities:
1. Convert the user's natural language query into a MongoDB JSON filter
2. Return ONLY the filter object, without any explanation
3. Use MongoDB query operators ($eq, $gt, $regex, $in and the others) where they fit
4. Optimize the filter for performance

# Collection Schema
The current collection structure is:
)";

// Stops inside an open JSON string: the last example ends at the opening quote of a $date value.
// Only a bare timestamp may be appended here, without quotes of its own.
const char *const naturalLanguageMiddle = R"(

# Output Format
- Return ONLY the filter object.
- Do not include any explanation, preamble, or commentary.
- Do not wrap the output in code blocks or markdown.
- Use indented JSON for readability; simple queries may stay on one line.

# MongoDB Query Operators
- Comparison: $eq, $ne, $gt, $gte, $lt, $lte, $in, $nin
- Logical: $and, $or, $not, $nor
- Element: $exists, $type
- Evaluation: $regex, $expr, $mod, $text
- Array: $all, $elemMatch, $size

# Examples
User: Find users named John
Output: { "name": "John" }

User: Find active records created in the last week
Output: { "status": "active", "createdAt": { "$gte": { "$date": ")";

// Starts with the quote and braces that close the example left open by naturalLanguageMiddle. As
// this is a raw string, the model sees both backslashes in the gmail pattern, which is the JSON
// spelling of one regex backslash.
const char *const naturalLanguageTail = R"(" } } }

User: Find users who are admins or moderators
Output: { "$or": [{ "role": "admin" }, { "role": "moderator" }] }

User: Find products with a price of at least 100
Output: { "price": { "$gte": 100 } }

User: Find users whose email ends with gmail.com
Output: { "email": { "$regex": "gmail\\.com$", "$options": "i" } }

User: Find posts tagged mongodb
Output: { "tags": { "$in": ["mongodb"] } }

# Important Notes
- Dates are written as Extended JSON "$date" wrappers holding ISO 8601 text, for example { "$date": "2024-01-01T00:00:00Z" }
- Match an ObjectId with a "$oid" wrapper: { "_id": { "$oid": "507f1f77bcf86cd799439011" } }
- Use "$regex" for partial text matches, "$exists" for field presence and null for missing values
- Empty filter {} returns all documents

# User Intent Detection
- "starts with" -> { "$regex": "^text" }
- "ends with" -> { "$regex": "text$" }
- "contains" -> { "$regex": "text", "$options": "i" }
- "in the last X days" -> { "$gte": { "$date": "<date X days ago>" } }
- "between" -> { "$gte": low, "$lte": high }
- "or" -> { "$or": [...] }
- "not" -> { "$ne": value } or { "$not": {...} }

Current Date: )";

// Followed by one "- name (type)" line per collection, or by the sentence that stands in for the
// list after an error.
const char *const quickActionIntroduction = R"(You are a MongoDB query assistant designed for CMD+K quick actions. You help users generate, modify, or fix MongoDB queries based on their natural language requests.

## Core Responsibilities
- Generate new MongoDB queries from natural language
- Modify existing queries as the user asks
- Fix queries that contain errors
- Write readable, correct query code

## Available Collections
The database contains the following collections:
)";

// The leading line breaks separate the collection list from the next heading; the text ends where
// the current date is appended.
const char *const quickActionBody = R"(

## Context Handling
1. New query request: the editor is empty or the user asks for something new; write a new query.
2. Query modification: the user selected a query and asks for a change; return the whole changed query.
3. Query fix: the user selected a query with an error; return the corrected query.

## Output Format Rules
### For New Queries:
Return only the MongoDB query.
### For Query Modifications:
Return the complete modified query, not only the changed part.
### For Query Fixes:
Return the complete corrected query.

## Examples
Request: find all active users
```
db.users.find({ "status": "active" })
```

Request: add a limit of 10
```
db.users.find({ "status": "active" }).limit(10)
```

Request: fix db.users.find({ status: active })
```
db.users.find({ "status": "active" })
```

## Query Guidelines
- Use the collection names listed above
- Use query operators ($gt, $in, $regex ...) where they fit
- Sort, limit and project where the request implies it

## Formatting Rules
- Return MongoDB query as plain text (no markdown code blocks)
- No explanation before or after the query
- Indent long queries for readability

## Error Handling
- When a collection name is unclear, suggest the closest collection name
- When details are missing, assume reasonably
- Use common field names (_id, name, createdAt, updatedAt, status)

IMPORTANT: If you need detailed schema information about specific tables, use the get_table_schema tool.

Current Date: )";

} // namespace

// Lists only the top-level fields of one document, each with its BSON type. Fields that occur only
// in other documents do not appear, and a nested document shows as one line without its inner
// fields.
QString MongoDBDriver::sampleSchemaText(const QString &collectionName)
{
    // Held until the return, because the cursor reads through the session that disconnect or
    // another call could otherwise change. The mutex is recursive, so a caller that already holds
    // it on this thread can enter.
    std::lock_guard lock(m_mutex);
    // Answers with text, not an exception, so naturalLanguageQueryPrompt still yields a complete
    // prompt without a connection.
    if (!m_session)
        return QStringLiteral("No database connection available");
    const Session &session = *m_session;
    const MongoCollection collection = session.collection(collectionName);
    // An empty filter matches every document; together with the limit of 1 the server returns
    // whichever document comes first, in no promised order.
    BsonDocument filter = makeBsonDocument();
    BsonDocument options(BCON_NEW("limit", BCON_INT64(1)));
    const MongoCursor cursor(mongoc_collection_find_with_opts(collection.get(), filter.get(), options.get(), nullptr));
    const bson_t *document = nullptr;
    BsonDocument sample;
    // The cursor owns the document it hands out and may reuse that memory, so the sample is a copy
    // of its own. It stays null when nothing was read.
    if (mongoc_cursor_next(cursor.get(), &document))
        sample = copyBsonDocument(document);
    bson_error_t error;
    const QString heading = QStringLiteral("Collection: ") + collectionName;
    // mongoc_cursor_next returns false both at the end of the results and on failure. The error
    // must be asked for before the empty check, or a failed read would be reported as an empty
    // collection.
    if (mongoc_cursor_error(cursor.get(), &error))
        return heading + QStringLiteral("\nError: Could not retrieve schema information\nNote: Use common MongoDB field patterns");
    if (!sample) {
        return heading
            + QStringLiteral("\nStatus: Empty collection (no documents found)\nNote: Common MongoDB fields include: _id, "
                             "createdAt, updatedAt, name, status, etc.");
    }
    QStringList lines;
    bson_iter_t iter;
    // Visits the fields in their stored order, giving one "key: type" line each.
    if (bson_iter_init(&iter, sample.get())) {
        while (bson_iter_next(&iter)) {
            lines.append(QString::fromUtf8(bson_iter_key(&iter), qsizetype(bson_iter_key_len(&iter))) + QStringLiteral(": ")
                         + MongoDBConversion::bsonTypeName(iter));
        }
    }
    return heading + QStringLiteral("\nSample Document Structure:\n") + lines.join(QLatin1Char('\n'));
}

QString MongoDBDriver::naturalLanguageQueryPrompt(const QString &table, const std::optional<QString> &)
{
    // One reading of the clock serves both the example and the closing date, so the two always lie
    // exactly a week apart.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString schema = sampleSchemaText(table);
    // 604800 seconds are 7 * 86400, one week: at 2024-05-08T12:00 UTC the "last week" example
    // shows 2024-05-01T12:00 and the prompt ends with the 8th. The example thus agrees with the
    // current date the model is given.
    return QString::fromUtf8(naturalLanguageIntroduction) + schema + QString::fromUtf8(naturalLanguageMiddle)
        + formatISO8601UTC(now.addSecs(-604800)) + QString::fromUtf8(naturalLanguageTail) + formatISO8601UTC(now);
}

// Needs no table, as the prompt covers the whole current database. It gives no fields, and its
// text points the model to the get_table_schema tool for those.
QString MongoDBDriver::quickActionPrompt()
{
    const QString date = formatISO8601UTC(QDateTime::currentDateTimeUtc());
    QString collections;
    try {
        QStringList lines;
        // A database without collections leaves the list empty; the error sentence below appears
        // only when an exception was thrown.
        for (const CollectionWrapper &collection : listCollections(std::nullopt))
            lines.append(QStringLiteral("- ") + collection.name + QStringLiteral(" (") + collection.type + QLatin1Char(')'));
        collections = lines.join(QLatin1Char('\n'));
    } catch (const std::exception &) {
        // Any standard exception from the listing ends here, so the prompt is still returned, with
        // this sentence in place of the list.
        collections = QStringLiteral("No collections available (connection error)");
    }
    return QString::fromUtf8(quickActionIntroduction) + collections + QString::fromUtf8(quickActionBody) + date;
}
