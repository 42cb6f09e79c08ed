#include "convex-client/sync/SyncMessages.h"

#include "convex-client/value/DebugText.h"

namespace convex {

namespace {

std::string timestamp(const Timestamp &ts)
{
    return "Timestamp(" + std::to_string(ts.value) + ")";
}

template <typename T, typename Print>
std::string optional(const std::optional<T> &value, Print print)
{
    return value ? "Some(" + print(*value) + ")" : std::string("None");
}

std::string number(std::uint64_t value)
{
    return std::to_string(value);
}

std::string queryId(QueryId id)
{
    return "QueryId(" + std::to_string(id) + ")";
}

std::string logLines(const LogLines &lines)
{
    std::string out = "LogLinesMessage([";
    for (std::size_t i = 0; i < lines.size(); ++i)
        out += (i ? ", " : "") + debugQuoted(lines[i]);
    return out + "])";
}

std::string args(const SerializedArgs &serialized)
{
    return "SerializedArgs(" + debugQuoted(serialized.json) + ")";
}

std::string modification(const QuerySetModification &change)
{
    if (const auto *add = std::get_if<QuerySetAdd>(&change)) {
        const Query &q = add->query;
        const std::string journal = q.journal ? "Some(" + debugOptional(*q.journal) + ")" : std::string("None");
        return "Add(Query { query_id: " + queryId(q.queryId) + ", udf_path: " + q.udfPath.debugText() + ", args: " + args(q.args)
            + ", journal: " + journal + ", component_path: " + debugOptional(q.componentPath) + " })";
    }
    return "Remove { query_id: " + queryId(std::get<QuerySetRemove>(change).queryId) + " }";
}

template <typename Request>
std::string request(const char *name, const Request &r)
{
    return std::string(name) + " { request_id: RequestId(" + std::to_string(r.requestId) + "), udf_path: " + r.udfPath.debugText()
        + ", args: " + args(r.args) + ", component_path: " + debugOptional(r.componentPath) + " }";
}

std::string stateModification(const StateModification &change)
{
    if (const auto *updated = std::get_if<QueryUpdated>(&change))
        return "QueryUpdated { query_id: " + queryId(updated->queryId) + ", value: " + updated->value.debugText()
            + ", log_lines: " + logLines(updated->logLines) + ", journal: " + debugOptional(updated->journal) + " }";
    if (const auto *failed = std::get_if<QueryFailed>(&change))
        return "QueryFailed { query_id: " + queryId(failed->queryId) + ", error_message: " + debugQuoted(failed->errorMessage)
            + ", log_lines: " + logLines(failed->logLines) + ", journal: " + debugOptional(failed->journal)
            + ", error_data: " + optional(failed->errorData, [](const Value &v) { return v.debugText(); }) + " }";
    return "QueryRemoved { query_id: " + queryId(std::get<QueryRemoved>(change).queryId) + " }";
}

std::string response(const FunctionResponse &result)
{
    if (const auto *value = std::get_if<Value>(&result))
        return "Ok(" + value->debugText() + ")";
    const ResponseError &error = std::get<ResponseError>(result);
    if (error.data)
        return "Err(ErrorData { message: " + debugQuoted(error.message) + ", data: " + error.data->debugText() + " })";
    return "Err(Message(" + debugQuoted(error.message) + "))";
}

} // namespace

std::string StateVersion::debugText() const
{
    return "StateVersion { query_set: " + std::to_string(querySet) + ", identity: " + std::to_string(identity)
        + ", ts: " + timestamp(ts) + " }";
}

std::string debugText(const ClientMessage &message)
{
    if (const auto *connect = std::get_if<Connect>(&message))
        return "Connect { session_id: " + debugQuoted(connect->sessionId) + ", connection_count: "
            + std::to_string(connect->connectionCount) + ", last_close_reason: " + debugQuoted(connect->lastCloseReason)
            + ", max_observed_timestamp: " + optional(connect->maxObservedTimestamp, timestamp)
            + ", client_ts: " + optional(connect->clientTs, number) + " }";
    if (const auto *modify = std::get_if<ModifyQuerySet>(&message)) {
        std::string out = "ModifyQuerySet { base_version: " + std::to_string(modify->baseVersion)
            + ", new_version: " + std::to_string(modify->newVersion) + ", modifications: [";
        for (std::size_t i = 0; i < modify->modifications.size(); ++i)
            out += (i ? ", " : "") + modification(modify->modifications[i]);
        return out + "] }";
    }
    if (const auto *mutation = std::get_if<Mutation>(&message))
        return request("Mutation", *mutation);
    if (const auto *action = std::get_if<Action>(&message))
        return request("Action", *action);
    if (const auto *authenticate = std::get_if<Authenticate>(&message))
        return "Authenticate { base_version: " + std::to_string(authenticate->baseVersion)
            + ", token: " + authenticate->token.debugText() + " }";
    const ClientEvent &event = std::get<Event>(message).event;
    return "Event(ClientEvent { event_type: " + debugQuoted(event.eventType) + ", event: " + compactJSON(event.event) + " })";
}

std::string debugText(const ServerMessage &message)
{
    if (const auto *transition = std::get_if<Transition>(&message)) {
        std::string out = "Transition { start_version: " + transition->startVersion.debugText()
            + ", end_version: " + transition->endVersion.debugText() + ", modifications: [";
        for (std::size_t i = 0; i < transition->modifications.size(); ++i)
            out += (i ? ", " : "") + stateModification(transition->modifications[i]);
        return out + "], client_clock_skew: "
            + optional(transition->clientClockSkew, [](std::int64_t v) { return std::to_string(v); })
            + ", server_ts: " + optional(transition->serverTs, timestamp) + " }";
    }
    if (const auto *mutation = std::get_if<MutationResponse>(&message))
        return "MutationResponse { request_id: RequestId(" + std::to_string(mutation->requestId)
            + "), result: " + response(mutation->result) + ", ts: " + optional(mutation->ts, timestamp)
            + ", log_lines: " + logLines(mutation->logLines) + " }";
    if (const auto *action = std::get_if<ActionResponse>(&message))
        return "ActionResponse { request_id: RequestId(" + std::to_string(action->requestId) + "), result: " + response(action->result)
            + ", log_lines: " + logLines(action->logLines) + " }";
    if (const auto *auth = std::get_if<AuthError>(&message))
        return "AuthError { error_message: " + debugQuoted(auth->errorMessage)
            + ", base_version: " + optional(auth->baseVersion, [](std::uint32_t v) { return std::to_string(v); })
            + ", auth_update_attempted: " + optional(auth->authUpdateAttempted, [](bool v) { return std::string(v ? "true" : "false"); })
            + " }";
    if (const auto *fatal = std::get_if<FatalError>(&message))
        return "FatalError { error_message: " + debugQuoted(fatal->errorMessage) + " }";
    if (const auto *chunk = std::get_if<TransitionChunk>(&message))
        return "TransitionChunk { chunk: " + debugQuoted(chunk->chunk) + ", part_number: " + std::to_string(chunk->partNumber)
            + ", total_parts: " + std::to_string(chunk->totalParts) + ", transition_id: " + debugQuoted(chunk->transitionId) + " }";
    return "Ping";
}

} // namespace convex
