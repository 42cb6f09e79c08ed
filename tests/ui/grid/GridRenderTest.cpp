/*
 * Paints the grid, the filter bar and Quick Look off a live widget tree and saves the pictures to
 * the render folder, once in light and once in dark. The first test fills a grid with the cell
 * states that are drawn differently and checks that the page background follows the appearance.
 * The second narrows a filter bar step by step and checks which parts give way first. Events are
 * processed after each change of layout or content that a picture or a measurement depends on,
 * since sizes and queued updates are not settled before that.
 */
#include "GridTestSupport.h"
#include "platform/NotificationCenter.h"
#include "support/RenderFolder.h"
#include "support/QStringPrinting.h"

#include "services/tabledata/TableModificationTracker.h"
#include "ui/grid/FilterBar.h"
#include "ui/grid/FilterBuilderControls.h"
#include "ui/grid/FilterBuilderRowView.h"
#include "ui/grid/QuickLookViewController.h"
#include "ui/grid/DataGridController.h"
#include "ui/grid/GridPendingEdits.h"
#include "ui/kit/AppearanceService.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace grid_test;

namespace {

// The grid (pending, deleted, highlighted and foreign-key cells, a selected row, a sorted
// header), the filter bar and a Quick Look, in both appearances.
TEST(GridRender, GridHeaderQuickLookAndFilterBarInLightAndDark)
{
    // Declared before the appearance service and the widgets that are given it, so it outlives
    // them.
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    const QString folder = renderFolder();
    for (bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        // A fresh tracker for each appearance, so the edit and the deletion made in the light
        // round are not already pending in the dark one.
        TableModificationTracker tracker;
        DatabaseSchemaResult schema;
        DatabaseSchemaInfo customer = schemaColumn("customer_id", "integer");
        // The constraint links customer_id to customers.id and is what makes that column a foreign
        // key in the schema.
        ConstraintInfo key;
        key.type = ConstraintType::foreignKey;
        key.referencedTable = "customers";
        key.referencedColumns = QStringList{"id"};
        customer.constraints = {key};
        DatabaseSchemaInfo status = schemaColumn("status", "status");
        status.enumValues = QStringList{"open", "closed"};
        schema.columns = {schemaColumn("id", "integer"), schemaColumn("name", "text"), customer, status,
                          schemaColumn("doc", "jsonb")};
        // The four names are a plain one, an empty one, a NULL and one too long for its column;
        // "doc" mixes an object, NULLs and JSON given as text.
        QueryResult rows = result({{"id", "integer"}, {"name", "text"}, {"customer_id", "integer"}, {"status", "status"},
                                   {"doc", "jsonb"}},
                                  {{integer(1), text("Ada"), integer(7), text("open"), DatabaseValue::makeObject(DatabaseValueObject{})},
                                   {integer(2), text(""), integer(8), text("closed"), std::nullopt},
                                   {integer(3), std::nullopt, integer(9), std::nullopt, text("{\"a\":1}")},
                                   {integer(4), text("A very long name that does not fit in its column at all"),
                                    integer(9), text("open"), std::nullopt}});
        DataGridController::Options options;
        options.modificationTracker = &tracker;
        options.showPaddingRows = true;
        DataGridController coordinator(rows, schema, "orders", QString(), {}, nullptr, options, notifications);
        coordinator.setupScrollView();
        coordinator.setupTableView();
        coordinator.updateHighlights({"customer_id"}, {2});
        coordinator.handleSortClick("name");

        QWidget page;
        page.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        // Created without a parent; adding it to the layout hands it to the page, which deletes it
        // at the end of the round.
        auto *bar = new FilterBar(notifications);
        bar->update(schema.columns, {},
                    {FilterCondition::make(FilterConjunction::whereClause, "name", FilterOperator::equals, "Ada"),
                     FilterCondition::make(FilterConjunction::and_, "id", FilterOperator::greaterThan, "1")});
        // The height is for two conditions, matching the two passed to update. Fixing it leaves
        // the rest of the page to the grid.
        bar->setFixedHeight(int(FilterBar::heightFor(true, 2)));
        layout->addWidget(bar);
        layout->addWidget(coordinator.containerView());
        page.resize(760, 360);
        page.show();
        settleGrid();
        coordinator.pendingEdits();
        coordinator.tableView()->selectCell(0, 1);
        // Deletion and edit come after the page was shown and settled, so they act on a grid that
        // already has its size.
        coordinator.handleDeleteRows({3});
        coordinator.tableView()->enterEditMode(0, 1);
        coordinator.cellEditor()->textField()->setText("Ada Lovelace");
        // Committing closes the field, so the picture shows the cell as a pending change and not
        // as an open editor.
        coordinator.cellEditor()->commit();
        settleGrid();
        const QImage image = page.grab().toImage();
        EXPECT_TRUE(image.save(folder + (dark ? "/grid-dark.png" : "/grid-light.png")));
        // Samples the bottom left corner. qGray runs from 0 to 255: a dark background must fall
        // below 110 and a light one must not, so a page that ignored the appearance fails in one
        // of the two rounds.
        EXPECT_EQ(qGray(image.pixel(5, image.height() - 5)) < 110, dark);

        // Passed to the view by reference, so it is declared first and destroyed last.
        QuickLookPopoverController quickLooks;
        QuickLookViewController quickLook("notes", R"({"b":[1,2.50,null],"a":"text","c":true})", {}, true, nullptr, quickLooks);
        quickLook.resize(450, 180);
        // Makes it an ordinary widget for the grab. Changing window flags hides a widget, so
        // show() has to follow.
        quickLook.setWindowFlags(Qt::Widget);
        quickLook.show();
        settleGrid();
        EXPECT_TRUE(quickLook.grab().toImage().save(folder + (dark ? "/quicklook-dark.png" : "/quicklook-light.png")));
    }
}

// A filter bar narrower than its controls: the value box narrows first, then the action labels end
// in "…" from the last one back, each cut one telling its whole text; every control stays inside
// the bar. Wide again, every label is whole.
TEST(GridRender, NarrowFilterBarShortensItsLabelsByAReadableRule)
{
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    const QString folder = renderFolder();
    for (bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        QWidget page;
        page.setAutoFillBackground(true);
        auto *bar = new FilterBar(notifications, &page);
        // One condition, so the bar has a single row, rowView(0), and its height is computed for
        // one.
        bar->update({schemaColumn("id", "integer"), schemaColumn("name", "text")}, {},
                    {FilterCondition::make(FilterConjunction::whereClause, "name", FilterOperator::ilike, "Ad")});
        const int height = int(FilterBar::heightFor(true, 1));
        FilterBuilderButton *clear = nullptr;
        // The button is found by its title. The search must succeed before the list below is used,
        // as its entries are dereferenced.
        for (auto *button : bar->findChildren<FilterBuilderButton *>())
            if (button->title() == "Clear filters")
                clear = button;
        ASSERT_NE(clear, nullptr);
        const QList<FilterBuilderButton *> actions{bar->applyButton(), bar->addButton(), clear};
        // The same bar goes from wide to narrow, so each step also tests that a bar already laid
        // out adapts.
        for (int width : {1200, 820, 760}) {
            SCOPED_TRACE(width);
            page.resize(width, height);
            // The bar is in no layout and has to be sized by hand along with the page.
            bar->setGeometry(0, 0, width, height);
            page.show();
            settleGrid();
            // The button's right edge in the bar's own coordinates, wherever the button is nested.
            // At a width of 760 it may be at most 750.
            const int right = clear->mapTo(bar, QPoint(clear->width(), 0)).x();
            EXPECT_LE(right, width - 10) << "Clear filters stays inside the bar";
            const int valueWidth = bar->rowView(0)->valueField()->width();
            for (FilterBuilderButton *action : actions) {
                // A tooltip is expected just for a cut label, while the accessible name stays
                // whole in both cases.
                EXPECT_EQ(action->toolTip(), action->isElided() ? action->title() : QString())
                    << action->title().toStdString();
                EXPECT_EQ(action->accessibleName(), action->title());
                if (action->isElided()) {
                    EXPECT_EQ(valueWidth, 120) << "labels shorten only once the value box is at its narrowest";
                }
            }
            if (width == 1200) {
                EXPECT_EQ(valueWidth, 200) << "the chosen width where it fits";
                for (FilterBuilderButton *action : actions)
                    EXPECT_FALSE(action->isElided()) << action->title().toStdString();
            }
            if (width == 760) {
                EXPECT_TRUE(clear->isElided());
                // At 760 "Clear filters" is cut and Apply is not, which pins the order from the
                // last label backwards.
                EXPECT_FALSE(bar->applyButton()->isElided()) << "the last label shortens first";
            }
            const QImage image = page.grab().toImage();
            // A blank or nearly blank picture has too few colours to pass.
            EXPECT_GT(renderedColourCount(image), 4);
            EXPECT_TRUE(image.save(folder + QStringLiteral("/filterbar-%1-%2.png").arg(width).arg(dark ? "dark" : "light")));
        }
        // Narrowing changes the width that is drawn, down to 120, but must not overwrite the
        // chosen 200, or the box would stay small in a wide bar.
        EXPECT_EQ(bar->valueFieldWidth(), 200) << "the chosen width is kept";
    }
}

} // namespace
