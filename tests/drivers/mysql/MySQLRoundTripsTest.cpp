#include "support/FlightCountingProxy.h"
#include "support/MySQLRemoteActions.h"
#include "support/TestServers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <exception>

namespace {

// Long enough that an answer never comes back inside a send the client makes at once; the relay
// follows this thread's turns, so a loaded machine does not split a flight either.
constexpr std::chrono::milliseconds relayDelay{3};

// The flights of one call, which must give what it should.
int flightsOf(FlightCountingProxy &relay, const std::function<void()> &call, const std::string &which)
{
    relay.reset();
    try {
        call();
    } catch (const std::exception &error) {
        ADD_FAILURE() << which << ": " << error.what();
    }
    return relay.flights();
}

} // namespace

// Every action a person starts reaches a remote MariaDB in at most its flights, with the results,
// rules and checks it always had; the plain client's flights for the same work print beside it.
TEST(MySQLRoundTrips, EachActionTakesAtMostItsFlights)
{
    TAVO_REQUIRE_SERVER(server, "TAVO_TEST_MYSQL");
    FlightCountingProxy relay(server.port, relayDelay);
    relay.countTurnsOfCallingThread();
    const std::unique_ptr<RemoteActionSet> set = mysqlRemoteActions(relay.port());
    for (const RemoteAction &action : set->actions()) {
        const std::string name = action.name.toStdString();
        SCOPED_TRACE(name);
        action.prepare();
        const int flights = flightsOf(relay, action.run, "the driver");
        const int plainFlights = flightsOf(relay, action.plainRun, "the plain client");
        std::printf("  %-58s %3d flights (at most %d; the plain client %d)\n", name.c_str(), flights, action.maxFlights,
                    plainFlights);
        EXPECT_LE(flights, action.maxFlights);
    }
}
