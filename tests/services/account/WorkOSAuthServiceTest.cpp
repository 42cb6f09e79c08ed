/*
 * Drives the sign-in service against a fake provider on loopback, with an in-memory keychain, a
 * temporary settings file and a fixed clock. A login hands an address to a callback in place of a
 * browser; the tests take the state out of it and post the callback notification, upon which the
 * service exchanges the code for tokens. Other tests start from a stored session to cover refresh,
 * retry after 401 and logout. Recorded requests, analytics events, keychain and settings are the
 * evidence. The last two tests repeat the round trip on a Secret Service in a child process.
 */
#include "services/account/WorkOSAuthService.h"

#include "model/AppNotification.h"
#include "platform/KeychainHelper.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "services/AnalyticsService.h"
#include "services/account/PKCE.h"
#include "services/account/SignInProviderFake.h"
#include "support/PrivateKeyring.h"
#include "support/QStringPrinting.h"
#include "support/ServicesTestSupport.h"
#include "support/WaitUntil.h"

#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Json = nlohmann::ordered_json;

const QString accessAccount = WorkOSAuthService::accessTokenAccount;
const QString refreshAccount = WorkOSAuthService::refreshTokenAccount;

// Owns what the service refers to, with m_service declared last so that it is destroyed before the
// objects it uses. Tests reach it through service(), since it is private.
class WorkOSAuthServiceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        configure(provider.server.url().toString());
        analytics.setUserDefaults(&defaults);
    }

    void configure(const QString &base, const QString &clientId = QStringLiteral("client_01TEST"),
                   const QString &redirect = QStringLiteral("https://example.test/welcome"))
    {
        defaults.set(SignInConfiguration::apiBaseKey, base);
        defaults.set(SignInConfiguration::clientIdKey, clientId);
        defaults.set(SignInConfiguration::redirectURIKey, redirect);
    }

    // Built on first use and then kept, so a test can change settings or keychain before the
    // service looks for a stored session. After m_service is reset, the next call builds another,
    // which acts as a restart of the application.
    WorkOSAuthService &service()
    {
        if (!m_service) {
            m_service = std::make_unique<WorkOSAuthService>(
                defaults, keychain, analytics, [this](const QUrl &url) { opened.append(url); }, notifications);
            // Set after construction, so the constructor does not see the fixed time; expiry
            // checks made later do.
            m_service->setClock([this] { return now; });
        }
        return *m_service;
    }

    // Puts a signed-in state in place without a code exchange. The user record and both tokens are
    // stored before the reset, so that the new service finds them. An ASSERT in a helper leaves
    // just the helper, so a failure here does not stop the calling test.
    void signInStored(const QString &access, const QString &refresh = QStringLiteral("refresh-1"))
    {
        defaults.set(WorkOSAuthService::currentUserKey, Json::parse(SignInProviderFake::userJson().toStdString()));
        ASSERT_TRUE(keychain.set(access, accessAccount));
        ASSERT_TRUE(keychain.set(refresh, refreshAccount));
        m_service.reset(); // a new run restores the stored session
        ASSERT_TRUE(service().currentUser());
    }

    // Needs a login before it: last() on an empty list is not allowed.
    QUrlQuery lastAuthorization() const { return QUrlQuery(opened.last()); }

    // Starts a sign-in and hands its callback back with the code.
    void completeBrowserStep(const QString &code = QStringLiteral("code-1"))
    {
        service().login(false, QStringLiteral("account_pane"));
        ASSERT_FALSE(opened.isEmpty());
        // The state comes from the address just opened, as a real provider would echo it; with
        // another state the callback is dropped.
        notifications.post(AppNotification::workOSAuthCallback,
                           {{QStringLiteral("code"), code},
                            {QStringLiteral("state"), lastAuthorization().queryItemValue(QStringLiteral("state"))}});
    }

    bool waitForIdle()
    {
        return waitUntil([this] { return !service().isLoading(); });
    }

    QStringList eventNames() const
    {
        QStringList names;
        for (const auto &event : analytics.events())
            names.append(event.name);
        return names;
    }

    // Searches from the end, so in a test with several logins the newest one answers. A name that
    // was not recorded gives an empty map, and a comparison with its missing value then fails.
    QVariantMap lastEvent(const QString &name) const
    {
        for (qsizetype i = analytics.events().size() - 1; i >= 0; --i)
            if (analytics.events().at(i).name == name)
                return analytics.events().at(i).properties;
        return {};
    }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("settings.json"))};
    // Kept beside the keychain that uses it, so a test can make the backend refuse while the
    // service goes on through KeychainHelper.
    std::shared_ptr<InMemoryKeychainBackend> backend = std::make_shared<InMemoryKeychainBackend>();
    KeychainHelper keychain{backend};
    AnalyticsService analytics;
    NotificationCenter notifications;
    SignInProviderFake provider;
    QList<QUrl> opened;
    // A fixed time makes distances to an expiry exact, so 60 and 61 seconds can be told apart
    // without a race.
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

