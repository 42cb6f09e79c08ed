/*
 * Keeps the client's sync state and turns it into protocol messages. Subscriptions, calls and auth
 * changes update the maps and counters and append to m_outgoing, which popNextMessage drains in
 * order. Server messages come in through receiveMessage: transitions rewrite query results and
 * yield a snapshot, while responses go to the request manager. For a new connection,
 * resendForReconnect discards the queue and rebuilds it from the query set and the outstanding
 * requests. Each live query has an entry in both m_querySet and m_queryTokens, and the two must be
 * added and removed together.
 */
#include "convex-client/base_client/BaseConvexClient.h"

#include "convex-client/ConvexLogging.h"
#include "convex-client/value/DebugText.h"

#include <QObject>

#include <exception>
#include <functional>

namespace convex {

namespace {

[[noreturn]] void internalError(const std::string &message)
{
    throw CoreError(CoreError::Kind::internalError, message);
}

// Equal arguments give equal tokens whatever order the caller built them in: the object is sorted.
std::string queryToken(const CanonicalizedUdfPath &path, const ValueObject &arguments)
{
    using Storage = JSONTreeValue::Storage;
    JSONTreeValue::Array args;
    args.push_back(Value::toJson(Value::object(arguments)));
    JSONTreeValue::Object token;
    token.emplace_back("udfPath", JSONTreeValue(Storage(path.text())));
    token.emplace_back("args", JSONTreeValue(Storage(std::move(args))));
    return compactJSON(JSONTreeValue(Storage(std::move(token))));
}

// Only the presence of error data separates the two failure kinds, and the choice matters later:
// the request manager finishes a mutation at once on errorMessage but holds a convexError until
// the next transition.
FunctionResult resultOf(FunctionResponse response)
{
    if (auto *value = std::get_if<Value>(&response))
        return FunctionResult::value(std::move(*value));
    ResponseError &error = std::get<ResponseError>(response);
    if (error.data)
        return FunctionResult::convexError(ConvexError{std::move(error.message), std::move(*error.data)});
    return FunctionResult::errorMessage(std::move(error.message));
}

void logLines(const LogLines &lines)
{
    for (const std::string &line : lines)
        qCDebug(lcConvexLogs).noquote() << QString::fromStdString(line);
}

struct FetchOutcome {
    std::optional<AuthenticationToken> token;
    std::string error;
};

FetchOutcome outcomeOf(const QFuture<AuthenticationToken> &future)
{
    if (future.isCanceled())
        return {std::nullopt, "the token fetch was cancelled"};
    try {
        if (future.resultCount() == 0)
            return {std::nullopt, "the token source finished without a token"};
        return {future.result(), {}};
    } catch (const std::exception &error) {
        return {std::nullopt, error.what()};
    }
}

// Runs `apply` with the fetch's outcome: now when the fetch has finished, else on `context`'s thread.
QFuture<void> whenFetched(AuthTokenFetcher &fetcher, bool forceRefresh, QObject *context,
                          std::function<void(FetchOutcome)> apply)
{
    QFuture<AuthenticationToken> future;
    try {
        future = fetcher.fetch(forceRefresh);
    } catch (const std::exception &error) {
        apply({std::nullopt, error.what()});
        return QtFuture::makeReadyFuture();
    }
    // A finished fetch is applied before returning, so any message it leads to is already queued
    // when the caller gets its ready future.
    if (future.isFinished()) {
        apply(outcomeOf(future));
        return QtFuture::makeReadyFuture();
    }
    // A cancelled future skips its continuation, so onCanceled reports that case. The callbacks
    // passed in capture the client's this pointer, so the client must stay in place until they run
    // or `context` is gone.
    return future.then(context, [apply](QFuture<AuthenticationToken> done) { apply(outcomeOf(done)); })
        .onCanceled(context, [apply] { apply({std::nullopt, "the token fetch was cancelled"}); });
}

std::string debugVersion(const std::optional<std::uint32_t> &version)
{
    return version ? "Some(" + std::to_string(*version) + ")" : std::string("None");
}

} // namespace

SubscriberId BaseConvexClient::subscribe(const UdfPath &path, ValueObject arguments)
{
    // Canonical path and arguments together identify a query, so paths with the same canonical
    // form share one entry and one server subscription.
    CanonicalizedUdfPath canonical = path.canonicalize();
    std::string token = queryToken(canonical, arguments);
    if (auto found = m_querySet.find(token); found != m_querySet.end()) {
        QuerySetEntry &entry = found->second;
        // A known query needs no message to the server, only another id. After ids {0, 0} and {0,
        // 1}, dropping the first and subscribing again gives {0, 2}, because lastSerial does not
        // go down with subscriberCount.
        ++entry.subscriberCount;
        ++entry.lastSerial;
        const SubscriberId id{entry.queryId, entry.lastSerial};
        if (!m_latestResults.addSubscriber(id))
            internalError("INTERNAL BUG: Subscriber ID already taken.");
        return id;
    }
    const QueryId queryId = m_nextQueryId++;
    // The counter runs ahead of the server by the changes still queued. On a new client the first
    // query sends base 0 and new 1, the second base 1 and new 2.
    const std::uint32_t baseVersion = m_querySetVersion++;
    Query query{queryId, path, SerializedArgs::fromArguments(arguments), std::nullopt, std::nullopt};
    m_querySet.emplace(token, QuerySetEntry{std::move(canonical), std::move(arguments), 1, 0, queryId});
    m_queryTokens.emplace(queryId, std::move(token));
    const SubscriberId id{queryId, 0};
    if (!m_latestResults.addSubscriber(id))
        internalError("INTERNAL BUG: Subscriber ID already taken.");
    m_outgoing.push_back(ModifyQuerySet{baseVersion, baseVersion + 1, {QuerySetAdd{std::move(query)}}});
    return id;
}

void BaseConvexClient::unsubscribe(const SubscriberId &subscriber)
{
    if (!m_latestResults.removeSubscriber(subscriber))
        internalError("INTERNAL BUG: Dropped unknown Subscriber ID");
    const auto token = m_queryTokens.find(subscriber.queryId);
    if (token == m_queryTokens.end())
        internalError("INTERNAL BUG: Unknown query id " + std::to_string(subscriber.queryId));
    const auto entry = m_querySet.find(token->second);
    if (entry == m_querySet.end())
        internalError("INTERNAL BUG: No query found for query token QueryToken(" + debugQuoted(token->second) + ")");
    // While other subscribers remain, the server keeps the query and hears nothing. With two
    // subscribers the first drop leaves 1 and returns here; the second reaches 0 and removes the
    // query.
    if (--entry->second.subscriberCount > 0)
        return;
    m_querySet.erase(entry);
    m_queryTokens.erase(token);
    // Nothing can read the result any more; keeping it would only hold memory.
    m_latestResults.removeResult(subscriber.queryId);
    m_publishedResults.erase(subscriber.queryId);
    // A transition already on its way may still carry this query and put its result back in
    // m_serverResults. The publishing walk in applyTransition skips it, because its token is gone.
    m_serverResults.erase(subscriber.queryId);
    const std::uint32_t baseVersion = m_querySetVersion++;
    m_outgoing.push_back(ModifyQuerySet{baseVersion, baseVersion + 1, {QuerySetRemove{subscriber.queryId}}});
}

void BaseConvexClient::mutation(const UdfPath &path, ValueObject arguments, ResultPromise promise)
{
    const RequestId id = m_nextRequestId++;
    qCInfo(lcConvexBaseClient).noquote()
        << QString::fromStdString("Starting mutation " + path.text() + " with id " + std::to_string(id));
    ClientMessage message = Mutation{id, path, SerializedArgs::fromArguments(arguments), std::nullopt};
    // The request manager gets its own copy of the message to send again after a reconnect.
    // Recording comes first: if the id is still in use this throws and nothing is queued.
    m_requests.recordRequest(message, id, RequestManager::RequestKind::mutation, std::move(promise));
    m_outgoing.push_back(std::move(message));
}

void BaseConvexClient::action(const UdfPath &path, ValueObject arguments, ResultPromise promise)
{
    const RequestId id = m_nextRequestId++;
    qCInfo(lcConvexBaseClient).noquote()
        << QString::fromStdString("Starting action " + path.debugText() + " with id " + std::to_string(id));
    ClientMessage message = Action{id, path, SerializedArgs::fromArguments(arguments), std::nullopt};
    // The kind changes the request's later course: an action finishes on its response without
    // waiting for a transition, and once sent it is failed, not repeated, when the connection is
    // restarted.
    m_requests.recordRequest(message, id, RequestManager::RequestKind::action, std::move(promise));
    m_outgoing.push_back(std::move(message));
}

QFuture<void> BaseConvexClient::setAuthFetcher(std::shared_ptr<AuthTokenFetcher> fetcher, QObject *context)
{
    m_authFetcher = fetcher;
    if (!fetcher) {
        m_outgoing.push_back(Authenticate{m_identityVersion++, AuthenticationToken::none()});
        return QtFuture::makeReadyFuture();
    }
    return whenFetched(*fetcher, false, context, [this](FetchOutcome outcome) {
        if (!outcome.token) {
            qCCritical(lcConvexBaseClient).noquote() << QString::fromStdString("Auth token fetcher failed: " + outcome.error);
            return;
        }
        m_outgoing.push_back(Authenticate{m_identityVersion++, std::move(*outcome.token)});
    });
}

std::optional<ClientMessage> BaseConvexClient::popNextMessage()
{
    if (m_outgoing.empty())
        return std::nullopt;
    ClientMessage message = std::move(m_outgoing.front());
    m_outgoing.pop_front();
    // The sent flag decides what a restart does with an unanswered action: a sent one is
    // interrupted, an unsent one goes out again.
    if (const auto *mutation = std::get_if<Mutation>(&message))
        m_requests.markSent(mutation->requestId);
    else if (const auto *action = std::get_if<Action>(&message))
        m_requests.markSent(action->requestId);
    return message;
}

void BaseConvexClient::observeTimestamp(Timestamp ts)
{
    if (!m_maxObservedTimestamp || *m_maxObservedTimestamp < ts)
        m_maxObservedTimestamp = ts;
}

Result<std::optional<QueryResults>> BaseConvexClient::receiveMessage(ServerMessage message)
{
    using Published = Result<std::optional<QueryResults>>;
    const auto failed = [](const std::optional<std::string> &error) { return Published::failure(*error); };
    if (auto *transition = std::get_if<Transition>(&message))
        return applyTransition(std::move(*transition));
    if (std::holds_alternative<TransitionChunk>(message))
        return Published::failure("Unexpected TransitionChunk message received");
    if (auto *response = std::get_if<MutationResponse>(&message)) {
        logLines(response->logLines);
        if (response->ts)
            observeTimestamp(*response->ts);
        if (auto error = m_requests.storeResponse(response->requestId, RequestManager::RequestKind::mutation,
                                                  resultOf(std::move(response->result)), response->ts))
            return failed(error);
        return std::optional<QueryResults>();
    }
    if (auto *response = std::get_if<ActionResponse>(&message)) {
        logLines(response->logLines);
        if (auto error = m_requests.storeResponse(response->requestId, RequestManager::RequestKind::action,
                                                  resultOf(std::move(response->result)), std::nullopt))
            return failed(error);
        return std::optional<QueryResults>();
    }
    if (const auto *auth = std::get_if<AuthError>(&message)) {
        const std::string text = "AuthError: " + auth->errorMessage + " for identity version " + debugVersion(auth->baseVersion);
        qCCritical(lcConvexBaseClient).noquote() << QString::fromStdString(text + ". Restarting protocol.");
        return Published::failure(text);
    }
    if (const auto *fatal = std::get_if<FatalError>(&message)) {
        qCCritical(lcConvexBaseClient).noquote()
            << QString::fromStdString("FatalError: " + fatal->errorMessage + ". Restarting protocol.");
        return Published::failure("FatalError: " + fatal->errorMessage);
    }
    return std::optional<QueryResults>();
}

Result<std::optional<QueryResults>> BaseConvexClient::applyTransition(Transition transition)
{
    observeTimestamp(transition.endVersion.ts);
    // Transitions form a chain: each must start at exactly the version where the previous one
    // ended. On a mismatch nothing is applied, since the modifications are only differences from
    // that version.
    if (!(transition.startVersion == m_serverVersion)) {
        qCCritical(lcConvexBaseClient).noquote()
            << QString::fromStdString("INTERNAL BUG: Protocol Error start_version " + transition.startVersion.debugText()
                                      + " is different from self.version " + m_serverVersion.debugText());
        return Result<std::optional<QueryResults>>::failure("StartVersionMismatch");
    }
    for (StateModification &modification : transition.modifications) {
        if (auto *updated = std::get_if<QueryUpdated>(&modification)) {
            logLines(updated->logLines);
            m_serverResults.insert_or_assign(updated->queryId,
                                             std::make_shared<const FunctionResult>(FunctionResult::value(std::move(updated->value))));
        } else if (auto *failed = std::get_if<QueryFailed>(&modification)) {
            logLines(failed->logLines);
            m_serverResults.insert_or_assign(
                failed->queryId,
                std::make_shared<const FunctionResult>(
                    failed->errorData
                        ? FunctionResult::convexError(ConvexError{std::move(failed->errorMessage), std::move(*failed->errorData)})
                        : FunctionResult::errorMessage(std::move(failed->errorMessage))));
        } else {
            m_serverResults.erase(std::get<QueryRemoved>(modification).queryId);
        }
    }
    m_serverVersion = transition.endVersion;
    m_requests.completeAtTransition(transition.endVersion.ts);

    // Only results of queries still in the query set are published, and only changed ones written.
    // Both maps are ordered by query, so one walk brings the published map up to date in place.
    auto published = m_publishedResults.begin();
    // With server results for queries 1 and 3 and published entries for 1 and 2, all but 2 still
    // subscribed, query 1 is compared, entry 2 is erased because it is below 3, and 3 is inserted.
    for (const auto &[queryId, result] : m_serverResults) {
        if (m_queryTokens.count(queryId) == 0)
            continue;
        while (published != m_publishedResults.end() && published->first < queryId)
            published = m_publishedResults.erase(published);
        if (published == m_publishedResults.end() || published->first != queryId) {
            published = m_publishedResults.emplace_hint(published, queryId, result);
            m_latestResults.setResult(queryId, result);
        } else {
            // Comparing pointers first avoids the deep comparison for a query this transition did
            // not touch. The new pointer is stored even when the values are equal, so that the
            // next walk can take the short way.
            const bool changed = !(published->second == result || *published->second == *result);
            published->second = result;
            if (changed)
                m_latestResults.setResult(queryId, result);
        }
        ++published;
    }
    m_publishedResults.erase(published, m_publishedResults.end());
    return std::optional<QueryResults>(m_latestResults);
}

void BaseConvexClient::applyReconnectToken(const std::optional<AuthenticationToken> &authToken)
{
    // Cleared again because calls made while the token was being fetched may have queued messages
    // with old version numbers. Queries are rebuilt from m_querySet and requests come from
    // m_requests, so neither is lost.
    m_outgoing.clear();
    m_identityVersion = 0;
    std::vector<ClientMessage> restart;
    // The identity version restarts at 0, so a missing token or one of kind none needs no message
    // and leaves it there.
    if (authToken && authToken->kind() != AuthenticationToken::Kind::none) {
        restart.push_back(Authenticate{0, *authToken});
        m_identityVersion = 1;
    }
    // All queries go out in one change from 0 to 1, even when the set is empty. They keep their
    // query ids, so existing SubscriberIds stay valid, and later changes go on from version 1.
    ModifyQuerySet modify{0, 1, {}};
    for (const auto &[token, entry] : m_querySet) {
        modify.modifications.push_back(QuerySetAdd{Query{entry.queryId, UdfPath::fromCanonical(entry.path),
                                                         SerializedArgs::fromArguments(entry.arguments), std::nullopt, std::nullopt}});
    }
    m_querySetVersion = 1;
    restart.push_back(std::move(modify));
    std::vector<ClientMessage> requests = m_requests.restart();
    // The first transition of the new connection must start from the initial version. Published
    // and latest results are kept, so subscribers can read the old values until new ones arrive.
    m_serverVersion = StateVersion{};
    m_serverResults.clear();
    for (ClientMessage &message : restart)
        m_outgoing.push_back(std::move(message));
    for (ClientMessage &message : requests)
        m_outgoing.push_back(std::move(message));
}

QFuture<void> BaseConvexClient::resendForReconnect(QObject *context)
{
    // Emptied at once, not only when the token arrives, so messages queued for the old connection
    // cannot be popped during the fetch.
    m_outgoing.clear();
    m_identityVersion = 0;
    if (!m_authFetcher) {
        applyReconnectToken(std::nullopt);
        return QtFuture::makeReadyFuture();
    }
    return whenFetched(*m_authFetcher, true, context, [this](FetchOutcome outcome) {
        if (!outcome.token)
            qCCritical(lcConvexBaseClient).noquote() << QString::fromStdString(
                "Auth fetcher failed during reconnect: " + outcome.error + ". Skipping auth for this reconnect attempt.");
        // After a failed fetch the token is empty and the rebuild goes ahead without Authenticate,
        // so queries and requests are still queued.
        applyReconnectToken(outcome.token);
    });
}

} // namespace convex
