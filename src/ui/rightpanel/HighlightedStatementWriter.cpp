#include "ui/rightpanel/HighlightedStatementWriter.h"

#include <QFutureWatcher>
#include <QTextCursor>
#include <QTextDocument>
#include <QtConcurrent>

HighlightedStatementWriter::HighlightedStatementWriter(const QString &statement, QTextDocument *document,
                                                       QObject *parent)
    : QObject(parent), m_statement(statement), m_document(document)
{
    if (m_statement.size() <= charactersPerTurn)
        return;
    // The watcher goes with this writer, and with it the answer of a pass still running.
    auto *watcher = new QFutureWatcher<QList<StatementHighlighting::TokenRange>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        m_tokens = watcher->result();
        watcher->deleteLater();
        if (isWriting())
            m_nextSlice.schedule();
    });
    watcher->setFuture(QtConcurrent::run(&StatementHighlighting::tokenRanges, m_statement));
}

void HighlightedStatementWriter::write(bool dark)
{
    m_formats.emplace(dark);
    m_nextRange = 0;
    m_writtenLength = 0;
    // Nothing of it is kept for undo.
    m_document->setUndoRedoEnabled(false);
    m_document->clear();
    if (m_statement.size() <= charactersPerTurn) {
        if (!m_tokens)
            m_tokens = StatementHighlighting::tokenRanges(m_statement);
        writeSlice();
    } else if (m_tokens) {
        m_nextSlice.schedule();
    }
}

void HighlightedStatementWriter::writeSlice()
{
    if (!isWriting() || !m_tokens)
        return;
    // Each range with its format, in one edit: the slice is laid out once at its end, not again
    // for every range. A range longer than a slice is cut, but never inside a Windows line break,
    // which the document would take for two.
    QTextCursor cursor(m_document);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    const qsizetype sliceEnd = m_writtenLength + charactersPerTurn;
    while (m_nextRange < m_tokens->size() && m_writtenLength < sliceEnd) {
        const StatementHighlighting::TokenRange &range = m_tokens->at(m_nextRange);
        const qsizetype rangeEnd = range.start + range.length;
        qsizetype end = std::min(rangeEnd, sliceEnd);
        if (end < rangeEnd && m_statement[end - 1] == u'\r')
            ++end;
        cursor.insertText(m_statement.mid(m_writtenLength, end - m_writtenLength), m_formats->of(range.token));
        m_writtenLength = end;
        if (end == rangeEnd)
            ++m_nextRange;
    }
    cursor.endEditBlock();
    if (m_nextRange < m_tokens->size()) {
        m_nextSlice.schedule();
        return;
    }
    m_formats.reset();
    emit written();
}
