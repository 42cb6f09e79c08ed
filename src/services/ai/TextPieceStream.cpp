#include "services/ai/TextPieceStream.h"

#include <qcoro/qcorosignal.h>

void TextPieceStream::push(const QString &piece)
{
    if (m_ended)
        return;
    m_pieces.append(piece);
    emit changed();
}

void TextPieceStream::finish()
{
    if (m_ended)
        return;
    m_ended = true;
    emit changed();
}

void TextPieceStream::fail(std::exception_ptr error)
{
    if (m_ended)
        return;
    m_error = std::move(error);
    m_ended = true;
    emit changed();
}

QCoro::Task<std::optional<QString>> TextPieceStream::next()
{
    while (m_pieces.isEmpty() && !m_ended)
        co_await qCoro(this, &TextPieceStream::changed);
    if (!m_pieces.isEmpty())
        co_return m_pieces.takeFirst();
    if (m_error)
        std::rethrow_exception(m_error);
    co_return std::nullopt;
}
