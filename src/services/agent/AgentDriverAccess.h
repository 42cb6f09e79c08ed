#pragma once

#include "services/DriverSession.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class Connection;
class DatabaseDriverBox;

// A driver connected for one caller, and that caller's turn on the session it came from: nobody
// reconnects the session while the lease lives, so a statement winding down after a stop still
// has its driver and tunnel. The use is empty where the driver is not a shared session's.
struct AgentDriverLease {
    std::shared_ptr<DatabaseDriverBox> box;
    DriverSession::Use use;
};

// Where the engine's tools get their driver: one connected for the connection and database (the
// same one again while neither changes), and a way to end the statement it is running from
// outside its box. connect throws the driver's error.
struct AgentDriverAccess {
    std::function<QCoro::Task<AgentDriverLease>(std::shared_ptr<Connection> connection, QString databaseName)> connect;
    std::function<void()> cancelRunningStatement;

    // Over a conversation's own session, kept alive while any call still needs it. Its callers
    // take turns: each holds the session from its connect until its lease goes.
    static AgentDriverAccess over(std::shared_ptr<DriverSession> session);
};
