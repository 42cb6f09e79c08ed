/*
 * Plays the server side of the Convex sync protocol on loopback. In plain mode a TCP front looks
 * at each request first, then answers it as HTTP or accepts, refuses or stalls the WebSocket
 * upgrade; in secure mode the WebSocket server listens itself. Each accepted socket gets a
 * connection record holding its received frames and version counters, and the transitions sent are
 * built from those counters. One of the two listen methods must run before the URL is read, and a
 * client must be connected before anything is sent.
 */
#include "support/ConvexSyncTestServer.h"

#include <gtest/gtest.h>

#include "support/WaitUntil.h"

#include <QJsonDocument>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtEndian>

ConvexSyncTestServer::ConvexSyncTestServer(QObject *parent) : QObject(parent) { }

ConvexSyncTestServer::~ConvexSyncTestServer()
{
    // Aborting here lets the disconnect handlers run while the records they write to still exist.
    for (const auto &connection : m_connections) {
        if (connection->socket)
            connection->socket->abort();
    }
    for (const auto &stalled : m_stalled) {
        if (stalled)
            stalled->abort();
    }
}

bool ConvexSyncTestServer::listen()
{
    m_webSockets = std::make_unique<QWebSocketServer>(QStringLiteral("convex-test"), QWebSocketServer::NonSecureMode);
    // Pairs each finished WebSocket with the oldest handed-over TCP socket, so the raw socket
    // stays reachable for writing bytes below the WebSocket layer.
    connect(m_webSockets.get(), &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_webSockets->nextPendingConnection())
            adopt(socket, m_handedOver.isEmpty() ? nullptr : m_handedOver.takeFirst().data());
    });
    m_front = std::make_unique<QTcpServer>();
    connect(m_front.get(), &QTcpServer::newConnection, this, &ConvexSyncTestServer::acceptTcp);
    // No port is given, so the system picks a free one.
    return m_front->listen(QHostAddress::LocalHost);
}

bool ConvexSyncTestServer::listenSecure(const QSslCertificate &certificate, const QSslKey &key)
{
    m_secure = true;
    m_webSockets = std::make_unique<QWebSocketServer>(QStringLiteral("convex-test"), QWebSocketServer::SecureMode);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(certificate);
    tls.setPrivateKey(key);
    // The server asks the client for no certificate.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_webSockets->setSslConfiguration(tls);
    // There is no TCP front here, so the scripted upgrade answers and the HTTP hook do not apply,
    // and the records have no raw socket.
    connect(m_webSockets.get(), &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = m_webSockets->nextPendingConnection())
            adopt(socket, nullptr);
    });
    return m_webSockets->listen(QHostAddress::LocalHost);
}

QString ConvexSyncTestServer::deploymentUrl() const
{
    // Uses the host name, so a client that verifies it needs a certificate that names localhost.
    if (m_secure)
        return QStringLiteral("https://localhost:%1").arg(m_webSockets->serverPort());
    return QStringLiteral("http://127.0.0.1:%1").arg(m_front->serverPort());
}

// Applies to upgrades read from now on; the status and body matter only for refusals.
void ConvexSyncTestServer::answerUpgrades(UpgradeAnswer answer, int status, QByteArray body)
{
    m_answer = answer;
    m_refusalStatus = status;
    m_refusalBody = std::move(body);
}

void ConvexSyncTestServer::acceptTcp()
{
    while (QTcpSocket *socket = m_front->nextPendingConnection()) {
        // Otherwise the socket would belong to m_front and be deleted with it.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readUpgrade(socket); });
    }
}

