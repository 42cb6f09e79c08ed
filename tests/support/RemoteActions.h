#pragma once

#include <QString>

#include <functional>
#include <vector>

// One action of the program that reaches a server, as a person starts it (the editor's run, a
// grid's first page, a row's Commit...), with the most client flights it may take and the same
// statements sent by the engine's plain client library, as its own command-line client sends them.
// The round-trip test counts the flights of run against maxFlights; the remote benchmark times run
// beside plainRun through the same delaying relay.
struct RemoteAction {
    QString name;
    int maxFlights = 0;
    // Brings the driver to the state the action starts from (a cached schema, an open tab); its
    // flights are not counted.
    std::function<void()> prepare;
    std::function<void()> run;
    std::function<void()> plainRun;
};

// The actions of one engine, over a driver and a plain client that both reach the server through
// the caller's relay (a FlightCountingProxy), with the tables they need. Made by one function per
// engine (postgresRemoteActions(relayPort), ...), which owns the connections and tables and
// drops them when it goes.
class RemoteActionSet {
public:
    virtual ~RemoteActionSet() = default;
    virtual const std::vector<RemoteAction> &actions() const = 0;
};
