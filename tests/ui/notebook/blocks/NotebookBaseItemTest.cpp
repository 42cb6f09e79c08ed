/*
 * Drives one notebook card through its public callbacks, child widgets and synthetic input,
 * without a canvas around it. A test makes a block, hands it to the card through configure(),
 * hooks the callbacks it cares about, and then acts on the title field, grips or buttons. What
 * comes back through the callbacks, or can be read off the card's geometry and opacities, is what
 * gets checked. The block stays owned by the test, because the card is given only a raw pointer.
 */
#include "model/notebook/NotebookBlock.h"
#include "ui/notebook/BlockResizeHandle.h"
#include "ui/notebook/DashboardDragHandle.h"
#include "ui/notebook/blocks/BlockActionBar.h"
#include "ui/notebook/blocks/BlockActionButton.h"
#include "ui/notebook/blocks/NotebookBaseItem.h"

#include <QApplication>
#include <QLineEdit>
#include "support/SyntheticInput.h"

#include <gtest/gtest.h>

namespace {

// Returns the owner, since configure() takes only block.get(). Keep the result in a local for as
// long as the test uses the card.
std::unique_ptr<NotebookBlock> makeBlock(NotebookBlockKind kind, double height = 300)
{
    auto block = std::make_unique<NotebookBlock>(QUuid::createUuid(), kind, 0);
    block->setBlockHeight(height);
    return block;
}

TEST(NotebookBaseItem, ConfiguresItsChromeByKind)
{
    struct KindCase {
        NotebookBlockKind kind;
        const char *title;
        bool run;
        bool config;
        bool grip;
    };
    const KindCase cases[] = {
        {NotebookBlockKind::chart, "Untitled Chart", true, false, true},
        {NotebookBlockKind::text, "Untitled Text", false, false, true},
        {NotebookBlockKind::singleValue, "Untitled Single Value", true, true, false},
        {NotebookBlockKind::query, "Untitled Query", true, false, true},
    };
    for (const KindCase &c : cases) {
        NotebookBaseItem item;
        item.resize(600, 300);
        item.show();
        // A new card for each kind, so nothing an earlier configure() showed or hid can carry over
        // into the next case.
        const auto block = makeBlock(c.kind);
        item.configure(block.get());
        EXPECT_EQ(item.titleField()->text(), QString::fromUtf8(c.title));
        // isVisibleTo asks whether the button would show once the card does, so the answer doesn't
        // depend on the window really being on screen.
        EXPECT_EQ(item.actionBar()->runButton()->isVisibleTo(&item), c.run) << c.title;
        EXPECT_EQ(item.actionBar()->configButton()->isVisibleTo(&item), c.config) << c.title;
        EXPECT_EQ(item.resizeHandle()->isVisibleTo(&item), c.grip) << c.title;
        // The container takes what the chrome leaves: 29 above, the grip below.
        EXPECT_EQ(item.blockContainer()->geometry(), QRect(0, 29, 600, 300 - 29 - (c.grip ? 12 : 0))) << c.title;
    }
}

TEST(NotebookBaseItem, ReportsTheTitleAsTyped)
{
    NotebookBaseItem item;
    item.show();
    const auto block = makeBlock(NotebookBlockKind::chart);
    item.configure(block.get());
    std::vector<QString> titles;
    item.onTitleChanged = [&](const QString &title) { titles.push_back(title); };
    item.titleField()->setFocus();
    // Leaving an untitled block's stand-in title as it is keeps the block untitled.
    emit item.titleField()->editingFinished();
    EXPECT_TRUE(titles.empty());
    // setText doesn't emit editingFinished, so the signal is emitted by hand. The spaces around
    // the text must come through unchanged: the card does no trimming.
    item.titleField()->setText(QStringLiteral("  Revenue "));
    emit item.titleField()->editingFinished();
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("  Revenue ")}));
    // Changed on the block after configure(), so Escape has to read the block's present title and
    // not one kept from before.
    block->setTitle(QStringLiteral("Stored"));
    item.titleField()->setText(QStringLiteral("Typed"));
    SyntheticInput::keyClick(item.titleField(), Qt::Key_Escape);
    EXPECT_EQ(item.titleField()->text(), QStringLiteral("Stored"));
    // The single entry is still the one from the edit above.
    EXPECT_EQ(titles.size(), 1u) << "Escape reports nothing";
}

