/*
 * Wraps a plain text editor in a scroll view and sizes the pair to the text. The editor is kept as
 * tall as its whole text, so the outer view does the scrolling once the input reaches its maximum
 * height. Edits, document size changes and resizes lead to updateHeight(), caret moves to
 * followCaret().
 */
#include "ui/agent/AgentInputTextView.h"

#include "ui/agent/PlainPasteTextView.h"
#include "ui/kit/PassthroughScrollView.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

AgentInputTextView::AgentInputTextView(QWidget *parent)
    : QWidget(parent), m_textView(new PlainPasteTextView), m_scrollView(new PassthroughScrollView(this))
{
    QFont font = m_textView->font();
    font.setPixelSize(fontSize);
    m_textView->setFont(font);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_textView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_textView->document()->setDocumentMargin(0);
    m_textView->setBackgroundVisible(false);
    // No fill of its own: the composer's placeholder shows through an empty input.
    m_textView->viewport()->setAutoFillBackground(false);
    QPalette palette = m_textView->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_textView->setPalette(palette);
    m_textView->setTabChangesFocus(true);

    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setWidgetResizable(true);
    m_scrollView->viewport()->setAutoFillBackground(false);
    m_scrollView->setAutoFillBackground(false);
    m_scrollView->setWidget(m_textView);
    // setWidget turns the fill on; the input stays see-through.
    m_textView->setAutoFillBackground(false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scrollView);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(minimumHeight);

    // The height is settled first, so onTextChanged already sees the new one.
    m_textView->onUserEdit = [this] {
        updateHeight();
        if (onTextChanged)
            onTextChanged();
    };
    m_textView->onReturn = [this] {
        if (onReturn)
            onReturn();
    };
    // Bound to this document's layout object: giving the editor another document would need a new
    // connection.
    connect(m_textView->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &AgentInputTextView::updateHeight);
    connect(m_textView, &QPlainTextEdit::cursorPositionChanged, this, &AgentInputTextView::followCaret);
    updateHeight();
}

void AgentInputTextView::updateHeight()
{
    const qreal used = m_textView->usedHeight();
    // Always at least as tall as the visible area, so a click anywhere places the caret.
    m_textView->setMinimumHeight(int(std::ceil(used)) + 2);
    // A used height of 20 gives 22, raised to 34; 50.3 gives 53; 200 gives 202, held at 160 while
    // the editor inside stays 202 tall and scrolls.
    const qreal height = std::max<qreal>(std::min<qreal>(std::ceil(used + 2), maximumHeight), minimumHeight);
    if (std::abs(height - m_lastKnownHeight) <= 0.5)
        return;
    // Stored before setFixedHeight(), whose resize event can call this method again and must then
    // stop at the test above.
    m_lastKnownHeight = height;
    setFixedHeight(int(height));
    if (onHeightChanged)
        onHeightChanged();
}

void AgentInputTextView::followCaret()
{
    const QRect caret = m_textView->cursorRect();
    // The margin around the caret's centre brings its whole height into view: a caret 17 high gets
    // 8 + 1 = 9 on each side.
    m_scrollView->ensureVisible(caret.center().x(), caret.center().y(), 0, caret.height() / 2 + 1);
}

void AgentInputTextView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width wraps the text differently, which can change the height it needs.
    updateHeight();
}
