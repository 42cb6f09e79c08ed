/*
 * Builds each Markdown block widget directly, feeds it text and synthetic input, and reads back
 * what it shows: text, character formats, geometry, pixels and clipboard. There is no shared
 * fixture; the helpers turn a piece of a document into a point on the widget and deliver mouse and
 * key events to it synchronously. Tests that need real geometry show their window and call
 * settle() before measuring or clicking. The clipboard belongs to the whole process, so a test
 * that checks it has to trigger its own copy first.
 */
#include "ui/agent/markdown/BlockquoteView.h"
#include "ui/agent/markdown/CodeBlockView.h"
#include "ui/agent/markdown/InlineCodeChip.h"
#include "ui/agent/markdown/MarkdownLabel.h"
#include "ui/agent/markdown/MarkdownListView.h"
#include "ui/agent/markdown/MarkdownTableView.h"
#include "ui/agent/markdown/MarkdownTextBlockView.h"
#include "platform/NotificationCenter.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "support/WaitUntil.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// The first character of the document that carries the format's anchor or text.
std::optional<int> positionOf(const QTextDocument &document, const std::function<bool(const QTextFragment &)> &match)
{
    // A fragment is a run of characters sharing one format, so linked words form a fragment apart
    // from the plain text around them. The position returned counts from the start of the
    // document, not of the block.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (match(it.fragment()))
                return it.fragment().position();
        }
    }
    // Nothing matched; the caller has to test the optional before using it.
    return std::nullopt;
}

// Adds the line's place inside its block to the block's place in the document. The document must
// already be laid out, since a block without lines gives an invalid QTextLine. The result is in
// document coordinates and is used as a widget point, so it relies on the document starting at the
// label's top left corner.
QPoint pointOf(const QTextDocument &document, int position)
{
    // QTextLayout counts from the start of its own block, so the block's position is taken off the
    // document position here and below.
    const QTextBlock block = document.findBlock(position);
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    const QPointF origin = document.documentLayout()->blockBoundingRect(block).topLeft();
    // Two pixels to the right puts the point inside the character instead of on its left edge, and
    // half the line height keeps it away from neighbouring lines.
    return (origin + QPointF(line.cursorToX(position - block.position()) + 2, line.y() + line.height() / 2)).toPoint();
}

// Sends a left press and then a release with no modifiers; both are handled before the function
// returns, so callers can check the effect at once.
void click(QWidget *target, const QPoint &point)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The buttons argument is the state after the event, so it holds the left button for the
        // press and nothing for the release.
        QMouseEvent event(type, QPointF(point), QPointF(target->mapToGlobal(point)), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
}

TEST(MarkdownTextBlockView, HeadingsAndParagraphsUseTheirFonts)
{
    // Level 0 stands for the paragraph font here; the other levels are passed to headingFont() as
    // they are.
    const struct {
        int level;
        int pixelSize;
        QFont::Weight weight;
    } cases[] = {{0, 13, QFont::Normal}, {1, 24, QFont::Bold}, {2, 20, QFont::DemiBold}, {3, 16, QFont::DemiBold}};
    for (const auto &c : cases) {
        const QFont font = c.level == 0 ? MarkdownTextBlockView::paragraphFont() : MarkdownTextBlockView::headingFont(c.level);
        MarkdownTextBlockView view(QStringLiteral("Words"), font);
        QTextCursor cursor(view.textField()->document());
        // QTextCursor::charFormat() describes the character before the cursor, so position 1 reads
        // the format of the first letter.
        cursor.setPosition(1);
        EXPECT_EQ(cursor.charFormat().font().pixelSize(), c.pixelSize) << c.level;
        EXPECT_EQ(cursor.charFormat().font().weight(), c.weight) << c.level;
    }
}

