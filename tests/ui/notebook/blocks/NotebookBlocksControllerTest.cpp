/*
 * Exercises the notebook canvas as a whole: a document of blocks, the cards shown for them, and
 * the menus, bands, bars and drags that change the document. Each test builds a NotebookCanvas
 * from a list of blocks, shows it, and then changes the document directly or acts on a widget.
 * settle() comes between an action and the checks that depend on it, because the canvas catches up
 * with the document later and not inside the change itself. The checks then compare the document,
 * the shown ids, the card frames and, where saving matters, the stored blocks.
 */
#include "ui/notebook/blocks/NotebookCanvasFixture.h"

#include "model/AppNotification.h"
#include "support/QStringPrinting.h"
#include "support/SyntheticInput.h"
#include "ui/notebook/BlockDragController.h"
#include "ui/notebook/DashboardDragHandle.h"
#include "ui/kit/HoverableMenuItem.h"
#include "ui/notebook/blocks/BlockActionBar.h"
#include "ui/notebook/blocks/BlockActionButton.h"
#include "ui/notebook/blocks/BlockInsertionIndicatorView.h"
#include "ui/notebook/blocks/BlockMenuPopover.h"
#include "ui/notebook/blocks/NotebookActionBarView.h"
#include "ui/notebook/blocks/NotebookBlockDrags.h"
#include "ui/notebook/blocks/NotebookBlockPopups.h"
#include "ui/notebook/blocks/NotebookDragOverlay.h"
#include "ui/notebook/blocks/NotebookHostingItem.h"
#include "ui/notebook/blocks/NotebookTextItem.h"
#include "ui/kit/PopupPanel.h"
#include "ui/notebook/singlevalue/SingleValueConfigPopoverController.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace SyntheticInput;
using BlockKind = NotebookBlockKind;
using Update = NotebookBlockListUpdate::Kind;

std::vector<NotebookCanvas::Block> texts(int count)
{
    return std::vector<NotebookCanvas::Block>(static_cast<size_t>(count), {BlockKind::text, 140});
}

// Every made card sits at its block's layout frame and shows that block.
void expectCardsAtTheirFrames(const NotebookCanvas &canvas)
{
    // Cards that haven't been made are passed over, so this says nothing about missing ones. A
    // test that needs a card to exist has to check that itself.
    const auto blocks = canvas.data->document().blocks();
    for (int index = 0; index < blocks.size(); ++index) {
        NotebookBaseItem *card = canvas.canvas->item(index);
        if (!card)
            continue;
        EXPECT_EQ(card->currentBlock(), blocks[index].get()) << index;
        // Layout frames can be fractional while widget geometry is whole. toAlignedRect rounds
        // outward, so a frame from 10.4 to 20.2 covers 10 to 21.
        EXPECT_EQ(card->geometry(), canvas.canvas->gridLayout().itemFrame(index)->toAlignedRect()) << index;
    }
}

// One change to a document of three text blocks and the kind of list update it should lead to.
struct ListChangeCase {
    const char *name;
    std::function<void(NotebookDocument &)> change;
    Update update;
};

TEST(NotebookBlocksController, TurnsEachListChangeIntoTheSmallestUpdate)
{
    const ListChangeCase cases[] = {
        {"delete one", [](NotebookDocument &d) { d.deleteBlock(d.blocks().at(1)); }, Update::removeOne},
        {"insert in the middle", [](NotebookDocument &d) { d.insertBlock(BlockKind::chart, 1, "manual"); },
         Update::insertOne},
        {"move down", [](NotebookDocument &d) { d.moveBlockDown(d.blocks().at(0)); }, Update::moves},
        {"two inserts in one turn",
         [](NotebookDocument &d) {
             // Both inserts happen before the canvas settles, so it compares three ids with five
             // in a single step. That is more than one insert, hence a reload.
             d.insertBlock(BlockKind::text, 0, "manual");
             d.addBlock(BlockKind::text, "manual");
         },
         Update::reload},
        {"one replaced by another",
         [](NotebookDocument &d) {
             // The count stays at three but one id is different, so the change is neither a single
             // insert or removal nor a pure reordering.
             d.deleteBlock(d.blocks().at(0));
             d.addBlock(BlockKind::query, "manual");
         },
         Update::reload},
    };
    for (const ListChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh canvas for each case, so lastListUpdate() can only come from this case's change
        // or from the first showing.
        NotebookCanvas canvas(texts(3));
        canvas.show();
        c.change(canvas.data->document());
        canvas.settle();
        EXPECT_EQ(canvas.canvas->lastListUpdate().kind, c.update);
        EXPECT_EQ(canvas.canvas->shownBlockIds(), canvas.ids());
        // No card or controller outlives its block.
        EXPECT_LE(canvas.canvas->blockControllerCount(), canvas.data->document().blocks().size());
        // expectCardsAtTheirFrames skips missing cards, so their presence is checked here first.
        for (const QUuid &id : canvas.ids())
            EXPECT_NE(canvas.canvas->itemForBlock(id), nullptr);
        expectCardsAtTheirFrames(canvas);
    }
}

TEST(NotebookBlocksController, ADeletedBlockTakesItsCardAndControllerWithIt)
{
    NotebookCanvas canvas({{BlockKind::text}, {BlockKind::chart, 300}, {BlockKind::text}});
    canvas.show();
    const QUuid id = canvas.block(1)->id();
    // A QPointer turns null when its object is destroyed, so the test can watch both objects go
    // without owning them or touching freed memory.
    QPointer<QObject> controller = canvas.canvas->existingBlockController(id);
    QPointer<NotebookBaseItem> card = canvas.canvas->itemForBlock(id);
    ASSERT_TRUE(controller);
    ASSERT_TRUE(card);
    canvas.data->document().deleteBlock(canvas.block(1));
    canvas.settle();
    // The lookup has to forget the id as soon as the change has settled. The objects themselves
    // may be destroyed a little later, which is why the next check waits for up to two seconds.
    EXPECT_FALSE(canvas.canvas->existingBlockController(id));
    EXPECT_TRUE(waitUntil([&] { return !controller && !card; }, 2000));
    EXPECT_FALSE(canvas.canvas->loadedBlockIds().contains(id));
}

