/*
 * Checks the collapsible thinking block: its title, its live and finished phases, how it opens and
 * closes, and how its tool calls are grouped and drawn. A live block starts on the first
 * setStreaming(true), which records the time and opens it, and ends for good on
 * setStreaming(false), which closes it and settles the title. A stored block is finished from the
 * start and opens by click or by call. Time comes from a clock passed in, so durations are exact,
 * while tests of animations and scrolling run the real event loop.
 */
#include "ui/agent/markdown/MarkdownContentView.h"
#include "ui/agent/markdown/ScrollAnchor.h"
#include "ui/agent/markdown/ThinkingBlockView.h"

#include "services/agent/AgentToolCallDisplay.h"
#include "ui/kit/SymbolImage.h"
#include "support/WaitUntil.h"

#include <QAccessible>
#include <QApplication>
#include <QEasingCurve>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The returned function holds a pointer to this object and reads the time on each call, so
// changing the field moves the block's clock. The object must stay in place and outlive the block,
// which is why the tests declare it first.
struct FakeClock {
    qint64 now = 1'000'000;
    ThinkingBlockView::Clock clock()
    {
        return [this] { return now; };
    }
};

TEST(ThinkingBlockView, ReadsATitleFromTheStartOfTheReasoning)
{
    // A title counts only at the very start, so one leading space turns it into plain text. While
    // the closing stars haven't arrived, as in "**Checking", there is neither title nor body,
    // which keeps half a title out of the reasoning. Empty stars are dropped without giving a
    // title. Line breaks after the title are removed, but the indentation of the next line stays.
    const struct {
        QString text;
        std::optional<QString> title;
        QString body;
    } cases[] = {
        {"**Checking tables**\n\nThe users table", "Checking tables", "The users table"},
        {"**Ab**", "Ab", ""},
        {"**Ab**\r\n  indented", "Ab", "  indented"},
        {"**", std::nullopt, ""},
        {"**Checking", std::nullopt, ""},
        {"****x", std::nullopt, "x"},
        {" **Title** rest", std::nullopt, " **Title** rest"},
        {"plain *text*", std::nullopt, "plain *text*"},
        {"", std::nullopt, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ThinkingBlockView::extractTitle(c.text), c.title) << c.text.toStdString();
        EXPECT_EQ(ThinkingBlockView::stripTitle(c.text), c.body) << c.text.toStdString();
    }
}

TEST(ThinkingBlockView, AStoredBlockNamesItsDuration)
{
    // Zero and negative durations give the plain word, one gives the singular, and 75 stays in
    // seconds instead of becoming minutes.
    const std::pair<qint64, QString> cases[] = {
        {0, "Thought"}, {1, "Thought for 1 second"}, {2, "Thought for 2 seconds"}, {-3, "Thought"}, {75, "Thought for 75 seconds"}};
    for (const auto &[duration, title] : cases) {
        ThinkingBlockView block(QStringLiteral("reasoning"), duration, false);
        EXPECT_EQ(block.title(), title);
        EXPECT_TRUE(block.isFinished());
        EXPECT_TRUE(block.isChevronVisible());
        EXPECT_FALSE(block.isExpanded());
        EXPECT_FALSE(block.shimmer().maskLayer());
        EXPECT_EQ(block.sizeHint().height(), ThinkingBlockView::headerHeight);
    }
    // A title in the text wins over the duration of 9 seconds and is taken out of the body.
    ThinkingBlockView titled(QStringLiteral("**Checking tables**\n\nmore"), 9, false);
    EXPECT_EQ(titled.title(), "Checking tables");
    EXPECT_EQ(titled.markdownView()->plainText(), "more");
}

