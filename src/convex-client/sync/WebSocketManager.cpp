/*
 * Keeps one WebSocket to the sync endpoint going through connect, failure, back-off and reconnect.
 * m_phase drives everything: handlers, the silence check and send() look at it first and do
 * nothing in a phase that is not theirs. Connection errors end in fail(), which drops the socket,
 * picks the next delay and then waits. The owner's reconnect() call starts the sleep, and the end
 * of the sleep leads back to connectNow(). Incoming text is parsed, decoded and handed to
 * onMessage.
 */
#include "convex-client/sync/WebSocketManager.h"

#include "convex-client/ConvexLogging.h"
#include "convex-client/value/DebugText.h"
#include "convex-client/value/JsonReading.h"

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUuid>
#include <QWebSocket>

namespace convex {

namespace {

// A close frame's reason is at most 123 bytes; longer ones would be cut inside a character.
constexpr std::size_t maxCloseFrameReason = 123;
// The reason the next Connect reports; a conversion error can quote a whole received value.
constexpr std::size_t maxLastCloseReason = 1000;

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// Milliseconds with three decimals, for the log: 0 seconds and 100000000 nanoseconds give
// "100.000ms".
std::string durationText(const ReconnectBackoff::Duration &delay)
{
    const double seconds = double(delay.seconds) + double(delay.nanoseconds) / 1e9;
    return QString::number(seconds * 1000.0, 'f', 3).toStdString() + "ms";
}

// Accepts tab and every byte from 32 up except 127, so UTF-8 text passes while CR, LF and NUL do
// not. A line break in the client id would otherwise end the header early. An empty text is valid.
bool isValidHeaderValue(const std::string &text)
{
    for (const char c : text) {
        // Plain char may be signed; without the cast a byte such as 0xC3 would compare as negative
        // and be refused.
        const auto byte = static_cast<unsigned char>(c);
        if (!(byte == 9 || (byte >= 32 && byte != 127)))
            return false;
    }
    return true;
}

// Stricter than isValidHeaderValue: bytes above 126 are refused too.
bool isVisibleAscii(const QByteArray &text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!(byte == 9 || (byte >= 32 && byte <= 126)))
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> deprecationMessage(const QList<std::pair<QByteArray, QByteArray>> &headers)
{
    const auto first = [&headers](const char *name) -> std::optional<QByteArray> {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return std::nullopt;
    };
    const auto state = first("x-convex-deprecation-state");
    const auto message = first("x-convex-deprecation-message");
    if (!state || !message || !isVisibleAscii(*state) || !isVisibleAscii(*message))
        return std::nullopt;
    return state->toStdString() + ": " + message->toStdString();
}

// m_backoff is built from m_options, not from the moved-from parameter, so m_options must stay
// declared before m_backoff in the class.
WebSocketManager::WebSocketManager(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_backoff(ReconnectBackoff::Duration::of(m_options.timings.backoffInitial),
                ReconnectBackoff::Duration::of(m_options.timings.backoffMax))
    , m_ticker(new QTimer(this))
    , m_connectLimit(new QTimer(this))
    , m_sleep(new QTimer(this))
{
    m_ticker->setInterval(m_options.timings.tick);
    connect(m_ticker, &QTimer::timeout, this, &WebSocketManager::checkSilence);
    m_connectLimit->setSingleShot(true);
    m_connectLimit->setInterval(m_options.timings.connectLimit);
    // Covers a handshake that hangs without an error. handleConnected() and dropSocket() stop this
    // timer, so it cannot end a connection that is already up.
    connect(m_connectLimit, &QTimer::timeout, this, [this] {
        fail("Connection to " + m_options.url.toString().toStdString() + " failed: no connection within "
             + std::to_string(m_options.timings.connectLimit.count()) + " ms");
    });
    m_sleep->setSingleShot(true);
    connect(m_sleep, &QTimer::timeout, this, [this] {
        qCDebug(lcConvexWebSocket) << "Reconnecting";
        connectNow();
    });
}

WebSocketManager::~WebSocketManager()
{
    stop();
}

void WebSocketManager::start()
{
    // The ticker runs on across reconnects; checkSilence() ignores ticks outside the connected
    // phase.
    m_ticker->start();
    // Reported before connectNow(), which can fail at once and then makes its own report.
    report(WebSocketState::connecting);
    connectNow();
}

void WebSocketManager::stop()
{
    // Set first, so that fail() and the handlers return early from here on.
    m_phase = Phase::stopped;
    m_ticker->stop();
    m_connectLimit->stop();
    m_sleep->stop();
    dropSocket({});
}

void WebSocketManager::report(WebSocketState state)
{
    if (onStateChange)
        onStateChange(state);
}

void WebSocketManager::connectNow()
{
    const std::string verb = m_connectionCount == 0 ? "connect" : "reconnect";
    const std::string url = m_options.url.toString().toStdString();
    qCDebug(lcConvexWebSocket).noquote() << qs("trying to " + verb + " to " + url);
    // Must come before the checks below: fail() ignores calls outside the connecting and connected
    // phases, and no retry would follow.
    m_phase = Phase::connecting;
    m_serverClosed = false;
    if (!m_options.url.isValid() || (m_options.url.scheme() != "ws" && m_options.url.scheme() != "wss")) {
        fail("Bad WS Url", m_options.url.errorString().toStdString());
        return;
    }
    if (!isValidHeaderValue(m_options.clientId)) {
        fail("Bad client id");
        return;
    }
    QNetworkRequest request(m_options.url);
    request.setRawHeader("Convex-Client", QByteArray::fromStdString(m_options.clientId));
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // setCaCertificates() replaces the whole list, so the system's roots are put in before the
    // additional ones.
    QList<QSslCertificate> roots = QSslConfiguration::systemCaCertificates();
    roots += m_options.additionalCaCertificates;
    tls.setCaCertificates(roots);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->setSslConfiguration(tls);
    m_socket = socket;
    connect(socket, &QWebSocket::connected, this, &WebSocketManager::handleConnected);
    connect(socket, &QWebSocket::textMessageReceived, this, &WebSocketManager::handleText);
    // Binary data is dropped, but it still counts as a sign of life for the silence check.
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &data) {
        m_lastReceived.start();
        qCDebug(lcConvexWebSocket).noquote() << "received unknown message Binary(" + QString::number(data.size()) + " bytes)";
    });
    // dropSocket() disconnects the signals before it closes, so a close from this side never sets
    // the flag.
    connect(socket, &QWebSocket::aboutToClose, this, [this] { m_serverClosed = true; });
    connect(socket, &QWebSocket::disconnected, this, &WebSocketManager::handleDisconnected);
    // Only failures to connect are handled here; once connected, handleDisconnected() chooses the
    // reason.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket](QAbstractSocket::SocketError) {
        if (m_phase == Phase::connecting && socket == m_socket)
            fail("Connection to " + m_options.url.toString().toStdString() + " failed: " + socket->errorString().toStdString());
    });
    m_connectLimit->start();
    socket->open(request);
}

