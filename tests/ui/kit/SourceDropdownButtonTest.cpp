/*
 * Drives a source dropdown button through its real popover with synthetic clicks and key presses.
 * makeButton wires the button's callbacks to a Picks record held by the test, so a click travels
 * from a popover row through the button into that record, where the test reads it back. rowTitles
 * flattens the open popover into plain strings that can be compared in one step. The popover
 * exists only while the list is open, so the tests fetch popover() afresh after a toggle or a pick
 * and expect null once it has closed.
 */
#include "model/Connection.h"
#include "support/SyntheticInput.h"
#include "ui/kit/HoverableMenuItem.h"
#include "ui/kit/SourceDropdownButton.h"

#include <gtest/gtest.h>

namespace {

// Collects the names the button reported, in the order they arrived. The callbacks hold it by
// reference, so a test declares it before the button and it is destroyed after it.
struct Picks {
    std::vector<QString> connections;
    std::vector<QString> outputs;
};

// The order matters to the callers: "warehouse" comes before "events" in the expected rows and in
// the row indexes the tests click. The two kinds differ so that their icons can be told apart.
QList<std::shared_ptr<Connection>> twoConnections()
{
    return {std::make_shared<Connection>(DatabaseType::postgres, std::nullopt, QStringLiteral("warehouse"),
                                         ConnectionColor::blue),
            std::make_shared<Connection>(DatabaseType::mongodb, std::nullopt, QStringLiteral("events"),
                                         ConnectionColor::blue)};
}

// The outputs are captured by value, so the provider returns the same list whenever the button
// asks for it. With withQueryCallback false the button gets an empty std::function for query
// picks. The explicit std::function around the lambda is needed because a lambda and nullptr have
// no common type for the conditional.
std::unique_ptr<SourceDropdownButton> makeButton(Picks &picks, QList<std::shared_ptr<Connection>> connections,
                                                 std::vector<SourceQueryOutput> outputs, bool withQueryCallback = true)
{
    auto button = std::make_unique<SourceDropdownButton>(
        std::move(connections), [outputs] { return outputs; },
        [&picks](const std::shared_ptr<Connection> &connection) { picks.connections.push_back(connection->name()); },
        withQueryCallback ? std::function<void(const SourceQueryOutput &)>(
                                [&picks](const SourceQueryOutput &output) { picks.outputs.push_back(output.outputName); })
                          : nullptr);
    button->show();
    return button;
}

// Joins text and icon so that one comparison covers both: a row for the first test connection
// becomes "warehouse [postgres]". Headers are not part of the result.
std::vector<std::string> rowTitles(const SourceConnectionsPopover &popover)
{
    std::vector<std::string> titles;
    for (HoverableMenuItem *row : popover.rows())
        titles.push_back(row->text().toStdString() + " [" + row->iconSymbol().toStdString() + "]");
    return titles;
}

TEST(SourceDropdownButton, ListsQueryOutputsThenConnections)
{
    // One combination of sources and what the open list must show for it. Connections on their own
    // get no header, while outputs get theirs even when they stand alone.
    struct ListCase {
        const char *name;
        bool connections;
        bool outputs;
        QStringList headers;
        std::vector<std::string> rows;
    };
    const ListCase cases[] = {
        {"connections only", true, false, {}, {"warehouse [postgres]", "events [mongodb]"}},
        {"outputs only", false, true, {QStringLiteral("QUERY OUTPUTS")}, {"daily_orders [tablecells]"}},
        {"both",
         true,
         true,
         {QStringLiteral("QUERY OUTPUTS"), QStringLiteral("CONNECTIONS")},
         {"daily_orders [tablecells]", "warehouse [postgres]", "events [mongodb]"}},
        {"neither", false, false, {}, {}},
    };
    for (const ListCase &c : cases) {
        // A fresh record and button for each case, so neither picks nor an open popover carry
        // over.
        Picks picks;
        auto button = makeButton(picks, c.connections ? twoConnections() : QList<std::shared_ptr<Connection>>{},
                                 c.outputs ? std::vector<SourceQueryOutput>{{QUuid::createUuid(), "daily_orders"}}
                                           : std::vector<SourceQueryOutput>{});
        button->togglePopover();
        // Asserted rather than expected, because the next checks dereference the popover. This
        // holds for the "neither" case as well: an empty list still opens.
        ASSERT_NE(button->popover(), nullptr) << c.name;
        EXPECT_EQ(button->popover()->headers(), c.headers) << c.name;
        EXPECT_EQ(rowTitles(*button->popover()), c.rows) << c.name;
        button->togglePopover();
        EXPECT_EQ(button->popover(), nullptr) << "a second click closes it";
        // Opening and closing the list without choosing a row must not count as a pick.
        EXPECT_TRUE(picks.connections.empty() && picks.outputs.empty()) << c.name;
    }
}

TEST(SourceDropdownButton, APickClosesTheListThenReportsIt)
{
    Picks picks;
    const QUuid blockId = QUuid::createUuid();
    auto button = makeButton(picks, twoConnections(), {{blockId, QStringLiteral("daily_orders")}});
    button->togglePopover();
    // Rows count without the headers and outputs come first: 0 is "daily_orders", 1 is "warehouse"
    // and 2 is "events".
    SyntheticInput::mouseClick(button->popover()->rows()[2], Qt::LeftButton);
    EXPECT_EQ(picks.connections, std::vector<QString>{QStringLiteral("events")});
    EXPECT_EQ(button->popover(), nullptr);
    // The pick closed the list, so it has to be opened again, and the rows have to be read from
    // the new popover.
    button->togglePopover();
    SyntheticInput::mouseClick(button->popover()->rows()[0], Qt::LeftButton);
    EXPECT_EQ(picks.outputs, std::vector<QString>{QStringLiteral("daily_orders")});
    EXPECT_EQ(button->popover(), nullptr);

    // The same sources with an empty query callback: clicking the output row must not try to call
    // it, and must not fall through to the connection callback either.
    Picks noQueryCallback;
    auto plain = makeButton(noQueryCallback, twoConnections(), {{blockId, QStringLiteral("daily_orders")}}, false);
    plain->togglePopover();
    SyntheticInput::mouseClick(plain->popover()->rows()[0], Qt::LeftButton);
    EXPECT_EQ(plain->popover(), nullptr) << "without a query callback the pick only closes the list";
    EXPECT_TRUE(noQueryCallback.connections.empty());
}

TEST(SourceDropdownButton, SizesItselfAroundItsTitleAndIcon)
{
    Picks picks;
    auto button = makeButton(picks, {}, {});
    button->setTitle(QStringLiteral("Select data source"), std::nullopt, std::nullopt);
    // The width without an icon is the baseline for the check below, which keeps that check
    // independent of the font's metrics.
    const int plain = button->sizeHint().width();
    EXPECT_FALSE(button->iconName());
    button->setTitle(QStringLiteral("Select data source"), QStringLiteral("postgres"), QStringLiteral("tablecells"));
    EXPECT_EQ(button->iconName(), QStringLiteral("postgres")) << "the asset wins over the symbol";
    // An icon adds exactly 20 to the width for the same title, and the height is 24.
    EXPECT_EQ(button->sizeHint(), QSize(plain + 20, 24));
    // With no asset given, the symbol is what the button falls back to.
    button->setTitle(QStringLiteral("daily_orders"), std::nullopt, QStringLiteral("doc.text"));
    EXPECT_EQ(button->iconName(), QStringLiteral("doc.text"));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("daily_orders"));
}

