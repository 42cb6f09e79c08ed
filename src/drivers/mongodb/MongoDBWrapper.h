#pragma once

#include "model/QueryResult.h"

#include <QString>

#include <bson/bson.h>

// Display data of MongoDB documents for the grid and the document cards: made once when a
// document is read, so the views only lay out finished texts and colour tokens.
struct MongoDBWrapper {
    static MongoFormattedDocumentPayload formatDocument(const bson_t *document);
    // value nullptr: the field is absent.
    static MongoFormattedFieldPayload formatField(const QString &key, const bson_iter_t *value);
    static MongoFormattedPrimitivePayload formatPrimitive(const bson_iter_t *value);
};
