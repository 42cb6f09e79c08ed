/*
 * Signs the user in through the browser with OAuth and PKCE, keeps the token pair in the keychain
 * and the user record in the settings, and sends requests with a bearer token. A login leaves a
 * verifier and a state behind; the callback notification must bring that state back before its
 * code is exchanged for tokens. Authorized requests first see to a fresh token, and callers that
 * need a refresh at the same time share one. Coroutines hold the service through a QPointer and
 * test it after each await, since it can be destroyed meanwhile.
 */
#include "services/account/WorkOSAuthService.h"

#include "model/AppNotification.h"
#include "model/CodingError.h"
#include "platform/KeychainHelper.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "services/AnalyticsService.h"
#include "services/account/PKCE.h"
#include "services/account/AccountHttp.h"

#include <QLoggingCategory>
#include <QPromise>
#include <QStringDecoder>

#include <qcoro/qcorofuture.h>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSignIn, "tavo.account.signin", QtInfoMsg)

namespace {

using Json = nlohmann::ordered_json;

QString utf8OrNoBody(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder works when its result is converted to a QString, so the error test has to come
    // after this line. Only invalid UTF-8 gives "no body"; an empty body gives an empty text.
    const QString text = decoder(body);
    return decoder.hasError() ? QStringLiteral("no body") : text;
}

// For log lines: it names the fields of an answer without their values, so tokens are not written
// out. The argument must be an object, because key() throws on other JSON types; both callers see
// to that first.
QString sortedKeys(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    std::sort(keys.begin(), keys.end());
    return keys.join(QLatin1Char(','));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QNetworkRequest formRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    return request;
}

// The answer's JSON; an error text when it is not JSON at all.
std::optional<Json> parseAnswer(const QByteArray &body, QString *error)
{
    // With exceptions turned off, a syntax error gives a discarded value. Valid JSON that is not
    // an object, such as null or 5, passes here, so callers test the type themselves.
    Json json = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (json.is_discarded()) {
        *error = QObject::tr("The sign-in provider's answer could not be read: it is not valid JSON.");
        return std::nullopt;
    }
    return json;
}

} // namespace

// The parameter has been moved from by the time m_what is built, so that text comes from the
// member. This needs m_description to be declared before m_what in the class.
AuthorizedRequestError::AuthorizedRequestError(Kind kind, QString description)
    : m_kind(kind), m_description(std::move(description)), m_what(m_description.toUtf8())
{
}

WorkOSAuthService::WorkOSAuthService(UserDefaults &defaults, const KeychainHelper &keychain,
                                     AnalyticsService &analytics, URLOpener openURL,
                                     NotificationCenter &notifications, QObject *parent)
    : QObject(parent),
      m_defaults(defaults),
      m_keychain(keychain),
      m_analytics(analytics),
      m_openURL(std::move(openURL)),
      m_now([] { return QDateTime::currentDateTimeUtc(); })
{
    // The session is restored before the callback is observed, so a sign-in answer meets a service
    // that already knows its user.
    restoreSession();
    notifications.observe(this, AppNotification::workOSAuthCallback,
                          [this](const QVariantMap &userInfo) { handleAuthCallback(userInfo); });
}

WorkOSAuthService::~WorkOSAuthService() = default;

SignInConfiguration WorkOSAuthService::configuration() const
{
    return SignInConfiguration::read(m_defaults);
}

bool WorkOSAuthService::isConfigured() const
{
    return configuration().isConfigured();
}

QString WorkOSAuthService::notConfiguredMessage()
{
    return tr("Sign-in is not configured: set the sign-in provider's address (https), client ID and redirect "
              "address in the settings.");
}

void WorkOSAuthService::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit changed();
}

void WorkOSAuthService::setAuthError(const std::optional<QString> &error)
{
    if (m_authError == error)
        return;
    m_authError = error;
    emit changed();
}

// Unlike the two setters above, this one signals on every call, even when the user stays the same.
void WorkOSAuthService::setCurrentUser(const std::optional<WorkOSUser> &user)
{
    m_currentUser = user;
    emit changed();
}

