/*
 * Runs the sync protocol's client state without a network: calls such as subscribe and mutation
 * queue messages, drain takes them out as JSON, and receiveMessage feeds in what a server would
 * answer. A transition moves the client from one version to the next, publishes query results and
 * releases the results of answered mutations. The later tests cover copying the client in
 * mid-session and rebuilding the session after a reconnect. Order matters throughout, since
 * versions and request ids depend on the calls made before.
 */
#include "convex-client/ConvexTestHelpers.h"

#include "convex-client/base_client/BaseConvexClient.h"

#include <QObject>

using namespace convex;
using convex::testing::objectOf;
using convex::testing::valueOf;

namespace {

// Takes the parsed value without checking for an error, so it suits only literals that are well
// formed.
UdfPath path(const char *text)
{
    return UdfPath::fromString(text).value();
}

// Every queued message as its wire JSON, in order.
std::vector<std::string> drain(BaseConvexClient &client)
{
    // Popping a message counts as handing it to the connection, which decides its fate at a
    // reconnect. Tests therefore also call drain just to mark requests as sent, and a later drain
    // shows only what was queued since.
    std::vector<std::string> sent;
    while (auto message = client.popNextMessage())
        sent.push_back(compactJSON(clientMessageToJson(*message).value()));
    return sent;
}

// A StateVersion holds the query set version, the identity version and the timestamp, in that
// order. The start has to equal the client's present version, or the message is refused.
Transition transition(StateVersion start, StateVersion end, std::vector<StateModification> modifications = {})
{
    return Transition{start, end, std::move(modifications), std::nullopt, std::nullopt};
}

// Answers at once, so tests need no event loop to wait for a token. An empty token makes each
// fetch fail.
class ReadyFetcher final : public AuthTokenFetcher {
public:
    explicit ReadyFetcher(std::optional<AuthenticationToken> token) : token(std::move(token)) { }
    QFuture<AuthenticationToken> fetch(bool forceRefresh) override
    {
        forced.push_back(forceRefresh);
        if (!token) {
            // The promise is finished before it goes out of scope; one destroyed unfinished would
            // cancel its future instead of delivering the exception.
            QPromise<AuthenticationToken> promise;
            promise.start();
            promise.setException(std::make_exception_ptr(std::runtime_error("no session")));
            promise.finish();
            return promise.future();
        }
        return QtFuture::makeReadyFuture(*token);
    }
    std::optional<AuthenticationToken> token;
    // Holds one entry for each fetch, in call order, so a test can tell a first fetch from a
    // forced refresh.
    std::vector<bool> forced;
};

struct Client : ::testing::Test {
    BaseConvexClient client;
    QObject context;

    // Null while the query has no result or the subscriber is not live.
    const FunctionResult *resultOf(SubscriberId id) { return client.latestResults().get(id); }
};

} // namespace

TEST_F(Client, SharesAQueryBetweenEqualSubscriptions)
{
    const SubscriberId first = client.subscribe(path("messages:list"), objectOf(R"({"b":1,"a":2})"));
    // The .js suffix and the order of the argument keys make no difference, so all three calls
    // share query 0 and differ only in their serial. Only the first one queues an Add.
    const SubscriberId second = client.subscribe(path("messages.js:list"), objectOf(R"({"a":2,"b":1})"));
    const SubscriberId third = client.subscribe(path("messages:list"), objectOf(R"({"a":2,"b":1})"));
    EXPECT_EQ(first, (SubscriberId{0, 0}));
    EXPECT_EQ(second, (SubscriberId{0, 1}));
    EXPECT_EQ(third, (SubscriberId{0, 2}));
    EXPECT_EQ(drain(client), std::vector<std::string>{
        R"({"modifications":[{"args":[{"a":2.0,"b":1.0}],"type":"Add","queryId":0,"udfPath":"messages:list"}],"type":"ModifyQuerySet","baseVersion":0,"newVersion":1})"});

    // The first subscriber still holds the query, so nothing is sent. Only when the last one
    // leaves is a Remove queued, which raises the version from 1 to 2.
    client.unsubscribe(second);
    client.unsubscribe(third);
    EXPECT_TRUE(drain(client).empty());
    client.unsubscribe(first);
    EXPECT_EQ(drain(client), std::vector<std::string>{
        R"({"modifications":[{"type":"Remove","queryId":0}],"type":"ModifyQuerySet","baseVersion":1,"newVersion":2})"});
    // A new query gets a new id; its serials start again.
    EXPECT_EQ(client.subscribe(path("messages:list"), {}), (SubscriberId{1, 0}));
    // An id that was never handed out throws instead of being ignored.
    EXPECT_THROW(client.unsubscribe(SubscriberId{7, 0}), CoreError);
}