private:
    std::unique_ptr<WorkOSAuthService> m_service;
};

} // namespace

TEST_F(WorkOSAuthServiceTest, AuthorizationAddressCarriesTheItemsOfItsMode)
{
    for (const bool signUp : {false, true}) {
        service().login(signUp, QStringLiteral("account_pane"));
        ASSERT_EQ(opened.size(), signUp ? 2 : 1);
        const QUrl url = opened.last();
        EXPECT_TRUE(url.path().endsWith(QLatin1String("/user_management/authorize"))) << url.toString().toStdString();
        const auto items = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
        QStringList names;
        for (const auto &item : items)
            names.append(item.first);
        // The order is compared too, and queryItems gives it as written in the address.
        QStringList expected{"response_type", "client_id", "redirect_uri", "code_challenge", "code_challenge_method",
                             "provider",      "state",     "prompt",       "max_age"};
        if (signUp)
            expected.append(QStringLiteral("screen_hint"));
        EXPECT_EQ(names, expected);
        const QUrlQuery query(url);
        EXPECT_EQ(query.queryItemValue("redirect_uri", QUrl::FullyDecoded), "https://example.test/welcome");
        EXPECT_EQ(query.queryItemValue("code_challenge").size(), 43);
        EXPECT_EQ(query.queryItemValue("max_age"), "0");
        const QString state = query.queryItemValue("state");
        EXPECT_EQ(state.size(), 36);
        EXPECT_EQ(state, state.toUpper());
        EXPECT_EQ(service().pendingAuthMode(), signUp ? "sign_up" : "log_in");
        // Opening the address is not loading yet: the user may never come back from the browser.
        EXPECT_FALSE(service().isLoading());
        EXPECT_EQ(lastEvent("auth_login_started").value("mode"), signUp ? "sign_up" : "log_in");
        EXPECT_EQ(lastEvent("auth_login_started").value("source"), "account_pane");
    }
    // State and challenge must be new for each login, or a callback for an earlier one could
    // complete a later one.
    EXPECT_NE(QUrlQuery(opened.at(0)).queryItemValue("state"), QUrlQuery(opened.at(1)).queryItemValue("state"));
    EXPECT_NE(QUrlQuery(opened.at(0)).queryItemValue("code_challenge"),
              QUrlQuery(opened.at(1)).queryItemValue("code_challenge"));
    EXPECT_TRUE(provider.server.requests().isEmpty());
}

TEST_F(WorkOSAuthServiceTest, WithoutASafeConfigurationNothingIsOpenedOrSent)
{
    // Http passes for the fixture's loopback server, as the other tests rely on, but not for
    // another host. The second row keeps that good address, so the missing client id alone makes
    // it fail.
    const struct {
        const char *what;
        QString base, clientId, redirect;
    } cases[] = {
        {"nothing set", {}, {}, {}},
        {"no client id", provider.server.url().toString(), {}, "https://example.test/welcome"},
        {"plain http to another host", "http://auth.example.test", "client", "https://example.test/welcome"},
        {"a base that is no web address", "ftp://auth.example.test", "client", "https://example.test/welcome"},
        {"no redirect", "https://auth.example.test", "client", {}},
    };
    for (const auto &c : cases) {
        configure(c.base, c.clientId, c.redirect);
        EXPECT_FALSE(service().isConfigured()) << c.what;
        service().login(false, QStringLiteral("account_pane"));
        EXPECT_TRUE(opened.isEmpty()) << c.what;
        EXPECT_EQ(service().authError(), WorkOSAuthService::notConfiguredMessage()) << c.what;
        EXPECT_FALSE(service().isLoading()) << c.what;
        // A callback that arrives anyway exchanges nothing.
        notifications.post(AppNotification::workOSAuthCallback, {{"code", "c"}, {"state", ""}});
    }
    // Gives a request that was queued by mistake the chance to go out before the server's record
    // is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(provider.server.requests().isEmpty());
}