TEST(NotebookBlocksController, ATitleOrHeightChangeReloadsNothing)
{
    // Tall enough that no scroll bar comes to narrow the canvas.
    NotebookCanvas canvas(texts(3), {1000, 1600});
    canvas.show();
    // Moves a block first so that the last update is known to be of kind moves. If the resize or
    // the rename below went through the list comparison, that value would be replaced.
    canvas.data->document().moveBlockDown(canvas.block(0));
    canvas.settle();
    ASSERT_EQ(canvas.canvas->lastListUpdate().kind, Update::moves);
    // Taken after the move has settled, so the move's own layout isn't counted.
    const int passes = canvas.canvas->layoutPassCount();
    NotebookBaseItem *card = canvas.canvas->item(0);
    // Called the way the grip reports a drag. It changes the height in the document; saving comes
    // only with onResizeEnded further down.
    card->onResize(card->currentBlock(), 400);
    canvas.block(0)->setTitle(QStringLiteral("Renamed"));
    canvas.settle();
    EXPECT_EQ(canvas.block(0)->blockHeight(), 400);
    // One pass for the new height and none for the title.
    EXPECT_EQ(canvas.canvas->layoutPassCount(), passes + 1);
    EXPECT_EQ(canvas.canvas->lastListUpdate().kind, Update::moves);
    expectCardsAtTheirFrames(canvas);
    // The grip letting go saves the height.
    card->onResizeEnded(card->currentBlock());
    // Read back through a new NotebookStore on the same underlying store, so this sees what was
    // saved and not the document's blocks in memory.
    const auto stored = NotebookStore(*canvas.app.store).blocks(canvas.notebook->id());
    const auto it = std::find_if(stored.begin(), stored.end(), [&](const auto &b) { return b->id() == canvas.block(0)->id(); });
    ASSERT_NE(it, stored.end());
    EXPECT_EQ((*it)->blockHeight(), 400);
}

TEST(NotebookBlocksController, MakesCardsAndStartsLoadsOnlyNearTheVisibleArea)
{
    std::vector<NotebookCanvas::Block> blocks;
    // Even indexes are text and odd ones are charts, so the last block, 39, is a chart. That is
    // why a chart view model is looked up for it after the scroll.
    for (int i = 0; i < 40; ++i)
        blocks.push_back({i % 2 ? BlockKind::chart : BlockKind::text, 300});
    NotebookCanvas canvas(blocks);
    canvas.show();
    const int made = static_cast<int>(canvas.canvas->blockControllerCount());
    EXPECT_GT(made, 0);
    // Forty blocks of 300 are at least 12000 high, and only those close to the top may have cards
    // yet. The bound is loose so that the exact margin around the view can change.
    EXPECT_LT(made, 10);
    EXPECT_EQ(canvas.canvas->item(39), nullptr);
    // Loads start for what was made, text blocks marked without a call.
    EXPECT_EQ(canvas.canvas->loadedBlockIds().size(), made);
    canvas.canvas->verticalScrollBar()->setValue(canvas.canvas->verticalScrollBar()->maximum());
    // Cards for the newly visible area are made while the canvas settles, not inside setValue.
    canvas.settle();
    EXPECT_NE(canvas.canvas->item(39), nullptr);
    EXPECT_TRUE(canvas.canvas->loadedBlockIds().contains(canvas.block(39)->id()));
    EXPECT_NE(canvas.data->blockModels().existingChartViewModel(canvas.block(39)->id()), nullptr);
    // A card once made stays.
    canvas.canvas->verticalScrollBar()->setValue(0);
    canvas.settle();
    EXPECT_NE(canvas.canvas->item(39), nullptr);
}

TEST(NotebookBlocksController, ATextBlockAddedFromTheInsertBarByKeyboardTakesTheKeyboard)
{
    NotebookCanvas canvas({{BlockKind::query, 380}});
    canvas.show();
    NotebookActionBarView *bar = canvas.canvas->actionBarView();
    ASSERT_EQ(bar->buttons().size(), 4);
    NotebookActionButtonView *text = nullptr;
    for (NotebookActionButtonView *button : bar->buttons())
        if (button->kind() == BlockKind::text)
            text = button;
    ASSERT_NE(text, nullptr);
    // Focus and Return stand in for a person using only the keyboard; a mouse click would not show
    // that the focus is passed on.
    text->setFocus(Qt::TabFocusReason);
    keyClick(text, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return canvas.data->document().blocks().size() == 2; }, 2000));
    canvas.settle();
    EXPECT_EQ(canvas.block(1)->blockType(), BlockKind::text);
    // The cast gives null for any other kind of card, so the check after it covers both the card's
    // existence and its type.
    auto *item = qobject_cast<NotebookTextItem *>(canvas.canvas->item(1));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(waitUntil([&] { return item->textView()->hasFocus(); }, 2000));
    // The scroll followed the new block to the end.
    EXPECT_EQ(canvas.canvas->verticalScrollBar()->value(), canvas.canvas->verticalScrollBar()->maximum());
}