TEST_F(Client, AppliesTransitionsAndPublishesOnlyLiveResults)
{
    const SubscriberId a = client.subscribe(path("a:q"), {});
    const SubscriberId b = client.subscribe(path("b:q"), {});
    drain(client);
    // Each of the two subscriptions raised the query set version by one, hence the end version 2.
    // The failure carries data, so it is published as a ConvexError and not as a plain error
    // message.
    auto first = client.receiveMessage(transition({}, {2, 0, Timestamp{10}},
                                                  {QueryUpdated{0, Value::float64(1), {"log"}, std::nullopt},
                                                   QueryFailed{1, "boom", {}, std::nullopt, Value::string("data")}}));
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(first.value().has_value());
    const QueryResults snapshot = *first.value();
    EXPECT_EQ(*snapshot.get(a), FunctionResult::value(Value::float64(1)));
    EXPECT_EQ(*snapshot.get(b), FunctionResult::convexError(ConvexError{"boom", Value::string("data")}));
    EXPECT_EQ(client.maxObservedTimestamp(), Timestamp{10});

    // Unsubscribing forgets the result; a later update for it is never published.
    client.unsubscribe(b);
    EXPECT_EQ(client.latestResults().resultCount(), 1u);
    // Query 1 has just been dropped and query 9 never existed, yet the transition is accepted: a
    // server may still report on queries the client has already left.
    auto second = client.receiveMessage(transition({2, 0, Timestamp{10}}, {3, 0, Timestamp{11}},
                                                   {QueryUpdated{1, Value::float64(5), {}, std::nullopt}, QueryRemoved{9}}));
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value()->resultCount(), 1u);
    // The earlier snapshot still shows what it showed.
    EXPECT_EQ(*snapshot.get(b), FunctionResult::convexError(ConvexError{"boom", Value::string("data")}));

    // An empty transition still publishes.
    EXPECT_TRUE(client.receiveMessage(transition({3, 0, Timestamp{11}}, {3, 0, Timestamp{12}})).value().has_value());
}

TEST_F(Client, RejectsAStartVersionThatDiffersInAnyField)
{
    client.subscribe(path("a:q"), {});
    // Each version is wrong in one field only. A refused transition leaves the client at its
    // starting version, so the three rounds don't affect each other.
    for (const StateVersion wrong : {StateVersion{1, 0, Timestamp{0}}, StateVersion{0, 1, Timestamp{0}}, StateVersion{0, 0, Timestamp{3}}}) {
        auto result = client.receiveMessage(
            transition(wrong, {1, 0, Timestamp{50}}, {QueryUpdated{0, Value::float64(1), {}, std::nullopt}}));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), "StartVersionMismatch");
    }
    EXPECT_EQ(client.latestResults().resultCount(), 0u);
    EXPECT_EQ(client.serverVersion(), StateVersion{});
    EXPECT_EQ(client.maxObservedTimestamp(), Timestamp{50}); // raised before the check
}

TEST_F(Client, TurnsProtocolErrorsIntoReasons)
{
    // An optional identity version is spelled Some(3) or None in the reason. The last case answers
    // request 9, which was never made.
    const struct {
        ServerMessage message;
        const char *reason;
    } cases[] = {
        {TransitionChunk{"c", 0, 2, "t"}, "Unexpected TransitionChunk message received"},
        {AuthError{"expired", 3, std::nullopt}, "AuthError: expired for identity version Some(3)"},
        {AuthError{"expired", std::nullopt, std::nullopt}, "AuthError: expired for identity version None"},
        {FatalError{"down"}, "FatalError: down"},
        {MutationResponse{9, Value(), std::nullopt, {}}, "Invalid request id from server"},
    };
    for (const auto &c : cases) {
        auto result = client.receiveMessage(c.message);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.reason);
    }
    // A ping is accepted but publishes nothing, unlike an empty transition.
    EXPECT_FALSE(client.receiveMessage(Ping{}).value().has_value());
}

