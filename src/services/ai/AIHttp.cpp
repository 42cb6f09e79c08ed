/*
 * Sends a POST and delivers its answer through coroutines, whole from post() or in pieces from
 * StreamedResponse. The readers loop over the state of the reply and suspend in ReplyProgress
 * until a signal tells them to look again. An HTTP error status is returned together with its
 * body, while a broken exchange throws AITransportError. A StreamAbort shared with the caller can
 * cut the reply from outside, even when it was triggered before the request was made.
 */
#include "services/ai/AIHttp.h"

#include "services/ai/AIErrors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStringDecoder>

#include <coroutine>

namespace ai_http {

namespace {

void deleteReply(QNetworkReply *reply)
{
    if (!reply)
        return;
    // abort() emits finished() during the call, so the object is released through deleteLater()
    // and not deleted on the spot.
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}

bool hasStatus(const QNetworkReply &reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// Resumes on whichever of the reply's signals comes first: more data, headers or the end.
struct ReplyProgress {
    QNetworkReply *reply;

    bool await_ready() const noexcept { return reply->isFinished() || reply->bytesAvailable() > 0; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // A child of the reply, so a reply torn down first takes the connections and their queued calls with it.
        auto *context = new QObject(reply);
        // Several signals can queue a wake-up before the first one runs, and resuming the handle
        // twice is undefined; the shared flag lets only the first through.
        auto resumed = std::make_shared<bool>(false);
        auto resume = [handle, resumed, context] {
            if (*resumed)
                return;
            *resumed = true;
            context->deleteLater(); // drops the other connections
            handle.resume();
        };
        QObject::connect(reply, &QNetworkReply::readyRead, context, resume, Qt::QueuedConnection);
        QObject::connect(reply, &QNetworkReply::metaDataChanged, context, resume, Qt::QueuedConnection);
        QObject::connect(reply, &QNetworkReply::finished, context, resume, Qt::QueuedConnection);
    }
    void await_resume() const noexcept { }
};

} // namespace

QNetworkRequest makeRequest(const QUrl &url, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(url);
    // A 302 therefore comes back as the answer, and the body is not posted to a second address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(timeout.count()));
    return request;
}

QCoro::Task<Response> post(QNetworkAccessManager &network, QNetworkRequest request, QByteArray body)
{
    StreamedResponse response(network, request, body);
    QByteArray bytes = co_await response.readToEnd();
    co_return Response{response.statusCode(), std::move(bytes)};
}

void StreamAbort::abort()
{
    m_aborted = true;
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
}

void StreamAbort::attach(QNetworkReply *reply)
{
    // Storing the reply before testing the flag covers an abort() made before the request existed.
    m_reply = reply;
    if (m_aborted)
        reply->abort();
}

StreamedResponse::StreamedResponse(QNetworkAccessManager &network, const QNetworkRequest &request,
                                   const QByteArray &body, std::shared_ptr<StreamAbort> abort)
    : m_reply(network.post(request, body), &deleteReply), m_abort(std::move(abort))
{
    if (m_abort)
        m_abort->attach(m_reply.get());
}

StreamedResponse::~StreamedResponse() = default;

QCoro::Task<void> StreamedResponse::waitForProgress()
{
    co_await ReplyProgress{m_reply.get()};
}

void StreamedResponse::throwIfFailed() const
{
    // An HTTP error status is an answer, not a transport failure; a body cut short is one.
    const QNetworkReply::NetworkError error = m_reply->error();
    if (error == QNetworkReply::NoError)
        return;
    // A 404 falls in this range and returns quietly; a connection closed after a 200 lies below it
    // and throws.
    if (hasStatus(*m_reply) && error >= QNetworkReply::ContentAccessDenied &&
        error != QNetworkReply::ProtocolFailure && error <= QNetworkReply::UnknownServerError)
        return;
    // Tested before the cancel case, since abort() leaves the same OperationCanceledError as a
    // timeout.
    if (m_abort && m_abort->isAborted())
        throw AITransportError(QStringLiteral("The request was stopped."));
    // Besides an abort asked for, only the transfer timeout aborts a reply that is still owned.
    if (error == QNetworkReply::OperationCanceledError)
        throw AITransportError(QStringLiteral("The request timed out."));
    throw AITransportError(m_reply->errorString());
}

QCoro::Task<void> StreamedResponse::waitForHead()
{
    while (!m_reply->isFinished() && !hasStatus(*m_reply))
        co_await waitForProgress();
    // With a status present, a later break in the body is left for nextChunk() to report.
    if (!hasStatus(*m_reply))
        throwIfFailed();
}

std::optional<int> StreamedResponse::statusCode() const
{
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return std::nullopt;
    return status.toInt();
}

QCoro::Task<std::optional<QByteArray>> StreamedResponse::nextChunk()
{
    // Headers alone also end the wait, so the byte count is tested again.
    while (m_reply->bytesAvailable() == 0 && !m_reply->isFinished())
        co_await waitForProgress();
    // Bytes that arrived before a failure are handed out first; a later call, with nothing left to
    // read, throws.
    if (m_reply->bytesAvailable() > 0)
        co_return m_reply->readAll();
    throwIfFailed();
    co_return std::nullopt;
}

QCoro::Task<QByteArray> StreamedResponse::readToEnd()
{
    QByteArray body;
    while (auto chunk = co_await nextChunk())
        body += *chunk;
    co_return body;
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString runs the decoding, so it must come before hasError(). A sequence
    // cut short at the end, such as E2 82, counts as an error.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace ai_http