// A block a person adds from the bar under the blocks takes the keyboard in its own controls,
// whatever its kind; one the agent adds leaves the keyboard where it is.
TEST(NotebookBlocksController, ABlockAPersonAddsTakesTheKeyboard)
{
    for (const BlockKind kind : {BlockKind::query, BlockKind::chart, BlockKind::singleValue, BlockKind::text}) {
        SCOPED_TRACE(rawValue(kind).toStdString());
        NotebookCanvas canvas({{BlockKind::text, 140}});
        canvas.show();
        for (NotebookActionButtonView *button : canvas.canvas->actionBarView()->buttons())
            if (button->kind() == kind) {
                button->setFocus(Qt::TabFocusReason);
                keyClick(button, Qt::Key_Return);
            }
        ASSERT_TRUE(waitUntil([&] { return canvas.data->document().blocks().size() == 2; }, 2000));
        canvas.settle();
        NotebookBaseItem *card = canvas.canvas->item(1);
        ASSERT_NE(card, nullptr);
        // isAncestorOf is false for the card itself, so the focus has to be on a control inside
        // the card. The focus arrives some time after the card is made, hence the wait.
        EXPECT_TRUE(waitUntil([&] { return card->isAncestorOf(QApplication::focusWidget()); }, 2000))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");

        // Remembered after the person's block has taken the focus. The same kind is then added
        // again with "agent" as its source, so only the source differs between the two adds.
        QWidget *before = QApplication::focusWidget();
        canvas.data->document().addBlock(kind, QStringLiteral("agent"));
        canvas.settle();
        EXPECT_EQ(QApplication::focusWidget(), before) << "the agent's block took the keyboard";
    }
}

// A block a person adds below the fold is scrolled into sight, wherever it was added from; the view
// starts at the top each time.
TEST(NotebookBlocksController, ABlockAPersonAddsBelowTheFoldIsScrolledIntoSight)
{
    // The way a block is added, and the index at which it should end up in a list of five.
    struct AddCase {
        const char *name;
        std::function<void(NotebookCanvas &)> add;
        int index;
    };
    const auto pressText = [](NotebookActionBarView *bar) {
        for (NotebookActionButtonView *button : bar->buttons())
            if (button->kind() == BlockKind::text) {
                button->setFocus(Qt::TabFocusReason);
                keyClick(button, Qt::Key_Return);
            }
    };
    const AddCase cases[] = {
        {"from the bar under the blocks", [&](NotebookCanvas &canvas) { pressText(canvas.canvas->actionBarView()); }, 4},
        {"from the band below the third block",
         [&](NotebookCanvas &canvas) {
             // Band 3 stands before the block at index 3, so the new block takes that index and
             // the old last block moves to 4. The inline bar exists only after the canvas has
             // settled. A failed ASSERT here leaves just this lambda, and the wait for five blocks
             // in the loop then fails as well.
             canvas.canvas->insertionIndicators().at(3)->onPlusTapped({});
             canvas.settle();
             ASSERT_NE(canvas.canvas->inlineActionBar(), nullptr);
             pressText(canvas.canvas->inlineActionBar());
         },
         3},
        {"from the last block's menu",
         [&](NotebookCanvas &canvas) {
             // The menu opens from the card on screen; the view is back at the top when Add Below is picked.
             QScrollBar *scroll = canvas.canvas->verticalScrollBar();
             // The last card has to be brought near the view before its menu can be opened, since
             // a card far below may not have been made yet.
             scroll->setValue(scroll->maximum());
             canvas.settle();
             NotebookBaseItem *card = canvas.canvas->item(3);
             ASSERT_NE(card, nullptr);
             card->onMenuTapped(card->actionBar()->menuButton());
             canvas.settle();
             ASSERT_NE(canvas.canvas->popups()->blockMenu(), nullptr);
             scroll->setValue(0);
             canvas.settle();
             // Row 1 is Add Below. The menu belongs to the block at index 3, so the new one lands
             // at 4, although the view is back at the top by now.
             mouseClick(canvas.canvas->popups()->blockMenu()->rows().at(1), Qt::LeftButton);
         },
         4},
    };
    for (const AddCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The heights alone come to 3 * 380 + 140 = 1280, before chrome and spacing, which puts
        // indexes 3 and 4 far down the canvas.
        NotebookCanvas canvas({{BlockKind::query, 380}, {BlockKind::query, 380}, {BlockKind::query, 380}, {BlockKind::text, 140}});
        canvas.show();
        canvas.canvas->verticalScrollBar()->setValue(0);
        canvas.settle();
        c.add(canvas);
        ASSERT_TRUE(waitUntil([&] { return canvas.data->document().blocks().size() == 5; }, 2000));
        QWidget *viewport = canvas.canvas->viewport();
        // The card is looked up anew at each try, because it may not exist until the scroll comes
        // near it. The whole card has to fit inside the viewport; a visible edge isn't enough.
        const auto inSight = [&] {
            NotebookBaseItem *card = canvas.canvas->item(c.index);
            return card && card->currentBlock() == canvas.block(c.index).get()
                   && viewport->rect().contains(QRect(card->mapTo(viewport, QPoint(0, 0)), card->size()));
        };
        EXPECT_TRUE(waitUntil(inSight, 2000)) << "the scroll stays at " << canvas.canvas->verticalScrollBar()->value()
                                              << " of " << canvas.canvas->verticalScrollBar()->maximum();
    }
}

TEST(NotebookBlocksController, AnEmptyNotebooksFirstTextBlockTakesTheKeyboardWhenItsBodyAppears)
{
    // An empty notebook shows its prompt instead of its body; the prompt's insert bar adds the block.
    NotebookCanvas canvas({});
    // Hidden before the first showing, so the block is added while there is nothing on screen to
    // focus. The wish to focus it has to last until the canvas is shown.
    canvas.canvas->hide();
    canvas.show();
    canvas.data->document().addBlock(BlockKind::text, "manual");
    canvas.settle();
    canvas.canvas->show();
    EXPECT_TRUE(waitUntil(
        [&] {
            auto *item = qobject_cast<NotebookTextItem *>(canvas.canvas->item(0));
            return item && item->textView()->hasFocus();
        },
        2000));
}