TEST_F(Client, ReleasesMutationResultsAtTheNextTransition)
{
    ResultPromise mutationPromise = makeResultPromise();
    ResultPromise actionPromise = makeResultPromise();
    // Mutations and actions draw their request ids from one counter, so the mutation gets 0 and
    // the action 1.
    client.mutation(path("m:send"), objectOf(R"({"x":1})"), mutationPromise);
    client.action(path("a:run"), {}, actionPromise);
    EXPECT_EQ(drain(client), (std::vector<std::string>{R"({"args":[{"x":1.0}],"type":"Mutation","requestId":0,"udfPath":"m:send"})",
                                                       R"({"args":[{}],"type":"Action","requestId":1,"udfPath":"a:run"})"}));
    // Request 0 is a mutation. The refused answer must leave it waiting, as the proper response on
    // the next line still has to find it.
    EXPECT_FALSE(client.receiveMessage(ActionResponse{0, Value(), {}}).ok()); // mismatched kind
    ASSERT_TRUE(client.receiveMessage(MutationResponse{0, Value::string("done"), Timestamp{7}, {}}).ok());
    // The answer alone does not finish a mutation. Its result is held back until a transition is
    // applied, so the caller doesn't hear of success before the query results have moved on.
    EXPECT_FALSE(mutationPromise->future().isFinished());
    EXPECT_EQ(client.maxObservedTimestamp(), Timestamp{7});
    ASSERT_TRUE(client.receiveMessage(ActionResponse{1, ResponseError{"nope", std::nullopt}, {}}).ok());
    // An action waits for no transition and finishes with its response.
    EXPECT_EQ(actionPromise->future().result(), FunctionResult::errorMessage("nope"));
    ASSERT_TRUE(client.receiveMessage(transition({}, {0, 0, Timestamp{8}})).ok());
    EXPECT_EQ(mutationPromise->future().result(), FunctionResult::value(Value::string("done")));
}

TEST_F(Client, ACopyGoesOnFromTheSameStateWithoutAnsweringTheOriginalsCallers)
{
    const SubscriberId query = client.subscribe(path("q:list"), {});
    ResultPromise mutationPromise = makeResultPromise();
    client.mutation(path("m:send"), {}, mutationPromise);
    drain(client);
    ASSERT_TRUE(client.receiveMessage(transition({}, {1, 0, Timestamp{3}})).ok());

    // Taken while request 0 is open, so both clients hold that request and can be given different
    // answers.
    BaseConvexClient copy = client;
    EXPECT_EQ(copy.serverVersion(), client.serverVersion());
    EXPECT_EQ(copy.querySetVersion(), client.querySetVersion());
    ASSERT_TRUE(copy.receiveMessage(MutationResponse{0, Value::string("done"), Timestamp{4}, {}}).ok());
    ASSERT_TRUE(copy.receiveMessage(transition({1, 0, Timestamp{3}},
                                               {1, 0, Timestamp{5}}, {QueryUpdated{query.queryId, Value::float64(1), {}, std::nullopt}}))
                    .ok());
    EXPECT_NE(copy.latestResults().get(query), nullptr);
    // The original is where it was: its request still waits, and its caller was not answered.
    EXPECT_EQ(resultOf(query), nullptr);
    EXPECT_FALSE(mutationPromise->future().isFinished());
    // The copy has moved on to timestamp 5 but the original is still at 3, so this start version
    // fits only the copy.
    EXPECT_FALSE(client.receiveMessage(transition({1, 0, Timestamp{5}}, {1, 0, Timestamp{6}})).ok());
    // The original accepts its own answer to request 0, and its caller gets "mine", not the "done"
    // that the copy received.
    ASSERT_TRUE(client.receiveMessage(MutationResponse{0, Value::string("mine"), Timestamp{6}, {}}).ok());
    ASSERT_TRUE(client.receiveMessage(transition({1, 0, Timestamp{3}}, {1, 0, Timestamp{7}})).ok());
    EXPECT_EQ(mutationPromise->future().result(), FunctionResult::value(Value::string("mine")));
}

