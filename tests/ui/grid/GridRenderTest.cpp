#include "GridTestSupport.h"
#include "platform/NotificationCenter.h"
#include "support/RenderFolder.h"
#include "support/QStringPrinting.h"

#include "services/tabledata/TableModificationTracker.h"
#include "ui/grid/FilterBar.h"
#include "ui/grid/QuickLookViewController.h"
#include "ui/grid/TableCoordinator.h"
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
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
    const QString folder = renderFolder();
    for (bool dark : {false, true}) {
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        TableModificationTracker tracker;
        DatabaseSchemaResult schema;
        DatabaseSchemaInfo customer = schemaColumn("customer_id", "integer");
        ConstraintInfo key;
        key.type = ConstraintType::foreignKey;
        key.referencedTable = "customers";
        key.referencedColumns = QStringList{"id"};
        customer.constraints = {key};
        DatabaseSchemaInfo status = schemaColumn("status", "status");
        status.enumValues = QStringList{"open", "closed"};
        schema.columns = {schemaColumn("id", "integer"), schemaColumn("name", "text"), customer, status,
                          schemaColumn("doc", "jsonb")};
        QueryResult rows = result({{"id", "integer"}, {"name", "text"}, {"customer_id", "integer"}, {"status", "status"},
                                   {"doc", "jsonb"}},
                                  {{integer(1), text("Ada"), integer(7), text("open"), DatabaseValue::makeObject(DatabaseValueObject{})},
                                   {integer(2), text(""), integer(8), text("closed"), std::nullopt},
                                   {integer(3), std::nullopt, integer(9), std::nullopt, text("{\"a\":1}")},
                                   {integer(4), text("A very long name that does not fit in its column at all"),
                                    integer(9), text("open"), std::nullopt}});
        TableCoordinator::Options options;
        options.modificationTracker = &tracker;
        options.showPaddingRows = true;
        TableCoordinator coordinator(rows, schema, "orders", QString(), {}, nullptr, options, notifications);
        coordinator.setupScrollView();
        coordinator.setupTableView();
        coordinator.updateHighlights({"customer_id"}, {2});
        coordinator.handleSortClick("name");

        QWidget page;
        page.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *bar = new FilterBar(notifications);
        bar->update(schema.columns, {},
                    {FilterCondition::make(FilterConjunction::whereClause, "name", FilterOperator::equals, "Ada"),
                     FilterCondition::make(FilterConjunction::and_, "id", FilterOperator::greaterThan, "1")});
        bar->setFixedHeight(int(FilterBar::heightFor(true, 2)));
        layout->addWidget(bar);
        layout->addWidget(coordinator.containerView());
        page.resize(760, 360);
        page.show();
        settle();
        coordinator.pendingEdits();
        coordinator.tableView()->selectCell(0, 1);
        coordinator.handleDeleteRows({3});
        coordinator.tableView()->enterEditMode(0, 1);
        coordinator.cellEditor()->textField()->setText("Ada Lovelace");
        coordinator.cellEditor()->commit();
        settle();
        const QImage image = page.grab().toImage();
        EXPECT_TRUE(image.save(folder + (dark ? "/grid-dark.png" : "/grid-light.png")));
        EXPECT_EQ(qGray(image.pixel(5, image.height() - 5)) < 110, dark);

        QuickLookPopoverController quickLooks;
        QuickLookViewController quickLook(R"({"b":[1,2.50,null],"a":"text","c":true})", {}, true, nullptr, quickLooks);
        quickLook.resize(450, 180);
        quickLook.setWindowFlags(Qt::Widget);
        quickLook.show();
        settle();
        EXPECT_TRUE(quickLook.grab().toImage().save(folder + (dark ? "/quicklook-dark.png" : "/quicklook-light.png")));
    }
}

} // namespace
