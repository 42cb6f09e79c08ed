#include "ui/rightpanel/SidebarValueTextView.h"

#include "ui/kit/ViewStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QResizeEvent>
#include <QTextCursor>

#include <cmath>

SidebarValueTextView::SidebarValueTextView(QWidget *parent) : QTextEdit(parent)
{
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
        setFixedHeight(contentHeight());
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
    QTextEdit::resizeEvent(event);
    // A new width wraps the text again and changes the height it needs.
    if (event->oldSize().width() != event->size().width())
        setFixedHeight(contentHeight());
}