// The counterpart to the tests above: blocks that were there when the notebook opened weren't just
// added by anyone, so neither editor may take the focus.
TEST(NotebookBlocksController, TextBlocksShownAtOpenDoNotTakeTheKeyboard)
{
    NotebookCanvas canvas(texts(2));
    canvas.show();
    for (int index = 0; index < 2; ++index)
        EXPECT_FALSE(qobject_cast<NotebookTextItem *>(canvas.canvas->item(index))->textView()->hasFocus());
}

// A number of text blocks, the one whose menu is opened, and which of the two move rows should
// then be enabled.
struct MenuCase {
    const char *name;
    int count;
    int index;
    bool canMoveUp;
    bool canMoveDown;
};

TEST(NotebookBlocksController, TheBlockMenuMovesOnlyWhereThereIsRoom)
{
    const MenuCase cases[] = {
        {"first of three", 3, 0, false, true},
        {"middle", 3, 1, true, true},
        {"last", 3, 2, true, false},
        {"only", 1, 0, false, false},
    };
    for (const MenuCase &c : cases) {
        SCOPED_TRACE(c.name);
        NotebookCanvas canvas(texts(c.count));
        canvas.show();
        NotebookBaseItem *card = canvas.canvas->item(c.index);
        card->onMenuTapped(card->actionBar()->menuButton());
        canvas.settle();
        BlockMenuPopover *menu = canvas.canvas->popups()->blockMenu();
        ASSERT_NE(menu, nullptr);
        QStringList labels;
        for (HoverableMenuItem *row : menu->rows())
            labels << row->text();
        EXPECT_FALSE(labels.contains(QStringLiteral("Copy Cell")));
        // Rows 0 and 1 add blocks, row 2 moves up and row 3 moves down. Index 0 can't go up and
        // index count - 1 can't go down, so the only block of a notebook has both rows disabled.
        EXPECT_EQ(menu->rows().at(2)->isItemEnabled(), c.canMoveUp);
        EXPECT_EQ(menu->rows().at(3)->isItemEnabled(), c.canMoveDown);
        // The card keeps its bar while its menu is open, and lets it go when it closes.
        EXPECT_TRUE(card->forceActionBarVisible);
        canvas.canvas->popups()->dismissBlockMenu();
        // The popup is gone and the card's bar released only after settling, so both are read
        // after this call.
        canvas.settle();
        EXPECT_FALSE(card->forceActionBarVisible);
        EXPECT_EQ(canvas.canvas->popups()->blockMenu(), nullptr);
    }
}

// The configure button opens a single-value block's configuration beside it, keeping the card's
// bar up until the popover closes; a second open replaces the first.
TEST(NotebookBlocksController, ConfigureOpensTheSingleValuePopoverAndEscapeClosesIt)
{
    NotebookCanvas canvas({{BlockKind::singleValue}, {BlockKind::text}});
    canvas.show();
    NotebookBaseItem *text = canvas.canvas->item(1);
    EXPECT_FALSE(text->actionBar()->configButton()->isVisibleTo(text));
    // For a text block the callback is left empty, besides the button being hidden.
    EXPECT_FALSE(text->onConfigTapped);

    NotebookBaseItem *card = canvas.canvas->item(0);
    ASSERT_TRUE(card->onConfigTapped);
    card->actionBar()->configButton()->click();
    canvas.settle();
    // Held in a QPointer because opening the popover a second time may destroy this one.
    QPointer<PopupPanel> first = canvas.canvas->popups()->configPopover();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    auto *content = first->findChild<SingleValueConfigPopoverController *>();
    ASSERT_NE(content, nullptr);
    EXPECT_FALSE(content->headers().isEmpty());
    EXPECT_TRUE(card->forceActionBarVisible);
    EXPECT_TRUE(card->isConfigForceHovered);

    // The second click comes while the first popover is still open.
    card->actionBar()->configButton()->click();
    canvas.settle();
    ASSERT_NE(canvas.canvas->popups()->configPopover(), nullptr);
    EXPECT_NE(canvas.canvas->popups()->configPopover(), first.data());
    // Either outcome is accepted: the old popover is already destroyed, or it still exists but is
    // hidden.
    EXPECT_TRUE(first.isNull() || !first->isVisible());
    // Closing the first popover releases the card's bar, and that must not undo the hold the
    // second one has on it.
    EXPECT_TRUE(card->forceActionBarVisible);

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the popover, so the test doesn't depend on which window the platform has
    // made active.
    QApplication::sendEvent(canvas.canvas->popups()->configPopover(), &escape);
    canvas.settle();
    EXPECT_EQ(canvas.canvas->popups()->configPopover(), nullptr);
    EXPECT_FALSE(card->forceActionBarVisible);
    EXPECT_FALSE(card->isConfigForceHovered);
}

// A menu row picked on the chart in the middle of three blocks, with the place and kind of the
// block it should add.
struct AddCase {
    const char *name;
    int row; // 0: Add Above, 1: Add Below
    int expectedIndex;
    BlockKind expectedKind;
};

