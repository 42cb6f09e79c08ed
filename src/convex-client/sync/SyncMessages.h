#pragma once

#include "convex-client/sync/AuthenticationToken.h"
#include "convex-client/sync/FunctionPath.h"
#include "convex-client/value/Result.h"
#include "convex-client/value/Value.h"
#include "platform/JSONTree.h"

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The messages of the Convex sync protocol, one JSON object per WebSocket text frame, and their
// JSON forms: client messages are written, server messages read.
namespace convex {

using QueryId = std::uint32_t;
using RequestId = std::uint32_t;
using LogLines = std::vector<std::string>;

// A server timestamp: 0 to 2^63 - 1. On the wire, base64 of its 8 little-endian bytes.
struct Timestamp {
    std::uint64_t value = 0;
    auto operator<=>(const Timestamp &) const = default;
    // Refuses values of 2^63 and above with "ts <n> too large".
    static Result<Timestamp> fromUnsigned(std::uint64_t value);
};

std::string u64ToString(std::uint64_t number);
// Base64 to exactly 8 little-endian bytes; "u64 must be 8 bytes" for any other length.
Result<std::uint64_t> stringToU64(std::string_view text);

struct StateVersion {
    std::uint32_t querySet = 0;
    std::uint32_t identity = 0;
    Timestamp ts;
    bool operator==(const StateVersion &) const = default;
    std::string debugText() const;
};

// A function's argument list as compact JSON text, made once when the query or request is created.
struct SerializedArgs {
    std::string json;
    bool operator==(const SerializedArgs &) const = default;
    // The one-element list holding the arguments object in its Convex JSON form.
    static SerializedArgs fromArguments(const ValueObject &arguments);
};

struct Query {
    QueryId queryId = 0;
    UdfPath udfPath;
    SerializedArgs args;
    // Three states: not given, given as nothing (written as null), or a journal text.
    std::optional<std::optional<std::string>> journal;
    std::optional<std::string> componentPath;
    bool operator==(const Query &) const = default;
};

struct QuerySetAdd {
    Query query;
    bool operator==(const QuerySetAdd &) const = default;
};
struct QuerySetRemove {
    QueryId queryId = 0;
    bool operator==(const QuerySetRemove &) const = default;
};
using QuerySetModification = std::variant<QuerySetAdd, QuerySetRemove>;

struct Connect {
    std::string sessionId;
    std::uint32_t connectionCount = 0;
    std::string lastCloseReason;
    std::optional<Timestamp> maxObservedTimestamp;
    std::optional<std::uint64_t> clientTs;
    bool operator==(const Connect &) const = default;
};
struct ModifyQuerySet {
    std::uint32_t baseVersion = 0;
    std::uint32_t newVersion = 0;
    std::vector<QuerySetModification> modifications;
    bool operator==(const ModifyQuerySet &) const = default;
};
struct Mutation {
    RequestId requestId = 0;
    UdfPath udfPath;
    SerializedArgs args;
    std::optional<std::string> componentPath;
    bool operator==(const Mutation &) const = default;
};
struct Action {
    RequestId requestId = 0;
    UdfPath udfPath;
    SerializedArgs args;
    std::optional<std::string> componentPath;
    bool operator==(const Action &) const = default;
};
struct Authenticate {
    std::uint32_t baseVersion = 0;
    AuthenticationToken token;
    bool operator==(const Authenticate &) const = default;
};
struct ClientEvent {
    std::string eventType;
    JSONTreeValue event;
    bool operator==(const ClientEvent &) const = default;
};
struct Event {
    ClientEvent event;
    bool operator==(const Event &) const = default;
};
using ClientMessage = std::variant<Connect, ModifyQuerySet, Mutation, Action, Authenticate, Event>;

struct QueryUpdated {
    QueryId queryId = 0;
    Value value;
    LogLines logLines;
    std::optional<std::string> journal;
};
struct QueryFailed {
    QueryId queryId = 0;
    std::string errorMessage;
    LogLines logLines;
    std::optional<std::string> journal;
    std::optional<Value> errorData;
};
struct QueryRemoved {
    QueryId queryId = 0;
};
using StateModification = std::variant<QueryUpdated, QueryFailed, QueryRemoved>;

// The failure of a mutation or action: a message alone, or a message with error data.
struct ResponseError {
    std::string message;
    std::optional<Value> data;
};
using FunctionResponse = std::variant<Value, ResponseError>;

struct Transition {
    StateVersion startVersion;
    StateVersion endVersion;
    std::vector<StateModification> modifications;
    std::optional<std::int64_t> clientClockSkew;
    std::optional<Timestamp> serverTs;
};
struct MutationResponse {
    RequestId requestId = 0;
    FunctionResponse result;
    std::optional<Timestamp> ts;
    LogLines logLines;
};
struct ActionResponse {
    RequestId requestId = 0;
    FunctionResponse result;
    LogLines logLines;
};
struct AuthError {
    std::string errorMessage;
    std::optional<std::uint32_t> baseVersion;
    std::optional<bool> authUpdateAttempted;
};
struct FatalError {
    std::string errorMessage;
};
struct TransitionChunk {
    std::string chunk;
    std::uint32_t partNumber = 0;
    std::uint32_t totalParts = 0;
    std::string transitionId;
};
struct Ping { };
using ServerMessage = std::variant<Transition, MutationResponse, ActionResponse, AuthError, FatalError, TransitionChunk, Ping>;

// Decoding of received JSON, strict where it matters: a repeated or missing required member or a
// wrong kind fails the whole message with the texts of the protocol ("missing field `type`").
Result<ServerMessage> serverMessageFromJson(JSONTreeValue json);
Result<StateModification> stateModificationFromJson(JSONTreeValue json);
Result<StateVersion> stateVersionFromJson(JSONTreeValue json);

// The JSON tree of a client message, members in wire order; fails only when a nested text
// (arguments, an identity claim) is not JSON.
Result<JSONTreeValue> clientMessageToJson(const ClientMessage &message);

// Structural texts for diagnostics; never show an admin key or a user token.
std::string debugText(const ClientMessage &message);
std::string debugText(const ServerMessage &message);

} // namespace convex
