/*
 * Builds a text block's card and carries edits from its editor to the block's controller. Each
 * text change refreshes the placeholder and, unless m_isUpdatingText is raised, hands the whole
 * plain text to the controller. Caret moves and focus changes tell the highlighter which line is
 * active. The flag is raised around fills and format changes made here, so they are not reported
 * as edits. The editor never scrolls itself: its height follows the document's layout, and the
 * surrounding scroll view moves it.
 */
#include "ui/notebook/blocks/NotebookTextItem.h"

#include "model/notebook/NotebookBlock.h"
#include "ui/kit/PassthroughScrollView.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/notebook/blocks/NotebookMarkdownHighlighter.h"
#include "ui/notebook/text/TextBlockController.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

NotebookTextItem::NotebookTextItem(QWidget *parent)
    : NotebookBaseItem(parent), m_scrollView(new PassthroughScrollView), m_page(new QWidget),
      m_textView(new QTextEdit(m_page)), m_placeholder(new QLabel(tr("Write something...")))
{
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollView->setWidgetResizable(true);
    m_scrollView->viewport()->setAutoFillBackground(false);
    auto *pageLayout = new QVBoxLayout(m_page);
    pageLayout->setContentsMargins(horizontalInset, verticalInset, horizontalInset, verticalInset);
    pageLayout->addWidget(m_textView);
    m_scrollView->setWidget(m_page);
    // The scroll area fills what it holds; the card's own fill shows through here.
    m_page->setAutoFillBackground(false);

    // The editor is as tall as its text; the block's scroll view scrolls it.
    m_textView->setAcceptRichText(false);
    m_textView->setUndoRedoEnabled(true);
    m_textView->setFrameShape(QFrame::NoFrame);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_textView->setLineWrapMode(QTextEdit::WidgetWidth);
    // Without a document margin the page layout's insets are the only space around the text, and
    // the placeholder uses the same insets.
    m_textView->document()->setDocumentMargin(0);
    m_textView->setFont(ViewStyle::font(14));
    m_textView->document()->setDefaultFont(ViewStyle::font(14));
    m_textView->setAccessibleName(tr("Text block"));
    m_textView->viewport()->setAutoFillBackground(false);
    m_textView->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
    m_textView->installEventFilter(this);
    m_highlighter = new NotebookMarkdownHighlighter(m_textView->document(), this);

    m_placeholder->setFont(ViewStyle::font(14));
    // Clicks on the hint reach what lies beneath it, so it does not get in the way of placing the
    // caret.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *container = new QWidget;
    auto *stack = new QVBoxLayout(container);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_scrollView);
    // The placeholder stands outside the layout, so it is placed by hand at the page's insets and
    // raised above the scroll view.
    m_placeholder->setParent(container);
    m_placeholder->move(horizontalInset, verticalInset);
    m_placeholder->raise();
    setBlockContent(container);

    connect(m_textView, &QTextEdit::textChanged, this, &NotebookTextItem::textDidChange);
    connect(m_textView, &QTextEdit::cursorPositionChanged, this, &NotebookTextItem::selectionDidChange);
    // The layout reports a new size both when the text changes and when it wraps anew at another
    // width, so the height follows either.
    connect(m_textView->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateEditorHeight(); });
    // A format change also comes through as textChanged; the flag keeps it from counting as an
    // edit.
    m_isUpdatingText = true;
    applyParagraphSpacing();
    m_isUpdatingText = false;
    applyColours();
    updatePlaceholderVisibility();
}

void NotebookTextItem::configure(NotebookBlock *block, TextBlockController *controller)
{
    NotebookBaseItem::configure(block);
    // The controller is exchanged before the fill, and the flag is up during it, so neither the
    // old nor the new controller hears of the new text.
    m_hostedController = controller;
    m_highlighter->setActiveLine(-1);
    m_isUpdatingText = true;
    const QString text = block ? block->textContent() : QString();
    // Filling the editor resets the caret and the undo history, so a text that already stands
    // there is left alone.
    if (m_textView->toPlainText() != text) {
        m_textView->setPlainText(text);
        // The fill replaced the paragraphs, so their spacing has to be set again.
        applyParagraphSpacing();
    }
    m_isUpdatingText = false;
    // An unchanged text sends no signal, so the placeholder is brought up to date here as well.
    updatePlaceholderVisibility();
}