// A user counts as signed in only with a readable record and both tokens present. Expiry is not
// looked at here; a stale token is dealt with at the first authorized request. The member is set
// directly, without the changed signal.
void WorkOSAuthService::restoreSession()
{
    const std::optional<Json> stored = m_defaults.value(currentUserKey);
    if (!stored)
        return;
    std::optional<WorkOSUser> user;
    try {
        user = WorkOSUser::fromJson(*stored);
    } catch (const DecodingError &) {
        return; // the record stays; the user is signed out
    }
    if (m_keychain.exists(accessTokenAccount) && m_keychain.exists(refreshTokenAccount))
        m_currentUser = user;
}

// Keeps the rule that the keychain holds both tokens or neither. When either write fails both
// entries are deleted, including a pair from before, and the failure handling of a refresh relies
// on that to decide on signing out.
bool WorkOSAuthService::storeSession(const QString &accessToken, const QString &refreshToken)
{
    // Both writes are tried before either result is judged, so the log can say which one failed.
    const bool accessStored = bool(m_keychain.set(accessToken, accessTokenAccount));
    const bool refreshStored = bool(m_keychain.set(refreshToken, refreshTokenAccount));
    if (accessStored && refreshStored)
        return true;
    qCWarning(lcSignIn).noquote() << "[WorkOS] Failed to store session tokens accessStored=" + boolText(accessStored)
            + " refreshStored=" + boolText(refreshStored);
    m_keychain.remove(accessTokenAccount);
    m_keychain.remove(refreshTokenAccount);
    return false;
}

void WorkOSAuthService::persistCurrentUser(const WorkOSUser &user)
{
    m_defaults.set(currentUserKey, user.toJson());
}

// Starts a sign-in that finishes later in handleAuthCallback(). Mode and source are kept in
// members because the analytics events after the callback need them. A second login replaces
// verifier and state, so an answer to the earlier page no longer matches.
void WorkOSAuthService::login(bool signUp, const QString &source)
{
    setLoading(true);
    setAuthError(std::nullopt);
    m_pendingAuthMode = signUp ? QStringLiteral("sign_up") : QStringLiteral("log_in");
    m_pendingAuthSource = source;
    m_analytics.trackLoginStarted(m_pendingAuthMode, m_pendingAuthSource);
    const SignInConfiguration settings = configuration();
    if (!settings.isConfigured()) {
        // Nothing is opened or sent without a complete, safe configuration.
        m_pendingAuthState.clear();
        setLoading(false);
        setAuthError(notConfiguredMessage());
        m_analytics.trackLoginFailed(QStringLiteral("invalid_authorization_url"), m_pendingAuthMode, m_pendingAuthSource);
        return;
    }
    // The verifier stays in this process and only its challenge goes into the URL. The provider
    // can then check that whoever redeems the code also started the sign-in.
    m_codeVerifier = PKCE::generateSignInCodeVerifier();
    const QString challenge = PKCE::codeChallenge(m_codeVerifier);
    m_pendingAuthState = PKCE::generateSignInState();

    QUrl url = settings.endpoint(QStringLiteral("user_management/authorize"));
    // S256 names the SHA-256 form of the challenge. In OpenID Connect, prompt "login" and max_age
    // 0 ask for a fresh authentication instead of reusing a session the browser still has.
    QList<std::pair<QString, QString>> items = {
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("client_id"), settings.clientId},
        {QStringLiteral("redirect_uri"), settings.redirectURI},
        {QStringLiteral("code_challenge"), challenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("provider"), QStringLiteral("authkit")},
        {QStringLiteral("state"), m_pendingAuthState},
        {QStringLiteral("prompt"), QStringLiteral("login")},
        {QStringLiteral("max_age"), QStringLiteral("0")},
    };
    if (signUp)
        items.append({QStringLiteral("screen_hint"), QStringLiteral("sign-up")});
    url.setQuery(QString::fromLatin1(account_http::formEncodedBody(items)), QUrl::StrictMode);
    // The address without its query: the state stays out of the log.
    qCInfo(lcSignIn).noquote() << "[Auth] opening login URL signUp=" + boolText(signUp)
            + " url=" + url.toString(QUrl::RemoveQuery);
    if (m_openURL)
        m_openURL(url);
    // Loading ends once the page has been handed over, because the user may never come back from
    // it. exchangeCode() turns it on again when the callback arrives.
    setLoading(false);
}

