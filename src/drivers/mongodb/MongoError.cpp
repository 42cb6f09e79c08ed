/*
 * Builds the one generic sentence of the MongoDB driver's errors, which differs only in the kind's
 * name: invalidData ends it with "(MongoError.invalidData)".
 */
#include "drivers/mongodb/MongoError.h"

namespace {

QString caseName(MongoError::Kind kind)
{
    switch (kind) {
    case MongoError::Kind::databaseNotInitialized: return QStringLiteral("databaseNotInitialized");
    case MongoError::Kind::collectionNotFound: return QStringLiteral("collectionNotFound");
    case MongoError::Kind::invalidData: return QStringLiteral("invalidData");
    case MongoError::Kind::invalidWrapper: return QStringLiteral("invalidWrapper");
    }
    // Reached only by a value outside the enumeration, which gives an empty name.
    return {};
}

} // namespace

MongoError::MongoError(Kind kind)
    : DatabaseError(DatabaseError::Code::operationFailed,
                    QStringLiteral("The operation couldn't be completed. (MongoError.%1)").arg(caseName(kind))),
      kind(kind)
{
}
