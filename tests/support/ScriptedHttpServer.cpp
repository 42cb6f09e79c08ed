/*
 * Plays an HTTP server inside the test's own event loop. accept() adopts each connection,
 * readFrom() gathers bytes until a request is complete, records it and picks an answer, and
 * respond() and writeBody() send that answer and close the connection. Progress on a connection is
 * kept as properties of its socket, so it vanishes with the socket. Nothing moves unless the
 * thread runs events, which roundTrip() does while it waits.
 */
#include "support/ScriptedHttpServer.h"

#include "support/WaitUntil.h"

#include <algorithm>

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace {
const QByteArray roundTripTarget = "/.scripted-server-round-trip";
}

QByteArray RecordedHttpRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QByteArray RecordedHttpRequest::path() const
{
    // "/items?limit=5" gives "/items"; a target without a query comes back whole.
    const qsizetype query = target.indexOf('?');
    return query < 0 ? target : target.left(query);
}

ScriptedHttpResponse ScriptedHttpResponse::json(int status, const QByteArray &body)
{
    return text(status, body, "application/json");
}

ScriptedHttpResponse ScriptedHttpResponse::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    ScriptedHttpResponse response;
    response.status = status;
    response.headers = {{"Content-Type", contentType}};
    response.body = body;
    return response;
}

ScriptedHttpServer::ScriptedHttpServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::accept);
    // Port 0 lets the system choose a free one, so url() and port() are the way to learn it.
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("the scripted HTTP server could not listen: %s", qPrintable(m_server.errorString()));
}

ScriptedHttpServer::~ScriptedHttpServer() = default;

QUrl ScriptedHttpServer::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()));
}

int ScriptedHttpServer::openConnections() const
{
    // Finds the sockets because accept() makes them direct children. A closed one stays a child
    // until its deferred deletion, hence the check of its state.
    const QList<QTcpSocket *> sockets = findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
    return int(std::count_if(sockets.cbegin(), sockets.cend(), [](const QTcpSocket *socket) {
        return socket->state() == QAbstractSocket::ConnectedState;
    }));
}

void ScriptedHttpServer::accept()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void ScriptedHttpServer::readFrom(QTcpSocket *socket)
{
    // A request may arrive in several parts, so the bytes are kept and parsed afresh from the
    // start each time until it is complete.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    if (socket->property("answered").toBool())
        return;
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;

    RecordedHttpRequest request;
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    // The 4 is the blank line's "\r\n\r\n". With headEnd 60 and a Content-Length of 10 the body
    // starts at 64, so the request is complete at 74 bytes. Without that header the body counts as
    // empty.
    if (buffer.size() - (headEnd + 4) < contentLength)
        return;
    request.body = buffer.mid(headEnd + 4, contentLength);
    // Set before the signal and the handler run: if either runs events, further bytes must not
    // answer the request twice.
    socket->setProperty("answered", true);
    // Stands before recording, queue and holding, so a probe is answered even while answers are
    // held.
    if (request.target == roundTripTarget) {
        respond(socket, ScriptedHttpResponse::text(200, "round trip"));
        return;
    }

    m_requests.append(request);
    emit requestReceived(request);
    ScriptedHttpResponse response;
    if (!m_queue.empty()) {
        response = std::move(m_queue.front());
        m_queue.pop_front();
    } else if (m_handler) {
        response = m_handler(request);
    } else {
        response = ScriptedHttpResponse::text(404, "no script for this request");
    }
    if (m_holdingAnswers) {
        // The client may hang up before the release; the guarded pointer then turns null and
        // releaseAnswers() skips the entry.
        m_heldAnswers.push_back({QPointer<QTcpSocket>(socket), std::move(response)});
        return;
    }
    respond(socket, response);
}

void ScriptedHttpServer::releaseAnswers()
{
    m_holdingAnswers = false;
    std::vector<std::pair<QPointer<QTcpSocket>, ScriptedHttpResponse>> held;
    // Empties the member first, so the loop walks a list that no new request can change.
    held.swap(m_heldAnswers);
    for (const auto &[socket, response] : held) {
        if (socket)
            respond(socket, response);
    }
}

bool ScriptedHttpServer::roundTrip()
{
    QTcpSocket probe;
    QByteArray answer;
    QObject::connect(&probe, &QTcpSocket::readyRead, &probe, [&] { answer += probe.readAll(); });
    probe.connectToHost(QHostAddress::LocalHost, port());
    // The socket buffers this until the connection is made.
    probe.write("GET " + roundTripTarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    return waitUntil([&] { return answer.contains("round trip"); });
}

void ScriptedHttpServer::respond(QTcpSocket *socket, const ScriptedHttpResponse &response)
{
    if (response.hold)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Scripted\r\n";
    for (const auto &[name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    // Announces the full size even when cutAfter shortens the body: with 100 bytes cut after 40,
    // the client is promised 100 and sees the connection close early.
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(head);
    socket->flush();
    QByteArray body = response.body;
    if (response.cutAfter >= 0)
        body.truncate(response.cutAfter);
    writeBody(socket, body, response.pieceSize > 0 ? response.pieceSize : body.size(), response.pieceDelayMs);
}

// Sends one piece and schedules itself for the rest: 10 bytes in pieces of 4 go out as 4, 4 and 2,
// with the delay between them. The connection closes right after the last piece, once pending
// bytes are written.
void ScriptedHttpServer::writeBody(QTcpSocket *socket, QByteArray body, qsizetype pieceSize, int delayMs)
{
    if (body.isEmpty()) {
        socket->disconnectFromHost();
        return;
    }
    socket->write(body.left(pieceSize));
    socket->flush();
    body.remove(0, pieceSize);
    if (body.isEmpty()) {
        socket->disconnectFromHost();
        return;
    }
    // The client may disconnect during the delay, and its socket is then deleted.
    QPointer<QTcpSocket> guarded(socket);
    QTimer::singleShot(delayMs, this, [this, guarded, body, pieceSize, delayMs] {
        if (guarded)
            writeBody(guarded, body, pieceSize, delayMs);
    });
}