TEST(NotebookBlocksController, AddAboveMakesTextAndAddBelowTheSameKind)
{
    const AddCase cases[] = {
        {"above a chart", 0, 1, BlockKind::text},
        {"below a chart", 1, 2, BlockKind::chart},
    };
    for (const AddCase &c : cases) {
        SCOPED_TRACE(c.name);
        NotebookCanvas canvas({{BlockKind::text}, {BlockKind::chart, 300}, {BlockKind::text}});
        canvas.show();
        const QUuid chart = canvas.block(1)->id();
        NotebookBaseItem *card = canvas.canvas->item(1);
        card->onMenuTapped(card->actionBar()->menuButton());
        canvas.settle();
        ASSERT_NE(canvas.canvas->popups()->blockMenu(), nullptr);
        mouseClick(canvas.canvas->popups()->blockMenu()->rows().at(c.row), Qt::LeftButton);
        canvas.settle();
        ASSERT_EQ(canvas.data->document().blocks().size(), 4);
        EXPECT_EQ(canvas.block(c.expectedIndex)->blockType(), c.expectedKind);
        // Adding above puts the new block at 1 and pushes the chart to 2. Adding below puts it at
        // 2 and leaves the chart at 1.
        EXPECT_EQ(canvas.block(c.expectedIndex == 1 ? 2 : 1)->id(), chart);
        EXPECT_EQ(canvas.canvas->popups()->blockMenu(), nullptr);
        // Adding through the menu must reach the view as a single insert and not as a reload.
        EXPECT_EQ(canvas.canvas->lastListUpdate().kind, Update::insertOne);
    }
}

// The list starts as text, chart, text. Deleting the first block moves the chart from 1 to 0, so
// adding above gives the new block 0 and the chart 1. Moving the chart down puts it at 2, so
// adding above gives the new block 2 and the chart 3, while adding below leaves the chart at 2 and
// gives the new one 3.
struct MovedWhileOpenCase {
    const char *name;
    int row; // 0: Add Above, 1: Add Below
    bool deleteFirst; // else the chart moves down past the last block
    int expectedChartIndex;
    int expectedNewIndex;
};

// The block's place is read when the command is picked, not when the menu opened: a block that
// moved meanwhile still gets the new one right above or below it.
TEST(NotebookBlocksController, AddAboveAndBelowUseWhereTheBlockIsWhenPicked)
{
    const MovedWhileOpenCase cases[] = {
        {"above, after the first block went", 0, true, 1, 0},
        {"below, after the first block went", 1, true, 0, 1},
        {"above, after the block moved down", 0, false, 3, 2},
        {"below, after the block moved down", 1, false, 2, 3},
    };
    for (const MovedWhileOpenCase &c : cases) {
        SCOPED_TRACE(c.name);
        NotebookCanvas canvas({{BlockKind::text}, {BlockKind::chart, 300}, {BlockKind::text}});
        canvas.show();
        const QUuid chart = canvas.block(1)->id();
        NotebookBaseItem *card = canvas.canvas->item(1);
        card->onMenuTapped(card->actionBar()->menuButton());
        canvas.settle();
        ASSERT_NE(canvas.canvas->popups()->blockMenu(), nullptr);
        if (c.deleteFirst)
            canvas.data->document().deleteBlock(canvas.block(0));
        else
            canvas.data->document().moveBlockDown(canvas.block(1));
        canvas.settle();
        // The menu has to survive the change to the list beneath it, or there would be nothing
        // left to pick from.
        ASSERT_NE(canvas.canvas->popups()->blockMenu(), nullptr);
        // Collected after the list has changed, so the one id missing from this set is the block
        // the menu adds.
        QSet<QUuid> before;
        for (const auto &block : canvas.data->document().blocks())
            before.insert(block->id());
        mouseClick(canvas.canvas->popups()->blockMenu()->rows().at(c.row), Qt::LeftButton);
        canvas.settle();
        const auto blocks = canvas.data->document().blocks();
        const auto added = std::find_if(blocks.cbegin(), blocks.cend(), [&](const auto &block) { return !before.contains(block->id()); });
        ASSERT_NE(added, blocks.cend());
        EXPECT_EQ(added - blocks.cbegin(), c.expectedNewIndex);
        EXPECT_EQ((*added)->blockType(), c.row == 0 ? BlockKind::text : BlockKind::chart);
        EXPECT_EQ(canvas.block(c.expectedChartIndex)->id(), chart);
    }
}

TEST(NotebookBlocksController, RenamingAndTheDashboardButtonWriteTheBlock)
{
    NotebookCanvas canvas(texts(1));
    canvas.show();
    NotebookBaseItem *card = canvas.canvas->item(0);
    // Both callbacks are called directly, and the store is read with no settling in between: the
    // title and the dashboard flag have to be written by the time each call returns.
    card->onTitleChanged(QStringLiteral("Notes"));
    card->onToggleDashboardVisibility();
    const auto stored = NotebookStore(*canvas.app.store).blocks(canvas.notebook->id());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first()->title(), QStringLiteral("Notes"));
    EXPECT_TRUE(stored.first()->isHiddenInDashboard());
    // The card's button offers the way back.
    EXPECT_EQ(card->actionBar()->dashboardButton()->accessibleName(), QStringLiteral("Show in Dashboard"));
}

// Drags a card's grip by synthetic mouse events to a point on the canvas.
void dragGrip(NotebookCanvas &canvas, int index, QPointF canvasPoint, const std::function<void()> &midway = {})
{
    // The card and its grip are looked up once and used for the whole drag, so the card must
    // already be made.
    NotebookBaseItem *card = canvas.canvas->item(index);
    DashboardDragHandle *grip = card->dragHandle();
    mousePress(grip, Qt::LeftButton);
    // The gap opening under the pointer moves cards, the grip's too: points are kept global.
    const QPointF target = canvas.canvas->canvas()->mapToGlobal(canvasPoint);
    const QPointF start = grip->mapToGlobal(QPointF(grip->rect().center()));
    // Eight moves at even steps, the last one right on the target. midway runs after the fourth,
    // halfway there, while the button is still held.
    for (int step = 1; step <= 8; ++step) {
        // Mapped back to the grip at each step, since the grip may have moved since the last one.
        // A local point worked out beforehand would drift away from the intended path.
        mouseDrag(grip, grip->mapFromGlobal(start + (target - start) * (step / 8.0)));
        if (step == 4 && midway)
            midway();
    }
    mouseRelease(grip, Qt::LeftButton, {}, grip->mapFromGlobal(target).toPoint());
    canvas.settle();
}

