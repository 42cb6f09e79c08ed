/*
 * Takes the Convex sign-in through the form, from the browser address to a saved connection, with
 * a scripted local server in place of the token and project services. The browser opening is
 * captured instead of performed, and the answer comes back as an application notification carrying
 * a code and a state. The flow then exchanges the code, asks for the project's details, stores
 * connection and secret, and closes the form. Settings have to be in place before the form is
 * built for its button to be enabled.
 */
#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "services/ConnectionStore.h"
#include "services/account/PKCE.h"
#include "services/account/PendingAuthorizations.h"
#include "support/QStringPrinting.h"
#include "support/ScriptedHttpServer.h"
#include "support/SignalCounter.h"
#include "support/TestApplicationEnvironment.h"
#include "support/WaitUntil.h"
#include "ui/connectionsetup/ConvexAuthorizationFlow.h"
#include "ui/connectionsetup/ConvexOAuthView.h"
#include "ui/connectionsetup/CreateConnectionForm.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>

namespace {

class ConvexOAuthViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Two paths have scripted answers and anything else gets 404, so a request to a wrong path
        // fails the flow instead of passing unnoticed.
        server.setHandler([](const RecordedHttpRequest &request) {
            if (request.path() == "/oauth/token")
                return ScriptedHttpResponse::json(200, R"({"access_token":"project:deploy-key","token_type":"bearer"})");
            if (request.path() == "/v1/token_details")
                return ScriptedHttpResponse::json(200, R"({"projectId":4242,"projectName":"shop","teamName":"acme"})");
            return ScriptedHttpResponse::json(404, "{}");
        });
    }

    void configure()
    {
        // The authorize address is only handed to openBrowser, which the tests replace, so it is
        // not fetched. The token and management addresses point at the scripted server.
        app.defaults->set(QStringLiteral("convexOAuthAuthorizeURL"), QStringLiteral("https://auth.example.com/authorize"));
        app.defaults->set(QStringLiteral("convexOAuthTokenURL"), server.url().toString() + QStringLiteral("/oauth/token"));
        app.defaults->set(QStringLiteral("convexManagementAPIURL"), server.url().toString());
        app.defaults->set(QStringLiteral("convexOAuthClientId"), QStringLiteral("client-1"));
    }

    std::unique_ptr<CreateConnectionForm> convexForm()
    {
        auto form = std::make_unique<CreateConnectionForm>(
            app.environment, CreateConnectionFormModel::Arguments{nullptr, DatabaseType::convex, QUrl()});
        // Keeps the address for the test to read and reports success, so the flow goes on to wait
        // for its callback.
        form->convexView()->flow()->openBrowser = [this](const QUrl &url) {
            opened = url;
            return true;
        };
        form->onClose = [this] { ++closed; };
        return form;
    }

    void callback(const QString &code, const QString &state)
    {
        // Sent through the notification centre, so the test covers the flow's subscription as well
        // as its handling.
        app.notifications.post(AppNotification::convexOAuthCallback,
                               {{QStringLiteral("code"), code}, {QStringLiteral("state"), state}});
    }

    // The requests of the flow, after a round trip of our own to the server.
    QList<RecordedHttpRequest> requestsAfterRoundTrip()
    {
        // A request sent just before would not yet show in the list. The round trip gives it time
        // to arrive, so an empty list afterwards means something. The round trip itself is not
        // listed, as the checks for zero and two requests show.
        EXPECT_TRUE(server.roundTrip());
        return server.requests();
    }

    TestApplicationEnvironment app;
    ScriptedHttpServer server;
    QUrl opened;
    int closed = 0;
};

