/*
 * Talks to widgets the way a screen reader does, through their accessibility interface, and checks
 * the role, the spoken name and the effect of actions. Names are read again after the widget's
 * value changes, which shows that they follow the value. Actions such as press and increase are
 * run by name, and callbacks that count or record show whether they reached the widget. The
 * widgets are built directly on the stack and tested without being shown.
 */
#include "model/Connection.h"
#include "ui/charts/ConnectionPickerDropdown.h"
#include "ui/home/RecentCard.h"
#include "support/WaitUntil.h"
#include "ui/home/WorkspaceItem.h"
#include "ui/notebook/BlockResizeHandle.h"
#include "ui/kit/SourceDropdownButton.h"
#include "ui/kit/StyledDropdown.h"
#include "ui/sqleditor/SplitView.h"
#include "ui/tabs/DraggableTab.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QCollator>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Qt keeps the interface and owns it, so callers must not delete it.
QAccessibleInterface *readerOf(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

QString spokenName(QWidget *widget)
{
    return readerOf(widget)->text(QAccessible::Name);
}

// Returns nothing because the ASSERT macros need a void function. A failed one leaves this helper
// only, so the calling test goes on to its own checks.
void act(QWidget *widget, const QString &action)
{
    QAccessibleActionInterface *actions = readerOf(widget)->actionInterface();
    ASSERT_TRUE(actions);
    ASSERT_TRUE(actions->actionNames().contains(action)) << actions->actionNames().join(", ").toStdString();
    actions->doAction(action);
}

// A picker is a combo box to a screen reader, named by what it picks and what it shows.
TEST(ScreenReaderRoles, PickersAreComboBoxesNamedWithTheirValue)
{
    StyledDropdown axis(QStringLiteral("Select column"), {});
    axis.setLabel(QStringLiteral("X-axis"));
    axis.setItems({QStringLiteral("month"), QStringLiteral("amount")});
    EXPECT_EQ(spokenName(&axis), "X-axis: Select column");
    axis.selectTitle(QStringLiteral("month"));
    EXPECT_EQ(spokenName(&axis), "X-axis: month");
    axis.setItems({QStringLiteral("amount")});
    EXPECT_EQ(spokenName(&axis), "X-axis: Select column") << "a selection that went falls back in the name too";

    SourceDropdownButton connection({}, {}, {}, {});
    connection.setLabel(QStringLiteral("Connection"));
    EXPECT_EQ(spokenName(&connection), "Connection: Select connection");
    // Only the title is spoken: "sqlite" is passed along but does not appear in the name.
    connection.setTitle(QStringLiteral("light"), QStringLiteral("sqlite"), std::nullopt);
    EXPECT_EQ(spokenName(&connection), "Connection: light");

    // With nothing chosen the placeholder is the whole name. The "Data source: " prefix comes in
    // once there is a value to put after it.
    ConnectionPickerDropdown source({}, {}, {}, {});
    EXPECT_EQ(spokenName(&source), ConnectionPickerDropdown::placeholderText);
    source.update(false, QStringLiteral("Shop"), std::nullopt);
    EXPECT_EQ(spokenName(&source), "Data source: Shop");

    for (QWidget *picker : std::initializer_list<QWidget *>{&axis, &connection, &source}) {
        EXPECT_EQ(readerOf(picker)->role(), QAccessible::ComboBox) << spokenName(picker).toStdString();
        EXPECT_TRUE(readerOf(picker)->state().focusable) << spokenName(picker).toStdString();
    }
}

// What a screen reader presses does what the mouse would.
TEST(ScreenReaderRoles, PressedCardsAndTabsOpenAndSelect)
{
    auto connection = std::make_shared<Connection>(DatabaseType::postgres, std::nullopt, QStringLiteral("warehouse"),
                                                   ConnectionColor::blue);
    QCollator collator;
    RecentCard card(WorkspaceItem::connection(connection, std::nullopt, collator), false, false);
    int opened = 0;
    card.onOpen = [&] { ++opened; };
    EXPECT_EQ(readerOf(&card)->role(), QAccessible::Button);
    EXPECT_EQ(spokenName(&card), "warehouse");
    act(&card, QAccessibleActionInterface::pressAction());
    // A button's press shows itself down for a moment before it clicks.
    EXPECT_TRUE(waitUntil([&] { return opened == 1; }, 2000)) << opened;

    // Declared before the tab that is given its address, so it is destroyed after the tab.
    TabDragState drags;
    DraggableTab tab(&drags);
    tab.setAccessibleName(QStringLiteral("items"));
    int selected = 0;
    tab.onSelect = [&] { ++selected; };
    EXPECT_EQ(readerOf(&tab)->role(), QAccessible::PageTab);
    act(&tab, QAccessibleActionInterface::pressAction());
    // Checked without waiting, unlike the card: the tab's press calls onSelect before doAction
    // returns.
    EXPECT_EQ(selected, 1);
}

// A resize handle is a slider whose increase and decrease are the keys that resize, along either axis.
TEST(ScreenReaderRoles, ResizeHandlesAreSlidersOnBothAxes)
{
    for (BlockResizeHandle::Axis axis : {BlockResizeHandle::Axis::height, BlockResizeHandle::Axis::width}) {
        // A new list and handle for each axis, so the steps of one do not show up in the other.
        std::vector<double> deltas;
        BlockResizeHandle handle([&](double delta) { deltas.push_back(delta); }, axis);
        EXPECT_EQ(readerOf(&handle)->role(), QAccessible::Slider);
        act(&handle, QAccessibleActionInterface::increaseAction());
        act(&handle, QAccessibleActionInterface::decreaseAction());
        // One call for each action, in order: a step of 10 for increase and -10 for decrease.
        // Comparing the whole list also catches a repeated call.
        EXPECT_EQ(deltas, (std::vector<double>{10, -10})) << (axis == BlockResizeHandle::Axis::height ? "height" : "width");
    }
}

// Named regions are groups, with nothing to press.
TEST(ScreenReaderRoles, SplitPanesAreGroups)
{
    // The panes are bare widgets and the test names neither, so the names checked below must be
    // given when the split is built around them.
    auto *top = new QWidget;
    auto *bottom = new QWidget;
    SplitView split(top, bottom, {}, [] { return 0.5; }, [](double) {});
    for (QWidget *region : std::initializer_list<QWidget *>{&split, top, bottom}) {
        EXPECT_EQ(readerOf(region)->role(), QAccessible::Grouping) << spokenName(region).toStdString();
        EXPECT_FALSE(spokenName(region).isEmpty());
        QAccessibleActionInterface *actions = readerOf(region)->actionInterface();
        // Having no action interface at all passes too; what must not be offered is a press.
        EXPECT_TRUE(!actions || !actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }
}

} // namespace
