/*
 * Drives the client's one-off test function call against a scripted local HTTP server and checks
 * both the request it posts and the text or error it hands back. The fixture starts the server and
 * a client pointed at it, each test sets the admin key and a handler, and a helper turns the
 * returned future into a comparable variant. The checks run in the order the call makes them: key,
 * then arguments, then the exchange itself. The last test needs no server, because the URL is
 * refused.
 */
#include "convex-client/bindings/MobileConvexClient.h"
#include "support/ScriptedHttpServer.h"
#include "support/Caught.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

using namespace convex;
using namespace std::chrono_literals;

namespace {

// The function's text, or the ClientError it failed with.
std::variant<std::string, ClientError> outcomeOf(QFuture<std::string> future)
{
    if (std::optional<ClientError> error = caught<ClientError>(future))
        return *error;
    // result() on an unfinished QFuture blocks, so a hung call is turned into an error here and
    // fails the comparison instead of stalling the run.
    if (!future.isFinished())
        return ClientError::internalError("the call did not finish");
    return future.result();
}

// Members are destroyed in reverse order, so the client goes away before the server it talks to.
struct TestFunctionRunner : ::testing::Test {
    ScriptedHttpServer http;
    std::unique_ptr<MobileConvexClient> client;

    void SetUp() override
    {
        MobileConvexClientOptions options;
        // The timeout test expects this very number in its error text, so change both together.
        options.testFunctionTimeLimit = 300ms;
        options.timings.backoffInitial = 50ms;
        client = std::make_unique<MobileConvexClient>(http.url().toString().toStdString(), "tavo-test-1.0", nullptr, options);
    }

    // The key is needed; the sync client it starts knocks on the fake too, so requests are filtered.
    void authenticate() { ASSERT_TRUE(waitUntil([f = client->setAdminAuth("prod:key")] { return f.isFinished(); })); }
    // Builds a new list of copies on each call, in the order the server recorded them.
    QList<RecordedHttpRequest> testFunctionRequests() const
    {
        QList<RecordedHttpRequest> found;
        for (const RecordedHttpRequest &request : http.requests()) {
            if (request.path() == "/api/run_test_function")
                found.append(request);
        }
        return found;
    }
};

} // namespace

