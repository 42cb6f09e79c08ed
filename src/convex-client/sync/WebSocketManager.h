#pragma once

#include "convex-client/sync/ReconnectBackoff.h"
#include "convex-client/sync/SyncMessages.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

class QTimer;
class QWebSocket;

namespace convex {

// The clocks of the connection; tests shrink them to milliseconds.
struct SyncTimings {
    std::chrono::milliseconds tick{5000};          // how often a silent server is looked for
    std::chrono::milliseconds silence{30000};      // more than this without anything received ends the connection
    std::chrono::milliseconds connectLimit{20000}; // TCP, TLS and upgrade together
    std::chrono::nanoseconds backoffInitial{std::chrono::milliseconds(100)};
    std::chrono::nanoseconds backoffMax{std::chrono::seconds(15)};
};

enum class WebSocketState { connected, connecting };

struct ReconnectRequest {
    std::string reason;
    std::optional<Timestamp> maxObservedTimestamp;
};

// The first value of each of the two header names, when both are present and plain visible text:
// "<state>: <message>". Qt's WebSocket client does not expose the handshake's response headers.
std::optional<std::string> deprecationMessage(const QList<std::pair<QByteArray, QByteArray>> &headers);

// One WebSocket to the deployment's sync endpoint: connects, sends Connect first on every connection,
// writes client messages as text frames, hands decoded server messages on, notices a silent server
// and, after a failure, waits for the client to acknowledge before it backs off and connects again.
// Lives on the client's worker thread.
class WebSocketManager : public QObject {
    Q_OBJECT
public:
    struct Options {
        QUrl url;
        std::string clientId;
        SyncTimings timings;
        ReconnectBackoff::RandomSource random = ReconnectBackoff::threadRandom;
        // Appended to the system's roots; only tests with a throw-away CA set it.
        QList<QSslCertificate> additionalCaCertificates;
    };

    explicit WebSocketManager(Options options, QObject *parent = nullptr);
    ~WebSocketManager() override;

    std::function<void(ServerMessage)> onMessage;
    std::function<void()> onConnectionFailed;
    std::function<void()> onConnected;
    std::function<void(WebSocketState)> onStateChange;

    void start();
    // True once the Connect frame of the current connection has been written.
    bool isConnected() const { return m_phase == Phase::connected; }
    // Writes one message; false when it could not be (the connection then ends as a failure).
    bool send(const ClientMessage &message);
    // While connected: replace the connection at once. After a failure: the acknowledgement
    // that lets the back-off sleep start; only the timestamp is taken.
    void reconnect(const ReconnectRequest &request);
    // Stops for good: the socket is dropped and nothing more is reported.
    void stop();

    std::uint32_t connectionCount() const { return m_connectionCount; }

private:
    enum class Phase { idle, connecting, connected, awaitingAcknowledgement, backingOff, stopped };

    void connectNow();
    void handleConnected();
    void handleText(const QString &text);
    void handleDisconnected();
    void checkSilence();
    void fail(const std::string &reason, const std::string &cause = {});
    void dropSocket(const std::string &reason);
    void report(WebSocketState state);

    Options m_options;
    ReconnectBackoff m_backoff;
    Phase m_phase = Phase::idle;
    QPointer<QWebSocket> m_socket;
    QTimer *m_ticker = nullptr;
    QTimer *m_connectLimit = nullptr;
    QTimer *m_sleep = nullptr;
    QElapsedTimer m_lastReceived;
    bool m_serverClosed = false;
    std::uint32_t m_connectionCount = 0;
    std::string m_lastCloseReason = "InitialConnect";
    std::optional<Timestamp> m_maxObservedTimestamp;
    ReconnectBackoff::Duration m_delay;
};

} // namespace convex