TEST_F(ConvexOAuthViewTest, UnsetSettingsSendNothing)
{
    auto form = convexForm();
    EXPECT_EQ(form->currentPage(), form->convexView());
    // Both ways in are covered: the disabled button, and begin() called directly, which must
    // refuse by itself.
    EXPECT_FALSE(form->convexView()->signInButton()->isEnabled());
    EXPECT_TRUE(form->convexView()->statusLabel()->text().contains("not set up")) << form->convexView()->statusLabel()->text().toStdString();
    EXPECT_FALSE(form->convexView()->flow()->begin());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ConvexOAuthViewTest, AMatchingCallbackCreatesTheProjectsConnection)
{
    configure();
    auto form = convexForm();
    ASSERT_TRUE(form->convexView()->signInButton()->isEnabled());
    form->convexView()->signInButton()->click();
    ASSERT_FALSE(opened.isEmpty());
    const QUrlQuery query(opened);
    EXPECT_EQ(opened.host(), "auth.example.com");
    EXPECT_EQ(query.queryItemValue("client_id"), "client-1");
    EXPECT_EQ(query.queryItemValue("redirect_uri"), "tavo://convex");
    EXPECT_EQ(query.queryItemValue("code_challenge_method"), "S256");
    const QString state = query.queryItemValue("state");
    EXPECT_FALSE(state.isEmpty());
    // The state in the address and the one kept as expected must be equal, since the callback is
    // matched against it.
    EXPECT_EQ(app.pendingAuthorizations.expectedState(AuthorizationFlow::convexAuthorization), state);

    // Another state is ignored: nothing is exchanged.
    ConvexAuthorizationFlow *flow = form->convexView()->flow();
    {
        // The inner scope ends this counter before the real callback, which does change the
        // status.
        SignalCounter statusChanges(flow, &ConvexAuthorizationFlow::statusChanged);
        flow->handleCallback(QStringLiteral("code-1"), QStringLiteral("forged"));
        EXPECT_EQ(flow->status(), ConvexAuthorizationFlow::Status::waitingForBrowser);
        EXPECT_TRUE(requestsAfterRoundTrip().isEmpty());
        EXPECT_EQ(statusChanges.count(), 0);
    }

    callback(QStringLiteral("code-1"), state);
    // The form closing is the sign that the whole chain is done. On a timeout the status text
    // tells where it stopped.
    ASSERT_TRUE(waitUntil([&] { return closed == 1; }, 5000)) << form->convexView()->statusLabel()->text().toStdString();
    // The order matters below: the code exchange comes first, and the details request uses the
    // token it returned.
    ASSERT_EQ(server.requests().size(), 2);
    const QUrlQuery body(QString::fromUtf8(server.requests().at(0).body));
    EXPECT_EQ(body.queryItemValue("grant_type"), "authorization_code");
    EXPECT_EQ(body.queryItemValue("code"), "code-1");
    // With S256 the challenge is derived from the verifier by hashing, so recomputing it from the
    // sent verifier proves that both belong to one sign-in.
    EXPECT_EQ(PKCE::codeChallenge(body.queryItemValue("code_verifier")), query.queryItemValue("code_challenge"))
        << "the verifier answers the challenge sent";
    EXPECT_EQ(server.requests().at(1).header("Authorization"), "Bearer project:deploy-key");
    // The expected state is used up, which is why the same state is refused when it comes again
    // below.
    EXPECT_FALSE(app.pendingAuthorizations.expectedState(AuthorizationFlow::convexAuthorization));

    const auto saved = ConnectionStore(*app.store).all();
    // The name shop comes from the project details, since the test typed none.
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.first()->name(), "shop");
    EXPECT_EQ(saved.first()->databaseType(), DatabaseType::convex);
    const QString text = app.keychain.read(saved.first()->keychainId()).value;
    ASSERT_TRUE(text.startsWith("project:deploy-key|m=")) << text.toStdString();
    const QJsonObject metadata =
        QJsonDocument::fromJson(QByteArray::fromBase64(text.mid(text.indexOf("|m=") + 3).toLatin1())).object();
    EXPECT_EQ(metadata.value("projectId").toInteger(), 4242);
    EXPECT_EQ(metadata.value("projectName").toString(), "shop");
    EXPECT_EQ(metadata.value("teamName").toString(), "acme");

    // A second callback, even with the same state, exchanges nothing more.
    const ConvexAuthorizationFlow::Status finished = flow->status();
    // Counting starts after the flow has finished, so a single change would mean that the repeated
    // callback was taken up.
    SignalCounter statusChanges(flow, &ConvexAuthorizationFlow::statusChanged);
    callback(QStringLiteral("code-2"), state);
    // Still the two requests from the first callback; code-2 was not sent on.
    EXPECT_EQ(requestsAfterRoundTrip().size(), 2);
    EXPECT_EQ(flow->status(), finished);
    EXPECT_EQ(statusChanges.count(), 0);
}

} // namespace
