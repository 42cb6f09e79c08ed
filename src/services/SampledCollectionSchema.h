#pragma once

#include "model/QueryResult.h"
#include "model/SchemaTypes.h"

#include <QString>

class DatabaseDriver;

// A MongoDB collection declares no columns: its fields are read from its first documents, the
// page the document browser shows first, so a chart, a single value, the agent and the diagram
// see the fields the documents have.
namespace sampled_collection_schema {

// How many documents the fields are read from.
inline constexpr qint64 sampleSize = 100;

// The fields of the documents as columns: _id first (the key), then every other top-level field in
// the order it first appears. A field's type is the type its values have, nulls aside; mixed
// numbers are "Number", other mixes "Mixed". A field that some document lacks or holds null in is
// nullable.
DatabaseSchemaResult fromDocuments(const QueryResult &documents, const QString &collection);

// Reads the sample and describes it (blocking, on the driver's thread). Throws DatabaseError.
DatabaseSchemaResult read(DatabaseDriver &driver, const QString &collection);

} // namespace sampled_collection_schema
