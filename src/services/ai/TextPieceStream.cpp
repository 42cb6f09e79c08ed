/*
 * Carries text pieces from a producer to one coroutine reader through a queue: next() suspends
 * only while the queue is empty and the stream still open, and push(), finish() or fail() resumes
 * it on the caller's own stack.
 */
#include "services/ai/TextPieceStream.h"

#include <utility>

// Resumed by the producer directly: a queued wake-up could outlive a reader that has moved on.
struct TextPieceStream::Wait {
    TextPieceStream *stream;
    bool await_ready() const noexcept { return !stream->m_pieces.isEmpty() || stream->m_ended; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { stream->m_waiter = handle; }
    void await_resume() const noexcept { }
};

void TextPieceStream::wake()
{
    // The handle is cleared before the resume, since the resumed reader may call next() again and
    // store a new one here.
    if (auto waiter = std::exchange(m_waiter, {}))
        waiter.resume();
}

void TextPieceStream::push(const QString &piece)
{
    if (m_ended)
        return;
    m_pieces.append(piece);
    wake();
}

void TextPieceStream::finish()
{
    if (m_ended)
        return;
    m_ended = true;
    wake();
}

void TextPieceStream::fail(std::exception_ptr error)
{
    if (m_ended)
        return;
    m_error = std::move(error);
    m_ended = true;
    wake();
}

QCoro::Task<std::optional<QString>> TextPieceStream::next()
{
    while (m_pieces.isEmpty() && !m_ended)
        co_await Wait{this};
    if (!m_pieces.isEmpty())
        co_return m_pieces.takeFirst();
    if (m_error)
        std::rethrow_exception(m_error);
    co_return std::nullopt;
}
