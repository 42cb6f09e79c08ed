#pragma once

#include "platform/CoalescedCall.h"
#include "ui/rightpanel/StatementHighlighting.h"

#include <QObject>
#include <QString>

#include <optional>

class QTextDocument;

// Writes a statement into a document in its syntax colours. One that fits a turn of the main loop
// is written at once. A longer one has its tokens told apart off the main thread and is then
// appended a slice per turn, each slice laid out alone at the view's width by then, so that the
// window answers while a long script comes in. A new theme writes it again from the top: no moment
// shows two themes' colours. Dropped with its owner, a pending slice or token pass is dropped too.
class HighlightedStatementWriter : public QObject {
    Q_OBJECT
public:
    // About 15 ms of writing and laying out on a desktop machine.
    static constexpr qsizetype charactersPerTurn = 16 * 1024;

    HighlightedStatementWriter(const QString &statement, QTextDocument *document, QObject *parent = nullptr);

    // Writes the statement anew in the light or dark theme's colours.
    void write(bool dark);
    // From a write until its last slice is in.
    bool isWriting() const { return m_formats.has_value(); }

signals:
    void written();

private:
    void writeSlice();

    const QString m_statement;
    QTextDocument *const m_document;
    std::optional<QList<StatementHighlighting::TokenRange>> m_tokens;
    // The theme of the write under way.
    std::optional<StatementHighlighting::TokenFormats> m_formats;
    qsizetype m_nextRange = 0;
    // How much of the statement the document holds.
    qsizetype m_writtenLength = 0;
    CoalescedCall m_nextSlice{[this] { writeSlice(); }};
};
