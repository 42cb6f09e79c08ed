/*
 * Fits a text edit's fixed height to its text while a separate layout object spreads the work for
 * long texts. Changes of text, width or limit lead to fitHeight, which sets the wrap width through
 * contentHeight and reads the layout's size back. The layout's own size signal reaches the same
 * method through a scheduled call, so a size that changes late is still followed. The scroll flag
 * decides the wrap width and the width decides the height, so the three are settled in that order.
 */
#include "ui/rightpanel/SidebarValueTextView.h"

#include "ui/rightpanel/SidebarValueTextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

SidebarValueTextView::SidebarValueTextView(QWidget *parent) : QTextEdit(parent)
{
    m_layout = new SidebarValueTextLayout(document());
    m_layout->setShownExtent(shownExtent());
    document()->setDocumentLayout(m_layout);
    connect(m_layout, &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { m_fitHeight.schedule(); });
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAnywhere);
    setTabChangesFocus(false);
    setUndoRedoEnabled(true);
    // The value box behind shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    document()->setDocumentMargin(0);
    setViewportMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(13);
    setFont(font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(minimumHeight);
    // The height is fitted before the callback runs, so a listener that reads it finds the new
    // one. A read-only view resizes but reports nothing.
    connect(this, &QTextEdit::textChanged, this, [this] {
        fitHeight();
        if (onTextChange && !isReadOnly())
            onTextChange(toPlainText());
    });
}

void SidebarValueTextView::replaceText(const QString &text)
{
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
}

void SidebarValueTextView::setPinnedEdge(Qt::Edge edge)
{
    m_layout->setPinnedEdge(edge);
}

void SidebarValueTextView::setHeightLimit(std::optional<int> limit)
{
    if (limit)
        limit = std::max(*limit, int(minimumHeight));
    if (limit == m_heightLimit)
        return;
    m_heightLimit = limit;
    fitHeight();
}

void SidebarValueTextView::fitHeight()
{
    // Measured with the scroll flag as it stood. If the flag flips, the scroll bar takes or frees
    // width, so the height is measured again before it is used.
    int height = contentHeight();
    const bool scrolls = m_heightLimit && height > *m_heightLimit;
    if (scrolls != m_scrollsText) {
        m_scrollsText = scrolls;
        // Always on while it scrolls, so that the width the text wraps at is known before it is laid out.
        setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        height = contentHeight();
    }
    setFixedHeight(m_scrollsText ? *m_heightLimit : height);
}

bool SidebarValueTextView::isTextLaidOut() const
{
    return m_layout->isComplete() && !m_fitHeight.isScheduled();
}

qreal SidebarValueTextView::shownExtent() const
{
    // No more of the text shows than its window or the screen holds.
    const QScreen *screen = this->screen();
    const int window = this->window() == this ? 0 : this->window()->height();
    return std::max(window, screen ? screen->geometry().height() : 0);
}

int SidebarValueTextView::textWidth() const
{
    // The viewport's width, as the text edit lays its text out at, also before the view is shown.
    const int scrollBar = m_scrollsText ? verticalScrollBar()->sizeHint().width() : 0;
    // At 300 wide without a scroll bar the text gets 280; a bar of 15 leaves 265. The floor of 1
    // keeps a very narrow view from passing a negative width, which would turn wrapping off.
    return std::max(1, width() - 2 * horizontalInset - scrollBar);
}

int SidebarValueTextView::contentHeight() const
{
    if (width() <= 0)
        return minimumHeight;
    if (const int width = textWidth(); !qFuzzyCompare(document()->textWidth(), qreal(width)))
        document()->setTextWidth(width);
    const qreal used = document()->documentLayout()->documentSize().height();
    return std::max(minimumHeight, int(std::ceil(used + 2 * verticalInset)));
}

QSize SidebarValueTextView::sizeHint() const
{
    return QSize(QTextEdit::sizeHint().width(), contentHeight());
}

void SidebarValueTextView::resizeEvent(QResizeEvent *event)
{
    // The extent goes first because the base class lays the text out at the new width.
    m_layout->setShownExtent(shownExtent());
    QTextEdit::resizeEvent(event);
    // A new width wraps the text again and changes the height it needs.
    if (event->oldSize().width() != event->size().width())
        fitHeight();
}
