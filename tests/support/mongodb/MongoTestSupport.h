#pragma once

#include "drivers/mongodb/ExtendedJSON.h"

#include <QString>

#include <bson/bson.h>

#include <string>

// A document from canonical Extended JSON read by libbson itself, so that tests build BSON
// values independently of the parser under test.
inline BsonDocument libbsonDocument(const char *json)
{
    bson_error_t error;
    bson_t *document = bson_new_from_json(reinterpret_cast<const uint8_t *>(json), -1, &error);
    if (!document)
        throw std::runtime_error(std::string("test JSON does not parse: ") + error.message);
    return BsonDocument(document);
}

// libbson's canonical Extended JSON of a document: shows every BSON type exactly.
inline std::string canonical(const bson_t *document)
{
    size_t length = 0;
    char *text = bson_as_canonical_extended_json(document, &length);
    std::string out(text, length);
    bson_free(text);
    return out;
}

inline std::string canonical(const BsonDocument &document)
{
    return canonical(document.get());
}

// The canonical text of libbson's reading of json: the expected form in comparisons.
inline std::string canonicalOf(const char *json)
{
    return canonical(libbsonDocument(json));
}