// Only peeks, so the WebSocket server still reads the whole request when it takes the socket.
void ConvexSyncTestServer::readUpgrade(QTcpSocket *socket)
{
    const QByteArray seen = socket->peek(socket->bytesAvailable());
    const qsizetype headerEnd = seen.indexOf("\r\n\r\n");
    // The header is incomplete; the next readyRead peeks again from the first byte.
    if (headerEnd < 0)
        return;
    // Lowered because header names ignore case. The target and body are taken from seen, where
    // case is kept.
    const QByteArray head = seen.left(headerEnd).toLower();
    if (!head.contains("upgrade: websocket")) {
        // A plain request: answered once its whole body is here.
        qsizetype length = 0;
        // The prefix has 15 characters and trimming removes the carriage return, so
        // "content-length: 12" gives 12. Without the header the length stays 0.
        for (const QByteArray &line : head.split('\n'))
            if (line.startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // The 4 is the blank line's "\r\n\r\n": with headerEnd 100 and a length of 12, the answer
        // waits for 116 bytes.
        if (seen.size() < headerEnd + 4 + length)
            return;
        // More data on this socket must not trigger a second answer.
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        // Without a hook the request is left open until the server is destroyed.
        if (!onHttpRequest) {
            m_stalled.append(socket);
            return;
        }
        // The second word of the request line: "POST /x HTTP/1.1" gives "/x". A line without one
        // gives an empty target.
        const QByteArray target = seen.left(seen.indexOf("\r\n")).split(' ').value(1);
        const auto [status, body] = onHttpRequest(target, seen.mid(headerEnd + 4, length));
        socket->write("HTTP/1.1 " + QByteArray::number(status) + " Answer\r\nContent-Type: application/json\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
        return;
    }
    // From here the socket may belong to the WebSocket server, so this reader must let go before
    // the handover.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    // Counts refused and stalled upgrades as well as accepted ones.
    ++m_upgradeRequests;
    switch (m_answer) {
    case UpgradeAnswer::accept:
        // Queued before the handover, so the newConnection handler finds it.
        m_handedOver.append(socket);
        m_webSockets->handleConnection(socket);
        return;
    case UpgradeAnswer::refuse: {
        QByteArray response = "HTTP/1.1 " + QByteArray::number(m_refusalStatus) + " Refused\r\nContent-Type: text/plain\r\n"
            + "Content-Length: " + QByteArray::number(m_refusalBody.size()) + "\r\nConnection: close\r\n\r\n" + m_refusalBody;
        socket->write(response);
        socket->disconnectFromHost();
        return;
    }
    case UpgradeAnswer::stall: m_stalled.append(socket); return;
    }
}

void ConvexSyncTestServer::adopt(QWebSocket *socket, QTcpSocket *tcp)
{
    // The server's sockets go with it.
    socket->setParent(this);
    auto connection = std::make_shared<Connection>();
    connection->socket = socket;
    connection->tcp = tcp;
    connection->request = socket->request();
    m_connections.append(connection);
    // The handlers can keep a plain pointer because m_connections holds the record after the
    // socket has closed.
    Connection *raw = connection.get();
    connect(socket, &QWebSocket::textMessageReceived, this, [this, raw](const QString &text) { record(*raw, text); });
    connect(socket, &QWebSocket::disconnected, this, [raw, socket] {
        // Copied into the record so that tests can read them after the close.
        raw->closeCode = socket->closeCode();
        raw->closeReason = socket->closeReason();
        raw->closed = true;
    });
}

void ConvexSyncTestServer::record(Connection &connection, const QString &text)
{
    const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = frame.value("type").toString();
    // ModifyQuerySet names its new version, while Authenticate names the version it starts from:
    // baseVersion 0 leads to identity 1.
    if (type == "ModifyQuerySet")
        connection.querySetVersion = quint32(frame.value("newVersion").toInteger());
    else if (type == "Authenticate")
        connection.identityVersion = quint32(frame.value("baseVersion").toInteger()) + 1;
    // Recorded, with the versions updated, before the hook runs, so a transition sent from the
    // hook already covers this frame.
    connection.frames.append(frame);
    if (onFrame) {
        // Marks the connection being answered, only while the hook runs.
        m_answering = &connection;
        onFrame(frame);
        m_answering = nullptr;
    }
}

bool ConvexSyncTestServer::waitForConnections(qsizetype count, int timeoutMs)
{
    return waitUntil([&] { return m_connections.size() >= count; }, timeoutMs);
}

std::optional<QJsonObject> ConvexSyncTestServer::nextFrame(int timeoutMs)
{
    // The timeout applies to each of the two waits, so the call can take up to twice as long.
    if (!waitForConnections(1, timeoutMs))
        return std::nullopt;
    Connection &connection = current();
    if (!waitUntil([&] { return connection.frames.size() > connection.taken; }, timeoutMs))
        return std::nullopt;
    // Frames stay in the list; taken moves on only when one is returned, so a timeout skips
    // nothing.
    return connection.frames[connection.taken++];
}

QJsonObject ConvexSyncTestServer::expectFrame(const char *type)
{
    const std::optional<QJsonObject> frame = nextFrame();
    // A missing frame fails the test without ending it, and the caller goes on with an empty
    // object.
    EXPECT_TRUE(frame.has_value()) << "no " << type << " frame";
    if (!frame)
        return {};
    EXPECT_EQ(frame->value("type").toString().toStdString(), type);
    return *frame;
}

bool ConvexSyncTestServer::noFrameWithin(int timeoutMs)
{
    // Only arrivals after this point count: frames already received but not yet taken are ignored,
    // while a new connection counts as activity. When all stays quiet, the call lasts the whole
    // timeout.
    const qsizetype connections = m_connections.size();
    const qsizetype frames = connections ? current().frames.size() : 0;
    return !waitUntil([&] { return m_connections.size() != connections || (connections && current().frames.size() != frames); },
                      timeoutMs);
}

bool ConvexSyncTestServer::waitForClose(int timeoutMs)
{
    return waitForConnections(1, timeoutMs) && waitUntil([this] { return current().closed; }, timeoutMs);
}

void ConvexSyncTestServer::sendText(const QString &text)
{
    current().socket->sendTextMessage(text);
    // Out on the wire now: a test may block this thread while the client reads it.
    current().socket->flush();
}

void ConvexSyncTestServer::sendJson(const QJsonObject &message)
{
    sendText(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

QString ConvexSyncTestServer::timestampText(quint64 ts)
{
    // Eight little-endian bytes in base64, so 1 becomes "AQAAAAAAAAA=".
    QByteArray bytes(8, '\0');
    qToLittleEndian(ts, bytes.data());
    return QString::fromLatin1(bytes.toBase64());
}

QJsonObject ConvexSyncTestServer::integer(qint64 number)
{
    // The cast keeps the two's complement bits, so -1 is encoded as eight 0xff bytes.
    return {{"$integer", timestampText(quint64(number))}};
}

QJsonObject ConvexSyncTestServer::stateVersion(quint32 querySet, quint32 identity, quint64 ts) const
{
    // Widened to qint64 because QJsonValue has no unsigned constructor and a quint32 would be
    // ambiguous.
    return {{"querySet", qint64(querySet)}, {"identity", qint64(identity)}, {"ts", timestampText(ts)}};
}

void ConvexSyncTestServer::sendTransition(const QJsonArray &modifications)
{
    Connection &connection = current();
    // Taken before the counters move, so each transition starts where the last one on this
    // connection ended. With query set 0 sent and 1 received, this one goes from 0 to 1 and the
    // next starts at 1.
    const QJsonObject start = stateVersion(connection.sentQuerySet, connection.sentIdentity, connection.sentTs);
    connection.sentQuerySet = connection.querySetVersion;
    connection.sentIdentity = connection.identityVersion;
    // m_ts is shared by all connections, so timestamps keep rising across a reconnect.
    connection.sentTs = ++m_ts;
    sendJson({{"type", "Transition"},
              {"startVersion", start},
              {"endVersion", stateVersion(connection.sentQuerySet, connection.sentIdentity, connection.sentTs)},
              {"modifications", modifications}});
}

void ConvexSyncTestServer::sendMutationResponse(quint32 requestId, const QJsonValue &result, bool success, bool withTimestamp,
                                                std::optional<QJsonValue> errorData)
{
    QJsonObject message{{"type", "MutationResponse"}, {"requestId", qint64(requestId)}, {"success", success}, {"result", result},
                        {"logLines", QJsonArray()}};
    if (errorData)
        message.insert("errorData", *errorData);
    // The timestamp the next transition will carry: with m_ts at 4 the response says 5, and the
    // following sendTransition moves to 5.
    if (withTimestamp)
        message.insert("ts", timestampText(m_ts + 1));
    sendJson(message);
}

void ConvexSyncTestServer::sendActionResponse(quint32 requestId, const QJsonValue &result, bool success,
                                              std::optional<QJsonValue> errorData)
{
    // Unlike a mutation response, this one has no timestamp to tie it to a transition.
    QJsonObject message{{"type", "ActionResponse"}, {"requestId", qint64(requestId)}, {"success", success}, {"result", result},
                        {"logLines", QJsonArray()}};
    if (errorData)
        message.insert("errorData", *errorData);
    sendJson(message);
}

void ConvexSyncTestServer::sendAuthError(const QString &error, std::optional<quint32> baseVersion)
{
    QJsonObject message{{"type", "AuthError"}, {"error", error}};
    // The field is left out, not sent as null, when no version is given.
    if (baseVersion)
        message.insert("baseVersion", qint64(*baseVersion));
    sendJson(message);
}

void ConvexSyncTestServer::sendFatalError(const QString &error)
{
    sendJson({{"type", "FatalError"}, {"error", error}});
}

void ConvexSyncTestServer::sendPing()
{
    sendJson({{"type", "Ping"}});
}

void ConvexSyncTestServer::closeWith(QWebSocketProtocol::CloseCode code, const QString &reason)
{
    // Starts the closing handshake with a code and reason, whereas abortConnection drops the
    // socket without one.
    current().socket->close(code, reason);
}

void ConvexSyncTestServer::abortConnection()
{
    current().socket->abort();
}

void ConvexSyncTestServer::writeBareCloseFrame()
{
    // A close frame with an empty payload, so without a close code. The length 2 is needed because
    // the second byte is zero and would otherwise end the string. It is written to the raw socket,
    // so it works only for connections that came through the TCP front.
    current().tcp->write(QByteArray("\x88\x00", 2));
    current().tcp->flush();
}

// Only builds an entry for sendTransition's modifications; nothing is sent here.
QJsonObject ConvexSyncTestServer::queryUpdated(quint32 queryId, const QJsonValue &value)
{
    return {{"type", "QueryUpdated"}, {"queryId", qint64(queryId)}, {"value", value}, {"logLines", QJsonArray()}};
}

QJsonObject ConvexSyncTestServer::queryFailed(quint32 queryId, const QString &message, std::optional<QJsonValue> errorData)
{
    QJsonObject failed{{"type", "QueryFailed"}, {"queryId", qint64(queryId)}, {"errorMessage", message}, {"logLines", QJsonArray()}};
    // Leaving errorData out lets a test tell a plain failure from one that carries data, even
    // null.
    if (errorData)
        failed.insert("errorData", *errorData);
    return failed;
}
