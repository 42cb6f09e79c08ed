/*
 * Checks how a grid's column layout chooses order and widths from three sources: what this run
 * holds in GridColumnState, what UserDefaults has saved, and what the results or an estimate give.
 * The tests write to the state and the defaults under a key such as "tab_users" and then ask the
 * layout, which has to find those values under the same key. One test follows the other direction
 * too, from a user's resize or move back into both stores.
 */
#include "GridTestSupport.h"
#include "support/QStringPrinting.h"

#include "platform/UserDefaults.h"
#include "ui/grid/GridCellPresentation.h"
#include "ui/grid/GridColumnLayout.h"
#include "ui/grid/GridColumnState.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace grid_test;

namespace {

using Columns = QList<GridColumnLayout::Column>;

const Columns columns{{"id", "integer"}, {"name", "text"}, {"email", "text"}};

QStringList names(const Columns &list)
{
    QStringList out;
    for (const auto &column : list)
        out.append(column.first);
    return out;
}

TEST(GridColumnLayout, TheOrderOfThisRunComesFirstThenTheSavedOneThenTheResults)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("defaults.json"));
    // With an empty prefix the layout reads the key "global_users". "gone" names no column of the
    // results, so it is dropped, and the unsaved "email" goes to the end: name, id, email.
    defaults.set("global_users", QVariantMap{{"order", QStringList{"name", "gone", "id"}}});
    struct Case {
        const char *name;
        std::optional<QStringList> runOrder;
        bool withDefaults;
        QStringList shown;
    };
    const Case cases[] = {
        {"nothing remembered", std::nullopt, false, {"id", "name", "email"}},
        {"saved order, unknown names skipped", std::nullopt, true, {"name", "id", "email"}},
        {"this run's order wins", QStringList{"email", "id"}, true, {"email", "id", "name"}},
    };
    for (const Case &c : cases) {
        GridColumnState state;
        // No order at all is a different case from an empty one, so the state is left untouched
        // for it.
        if (c.runOrder)
            state.setOrder("global_users", *c.runOrder);
        const GridColumnLayout layout(state, c.withDefaults ? &defaults : nullptr, QString(), "users");
        EXPECT_EQ(names(layout.ordered(columns)), c.shown) << c.name;
    }
}

TEST(GridColumnLayout, RememberedWidthsComeFromThisRunThenTheSavedOnesThenTheEstimate)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath("defaults.json"));
    defaults.set("tab_users", QVariantMap{{"widths", QVariantMap{{"id", 140.0}, {"name", 0.0}, {"email", "wide"}}}});
    GridColumnState state;
    state.setWidth("tab_users", "id", 90);
    GridColumnLayout layout(state, &defaults, "tab", "users");
    EXPECT_EQ(layout.key(), "tab_users");
    // Supplies the estimate that rememberedWidth falls back on: the saved "wide" is not a number,
    // which leaves 77.
    layout.keepWidth("email", 77);
    struct Case {
        QString column;
        std::optional<qreal> width;
    };
    const Case cases[] = {
        {"id", 90.0},    // this run over the saved 140
        {"name", std::nullopt}, // a saved zero is no width
        {"email", 77.0}, // a saved text is no width: the estimate stays
    };
    for (const Case &c : cases)
        EXPECT_EQ(layout.rememberedWidth(c.column), c.width) << c.column.toStdString();
    EXPECT_EQ(layout.sizeToFitWidth("email"), 77);
    EXPECT_GE(layout.sizeToFitWidth("name"), 100) << "a column never measured fits its title, at least 100";

    // The user's changes are kept for this run and saved, next to what was saved before.
    layout.columnResized("name", 210);
    layout.columnsMoved({"name", "id", "email"});
    EXPECT_EQ(state.width("tab_users", "name"), 210);
    // Reads the defaults back rather than the state. The 90 that this run set for "id" has
    // replaced the saved 140, though only "name" was resized.
    const QVariantMap saved = defaults.map("tab_users");
    EXPECT_EQ(saved.value("widths").toMap().value("name").toDouble(), 210);
    EXPECT_EQ(saved.value("widths").toMap().value("id").toDouble(), 90) << "this run's widths are saved with it";
    EXPECT_EQ(saved.value("order").toStringList(), (QStringList{"name", "id", "email"}));

    // Another table name keeps its own layout.
    layout.setTableName("orders");
    EXPECT_EQ(layout.key(), "tab_orders");
    // Nothing is stored under "tab_orders", so the columns keep the order of the results.
    EXPECT_EQ(layout.ordered(columns), columns);
}

TEST(GridColumnLayout, OnlyColumnsNeitherShownNorEstimatedAreMeasured)
{
    GridColumnState state;
    GridColumnLayout layout(state, nullptr, QString(), "users");
    const GridPendingEdits none;
    const GridCellPresentation cells(none, false, numbered(3, {"email"}));
    layout.estimateWidths({{"name", "text"}}, cells);
    ASSERT_TRUE(layout.estimatedWidth("name"));
    EXPECT_EQ(names(layout.unmeasured(columns)), (QStringList{"id", "email"}));
    // A shown column counts as measured: "id" is shown and "name" estimated, which leaves "email".
    layout.setShownColumns({{"id", "integer"}});
    EXPECT_EQ(names(layout.unmeasured(columns)), QStringList{"email"});
    layout.forgetShownColumns();
    EXPECT_EQ(names(layout.unmeasured(columns)), (QStringList{"id", "email"}));

    // A width the user left is not estimated over.
    state.setWidth("global_users", "email", 333);
    layout.estimateWidths(columns, cells);
    EXPECT_FALSE(layout.estimatedWidth("email"));
    EXPECT_TRUE(layout.estimatedWidth("id"));
}

} // namespace