TEST(MarkdownLabel, OpensOnlyWebAndMailLinksThroughTheEnvironment)
{
    const struct {
        QString target;
        bool opens;
    } cases[] = {
        {"https://example.com/a?b=1", true},
        {"http://example.com", true},
        {"mailto:someone@example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"tavo://auth?code=1", false},
        {"relative/page.html", false},
        {"https://", false},
    };
    for (const auto &c : cases) {
        // Declared before the environment and the window, so the list that the lambda refers to
        // outlives both.
        QList<QUrl> opened;
        InterfaceEnvironment environment;
        environment.openLink = [&opened](const QUrl &url) { opened.append(url); };
        QWidget window;
        // The label is a child of this window, and the environment attached here is the one its
        // clicks are expected to reach.
        environment.attach(&window);
        auto *label = new MarkdownLabel(&window);
        label->setMarkdown(QStringLiteral("go [there](%1) now").arg(c.target), MarkdownTextBlockView::paragraphFont(),
                           SystemColor::label);
        label->setGeometry(0, 0, 400, 40);
        window.resize(400, 40);
        window.show();
        settle();
        // The words must be found for refused targets too: a refused link still shows "there" as a
        // run of its own, it just leads nowhere.
        const auto position = positionOf(*label->document(), [](const QTextFragment &f) { return f.text() == "there"; });
        ASSERT_TRUE(position);
        const QPoint point = pointOf(*label->document(), *position);
        // Hovering and clicking have to agree, so linkAt() is empty for exactly the targets that a
        // click does not open.
        EXPECT_EQ(label->linkAt(point).isEmpty(), !c.opens) << c.target.toStdString();
        click(label, point);
        // A click on plain text opens nothing either.
        click(label, pointOf(*label->document(), 0));
        // Counted after both clicks, so a total of 1 also shows that the click on "go" added
        // nothing. Being an ASSERT, it also guards the first() below.
        ASSERT_EQ(opened.size(), c.opens ? 1 : 0) << c.target.toStdString();
        if (c.opens) {
            EXPECT_EQ(opened.first(), QUrl(c.target)) << c.target.toStdString();
        }
    }
}

// Feeds image syntax and raw HTML to the label, then looks for traces of them in the shown text,
// the character formats and the document's resources.
TEST(MarkdownLabel, ImagesAndTagsShowAsWrittenAndLoadNothing)
{
    const QString texts[] = {
        QStringLiteral("![chart](https://example.com/a.png)"),
        QStringLiteral("<img src=\"https://example.com/a.png\"> and <b>bold</b>"),
        QStringLiteral("<script>alert(1)</script>"),
    };
    for (const QString &text : texts) {
        MarkdownLabel label;
        label.setMarkdown(text, MarkdownTextBlockView::paragraphFont(), SystemColor::label);
        // Only the link rule may take part of the image syntax; every other character stays.
        const QString shown = label.text();
        // For the first text the link rule may match "[chart](...)" and leave the "!" before it,
        // which gives "!chart". The HTML texts can pass only by coming out unchanged.
        EXPECT_TRUE(shown == text || shown == QStringLiteral("!chart")) << shown.toStdString();
        bool anyImage = false;
        for (QTextBlock block = label.document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it)
                anyImage = anyImage || it.fragment().charFormat().isImageFormat();
        }
        EXPECT_FALSE(anyImage);
        // An invalid variant means that the document holds no image under this address.
        EXPECT_FALSE(label.document()->resource(QTextDocument::ImageResource, QUrl("https://example.com/a.png")).isValid());
    }
}

TEST(MarkdownLabel, TakesTheColoursOfTheAppearanceItIsShownIn)
{
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    // The mode is set before the label exists, so the test does not start from whatever the system
    // uses.
    appearance.setMode(AppearanceMode::light);
    QWidget window;
    auto *label = new MarkdownLabel(&window);
    label->setMarkdown(QStringLiteral("words [link](https://example.com)"), MarkdownTextBlockView::paragraphFont(),
                       SystemColor::label);
    label->setGeometry(0, 0, 300, 30);
    window.show();
    settle();
    // Reads the character before the position. The shown text is "words link", so position 1 gives
    // the "w" and position 8 the "i" inside the link.
    const auto colourAt = [label](int position) {
        QTextCursor cursor(label->document());
        cursor.setPosition(position);
        return cursor.charFormat().foreground().color();
    };
    // Light comes twice so that the way back from dark is tested as well as the way there.
    for (bool dark : {false, true, false}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        // grab() paints the label immediately, so the formats are read after a paint without
        // waiting for the event loop.
        label->grab();
        EXPECT_EQ(colourAt(1), SystemColors::color(SystemColor::label, dark)) << dark;
        EXPECT_EQ(colourAt(8), SystemColors::color(SystemColor::controlAccent, dark)) << dark;
    }
}

