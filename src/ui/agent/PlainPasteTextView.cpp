#include "ui/agent/PlainPasteTextView.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTextBlock>

PlainPasteTextView::PlainPasteTextView(QWidget *parent) : QPlainTextEdit(parent)
{
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (m_quiet || (removed == 0 && added == 0) || m_editPending)
            return;
        m_editPending = true;
        // Reported once the document is done changing, so a listener may edit it in turn. Edits
        // from a key press or a paste are reported as those end; others (the context menu's) on
        // the next turn of the loop.
        if (!m_inEvent)
            QMetaObject::invokeMethod(this, &PlainPasteTextView::reportUserEdit, Qt::QueuedConnection);
    });
}

void PlainPasteTextView::reportUserEdit()
{
    if (!m_editPending)
        return;
    m_editPending = false;
    if (onUserEdit)
        onUserEdit();
}

void PlainPasteTextView::editQuietly(const std::function<void()> &edit)
{
    QScopedValueRollback quiet(m_quiet, true);
    edit();
}

qreal PlainPasteTextView::usedHeight() const
{
    qreal height = 0;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        height += blockBoundingRect(block).height();
    return height + 2 * document()->documentMargin();
}

void PlainPasteTextView::keyPressEvent(QKeyEvent *event)
{
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QScopedValueRollback inEvent(m_inEvent, true);
    if (isReturn) {
        event->accept();
        if (event->modifiers() & (Qt::ShiftModifier | Qt::AltModifier)) {
            textCursor().insertText(QStringLiteral("\n"));
            reportUserEdit();
        } else if (onReturn) {
            onReturn();
        }
        return;
    }
    // Control characters of shortcuts (Ctrl+V gives "\x16") never count as typed text.
    const QString text = event->text();
    QScopedValueRollback typed(m_typedText,
                               (text.isEmpty() || text.at(0).isPrint()) && !(event->modifiers() & Qt::ControlModifier)
                                   ? text
                                   : QString());
    QPlainTextEdit::keyPressEvent(event);
    reportUserEdit();
}

void PlainPasteTextView::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText())
        return;
    QScopedValueRollback inEvent(m_inEvent, true);
    // The cursor's own format: the view's font and colour, whatever the source carried.
    textCursor().insertText(source->text());
    reportUserEdit();
}
