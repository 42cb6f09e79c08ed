/*
 * Tests the chart editor's smaller widgets on their own, without a database: column type symbols,
 * the split view's divider, hover in the column list, the column chip's menu and the artwork's
 * geometry. Most checks set a widget's size or input directly and compare exact numbers. The last
 * test puts several of the widgets in one window and saves a picture for each appearance. The
 * column list tests share columnModel for their rows.
 */
#include "ui/charts/CollapsibleSplitView.h"
#include "ui/charts/FieldColumnChipView.h"
#include "ui/charts/FieldRowCell.h"
#include "ui/charts/NotebookArtworkView.h"

#include "model/SchemaTypes.h"

#include "support/QStringPrinting.h"
#include "support/BothAppearances.h"
#include "support/RenderFolder.h"
#include "support/WaitUntil.h"

#include <QMenu>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Even rows are integers and odd rows timestamps, so both symbols and a long type name appear. The
// caller keeps ownership, as a Qt item view does not take over its model.
std::unique_ptr<QStandardItemModel> columnModel(int count)
{
    auto model = std::make_unique<QStandardItemModel>();
    for (int row = 0; row < count; ++row) {
        auto *item = new QStandardItem(QStringLiteral("column_%1").arg(row));
        item->setData(row % 2 ? QStringLiteral("calendar") : QStringLiteral("numbers.rectangle"), FieldRowCell::symbolRole);
        item->setData(row % 2 ? QStringLiteral("TIMESTAMP WITH TIME ZONE") : QStringLiteral("INTEGER"), FieldRowCell::typeRole);
        model->appendRow(item);
    }
    return model;
}

// Matching ignores case and looks inside the type name: "numeric(12,2)" is still a number and
// "Bool" equals "BOOLEAN". Types that match nothing, such as "uuid", get the text symbol.
TEST(ChartEditorViews, ColumnKindsTakeTheFirstSymbolThatMatches)
{
    const struct {
        const char *type;
        const char *symbol;
    } cases[] = {
        {"integer", "numbers.rectangle"},
        {"numeric(12,2)", "numbers.rectangle"},
        {"double precision", "numbers.rectangle"},
        {"interval", "numbers.rectangle"}, // "int" anywhere counts as a number
        {"timestamp with time zone", "calendar"},
        {"date", "calendar"},
        {"time", "calendar"},
        {"BOOLEAN", "checkmark.circle"},
        {"Bool", "checkmark.circle"},
        {"text", "textformat"},
        {"character varying", "textformat"},
        {"uuid", "textformat"},
    };
    for (const auto &c : cases) {
        DatabaseSchemaInfo column;
        column.dataType = QString::fromLatin1(c.type);
        EXPECT_EQ(chartColumnTypeSymbol(column), c.symbol) << c.type;
    }
}

// The divider's own thickness and QSplitter's handle width must change together, since the handle
// width is what the layout reserves between the panes. Showing the divider again restores the 1
// pixel.
TEST(ChartEditorViews, AHiddenDividerTakesNoRoom)
{
    CollapsibleSplitView split;
    split.addWidget(new QWidget);
    split.addWidget(new QWidget);
    EXPECT_FALSE(split.hideDivider());
    EXPECT_EQ(split.dividerThickness(), 1);
    EXPECT_EQ(split.handleWidth(), 1);
    split.setHideDivider(true);
    EXPECT_EQ(split.dividerThickness(), 0);
    EXPECT_EQ(split.handleWidth(), 0);
    split.setHideDivider(false);
    EXPECT_EQ(split.handleWidth(), 1);
}

TEST(ChartEditorViews, TheColumnListsHoverFollowsScrollingUnderARestingPointer)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Without margins the list fills the window, so a point outside the window is outside the list
    // too.
    layout->setContentsMargins(0, 0, 0, 0);
    auto *list = new ChartColumnListView(&window);
    layout->addWidget(list);
    const auto model = columnModel(60);
    list->setModel(model.get());
    window.resize(240, 300);
    window.show();
    // Lets the pending layout and show events run, so the viewport has its final geometry before
    // positions are mapped from it.
    runQueuedEvents();
    // Every position below is a multiple of this height, so the rest is meaningless if it differs.
    ASSERT_EQ(list->sizeHintForRow(0), FieldRowCell::rowHeight);

    // The pointer rests over the third row.
    QPoint pointer = list->viewport()->mapToGlobal(QPoint(50, 2 * FieldRowCell::rowHeight + 10));
    // The lambda captures the variable by reference: assigning to pointer later moves the
    // simulated pointer without sending any mouse event.
    list->setPointerPosition([&] { return pointer; });
    list->syncHoverWithPointer();
    EXPECT_EQ(list->hoveredRow(), 2);
    // Scrolling by five row heights under a pointer resting on row 2 brings up row 2 + 5 = 7. No
    // sync call is made, so the list must react to the scroll itself.
    list->verticalScrollBar()->setValue(5 * FieldRowCell::rowHeight);
    EXPECT_EQ(list->hoveredRow(), 7) << "the row the scroll brought under the pointer";
    model->removeRows(0, 60);
    EXPECT_EQ(list->hoveredRow(), -1) << "no rows, no hover";
    // The pointer is still at the height of row 2, while the only row is row 0.
    model->appendRow(new QStandardItem(QStringLiteral("again")));
    EXPECT_EQ(list->hoveredRow(), -1) << "the pointer is below the one row";
    // Moving the pointer alone updates nothing; the row appended next triggers the new lookup,
    // which finds row 0 at a height of 10.
    pointer = list->viewport()->mapToGlobal(QPoint(50, 10));
    model->appendRow(new QStandardItem(QStringLiteral("more")));
    EXPECT_EQ(list->hoveredRow(), 0) << "a filled list finds the row under the pointer";
    pointer = window.mapToGlobal(QPoint(-50, -50));
    // Nothing scrolled and no row changed, so the hover has to be synced by hand to notice that
    // the pointer left.
    list->syncHoverWithPointer();
    EXPECT_EQ(list->hoveredRow(), -1);
}

