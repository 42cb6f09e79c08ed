#pragma once

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <optional>

// A sequence of text pieces filled by one producer while a consumer reads it: buffered without
// limit, ended normally or with an error. Lives on the main thread.
class TextPieceStream {
public:
    void push(const QString &piece);
    void finish();
    void fail(std::exception_ptr error);

    // The next piece; none once the sequence has ended normally. Rethrows the producer's error
    // after the pieces delivered before it.
    QCoro::Task<std::optional<QString>> next();
    bool hasEnded() const { return m_ended; }

private:
    struct Wait;
    void wake();

    std::coroutine_handle<> m_waiter; // the reader waiting in next(), if any
    QStringList m_pieces;
    bool m_ended = false;
    std::exception_ptr m_error;
};