TEST(NotebookBlocksController, AWholeDragByMouseMovesTheBlock)
{
    NotebookCanvas canvas(texts(3));
    canvas.show();
    const std::vector<QUuid> before = canvas.ids();
    // Below the last row: the first block becomes the last.
    const QRectF last = *canvas.canvas->gridLayout().itemFrame(2);
    // The point is 30 below the last frame, measured before the drag starts and opens a gap.
    // Taking index 0 there turns 0, 1, 2 into 1, 2, 0.
    dragGrip(canvas, 0, QPointF(last.center().x(), last.bottom() + 30));
    EXPECT_EQ(canvas.ids(), (std::vector<QUuid>{before[1], before[2], before[0]}));
    EXPECT_EQ(canvas.canvas->shownBlockIds(), canvas.ids());
    // After the drop neither the drag nor its gap may remain, or the cards would stay out of
    // place.
    EXPECT_FALSE(canvas.canvas->drags()->dragController()->isDragging());
    EXPECT_FALSE(canvas.canvas->gridLayout().insertRowGapBeforeIndex.has_value());
    expectCardsAtTheirFrames(canvas);
}

TEST(NotebookBlocksController, ATileDroppedLeftOfARowsHeadHeadsTheRow)
{
    // The second tile is marked inline, so it shares the first tile's row. The text block follows,
    // and the last tile isn't inline.
    NotebookCanvas canvas({{BlockKind::singleValue}, {BlockKind::singleValue, 120, true}, {BlockKind::text}, {BlockKind::singleValue}});
    canvas.show();
    const std::vector<QUuid> before = canvas.ids();
    const QRectF head = *canvas.canvas->gridLayout().itemFrame(0);
    // The drop point lies 20 inside the left edge of the row's first tile, at mid height, so it
    // means a place before that tile and not a row of its own.
    dragGrip(canvas, 3, QPointF(head.left() + 20, head.center().y()));
    ASSERT_EQ(canvas.ids(), (std::vector<QUuid>{before[3], before[0], before[1], before[2]}));
    // The dropped tile now starts the row and so isn't inline. The former head follows it and has
    // to become inline, or it would start a row of its own; the third was inline already.
    EXPECT_FALSE(canvas.block(0)->notebookInline());
    EXPECT_TRUE(canvas.block(1)->notebookInline());
    EXPECT_TRUE(canvas.block(2)->notebookInline());
    // The new flags are on disk.
    for (const auto &stored : NotebookStore(*canvas.app.store).blocks(canvas.notebook->id()))
        if (stored->id() == before[0]) {
            // The former head is the tile whose flag has to change from false to true, so it shows
            // whether the change was saved.
            EXPECT_TRUE(stored->notebookInline());
        }
}

TEST(NotebookBlocksController, ADropOverAListThatChangedMeanwhileMovesNothing)
{
    NotebookCanvas canvas(texts(3));
    canvas.show();
    const QRectF last = *canvas.canvas->gridLayout().itemFrame(2);
    QUuid added;
    // Runs halfway through the drag. The document then has four blocks while the canvas still
    // shows three, and the drop happens in that state.
    dragGrip(canvas, 0, QPointF(last.center().x(), last.bottom() + 30), [&] {
        canvas.data->document().addBlock(BlockKind::text, "agent");
        canvas.settle();
        // Held back while the drag runs.
        EXPECT_NE(canvas.canvas->shownBlockIds(), canvas.ids());
    });
    canvas.settle();
    ASSERT_EQ(canvas.data->document().blocks().size(), 4);
    EXPECT_EQ(canvas.block(0)->sortOrder(), 0);
    // Once the drag is over, the change that was held back has to show.
    EXPECT_EQ(canvas.canvas->shownBlockIds(), canvas.ids());
    expectCardsAtTheirFrames(canvas);
}

TEST(NotebookBlocksController, ACancelledDragChangesNothing)
{
    NotebookCanvas canvas(texts(3));
    canvas.show();
    const std::vector<QUuid> before = canvas.ids();
    NotebookBaseItem *card = canvas.canvas->item(0);
    DashboardDragHandle *grip = card->dragHandle();
    mousePress(grip, Qt::LeftButton);
    const QRectF last = *canvas.canvas->gridLayout().itemFrame(2);
    // One move is enough to start the drag and give it a target; the left button stays down.
    mouseDrag(grip, grip->mapFromGlobal(canvas.canvas->canvas()->mapToGlobal(QPointF(100, last.bottom() + 30))));
    // The drop target, the gap and the faded source are all there before the cancel, so finding
    // the gap and the fading gone afterwards shows that the cancel cleared them.
    EXPECT_TRUE(canvas.canvas->drags()->currentDropIntent().has_value());
    EXPECT_TRUE(canvas.canvas->gridLayout().insertRowGapBeforeIndex.has_value());
    EXPECT_TRUE(canvas.canvas->drags()->overlay()->fadedSource().has_value());
    // A press of the right button while the left one is held cancels the drag.
    mousePress(grip, Qt::RightButton);
    canvas.settle();
    EXPECT_EQ(canvas.ids(), before);
    EXPECT_FALSE(canvas.canvas->gridLayout().insertRowGapBeforeIndex.has_value());
    EXPECT_FALSE(canvas.canvas->drags()->overlay()->fadedSource().has_value());
    // The bands have to be back after a cancel. Visibility is asked relative to the inner canvas
    // widget, so whether the window itself is showing plays no part.
    for (BlockInsertionIndicatorView *indicator : canvas.canvas->insertionIndicators())
        EXPECT_TRUE(indicator->isVisibleTo(canvas.canvas->canvas()));
}