// Compares positions in the document with the text they stand for, since a chip takes up less room
// in the document than its code has characters.
TEST(MarkdownLabel, CopiesTheSelectionWithChipsAsTheirCode)
{
    MarkdownLabel label;
    label.setMarkdown(QStringLiteral("run `SELECT 1` now\nand then"), MarkdownTextBlockView::paragraphFont(),
                      SystemColor::label);
    EXPECT_EQ(label.text(), "run SELECT 1 now\nand then");
    // "run " fills positions 0 to 3 and the whole chip is the single position 4, so the range 0 to
    // 5 yields all twelve characters of "run SELECT 1".
    label.select(0, 5);
    EXPECT_EQ(label.selectedText(), "run SELECT 1");
    // The key event goes straight to the label, so it needs neither focus nor a visible window.
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, QStringLiteral("c"));
    QApplication::sendEvent(&label, &copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "run SELECT 1");
}

// Shift+click moves the end of a label's selection and keeps its start, and follows no link.
TEST(MarkdownLabel, ShiftClickExtendsTheSelection)
{
    // Shown as "one two three four". From "two" at 4 to "four" at 14 the selection is "two three
    // ", whichever end is clicked first.
    const QString text = QStringLiteral("one two [three](https://example.com) four");
    const struct {
        const char *what;
        QString from; // a plain click at the start of this word first
        QString to;   // then Shift+click at the start of this one
        QString selected;
    } cases[] = {
        {"forward", "two", "four", "two three "},
        {"backward", "four", "two", "two three "},
        {"onto a link", "one", "three", "one two "},
    };
    for (const auto &c : cases) {
        QList<QUrl> opened;
        InterfaceEnvironment environment;
        environment.openLink = [&opened](const QUrl &url) { opened.append(url); };
        QWidget window;
        environment.attach(&window);
        auto *label = new MarkdownLabel(&window);
        label->setMarkdown(text, MarkdownTextBlockView::paragraphFont(), SystemColor::label);
        label->setGeometry(0, 0, 400, 40);
        window.resize(400, 40);
        window.show();
        settle();
        // A point just after the word's first caret place, nearer it than the next.
        const auto startOf = [&](const QString &word) {
            // An index into text() serves as a document position only because this text has no
            // chip. pointOf() adds two pixels and one is taken back, leaving the point one pixel
            // past the caret place.
            return pointOf(*label->document(), int(label->text().indexOf(word))) - QPoint(1, 0);
        };
        // This click sets the fixed end of the selection. None of the starting words is the link,
        // so it opens nothing itself.
        click(label, startOf(c.from));
        // Written out because click() sends its events without modifiers.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const QPoint at = startOf(c.to);
            QMouseEvent event(type, QPointF(at), QPointF(label->mapToGlobal(at)), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::ShiftModifier);
            QApplication::sendEvent(label, &event);
        }
        EXPECT_EQ(label->selectedText(), c.selected) << c.what;
        // Matters most for the last case, where the Shift+click lands on the link itself.
        EXPECT_TRUE(opened.isEmpty()) << c.what;
    }
}