TEST(NotebookBaseItem, ResizeStopsAtTheKindsFloor)
{
    struct ResizeCase {
        NotebookBlockKind kind;
        double height;
        double delta;
        double reported;
    };
    // The first case asks for 300 - 100 = 200 and gets the chart floor of 280. The query asks for
    // 150 and gets 200, the text block asks for 50 and gets 80. The two growing cases come back as
    // asked, 340 and 1000.
    const ResizeCase cases[] = {
        {NotebookBlockKind::chart, 300, -100, 280},
        {NotebookBlockKind::chart, 300, 40, 340},
        {NotebookBlockKind::query, 250, -100, 200},
        {NotebookBlockKind::text, 100, -50, 80},
        {NotebookBlockKind::text, 100, 900, 1000},
    };
    for (const ResizeCase &c : cases) {
        NotebookBaseItem item;
        item.resize(600, 400);
        item.show();
        QApplication::processEvents();
        const auto block = makeBlock(c.kind, c.height);
        item.configure(block.get());
        std::vector<double> reported;
        int ended = 0;
        item.onResize = [&](NotebookBlock *resized, double height) {
            EXPECT_EQ(resized, block.get());
            reported.push_back(height);
        };
        item.onResizeEnded = [&](NotebookBlock *) { ++ended; };
        BlockResizeHandle *grip = item.resizeHandle();
        SyntheticInput::mousePress(grip, Qt::LeftButton, {}, QPoint(300, 6));
        // A move carries no button of its own, only the held left one. Local and global positions
        // are built from the same point so they agree whichever one the grip reads. With a delta
        // of -100 the point is at y = -94, outside the grip, and sendEvent still delivers it
        // there.
        QMouseEvent move(QEvent::MouseMove, QPointF(300, 6 + c.delta), grip->mapToGlobal(QPointF(300, 6 + c.delta)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(grip, &move);
        EXPECT_EQ(ended, 0) << "the height is saved only when the drag ends";
        // Let go exactly where the move ended. The list compared below must hold one height, so
        // the release may not report another.
        SyntheticInput::mouseRelease(grip, Qt::LeftButton, {}, QPoint(300, 6 + int(c.delta)));
        EXPECT_EQ(reported, std::vector<double>{c.reported}) << c.height << " by " << c.delta;
        EXPECT_EQ(ended, 1);
    }
}

TEST(NotebookBaseItem, ChromeFollowsHoverFocusAndForcing)
{
    QWidget window;
    window.resize(700, 400);
    // Focus starts outside the card, as it does in a canvas of many cards.
    auto *elsewhere = new QLineEdit(&window);
    elsewhere->setGeometry(620, 10, 60, 20);
    auto *item = new NotebookBaseItem(&window);
    item->setGeometry(10, 10, 600, 300);
    window.show();
    window.activateWindow();
    elsewhere->setFocus();
    QApplication::processEvents();
    const auto block = makeBlock(NotebookBlockKind::query);
    item->configure(block.get());
    EXPECT_EQ(item->actionBarOpacity(), 0);

    // The enter and leave events are sent by hand, so the test doesn't depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), item->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(item, &enter);
    EXPECT_EQ(item->actionBarOpacity(), 1);
    EXPECT_EQ(item->dragHandleOpacity(), 1);
    EXPECT_EQ(item->resizeHandleOpacity(), 1);

    // The open menu keeps the bar while the pointer leaves; the grips follow the pointer.
    item->forceActionBarVisible = true;
    item->isMenuForceHovered = true;
    // Setting the two flags changes nothing that is checked until this call applies them, so it
    // follows each change of the flags.
    item->applyForcedHoverState();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(item, &leave);
    EXPECT_EQ(item->actionBarOpacity(), 1);
    EXPECT_EQ(item->dragHandleOpacity(), 0);
    EXPECT_EQ(item->resizeHandleOpacity(), 0);
    EXPECT_TRUE(item->actionBar()->menuButton()->forceHover());
    // The pointer has already left, so with the forcing gone nothing holds the bar and it drops to
    // 0 at once.
    item->forceActionBarVisible = false;
    item->isMenuForceHovered = false;
    item->applyForcedHoverState();
    EXPECT_EQ(item->actionBarOpacity(), 0);
    EXPECT_FALSE(item->actionBar()->menuButton()->forceHover());

    // Keyboard focus in the title brings the chrome, so Tab reaches the bar's buttons.
    window.activateWindow();
    item->titleField()->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(item->actionBarOpacity(), 1);
    elsewhere->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(item->actionBarOpacity(), 0);
}

TEST(NotebookBaseItem, ForwardsTheGripsDrag)
{
    NotebookBaseItem item;
    item.resize(600, 300);
    item.show();
    QApplication::processEvents();
    const auto block = makeBlock(NotebookBlockKind::chart);
    item.configure(block.get());
    std::vector<std::string> calls;
    item.onDragBegan = [&](QPointF) { calls.push_back("began"); };
    item.onDragEnded = [&](QPointF) { calls.push_back("ended"); };
    item.onRun = [&] { calls.push_back("run"); };
    // A press and release with no move between them still reports a beginning and an end, in that
    // order.
    SyntheticInput::mousePress(item.dragHandle(), Qt::LeftButton);
    SyntheticInput::mouseRelease(item.dragHandle(), Qt::LeftButton);
    SyntheticInput::mouseClick(item.actionBar()->runButton(), Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<std::string>{"began", "ended", "run"}));
}

} // namespace