void WebSocketManager::handleConnected()
{
    if (m_phase != Phase::connecting)
        return;
    m_connectLimit->stop();
    m_lastReceived.start();
    // Each connection gets a new session id. The count, the last close reason and the timestamp
    // carry over from earlier connections.
    const Connect connect{QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(), m_connectionCount,
                          std::string(truncateUtf8(m_lastCloseReason, maxLastCloseReason)), m_maxObservedTimestamp, 0};
    const auto json = clientMessageToJson(connect);
    if (!json.ok()) {
        fail("JSONSerializationErrorOnConnect", json.error());
        return;
    }
    if (m_socket->sendTextMessage(qs(compactJSON(json.value()))) <= 0) {
        fail("WebsocketClosedOnSend");
        return;
    }
    const std::string verb = m_connectionCount == 0 ? "connect" : "reconnect";
    qCDebug(lcConvexWebSocket).noquote() << qs("completed websocket " + verb + " to " + m_options.url.toString().toStdString());
    // Set only after Connect is written: until then send() returns false, which keeps Connect the
    // first message. Set before the callbacks, so onConnected can already send.
    m_phase = Phase::connected;
    report(WebSocketState::connected);
    if (onConnected)
        onConnected();
}

void WebSocketManager::handleText(const QString &text)
{
    if (m_phase != Phase::connected)
        return;
    // Restarted before decoding, so any text counts as activity whatever it holds.
    m_lastReceived.start();
    // Kept in a named variable because the string_view only points into its bytes.
    const QByteArray utf8 = text.toUtf8();
    auto json = readJsonText(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    if (!json.ok()) {
        fail("JsonDeserializeError", json.error());
        return;
    }
    auto message = serverMessageFromJson(std::move(json).value());
    if (!message.ok()) {
        fail(message.error());
        return;
    }
    if (lcConvexWebSocket().isDebugEnabled())
        qCDebug(lcConvexWebSocket).noquote() << qs("received message " + debugText(message.value()));
    if (onMessage)
        onMessage(std::move(message).value());
    // A message that reached the client shows the server works; the next failure starts over.
    m_backoff.reset();
}

void WebSocketManager::handleDisconnected()
{
    if (m_phase != Phase::connected && m_phase != Phase::connecting)
        return;
    if (m_phase == Phase::connecting) {
        fail("Connection to " + m_options.url.toString().toStdString() + " failed: " + m_socket->errorString().toStdString());
        return;
    }
    // Qt reads a close frame without data like one with code 1000 and no reason; a dropped TCP
    // connection also reads as 1000, but without the close handshake.
    if (!m_serverClosed) {
        // The socket's error text goes in as the cause, which is logged only; the next Connect
        // reports the bare reason.
        fail("WebsocketConnectionError", m_socket->errorString().toStdString());
        return;
    }
    const std::string reason = m_socket->closeReason().toStdString();
    qCDebug(lcConvexWebSocket).noquote() << "Close frame CloseFrame { code:" << int(m_socket->closeCode())
                                          << ", reason:" << qs(debugQuoted(reason)) << "}";
    fail(reason);
}

// Runs once per tick, so silence is noticed up to a tick late. With 5000 and 30000 ms, if the last
// data came 1 s after a tick, the check at about 29 s passes and the one at about 34 s fails the
// connection.
void WebSocketManager::checkSilence()
{
    if (m_phase == Phase::connected && m_lastReceived.isValid()
        && m_lastReceived.elapsed() > m_options.timings.silence.count())
        fail("InactiveServer");
}

// Nothing is queued: a message refused here is not sent after the next connect.
bool WebSocketManager::send(const ClientMessage &message)
{
    if (m_phase != Phase::connected)
        return false;
    if (lcConvexWebSocket().isDebugEnabled())
        qCDebug(lcConvexWebSocket).noquote() << qs("Sending " + debugText(message));
    const auto json = clientMessageToJson(message);
    if (!json.ok()) {
        fail("JsonSerializeError", json.error());
        return false;
    }
    if (m_socket->sendTextMessage(qs(compactJSON(json.value()))) <= 0) {
        fail("WebsocketClosedOnSend");
        return false;
    }
    return true;
}

void WebSocketManager::reconnect(const ReconnectRequest &request)
{
    switch (m_phase) {
    // m_delay was chosen in fail(). The cast drops fractions of a millisecond, so 100.7 ms sleeps
    // for 100 ms.
    case Phase::awaitingAcknowledgement:
        m_maxObservedTimestamp = request.maxObservedTimestamp;
        qCDebug(lcConvexWebSocket).noquote()
            << qs("Base client acknowledged reconnect. Sleeping " + durationText(m_delay) + " and reconnecting");
        m_phase = Phase::backingOff;
        m_sleep->start(std::chrono::duration_cast<std::chrono::milliseconds>(m_delay.toChrono()));
        return;
    case Phase::connecting:
    case Phase::connected:
        qCDebug(lcConvexWebSocket).noquote() << qs("Reconnecting websocket due to " + request.reason);
        dropSocket(request.reason);
        report(WebSocketState::connecting);
        m_lastCloseReason = request.reason;
        m_maxObservedTimestamp = request.maxObservedTimestamp;
        connectNow();
        return;
    // The running sleep is neither restarted nor shortened; the next Connect carries the newer
    // timestamp.
    case Phase::backingOff:
        m_maxObservedTimestamp = request.maxObservedTimestamp;
        return;
    case Phase::idle:
    case Phase::stopped: return;
    }
}

void WebSocketManager::dropSocket(const std::string &reason)
{
    m_connectLimit->stop();
    if (!m_socket)
        return;
    QWebSocket *socket = m_socket;
    m_socket = nullptr;
    // Signals are cut and m_socket cleared before closing, since close() or abort() may emit
    // disconnected at once and handleDisconnected() would then take it for a new failure.
    socket->disconnect(this);
    if (socket->state() == QAbstractSocket::ConnectedState)
        socket->close(QWebSocketProtocol::CloseCodeNormal, qs(std::string(truncateUtf8(reason, maxCloseFrameReason))));
    else
        socket->abort();
    // Deferred because this can run inside a signal of the same socket, for example from
    // handleText() through fail().
    socket->deleteLater();
}

// Acts once per connection: the phase changes below, so later errors from the same attempt return
// here. The reason goes into the close frame, the log and the next Connect, the cause only into
// the log.
void WebSocketManager::fail(const std::string &reason, const std::string &cause)
{
    if (m_phase != Phase::connecting && m_phase != Phase::connected)
        return;
    dropSocket(reason);
    ++m_connectionCount;
    m_lastCloseReason = reason;
    m_delay = m_backoff.nextDelay(m_options.random);
    const std::string withCause = cause.empty() ? reason : reason + ": " + cause;
    qCCritical(lcConvexWebSocket).noquote()
        << qs("Convex WebSocketWorker failed: " + withCause + ". Backing off for " + durationText(m_delay) + " and retrying.");
    // Set before the callbacks, so that onConnectionFailed may call reconnect() directly and have
    // it taken as the acknowledgement. No timer runs the retry until that call comes.
    m_phase = Phase::awaitingAcknowledgement;
    report(WebSocketState::connecting);
    qCDebug(lcConvexWebSocket) << "Waiting for base client to acknowledge reconnect";
    if (onConnectionFailed)
        onConnectionFailed();
}

} // namespace convex
