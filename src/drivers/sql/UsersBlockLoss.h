#pragma once

#include "model/DatabaseDriver.h"

// A session lost under an action of the grid, the catalog or the agent while the transaction block
// the user opened in the editor stood open took that block with it: the action that met the loss
// says so, as the first action after a loss found idle does.

namespace sql {

inline ConnectionLostError withUsersBlockLost(const ConnectionLostError &loss)
{
    ConnectionLostError::Circumstances circumstances = loss.circumstances;
    circumstances.openTransactionLost = true;
    return ConnectionLostError(loss.outcome, loss.query, std::move(circumstances));
}

} // namespace sql