// Empties the whole undo history, so it belongs right after a fill and not after something the
// user typed.
void NotebookTextItem::applyParagraphSpacing()
{
    // The spacing is the paragraphs' format, which new paragraphs inherit; setting it is no edit
    // the user could undo.
    QTextCursor cursor(m_textView->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    // Adds 6 pixels to each line's own height instead of fixing the height, so lines with a larger
    // font still fit.
    spacing.setLineHeight(6, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(spacing);
    m_textView->document()->clearUndoRedoStacks();
}

void NotebookTextItem::textDidChange()
{
    // Comes before the flag is checked, because a fill made here must show or hide the hint too.
    updatePlaceholderVisibility();
    if (m_isUpdatingText)
        return;
    if (m_hostedController)
        m_hostedController->textDidChange(m_textView->toPlainText());
}

void NotebookTextItem::selectionDidChange()
{
    // A fill can move the caret as well; that must neither activate a line nor scroll the block.
    if (m_isUpdatingText)
        return;
    m_highlighter->setActiveLine(m_highlighter->caretLineIndex(m_textView->textCursor().position()));
    // The caret stays in sight as the block's scroll view scrolls the editor.
    const QRect caret = m_textView->cursorRect().translated(m_textView->pos());
    // cursorRect counts from the editor and ensureVisible from the page, hence the shift by the
    // editor's place. The margin is one caret height around the caret's centre: a caret 20 high
    // centred at y 300 keeps 280 to 320 in view.
    m_scrollView->ensureVisible(caret.center().x(), caret.center().y(), 0, caret.height());
}

void NotebookTextItem::updatePlaceholderVisibility()
{
    m_placeholder->setVisible(m_textView->document()->isEmpty());
    m_placeholder->adjustSize();
}

void NotebookTextItem::updateEditorHeight()
{
    // Rounded up so that the last line is not cut: a text 40.2 high gets 41.
    const int height = static_cast<int>(std::ceil(m_textView->document()->size().height()));
    // setFixedHeight sets the minimum height too, so this compares with the height set last and
    // spares a layout pass when nothing changed.
    if (m_textView->minimumHeight() != height)
        m_textView->setFixedHeight(std::max(height, 1));
}

void NotebookTextItem::applyColours()
{
    QPalette palette = m_textView->palette();
    palette.setColor(QPalette::Text, SystemColors::current(SystemColor::label, this));
    palette.setColor(QPalette::Base, Qt::transparent);
    m_textView->setPalette(palette);
    ViewStyle::setTextColor(m_placeholder, SystemColors::current(SystemColor::tertiaryLabel, this));
}

void NotebookTextItem::changeEvent(QEvent *event)
{
    NotebookBaseItem::changeEvent(event);
    // The colours were worked out once and stored, so a new palette or style needs them anew: the
    // editor's and the hint's here, the text formats in the highlighter.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyColours();
        m_highlighter->appearanceChanged();
    }
}

bool NotebookTextItem::eventFilter(QObject *watched, QEvent *event)
{
    // Tab is typed into the text; Ctrl+Tab leaves the block, as in other text views.
    if (watched == m_textView && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && (key->modifiers() & Qt::ControlModifier)) {
            // Shift+Tab usually arrives as Key_Backtab, so either that key or Tab with Shift goes
            // backward.
            const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            QWidget *next = forward ? m_textView->nextInFocusChain() : m_textView->previousInFocusChain();
            // The focus chain is a ring. The search skips widgets that are hidden, disabled or not
            // reached by Tab, and ends at the editor itself if no other widget qualifies; the
            // focus then stays.
            while (next && next != m_textView && !(next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)))
                next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
            if (next && next != m_textView)
                next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            // Consumed even when there was nowhere to go, so that Ctrl+Tab never types a tab.
            return true;
        }
    }
    // Leaving the editor hides every marker again.
    if (watched == m_textView && event->type() == QEvent::FocusOut)
        m_highlighter->setActiveLine(-1);
    else if (watched == m_textView && event->type() == QEvent::FocusIn)
        m_highlighter->setActiveLine(m_highlighter->caretLineIndex(m_textView->textCursor().position()));
    return NotebookBaseItem::eventFilter(watched, event);
}