TEST_F(WorkOSAuthServiceTest, OnlyTheLatestStateIsExchangedAndOnlyOnce)
{
    provider.server.setHandler([](const RecordedHttpRequest &) {
        return SignInProviderFake::tokens(SignInProviderFake::token(std::nullopt), "r");
    });
    // Two logins in a row: the second replaces the state of the first, which then counts as stale.
    service().login(false, QStringLiteral("account_pane"));
    const QString firstState = lastAuthorization().queryItemValue("state");
    service().login(false, QStringLiteral("account_pane"));
    const QString secondState = lastAuthorization().queryItemValue("state");
    const QString challenge = lastAuthorization().queryItemValue("code_challenge");

    // None of these may use up the pending state, because the valid callback below still has to
    // work after them.
    const QList<QVariantMap> dropped = {
        {{"state", secondState}},                  // no code
        {{"code", 7}, {"state", secondState}},     // code not text
        {{"code", "c"}},                           // no state
        {{"code", "c"}, {"state", firstState}},    // an older request's state
        {{"code", "c"}, {"state", "WRONG"}},
    };
    for (const QVariantMap &userInfo : dropped)
        notifications.post(AppNotification::workOSAuthCallback, userInfo);
    QCoreApplication::processEvents();
    EXPECT_TRUE(provider.server.requests().isEmpty());
    EXPECT_FALSE(service().currentUser());

    // Holds characters with a meaning in a form body, so it arrives whole only if they are
    // escaped: & as %26, = as %3D, + as %2B, the space as %20 and % as %25.
    const QString code = QStringLiteral("a&b=c+d %");
    notifications.post(AppNotification::workOSAuthCallback, {{"code", code}, {"state", secondState}});
    ASSERT_TRUE(waitUntil([&] { return service().currentUser().has_value(); }));
    // The same callback again: the state was spent by the exchange, so nothing more is sent.
    notifications.post(AppNotification::workOSAuthCallback, {{"code", code}, {"state", secondState}});
    QCoreApplication::processEvents();
    ASSERT_EQ(provider.server.requests().size(), 1);

    const RecordedHttpRequest &exchange = provider.server.requests().first();
    EXPECT_EQ(exchange.method, "POST");
    EXPECT_EQ(exchange.path(), "/user_management/authenticate");
    EXPECT_EQ(exchange.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(exchange.body.left(exchange.body.indexOf("&code_verifier=")),
              "grant_type=authorization_code&code=a%26b%3Dc%2Bd%20%25"
              "&redirect_uri=https%3A%2F%2Fexample.test%2Fwelcome&client_id=client_01TEST");
    const QString verifier = SignInProviderFake::form(exchange).queryItemValue("code_verifier", QUrl::FullyDecoded);
    EXPECT_EQ(verifier.size(), 128);
    // Ties the two halves together: the verifier sent now must hash to the challenge in the
    // address opened by the second login. A provider checks the same before it gives out tokens.
    EXPECT_EQ(PKCE::codeChallenge(verifier), challenge);
}

TEST_F(WorkOSAuthServiceTest, ExchangeOutcomes)
{
    const QString access = SignInProviderFake::token(std::nullopt);
    // error is empty for two different reasons: the row signs in, or, with a reason set, its
    // message is checked by content and not word for word. The reason is what the
    // auth_login_failed event must carry.
    const struct {
        const char *what;
        ScriptedHttpResponse answer;
        bool keychainFails;
        std::optional<QString> error; // none: signed in
        QString reason;
    } cases[] = {
        {"200 with snake_case names", SignInProviderFake::tokens(access, "r"), false, std::nullopt, {}},
        {"200 with camelCase names", SignInProviderFake::tokens(access, "r", true), false, std::nullopt, {}},
        {"400", ScriptedHttpResponse::json(400, R"({"error":"invalid_grant"})"), false,
         QStringLiteral("Authentication failed (HTTP 400)"), "http_400"},
        {"401", ScriptedHttpResponse::json(401, "{}"), false, QStringLiteral("Authentication failed (HTTP 401)"),
         "http_401"},
        {"503", ScriptedHttpResponse::text(503, "down"), false, QStringLiteral("Authentication failed (HTTP 503)"),
         "http_503"},
        {"not JSON", ScriptedHttpResponse::json(200, "{not json"), false,
         QStringLiteral("The sign-in provider's answer could not be read: it is not valid JSON."), "request_error"},
        {"no access token", ScriptedHttpResponse::json(200, R"({"refresh_token":"r"})"), false,
         QStringLiteral("No access token received"), "missing_access_token"},
        {"access token of another type", ScriptedHttpResponse::json(200, R"({"access_token":5,"refresh_token":"r"})"),
         false, QStringLiteral("No access token received"), "missing_access_token"},
        {"no refresh token", ScriptedHttpResponse::json(200, R"({"access_token":"a","user":{}})"), false,
         QStringLiteral("No refresh token received"), "missing_refresh_token"},
        {"no user", SignInProviderFake::tokens(access, "r", false, false), false,
         QStringLiteral("No user record received"), "request_error"},
        {"user without email_verified",
         ScriptedHttpResponse::json(200, R"({"access_token":"a","refresh_token":"r","user":)"
                                             + SignInProviderFake::userJson(false) + '}'),
         false, std::nullopt /* checked below: a decoding error */, "request_error"},
        {"keychain refuses", SignInProviderFake::tokens(access, "r"), true,
         QStringLiteral("Couldn't save authentication session"), "keychain_store_failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const bool signsIn = !c.error && c.reason.isEmpty();
        provider.server.enqueue(c.answer);
        // Set before the browser step, since the tokens are stored once the answer has arrived.
        backend->setFailure(c.keychainFails ? QStringLiteral("locked") : QString());
        analytics.clearEvents();
        completeBrowserStep();
        // First the request, then either outcome, so that a row which fails when it should sign in
        // ends at once instead of running into the timeout.
        ASSERT_TRUE(waitUntil([&] { return !provider.server.requests().isEmpty(); }));
        ASSERT_TRUE(waitUntil([&] { return service().currentUser().has_value() || service().authError().has_value(); }));
        EXPECT_FALSE(service().isLoading());
        if (signsIn) {
            ASSERT_TRUE(service().currentUser());
            EXPECT_EQ(service().currentUser()->email, "ada@example.test");
            EXPECT_FALSE(service().authError());
            EXPECT_EQ(keychain.get(accessAccount), access);
            EXPECT_EQ(keychain.get(refreshAccount), QStringLiteral("r"));
            EXPECT_TRUE(defaults.contains(WorkOSAuthService::currentUserKey));
            EXPECT_EQ(eventNames(), (QStringList{"auth_login_started", "auth_session_identified",
                                                 "auth_login_completed", "login_completed"}));
            EXPECT_EQ(lastEvent("auth_session_identified").value("source"), "auth_callback");
            // Signs out for the next row. This token has no sid claim, so logout sends no request
            // that would take the next queued answer.
            service().logout();
        } else {
            EXPECT_FALSE(service().currentUser());
            ASSERT_TRUE(service().authError());
            if (c.error) {
                EXPECT_EQ(*service().authError(), *c.error);
            } else {
                EXPECT_TRUE(service().authError()->contains("email_verified")) << service().authError()->toStdString();
            }
            EXPECT_EQ(lastEvent("auth_login_failed").value("reason"), c.reason);
            EXPECT_EQ(lastEvent("auth_login_failed").value("mode"), "log_in");
            // No half session may remain, even where an access token did arrive but the refresh
            // token or the user was missing.
            EXPECT_FALSE(keychain.exists(accessAccount));
            EXPECT_FALSE(keychain.exists(refreshAccount));
            EXPECT_FALSE(defaults.contains(WorkOSAuthService::currentUserKey));
        }
        // The backend must accept writes again, and the first wait of the next row relies on an
        // empty request list.
        backend->setFailure({});
        provider.server.clearRequests();
    }
}

TEST_F(WorkOSAuthServiceTest, SignUpCompletesWithSignupEvent)
{
    provider.server.enqueue(SignInProviderFake::tokens(SignInProviderFake::token(std::nullopt), "r"));
    service().login(true, QStringLiteral("account_pane"));
    notifications.post(AppNotification::workOSAuthCallback,
                       {{"code", "c"}, {"state", lastAuthorization().queryItemValue("state")}});
    ASSERT_TRUE(waitUntil([&] { return service().currentUser().has_value(); }));
    // The last two events are enough here: a sign-up ends with signup_completed where a login ends
    // with login_completed.
    EXPECT_EQ(eventNames().mid(eventNames().size() - 2), (QStringList{"auth_login_completed", "signup_completed"}));
    EXPECT_EQ(lastEvent("signup_completed").value("mode"), "sign_up");
}

TEST_F(WorkOSAuthServiceTest, RestoreNeedsTheRecordAndBothTokens)
{
    const struct {
        const char *what;
        std::optional<QByteArray> record;
        bool access, refresh;
        bool restored;
    } cases[] = {
        {"record and both tokens", SignInProviderFake::userJson(), true, true, true},
        {"no refresh token", SignInProviderFake::userJson(), true, false, false},
        {"no access token", SignInProviderFake::userJson(), false, true, false},
        {"no record", std::nullopt, true, true, false},
        {"record without email_verified", SignInProviderFake::userJson(false), true, true, false},
        {"minimal record", QByteArray(R"({"id":"u","email":"e@x.test","email_verified":false})"), true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        defaults.remove(WorkOSAuthService::currentUserKey);
        if (c.record)
            defaults.set(WorkOSAuthService::currentUserKey, Json::parse(c.record->toStdString()));
        keychain.remove(accessAccount);
        keychain.remove(refreshAccount);
        if (c.access)
            keychain.set(QStringLiteral("a"), accessAccount);
        if (c.refresh)
            keychain.set(QStringLiteral("r"), refreshAccount);
        // Built directly and not through service(), as the fixture would keep its first object.
        // The opener is empty because a restore opens no address.
        WorkOSAuthService restored(defaults, keychain, analytics, {}, notifications);
        EXPECT_EQ(restored.currentUser().has_value(), c.restored);
        // Nothing is deleted by a failed restore.
        EXPECT_EQ(defaults.contains(WorkOSAuthService::currentUserKey), c.record.has_value());
        EXPECT_EQ(keychain.exists(accessAccount), c.access);
    }
    // Absent optional fields stay absent through a store and a restore.
    WorkOSAuthService restored(defaults, keychain, analytics, {}, notifications);
    // Works on what the last row left behind, the minimal record and both tokens, so that row has
    // to stay last and restorable.
    ASSERT_TRUE(restored.currentUser());
    EXPECT_FALSE(restored.currentUser()->firstName);
    // Writing the record back must leave first_name out, rather than store it as null or as empty
    // text.
    restored.persistCurrentUser(*restored.currentUser());
    EXPECT_FALSE(defaults.value(WorkOSAuthService::currentUserKey)->contains("first_name"));
    EXPECT_TRUE(provider.server.requests().isEmpty());
}

TEST_F(WorkOSAuthServiceTest, JWTPayloadsDecodeStrictlyAfterPadding)
{
    // Puts a payload between a header and a signature that are mere letters: decoding looks at the
    // payload alone and checks no signature.
    auto token = [](const QByteArray &payload) { return QStringLiteral("h.") + QString::fromLatin1(payload) + QStringLiteral(".s"); };
    // Leaves the padding off as tokens do, so the decoder has to work out how many signs to add.
    auto b64 = [](const QByteArray &json) {
        return json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    // The first three payloads are 9, 10 and 11 bytes and encode to 12, 14 and 15 characters, so
    // lengths that leave 0, 2 and 3 when divided by four are covered. An extra A makes 13, which
    // leaves 1, a length base64 cannot produce. In the url-safe row ">>?" encodes to "Pj4_", whose
    // underscore the standard alphabet lacks. A claim of the wrong type is ignored while the
    // payload still decodes.
    const struct {
        const char *what;
        QString token;
        std::optional<qint64> exp;
        std::optional<QString> sid;
        bool decodes;
    } cases[] = {
        {"remainder 2 gets two =", token(b64(R"({"exp":1})")), 1, std::nullopt, true},        // 11 chars
        {"remainder 3 gets one =", token(b64(R"({"exp":12})")), 12, std::nullopt, true},      // 14 chars
        {"no padding needed", token(b64(R"({"exp":123})")), 123, std::nullopt, true},         // 16 chars
        {"remainder 1 fails", token(b64(R"({"exp":1})") + "A"), std::nullopt, std::nullopt, false},
        {"url-safe characters", token(b64(R"({"sid":"s>>?","exp":1.5})")), 1, QStringLiteral("s>>?"), true},
        {"exp as text", token(b64(R"({"exp":"5","sid":7})")), std::nullopt, std::nullopt, true},
        {"not JSON", token(b64("not json")), std::nullopt, std::nullopt, false},
        {"not an object", token(b64("[1]")), std::nullopt, std::nullopt, false},
        {"a number too large to hold", token(b64(R"({"exp":1,"n":1e99999})")), std::nullopt, std::nullopt, false},
        {"one piece", QStringLiteral("abc"), std::nullopt, std::nullopt, false},
        {"not base64", token("$$$$"), std::nullopt, std::nullopt, false},
        {"empty middle piece: the third is the payload",
         QStringLiteral("h..") + QString::fromLatin1(b64(R"({"exp":9})")), 9, std::nullopt, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WorkOSAuthService::decodeJWTPayload(c.token).has_value(), c.decodes);
        const auto expiry = WorkOSAuthService::tokenExpiry(c.token);
        EXPECT_EQ(expiry.has_value(), c.exp.has_value());
        if (expiry && c.exp) {
            EXPECT_EQ(expiry->toSecsSinceEpoch(), *c.exp);
        }
        EXPECT_EQ(WorkOSAuthService::sessionID(c.token), c.sid);
    }
    // Fractions of a second survive: 1.5 gives 1500 ms, though the table above sees just the whole
    // second.
    EXPECT_EQ(WorkOSAuthService::tokenExpiry(token(b64(R"({"exp":1.5})")))->toMSecsSinceEpoch(), 1500);
}

TEST_F(WorkOSAuthServiceTest, RefreshHappensOnlyWithinSixtySecondsOfExpiry)
{
    // The limit itself is included: 60 seconds left refreshes, 61 does not. A token without an
    // expiry claim is treated as due.
    const struct {
        const char *what;
        std::optional<qint64> secondsLeft; // none: no "exp"
        bool refreshes;
    } cases[] = {
        {"61 s left", 61, false},
        {"exactly 60 s left", 60, true},
        {"expired", -5, true},
        {"no exp claim", std::nullopt, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        provider.server.clearRequests();
        const QString old = SignInProviderFake::token(
            c.secondsLeft ? std::optional<QDateTime>(now.addSecs(*c.secondsLeft)) : std::nullopt);
        signInStored(old);
        // The salt keeps it different from the old token, so the Authorization header tells which
        // one was used.
        const QString fresh = SignInProviderFake::token(now.addSecs(3600), std::nullopt, "fresh");
        // Refers to fresh, which lives for one round, so each round installs its own handler
        // before it sends anything.
        provider.server.setHandler([&](const RecordedHttpRequest &request) {
            if (request.path().endsWith("/user_management/authenticate"))
                return SignInProviderFake::tokens(fresh, "refresh-2");
            return ScriptedHttpResponse::json(200, "{\"ok\":true}");
        });
        QNetworkRequest request(provider.server.url().resolved(QUrl("/api/me")));
        const auto answer = awaitTask(service().authorizedRequest(request));
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(provider.requestsTo("/user_management/authenticate").size(), c.refreshes ? 1 : 0);
        ASSERT_EQ(provider.requestsTo("/api/me").size(), 1);
        EXPECT_EQ(provider.requestsTo("/api/me").first().header("Authorization"),
                  "Bearer " + (c.refreshes ? fresh : old).toUtf8());
        if (c.refreshes) {
            const QUrlQuery form = SignInProviderFake::form(provider.requestsTo("/user_management/authenticate").first());
            // refresh-1 is the token stored by signInStored; the answer replaces it with refresh-2
            // in the keychain, so the next refresh can use the new one.
            EXPECT_EQ(form.toString(), "grant_type=refresh_token&client_id=client_01TEST&refresh_token=refresh-1");
            EXPECT_EQ(keychain.get(refreshAccount), QStringLiteral("refresh-2"));
            EXPECT_TRUE(provider.requestsTo("/user_management/authenticate").first().header("Authorization").isEmpty());
        }
    }
}

TEST_F(WorkOSAuthServiceTest, ConcurrentCallersShareOneRefresh)
{
    signInStored(SignInProviderFake::token(now.addSecs(10)));
    const QString fresh = SignInProviderFake::token(now.addSecs(3600), std::nullopt, "fresh");
    provider.server.setHandler([&](const RecordedHttpRequest &request) {
        if (request.path().endsWith("/user_management/authenticate")) {
            ScriptedHttpResponse answer = SignInProviderFake::tokens(fresh, "refresh-2");
            answer.pieceSize = 8; // slow enough for the other callers to arrive while it runs
            answer.pieceDelayMs = 5;
            return answer;
        }
        return ScriptedHttpResponse::json(200, "{}");
    });
    QNetworkRequest request(provider.server.url().resolved(QUrl("/api/data")));
    int finished = 0;
    // A coroutine lambda reads its captures from the closure, so run has to stay alive until the
    // three calls are done.
    auto run = [&]() -> QCoro::Task<void> {
        co_await service().authorizedRequest(request);
        ++finished;
    };
    auto first = run();
    // The task starts running when it is made, so the refresh is under way before the second and
    // third calls come in.
    EXPECT_TRUE(service().isRefreshing());
    auto second = run();
    auto third = run();
    ASSERT_TRUE(waitUntil([&] { return finished == 3; }, 10000));
    EXPECT_FALSE(service().isRefreshing());
    EXPECT_EQ(provider.requestsTo("/user_management/authenticate").size(), 1);
    const auto sent = provider.requestsTo("/api/data");
    // Waiting callers must send their request after the refresh, with the new token and not the
    // expiring one.
    ASSERT_EQ(sent.size(), 3);
    for (const auto &r : sent)
        EXPECT_EQ(r.header("Authorization"), "Bearer " + fresh.toUtf8());
}

TEST_F(WorkOSAuthServiceTest, RefreshFailurePolicyPerOutcome)
{
    // A 400 or 401 rejects the refresh token and ends the session. A 503 or an unreadable or
    // incomplete 200 may pass, so the user stays signed in and a later call can try again. Without
    // a refresh token, or with new tokens that could not be stored, there is nothing left to renew
    // with.
    const struct {
        const char *what;
        std::optional<ScriptedHttpResponse> answer; // none: no refresh token stored
        bool keychainFailsOnStore;
        bool staysSignedIn;
    } cases[] = {
        {"401 rejected", ScriptedHttpResponse::json(401, R"({"error":"invalid_grant"})"), false, false},
        {"400 rejected", ScriptedHttpResponse::json(400, "{}"), false, false},
        {"503 temporary", ScriptedHttpResponse::text(503, "busy"), false, true},
        {"200 with only an access token", ScriptedHttpResponse::json(200, R"({"access_token":"x"})"), false, true},
        {"200 not JSON", ScriptedHttpResponse::json(200, "<html>"), false, true},
        {"200 not an object", ScriptedHttpResponse::json(200, "[]"), false, true},
        {"tokens lost by a failed store", SignInProviderFake::tokens("a2", "r2"), true, false},
        {"no refresh token", std::nullopt, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        provider.server.clearRequests();
        const QString old = SignInProviderFake::token(now.addSecs(-1));
        signInStored(old);
        if (!c.answer)
            keychain.remove(refreshAccount);
        if (c.answer)
            provider.server.enqueue(*c.answer);
        // Set after signInStored, which has to write to the same backend.
        if (c.keychainFailsOnStore)
            backend->setFailure(QStringLiteral("locked"));
        EXPECT_FALSE(awaitTask(service().ensureValidAccessToken(false)));
        backend->setFailure({});
        EXPECT_EQ(service().currentUser().has_value(), c.staysSignedIn);
        if (c.staysSignedIn) {
            // An unusable answer must not overwrite the stored token, not even the one that brings
            // an access token but no refresh token.
            EXPECT_EQ(keychain.get(accessAccount), old);
        } else {
            EXPECT_FALSE(defaults.contains(WorkOSAuthService::currentUserKey));
        }
        // The mark must be cleared whatever the outcome, or later callers would wait for a refresh
        // that has ended.
        EXPECT_FALSE(service().isRefreshing());
    }
}

TEST_F(WorkOSAuthServiceTest, A401IsRetriedOnceAfterARefresh)
{
    const struct {
        const char *what;
        // The queue serves both paths, so its order is the order of calls: the API request, the
        // refresh, then the repeated request. In the last row the second 401 therefore answers the
        // refresh.
        QList<ScriptedHttpResponse> answers; // in the order the server receives requests
        std::optional<int> status;           // none: throws refreshFailed
        int requests;
    } cases[] = {
        {"401, refresh, 200", {ScriptedHttpResponse::json(401, "{}"),
                               SignInProviderFake::tokens("a2", "r2"),
                               ScriptedHttpResponse::json(200, "{\"v\":1}")}, 200, 3},
        {"401, refresh, 401 again is answered", {ScriptedHttpResponse::json(401, "{}"),
                                                 SignInProviderFake::tokens("a2", "r2"),
                                                 ScriptedHttpResponse::json(401, "{}")}, 401, 3},
        {"401, refresh rejected", {ScriptedHttpResponse::json(401, "{}"), ScriptedHttpResponse::json(401, "{}")},
         std::nullopt, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        provider.server.clearRequests();
        // With an hour left no refresh comes first, so the 401 alone causes it.
        signInStored(SignInProviderFake::token(now.addSecs(3600)));
        for (const auto &answer : c.answers)
            provider.server.enqueue(answer);
        QNetworkRequest request(provider.server.url().resolved(QUrl("/api/me")));
        // A header set by the caller is replaced by the stored token.
        request.setRawHeader("Authorization", "Bearer caller-set");
        if (c.status) {
            EXPECT_EQ(awaitTask(service().authorizedRequest(request)).status, *c.status);
        } else {
            try {
                awaitTask(service().authorizedRequest(request));
                ADD_FAILURE() << "no error";
            } catch (const AuthorizedRequestError &error) {
                EXPECT_EQ(error.kind(), AuthorizedRequestError::Kind::refreshFailed);
            }
            EXPECT_FALSE(service().currentUser());
        }
        // Three at most: a second 401 is handed to the caller and does not start another refresh.
        EXPECT_EQ(provider.server.requests().size(), c.requests);
        EXPECT_NE(provider.server.requests().first().header("Authorization"), "Bearer caller-set");
    }
    // Signed out: nothing is sent.
    keychain.remove(accessAccount);
    provider.server.clearRequests();
    try {
        awaitTask(service().authorizedRequest(QNetworkRequest(provider.server.url())));
        ADD_FAILURE() << "no error";
    } catch (const AuthorizedRequestError &error) {
        EXPECT_EQ(error.kind(), AuthorizedRequestError::Kind::missingAccessToken);
    }
    EXPECT_TRUE(provider.server.requests().isEmpty());
}

TEST_F(WorkOSAuthServiceTest, LogoutClearsLocallyThenRevokesTheSession)
{
    const QString access = SignInProviderFake::token(now.addSecs(3600), QStringLiteral("session_01X"));
    signInStored(access);
    analytics.startSession();
    provider.server.enqueue(ScriptedHttpResponse::json(200, "{}"));
    bool clearedBeforeRevoke = false;
    // Looks at the state as the request arrives at the server, which shows that the local session
    // was already gone when the provider was told.
    QObject::connect(&provider.server, &ScriptedHttpServer::requestReceived, &provider.server, [&] {
        clearedBeforeRevoke = !service().currentUser() && !keychain.exists(accessAccount)
            && !keychain.exists(refreshAccount) && !defaults.contains(WorkOSAuthService::currentUserKey);
    });
    service().logout();
    // Checked without running the event loop first: clearing is done when logout returns and does
    // not depend on the provider's answer.
    EXPECT_FALSE(service().currentUser());
    EXPECT_FALSE(service().authError());
    EXPECT_TRUE(eventNames().contains("auth_logged_out"));
    EXPECT_EQ(analytics.sessionProperties().value("auth_state"), "anonymous");
    EXPECT_TRUE(analytics.identifiedUserId().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return provider.server.requests().size() == 1; }));
    const RecordedHttpRequest &revoke = provider.server.requests().first();
    EXPECT_EQ(revoke.method, "GET");
    EXPECT_EQ(revoke.target, "/user_management/sessions/logout?session_id=session_01X");
    // The keychain is empty by now, so the service must have taken the token out before clearing
    // it.
    EXPECT_EQ(revoke.header("Authorization"), "Bearer " + access.toUtf8());
    EXPECT_TRUE(clearedBeforeRevoke);

    // Tokens without a session id, or none at all: cleared the same, nothing sent.
    for (const std::optional<QString> &token : {std::optional<QString>(SignInProviderFake::token(now)),
                                                std::optional<QString>(QStringLiteral("not-a-jwt")),
                                                std::optional<QString>()}) {
        provider.server.clearRequests();
        analytics.clearEvents();
        // The logout before has emptied the keychain, so the last round runs with no token at all.
        if (token)
            keychain.set(*token, accessAccount);
        service().logout();
        // The event is recorded even when no one was signed in.
        EXPECT_EQ(eventNames(), QStringList{"auth_logged_out"});
        QCoreApplication::processEvents();
        EXPECT_TRUE(provider.server.requests().isEmpty());
    }
}

// In a child that meets only a private Secret Service: a sign-in keeps its tokens there and
// nowhere else, a new run restores it, and logout removes them.
TEST(DISABLED_SignInSessionChild, SessionLivesInTheSecretServiceOnly)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("settings.json")));
    // Reaches the keyring through the environment of the child process, which the parent test
    // below supplies; that is why this test is disabled in a plain run.
    const KeychainHelper keychain(std::make_shared<SecretServiceKeychainBackend>());
    AnalyticsService analytics;
    NotificationCenter notifications;
    SignInProviderFake provider;
    defaults.set(SignInConfiguration::apiBaseKey, provider.server.url().toString());
    defaults.set(SignInConfiguration::clientIdKey, QStringLiteral("client_01TEST"));
    defaults.set(SignInConfiguration::redirectURIKey, QStringLiteral("https://example.test/welcome"));
    const QString access = SignInProviderFake::token(std::nullopt, QStringLiteral("session-x"), "secret-access");
    provider.server.enqueue(SignInProviderFake::tokens(access, QStringLiteral("secret-refresh-7f3a")));
    QList<QUrl> opened;
    {
        // The first run; it ends with this block, so the restore below cannot draw on its memory.
        WorkOSAuthService service(defaults, keychain, analytics, [&opened](const QUrl &url) { opened.append(url); },
                                  notifications);
        service.login(false, QStringLiteral("account_pane"));
        ASSERT_EQ(opened.size(), 1);
        notifications.post(AppNotification::workOSAuthCallback,
                           {{"code", "c"}, {"state", QUrlQuery(opened.first()).queryItemValue("state")}});
        ASSERT_TRUE(waitUntil([&] { return service.currentUser().has_value() || service.authError().has_value(); }, 20000));
        ASSERT_TRUE(service.currentUser()) << service.authError().value_or(QString()).toStdString();
    }
    QFile settings(defaults.filePath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray stored = settings.readAll();
    EXPECT_FALSE(stored.contains("secret-refresh-7f3a"));
    EXPECT_FALSE(stored.contains(access.toUtf8()));
    // Proves that the record was written to the file, without which the two absence checks above
    // would pass on an empty file too.
    EXPECT_TRUE(stored.contains("ada@example.test"));

    WorkOSAuthService nextRun(defaults, keychain, analytics, {}, notifications);
    ASSERT_TRUE(nextRun.currentUser());
    EXPECT_EQ(keychain.get(WorkOSAuthService::refreshTokenAccount), QStringLiteral("secret-refresh-7f3a"));
    nextRun.logout();
    EXPECT_TRUE(keychain.read(WorkOSAuthService::accessTokenAccount).isAbsent());
    EXPECT_TRUE(keychain.read(WorkOSAuthService::refreshTokenAccount).isAbsent());
}

TEST(SignInSessionOnSecretService, SessionLivesInTheSecretServiceOnly)
{
    PrivateKeyring keyring;
    TAVO_START_PRIVATE_KEYRING(keyring);
    // Runs the disabled test by its full name in a new process and takes back its result, with the
    // output as the message on failure.
    const ChildRun run = runChildTest(QStringLiteral("DISABLED_SignInSessionChild.SessionLivesInTheSecretServiceOnly"),
                                      keyring.environment);
    EXPECT_TRUE(run.passed) << run.output.toStdString();
}