TEST_F(TestFunctionRunner, NeedsTheAdminKeyAndJsonArguments)
{
    // Must run before authenticate(). The argument "x" is not valid JSON either, so getting the
    // key error shows that the key is checked first.
    EXPECT_EQ(std::get<ClientError>(outcomeOf(client->runTestFunction("src", "x", std::nullopt))),
              ClientError::internalError("No deploy key set. Call set_admin_auth first."));
    authenticate();
    // Columns count from 1: in "{} x" the stray character is the fourth, hence column 4. Empty
    // input reports column 0.
    const struct {
        const char *arguments;
        const char *error;
    } cases[] = {
        {"", "Invalid JSON args: EOF while parsing a value at line 1 column 0"},
        {"x", "Invalid JSON args: expected value at line 1 column 1"},
        {"{} x", "Invalid JSON args: trailing characters at line 1 column 4"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(std::get<ClientError>(outcomeOf(client->runTestFunction("src", c.arguments, std::nullopt))),
                  ClientError::internalError(c.error));
    // Bad arguments fail before anything is posted.
    EXPECT_TRUE(testFunctionRequests().isEmpty());
}

TEST_F(TestFunctionRunner, PostsTheModuleAndReadsTheAnswer)
{
    authenticate();
    http.setHandler([](const RecordedHttpRequest &request) {
        if (request.path() != "/api/run_test_function")
            return ScriptedHttpResponse::text(404, "no");
        return ScriptedHttpResponse::json(200, R"({"status":"success","value":{"b":1,"a":2.5}})");
    });
    // The arguments are parsed and written again, not passed through: the spaces go, 1e2 becomes
    // 100.0, and b stays ahead of a. The answer's key order is kept too.
    EXPECT_EQ(std::get<std::string>(outcomeOf(client->runTestFunction("export default 1;", R"({ "b" : 1 , "a" : 1e2 })", "c"))),
              R"({"b":1,"a":2.5})");
    ASSERT_EQ(testFunctionRequests().size(), 1);
    // Taken by value, since the list it comes from is a temporary.
    const RecordedHttpRequest request = testFunctionRequests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // Compared as exact text, so the order of the fields counts.
    EXPECT_EQ(request.body, R"({"adminKey":"prod:key","bundle":{"path":"testQuery.js","source":"export default 1;"},)"
                            R"("args":{"b":1,"a":100.0},"format":"convex_encoded_json","componentId":"c"})");
}

TEST_F(TestFunctionRunner, ResponsesBecomeResultsOrErrors)
{
    authenticate();
    // The body decides, not the HTTP status: a JSON error under 200 or 500 gives a server error,
    // and a body that is not JSON gives an internal one. The status word is case-sensitive, so
    // "SUCCESS" counts as a failure. A null errorMessage does not fall back to message; the whole
    // body becomes the text.
    const struct {
        ScriptedHttpResponse response;
        std::variant<std::string, ClientError> outcome;
    } cases[] = {
        {ScriptedHttpResponse::json(200, R"({"status":"success"})"), std::string("null")},
        {ScriptedHttpResponse::json(200, R"({"status":"success","value":1})"), std::string("1")},
        {ScriptedHttpResponse::json(500, R"({"status":"error","errorMessage":"m"})"), ClientError::serverError("m")},
        {ScriptedHttpResponse::json(200, R"({"status":"SUCCESS","message":"m"})"), ClientError::serverError("m")},
        {ScriptedHttpResponse::json(200, R"({"status":"error","errorMessage":null,"message":"m"})"),
         ClientError::serverError(R"({"status":"error","errorMessage":null,"message":"m"})")},
        {ScriptedHttpResponse::json(400, R"({"error":"e"})"), ClientError::serverError("e")},
        {ScriptedHttpResponse::text(502, "<html>Bad gateway</html>", "text/html"), ClientError::internalError("error decoding response body")},
        {ScriptedHttpResponse::text(200, ""), ClientError::internalError("error decoding response body")},
    };
    for (const auto &c : cases) {
        // The response is captured by copy because the server keeps the handler after the loop and
        // its table are gone.
        http.setHandler([response = c.response](const RecordedHttpRequest &request) {
            return request.path() == "/api/run_test_function" ? response : ScriptedHttpResponse::text(404, "no");
        });
        // An array is accepted as arguments as well as an object.
        EXPECT_EQ(outcomeOf(client->runTestFunction("s", "[1,2]", std::nullopt)), c.outcome) << c.response.body.toStdString();
    }
}

TEST_F(TestFunctionRunner, FollowsNoRedirectAndGivesUpAfterTheTimeLimit)
{
    authenticate();
    ScriptedHttpServer elsewhere;
    const std::string url = http.url().toString().toStdString() + "/api/run_test_function";
    http.setHandler([&elsewhere](const RecordedHttpRequest &request) {
        if (request.path() != "/api/run_test_function")
            return ScriptedHttpResponse::text(404, "no");
        // A 307 asks for the same method and body again, so following it would hand the admin key
        // in the body to the other server.
        ScriptedHttpResponse redirect = ScriptedHttpResponse::text(307, "");
        redirect.headers.append({"Location", elsewhere.url().toString().toUtf8() + "/steal"});
        return redirect;
    });
    const auto redirected = outcomeOf(client->runTestFunction("s", "{}", std::nullopt));
    EXPECT_EQ(std::get<ClientError>(redirected).text(), "error following redirect for url (" + url + "): redirects are not followed");
    EXPECT_TRUE(elsewhere.requests().isEmpty());

    // Replaces the handler that refers to the local second server, and leaves requests on any path
    // unanswered so that only the time limit can end the call.
    http.setHandler([](const RecordedHttpRequest &) {
        ScriptedHttpResponse silent;
        silent.hold = true;
        return silent;
    });
    EXPECT_EQ(std::get<ClientError>(outcomeOf(client->runTestFunction("s", "{}", std::nullopt))).text(),
              "request timed out after 300 ms for url (" + url + ")");
}

TEST(TestFunctionRunnerUrl, SendsTheKeyOnlyOverTlsOrToLoopback)
{
    // An address reserved for documentation, neither loopback nor https, so the call must be
    // refused with the URL error.
    MobileConvexClient client("http://192.0.2.1", "tavo-test-1.0");
    // Without the key the call would fail earlier, with the missing-key error.
    ASSERT_TRUE(waitUntil([f = client.setAdminAuth("prod:key")] { return f.isFinished(); }));
    EXPECT_EQ(std::get<ClientError>(outcomeOf(client.runTestFunction("s", "{}", std::nullopt))).text(),
              "builder error for url (http://192.0.2.1/api/run_test_function): the admin key is sent only over https, "
              "or http to a loopback host");
}
