#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QWebSocketProtocol>

#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// A scripted Convex sync server on loopback, for tests of the sync client and of the Convex driver.
// Plain mode: a TCP front reads each upgrade request first and accepts it (handing the socket to a
// WebSocket server), refuses it with an HTTP status and body, or holds it without answering.
// Secure mode: a WebSocket server alone in TLS with the given certificate.
// Client frames are read with QJsonDocument (independently of the client's own codec); the server
// keeps, per connection, the query-set and identity versions the client announced and the version
// its last Transition ended at, with one timestamp counter across connections. Runs on the thread
// that creates it; tests drive it with waitUntil.
class ConvexSyncTestServer : public QObject {
    Q_OBJECT
public:
    enum class UpgradeAnswer { accept, refuse, stall };

    struct Connection {
        QPointer<QWebSocket> socket;
        QPointer<QTcpSocket> tcp; // the handed-over socket, plain mode only
        QNetworkRequest request;  // the client's upgrade request
        QList<QJsonObject> frames;
        qsizetype taken = 0;
        // Versions as the client announced them, and where the server's last Transition ended.
        quint32 querySetVersion = 0;
        quint32 identityVersion = 0;
        quint32 sentQuerySet = 0;
        quint32 sentIdentity = 0;
        quint64 sentTs = 0;
        bool closed = false;
        // The client's close frame as this side read it: Qt turns a reason that is not UTF-8 into 1007.
        QWebSocketProtocol::CloseCode closeCode = QWebSocketProtocol::CloseCodeNormal;
        QString closeReason;
    };

    explicit ConvexSyncTestServer(QObject *parent = nullptr);
    ~ConvexSyncTestServer() override;

    bool listen();
    bool listenSecure(const QSslCertificate &certificate, const QSslKey &key);
    // "http://127.0.0.1:<port>", or "https://localhost:<port>" in secure mode.
    QString deploymentUrl() const;

    // How later upgrade requests are answered (plain mode).
    // Called on the server's thread with each client frame as it arrives, after it is recorded: lets a
    // server on a thread of its own answer while the test's thread is blocked.
    std::function<void(const QJsonObject &frame)> onFrame;

    void answerUpgrades(UpgradeAnswer answer, int status = 0, QByteArray body = {});
    // Plain HTTP requests that are no upgrade (such as "/api/run_test_function"): status and JSON
    // body for the request's target and body. Without it they are held unanswered.
    std::function<std::pair<int, QByteArray>(const QByteArray &target, const QByteArray &body)> onHttpRequest;
    int upgradeRequestCount() const { return m_upgradeRequests; }

    qsizetype connectionCount() const { return m_connections.size(); }
    Connection &connection(qsizetype index) { return *m_connections[index]; }
    // The latest connection; while onFrame runs, the connection the frame came on, so that answers
    // go back where the question came from.
    Connection &current() { return m_answering ? *m_answering : *m_connections.back(); }
    // The waits' deadlines leave room for a busy machine, where each of the client's connections
    // takes seconds (it reads its TLS roots anew every time).
    static constexpr int defaultWaitMs = 20000;
    bool waitForConnections(qsizetype count, int timeoutMs = defaultWaitMs);
    // The next client frame of the current connection not yet taken, waiting for it.
    std::optional<QJsonObject> nextFrame(int timeoutMs = defaultWaitMs);
    // The next frame, which must be of that type; a test failure and an empty object otherwise.
    QJsonObject expectFrame(const char *type);
    // True when no further frame arrives within the time.
    bool noFrameWithin(int timeoutMs);
    bool waitForClose(int timeoutMs = defaultWaitMs);

    void sendText(const QString &text);
    void sendJson(const QJsonObject &message);
    // A Transition from where the last one ended to the versions the client announced, with the next timestamp.
    void sendTransition(const QJsonArray &modifications = {});
    void sendMutationResponse(quint32 requestId, const QJsonValue &result, bool success = true, bool withTimestamp = true,
                              std::optional<QJsonValue> errorData = std::nullopt);
    void sendActionResponse(quint32 requestId, const QJsonValue &result, bool success = true,
                            std::optional<QJsonValue> errorData = std::nullopt);
    void sendAuthError(const QString &error, std::optional<quint32> baseVersion);
    void sendFatalError(const QString &error);
    void sendPing();
    void closeWith(QWebSocketProtocol::CloseCode code, const QString &reason);
    void abortConnection();
    // A close frame with no payload, written on the TCP socket under the WebSocket.
    void writeBareCloseFrame();

    // Convex JSON pieces for scripts.
    static QJsonObject queryUpdated(quint32 queryId, const QJsonValue &value);
    // With data: the query threw an application error carrying it.
    static QJsonObject queryFailed(quint32 queryId, const QString &message, std::optional<QJsonValue> errorData = std::nullopt);
    static QString timestampText(quint64 ts);
    static QJsonObject integer(qint64 number);

private:
    void acceptTcp();
    void readUpgrade(QTcpSocket *socket);
    void adopt(QWebSocket *socket, QTcpSocket *tcp);
    void record(Connection &connection, const QString &text);
    QJsonObject stateVersion(quint32 querySet, quint32 identity, quint64 ts) const;

    std::unique_ptr<QTcpServer> m_front;
    std::unique_ptr<QWebSocketServer> m_webSockets;
    bool m_secure = false;
    UpgradeAnswer m_answer = UpgradeAnswer::accept;
    int m_refusalStatus = 0;
    QByteArray m_refusalBody;
    int m_upgradeRequests = 0;
    QList<QPointer<QTcpSocket>> m_handedOver; // accepted, in order, until the WebSocket server has them
    QList<QPointer<QTcpSocket>> m_stalled;
    QList<std::shared_ptr<Connection>> m_connections;
    quint64 m_ts = 0;
    Connection *m_answering = nullptr;
};
