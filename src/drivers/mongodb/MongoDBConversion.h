#pragma once

#include "drivers/mongodb/ExtendedJSON.h"
#include "model/QueryResult.h"

#include <QString>

#include <bson/bson.h>

#include <optional>

// The conversions between BSON and DatabaseValue used by the MongoDB driver's reads and writes.
struct MongoDBConversion {
    // nullptr (a missing value) gives null; types without a DatabaseValue case give nothing.
    static std::optional<DatabaseValue> convertBSONValue(const bson_iter_t *value);

    // Appends value under key. Data becomes generic binary, a UUID binary of subtype 4, a
    // decimal string decimal-128. Throws MongoError invalidData for an objectID or decimal text
    // that does not parse; an empty objectID leaves the field out.
    static void appendValue(bson_t *parent, const QString &key, const DatabaseValue &value);

    // A filter that finds the documents whose _id may equal id. An id holding an embedded
    // document with several fields is matched field by field (its value does not keep the
    // stored field order, and the server compares documents in order): the candidates are
    // then checked with storedIdEquals. Otherwise {"_id": id}. Throws MongoError invalidData
    // when the record has no id.
    static BsonDocument idCandidateFilter(const DatabaseValue &id);
    // Whether the document's stored _id reads as id.
    static bool storedIdEquals(const bson_t *document, const DatabaseValue &id);
    // {"_id": the document's _id exactly as stored}.
    static BsonDocument storedIdFilter(const bson_t *document);

    // The update of a stored document: $set for changed fields, $unset for removed ones.
    // changes either map fields to new values (fields not named stay as stored), or carry the
    // whole edited document as Extended JSON text under documentKey. Empty when nothing differs.
    static BsonDocument makeUpdate(const bson_t *original, const DatabaseValueMap &changes, const QString &documentKey);

    // The row of one document: "__formattedDocument" (its JSON text, with the display form of the
    // whole document), the real "_id", and each field's value with the display form of the field.
    // payload: formatDocument of the same document.
    static QueryRowCells makeDocumentRow(const MongoFormattedDocumentPayload &payload, const bson_t *document);

    // The short type word of the schema sample.
    static QString bsonTypeName(const bson_iter_t &value);
};
