#include "services/documents/MongoDocumentText.h"

#include "drivers/mongodb/ExtendedJSON.h"
#include "drivers/mongodb/MongoDBConversion.h"
#include "drivers/mongodb/MongoDBWrapper.h"
#include "drivers/mongodb/MongoError.h"

namespace {

BsonDocument parsedOrInvalid(const QString &text)
{
    try {
        return ExtendedJSON::parseDocument(text);
    } catch (const DecodingError &) {
        // The card reports the invalid text as such; the parser's position is not shown.
        MongoDocumentText::failInvalidData();
    }
}

} // namespace

void MongoDocumentText::checkParses(const QString &text)
{
    parsedOrInvalid(text);
}

void MongoDocumentText::failInvalidData()
{
    throw MongoError(MongoError::Kind::invalidData);
}

QueryRowCells MongoDocumentText::savedRow(const QString &text, const QString &storedText)
{
    BsonDocument document = parsedOrInvalid(text);
    if (!bson_has_field(document.get(), "_id") && !storedText.isEmpty()) {
        const BsonDocument stored = parsedOrInvalid(storedText);
        bson_iter_t id;
        if (bson_iter_init_find(&id, stored.get(), "_id")) {
            BsonDocument withId = makeBsonDocument();
            bson_append_iter(withId.get(), "_id", 3, &id);
            bson_concat(withId.get(), document.get());
            document = std::move(withId);
        }
    }
    return MongoDBConversion::makeDocumentRow(MongoDBWrapper::formatDocument(document.get()), document.get());
}
