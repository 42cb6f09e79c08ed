/*
 * Drives the agent header and the suggestion list with simulated presses and pointer enters, then
 * checks recorded callbacks, geometry and rendered pixels. Each test builds its own widgets, so no
 * state passes from one test to the next. The callbacks are lambdas that write into local
 * variables, and they are set before the first press. Where positions depend on layout, the widget
 * is shown and the event loop is run before anything is measured.
 */
#include "ui/agent/AgentHeaderView.h"

#include "platform/NotificationCenter.h"
#include "ui/agent/AgentEmptyStateView.h"
#include "ui/agent/AgentHeaderButtons.h"
#include "ui/kit/AppearanceService.h"
#include "support/RenderFolder.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>

#include "ui/agent/AgentViewTesting.h"

#include <gtest/gtest.h>

namespace {

TEST(AgentHeaderView, ButtonsCallTheirCallbacksOnPressAndADisabledComposeIgnoresThePointer)
{
    AgentHeaderView header;
    header.resize(320, AgentHeaderView::defaultHeight);
    // All three callbacks append to one list, so a single comparison checks which ones ran, how
    // often and in what order.
    QStringList calls;
    header.onNewChat = [&] { calls << QStringLiteral("history"); };
    header.onCompose = [&] { calls << QStringLiteral("compose"); };
    header.onClose = [&] { calls << QStringLiteral("close"); };
    header.show();
    EXPECT_EQ(header.newChatButton()->title(), QStringLiteral("New AI Chat"));
    EXPECT_TRUE(header.modeButton()->isHidden());
    EXPECT_EQ(header.composeButton()->accessibleName(), QStringLiteral("New Chat"));
    EXPECT_EQ(header.closeButton()->accessibleName(), QStringLiteral("Close"));
    EXPECT_EQ(header.modeButton()->accessibleName(), QStringLiteral("Mode"));

    pressAtCentre(header.newChatButton());
    pressAtCentre(header.composeButton());
    pressAtCentre(header.closeButton());
    // Without a provider the mode button opens nothing.
    pressAtCentre(header.modeButton());
    EXPECT_EQ(calls, (QStringList{"history", "compose", "close"}));

    enterWidget(header.composeButton());
    EXPECT_TRUE(header.composeButton()->isHovering());
    // Disabling has to drop a hover already in effect, and an enter that arrives while disabled
    // must not bring it back.
    header.composeButton()->setButtonEnabled(false);
    EXPECT_FALSE(header.composeButton()->isHovering());
    enterWidget(header.composeButton());
    EXPECT_FALSE(header.composeButton()->isHovering());
    pressAtCentre(header.composeButton());
    // Still the three entries from the first presses: the press on the disabled button added none.
    EXPECT_EQ(calls.size(), 3);
    header.composeButton()->setButtonEnabled(true);
    EXPECT_FALSE(header.composeButton()->isHovering()) << "the fill returns only with the next enter";
}

TEST(AgentHeaderView, TheModeMenuOpensBelowItsButtonFromAFreshProvider)
{
    AgentHeaderView header;
    header.resize(320, 36);
    // The mode button starts hidden, so it has to be shown before it can be pressed.
    header.modeButton()->show();
    int provided = 0;
    header.modeMenuProvider = [&](QMenu &menu) {
        ++provided;
        menu.addAction(QStringLiteral("Chat"))->setChecked(true);
        menu.addAction(QStringLiteral("Row Detail"));
    };
    QPoint shownAt;
    QStringList items;
    // Takes the place of running the menu, so the test does not block on a popup. The texts are
    // copied during the call, so nothing here relies on the menu living longer.
    header.runMenu = [&](QMenu &menu, const QPoint &at) {
        shownAt = at;
        for (QAction *action : menu.actions())
            items << action->text();
    };
    header.show();
    pressAtCentre(header.modeButton());
    pressAtCentre(header.modeButton());
    EXPECT_EQ(provided, 2);
    // Two openings give two pairs. A menu kept and filled again would hold four entries the second
    // time, making six in this list.
    EXPECT_EQ(items, (QStringList{"Chat", "Row Detail", "Chat", "Row Detail"}));
    // The menu's corner is level with the button's left edge and 6 below its height, in global
    // coordinates.
    EXPECT_EQ(shownAt, header.modeButton()->mapToGlobal(QPoint(0, header.modeButton()->height() + 6)));
}

TEST(AgentHeaderView, ALongTitleIsCutBeforeTheButtonsAndTheRightStackClosesUp)
{
    const QString longTitle = QStringLiteral("Quarterly revenue by region compared with the same quarter last year");
    // Each case shows a different set of buttons beside the close button; the title has to be cut
    // in all of them, from 400 wide down to 130.
    const struct {
        int width;
        bool composeShown;
        bool modeShown;
    } cases[] = {{400, true, false}, {400, false, true}, {200, true, true}, {130, true, false}};
    for (const auto &c : cases) {
        AgentHeaderView header;
        header.setTitle(longTitle);
        header.composeButton()->setVisible(c.composeShown);
        header.modeButton()->setVisible(c.modeShown);
        header.resize(c.width, AgentHeaderView::defaultHeight);
        header.show();
        QApplication::processEvents();
        AgentHeaderTextButton *title = header.newChatButton();
        EXPECT_LE(title->width(), AgentHeaderTextButton::maximumWidth) << c.width;
        EXPECT_TRUE(title->shownTitle().endsWith(QChar(0x2026))) << c.width;
        // The leftmost visible button of the right stack, which runs compose, mode, close. The
        // casts give the branches a common pointer type.
        QWidget *first = c.composeShown ? static_cast<QWidget *>(header.composeButton())
                         : c.modeShown  ? static_cast<QWidget *>(header.modeButton())
                                        : header.closeButton();
        // QRect::right() is x + width - 1, hence the extra 1: a title ending at right 99 and a
        // button at x 108 leave a gap of 8.
        EXPECT_GE(first->x() - title->geometry().right() - 1, 8) << c.width;
        EXPECT_EQ(header.closeButton()->geometry().right() + 1, c.width - AgentHeaderView::defaultTrailingInset)
            << c.width;
        // The gap of 4 between mode and close holds with compose hidden (400 wide) and with
        // compose shown (200 wide).
        if (c.modeShown) {
            EXPECT_EQ(header.closeButton()->x() - header.modeButton()->geometry().right() - 1, 4) << c.width;
        }
    }
    AgentHeaderView header;
    header.setTitle(QStringLiteral("Orders"));
    header.resize(400, 48);
    header.show();
    EXPECT_EQ(header.newChatButton()->shownTitle(), QStringLiteral("Orders"));
    // The size is changed after the header is shown and reaches the mode button too, although that
    // one is still hidden.
    header.setButtonSize(30);
    EXPECT_EQ(header.closeButton()->size(), QSize(30, 30));
    EXPECT_EQ(header.modeButton()->height(), 30);
}

TEST(AgentEmptyStateView, RowsHandTheirPromptToTheOwnerInListOrder)
{
    AgentEmptyStateView view(AgentEmptyStateView::notebookSuggestions());
    view.resize(400, 200);
    QStringList chosen;
    view.onSuggestionSelected = [&](const QString &text) { chosen << text; };
    view.show();
    QApplication::processEvents();
    ASSERT_EQ(view.rows().size(), 3);
    // Starts below zero so that a first row at y 0 passes; after that each row must lie lower than
    // the one before.
    int top = -1;
    for (AgentSuggestionRowView *row : view.rows()) {
        EXPECT_GT(row->y(), top);
        top = row->y();
        EXPECT_EQ(row->x(), 10);
        EXPECT_LT(row->width(), 300) << "as wide as its content";
    }
    // The rows touch: bottom() is the last line inside a row, so the next row starts at bottom() +
    // 1.
    EXPECT_EQ(view.rows().at(0)->geometry().bottom() + 1, view.rows().at(1)->y());
    // Pressing the same row twice reports its prompt twice, so a row stays usable after it was
    // chosen.
    pressAtCentre(view.rows().at(1));
    pressAtCentre(view.rows().at(1));
    EXPECT_EQ(chosen, (QStringList{"Explore and visualize this data", "Explore and visualize this data"}));
    enterWidget(view.rows().at(0));
    EXPECT_TRUE(view.rows().at(0)->isHovering());
}

TEST(AgentHeaderView, RendersInLightAndDark)
{
    for (const bool dark : {false, true}) {
        // Declared before the page, so the page and its children are destroyed first, while this
        // appearance object still exists.
        const RenderAppearance appearance(dark);
        QWidget page;
        page.setAutoFillBackground(true);
        page.resize(360, 260);
        auto *header = new AgentHeaderView(&page);
        header->setGeometry(0, 0, 360, 48);
        header->setTitle(QStringLiteral("Weekly signups by acquisition channel and region"));
        // A second header in a more compact setup: 36 high, buttons of 30, a trailing inset of 4,
        // and the mode button in place of compose.
        auto *table = new AgentHeaderView(&page);
        table->setGeometry(0, 56, 360, 36);
        table->setHeaderHeight(36);
        table->setButtonSize(30);
        table->setRightStackTrailingInset(4);
        table->composeButton()->hide();
        table->modeButton()->show();
        table->setModeIcon(QStringLiteral("message"));
        table->setTitle(QStringLiteral("Row Detail"));
        auto *empty = new AgentEmptyStateView(AgentEmptyStateView::tableChatSuggestions(), &page);
        empty->setGeometry(0, 100, 360, 140);
        page.show();
        QApplication::processEvents();
        // Hover and the disabled state must be set before the grab, since the image keeps only
        // what is drawn at that moment.
        enterWidget(empty->rows().at(0));
        header->composeButton()->setButtonEnabled(false);
        const QImage image = page.grab().toImage();
        EXPECT_TRUE(image.save(renderFolder() + (dark ? QStringLiteral("/agent-header-dark.png")
                                                      : QStringLiteral("/agent-header-light.png"))));
        // The hovered suggestion is filled, its neighbour is not.
        const QPoint hovered = empty->rows().at(0)->mapTo(&page, QPoint(3, 3));
        // Both probes sit at the same offset inside their rows, so a colour difference points to
        // the hover fill and not to a different spot in the row.
        const QPoint plain = empty->rows().at(1)->mapTo(&page, QPoint(3, 3));
        EXPECT_NE(image.pixel(hovered), image.pixel(plain)) << dark;
    }
}

} // namespace
