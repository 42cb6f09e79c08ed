/*
 * Renders one four-column grid in light and then in dark mode and checks single pixels of the
 * result, besides saving the images for a person to look at. Each pass fills a tracker with edits,
 * an addition and a drop, puts a model over the same records, and lets the three kinds of cell
 * delegate paint what the tracker says. The first grab is judged cell by cell. Then a text editor
 * is opened and its text changed, and a second grab is judged at that cell.
 */
#include "ui/kit/AppearanceService.h"
#include "platform/NotificationCenter.h"
#include "SchemaCellTestModel.h"

#include "ui/kit/AlternatingRowColors.h"
#include "ui/kit/SystemColors.h"
#include "ui/schema/SchemaCellPainting.h"
#include "ui/schema/SchemaCheckboxCellDelegate.h"
#include "ui/schema/SchemaDropdownCellDelegate.h"
#include "ui/schema/SchemaEditableCellDelegate.h"
#include "support/RenderFolder.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// Sum of the absolute red, green and blue differences, from 0 to 765, with alpha left out. (255,
// 255, 255) against (250, 252, 255) gives 5 + 3 + 0 = 8, which passes a limit of 12 but not one of
// 6.
int distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Plain, modified, new and dropped rows with their text, type and checkbox cells.
TEST(SchemaCellRender, TheThreeCellKindsInTheirStatesInLightAndDark)
{
    const QString folder = renderFolder();
    for (bool dark : {false, true}) {
        NotificationCenter notifications;
        AppearanceService appearance{AppearanceService::Scope::application, notifications};
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        // Declared ahead of the model and of the view that parents the delegates, which all hold
        // its address: locals are destroyed in reverse order, so the tracker outlives them.
        SchemaModificationTracker tracker;
        DatabaseSchemaInfo id = testColumn(1, "id", "int4");
        id.isNullable = "NO";
        id.columnDefault = "nextval('users_id_seq')";
        const DatabaseSchemaInfo email = testColumn(2, "email", "character varying(100)");
        const DatabaseSchemaInfo legacy = testColumn(3, "legacy", "text");
        const DatabaseSchemaInfo added = testColumn(4, "nickname", "text");
        tracker.trackColumnAddition(added);
        commitSchemaText(email, SchemaFieldType::name, "mail", &tracker);
        commitSchemaNullable(email, false, &tracker);
        tracker.trackColumnDeletion(legacy);

        SchemaCellTestModel model({id, email, legacy, added}, &tracker);
        QTableView view;
        view.setPalette(SystemColors::palette(dark));
        view.setModel(&model);
        view.setShowGrid(false);
        view.verticalHeader()->hide();
        view.setItemDelegateForColumn(SchemaCellTestModel::name,
                                      new SchemaEditableCellDelegate(&tracker, notifications, &view));
        view.setItemDelegateForColumn(SchemaCellTestModel::defaultValue,
                                      new SchemaEditableCellDelegate(&tracker, notifications, &view));
        view.setItemDelegateForColumn(SchemaCellTestModel::type, new SchemaDropdownCellDelegate(&tracker, &view));
        view.setItemDelegateForColumn(SchemaCellTestModel::nullable, new SchemaCheckboxCellDelegate(&tracker, &view));
        view.setColumnWidth(0, 120);
        view.setColumnWidth(1, 170);
        view.setColumnWidth(2, 170);
        view.setColumnWidth(3, 70);
        view.verticalHeader()->setDefaultSectionSize(28);
        view.resize(560, 170);
        view.show();
        const QImage image = view.viewport()->grab().toImage();
        image.save(folder + (dark ? "/schema-cells-dark.png" : "/schema-cells-light.png"));

        // visualRect is in viewport coordinates and the image is a grab of the viewport, so the
        // two agree as long as one image pixel is one widget pixel. The default offset samples
        // near the cell's corner, away from its centre.
        const auto pixel = [&](int row, int column, QPoint offset = {3, 3}) {
            return image.pixelColor(view.visualRect(model.index(row, column)).topLeft() + offset);
        };
        const QColor base = view.palette().color(QPalette::Base);
        EXPECT_LT(distance(pixel(0, 0), base), 12);
        EXPECT_LT(distance(pixel(1, 0), schemaModifiedCellColor(dark)), 6);
        EXPECT_LT(distance(pixel(1, 3), schemaModifiedCellColor(dark)), 6);
        EXPECT_LT(distance(pixel(1, 1), base), 12); // the default of a modified column is not
        for (int column = 0; column < SchemaCellTestModel::gridColumns; ++column) {
            EXPECT_LT(distance(pixel(3, column), schemaNewRowColor(dark)), 6) << column;
            // Red has to lead green by more than 40, so one check serves the red tint over both
            // the light and the dark base.
            const QColor dropped = pixel(2, column);
            EXPECT_GT(dropped.red() - dropped.green(), 40) << column;
        }
        // The nullable box of the new row is on (accent fill), the one of "id" off (no fill).
        const QRect box = view.visualRect(model.index(3, 3));
        // A 16-pixel box centred in the cell, sampled 2 pixels below its top: in a cell of 70 by
        // 28 that is (35, (28 - 16) / 2 + 2) = (35, 8).
        const QPoint boxTop(box.width() / 2, (box.height() - 16) / 2 + 2);
        EXPECT_LT(distance(image.pixelColor(box.topLeft() + boxTop), SystemColors::color(SystemColor::controlAccent, dark)), 40);
        const QRect offBox = view.visualRect(model.index(0, 3));
        // The extra 4 pixels move the sample to y = 12, well inside the box instead of near its
        // upper edge.
        EXPECT_LT(distance(image.pixelColor(offBox.topLeft() + boxTop + QPoint(0, 4)), base), 12);
        // An open text editor whose text differs from where it started is tinted as modified.
        view.setCurrentIndex(model.index(0, 1));
        view.edit(model.index(0, 1));
        auto *editor = SchemaEditableCellDelegate::currentEditingCell();
        ASSERT_TRUE(editor);
        editor->setText("0");
        const QImage editing = view.viewport()->grab().toImage();
        editing.save(folder + (dark ? "/schema-cells-editing-dark.png" : "/schema-cells-editing-light.png"));
        const QPoint inEditor = view.visualRect(model.index(0, 1)).topLeft() + QPoint(60, 3);
        EXPECT_LT(distance(editing.pixelColor(inEditor), schemaModifiedCellColor(dark)), 6);
        if (!AlternatingRowColors::enabledFor(&view)) {
            // Without stripes the cell's rightmost pixel must differ from the base, so something
            // has to mark the column's edge there.
            const QRect cell = view.visualRect(model.index(0, 0));
            EXPECT_GT(distance(image.pixelColor(cell.right(), cell.center().y()), base), 0);
        }
    }
}

} // namespace
