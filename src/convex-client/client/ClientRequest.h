#pragma once

#include "convex-client/base_client/AuthTokenFetcher.h"
#include "convex-client/base_client/QueryResults.h"
#include "convex-client/base_client/RequestManager.h"
#include "convex-client/sync/FunctionPath.h"

#include <QPromise>

#include <memory>
#include <variant>

namespace convex {

class QuerySubscription;
using SubscriptionPromise = std::shared_ptr<QPromise<std::shared_ptr<QuerySubscription>>>;

// What a handle asks of the client's worker.
namespace client_request {
struct Mutation {
    UdfPath path;
    ValueObject arguments;
    ResultPromise reply;
};
struct Action {
    UdfPath path;
    ValueObject arguments;
    ResultPromise reply;
};
struct Subscribe {
    UdfPath path;
    ValueObject arguments;
    SubscriptionPromise reply;
};
// A subscription whose first result answers the call, released right after.
struct Query {
    UdfPath path;
    ValueObject arguments;
    ResultPromise reply;
};
struct Unsubscribe {
    SubscriberId subscriber;
};
struct SetAuthFetcher {
    std::shared_ptr<AuthTokenFetcher> fetcher;
};
} // namespace client_request

using ClientRequest = std::variant<client_request::Mutation, client_request::Action, client_request::Subscribe,
                                   client_request::Query, client_request::Unsubscribe, client_request::SetAuthFetcher>;

// Fails the request's caller, if it has one waiting.
void failRequest(ClientRequest &request, const CoreError &error);

} // namespace convex