TEST(SourceDropdownButton, ADisabledButtonNeitherHighlightsNorOpens)
{
    Picks picks;
    auto button = makeButton(picks, twoConnections(), {});
    button->setEnabled(false);
    // The enter event is built by hand and sent directly, so the test does not depend on where the
    // real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(button.get(), &enter);
    EXPECT_FALSE(button->isHovering());
    // Called directly rather than through a click, so it is the button's own check that refuses
    // and not Qt holding back input from a disabled widget.
    button->togglePopover();
    EXPECT_EQ(button->popover(), nullptr);
    // The same button opens once it is enabled, which shows that the refusals above came from the
    // disabled state alone.
    button->setEnabled(true);
    SyntheticInput::keyClick(button.get(), Qt::Key_Space);
    EXPECT_NE(button->popover(), nullptr) << "Space opens it";
}

TEST(SourceDropdownButton, NamesEachKindsAsset)
{
    // Pins the asset name of each listed kind, since a changed name would make the button ask for
    // a different icon.
    const std::pair<DatabaseType, const char *> cases[] = {
        {DatabaseType::convex, "convex"}, {DatabaseType::supabase, "supabase"}, {DatabaseType::postgres, "postgres"},
        {DatabaseType::mongodb, "mongodb"}, {DatabaseType::sqlite, "sqlite"},   {DatabaseType::mysql, "mysql"},
    };
    for (const auto &[type, asset] : cases)
        EXPECT_EQ(databaseTypeAssetName(type), QString::fromLatin1(asset));
}

} // namespace
