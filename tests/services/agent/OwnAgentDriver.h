#pragma once

#include "drivers/DatabaseDriverFactory.h"
#include "model/Connection.h"
#include "services/DatabaseDriverBox.h"
#include "services/agent/AgentDriverAccess.h"

#include <memory>

// The agent's driver in tests on servers: one driver of the connection's kind, connected to the
// connection's URL at the first call and shared by every later one. It outlives the engine given
// its access.
struct OwnAgentDriver {
    std::shared_ptr<DatabaseDriverBox> box;

    AgentDriverAccess access()
    {
        return AgentDriverAccess{[this](std::shared_ptr<Connection> target, QString) -> QCoro::Task<AgentDriverLease> {
                                     if (!box) {
                                         box = std::make_shared<DatabaseDriverBox>(
                                             DatabaseDriverFactory::makeDriver(target->databaseType()));
                                         const QString url = target->url().value_or(QString());
                                         auto connecting = box->run([url](DatabaseDriver &driver) { driver.connect(url); });
                                         co_await std::move(connecting);
                                     }
                                     co_return AgentDriverLease{box, {}};
                                 },
                                 {}};
    }
};
