#pragma once

#include "convex-client/bindings/ClientError.h"
#include "platform/JSONTree.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>

class QNetworkAccessManager;

class QObject;

namespace convex {

// The body posted to "/api/run_test_function": adminKey, bundle {path, source}, args, format and,
// when given, componentId, in that order.
std::string testFunctionBody(const std::string &adminKey, const std::string &source, JSONTreeValue arguments,
                             const std::optional<std::string> &componentId);

// Posts `body` to `url` through `network`, on its thread (which must run an event loop). Only https is used, or http to a loopback host, since the body
// carries the admin key; no redirect is followed and the whole exchange must end within `timeLimit`.
// `done` gets the response's JSON whatever its HTTP status, or the failure's text.
void postTestFunction(QNetworkAccessManager *network, const std::string &url, std::string body, std::chrono::milliseconds timeLimit,
                      std::function<void(std::variant<JSONTreeValue, std::string>)> done);

// The compact JSON text of "value" when "status" is "success"; otherwise ServerError with
// "errorMessage", "message" or "error" (the first present), or the whole response when that member
// is no string or none is present.
std::variant<std::string, ClientError> readTestFunctionResponse(const JSONTreeValue &response);

} // namespace convex
