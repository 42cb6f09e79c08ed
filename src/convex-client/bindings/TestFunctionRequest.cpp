/*
 * Builds, sends and interprets the HTTP request that runs a query's source on a deployment.
 * testFunctionBody makes the JSON text; postTestFunction checks the URL, sends the text and
 * reports parsed JSON or an error text; readTestFunctionResponse turns that JSON into a result or
 * a ClientError. No state is kept between calls: the pending reply carries its own timer and
 * timeout flag, and its finished handler owns the callback.
 */
#include "convex-client/bindings/TestFunctionRequest.h"

#include "convex-client/value/JsonReading.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace convex {

namespace {

using Storage = JSONTreeValue::Storage;

JSONTreeValue text(std::string value)
{
    return JSONTreeValue(Storage(std::move(value)));
}

// Null when `object` is of another kind or lacks the key; with duplicate names the first wins. The
// pointer leads into `object` and must not outlive it.
const JSONTreeValue *member(const JSONTreeValue &object, std::string_view key)
{
    if (object.kind() != JSONTreeValue::Kind::object)
        return nullptr;
    for (const auto &[name, value] : object.object()) {
        if (name == key)
            return &value;
    }
    return nullptr;
}

bool isLoopbackHost(const QUrl &url)
{
    if (url.host() == QLatin1String("localhost"))
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

// The admin key travels in the body, so it goes over TLS unless it never leaves the machine.
bool mayCarryAdminKey(const QUrl &url)
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url);
}

} // namespace

std::string testFunctionBody(const std::string &adminKey, const std::string &source, JSONTreeValue arguments,
                             const std::optional<std::string> &componentId)
{
    JSONTreeValue::Object bundle;
    bundle.emplace_back("path", text("testQuery.js"));
    bundle.emplace_back("source", text(source));
    JSONTreeValue::Object body;
    body.emplace_back("adminKey", text(adminKey));
    body.emplace_back("bundle", JSONTreeValue(Storage(std::move(bundle))));
    body.emplace_back("args", std::move(arguments));
    body.emplace_back("format", text("convex_encoded_json"));
    // Without a component the member is left out altogether, not sent as null.
    if (componentId)
        body.emplace_back("componentId", text(*componentId));
    return compactJSON(JSONTreeValue(Storage(std::move(body))));
}

void postTestFunction(QNetworkAccessManager *network, const std::string &url, std::string body, std::chrono::milliseconds timeLimit,
                      std::function<void(std::variant<JSONTreeValue, std::string>)> done)
{
    const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
    const std::string forUrl = " for url (" + url + ")";
    // A refused URL calls `done` before this function returns, so callers must be ready for a
    // synchronous answer.
    if (!target.isValid() || target.host().isEmpty()) {
        done("builder error" + forUrl);
        return;
    }
    if (!mayCarryAdminKey(target)) {
        done("builder error" + forUrl + ": the admin key is sent only over https, or http to a loopback host");
        return;
    }
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = network->post(request, QByteArray::fromStdString(body));
    // As a child of the reply the timer dies with it, so it can't fire on a deleted reply.
    auto *limit = new QTimer(reply);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, reply, [reply] {
        // Set before abort(), because abort() emits finished and the handler below reads this
        // flag.
        reply->setProperty("tavoTimedOut", true);
        reply->abort();
    });
    limit->start(timeLimit);
    // With `network` as the context object, destroying it drops this handler and `done` is never
    // called.
    QObject::connect(reply, &QNetworkReply::finished, network, [reply, forUrl, timeLimit, done = std::move(done)] {
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Tested ahead of the status, which may already be valid if the headers arrived before the
        // time ran out.
        if (reply->property("tavoTimedOut").toBool()) {
            done("request timed out after " + std::to_string(timeLimit.count()) + " ms" + forUrl);
            return;
        }
        // No status means no HTTP response came, as when the connection fails.
        if (!status.isValid()) {
            done("error sending request" + forUrl);
            return;
        }
        if (status.toInt() >= 300 && status.toInt() < 400) {
            done("error following redirect" + forUrl + ": redirects are not followed");
            return;
        }
        auto json = readJsonText(reply->readAll().toStdString());
        if (!json.ok()) {
            done(std::string("error decoding response body"));
            return;
        }
        done(std::move(json).value());
    });
}

std::variant<std::string, ClientError> readTestFunctionResponse(const JSONTreeValue &response)
{
    const JSONTreeValue *status = member(response, "status");
    if (status && status->kind() == JSONTreeValue::Kind::text && status->text() == "success") {
        const JSONTreeValue *value = member(response, "value");
        // A success without "value" counts as a null result, not as an error.
        return value ? compactJSON(*value) : std::string("null");
    }
    for (const char *key : {"errorMessage", "message", "error"}) {
        if (const JSONTreeValue *message = member(response, key)) {
            if (message->kind() == JSONTreeValue::Kind::text)
                return ClientError::serverError(message->text());
            // The first key present decides: {"errorMessage": 5, "message": "x"} stops at the
            // number and reports the whole response, not "x".
            break;
        }
    }
    return ClientError::serverError(compactJSON(response));
}

} // namespace convex
