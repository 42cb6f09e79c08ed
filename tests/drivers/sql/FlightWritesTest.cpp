#include "support/FlightCountingProxy.h"
#include "support/MySQLRemoteActions.h"
#include "support/PostgresRemoteActions.h"
#include "support/TestServers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <ostream>

// Each flight of every action leaves the program in one write. A hop that keeps Nagle's algorithm
// on (the system ssh of a tunnel) holds a second small write until the far end's delayed
// acknowledgement, about 40 ms a write, so a flight sent in pieces costs far more than its round trip.

namespace {

struct EngineActions {
    const char *name;
    const char *serverPrefix;
    std::function<std::unique_ptr<RemoteActionSet>(int relayPort)> makeActions;
    // MariaDB Connector/C's TLS handshake writes and then reads, blocking, inside one call of the
    // login: no cork can be held across it, so its flights leave in pieces.
    const char *sentInPieces = nullptr;
};

void PrintTo(const EngineActions &engine, std::ostream *out)
{
    *out << engine.name;
}

class FlightWrites : public ::testing::TestWithParam<EngineActions> { };

TEST_P(FlightWrites, EachFlightOfEveryActionLeavesInOneWrite)
{
    TAVO_REQUIRE_SERVER(server, GetParam().serverPrefix);
    // Long enough that no answer lands inside a flight the client sends at once.
    FlightCountingProxy relay(server.port, std::chrono::milliseconds(3));
    const std::unique_ptr<RemoteActionSet> set = GetParam().makeActions(relay.port());
    ASSERT_TRUE(set);
    for (const RemoteAction &action : set->actions()) {
        SCOPED_TRACE(action.name.toStdString());
        action.prepare();
        relay.reset();
        try {
            action.run();
        } catch (const std::exception &failure) {
            ADD_FAILURE() << "the action failed: " << failure.what();
        }
        std::printf("  %-58s %2d flights in %2d writes\n", action.name.toUtf8().constData(), relay.flights(), relay.segments());
        EXPECT_GT(relay.flights(), 0) << "the action went through the relay";
        if (GetParam().sentInPieces && action.name == QLatin1String(GetParam().sentInPieces))
            continue;
        EXPECT_EQ(relay.segments(), relay.flights());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, FlightWrites,
                         ::testing::Values(EngineActions{"PostgreSQL", "TAVO_TEST_PG", postgresRemoteActions},
                                           EngineActions{"MariaDB", "TAVO_TEST_MYSQL", mysqlRemoteActions,
                                                         "connect until the first list of tables"}),
                         [](const ::testing::TestParamInfo<EngineActions> &info) { return std::string(info.param.name); });

} // namespace
