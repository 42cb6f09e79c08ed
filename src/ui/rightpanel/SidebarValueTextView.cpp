#include "ui/rightpanel/SidebarValueTextView.h"

#include "ui/rightpanel/SidebarValueTextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QResizeEvent>
#include <QScreen>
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

int SidebarValueTextView::contentHeight() const
{
    if (width() <= 0)
        return minimumHeight;
    const int textWidth = std::max(1, width() - 2 * horizontalInset);
    if (!qFuzzyCompare(document()->textWidth(), qreal(textWidth)))
        document()->setTextWidth(textWidth);
    const qreal used = document()->documentLayout()->documentSize().height();
    return std::max(minimumHeight, int(std::ceil(used + 2 * verticalInset)));
}

QSize SidebarValueTextView::sizeHint() const
{
    return QSize(QTextEdit::sizeHint().width(), contentHeight());
}

void SidebarValueTextView::resizeEvent(QResizeEvent *event)
{
    m_layout->setShownExtent(shownExtent());
    QTextEdit::resizeEvent(event);
    // A new width wraps the text again and changes the height it needs.
    if (event->oldSize().width() != event->size().width())
        fitHeight();
}
