#pragma once

#include "drivers/mongodb/MongoDBConversion.h"
#include "drivers/mongodb/MongoDBWrapper.h"

#include <gtest/gtest.h>

namespace document_test {

// A document read from canonical or relaxed Extended JSON, as libbson parses it.
inline BsonDocument bsonDocument(const char *json)
{
    bson_error_t error;
    bson_t *document = bson_new_from_json(reinterpret_cast<const uint8_t *>(json), -1, &error);
    EXPECT_NE(document, nullptr) << error.message;
    return BsonDocument(document ? document : bson_new());
}

// The row the MongoDB driver hands out for that document.
inline QueryRowCells documentRow(const char *json)
{
    const BsonDocument document = bsonDocument(json);
    return MongoDBConversion::makeDocumentRow(MongoDBWrapper::formatDocument(document.get()), document.get());
}

} // namespace document_test
