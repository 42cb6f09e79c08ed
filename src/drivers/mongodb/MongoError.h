#pragma once

#include "model/DatabaseError.h"

// The MongoDB driver's own failures. They carry no text of their own beyond the generic
// sentence; they are DatabaseErrors so that every caller of a driver catches them alike.
class MongoError : public DatabaseError {
public:
    enum class Kind { databaseNotInitialized, collectionNotFound, invalidData, invalidWrapper };

    explicit MongoError(Kind kind);

    Kind kind;

    friend bool operator==(const MongoError &a, const MongoError &b) { return a.kind == b.kind; }
    friend bool operator!=(const MongoError &a, const MongoError &b) { return a.kind != b.kind; }
};