TEST_F(Client, RebuildsTheServerViewAfterAReconnect)
{
    auto fetcher = std::make_shared<ReadyFetcher>(AuthenticationToken::user("tok"));
    ASSERT_TRUE(client.setAuthFetcher(fetcher, &context).isFinished());
    client.subscribe(path("b:q"), {});
    client.subscribe(path("a:q"), {});
    ResultPromise answered = makeResultPromise();
    ResultPromise unanswered = makeResultPromise();
    ResultPromise action = makeResultPromise();
    ResultPromise unsentAction = makeResultPromise();
    client.mutation(path("m:one"), {}, answered);
    client.mutation(path("m:two"), {}, unanswered);
    client.action(path("a:run"), {}, action);
    drain(client);
    client.action(path("a:later"), {}, unsentAction); // queued, never handed to the connection
    ASSERT_TRUE(client.receiveMessage(MutationResponse{0, Value::float64(1), Timestamp{20}, {}}).ok());
    ASSERT_TRUE(client.receiveMessage(transition({}, {2, 1, Timestamp{5}})).ok()); // completes request 0
    // Request 1 is answered, but no transition follows before the reconnect, so its result has to
    // survive the reconnect.
    ASSERT_TRUE(client.receiveMessage(MutationResponse{1, Value::float64(2), Timestamp{30}, {}}).ok());

    ASSERT_TRUE(client.resendForReconnect(&context).isFinished());
    // Setting the fetcher asks for a token without force; the reconnect forces a refresh.
    EXPECT_EQ(fetcher->forced, (std::vector<bool>{false, true}));
    // Versions start again from 0 and authentication goes first. Both queries go into one Add list
    // under their old ids, though not in id order, and their paths now carry the .js suffix.
    // Request 1 is already answered and request 2 was an action in flight, so neither is repeated;
    // request 3 had never left the queue and goes out now.
    EXPECT_EQ(drain(client),
              (std::vector<std::string>{
                  R"({"type":"Authenticate","baseVersion":0,"tokenType":"User","value":"tok"})",
                  R"({"modifications":[{"args":[{}],"type":"Add","queryId":1,"udfPath":"a.js:q"},{"args":[{}],"type":"Add","queryId":0,"udfPath":"b.js:q"}],"type":"ModifyQuerySet","baseVersion":0,"newVersion":1})",
                  R"({"args":[{}],"type":"Action","requestId":3,"udfPath":"a:later"})"}));
    EXPECT_EQ(client.serverVersion(), StateVersion{});
    EXPECT_EQ(client.identityVersion(), 1u);
    EXPECT_EQ(client.querySetVersion(), 1u);
    // The action that was in flight fails; the answered mutation completes at the next transition.
    ASSERT_TRUE(action->future().isFinished());
    // Reading the result rethrows the exception stored in the future, so reaching the line after
    // it means that the action wrongly succeeded.
    try {
        action->future().result();
        ADD_FAILURE() << "the interrupted action gave a result";
    } catch (const CoreError &error) {
        EXPECT_EQ(error.kind(), CoreError::Kind::actionInterrupted);
    }
    // The start is the default version again, and the end matches the one query set change and the
    // one authentication just sent.
    ASSERT_TRUE(client.receiveMessage(transition({}, {1, 1, Timestamp{31}})).ok());
    EXPECT_EQ(unanswered->future().result(), FunctionResult::value(Value::float64(2)));
}

TEST_F(Client, UnansweredMutationsAreSentAgainAndAFailingFetcherSkipsAuth)
{
    auto fetcher = std::make_shared<ReadyFetcher>(std::nullopt);
    client.setAuthFetcher(fetcher, &context);
    EXPECT_TRUE(drain(client).empty()); // the failure is logged, nothing sent
    ResultPromise promise = makeResultPromise();
    client.mutation(path("m:one"), {}, promise);
    drain(client);
    client.resendForReconnect(&context);
    // No Authenticate appears because the fetch failed. The query set is announced even when
    // empty, and the mutation keeps request id 0.
    EXPECT_EQ(drain(client), (std::vector<std::string>{
        R"({"modifications":[],"type":"ModifyQuerySet","baseVersion":0,"newVersion":1})",
        R"({"args":[{}],"type":"Mutation","requestId":0,"udfPath":"m:one"})"}));
    client.setAuthFetcher(nullptr, &context);
    // Removing the fetcher signs out explicitly. The base version is still 0, as the failed
    // fetches never raised the identity version.
    EXPECT_EQ(drain(client), std::vector<std::string>{R"({"type":"Authenticate","baseVersion":0,"tokenType":"None"})"});
}
