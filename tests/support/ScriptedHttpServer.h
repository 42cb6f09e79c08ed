#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

class QTcpSocket;

// One request as the server received it.
struct RecordedHttpRequest {
    QByteArray method;
    QByteArray target; // path and query, as sent
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name (case-insensitive), or empty.
    QByteArray header(const QByteArray &name) const;
    QByteArray path() const;
};

// What the server sends back: status, headers and body, whole or in pieces.
struct ScriptedHttpResponse {
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    qsizetype pieceSize = 0; // 0: the body in one write
    int pieceDelayMs = 0;
    bool hold = false;       // never answer (for time-outs)
    qsizetype cutAfter = -1; // close the connection after this many body bytes

    static ScriptedHttpResponse json(int status, const QByteArray &body);
    static ScriptedHttpResponse text(int status, const QByteArray &body, const QByteArray &contentType = "text/plain");
};

// A scripted HTTP/1.1 server on a loopback port: each request is recorded, then answered by the
// next queued response or, when none is queued, by the handler (404 without one). One request
// per connection; the connection closes after the answer.
class ScriptedHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<ScriptedHttpResponse(const RecordedHttpRequest &)>;

    explicit ScriptedHttpServer(QObject *parent = nullptr);
    ~ScriptedHttpServer() override;

    QUrl url() const; // "http://127.0.0.1:<port>"
    quint16 port() const { return m_server.serverPort(); }

    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void enqueue(ScriptedHttpResponse response) { m_queue.push_back(std::move(response)); }

    // While held, requests are recorded and their answers chosen but not sent until released, so
    // a test can look at a client that is still waiting without racing the answer.
    void holdAnswers() { m_holdingAnswers = true; }
    void releaseAnswers();

    const QList<RecordedHttpRequest> &requests() const { return m_requests; }
    // Connections that clients still hold open.
    int openConnections() const;
    void clearRequests() { m_requests.clear(); }

    // Sends a request of its own over loopback and runs events until its answer is in: a request a
    // client of this thread sent before has arrived by then. The probe is neither recorded nor
    // answered from the queue. False when no answer came in time.
    bool roundTrip();

signals:
    void requestReceived(const RecordedHttpRequest &request);

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void respond(QTcpSocket *socket, const ScriptedHttpResponse &response);
    void writeBody(QTcpSocket *socket, QByteArray body, qsizetype pieceSize, int delayMs);

    QTcpServer m_server;
    Handler m_handler;
    std::deque<ScriptedHttpResponse> m_queue;
    QList<RecordedHttpRequest> m_requests;
    bool m_holdingAnswers = false;
    std::vector<std::pair<QPointer<QTcpSocket>, ScriptedHttpResponse>> m_heldAnswers;
};