TEST(NotebookBlocksController, RelayoutWaitsOutItsOwnWindowsFreeze)
{
    NotebookCanvas canvas(texts(2));
    canvas.show();
    QWidget other;
    // A width above zero shows that a layout has already run, so the comparisons below have
    // something to compare with.
    const double width = canvas.canvas->lastKnownWidth();
    ASSERT_GT(width, 0);
    // Another window's freeze leaves the layout live.
    canvas.app.notifications.post(AppNotification::notebookChartFreeze,
                                  {{AppNotification::Key::object, QVariant::fromValue<QObject *>(&other)}});
    // The frame is resized and the canvas is then given the new rectangle by hand.
    canvas.frame->resize(900, 800);
    canvas.canvas->setGeometry(canvas.frame->rect());
    canvas.settle();
    EXPECT_NE(canvas.canvas->lastKnownWidth(), width);
    const double live = canvas.canvas->lastKnownWidth();
    canvas.app.notifications.post(AppNotification::notebookChartFreeze,
                                  {{AppNotification::Key::object, QVariant::fromValue<QObject *>(canvas.frame.get())}});
    // Counted after the freeze, so each later pass would show up.
    const int passes = canvas.canvas->layoutPassCount();
    // Three widths one after another while the window is frozen; none may run a layout or change
    // the known width. Only the canvas is resized here, the frame stays as it is.
    for (int w : {850, 800, 760}) {
        canvas.canvas->setGeometry(0, 0, w, 800);
        canvas.settle();
    }
    EXPECT_EQ(canvas.canvas->layoutPassCount(), passes);
    EXPECT_EQ(canvas.canvas->lastKnownWidth(), live);
    canvas.app.notifications.post(AppNotification::notebookChartUnfreeze,
                                  {{AppNotification::Key::object, QVariant::fromValue<QObject *>(canvas.frame.get())}});
    canvas.settle();
    // The three widths held back are made up for in a single pass, which works with the last of
    // them.
    EXPECT_EQ(canvas.canvas->layoutPassCount(), passes + 1);
    EXPECT_NE(canvas.canvas->lastKnownWidth(), live);
    expectCardsAtTheirFrames(canvas);
}

TEST(NotebookBlocksController, AChangeWhileHiddenIsCaughtUpWhenShownAgain)
{
    NotebookCanvas canvas(texts(2));
    canvas.show();
    // While hidden, the canvas only notes that a reload is due and goes on holding the old ids;
    // showing it again does the work and clears the note.
    canvas.canvas->hide();
    canvas.data->document().addBlock(BlockKind::text, "agent");
    canvas.settle();
    EXPECT_TRUE(canvas.canvas->needsReloadOnVisible());
    EXPECT_NE(canvas.canvas->shownBlockIds(), canvas.ids());
    canvas.canvas->show();
    canvas.settle();
    EXPECT_FALSE(canvas.canvas->needsReloadOnVisible());
    EXPECT_EQ(canvas.canvas->shownBlockIds(), canvas.ids());
    expectCardsAtTheirFrames(canvas);
}

TEST(NotebookBlocksController, AnAddNewBandOpensAnInsertBarThatInsertsThere)
{
    NotebookCanvas canvas(texts(3));
    canvas.show();
    ASSERT_EQ(canvas.canvas->insertionIndicators().size(), 3);
    // Three blocks have three bands, each standing before the block of the same index; the end of
    // the list belongs to the bar under the blocks. Band 2 therefore inserts between the second
    // and the third block.
    BlockInsertionIndicatorView *band = canvas.canvas->insertionIndicators().at(2);
    band->setFocus(Qt::TabFocusReason);
    keyClick(band, Qt::Key_Return);
    canvas.settle();
    NotebookActionBarView *bar = canvas.canvas->inlineActionBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->insertionIndex(), 2);
    ASSERT_TRUE(canvas.canvas->gridLayout().insertBarFrame());
    const QRectF room = *canvas.canvas->gridLayout().insertBarFrame();
    EXPECT_TRUE(room.toAlignedRect().contains(bar->geometry()));
    // The room can be fractional while the bar's geometry is whole, so the two centres may differ
    // by a little; 2 is allowed.
    EXPECT_NEAR(bar->geometry().center().y(), room.center().y(), 2);
    // The cards below made way for it: it ends above their containers.
    EXPECT_GE(canvas.canvas->item(2)->geometry().top() + NotebookGridLayout::chromeAbove, bar->geometry().bottom());
    // A press elsewhere closes it.
    mousePress(canvas.canvas->item(0)->titleField(), Qt::LeftButton);
    canvas.settle();
    // Both the bar and the room kept for it in the layout have to go, or a gap would stay between
    // the cards.
    EXPECT_EQ(canvas.canvas->inlineActionBar(), nullptr);
    EXPECT_FALSE(canvas.canvas->gridLayout().insertBarBeforeRowIndex.has_value());

    // Opens the bar again from the same band, which also shows that closing it left the band
    // usable.
    keyClick(band, Qt::Key_Return);
    canvas.settle();
    bar = canvas.canvas->inlineActionBar();
    ASSERT_NE(bar, nullptr);
    for (NotebookActionButtonView *button : bar->buttons())
        if (button->kind() == BlockKind::query) {
            // Stop right after the click: inserting closes this bar, as checked below, so its
            // buttons shouldn't be walked any further.
            mouseClick(button, Qt::LeftButton);
            break;
        }
    canvas.settle();
    ASSERT_EQ(canvas.data->document().blocks().size(), 4);
    EXPECT_EQ(canvas.block(2)->blockType(), BlockKind::query);
    EXPECT_EQ(canvas.canvas->inlineActionBar(), nullptr);
}