TEST(ThinkingBlockView, TheLivePhaseRunsOnItsClock)
{
    // Milliseconds are cut to whole seconds with a minimum of one: 400 and 1999 both give 1
    // second, 2000 gives 2 and 61,900 gives 61.
    const struct {
        qint64 elapsedMs;
        QString title;
    } cases[] = {{400, "Thought for 1 second"}, {1999, "Thought for 1 second"}, {2000, "Thought for 2 seconds"},
                 {61'900, "Thought for 61 seconds"}};
    for (const auto &c : cases) {
        FakeClock clock;
        ThinkingBlockView block(QStringLiteral("why"), 0, true, clock.clock());
        // Gives the block a width, which its text needs to be laid out and to get a height.
        block.resize(400, block.sizeHint().height());
        // Created live: shimmering, no chevron, not yet started.
        EXPECT_EQ(block.title(), "Thinking...");
        EXPECT_TRUE(block.shimmer().maskLayer());
        EXPECT_FALSE(block.isChevronVisible());
        EXPECT_FALSE(block.streamingStartTime());
        block.setStreaming(true);
        EXPECT_EQ(block.streamingStartTime(), clock.now);
        EXPECT_TRUE(block.isExpanded());
        EXPECT_TRUE(block.isChevronVisible());
        EXPECT_GT(block.contentHeight(), 0);
        clock.now += 100;
        block.setStreaming(true); // keeps the first start
        EXPECT_EQ(block.streamingStartTime(), clock.now - 100);
        // The clock has already moved by 100, so this brings the total to the case's value: 100 +
        // 300 = 400. Had the second start replaced the first, the 2000 case would come out as 1
        // second.
        clock.now += c.elapsedMs - 100;
        block.setStreaming(false);
        EXPECT_EQ(block.title(), c.title);
        EXPECT_TRUE(block.isFinished());
        EXPECT_FALSE(block.isExpanded());
        EXPECT_EQ(block.contentHeight(), 0);
        EXPECT_FALSE(block.shimmer().maskLayer());
        // Finished is final.
        clock.now += 10'000;
        // Neither call may change anything now: the 10 seconds added above would show in the title
        // if the duration were worked out again, and the second call would reopen the block.
        block.setStreaming(false);
        block.setStreaming(true);
        EXPECT_EQ(block.title(), c.title);
        EXPECT_FALSE(block.isExpanded());
        EXPECT_FALSE(block.shimmer().maskLayer());
    }
}

TEST(ThinkingBlockView, ALiveBlockFinishedWithoutStartingSaysThought)
{
    FakeClock clock;
    ThinkingBlockView block(QString(), 0, true, clock.clock());
    // Five seconds pass, but with no start time there is nothing to measure from, so the title
    // names no duration.
    clock.now += 5000;
    block.setStreaming(false);
    EXPECT_EQ(block.title(), "Thought");
    ThinkingBlockView titled(QStringLiteral("**Plan**\nsteps"), 0, true, clock.clock());
    titled.updateContent(QStringLiteral("**Plan**\nsteps and more"));
    // The title is already in the text, yet the live label stays until the phase ends.
    EXPECT_EQ(titled.title(), "Thinking...");
    titled.setStreaming(false);
    EXPECT_EQ(titled.title(), "Plan");
}

TEST(ThinkingBlockView, UpdatesFollowTheUserAndReopenAClosedLiveBlock)
{
    FakeClock clock;
    ThinkingBlockView block(QStringLiteral("one"), 0, true, clock.clock());
    block.resize(400, 100);
    block.setStreaming(true);
    ASSERT_TRUE(block.isExpanded());
    block.toggleExpanded(); // the user closes it
    EXPECT_FALSE(block.isExpanded());
    // New content followed by setStreaming(true) is how the live phase goes on; together they undo
    // the user's closing.
    block.updateContent(QStringLiteral("one two"));
    block.setStreaming(true);
    EXPECT_TRUE(block.isExpanded());
    // Opened by the block itself: no animation.
    EXPECT_TRUE(!block.expansionAnimation() || block.expansionAnimation()->state() != QAbstractAnimation::Running);
    // The user opened it while live: it still closes when the live phase ends.
    block.setStreaming(false);
    EXPECT_FALSE(block.isExpanded());
}

TEST(ThinkingBlockView, HeaderClicksAnimateOpenAndClosed)
{
    ThinkingBlockView block(QStringLiteral("reasoning"), 3, false);
    block.addToolCall(QStringLiteral("1"), QStringLiteral("run_query"), QStringLiteral("SELECT 1"), true);
    block.resize(400, block.sizeHint().height());
    block.show();
    // The pill is kept across both clicks to see whether its accessible state follows the block.
    const QWidget *pill = block.toolCallGroups().first().rows.first().pill;
    const struct {
        bool opens;
        int duration;
        QEasingCurve::Type easing;
        QString chevron;
    } clicks[] = {{true, ThinkingBlockView::openMilliseconds, QEasingCurve::OutCubic, "chevron.down"},
                  {false, ThinkingBlockView::closeMilliseconds, QEasingCurve::InCubic, "chevron.right"}};
    for (const auto &c : clicks) {
        // Near the left end and at half the header's height, so the press falls inside the header.
        const QPoint inside(10, ThinkingBlockView::headerHeight / 2);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(inside), QPointF(block.headerArea()->mapToGlobal(inside)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // The press alone toggles the block; no release is sent. The event is delivered before the
        // call returns, so the state can be checked on the next line while the animation is still
        // to run.
        QApplication::sendEvent(block.headerArea(), &press);
        EXPECT_EQ(block.isExpanded(), c.opens);
        EXPECT_EQ(block.chevronSymbolName(), c.chevron);
        const QAccessible::State heard = QAccessible::queryAccessibleInterface(block.headerArea())->state();
        EXPECT_TRUE(heard.expandable);
        EXPECT_EQ(heard.expanded, c.opens) << "a screen reader hears the header open or closed";
        ASSERT_TRUE(block.expansionAnimation());
        EXPECT_EQ(block.expansionAnimation()->duration(), c.duration);
        EXPECT_EQ(block.expansionAnimation()->easingCurve().type(), c.easing);
        // Heights are checked only once the animation has stopped, as they change on the way; each
        // turn handles events for at most about 10 milliseconds.
        while (block.expansionAnimation()->state() == QAbstractAnimation::Running)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (c.opens) {
            EXPECT_GT(block.contentHeight(), 0);
            // An open block adds the gap as well as the content, while a closed one takes only the
            // header, with no gap left behind.
            EXPECT_EQ(block.sizeHint().height(), ThinkingBlockView::headerHeight + ThinkingBlockView::contentGap + block.contentHeight());
        } else {
            EXPECT_EQ(block.sizeHint().height(), ThinkingBlockView::headerHeight);
        }
        // The cast is needed because the accessibility query takes a non-const object; the pill
        // itself isn't changed.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(const_cast<QWidget *>(pill))->state().invisible, !c.opens)
            << "a screen reader hears the tool calls only while the block is open";
    }
}

TEST(ThinkingBlockView, HoverFollowsThePointerOverTheHeader)
{
    ThinkingBlockView block(QStringLiteral("why"), 1, false);
    // The three points are the local, window and global positions; the event is sent by hand, so
    // no real pointer is involved.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(block.headerArea(), &enter);
    EXPECT_TRUE(block.isHovering());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(block.headerArea(), &leave);
    EXPECT_FALSE(block.isHovering());
    // Hovering changes nothing else.
    EXPECT_FALSE(block.isExpanded());
    EXPECT_EQ(block.title(), "Thought for 1 second");
}

TEST(ThinkingBlockView, ReasoningVisibilityFollowsTheBody)
{
    // What counts is the body after the title is removed: "**Ab**" alone has none, and white space
    // counts as none.
    const struct {
        QString content;
        bool reasoning;
    } cases[] = {{"text", true}, {"  \n\n ", false}, {"**Ab**", false}, {"**Ab**\nbody", true}, {"", false}};
    for (const auto &c : cases) {
        ThinkingBlockView block(c.content, 1, false);
        EXPECT_EQ(block.hasReasoning(), c.reasoning) << c.content.toStdString();
        // These blocks aren't shown on screen, so isVisible() would be false in every case;
        // isHidden() tells whether the dot itself was hidden.
        EXPECT_EQ(block.bulletDot()->isHidden(), !c.reasoning) << c.content.toStdString();
        EXPECT_EQ(block.timelineLine()->isHidden(), !c.reasoning) << c.content.toStdString();
    }
    FakeClock clock;
    ThinkingBlockView live(QString(), 0, true, clock.clock());
    // Reasoning that arrives later brings the dot back, so visibility isn't settled at
    // construction.
    live.updateContent(QStringLiteral("now some text"));
    EXPECT_TRUE(live.hasReasoning());
    EXPECT_FALSE(live.bulletDot()->isHidden());
}

TEST(ThinkingBlockView, LongReasoningIsCappedAndScrolls)
{
    QWidget window;
    FakeClock clock;
    // The window is the parent and deletes the block when the test ends.
    auto *block = new ThinkingBlockView(QString(), 0, true, clock.clock(), &window);
    block->setGeometry(0, 0, 300, 400);
    window.resize(300, 400);
    window.show();
    block->setStreaming(true);
    QString text;
    // Each update passes the whole text so far and not just the new line. Updating and scrolling
    // at every step gives the anchor many chances to mistake its own scrolls for the user's.
    for (int line = 0; line < 40; ++line) {
        text += QStringLiteral("Line %1 of the reasoning\n\n").arg(line);
        block->updateContent(text);
        block->setStreaming(true);
    }
    settle();
    EXPECT_EQ(block->reasoningHeight(), ThinkingBlockView::maximumAreaHeight);
    // There are no tool calls here, so the content is just the capped reasoning.
    EXPECT_EQ(block->contentHeight(), ThinkingBlockView::maximumAreaHeight);
    QScrollBar *bar = block->reasoningScrollView()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    // The view has followed the text to its end, although the user didn't scroll.
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_FALSE(block->reasoningScrollAnchor()->userScrolled());
}

TEST(ThinkingBlockView, ToolCallsJoinTheFirstGroupOfTheirKind)
{
    ThinkingBlockView block(QString(), 0, false);
    // Groups appear in the order of their first call, and a later call joins the group of its key
    // even after others: call 3 goes back to the first group past call 2. Different tools can
    // share a key, as calls 4 and 5 do under "create_block", so eight calls make six groups.
    const struct {
        QString id;
        QString name;
    } calls[] = {{"1", "list_tables"}, {"2", "get_table_schema"}, {"3", "list_tables"}, {"4", "create_chart_block"},
                 {"5", "create_text_block"}, {"6", "update_query_block"}, {"7", "get_convex_query_guide"}, {"8", "run_query"}};
    for (const auto &call : calls)
        block.addToolCall(call.id, call.name, "call " + call.id, call.id == "8");
    const struct {
        QString key;
        QString title;
        QString symbol;
        QStringList ids;
    } groups[] = {
        {"list_tables", "Exploring database", "tablecells", {"1", "3"}},
        {"get_table_schema", "Reading schema", "square.stack.3d.up", {"2"}},
        {"create_block", "Building visualizations", "chart.bar", {"4", "5"}},
        {"update_block", "Updating block", "pencil", {"6"}},
        {"get_convex_query_guide", "Processing", "gearshape", {"7"}},
        {"run_query", "Querying data", "rectangle.and.text.magnifyingglass", {"8"}},
    };
    // Stops on a wrong count, because the loop below indexes the groups by position.
    ASSERT_EQ(block.toolCallGroups().size(), std::size(groups));
    for (size_t i = 0; i < std::size(groups); ++i) {
        const ToolCallGroup &group = block.toolCallGroups().at(i);
        EXPECT_EQ(group.toolName, groups[i].key);
        EXPECT_EQ(group.container->title(), groups[i].title);
        EXPECT_EQ(group.container->symbolName(), groups[i].symbol);
        QStringList ids;
        for (const ToolCallRow &row : group.rows)
            ids.append(row.id);
        EXPECT_EQ(ids, groups[i].ids) << groups[i].key.toStdString();
    }
    // A query pill shows the magnifying glass, its group the tool's own symbol.
    EXPECT_EQ(block.toolCallGroups().last().rows.first().pill->symbolName(), "magnifyingglass");
    // Row 1 of group 2 is call 5, the text block; its pill keeps the tool's own symbol although
    // the group shows a chart.
    EXPECT_EQ(block.toolCallGroups().at(2).rows.at(1).pill->symbolName(), "text.append");
    EXPECT_FALSE(block.hasReasoning());
    EXPECT_TRUE(block.bulletDot()->isHidden());
}

TEST(ThinkingBlockView, EveryToolAndGroupHasADrawableSymbol)
{
    const QString tools[] = {"list_databases", "list_tables", "get_table_schema", "run_query", "run_write_query",
                             "open_query_tab", "set_notebook_info", "list_notebook_blocks", "create_chart_block",
                             "create_single_value_block", "create_text_block", "create_query_block",
                             "update_chart_block", "update_single_value_block", "update_text_block",
                             "update_query_block", "arrange_dashboard", "get_convex_query_guide"};
    // Both ways to a symbol are tried: the one the pill picks for its tool, and the one for the
    // group key the tool maps to. A new tool name has to be added to the list to be covered.
    for (const QString &tool : tools) {
        const ToolCallPill pill(tool, "x", true);
        EXPECT_TRUE(SymbolImage::exists(pill.symbolName())) << tool.toStdString();
        EXPECT_TRUE(SymbolImage::exists(toolSymbolName(toolGroupKey(tool)))) << tool.toStdString();
    }
}

TEST(ThinkingBlockView, CompletingACallStopsItsSpinnerOnce)
{
    ThinkingBlockView block(QString(), 0, true);
    block.addToolCall("a", "run_query", "Running query", false);
    block.addToolCall("b", "run_query", "Running query", false);
    // Both calls share one tool and so one group, where they are rows 0 and 1. The pointers are
    // used again after completion, so a call must be completed by updating its pill and not by
    // replacing it.
    const ToolCallPill *first = block.toolCallGroups().first().rows.at(0).pill;
    const ToolCallPill *second = block.toolCallGroups().first().rows.at(1).pill;
    EXPECT_TRUE(first->isSpinnerRunning());
    EXPECT_FALSE(first->isComplete());
    // An id that no call has is ignored and must not complete some other call.
    block.completeToolCall("missing", "nothing");
    EXPECT_FALSE(first->isComplete());
    EXPECT_FALSE(second->isComplete());
    block.completeToolCall("a", "SELECT 1");
    EXPECT_TRUE(first->isComplete());
    EXPECT_FALSE(first->isSpinnerRunning());
    EXPECT_EQ(first->text(), "SELECT 1");
    EXPECT_FALSE(second->isComplete());
    // Completing a call again is allowed and only replaces its text.
    block.completeToolCall("a", "SELECT 2");
    EXPECT_EQ(first->text(), "SELECT 2");
    EXPECT_TRUE(block.hasToolCall("b"));
    EXPECT_FALSE(block.hasToolCall("c"));
}

TEST(ThinkingBlockView, PillsStayWithinTheirShareOfTheGroupAndCutTheirText)
{
    QWidget window;
    auto *block = new ThinkingBlockView(QString(), 0, false, {}, &window);
    block->setGeometry(0, 0, 300, 300);
    window.resize(300, 300);
    window.show();
    // 200 characters are far too wide for a block of 300, so this text has to be cut, while the
    // short one beside it fits.
    block->addToolCall("1", "list_tables", QString(200, u'x'), true);
    block->addToolCall("2", "list_tables", "short", true);
    block->toggleExpanded();
    // Widths are read only after the opening animation has ended and the layout has settled.
    while (block->expansionAnimation()->state() == QAbstractAnimation::Running)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    settle();
    const ToolCallGroup &group = block->toolCallGroups().first();
    const ToolCallPill *longPill = group.rows.at(0).pill;
    const ToolCallPill *shortPill = group.rows.at(1).pill;
    // The limit is a share of the group's width less 2, cut to a whole number; the extra 1 allows
    // for rounding.
    EXPECT_LE(longPill->width(), int(ToolCallGroupView::pillWidthShare * (group.container->width() - 2)) + 1);
    // A lower bound as well, so that a pill squeezed too narrow would fail and not just one too
    // wide.
    EXPECT_GT(longPill->width(), group.container->width() / 2);
    // The cut text ends in a single ellipsis character, not in three dots.
    EXPECT_TRUE(longPill->shownText().endsWith(QChar(0x2026)));
    EXPECT_EQ(shortPill->shownText(), "short");
    EXPECT_LT(shortPill->width(), longPill->width());
    EXPECT_EQ(longPill->height(), ToolCallPill::pillHeight);
    // Without reasoning the tool area starts at the top of the content.
    EXPECT_EQ(block->toolCallContainer()->y(), 0);
    EXPECT_EQ(block->toolCallContainer()->x(), 0);
}

TEST(ThinkingBlockView, ToolRowsBelowReasoningLeaveRoomUnderIt)
{
    ThinkingBlockView block(QStringLiteral("reasoning"), 2, false);
    block.resize(400, 100);
    block.addToolCall("1", "list_tables", "Listing", true);
    // Opens without animation, so the heights and positions below are final at once.
    block.setExpanded(true, false);
    // The full height of the rows, taken from the widget inside the scroll area and not from the
    // visible part.
    const int tools = block.toolCallContainer()->findChild<QScrollArea *>()->widget()->sizeHint().height();
    // The extra 16 appears only with both parts present: reasoning of 40 and tools of 60 give 116,
    // with the tool area starting at 48, 8 below the reasoning.
    EXPECT_EQ(block.contentHeight(), block.reasoningHeight() + tools + 16);
    EXPECT_EQ(block.toolCallContainer()->y(), block.reasoningHeight() + 8);
    // Beside reasoning the tool area is indented; without it, as in the test before, it starts at
    // 0.
    EXPECT_GT(block.toolCallContainer()->x(), 0);
}

} // namespace
