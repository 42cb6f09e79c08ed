/*
 * Builds real message rows, lays each out in a shown page, then drives them with synthetic events
 * and checks geometry, action bar opacity, callbacks, clipboard text and rendered pixels. Rows go
 * into a parent page before their geometry is read, because their sizes come from the layout pass
 * that follows. The page owns the row, so the raw pointers in a test are good while that page is
 * in scope. Live rows go through a fixed sequence: created empty, fed lists of parts, then
 * finished with the full stored content, after which they are compared with a row built from that
 * content directly.
 */
#include "ui/agent/AgentMessageRowView.h"

#include "services/agent/AgentStoredMarkup.h"
#include "support/RenderFolder.h"
#include "support/WaitUntil.h"
#include "ui/agent/AgentErrorBanner.h"
#include "ui/agent/AppearEffect.h"
#include "ui/agent/MessageActionBars.h"
#include "ui/kit/SystemColors.h"
#include "ui/agent/StreamingPartsView.h"
#include "ui/agent/markdown/MarkdownContentView.h"
#include "ui/agent/markdown/MarkdownLabel.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/agent/AgentViewTesting.h"

#include <gtest/gtest.h>

namespace {

// A fixed time, so that no row depends on the clock of the machine running the tests.
const QDateTime sentAt(QDate(2026, 3, 4), QTime(9, 41));

// A row in a column of the given width, laid out as the message list lays it out.
struct Placed {
    // Adding the row to the layout makes it a child of the page, which then deletes it; callers
    // create the row with new and must not delete it.
    explicit Placed(AgentMessageRowView *row, int width = 420)
    {
        auto *layout = new QVBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(row);
        // The stretch takes the spare height of the 500 pixel page. Without it the row could be
        // given that space, and the exact height checks would measure the page instead of the
        // row's content.
        layout->addStretch(1);
        page.resize(width, 500);
        // Away from where the pointer rests, so only the test's own events hover the row.
        page.move(QCursor::pos() + QPoint(50, 50));
        page.show();
        // Runs the pending show and layout events, so callers can read final geometry as soon as
        // the constructor returns.
        QApplication::processEvents();
    }
    QWidget page;
};

// One width scenario for a user bubble. An expected text width of 1 is a marker as well as a size:
// it selects the case where the row is too narrow for any text.
struct BubbleCase {
    const char *text;
    int rowWidth;
    int expectedTextWidth; // 0: the text's natural width
    bool wraps;
};

TEST(AgentMessageRowView, TheUserBubbleHugsItsTextSitsRightAndWrapsAtEightyPercent)
{
    // At row width 300 the bubble may take int(300 * 0.8) = 240, and 24 of side padding leaves 216
    // for text. At row width 30 the limit is 24, which the padding uses up entirely, so the text
    // is held at 1 by 1 rather than reaching zero.
    const BubbleCase cases[] = {
        {"Hi", 420, 0, false},
        {"A question long enough to need a few lines in a narrow panel, and then some more words.", 300,
         int(300 * 0.8) - 24, true},
        {"Hi", 30, 1, false},
    };
    for (const BubbleCase &c : cases) {
        auto *row = new AgentMessageRowView(AgentMessageRole::user, QString::fromUtf8(c.text), sentAt, std::nullopt);
        Placed placed(row, c.rowWidth);
        ASSERT_NE(row->containerView(), nullptr);
        EXPECT_EQ(row->markdownContentView(), nullptr) << "a user row never shows markdown";
        EXPECT_EQ(row->textView()->parentWidget(), row->containerView());
        const QRect bubble = row->containerView()->geometry();
        const QRect text = row->textView()->geometry();
        // The narrow case stops here because the remaining rules cannot hold for it: 1 pixel of
        // text plus 24 of padding is 25, already above the limit of 24.
        if (c.expectedTextWidth == 1) {
            EXPECT_EQ(text.size(), QSize(1, 1)) << c.rowWidth;
            continue;
        }
        // QRect::right() is left + width - 1, so the last column of the row is width() - 1. The
        // same offset applies to bottom() in the checks further down.
        EXPECT_EQ(bubble.right(), row->width() - 1) << "the bubble sits at the right edge";
        EXPECT_LE(bubble.width(), int(row->width() * 0.8)) << c.text;
        EXPECT_EQ(text.topLeft(), QPoint(12, 8));
        // The padding is 12 on each side and 8 above and below, hence 24 across and 16 down.
        EXPECT_EQ(bubble.width(), text.width() + 24);
        EXPECT_EQ(bubble.height(), text.height() + 16);
        if (c.expectedTextWidth > 0)
            EXPECT_EQ(text.width(), c.expectedTextWidth);
        else
            EXPECT_LT(text.width(), 40) << "a short message keeps its natural width";
        const int oneLine = QFontMetrics(row->textView()->font()).height();
        // Text counts as wrapped above two line heights, so a single line with some extra leading
        // still passes as unwrapped, and the long question has to run well past two lines at 216
        // pixels.
        EXPECT_EQ(text.height() > 2 * oneLine, c.wraps) << c.text;
        // The bar is under the bubble at the right.
        ASSERT_NE(row->userActionBar(), nullptr);
        EXPECT_EQ(row->userActionBar()->geometry().right(), row->width() - 1 - 6);
        EXPECT_EQ(row->userActionBar()->geometry().bottom(), row->height() - 1);
        // The row is the bubble plus a 28 pixel strip for the action bar. The strip takes up
        // height even while the bar is transparent, so showing the bar does not move the rows
        // below.
        EXPECT_EQ(row->height(), bubble.height() + 28);
    }
}

TEST(AgentMessageRowView, AnAssistantRowRendersMarkdownAndKeepsItsTextViewOutOfSight)
{
    auto *row = new AgentMessageRowView(AgentMessageRole::assistant, QStringLiteral("**Done.** Two rows."), sentAt,
                                        AgentMessageFeedback::down);
    Placed placed(row);
    EXPECT_EQ(row->containerView(), nullptr);
    ASSERT_NE(row->markdownContentView(), nullptr);
    // The expected text comes from a separate view given the same source, so the check follows the
    // markdown renderer instead of repeating its output here.
    MarkdownContentView reference;
    reference.setMarkdown(QStringLiteral("**Done.** Two rows."));
    EXPECT_EQ(row->markdownContentView()->plainText(), reference.plainText());
    EXPECT_EQ(row->markdownContentView()->currentBlocks().size(), 1);
    // The text view exists for assistant rows too, so code that reaches for it gets an object;
    // what is checked is that it stays hidden.
    EXPECT_FALSE(row->textView()->isVisible());
    ASSERT_NE(row->assistantActionBar(), nullptr);
    EXPECT_EQ(row->assistantActionBar()->currentFeedback(), AgentMessageFeedback::down);
    EXPECT_TRUE(row->assistantActionBar()->thumbsDownButton()->isSelected());
    EXPECT_EQ(row->assistantActionBar()->geometry().left(), 0);
    EXPECT_EQ(row->assistantActionBar()->geometry().bottom(), row->height() - 1);
    EXPECT_EQ(row->markdownContentView()->geometry().top(), 4);
    // Content starts 4 pixels down and ends where the 28 pixel bar strip begins.
    EXPECT_EQ(row->markdownContentView()->geometry().bottom(), row->height() - 1 - 28);

    auto *empty = new AgentMessageRowView(AgentMessageRole::assistant, QString(), sentAt, std::nullopt);
    Placed placedEmpty(empty);
    ASSERT_NE(empty->markdownContentView(), nullptr);
    // Empty content yields a markdown view with no blocks, not a null view, so callers need no
    // special case for it.
    EXPECT_TRUE(empty->markdownContentView()->blockViews().isEmpty());
    EXPECT_NE(empty->assistantActionBar(), nullptr) << "an empty answer still has its bar";
}

// Tab reaches the bar's buttons, and a bar the keyboard is on shows, for either role; it hides
// again once the keyboard leaves it.
TEST(AgentMessageRowView, TabReachesTheBarAndShowsItWhileTheKeyboardIsOnIt)
{
    // Sends the key to whichever widget has focus, so something must hold focus before each call.
    // QWidget's own key handling then moves focus along the tab chain.
    const auto pressTab = [] {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
    };
    for (const AgentMessageRole role : {AgentMessageRole::assistant, AgentMessageRole::user}) {
        SCOPED_TRACE(role == AgentMessageRole::assistant ? "assistant" : "user");
        auto *row = new AgentMessageRowView(role, QStringLiteral("Answer"), sentAt, std::nullopt);
        Placed placed(row);
        // The composer's place: the only other stop, so Tab goes round from it onto the bar.
        auto *composer = new QLineEdit(&placed.page);
        // The page is already visible by now, and a child added to a visible parent stays hidden
        // until shown; a hidden widget cannot take focus.
        composer->show();
        QApplication::setActiveWindow(&placed.page);
        composer->setFocus(Qt::OtherFocusReason);
        // Window activation may arrive through the event loop, so focus is waited for rather than
        // assumed.
        ASSERT_TRUE(waitUntil([&] { return composer->hasFocus(); }));
        EXPECT_EQ(row->actionBarOpacity(), 0);

        QWidget *copy = role == AgentMessageRole::assistant ? static_cast<QWidget *>(row->assistantActionBar()->copyButton())
                                                            : row->userActionBar()->copyButton();
        // The limit of four presses ends the loop even if focus never reaches the button, leaving
        // the check after it to report the failure.
        for (int presses = 0; presses < 4 && !copy->hasFocus(); ++presses) {
            pressTab();
            EXPECT_TRUE(row->actionBar()->isAncestorOf(QApplication::focusWidget()));
            // Read straight after the key press with no waiting: keyboard focus brings the bar to
            // full opacity at once, unlike the fade used for the pointer.
            EXPECT_EQ(row->actionBarOpacity(), 1) << "the bar shows while the keyboard is on it";
        }
        EXPECT_TRUE(copy->hasFocus()) << "Tab reaches the copy button";
        // Carries on through any buttons after copy until focus comes round to the line edit
        // again.
        for (int presses = 0; presses < 4 && !composer->hasFocus(); ++presses)
            pressTab();
        EXPECT_TRUE(composer->hasFocus());
        EXPECT_TRUE(waitUntil([&] { return row->actionBarOpacity() == 0; })) << "and hides once it leaves";
    }
}

TEST(AgentMessageRowView, TheBarShowsUnderThePointerAndStaysWhileHoveredWhenNoLongerAlwaysShown)
{
    auto *row = new AgentMessageRowView(AgentMessageRole::assistant, QStringLiteral("Answer"), sentAt, std::nullopt);
    Placed placed(row);
    EXPECT_EQ(row->actionBarOpacity(), 0) << "hidden at rest";
    row->setActionBarAlwaysVisible(true);
    // Switching the always-visible setting takes effect immediately in both directions while the
    // row is not hovered, so neither check waits.
    EXPECT_EQ(row->actionBarOpacity(), 1);
    row->setActionBarAlwaysVisible(false);
    EXPECT_EQ(row->actionBarOpacity(), 0);

    enterWidget(row);
    EXPECT_TRUE(row->isHovering());
    ASSERT_TRUE(waitUntil([&] { return row->actionBarOpacity() == 1; })) << "fades in under the pointer";
    row->setActionBarAlwaysVisible(true);
    // Turning the setting off must consult the hover state. If it simply hid the bar, the buttons
    // would vanish under the pointer.
    row->setActionBarAlwaysVisible(false);
    EXPECT_EQ(row->actionBarOpacity(), 1) << "a hovered row keeps its bar";

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_FALSE(row->isHovering());
    // No events have been processed since the leave, so the fade has not advanced and opacity
    // still reads 1.
    EXPECT_EQ(row->actionBarOpacity(), 1) << "the fade out takes its time";
    ASSERT_TRUE(waitUntil([&] { return row->actionBarOpacity() == 0; }));

    row->setActionBarAlwaysVisible(true);
    enterWidget(row);
    QApplication::sendEvent(row, &leave);
    EXPECT_EQ(row->actionBarOpacity(), 1) << "an always-shown bar ignores the pointer";
}

TEST(AgentMessageRowView, TheLiveRowShowsARunningBlockUntilPartsArriveAndHasNoBar)
{
    AgentMessageRowView *row = AgentMessageRowView::makeStreamingRow();
    Placed placed(row);
    ASSERT_NE(row->streamingPartsView(), nullptr);
    EXPECT_EQ(row->actionBar(), nullptr);
    // An empty list of parts is what creates the placeholder; it stands in until there is
    // something to show.
    row->updateStreamingParts({});
    ThinkingBlockView *placeholder = row->streamingPartsView()->placeholderView();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_FALSE(placeholder->isFinished());
    EXPECT_EQ(placeholder->title(), QStringLiteral("Thinking..."));
    row->updateStreamingParts({});
    // The same pointer must come back, since a rebuild on each empty update would restart the
    // block.
    EXPECT_EQ(row->streamingPartsView()->placeholderView(), placeholder) << "no second placeholder";
    EXPECT_EQ(row->streamingPartsView()->findChildren<ThinkingBlockView *>().size(), 1);

    row->updateStreamingParts({StreamingPart::text(QStringLiteral("Hello"))});
    EXPECT_EQ(row->streamingPartsView()->placeholderView(), nullptr);
    // Searches the children without running the event loop first, so the placeholder has to leave
    // the view during the update itself; a deferred deletion alone would still be found here. The
    // earlier pointer must not be used after this.
    EXPECT_TRUE(row->streamingPartsView()->findChildren<ThinkingBlockView *>().isEmpty());

    enterWidget(row);
    EXPECT_FALSE(row->isHovering()) << "the live row takes no hover";
}

TEST(AgentMessageRowView, AFinishedLiveRowMatchesTheRowOfTheStoredMessageAndCopiesItsText)
{
    // Stored content as one string: a thinking element, a tool call element, then the markdown
    // answer.
    const QString content = agent_markup::thinkingElement(QStringLiteral("Look"), 2)
                            + agent_markup::toolCallElement(QStringLiteral("list_tables"), QStringLiteral("Listing all tables"))
                            + QStringLiteral("The **answer** is 42.");
    AgentMessageRowView *live = AgentMessageRowView::makeStreamingRow();
    Placed placedLive(live);
    live->updateStreamingParts({StreamingPart::text(QStringLiteral("The answer"))});
    // The streamed text was just "The answer"; the full content passed here replaces it, which is
    // why the row can match the stored one.
    live->finishStreaming(content, sentAt, AgentMessageFeedback::up);
    auto *stored = new AgentMessageRowView(AgentMessageRole::assistant, content, sentAt, AgentMessageFeedback::up);
    Placed placedStored(stored);

    EXPECT_FALSE(live->isStreamingRow());
    EXPECT_EQ(live->streamingPartsView(), nullptr);
    ASSERT_NE(live->markdownContentView(), nullptr);
    EXPECT_EQ(live->markdownContentView()->plainText(), stored->markdownContentView()->plainText());
    EXPECT_EQ(live->markdownContentView()->currentBlocks().size(), stored->markdownContentView()->currentBlocks().size());
    ASSERT_NE(live->assistantActionBar(), nullptr);
    EXPECT_EQ(live->assistantActionBar()->currentFeedback(), AgentMessageFeedback::up);

    // The outer optional tells whether the callback ran, and the inner one is the feedback it
    // gave. A plain optional could not tell "never called" from "called with no feedback".
    std::optional<std::optional<AgentMessageFeedback>> reported;
    int retries = 0;
    live->onFeedbackChanged = [&](std::optional<AgentMessageFeedback> feedback) { reported = feedback; };
    live->onRetry = [&] { ++retries; };
    // Finishing the stream created new widgets, which need a layout pass before a press at a
    // button's centre lands where it should.
    QApplication::processEvents();
    pressAtCentre(live->assistantActionBar()->thumbsUpButton());
    ASSERT_TRUE(reported.has_value());
    EXPECT_EQ(*reported, std::nullopt) << "a second thumbs up takes the feedback back";
    pressAtCentre(live->assistantActionBar()->retryButton());
    EXPECT_EQ(retries, 1);

    // Emptied first so that whatever is read next must have come from the press.
    QGuiApplication::clipboard()->clear();
    pressAtCentre(live->assistantActionBar()->copyButton());
    // Copying gives the rendered plain text, without markdown signs or the stored elements'
    // markup.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), live->markdownContentView()->plainText());

    auto *user = new AgentMessageRowView(AgentMessageRole::user, QStringLiteral("line one\nline two"), sentAt, std::nullopt);
    Placed placedUser(user);
    pressAtCentre(user->userActionBar()->copyButton());
    // The clipboard still held the assistant's answer before this press, so a copy that did
    // nothing would fail. The line break must survive.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("line one\nline two"));
}

TEST(AgentMessageRowView, RowsRenderInLightAndDark)
{
    const QString stored = QStringLiteral("Here is what I found:\n\n- **12** orders today\n- `orders.total` sums to 1,240\n\n"
                                          "```sql\nSELECT count(*) FROM orders;\n```");
    for (const bool dark : {false, true}) {
        // Set up before the page and its widgets so they are created under this appearance, and
        // destroyed after them at the end of each pass.
        const RenderAppearance appearance(dark);
        QWidget page;
        page.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&page);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(6);
        auto *user = new AgentMessageRowView(AgentMessageRole::user, QStringLiteral("How many orders came in today?"),
                                             sentAt, std::nullopt);
        auto *answer = new AgentMessageRowView(AgentMessageRole::assistant, stored, sentAt, AgentMessageFeedback::up);
        answer->setActionBarAlwaysVisible(true);
        auto *second = new AgentMessageRowView(AgentMessageRole::user, QStringLiteral("And by region?"), sentAt, std::nullopt);
        // The callback returns a constant, so nothing the row derives from it varies between runs.
        AgentMessageRowView *live = AgentMessageRowView::makeStreamingRow([] { return qint64(0); });
        auto *banner = new AgentErrorBanner(QStringLiteral("The model is overloaded right now. Try again in a moment."));
        // The casts give the braced list a single element type; without them the mixed pointer
        // types cannot be deduced.
        for (QWidget *row : {static_cast<QWidget *>(user), static_cast<QWidget *>(answer), static_cast<QWidget *>(second),
                             static_cast<QWidget *>(live), static_cast<QWidget *>(banner)})
            layout->addWidget(row);
        layout->addStretch(1);
        page.resize(420, 900);
        page.show();
        live->updateStreamingParts(
            {StreamingPart::thinking(QStringLiteral("**Grouping by region**\nThe orders table has a region column.")),
             StreamingPart::toolCall({QStringLiteral("a"), QStringLiteral("get_table_schema"),
                                      QStringLiteral("Reading orders schema"), std::nullopt, true, 1}),
             StreamingPart::toolCall({QStringLiteral("b"), QStringLiteral("run_query"),
                                      QStringLiteral("SELECT region, count(*) FROM orders GROUP BY 1"), std::nullopt,
                                      false, 1}),
             StreamingPart::text(QStringLiteral("Most orders come from the **north**")),
             StreamingPart::toolCall({QStringLiteral("c"), QStringLiteral("create_chart_block"),
                                      QStringLiteral("Chart"), std::nullopt, false, 2})});
        // Waits for the appear effects to be gone, because a grab taken in the middle of one would
        // capture partly shown parts.
        waitUntil([&] { return !live->findChild<AppearEffect *>(); }, 1000);
        QApplication::processEvents();
        // Widget coordinates are used directly as pixel positions below, which assumes a device
        // pixel ratio of 1.
        const QImage image = page.grab().toImage();
        // The bubble is the accent in either appearance; the page follows the appearance.
        const QPoint inBubble = user->containerView()->mapTo(&page, QPoint(4, user->containerView()->height() / 2));
        EXPECT_EQ(image.pixelColor(inBubble), SystemColors::color(NamedTint::appAccent, dark)) << dark;
        // Samples the page's left margin, where no row is drawn. A grey level under 110 counts as
        // dark, and that result must equal the requested appearance.
        EXPECT_EQ(qGray(image.pixel(2, 450)) < 110, dark);
        // The banner's alert symbol is drawn, in its own tint, over the icon's square.
        const QPoint iconCentre = banner->mapTo(&page, QPoint(12 + 15, 12 + 15));
        const QRect iconArea(iconCentre - QPoint(7, 7), QSize(14, 14));
        int tinted = 0;
        for (int x = iconArea.left(); x <= iconArea.right(); ++x) {
            for (int y = iconArea.top(); y <= iconArea.bottom(); ++y) {
                const QColor pixel = image.pixelColor(x, y);
                // Counts pixels whose red exceeds green by more than 60: 200 against 130 counts,
                // while a neutral grey has equal channels and does not.
                tinted += pixel.red() > pixel.green() + 60 ? 1 : 0;
            }
        }
        // The area holds 14 by 14 = 196 pixels; asking for more than 10 accepts a thin symbol but
        // not a few stray edge pixels.
        EXPECT_GT(tinted, 10) << dark;
        // Each appearance has its own file name, so the second pass keeps the first image. A
        // failed save fails the test.
        EXPECT_TRUE(image.save(renderFolder() + (dark ? QStringLiteral("/agent-message-rows-dark.png")
                                                      : QStringLiteral("/agent-message-rows-light.png"))));
    }
}

} // namespace
