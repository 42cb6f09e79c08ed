#pragma once

#include "model/QueryResult.h"

#include <QString>

#include <optional>

// The document cards' use of the MongoDB Extended JSON parser and display formatting, so that
// the interface reaches no driver code.
struct MongoDocumentText {
    // Throws MongoError invalidData when the text is not an Extended JSON document.
    static void checkParses(const QString &text);
    // The row a card shows after its text was saved: the text's document in the driver's row
    // layout. A text without "_id" keeps storedId, which the save left in place.
    static QueryRowCells savedRow(const QString &text, const std::optional<DatabaseValue> &storedId);
};
