/*
 * Drives a text block through a canvas and checks how its Markdown styling, placeholder, saving
 * and Tab handling react to the caret and to edits. TextCard builds the one-block canvas and hands
 * out its editor and document; formatAt and isHidden then read what the highlighter left in the
 * text layout. A test builds the card, gives the editor focus where it matters, moves the caret or
 * edits, and reads the result at once, without waiting. The last test needs no canvas: it asks a
 * highlighter on a bare document for line numbers.
 */
#include "ui/notebook/blocks/NotebookCanvasFixture.h"

#include "support/QStringPrinting.h"
#include "ui/notebook/blocks/NotebookMarkdownHighlighter.h"
#include "ui/notebook/blocks/NotebookTextItem.h"
#include "ui/notebook/text/TextBlockController.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QLabel>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// The layout format the highlighter gave the character at a position (empty when none).
QTextCharFormat formatAt(QTextDocument *document, int position)
{
    const QTextBlock block = document->findBlock(position);
    // Layout formats count from the start of their own text block, so position 8 in "#
    // Title\n**bold**" becomes offset 0 of the second block.
    const int inBlock = position - block.position();
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
        if (range.start <= inBlock && inBlock < range.start + range.length)
            return range.format;
    return {};
}

// Hidden means painted fully transparent; the character stays in the text. A character without a
// layout format counts as visible, since an empty format's brush colour is opaque black.
bool isHidden(QTextDocument *document, int position)
{
    return formatAt(document, position).foreground().color().alpha() == 0;
}

// The item is null when the canvas's first item is no text item, and editor(), document() and
// placeCaret() need it to be set.
struct TextCard {
    explicit TextCard(const QString &text) : canvas({{NotebookBlockKind::text, 200, false, text}})
    {
        canvas.show();
        item = qobject_cast<NotebookTextItem *>(canvas.canvas->item(0));
    }
    QTextEdit *editor() const { return item->textView(); }
    QTextDocument *document() const { return item->textView()->document(); }
    void placeCaret(int position)
    {
        // textCursor() returns a copy, so the move reaches the editor only through
        // setTextCursor().
        QTextCursor cursor = editor()->textCursor();
        cursor.setPosition(position);
        editor()->setTextCursor(cursor);
    }
    NotebookCanvas canvas;
    NotebookTextItem *item = nullptr;
};

TEST(NotebookTextItem, MarkersShowOnlyOnTheCaretsLine)
{
    TextCard card(QStringLiteral("# Title\n**bold** word"));
    ASSERT_NE(card.item, nullptr);
    // "# Title" fills positions 0 to 6 and its line end is 7, so the second line has its asterisks
    // at 8 and 9 and the "b" at 10.
    const int secondLine = 8;
    // Freshly shown, every marker is hidden.
    EXPECT_TRUE(isHidden(card.document(), 0));
    EXPECT_TRUE(isHidden(card.document(), secondLine));
    card.editor()->setFocus();
    card.placeCaret(secondLine + 3);
    EXPECT_TRUE(isHidden(card.document(), 0));
    EXPECT_FALSE(isHidden(card.document(), secondLine));
    card.placeCaret(3);
    EXPECT_FALSE(isHidden(card.document(), 0));
    EXPECT_TRUE(isHidden(card.document(), secondLine));
    // The styled words keep their look wherever the caret is.
    EXPECT_EQ(formatAt(card.document(), secondLine + 3).fontWeight(), QFont::Bold);
    // A hidden marker is all but zero wide.
    const QTextLine line = card.document()->findBlock(secondLine).layout()->lineAt(0);
    // The distance between offsets 0 and 2 is the width of the two asterisks. The caret is still
    // on the first line here; transparency alone would leave them at full width and indent the
    // word.
    EXPECT_LT(line.cursorToX(2) - line.cursorToX(0), 1.0);
}

TEST(NotebookTextItem, RestylingAddsNoUndoStep)
{
    TextCard card(QStringLiteral("# Title\nplain"));
    EXPECT_EQ(card.document()->availableUndoSteps(), 0);
    card.editor()->setFocus();
    // characterCount() includes the closing paragraph separator, so 14 - 1 = 13 is the end of the
    // text.
    card.placeCaret(card.document()->characterCount() - 1);
    card.editor()->textCursor().insertText(QStringLiteral("!"));
    const int steps = card.document()->availableUndoSteps();
    EXPECT_GE(steps, 1);
    // Position 2 is on the heading and 10 on the second line, so both moves cross lines and change
    // which markers show. Such restyling must not count as an edit, or undo would step through
    // caret moves.
    card.placeCaret(2);
    card.placeCaret(10);
    EXPECT_EQ(card.document()->availableUndoSteps(), steps);
}

// The probe is the document position whose format is read; code tells whether it should be
// monospaced.
struct FenceCase {
    const char *name;
    QString text;
    int probe;
    bool code;
};