// Gives the table rows that are too short and too long for its three headers, then checks the
// stored cells, the geometry and the text that fits.
TEST(MarkdownTableView, RowsTakeTheHeadersLengthAndColumnsShareTheWidth)
{
    MarkdownTableView table({"a", "b", "c"}, {{"1"}, {"1", "2", "3", "4"}, {"x", "**y**", "a very long cell that cannot fit its column"}});
    // The short row is padded with empty cells and the fourth cell of the long row is dropped.
    const QList<QStringList> rows{{"1", "", ""}, {"1", "2", "3"}, {"x", "**y**", "a very long cell that cannot fit its column"}};
    EXPECT_EQ(table.rows(), rows);
    // 300 pixels over three columns is 100 each; the check below allows one pixel for rounding.
    table.resize(300, table.sizeHint().height());
    for (int column = 0; column < 3; ++column)
        EXPECT_NEAR(table.cellRect(0, column).width(), 100, 1) << column;
    // Four rows are the header and three body rows, plus one pixel more.
    EXPECT_EQ(table.sizeHint().height(), 4 * table.rowHeight() + 1);
    // Row numbers leave out the header, so row 2 is the one starting with "x". Cells show their
    // markup as written.
    EXPECT_EQ(table.shownText(2, 1), "**y**");
    const QString cut = table.shownText(2, 2);
    // U+2026 is the ellipsis that ends a cell cut to its column.
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_LT(cut.size(), rows[2][2].size());

    const int oneRow = table.sizeHint().height();
    // One more body row than before, so the height must grow by exactly one row height.
    table.update({"a", "b", "c"}, {{"1"}, {"1", "2", "3"}, {"x"}, {"new"}});
    EXPECT_EQ(table.sizeHint().height(), oneRow + table.rowHeight());
    EXPECT_EQ(table.rows().last(), (QStringList{"new", "", ""}));
}

TEST(CodeBlockView, NamesItsLanguageAndCopiesTheWholeCurrentCode)
{
    // With no language given, the header falls back to "code"; the later update without one has to
    // bring that word back.
    CodeBlockView view(QStringLiteral("SELECT 1"), QString());
    EXPECT_EQ(view.languageText(), "code");
    view.update(QStringLiteral("SELECT 1\nFROM t"), QStringLiteral("sql"));
    EXPECT_EQ(view.languageText(), "sql");
    EXPECT_EQ(view.codeTextField()->text(), "SELECT 1\nFROM t");
    // A partial selection is made first to show that the button ignores it and takes the whole
    // code.
    view.codeTextField()->select(0, 3);
    view.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "SELECT 1\nFROM t");
    EXPECT_EQ(view.copyButton()->accessibleName(), "Copy code");
    view.update(QString(), QString());
    EXPECT_EQ(view.languageText(), "code");
    view.copyCode();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
}

