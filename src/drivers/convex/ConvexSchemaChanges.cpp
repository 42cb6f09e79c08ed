// Schema changes of ConvexDriver: tables are made and dropped by the deployment's own schema.
#include "drivers/convex/ConvexDriver.h"

#include "drivers/convex/ConvexDriverState.h"

using namespace convex_driver_detail;

namespace {

// One message for the three operations below, so they refuse in the same words.
const QString collectionManagementMessage = QStringLiteral("Collection management not yet implemented for Convex");

} // namespace

// Refuses before touching the client, so the answer is the same with or without a connection. The
// parameters stay unnamed because none is used.
void ConvexDriver::createTable(const QString &)
{
    throw failure(DatabaseError::Code::notImplemented, collectionManagementMessage);
}

void ConvexDriver::renameTable(const std::optional<QString> &, const QString &, const QString &)
{
    throw failure(DatabaseError::Code::notImplemented, collectionManagementMessage);
}

// Throws at once like the others; no table is changed.
void ConvexDriver::dropTable(const QString &, const std::optional<QString> &)
{
    throw failure(DatabaseError::Code::notImplemented, collectionManagementMessage);
}