// Callbacks without a text code or with a state other than the pending one are dropped silently. A
// wrong one does not clear the pending state, so the true answer can still arrive.
void WorkOSAuthService::handleAuthCallback(const QVariantMap &userInfo)
{
    const QVariant code = userInfo.value(QStringLiteral("code"));
    if (code.typeId() != QMetaType::QString)
        return;
    const QVariant state = userInfo.value(QStringLiteral("state"));
    // The test for an empty pending state matters: without it, a callback carrying an empty state
    // would match when no sign-in is under way.
    if (m_pendingAuthState.isEmpty() || state.typeId() != QMetaType::QString || state.toString() != m_pendingAuthState)
        return;
    // A state is accepted once.
    m_pendingAuthState.clear();
    // The task is not awaited; the coroutine runs on by itself and reports through the members and
    // the changed signal.
    exchangeCode(this, code.toString());
}

// Common end of a failed exchange: the error is for the user, the reason is a fixed code for
// analytics. Every failure after the request has been sent goes through here, so loading cannot
// stay on.
void WorkOSAuthService::failSignIn(const QString &error, const QString &reason)
{
    setAuthError(error);
    m_analytics.trackLoginFailed(reason, m_pendingAuthMode, m_pendingAuthSource);
    setLoading(false);
}

// Pointer and code are taken by value because the coroutine outlives the caller's arguments. Up to
// the first await the service is known to exist, as the callback handler passes itself.
QCoro::Task<void> WorkOSAuthService::exchangeCode(QPointer<WorkOSAuthService> self, QString code)
{
    self->setLoading(true);
    self->setAuthError(std::nullopt);
    const SignInConfiguration settings = self->configuration();
    if (!settings.isConfigured()) {
        self->setLoading(false);
        co_return;
    }
    // OAuth requires the redirect address to equal the one in the authorize request, and the
    // verifier must be the one behind the challenge sent there.
    const QByteArray body = account_http::formEncodedBody({
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("code"), code},
        {QStringLiteral("redirect_uri"), settings.redirectURI},
        {QStringLiteral("client_id"), settings.clientId},
        {QStringLiteral("code_verifier"), self->m_codeVerifier},
    });
    auto call = account_http::send(self->m_network, formRequest(settings.endpoint(QStringLiteral("user_management/authenticate"))),
                                   "POST", body);
    const account_http::Reply reply = co_await std::move(call);
    if (!self)
        co_return;
    self->m_codeVerifier.clear();
    if (!reply.answered()) {
        self->failSignIn(reply.transportError, QStringLiteral("request_error"));
        co_return;
    }
    if (reply.status != 200) {
        qCWarning(lcSignIn).noquote() << QStringLiteral("[WorkOS] Token exchange failed: HTTP %1 — %2")
                                             .arg(reply.status)
                                             .arg(utf8OrNoBody(reply.body));
        // The user sees only the status, while analytics gets a reason made from it, such as
        // "http_403".
        self->failSignIn(tr("Authentication failed (HTTP %1)").arg(reply.status),
                         QStringLiteral("http_%1").arg(reply.status));
        co_return;
    }
    QString parseError;
    std::optional<Json> answer = parseAnswer(reply.body, &parseError);
    if (!answer) {
        self->failSignIn(parseError, QStringLiteral("request_error"));
        co_return;
    }
    // An array, number or null is treated as an object without fields and so ends as a missing
    // access token below.
    if (!answer->is_object())
        answer = Json::object();
    const std::optional<QString> accessToken = tokenValue(QStringLiteral("access_token"), *answer);
    if (!accessToken) {
        self->failSignIn(tr("No access token received"), QStringLiteral("missing_access_token"));
        co_return;
    }
    const std::optional<QString> refreshToken = tokenValue(QStringLiteral("refresh_token"), *answer);
    if (!refreshToken) {
        qCWarning(lcSignIn).noquote() << "[WorkOS] Token exchange response missing refresh token keys="
                + sortedKeys(*answer);
        self->failSignIn(tr("No refresh token received"), QStringLiteral("missing_refresh_token"));
        co_return;
    }
    // The user comes first: an answer without a usable user stores no tokens.
    WorkOSUser user;
    const auto userField = answer->find("user");
    if (userField == answer->end()) {
        self->failSignIn(tr("No user record received"), QStringLiteral("request_error"));
        co_return;
    }
    try {
        user = WorkOSUser::fromJson(*userField);
    } catch (const DecodingError &error) {
        self->failSignIn(error.description(), QStringLiteral("request_error"));
        co_return;
    }
    // Tokens are stored before the user is published, so a listener on changed() that sends a
    // request at once finds them in the keychain.
    if (!self->storeSession(*accessToken, *refreshToken)) {
        self->failSignIn(tr("Couldn't save authentication session"), QStringLiteral("keychain_store_failed"));
        co_return;
    }
    self->setCurrentUser(user);
    self->persistCurrentUser(user);
    self->m_analytics.identifyUser(user, QStringLiteral("auth_callback"));
    self->m_analytics.trackLoginCompleted(self->m_pendingAuthMode, self->m_pendingAuthSource);
    self->setLoading(false);
}