// The stops Tab visits from the widget on, once round the window.
QList<QWidget *> tabStopsFrom(QWidget *start)
{
    // The first stop is the given widget itself, taken without checking it.
    QList<QWidget *> stops{start};
    // The focus chain is a ring, so the walk ends when it comes back to the start. It also holds
    // widgets Tab doesn't stop at, so those without the Tab policy, those that pass focus to a
    // proxy and hidden ones are left out.
    for (QWidget *next = start->nextInFocusChain(); next != start; next = next->nextInFocusChain())
        if ((next->focusPolicy() & Qt::TabFocus) && !next->focusProxy() && next->isVisible())
            stops.append(next);
    return stops;
}

// A band is named for where its block goes and stands in Tab order right after the block it
// follows (the first above the first block); its bar adds there.
TEST(NotebookBlocksController, EachAddNewBandIsNamedForWhereItAddsAndFollowsItsBlock)
{
    NotebookCanvas canvas({{BlockKind::text, 140, false, {}, "Intro"}, {BlockKind::query, 380, false, {}, "Orders"},
                           {BlockKind::text, 140}});
    canvas.show();
    canvas.settle();
    // A reference and not a copy, so the entries read after later changes are the canvas's present
    // ones.
    const QList<BlockInsertionIndicatorView *> &bands = canvas.canvas->insertionIndicators();
    ASSERT_EQ(bands.size(), 3);
    EXPECT_EQ(bands[0]->accessibleName(), "Add block above Intro");
    EXPECT_EQ(bands[1]->accessibleName(), "Add block below Intro");
    EXPECT_EQ(bands[2]->accessibleName(), "Add block below Orders");
    // A block without a title is called as its card calls it.
    canvas.block(0)->setTitle(QString());
    canvas.data->document().saveBlock(canvas.block(0));
    canvas.settle();
    EXPECT_EQ(bands[1]->accessibleName(), "Add block below Untitled Text");

    // Every stop of card i, its editor too, lies between band i and band i + 1; the bar below comes last.
    const QList<QWidget *> stops = tabStopsFrom(bands[0]);
    // The place in the walk that starts at band 0, or -1 for a widget that isn't a stop. The
    // const_cast is there only because the list holds non-const pointers.
    const auto place = [&stops](const QWidget *widget) { return stops.indexOf(const_cast<QWidget *>(widget)); };
    for (int index = 0; index < 3; ++index) {
        NotebookBaseItem *card = canvas.canvas->item(index);
        ASSERT_NE(card, nullptr);
        int cardStops = 0;
        for (QWidget *stop : stops) {
            if (!card->isAncestorOf(stop))
                continue;
            ++cardStops;
            EXPECT_GT(place(stop), place(bands[index])) << index << ' ' << stop->metaObject()->className();
            // No band follows the last block, so cards 0 and 1 have an upper limit here and card 2
            // is limited only by the bar under the blocks.
            if (index + 1 < 3) {
                EXPECT_LT(place(stop), place(bands[index + 1])) << index << ' ' << stop->metaObject()->className();
            }
            EXPECT_LT(place(stop), place(canvas.canvas->actionBarView()->buttons().first())) << index;
        }
        // Without this a card with no stops at all would pass the loop unnoticed.
        EXPECT_GT(cardStops, 0) << index;
    }

    // The band below Intro opens its bar there, next in Tab order, and adds its block second.
    bands[1]->setFocus(Qt::TabFocusReason);
    keyClick(bands[1], Qt::Key_Return);
    canvas.settle();
    NotebookActionBarView *bar = canvas.canvas->inlineActionBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->insertionIndex(), 1);
    // The walk starts inside card 0, so the new bar and then card 1 should come up in that order
    // before the ring closes.
    const QList<QWidget *> opened = tabStopsFrom(canvas.canvas->item(0)->titleField());
    const qsizetype barPlace = opened.indexOf(bar->buttons().first());
    ASSERT_GE(barPlace, 0);
    for (QWidget *stop : opened) {
        if (canvas.canvas->item(1)->isAncestorOf(stop)) {
            EXPECT_GT(opened.indexOf(stop), barPlace) << "the bar's buttons come before the block below it";
        }
    }
    for (NotebookActionButtonView *button : bar->buttons())
        if (button->kind() == BlockKind::chart) {
            button->setFocus(Qt::TabFocusReason);
            keyClick(button, Qt::Key_Return);
            // Leave the loop once the button is pressed, for adding the block can take the bar and
            // its buttons away.
            break;
        }
    canvas.settle();
    ASSERT_EQ(canvas.data->document().blocks().size(), 4);
    EXPECT_EQ(canvas.block(1)->blockType(), BlockKind::chart);
}

TEST(NotebookBlocksController, RunKeepsTheBarUpWithASpinnerUntilTheRunEnds)
{
    NotebookCanvas canvas({{BlockKind::query, 380}});
    canvas.show();
    NotebookBaseItem *card = canvas.canvas->item(0);
    ASSERT_NE(card, nullptr);
    // A query block has a run callback; an empty std::function called below would throw.
    ASSERT_TRUE(card->onRun);
    // An empty statement ends its run without a server, after the bar went up.
    card->onRun();
    // The run may end only after onRun has returned, so wait for the spinner to stop. After that
    // the bar must no longer be held up.
    EXPECT_TRUE(waitUntil([&] { return !card->actionBar()->runButton()->isLoading(); }, 3000));
    EXPECT_FALSE(card->forceActionBarVisible);
}

} // namespace
