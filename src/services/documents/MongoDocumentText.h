#pragma once

#include "model/QueryResult.h"

#include <QString>


// The document cards' use of the MongoDB Extended JSON parser and display formatting, so that
// the interface reaches no driver code.
struct MongoDocumentText {
    // Throws MongoError invalidData when the text is not an Extended JSON document.
    static void checkParses(const QString &text);
    // Throws the same error for a document the card cannot address (its row has no "_id").
    [[noreturn]] static void failInvalidData();
    // The row a card shows after its text was saved: the text's document in the driver's row
    // layout. A text without "_id" takes the "_id" of storedText (the document as it was shown),
    // which the save left in place, with its exact BSON type.
    static QueryRowCells savedRow(const QString &text, const QString &storedText = QString());
};