TEST(ChartEditorViews, TheChipsMenuChecksTheCurrentColumnAndReportsOnlyAnother)
{
    QStringList changes;
    // The duplicate "amount" and the ampersand in "R&D" are deliberate inputs for the checks on
    // the menu below.
    FieldColumnChipView chip(QStringLiteral("amount"), {"id", "amount", "R&D", "amount"},
                             [&](const QString &name) { changes.append(name); });
    chip.resize(90, 28);
    QMenu narrow;
    chip.fillMenu(narrow);
    // The menu is as wide as its chip but at least 130: a chip of 90 gives 130, and one of 220
    // gives 220.
    EXPECT_EQ(narrow.minimumWidth(), 130);
    QStringList checked;
    QStringList names;
    for (const QAction *item : narrow.actions()) {
        // The column name is read from the action's data, because the visible text has its
        // ampersands doubled to keep Qt from treating them as shortcuts.
        names.append(item->data().toString());
        if (item->isChecked())
            checked.append(item->data().toString());
    }
    EXPECT_EQ(names, (QStringList{"id", "amount", "R&D", "amount"}));
    EXPECT_EQ(checked, (QStringList{"amount", "amount"})) << "every equal entry is checked";
    EXPECT_EQ(narrow.actions().at(2)->text(), "R&&D") << "an ampersand stays text";

    chip.resize(220, 28);
    QMenu wide;
    chip.fillMenu(wide);
    EXPECT_EQ(wide.minimumWidth(), 220);

    // Picking the current column reports nothing, so only the second call reaches the callback.
    chip.menuItemSelected(QStringLiteral("amount"));
    chip.menuItemSelected(QStringLiteral("R&D"));
    EXPECT_EQ(changes, QStringList{"R&D"});
    EXPECT_EQ(chip.currentTitle(), "amount") << "the host rebuilds the chip";

    FieldColumnChipView empty(QStringLiteral("x"), {}, {});
    QMenu none;
    empty.fillMenu(none);
    EXPECT_TRUE(none.actions().isEmpty());
}

// The plot is laid out in a centred square whose side is the smaller dimension. At 200 by 80 that
// square is 80 wide and starts at (200 - 80) / 2 = 60, so each x moves by 60 and each y stays.
TEST(ChartEditorViews, TheArtworksLineRisesInsideItsRing)
{
    const QList<QPointF> square = NotebookArtworkView::linePoints({80, 80});
    ASSERT_EQ(square.size(), 7);
    EXPECT_EQ(square.first(), QPointF(24, 29.4));
    EXPECT_EQ(square.last(), QPointF(60, 57.12));
    // Wider than high: the ring follows the height and the drawing stays centred.
    const QList<QPointF> wide = NotebookArtworkView::linePoints({200, 80});
    EXPECT_EQ(wide.first(), QPointF(24 + 60, 29.4));
    EXPECT_EQ(wide.last(), QPointF(60 + 60, 57.12));
    // Too small for a plot: the points fold up, and drawing still works.
    EXPECT_EQ(NotebookArtworkView::linePoints({30, 30}).size(), 7);
    NotebookArtworkView tiny;
    tiny.setFixedSize(30, 30);
    // Grabbing makes the widget paint itself, which exercises the drawing code at a size with no
    // room for a plot.
    EXPECT_FALSE(tiny.grab().isNull());
}

TEST(ChartEditorViews, RenderInBothAppearances)
{
    renderInBothAppearances([](QWidget &window, bool dark) {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(new FieldColumnChipView(QStringLiteral("created_at_with_a_rather_long_name"), {}, {}, &window));
        layout->addWidget(new FieldColumnChipView(QStringLiteral("amount"), {}, {}, &window));
        auto *list = new ChartColumnListView(&window);
        // Lives until the callback returns, so it is still there when the window is grabbed.
        const auto model = columnModel(6);
        list->setModel(model.get());
        layout->addWidget(list);
        layout->addWidget(new NotebookArtworkView(&window), 0, Qt::AlignHCenter);
        window.resize(220, 400);
        window.show();
        // The layout must settle before the grab, or the picture could show widgets at their
        // unplaced sizes.
        runQueuedEvents();
        const QImage picture = window.grab().toImage();
        picture.save(appearancePicturePath(QStringLiteral("chart-editor-views"), dark));
        // A layout can force its window wider than requested, so this also shows that the long
        // chip title fits into 220. The grab is measured in device pixels, so the number assumes a
        // pixel ratio of 1.
        EXPECT_EQ(picture.width(), 220);
    });
}

} // namespace
