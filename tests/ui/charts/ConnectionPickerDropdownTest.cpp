/*
 * Drives a dropdown widget with synthetic mouse events and checks what its list holds, when it
 * opens and closes, and which callback a picked row reaches. The fixture owns the connection and
 * output lists and records the picks, so a test builds a dropdown with make(), opens the popover,
 * clicks a row and then reads those records. The rows come from two sources, the connections given
 * at construction and the outputs the provider returns at an opening.
 */
#include "ui/charts/ConnectionPickerDropdown.h"

#include "model/Connection.h"
#include "ui/kit/HoverableMenuItem.h"

#include "support/QStringPrinting.h"
#include "support/SyntheticInput.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace {

class ConnectionPickerDropdownTest : public ::testing::Test {
protected:
    ConnectionPickerDropdownTest()
    {
        connections.append(std::make_shared<Connection>(DatabaseType::postgres, std::nullopt, QStringLiteral("Shop"),
                                                        ConnectionColor::blue, std::nullopt, std::nullopt));
    }
    std::unique_ptr<ConnectionPickerDropdown> make(bool withOutputs, bool withQuerySelect = true)
    {
        // Without outputs this stays an empty std::function. Calling one throws
        // std::bad_function_call, so the dropdown has to test it before use.
        SourceDropdownButton::QueryOutputsProvider provider;
        if (withOutputs)
            provider = [this] {
                ++provided;
                return outputs;
            };
        std::function<void(const SourceQueryOutput &)> onQuery;
        if (withQuerySelect)
            onQuery = [this](const SourceQueryOutput &output) { pickedOutputs.append(output.outputName); };
        // The callbacks capture the fixture by pointer, so the dropdown must not outlive it. The
        // tests hold it in a local, which goes before the fixture does.
        auto dropdown = std::make_unique<ConnectionPickerDropdown>(
            connections, provider, [this](const std::shared_ptr<Connection> &c) { picked.append(c->name()); }, onQuery);
        dropdown->resize(260, ConnectionPickerDropdown::controlHeight);
        dropdown->show();
        return dropdown;
    }

    QList<std::shared_ptr<Connection>> connections;
    std::vector<SourceQueryOutput> outputs{{QUuid::createUuid(), QStringLiteral("revenue")}};
    int provided = 0;
    QStringList picked;
    QStringList pickedOutputs;
};

TEST_F(ConnectionPickerDropdownTest, AClickOpensAFreshListAndASecondOneClosesIt)
{
    auto dropdown = make(true);
    SyntheticInput::mousePress(dropdown.get(), Qt::LeftButton);
    ASSERT_TRUE(dropdown->popover());
    EXPECT_EQ(provided, 1);
    // One output, revenue, plus one connection, Shop.
    EXPECT_EQ(dropdown->popover()->rows().size(), 2);
    EXPECT_LT(dropdown->popover()->geometry().top(), dropdown->mapToGlobal(QPoint(0, 0)).y()) << "the list opens above";
    SyntheticInput::mousePress(dropdown.get(), Qt::LeftButton);
    EXPECT_EQ(dropdown->popover(), nullptr);

    // Changed while the list is closed, so the next opening has to ask the provider again: two
    // outputs and one connection give 3 rows.
    outputs.push_back({QUuid::createUuid(), QStringLiteral("refunds")});
    dropdown->togglePopover();
    ASSERT_TRUE(dropdown->popover());
    EXPECT_EQ(provided, 2);
    EXPECT_EQ(dropdown->popover()->rows().size(), 3) << "outputs added since the last opening appear";
    // The rows list the outputs first, then the connections.
    SyntheticInput::mouseClick(dropdown->popover()->rows().back(), Qt::LeftButton);
    EXPECT_EQ(picked, QStringList{"Shop"});
    EXPECT_EQ(dropdown->popover(), nullptr);
}

TEST_F(ConnectionPickerDropdownTest, WithoutProviderOrOutputCallbackItListsAndCallsOnlyWhatItHas)
{
    auto dropdown = make(false);
    dropdown->togglePopover();
    ASSERT_TRUE(dropdown->popover());
    EXPECT_EQ(dropdown->popover()->rows().size(), 1);
    dropdown->togglePopover();

    auto quiet = make(true, false);
    quiet->togglePopover();
    ASSERT_TRUE(quiet->popover());
    // The front row is the output, because outputs are listed before connections. With an empty
    // output callback the click must still close the list, and must not fall through to the
    // connection callback.
    SyntheticInput::mouseClick(quiet->popover()->rows().front(), Qt::LeftButton);
    EXPECT_EQ(quiet->popover(), nullptr);
    EXPECT_TRUE(pickedOutputs.isEmpty());
    EXPECT_TRUE(picked.isEmpty());
}

TEST_F(ConnectionPickerDropdownTest, UpdateShowsLoadingTitleAndIcon)
{
    auto dropdown = make(true);
    EXPECT_TRUE(dropdown->showsPlaceholder());
    EXPECT_EQ(dropdown->labelLeading(), 10);
    dropdown->update(true, std::nullopt, std::nullopt);
    EXPECT_TRUE(dropdown->isLoading());
    EXPECT_TRUE(dropdown->showsPlaceholder());
    EXPECT_EQ(dropdown->title(), ConnectionPickerDropdown::placeholderText);
    dropdown->update(false, QStringLiteral("Shop"), QStringLiteral("no-such-image"));
    EXPECT_FALSE(dropdown->isLoading());
    EXPECT_FALSE(dropdown->showsPlaceholder());
    EXPECT_EQ(dropdown->title(), QStringLiteral("Shop"));
    // The title started at 10 without an icon. With the gap of 4, that leaves 14 for the icon, and
    // the room is kept even for an image name that resolves to nothing.
    EXPECT_EQ(dropdown->labelLeading(), 28) << "an icon moves the title 4 after it";
    // An absent title or icon means "leave as it was", not "clear", so Shop and its icon stay
    // after this call.
    dropdown->update(false, std::nullopt, std::nullopt);
    EXPECT_EQ(dropdown->title(), QStringLiteral("Shop"));
    EXPECT_EQ(dropdown->iconName(), QStringLiteral("no-such-image"));
    EXPECT_EQ(dropdown->accessibleName(), QStringLiteral("Data source: Shop"));
}

TEST_F(ConnectionPickerDropdownTest, TheBorderFollowsTheAppearance)
{
    auto dropdown = make(false);
    EXPECT_EQ(dropdown->borderColor(true), QColor(255, 255, 255, 25));
    EXPECT_EQ(dropdown->borderColor(false), QColor(0, 0, 0, 20));
}

} // namespace