// A long block is a column of labels: it draws line for line what one label of the whole code
// draws, and lays out only the labels that are seen.
TEST(CodeBlockView, ALongBlockDrawsAsOneLabelAndLaysOutOnlyWhatIsSeen)
{
    // Adding zero to six " UNION ALL" parts makes neighbouring lines differ in length, so a label
    // drawn at the wrong offset shows up in the pictures.
    QStringList lines;
    for (int line = 0; line < 1000; ++line)
        lines << QStringLiteral("SELECT %1 FROM t").arg(line) + QStringLiteral(" UNION ALL").repeated(line % 7);
    const QString code = lines.join(u'\n');
    QScrollArea area;
    area.setWidgetResizable(true);
    area.resize(360, 300);
    auto *view = new CodeBlockView(code, QStringLiteral("sql"));
    area.setWidget(view);
    area.show();
    settle();
    const QList<MarkdownLabel *> &pieces = view->codePieces();
    // 1000 lines in labels of 300 make three full ones and a last one of 100.
    ASSERT_EQ(pieces.size(), 4);
    // Only the first label reaches into the 300 pixel high area. The count is taken before the
    // seam loop below paints the others.
    qsizetype laidOut = std::count_if(pieces.cbegin(), pieces.cend(), [](MarkdownLabel *piece) { return !piece->isDeferred(); });
    EXPECT_EQ(laidOut, 1);

    // The reference: the same code, font and colour in one label, given the width of the pieces so
    // that its lines break at the same places.
    MarkdownLabel whole;
    whole.setPlainText(code, CodeBlockView::codeFont(), SystemColor::label);
    const int width = pieces.first()->width();
    whole.resize(width, whole.heightForWidth(width));
    // The column's offset inside the view; taking it off a piece's y gives the matching y in the
    // reference label.
    const int top = pieces.first()->y();
    // QRect::bottom() is the last row inside the rectangle, so one is added to get a height.
    EXPECT_EQ(pieces.last()->geometry().bottom() - top + 1, whole.height());
    // Across each seam between two labels the picture is the one label's.
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        // A strip 80 pixels high, 40 on each side of the seam, in the reference label's
        // coordinates.
        const QRect seam(0, pieces[i]->y() - top - 40, width, 80);
        QImage expected(seam.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        whole.QWidget::render(&expected, QPoint(), QRegion(seam));
        QImage shown(seam.size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(Qt::transparent);
        for (MarkdownLabel *piece : {pieces[i - 1], pieces[i]}) {
            // Moves the strip into the piece's own coordinates and clips it. The upper piece
            // contributes its last 40 rows and the lower one its first 40.
            const QRect part = seam.translated(0, top - piece->y()) & piece->rect();
            // The offset says where in the strip the clipped part lands: 0 for the upper piece and
            // 40 for the lower, provided the pieces touch without a gap.
            piece->QWidget::render(&shown, QPoint(0, piece->y() - top + part.top() - seam.top()), QRegion(part));
        }
        EXPECT_EQ(shown, expected) << "seam " << i;
    }
    EXPECT_EQ(pieces[1]->text(), lines.mid(300, 300).join(u'\n'));
    view->copyCode();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code);
}

// Sends one press with Ctrl held directly to the widget, whether or not it has focus.
void sendKey(QWidget *target, Qt::Key key, const QString &text)
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier, text);
    QApplication::sendEvent(target, &event);
}

// Sends a single event, unlike click(), so that a drag can be built from press, move and release.
// The buttons argument is what is still held after the event.
void sendMouse(QWidget *target, QEvent::Type type, const QPoint &point, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(point), QPointF(target->mapToGlobal(point)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Select All and a drag reach across the 300-line labels of a long block, and Copy takes what
// they selected, laying out no label that is not seen.
TEST(CodeBlockView, SelectionAndCopySpanTheWholeOfALongBlock)
{
    QStringList lines;
    for (int line = 0; line < 1000; ++line)
        lines << QStringLiteral("SELECT %1 FROM t").arg(line);
    const QString code = lines.join(u'\n');
    QScrollArea area;
    area.setWidgetResizable(true);
    area.resize(360, 300);
    auto *view = new CodeBlockView(code, QStringLiteral("sql"));
    area.setWidget(view);
    area.show();
    settle();
    const QList<MarkdownLabel *> &pieces = view->codePieces();
    ASSERT_EQ(pieces.size(), 4);

    // Typed once in the visible first label and once in the third, which lies outside the shown
    // area; either one must act for the whole block.
    for (MarkdownLabel *typedIn : {pieces.first(), pieces[2]}) {
        // Cleared so that the second round cannot pass on what the first one copied.
        QGuiApplication::clipboard()->clear();
        sendKey(typedIn, Qt::Key_A, QStringLiteral("a"));
        sendKey(typedIn, Qt::Key_C, QStringLiteral("c"));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), code);
        EXPECT_EQ(pieces.last()->selectionEnd(), pieces.last()->text().size());
        // Selecting and copying work on the text alone, so the last label must still be waiting
        // for its layout.
        EXPECT_TRUE(pieces.last()->isDeferred());
    }

    // From the sixth line of the first label down into the third; the first keeps the mouse.
    const QPoint press(30, pieces.first()->heightForWidth(pieces.first()->width()) * 5 / 300 + 2);
    const QPoint inThird(40, pieces[2]->height() / 2);
    const int start = pieces.first()->positionAt(press);
    // Turns a position in the third label into one in the whole code. Each + 1 is the line break
    // between two labels, which neither label's text contains.
    const int end = int(pieces[0]->text().size() + 1 + pieces[1]->text().size() + 1) + pieces[2]->positionAt(inThird);
    sendMouse(pieces.first(), QEvent::MouseButtonPress, press, Qt::LeftButton);
    // Qt keeps sending a drag to the widget that was pressed, so the point in the third label is
    // converted to the first label's coordinates.
    sendMouse(pieces.first(), QEvent::MouseMove, inThird + pieces[2]->pos() - pieces.first()->pos(), Qt::LeftButton);
    sendMouse(pieces.first(), QEvent::MouseButtonRelease, inThird + pieces[2]->pos() - pieces.first()->pos(),
              Qt::NoButton);
    // Five lines lie above the press, so a start of 0 would mean the point was not resolved and
    // the comparisons below would prove little.
    ASSERT_GT(start, 0);
    EXPECT_EQ(view->selectedCode(), code.mid(start, end - start));
    // A label in the middle of the drag is selected from end to end, while the last one, beyond
    // the release, has nothing selected.
    EXPECT_EQ(pieces[1]->selectionStart(), 0);
    EXPECT_EQ(pieces[1]->selectionEnd(), pieces[1]->text().size());
    EXPECT_EQ(pieces.last()->selectionEnd(), 0);
    sendKey(pieces.first(), Qt::Key_C, QStringLiteral("c"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), code.mid(start, end - start));

    // A fresh press starts a new selection.
    sendMouse(pieces[1], QEvent::MouseButtonPress, QPoint(5, 5), Qt::LeftButton);
    sendMouse(pieces[1], QEvent::MouseButtonRelease, QPoint(5, 5), Qt::NoButton);
    // The press in the second label has to clear the first label's part as well, or the old drag
    // would survive in pieces.
    EXPECT_EQ(view->selectedCode(), QString());
    EXPECT_EQ(pieces.first()->selectionStart(), pieces.first()->selectionEnd());
}

