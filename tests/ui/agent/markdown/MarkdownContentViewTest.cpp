/*
 * Gives a MarkdownContentView one text after another and checks which child widgets stay, which
 * are replaced and what plain text results. Widgets are remembered through QPointer, which becomes
 * null when its object is destroyed, so a freed view can be told from a hidden one. No test runs
 * the event loop between setMarkdown() and its checks, so building, updating and deleting must all
 * be finished when that call returns.
 */
#include "ui/agent/markdown/BlockquoteView.h"
#include "ui/agent/markdown/CodeBlockView.h"
#include "ui/agent/markdown/MarkdownContentView.h"
#include "ui/agent/markdown/MarkdownLabel.h"
#include "ui/agent/markdown/MarkdownListView.h"
#include "ui/agent/markdown/MarkdownTableView.h"
#include "ui/agent/markdown/MarkdownTextBlockView.h"
#include "ui/agent/markdown/ThinkingBlockView.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace {

// Must be taken before the next setMarkdown(). A plain pointer to a destroyed view could equal the
// address of a new one and make it look kept; a QPointer reads as null instead.
QList<QPointer<QWidget>> tracked(const MarkdownContentView &view)
{
    QList<QPointer<QWidget>> views;
    for (QWidget *block : view.blockViews())
        views.append(block);
    return views;
}

// Blocks and views must match one to one, and each view must be a direct child of the content
// view. A failed ASSERT here leaves only this helper, not the calling test.
void expectConsistent(const MarkdownContentView &view)
{
    ASSERT_EQ(view.blockViews().size(), view.currentBlocks().size());
    for (qsizetype i = 0; i < view.blockViews().size(); ++i)
        EXPECT_EQ(view.blockViews().at(i)->parentWidget(), &view);
}

// Each step sets a text; "kept" counts the leading views that must be the very objects shown
// before it, and "replaced" whether the view after them is new.
TEST(MarkdownContentView, KeepsTheViewsOfUnchangedBlocksAsTheTextChanges)
{
    struct Step {
        QString text;
        int blocks;
        int kept;
    };
    // The steps build on each other, so their order matters. In the step with "- c" and "> q", the
    // paragraph is unchanged but the list and the block after it both differ, so only 1 view is
    // kept; when just the quote grows afterwards, all 3 are.
    const Step steps[] = {
        {"Hel", 1, 0},
        {"Hello wor", 1, 1},             // the paragraph grows in place
        {"Hello world", 1, 1},
        {"Hello world", 1, 1},           // the same text again
        {"Hello world\n\n- a", 2, 1},    // a new block is appended
        {"Hello world\n\n- a\n- b", 2, 2}, // the list grows in place
        {"Hello world\n\n- a\n- b\n\n```sql\nSELECT", 3, 2},
        {"Hello world\n\n- a\n- b\n\n```sql\nSELECT 1\n```", 3, 3},
        {"Hello world\n\n- a\n- b\n\n```sql\nSELECT 1\n```\n\n| a | b |", 4, 3},
        {"Hello world\n\n- a\n- b\n\n```sql\nSELECT 1\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |", 4, 4},
        {"Hello world\n\n- a\n- c\n\n> q", 3, 1}, // two blocks changed: the list is rebuilt too
        {"Hello world\n\n- a\n- c\n\n> quoted", 3, 3},
        {"Hello", 1, 0},                 // shrinking to a changed first block rebuilds
    };
    // One view lives through all steps; a fresh one for each would have nothing to keep.
    MarkdownContentView view;
    QList<QPointer<QWidget>> before;
    for (const Step &step : steps) {
        view.setMarkdown(step.text);
        SCOPED_TRACE(step.text.toStdString());
        ASSERT_EQ(view.blockViews().size(), step.blocks);
        expectConsistent(view);
        for (int i = 0; i < step.kept; ++i)
            EXPECT_EQ(view.blockViews().at(i), before.at(i).data()) << i;
        // Looks at the first place after the kept views, and only if both the old and the new
        // column have one. The first step has no earlier views and skips this.
        if (step.kept < step.blocks && step.kept < before.size()) {
            EXPECT_NE(view.blockViews().at(step.kept), before.at(step.kept).data());
        }
        // Views that left the column are gone, not merely hidden.
        for (qsizetype i = step.kept; i < before.size(); ++i) {
            // A destroyed view reads as null and passes; one that is alive but no longer in the
            // column fails.
            if (!view.blockViews().contains(before.at(i).data())) {
                EXPECT_TRUE(before.at(i).isNull()) << i;
            }
        }
        // The snapshot for the next step, taken only after the old one has been checked.
        before = tracked(view);
    }
}