// In the first two texts the fence takes 0 to 2, its line end 3 and the asterisks 4 and 5, so
// probe 6 is the "x".
TEST(NotebookTextItem, OnlyLinesBetweenAPairOfFencesAreCode)
{
    const FenceCase cases[] = {
        {"inside a closed fence", QStringLiteral("```\n**x** code\n```"), 6, true},
        {"after an unclosed fence", QStringLiteral("```\n**x** code"), 6, false},
        {"the fence line itself", QStringLiteral("```sql\nselect\n```"), 1, false},
    };
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    for (const FenceCase &c : cases) {
        SCOPED_TRACE(c.name);
        TextCard card(c.text);
        const QTextCharFormat format = formatAt(card.document(), c.probe);
        const bool monospaced = format.hasProperty(QTextFormat::FontFamilies)
                                && format.fontFamilies().toStringList().value(0) == fixed;
        EXPECT_EQ(monospaced, c.code);
        // This picks the unclosed fence: its text is still Markdown, so the "x" is bold. The fence
        // line case probes position 1, where nothing is bold.
        if (!c.code && c.probe == 6) {
            EXPECT_EQ(format.fontWeight(), QFont::Bold);
        }
    }
}

// The edit is made on the last line, but the line that must change lies above it.
// QSyntaxHighlighter by itself works from the edited block downwards, so without an extra restyle
// the "x" would stay bold.
TEST(NotebookTextItem, ClosingAFenceRestylesTheLinesItEncloses)
{
    TextCard card(QStringLiteral("```\n**x**\nend"));
    EXPECT_EQ(formatAt(card.document(), 6).fontWeight(), QFont::Bold);
    QTextCursor cursor(card.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\n```"));
    EXPECT_NE(formatAt(card.document(), 6).fontWeight(), QFont::Bold);
    // Lines count from zero, so 1 is the line holding the "x".
    EXPECT_TRUE(card.item->highlighter()->codeBlockTracker().isInsideCodeBlock(1));
}

TEST(NotebookTextItem, ThePlaceholderShowsOnlyOverAnEmptyText)
{
    // Braces are needed: with parentheses this would declare a function.
    TextCard card{QString()};
    EXPECT_TRUE(card.item->placeholderField()->isVisible());
    EXPECT_EQ(card.item->placeholderField()->text(), QStringLiteral("Write something..."));
    EXPECT_EQ(card.item->placeholderField()->pos(), QPoint(NotebookTextItem::horizontalInset, NotebookTextItem::verticalInset));
    card.editor()->textCursor().insertText(QStringLiteral("a"));
    EXPECT_FALSE(card.item->placeholderField()->isVisible());
    card.editor()->selectAll();
    card.editor()->textCursor().removeSelectedText();
    EXPECT_TRUE(card.item->placeholderField()->isVisible());
}

TEST(NotebookTextItem, ShowingABlockNeverWritesItButTypingDoes)
{
    TextCard card(QStringLiteral("hello"));
    auto *controller = card.item->hostedController();
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(controller->hasPendingSave());
    // Configuring again shows the same text once more. If that counted as typing, merely
    // displaying a block would queue a save.
    card.item->configure(card.canvas.block(0).get(), controller);
    EXPECT_FALSE(controller->hasPendingSave());
    card.placeCaret(5);
    card.editor()->textCursor().insertText(QStringLiteral(" world"));
    EXPECT_EQ(card.canvas.block(0)->textContent(), QStringLiteral("hello world"));
    EXPECT_TRUE(controller->hasPendingSave());
}

TEST(NotebookTextItem, TabIsTypedAndControlTabLeavesTheBlock)
{
    TextCard card(QStringLiteral("a"));
    card.editor()->setFocus();
    card.placeCaret(1);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    QApplication::sendEvent(card.editor(), &tab);
    EXPECT_EQ(card.editor()->toPlainText(), QStringLiteral("a\t"));
    QKeyEvent leave(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    QApplication::sendEvent(card.editor(), &leave);
    EXPECT_EQ(card.editor()->toPlainText(), QStringLiteral("a\t"));
    EXPECT_FALSE(card.editor()->hasFocus());
    // Focus has to land on another widget, not just be cleared.
    EXPECT_NE(QApplication::focusWidget(), nullptr);
}

struct CaretCase {
    const char *name;
    QString text;
    int position;
    qsizetype line;
};

TEST(NotebookTextItem, TheCaretsLineFollowsEveryLineEnd)
{
    const CaretCase cases[] = {
        {"empty text", QString(), 0, 0},
        {"second line", QStringLiteral("one\ntwo"), 5, 1},
        {"start of a line", QStringLiteral("one\ntwo"), 4, 1},
        {"after a final line end", QStringLiteral("a\nb\n"), 4, 1},
        {"after a line separator", QStringLiteral("a\u2028b\nc"), 2, 1},
        {"after a paragraph separator's line", QStringLiteral("a\u2028b\nc"), 4, 2},
        {"next line", QStringLiteral("a\u0085b"), 2, 1},
    };
    for (const CaretCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        document.setPlainText(c.text);
        NotebookMarkdownHighlighter highlighter(&document, nullptr);
        EXPECT_EQ(highlighter.caretLineIndex(c.position), c.line);
    }
}

} // namespace
