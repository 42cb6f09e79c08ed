/*
 * Draws a full answer and two separate thinking blocks in one column, in light and in dark mode,
 * and checks a few pixels of the result. The answer is one Markdown text with many kinds of block,
 * while the other two blocks are built by hand, one live and one finished. The window is shown
 * first, then the blocks are opened, and the event loop runs before the stored block is looked up
 * and again before the grab. The images are saved to the render folder.
 */
#include "ui/agent/markdown/MarkdownContentView.h"
#include "ui/agent/markdown/ThinkingBlockView.h"

#include "platform/NotificationCenter.h"
#include "support/RenderFolder.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The thinking section and the tool calls after it stand at the very end because the test takes
// the last block view of the answer and expects a thinking block there. One table row has fewer
// cells than the header, and one cell is longer than its column.
const QString answer = QStringLiteral(
    "# Orders by region\n\n"
    "The **orders** table holds *every* sale; ~~drafts~~ are left out. See [the docs](https://example.com/docs) "
    "or [a local file](file:///etc/passwd), and `SELECT region FROM orders` for the query.\n\n"
    "## Steps\n\n"
    "1. Read the schema\n2. Group by `region`\n- [x] checked\n\n"
    "- a bullet with **bold**\n- [ ] an open task\n\n"
    "### The query\n\n"
    "```sql\nSELECT region, count(*)\n  FROM orders\n GROUP BY region;\n```\n\n"
    "| region | orders | share |\n|---|---:|---|\n| North | 1200 | **41%** |\n| South | 980 | a long cell that is cut at its end |\n| East |\n\n"
    "> Quoted *advice* that wraps over more than one line when the column is narrow enough to need it.\n\n"
    "---\n\n"
    "<thinking duration=\"12\">\nFirst I look at the tables.\n</thinking>\n"
    "<tool_call name=\"list_tables\">Listing all tables</tool_call>\n"
    "<tool_call name=\"run_query\">SELECT region, count(*) FROM orders GROUP BY region</tool_call>\n");

// Uses a grey of 110 as the border between dark and light, for background and ink alike.
bool darkAt(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 110;
}

TEST(MarkdownViewsRender, AnswersAndThinkingBlocksInLightAndDark)
{
    const QString folder = renderFolder();
    for (bool dark : {false, true}) {
        NotificationCenter notifications;
        AppearanceService appearance{AppearanceService::Scope::application, notifications};
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);

        // Declared after the appearance service, so at the end of each pass the window and its
        // views are destroyed before the service they were drawn under.
        QWidget window;
        window.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        // Created without a parent; adding it to the column makes it a child of the window, which
        // then deletes it. The two thinking blocks below are owned the same way.
        auto *content = new MarkdownContentView;
        content->setMarkdown(answer);
        column->addWidget(content);

        auto *live = new ThinkingBlockView(QStringLiteral("**Checking tables**\n\nThe orders table has a region column."), 0, true);
        live->addToolCall("1", "list_tables", "Listing all tables", true);
        // This call and the next are left incomplete, so the picture holds running calls beside a
        // completed one.
        live->addToolCall("2", "get_table_schema", "Reading orders schema", false);
        live->addToolCall("3", "create_chart_block", "Orders by region", false);
        column->addWidget(live);
        auto *tools = new ThinkingBlockView(QString(), 0, false);
        tools->addToolCall("a", "run_query", "SELECT * FROM orders WHERE region = 'North' AND total > 100", true);
        tools->addToolCall("b", "update_text_block", "Updating: Summary", true);
        column->addWidget(tools);
        column->addStretch(1);

        window.resize(420, 1400);
        window.show();
        live->setStreaming(true);
        // The second argument turns the animation off, so the block has its full height at once
        // and the grab can't catch it half open.
        tools->setExpanded(true, false);
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        // The stored thinking block of the answer, opened.
        auto *stored = qobject_cast<ThinkingBlockView *>(content->blockViews().last());
        // The cast gives null if the last view is of another kind; the test stops then instead of
        // using the pointer.
        ASSERT_TRUE(stored);
        stored->setExpanded(true, false);
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();

        const QImage image = window.grab().toImage();
        // The point (4, 4) lies inside the 16 point margin, where only the window's background is
        // drawn.
        EXPECT_EQ(darkAt(image, 4, 4), dark);
        // The heading's first letter is drawn in the label colour.
        bool headingInk = false;
        // Looks through a small area at the column's upper left corner, starting at the margin,
        // for one pixel of the opposite brightness: light on dark or dark on light. Finding it
        // ends both loops.
        for (int x = 16; x < 40 && !headingInk; ++x) {
            for (int y = 16; y < 44 && !headingInk; ++y)
                headingInk = darkAt(image, x, y) != dark;
        }
        EXPECT_TRUE(headingInk);
        EXPECT_GT(stored->contentHeight(), 0);
        EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/markdown-views-dark.png") : QStringLiteral("/markdown-views-light.png"))));
    }
}

} // namespace