TEST(MarkdownContentView, AParagraphGrowingCharacterByCharacterStaysOneView)
{
    const QString text = QStringLiteral("A *growing* answer with `code`");
    MarkdownContentView view;
    view.setMarkdown(text.left(1));
    // value(0) gives null for an empty list, so a missing view fails the check below instead of
    // reading out of range.
    const QPointer<QWidget> first = view.blockViews().value(0);
    ASSERT_TRUE(qobject_cast<MarkdownTextBlockView *>(first));
    // Many of the prefixes end inside an open "*" or backtick. They must still parse as one
    // paragraph and update the same widget.
    for (qsizetype length = 2; length <= text.size(); ++length) {
        view.setMarkdown(text.left(length));
        ASSERT_EQ(view.blockViews().size(), 1);
        ASSERT_EQ(view.blockViews().first(), first.data());
    }
    EXPECT_EQ(static_cast<MarkdownTextBlockView *>(first.data())->textField()->text(), "A growing answer with code");
}

// Both kinds are shown by MarkdownTextBlockView, so the class alone cannot tell them apart. A lone
// "#" is still a paragraph, and the change of block kind is what calls for a new widget.
TEST(MarkdownContentView, AParagraphTurningIntoAHeadingGetsANewView)
{
    MarkdownContentView view;
    view.setMarkdown("#");
    const QPointer<QWidget> paragraph = view.blockViews().value(0);
    view.setMarkdown("# T");
    ASSERT_EQ(view.blockViews().size(), 1);
    EXPECT_TRUE(paragraph.isNull());
    ASSERT_TRUE(view.currentBlocks().first().as<MarkdownBlock::Heading>());
    const auto *heading = qobject_cast<MarkdownTextBlockView *>(view.blockViews().first());
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->textField()->text(), "T");
}

TEST(MarkdownContentView, AnEmptyTextRemovesEveryView)
{
    MarkdownContentView view;
    view.setMarkdown("one\n\ntwo\n\n---");
    ASSERT_EQ(view.blockViews().size(), 3);
    const QList<QPointer<QWidget>> shown = tracked(view);
    // Blank lines make no block, so this text counts as empty although it has characters.
    view.setMarkdown("\n\n");
    EXPECT_TRUE(view.blockViews().isEmpty());
    EXPECT_TRUE(view.currentBlocks().isEmpty());
    for (const auto &gone : shown)
        EXPECT_TRUE(gone.isNull());
}

TEST(MarkdownContentView, MakesOneViewKindPerBlockKind)
{
    MarkdownContentView view;
    // Eleven blocks in order. The bullet and the number start separate lists, "| h |" is a table
    // without a delimiter row, and the "text" paragraph keeps the tool call from joining the
    // thinking block before it.
    view.setMarkdown("para\n\n## Head\n\n```\nx\n```\n\n- a\n\n1. b\n\n> q\n\n| h |\n\n---\n\n"
                     "<thinking duration=\"3\">\nwhy\n</thinking>\n\ntext\n\n<tool_call name=\"list_tables\">Listing</tool_call>");
    const auto &views = view.blockViews();
    ASSERT_EQ(views.size(), 11);
    EXPECT_TRUE(qobject_cast<MarkdownTextBlockView *>(views[0]));
    EXPECT_TRUE(qobject_cast<MarkdownTextBlockView *>(views[1]));
    EXPECT_TRUE(qobject_cast<CodeBlockView *>(views[2]));
    // Asserted first because the static_cast on the next line is valid only for this type.
    ASSERT_TRUE(qobject_cast<MarkdownListView *>(views[3]));
    EXPECT_FALSE(static_cast<MarkdownListView *>(views[3])->isOrdered());
    ASSERT_TRUE(qobject_cast<MarkdownListView *>(views[4]));
    EXPECT_TRUE(static_cast<MarkdownListView *>(views[4])->isOrdered());
    EXPECT_TRUE(qobject_cast<BlockquoteView *>(views[5]));
    EXPECT_TRUE(qobject_cast<MarkdownTableView *>(views[6]));
    EXPECT_TRUE(qobject_cast<HorizontalRuleView *>(views[7]));
    const auto *thinking = qobject_cast<ThinkingBlockView *>(views[8]);
    ASSERT_TRUE(thinking);
    EXPECT_EQ(thinking->title(), "Thought for 3 seconds");
    EXPECT_TRUE(thinking->isFinished());
    EXPECT_TRUE(qobject_cast<MarkdownTextBlockView *>(views[9]));
    // A tool call with no thinking before it still gets a ThinkingBlockView, with no reasoning and
    // a title without a duration.
    const auto *tools = qobject_cast<ThinkingBlockView *>(views[10]);
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->title(), "Thought");
    EXPECT_FALSE(tools->hasReasoning());
    EXPECT_TRUE(tools->hasToolCall("persisted-0"));
}

