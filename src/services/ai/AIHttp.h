#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// HTTP for the AI clients: one POST per call, no redirects followed, answers read whole or as
// they arrive. A failure without an HTTP status is an AITransportError.
namespace ai_http {

// A request that follows no redirects and gives up after the time without progress.
QNetworkRequest makeRequest(const QUrl &url, std::chrono::milliseconds timeout);

struct Response {
    std::optional<int> statusCode; // none: not an HTTP response
    QByteArray body;
};

// Sends the POST and waits for the whole answer.
QCoro::Task<Response> post(QNetworkAccessManager &network, QNetworkRequest request, QByteArray body);

// Ends a streamed exchange from outside its reader: the connection is dropped at once (a model
// stops writing, and billing, what nobody reads) and the stream's next read fails. Main thread.
class StreamAbort {
public:
    void abort();
    bool isAborted() const { return m_aborted; }

private:
    friend class StreamedResponse;
    void attach(QNetworkReply *reply);

    QPointer<QNetworkReply> m_reply;
    bool m_aborted = false;
};

// A POST whose body is read piece by piece.
class StreamedResponse {
public:
    StreamedResponse(QNetworkAccessManager &network, const QNetworkRequest &request, const QByteArray &body,
                     std::shared_ptr<StreamAbort> abort = {});
    ~StreamedResponse();
    StreamedResponse(const StreamedResponse &) = delete;
    StreamedResponse &operator=(const StreamedResponse &) = delete;

    // Waits for the status line and headers (or the end of the exchange).
    QCoro::Task<void> waitForHead();
    // None: not an HTTP response.
    std::optional<int> statusCode() const;
    // The next bytes that arrived; none when the body has ended. Throws AITransportError when
    // the exchange failed, also in the middle of the body.
    QCoro::Task<std::optional<QByteArray>> nextChunk();
    QCoro::Task<QByteArray> readToEnd();

private:
    QCoro::Task<void> waitForProgress();
    void throwIfFailed() const;

    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> m_reply;
    std::shared_ptr<StreamAbort> m_abort;
};

// Decodes UTF-8 strictly; none for invalid bytes.
std::optional<QString> strictUtf8(const QByteArray &bytes);

} // namespace ai_http
