/*
 * Checks the rows of a block's menu: their order and titles, the commands they run, their geometry
 * and the way the keyboard moves through them. Ran supplies commands that only record their names,
 * so a test compares the recorded list with the rows it activated.
 */
#include "ui/notebook/blocks/BlockMenuPopover.h"
#include "ui/kit/HoverableMenuItem.h"

#include <QApplication>
#include "support/SyntheticInput.h"

#include <gtest/gtest.h>

namespace {

// The recorded commands write into this object by address, so it must outlive every use of the
// menu.
struct Ran {
    std::vector<std::string> commands;
    BlockMenuPopover::Commands commandsFor(bool canMoveUp, bool canMoveDown, bool hidden)
    {
        // Makes a command that appends its name when run. The name is kept as a pointer, which is
        // fine for the string literals passed here.
        const auto record = [this](const char *name) { return [this, name] { commands.push_back(name); }; };
        // Filled by position, with the hidden flag sitting between the duplicate and dashboard
        // commands.
        return {canMoveUp,           canMoveDown,         record("add above"), record("add below"),
                record("move up"),   record("move down"), record("duplicate"), hidden,
                record("dashboard"), record("delete")};
    }
};

std::vector<std::string> titles(const BlockMenuPopover &menu)
{
    std::vector<std::string> result;
    for (HoverableMenuItem *row : menu.rows())
        result.push_back(row->text().toStdString());
    return result;
}

TEST(BlockMenuPopover, ListsTheCommandsInOrder)
{
    // The hidden flag changes only the wording of the dashboard row; the order stays the same.
    for (bool hidden : {false, true}) {
        Ran ran;
        BlockMenuPopover menu(ran.commandsFor(true, true, hidden));
        EXPECT_EQ(titles(menu), (std::vector<std::string>{"Add Above", "Add Below", "Move Up", "Move Down", "Duplicate",
                                                          hidden ? "Show in Dashboard" : "Hide from Dashboard",
                                                          "Delete Block"}));
    }
}

TEST(BlockMenuPopover, EachRowRunsItsCommandAndDisabledRowsNone)
{
    Ran ran;
    BlockMenuPopover menu(ran.commandsFor(false, true, false));
    menu.show();
    QApplication::processEvents();
    // Clicks all seven rows, the disabled one included; six names are recorded because "move up"
    // must not run.
    for (HoverableMenuItem *row : menu.rows())
        SyntheticInput::mouseClick(row, Qt::LeftButton);
    EXPECT_EQ(ran.commands, (std::vector<std::string>{"add above", "add below", "move down", "duplicate", "dashboard",
                                                      "delete"}));
    const HoverableMenuItem *moveUp = menu.rows()[2];
    EXPECT_FALSE(moveUp->isItemEnabled());
    // Without focus, the disabled row is also left out of keyboard use.
    EXPECT_EQ(moveUp->focusPolicy(), Qt::NoFocus);
}

TEST(BlockMenuPopover, RowsSpanTheMenuLessTheirInsets)
{
    Ran ran;
    BlockMenuPopover menu(ran.commandsFor(true, true, false));
    menu.show();
    QApplication::processEvents();
    for (HoverableMenuItem *row : menu.rows()) {
        // An inset of 6 on either side makes 12 in width, and the rows begin 6 past the margin
        // kept for the shadow.
        EXPECT_EQ(row->width(), BlockMenuPopover::menuWidth - 12) << row->text().toStdString();
        EXPECT_EQ(row->x(), BlockMenuPopover::shadowMargin + 6);
    }
}

TEST(BlockMenuPopover, WorksFromTheKeyboard)
{
    QWidget anchor;
    anchor.resize(40, 20);
    anchor.show();
    Ran ran;
    BlockMenuPopover *menu = new BlockMenuPopover(ran.commandsFor(false, true, false), &anchor);
    int closed = 0;
    menu->onClosed = [&] { ++closed; };
    menu->popUp(&anchor);
    QApplication::processEvents();
    // Opening the menu must focus its first row, since the keys below go to whichever widget has
    // the focus.
    ASSERT_EQ(QApplication::focusWidget(), menu->rows()[0]);
    // Down walks past the disabled "Move Up" to "Move Down".
    SyntheticInput::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // From row 0 the first Down reaches row 1 and this one skips the disabled row 2, ending on row
    // 3.
    SyntheticInput::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), menu->rows()[3]);
    SyntheticInput::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(ran.commands, std::vector<std::string>{"move down"});
    SyntheticInput::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
    // Return and Escape together must report the closing just once.
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(menu->accessibleName(), QStringLiteral("Block Menu"));
}

} // namespace