// Calls that follow a thinking section directly belong to its block, so three elements give one
// view. Entities are decoded both in the reasoning and in the call texts.
TEST(MarkdownContentView, AStoredThinkingSectionShowsItsCallsAsCompletedPersistedRows)
{
    MarkdownContentView view;
    view.setMarkdown("<thinking duration=\"12\">\nLooking &lt;here&gt;\n</thinking>\n"
                     "<tool_call name=\"list_tables\">Listing all tables</tool_call>\n"
                     "<tool_call name=\"run_query\">SELECT &amp; 1</tool_call>\n");
    ASSERT_EQ(view.blockViews().size(), 1);
    const auto *thinking = qobject_cast<ThinkingBlockView *>(view.blockViews().first());
    ASSERT_TRUE(thinking);
    EXPECT_EQ(thinking->title(), "Thought for 12 seconds");
    EXPECT_FALSE(thinking->isExpanded());
    EXPECT_EQ(thinking->markdownView()->plainText(), "Looking <here>");
    ASSERT_EQ(thinking->toolCallGroups().size(), 2);
    // The ids are numbered from 0 in the order of the calls in the text.
    const struct {
        QString id;
        QString text;
    } rows[] = {{"persisted-0", "Listing all tables"}, {"persisted-1", "SELECT & 1"}};
    for (int i = 0; i < 2; ++i) {
        // The two calls have different names and sit in separate groups, each read through its
        // first row.
        const ToolCallRow &row = thinking->toolCallGroups().at(i).rows.at(0);
        EXPECT_EQ(row.id, rows[i].id);
        EXPECT_EQ(row.pill->text(), rows[i].text);
        EXPECT_TRUE(row.pill->isComplete());
        EXPECT_FALSE(row.pill->isSpinnerRunning());
    }
    EXPECT_FALSE(thinking->hasToolCall("persisted-2"));
}

// The section has no closing tag in either text, as while an answer is still arriving, and must
// already be a thinking block that grows in place.
TEST(MarkdownContentView, AThinkingBlockGrowingInPlaceKeepsItsView)
{
    MarkdownContentView view;
    view.setMarkdown("<thinking>\nfirst");
    const QPointer<QWidget> thinking = view.blockViews().value(0);
    view.setMarkdown("<thinking>\nfirst line\nsecond");
    ASSERT_EQ(view.blockViews().size(), 1);
    EXPECT_EQ(view.blockViews().first(), thinking.data());
    EXPECT_EQ(static_cast<ThinkingBlockView *>(thinking.data())->markdownView()->plainText(), "first line\nsecond");
}

TEST(MarkdownContentView, PlainTextJoinsTheBlocksWithABlankLine)
{
    // Blocks are separated by a blank line, list items by a line break and cells by a tab. Task
    // boxes are left out, a quote keeps its markup, and a header without rows still ends in a line
    // break. Tool call texts appear only when the block has no reasoning.
    const struct {
        QString markdown;
        QString plain;
    } cases[] = {
        {"# Title\n\n- one\n- [x] two\n\n***", "Title\n\none\ntwo\n\n---"},
        {"1. a\n2. b", "a\nb"},
        {"```sql\nSELECT 1\n```", "SELECT 1"},
        {"| a | b |\n|---|---|\n| 1 | 2 |\n| 3 |", "a\tb\n1\t2\n3"},
        {"| a | b |", "a\tb\n"},
        {"> **q**", "**q**"},
        {"<thinking duration=\"2\">\nhm\n</thinking>\n<tool_call name=\"x\">X</tool_call>", "hm"},
        {"<tool_call name=\"x\">X</tool_call>\n<tool_call name=\"y\">Y</tool_call>", "X\nY"},
        {"", ""},
    };
    for (const auto &c : cases) {
        // A new view for each case, so no result depends on blocks kept from the one before.
        MarkdownContentView view;
        view.setMarkdown(c.markdown);
        EXPECT_EQ(view.plainText(), c.plain) << c.markdown.toStdString();
    }
}

} // namespace