TEST(CodeBlockView, TheCopyButtonShowsTheAccentForHalfASecond)
{
    // Held by a unique_ptr so that the view can be destroyed at a chosen moment further down.
    auto view = std::make_unique<CodeBlockView>(QStringLiteral("x"), QStringLiteral("sql"));
    const auto resting = view->copyButton()->tint();
    ASSERT_EQ(resting, std::optional<ColorRole>(SystemColor::secondaryLabel));
    QElapsedTimer clock;
    clock.start();
    view->copyCode();
    EXPECT_EQ(view->copyButton()->tint(), std::optional<ColorRole>(SystemColor::controlAccent));
    // Runs the event loop in slices of up to 20 ms until the tint is back. The two second limit
    // turns a tint that never returns into a failure instead of a hang.
    while (view->copyButton()->tint() != resting && clock.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(view->copyButton()->tint(), resting);
    // The 20 ms of slack allows for a timer that fires slightly early.
    EXPECT_GE(clock.elapsed(), CodeBlockView::copyFeedbackMilliseconds - 20);
    // A view freed while its feedback is pending leaves nothing behind to run.
    view->copyCode();
    // Destroys the view while its second feedback is still pending.
    view.reset();
    QElapsedTimer after;
    after.start();
    // Keeps handling events until after the feedback was due. There is no expectation here: a
    // callback that still reached for the freed view would have to run inside this loop.
    while (after.elapsed() < CodeBlockView::copyFeedbackMilliseconds + 100)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(MarkdownListView, MarkersCountPositionsAndTasksShowTheirBox)
{
    // The second field makes an item a task and the third ticks its box. Tasks still count as
    // positions, so in the ordered list "c" gets "3." after the box of "b".
    const QList<ListItem> items{{"a"}, {"b", true, true}, {"c"}, {"d", true, false}};
    const struct {
        bool ordered;
        QStringList markers;
    } cases[] = {
        {true, {"1.", "☑", "3.", "☐"}},
        {false, {"•", "☑", "•", "☐"}},
    };
    for (const auto &c : cases) {
        MarkdownListView list(items, c.ordered);
        EXPECT_EQ(list.markerTexts(), c.markers);
        EXPECT_EQ(list.rowCount(), 4);
        EXPECT_EQ(list.itemLabel(2)->text(), "c");
    }
    MarkdownListView list(items, true);
    // The items stay the same and only the ordering changes, which must be enough to renew the
    // markers.
    list.update(items, false);
    EXPECT_EQ(list.markerTexts(), cases[1].markers);
    list.update(items, false);
    EXPECT_EQ(list.rowCount(), 4);
    // Each row has one MarkdownLabel, so more than four would mean that rows from an earlier
    // update are still alive.
    EXPECT_EQ(list.findChildren<MarkdownLabel *>().size(), 4);
    list.update({}, false);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(list.sizeHint().height(), 0);
}

// Compares label addresses before and after each update to tell a row that was changed in place
// from one that was built anew.
TEST(MarkdownListView, AListGrowingAtItsEndKeepsItsEarlierRows)
{
    MarkdownListView list({{"first"}, {"sec"}}, true);
    const QList<MarkdownLabel *> before = list.findChildren<MarkdownLabel *>();
    MarkdownLabel *first = list.itemLabel(0);
    MarkdownLabel *second = list.itemLabel(1);
    // The second item grows from "sec" to "second" while a third is added, as happens when text
    // arrives bit by bit.
    list.update({{"first"}, {"second"}, {"third"}}, true);
    EXPECT_EQ(list.itemLabel(0), first);
    EXPECT_EQ(list.itemLabel(1), second) << "a grown item keeps its row";
    EXPECT_EQ(list.itemLabel(1)->text(), "second");
    EXPECT_EQ(list.itemLabel(2)->text(), "third");
    EXPECT_EQ(list.markerTexts(), (QStringList{"1.", "2.", "3."}));
    // A changed marker builds the row again; the rows before it stay.
    list.update({{"first"}, {"second", true, false}}, true);
    EXPECT_EQ(list.itemLabel(0), first);
    EXPECT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.markerTexts(), (QStringList{"1.", "☐"}));
    EXPECT_EQ(list.itemLabel(1)->text(), "second");
    // The third row and the replaced second one must be destroyed by the time update() returns,
    // not left for the event loop.
    EXPECT_EQ(list.findChildren<MarkdownLabel *>().size(), 2);
}

// Item text goes through the inline rules: the asterisks and backticks vanish from text(), and
// position 1 reads the bold "b".
TEST(MarkdownListView, AnItemsMarkupIsRendered)
{
    MarkdownListView list({{"**bold** and `chip`"}}, false);
    QTextCursor cursor(list.itemLabel(0)->document());
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(list.itemLabel(0)->text(), "bold and chip");
}

TEST(BlockquoteView, QuotesAreItalicSecondaryTextBesideAnInsetBar)
{
    BlockquoteView quote(QStringLiteral("quoted **words**"));
    QTextCursor cursor(quote.textField()->document());
    cursor.setPosition(1);
    EXPECT_TRUE(cursor.charFormat().fontItalic());
    // The last argument asks for the light colour; this test sets no dark mode.
    EXPECT_EQ(cursor.charFormat().foreground().color(), SystemColors::color(SystemColor::secondaryLabel, false));
    EXPECT_EQ(quote.textField()->text(), "quoted words");
    // The bar is 3 pixels wide and inset by 2 at the top and bottom, so a height of 40 leaves 36.
    // The width of the quote plays no part.
    EXPECT_EQ(BlockquoteView::accentBarRect(QSize(300, 40)), QRect(0, 2, 3, 36));
    quote.setText(QStringLiteral("new"));
    EXPECT_EQ(quote.textField()->text(), "new");
    HorizontalRuleView rule;
    // Equal minimum and maximum fix the rule at one pixel, whatever a layout offers it.
    EXPECT_EQ(rule.maximumHeight(), 1);
    EXPECT_EQ(rule.minimumHeight(), 1);
}

} // namespace