// Signs out locally first and then tries to end the session at the provider, whose answer is only
// logged. It works offline, and it also serves refresh failures that end the session.
void WorkOSAuthService::logout()
{
    qCInfo(lcSignIn).noquote() << "[Auth] logout() — clearing local session";
    m_analytics.trackLoggedOut();
    // Read before the removal below: the session id is inside this token, and the revoke request
    // needs the token as its bearer. After a failed keychain store there is none, so the revoke is
    // skipped.
    const std::optional<QString> accessToken = m_keychain.get(accessTokenAccount);
    m_keychain.remove(accessTokenAccount);
    m_keychain.remove(refreshTokenAccount);
    m_defaults.remove(currentUserKey);
    setCurrentUser(std::nullopt);
    setAuthError(std::nullopt);
    m_analytics.reset();
    m_analytics.startSession();
    const std::optional<QString> session = accessToken ? sessionID(*accessToken) : std::nullopt;
    if (!session) {
        qCInfo(lcSignIn).noquote() << "[Auth] logout: no session_id in JWT, skipping server-side revoke";
        return;
    }
    revokeSession(this, *session, *accessToken);
}

// Gets the access token as a value because its keychain entry is already gone. Without a complete
// configuration nothing is sent.
QCoro::Task<void> WorkOSAuthService::revokeSession(QPointer<WorkOSAuthService> self, QString sessionID,
                                                   QString accessToken)
{
    const SignInConfiguration settings = self->configuration();
    if (!settings.isConfigured())
        co_return;
    QUrl url = settings.endpoint(QStringLiteral("user_management/sessions/logout"));
    url.setQuery(QString::fromLatin1(account_http::formEncodedBody({{QStringLiteral("session_id"), sessionID}})),
                 QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    auto call = account_http::send(self->m_network, request, "GET");
    const account_http::Reply reply = co_await std::move(call);
    if (!self)
        co_return;
    if (!reply.answered()) {
        qCWarning(lcSignIn).noquote() << "[Auth] revoke session failed: " + reply.transportError;
        co_return;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString body = decoder(reply.body);
    if (decoder.hasError())
        body = QStringLiteral("<non-utf8>");
    qCInfo(lcSignIn).noquote() << QStringLiteral("[Auth] revoke session HTTP %1 — body=%2").arg(reply.status).arg(body);
}

// Sends the request with the stored token and, after a 401, refreshes and sends it once more. Any
// HTTP status is returned as an answer, so a 500 or a second 401 reaches the caller; exceptions
// are for missing tokens, failed refreshes and transport errors.
QCoro::Task<WorkOSAuthService::Answer> WorkOSAuthService::authorizedRequest(QNetworkRequest request, QByteArray verb,
                                                                            QByteArray body)
{
    QPointer<WorkOSAuthService> self(this);
    // The result is ignored on purpose: after a temporary refresh failure the old token is still
    // stored and may work, and a missing token is caught just below.
    co_await ensureValidAccessToken(false);
    if (!self)
        throw AuthorizedRequestError(AuthorizedRequestError::Kind::refreshFailed, tr("The sign-in service is gone."));
    std::optional<QString> token = m_keychain.get(accessTokenAccount);
    if (!token)
        throw AuthorizedRequestError(AuthorizedRequestError::Kind::missingAccessToken, tr("Not signed in."));
    request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    account_http::Reply reply = co_await account_http::send(m_network, request, verb, body);
    if (!self)
        throw AuthorizedRequestError(AuthorizedRequestError::Kind::refreshFailed, tr("The sign-in service is gone."));
    if (reply.answered() && reply.status == 401) {
        qCInfo(lcSignIn).noquote() << "[WorkOS] Access token rejected (401) — attempting refresh";
        const bool refreshed = co_await ensureValidAccessToken(true);
        if (!self)
            throw AuthorizedRequestError(AuthorizedRequestError::Kind::refreshFailed, tr("The sign-in service is gone."));
        // The refresh has replaced the stored token, so the copy from before the first attempt
        // must not be used again.
        token = m_keychain.get(accessTokenAccount);
        if (!refreshed || !token)
            throw AuthorizedRequestError(AuthorizedRequestError::Kind::refreshFailed,
                                         tr("The session has expired; sign in again."));
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        reply = co_await account_http::send(m_network, request, verb, body);
    }
    if (!reply.answered())
        throw AuthorizedRequestError(AuthorizedRequestError::Kind::transportFailed, reply.transportError);
    co_return Answer{reply.body, reply.status};
}

// Gives true when a usable access token is stored. A caller arriving during a refresh joins it
// whatever its forceRefresh says; otherwise true forces a refresh and false refreshes only near
// expiry.
QCoro::Task<bool> WorkOSAuthService::ensureValidAccessToken(bool forceRefresh)
{
    // No suspension until the refresh is stored: two callers can never start two refreshes.
    if (m_inFlightRefresh) {
        // A copy is awaited because runRefresh() resets the member while callers are still
        // waiting.
        QFuture<bool> flight = *m_inFlightRefresh;
        co_return co_await flight;
    }
    const std::optional<QString> token = m_keychain.get(accessTokenAccount);
    if (!token)
        co_return false;
    if (forceRefresh) {
        qCInfo(lcSignIn).noquote() << "[WorkOS] access token rejected — refreshing";
    } else {
        const std::optional<QDateTime> expiry = tokenExpiry(*token);
        // More than 60000 ms must remain: a token with 61 seconds left is used, one with exactly
        // 60 is refreshed. A token without a readable expiry is refreshed too.
        if (expiry && m_now().msecsTo(*expiry) > 60000)
            co_return true;
        qCInfo(lcSignIn).noquote() << "[WorkOS] access token expired/near-expiry — refreshing proactively";
    }
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> flight = promise->future();
    // Must be set before runRefresh(), which starts at once and, without a refresh token, finishes
    // within the call and resets the member. Set afterwards, a finished flight would stay there
    // and answer every later caller.
    m_inFlightRefresh = flight;
    runRefresh(this, promise);
    // No member is touched from here on, so waiting callers can resume even when the service has
    // been destroyed.
    co_return co_await flight;
}

// Finishes the promise on both paths, with the service alive or gone, since everyone who joined
// the flight waits on it.
QCoro::Task<void> WorkOSAuthService::runRefresh(QPointer<WorkOSAuthService> self,
                                                std::shared_ptr<QPromise<bool>> promise)
{
    bool refreshed = false;
    if (self) {
        const std::optional<RefreshFailure> failure = co_await refreshTokens(self);
        if (self) {
            refreshed = !failure;
            // The order counts: the failure is handled and the flight reset before the promise
            // finishes. Resumed callers then see the final session state, and a new call from them
            // starts its own refresh.
            if (failure)
                self->handleRefreshFailure(*failure);
            self->m_inFlightRefresh.reset();
        }
    }
    promise->addResult(refreshed);
    promise->finish();
}

// Returns nothing on success and a failure otherwise, without changing the session state itself;
// handleRefreshFailure() does that. A status of -1 means there was no HTTP answer.
QCoro::Task<std::optional<RefreshFailure>> WorkOSAuthService::refreshTokens(QPointer<WorkOSAuthService> self)
{
    using Kind = RefreshFailure::Kind;
    const std::optional<QString> refreshToken = self->m_keychain.get(refreshTokenAccount);
    if (!refreshToken)
        co_return RefreshFailure{Kind::noRefreshToken, -1, {}};
    const SignInConfiguration settings = self->configuration();
    if (!settings.isConfigured())
        co_return RefreshFailure{Kind::unusableResponse, -1, QStringLiteral("invalid authenticate URL")};
    const QByteArray body = account_http::formEncodedBody({
        {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
        {QStringLiteral("client_id"), settings.clientId},
        {QStringLiteral("refresh_token"), *refreshToken},
    });
    auto call = account_http::send(self->m_network, formRequest(settings.endpoint(QStringLiteral("user_management/authenticate"))),
                                   "POST", body);
    const account_http::Reply reply = co_await std::move(call);
    if (!self)
        co_return RefreshFailure{Kind::requestFailed, -1, tr("The sign-in service is gone.")};
    if (!reply.answered()) {
        qCWarning(lcSignIn).noquote() << "[WorkOS] Refresh request failed: " + reply.transportError;
        co_return RefreshFailure{Kind::requestFailed, -1, reply.transportError};
    }
    if (reply.status != 200) {
        // Only 400 and 401 count as the provider refusing the refresh token and lead to sign-out.
        // Any other status, such as 503, is taken as passing and keeps the session.
        if (reply.status == 400 || reply.status == 401)
            co_return RefreshFailure{Kind::rejected, reply.status, utf8OrNoBody(reply.body)};
        co_return RefreshFailure{Kind::temporaryFailure, reply.status, {}};
    }
    QString parseError;
    const std::optional<Json> answer = parseAnswer(reply.body, &parseError);
    if (!answer) {
        qCWarning(lcSignIn).noquote() << "[WorkOS] Refresh request failed: " + parseError;
        co_return RefreshFailure{Kind::requestFailed, 200, parseError};
    }
    if (!answer->is_object())
        co_return RefreshFailure{Kind::unusableResponse, 200, QStringLiteral("invalid_json")};
    const std::optional<QString> accessToken = tokenValue(QStringLiteral("access_token"), *answer);
    const std::optional<QString> newRefreshToken = tokenValue(QStringLiteral("refresh_token"), *answer);
    // Both tokens are required. Returning before storeSession() leaves the old pair untouched, so
    // a later attempt can still use it.
    if (!accessToken || !newRefreshToken)
        co_return RefreshFailure{Kind::unusableResponse, 200,
                                 QStringLiteral("missing_token_fields keys=") + sortedKeys(*answer)};
    if (!self->storeSession(*accessToken, *newRefreshToken))
        co_return RefreshFailure{Kind::unusableResponse, 200, QStringLiteral("keychain_store_failed")};
    qCInfo(lcSignIn).noquote() << "[WorkOS] Access token refreshed";
    co_return std::nullopt;
}

// Decides whether a failed refresh ends the session. It ends when the refresh token was refused or
// is missing, or when the new pair could not be stored; in the other cases the tokens stay for
// another try.
void WorkOSAuthService::handleRefreshFailure(const RefreshFailure &failure)
{
    using Kind = RefreshFailure::Kind;
    switch (failure.kind) {
    case Kind::temporaryFailure:
        qCWarning(lcSignIn).noquote()
            << QStringLiteral("[WorkOS] Refresh temporarily failed: HTTP %1 — keeping local session").arg(failure.status);
        return;
    case Kind::rejected:
        qCWarning(lcSignIn).noquote()
            << QStringLiteral("[WorkOS] Refresh rejected: HTTP %1 — %2 — logging out").arg(failure.status).arg(failure.detail);
        logout();
        return;
    case Kind::unusableResponse:
        // The text must stay the same as the detail set in refreshTokens(), as it alone separates
        // this case from other unusable answers.
        if (failure.detail == QLatin1String("keychain_store_failed")) {
            // The failed store deleted both tokens: nothing is left to keep the session with.
            qCWarning(lcSignIn).noquote() << QStringLiteral(
                "[WorkOS] Refresh returned unusable response: HTTP %1 — keychain_store_failed — logging out").arg(failure.status);
            logout();
            return;
        }
        qCWarning(lcSignIn).noquote()
            << QStringLiteral("[WorkOS] Refresh returned unusable response: HTTP %1 — %2 — keeping local session")
                   .arg(failure.status)
                   .arg(failure.detail);
        return;
    case Kind::requestFailed:
        qCWarning(lcSignIn).noquote()
            << QStringLiteral("[WorkOS] Refresh request failed: %1 — keeping local session").arg(failure.detail);
        return;
    case Kind::noRefreshToken:
        qCWarning(lcSignIn).noquote() << "[WorkOS] No refresh token available — logging out";
        logout();
        return;
    }
}

// Takes the middle part of "header.payload.signature" and returns its claims, or nothing when a
// part is missing, the base64 is invalid or the content is not an object.
std::optional<nlohmann::ordered_json> WorkOSAuthService::decodeJWTPayload(const QString &token)
{
    const QStringList pieces = token.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (pieces.size() < 2)
        return std::nullopt;
    QString payload = pieces.at(1);
    // JWTs use the URL alphabet of base64, while the decoder is called for the standard one, so
    // "-" and "_" are mapped back.
    payload.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    // JWTs leave out the padding, so it is restored up to a multiple of four: a payload of 10
    // characters gets two "=".
    while (payload.size() % 4 != 0)
        payload.append(QLatin1Char('='));
    for (const QChar c : payload) {
        if (c.unicode() >= 0x80)
            return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QByteArray &bytes = *decoded;
    Json json = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    // A discarded parse result is not an object either, so this test also covers invalid JSON.
    if (!json.is_object())
        return std::nullopt;
    return json;
}

std::optional<QDateTime> WorkOSAuthService::tokenExpiry(const QString &token)
{
    const std::optional<Json> payload = decodeJWTPayload(token);
    if (!payload)
        return std::nullopt;
    const auto exp = payload->find("exp");
    if (exp == payload->end() || !exp->is_number())
        return std::nullopt;
    // The claim counts seconds since 1970 and may have a fraction: 1700000000.5 becomes
    // 1700000000500 milliseconds.
    return QDateTime::fromMSecsSinceEpoch(qint64(exp->get<double>() * 1000.0), Qt::UTC);
}

// The session id is the token's "sid" claim. Without it logout() stays local.
std::optional<QString> WorkOSAuthService::sessionID(const QString &token)
{
    const std::optional<Json> payload = decodeJWTPayload(token);
    if (!payload)
        return std::nullopt;
    const auto sid = payload->find("sid");
    if (sid == payload->end() || !sid->is_string())
        return std::nullopt;
    return QString::fromStdString(sid->get<std::string>());
}

// Looks for the snake_case name first and then for its camelCase form, so "access_token" is also
// found as "accessToken". A value that is not a string counts as absent and lets the second name
// be tried.
std::optional<QString> WorkOSAuthService::tokenValue(const QString &snakeName, const nlohmann::ordered_json &object)
{
    if (!object.is_object())
        return std::nullopt;
    auto textAt = [&object](const QString &name) -> std::optional<QString> {
        const auto it = object.find(name.toStdString());
        if (it == object.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    if (std::optional<QString> value = textAt(snakeName))
        return value;
    const QStringList parts = snakeName.split(QLatin1Char('_'));
    QString camel = parts.first();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        QString part = parts.at(i);
        // An empty part, as between two underscores in a row, has no first letter to raise and
        // adds nothing.
        if (!part.isEmpty())
            part[0] = part.at(0).toUpper();
        camel += part;
    }
    return textAt(camel);
}
