/*
 * These tests cover choosing a chart type: the button that shows the current type, the popover of
 * tiles it opens, and the small sketches drawn for the types. A click on the button opens the
 * popover or closes an open one; a click on a tile closes it, updates the button and calls the
 * callback. Setting the type from outside updates the button without calling back. The sketches
 * are checked by their pixels, the widgets by their state, and the last test saves pictures in
 * both appearances.
 */
#include "ui/charts/ChartTypePickerButton.h"
#include "ui/charts/ChartTypePickerPopover.h"
#include "ui/charts/ChartTypeThumbnail.h"


#include "support/QStringPrinting.h"
#include "support/BothAppearances.h"
#include "support/RenderFolder.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QImage thumbnail(ChartType type, QSize size, bool compact, bool dark)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Starting from full transparency is also what lets
    // paintedPixels() tell drawing from background.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawChartTypeThumbnail(painter, type, size, compact, dark);
    return image;
}

// Counts each pixel with any opacity, so the faint ones along smoothed edges count too.
int paintedPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

// Lists the tiles by name and puts a star after a selected one, as in "Line*". Filtering the list
// by the star then gives the marked tiles.
QStringList tileNames(ChartTypePickerPopoverController &popover)
{
    QStringList names;
    for (ChartTypeTileView *tile : popover.tiles())
        names.append(displayName(tile->chartType()) + (tile->isSelected() ? QStringLiteral("*") : QString()));
    return names;
}

TEST(ChartTypePicker, APopoverOfFiveSectionsMarksTheShownType)
{
    QSet<ChartType> listed;
    QList<qsizetype> rowSizes;
    for (const ChartTypeSection &section : chartTypeSections()) {
        rowSizes.append(section.types.size());
        // Checked before the section is merged into the set, so this catches a type repeated from
        // an earlier section. A repeat within one section shows up below, where the rows add up to
        // 13 but the set would be smaller.
        for (const ChartType type : section.types)
            EXPECT_TRUE(!listed.contains(type)) << displayName(type).toStdString() << " is listed twice";
        listed.unite(QSet<ChartType>(section.types.begin(), section.types.end()));
    }
    EXPECT_EQ(rowSizes, (QList<qsizetype>{3, 3, 3, 3, 1}));
    EXPECT_EQ(listed.size(), 13) << "every type once";

    QWidget window;
    QList<ChartType> chosen;
    auto *button = new ChartTypePickerButton(ChartType::line, [&](ChartType type) { chosen.append(type); }, &window);
    window.show();
    button->click();
    ChartTypePickerPopoverController *popover = button->popover();
    ASSERT_NE(popover, nullptr);
    const QStringList names = tileNames(*popover);
    EXPECT_EQ(names.size(), 13);
    EXPECT_EQ(names.filter(QStringLiteral("*")), QStringList{"Line*"}) << "only the shown type is marked";
    QStringList titles;
    // This collects every label inside the popover, so the comparison also requires that the tiles
    // contain no QLabel of their own.
    for (QLabel *label : popover->findChildren<QLabel *>())
        titles.append(label->text());
    EXPECT_EQ(titles, (QStringList{"COLUMN", "BAR", "LINE & AREA", "OTHER", "TABLE"}));
    EXPECT_EQ(popover->width(), 310);
    // The popover's geometry is in screen coordinates, so the button's top edge is mapped to the
    // screen before the two are compared.
    EXPECT_LE(popover->geometry().bottom(), button->mapToGlobal(QPoint(0, 0)).y()) << "it opens above the button";

    // A second click closes it and opens nothing; the next click opens a fresh one.
    button->click();
    EXPECT_EQ(button->popover(), nullptr);
    runQueuedEvents();
    button->click();
    ASSERT_NE(button->popover(), nullptr);
    // Opening and closing without a choice reports nothing.
    EXPECT_TRUE(chosen.isEmpty());
}

TEST(ChartTypePicker, AChoiceClosesUpdatesAndReportsEvenTheSameType)
{
    QWidget window;
    QList<ChartType> chosen;
    auto *button = new ChartTypePickerButton(ChartType::groupedColumn, [&](ChartType type) { chosen.append(type); }, &window);
    window.show();
    // Opens the popover, clicks the tile of the given type and checks that the button has let go
    // of the popover by the time the click returns.
    const auto choose = [&](ChartType type) {
        button->click();
        ChartTypePickerPopoverController *popover = button->popover();
        ASSERT_NE(popover, nullptr);
        // The loop still reads the tiles after the clicked one, so the popover must not be
        // destroyed inside the click. The events run afterwards give it the chance to go.
        for (ChartTypeTileView *tile : popover->tiles())
            if (tile->chartType() == type)
                tile->click();
        EXPECT_EQ(button->popover(), nullptr);
        runQueuedEvents();
    };
    choose(ChartType::pie);
    // The second choice changes nothing on the button but must still reach the callback.
    choose(ChartType::pie);
    EXPECT_EQ(chosen, (QList<ChartType>{ChartType::pie, ChartType::pie}));
    EXPECT_EQ(button->selectedType(), ChartType::pie);
    EXPECT_EQ(button->findChild<QLabel *>()->text(), "Pie");

    // The host sets the type: shown, not reported, and marked in the next popover.
    button->setSelectedType(ChartType::scatter);
    EXPECT_EQ(chosen.size(), 2);
    EXPECT_EQ(button->findChild<QLabel *>()->text(), "Scatter");
    EXPECT_EQ(button->accessibleName(), "Chart type: Scatter");
    button->click();
    ASSERT_NE(button->popover(), nullptr);
    EXPECT_EQ(tileNames(*button->popover()).filter(QStringLiteral("*")), QStringList{"Scatter*"});

    // A button that goes takes its popover along; nothing is reported.
    const QPointer<ChartTypePickerPopoverController> open = button->popover();
    delete button;
    EXPECT_TRUE(open.isNull());
    EXPECT_EQ(chosen.size(), 2);
}

TEST(ChartTypePicker, ThumbnailsDrawEachTypeApartWithinTheirArea)
{
    // All sketches share one size and format, so their raw bytes can be compared. Equal pictures
    // collapse into one entry, and 13 entries mean that all differ.
    QSet<QByteArray> pictures;
    for (const ChartTypeSection &section : chartTypeSections())
        for (const ChartType type : section.types) {
            SCOPED_TRACE(displayName(type).toStdString());
            const QImage tile = thumbnail(type, {60, 32}, false, false);
            EXPECT_GT(paintedPixels(tile), 60) << "the sketch paints";
            pictures.insert(QByteArray(reinterpret_cast<const char *>(tile.constBits()), tile.sizeInBytes()));
            EXPECT_NE(thumbnail(type, {60, 32}, false, true), tile) << "dark shades differ";
        }
    EXPECT_EQ(pictures.size(), 13) << "no two types look alike";

    // The pie keeps to its radius of 15 around (30, 16); columns stand on the bottom edge.
    const QImage pie = thumbnail(ChartType::pie, {60, 32}, false, false);
    // With that radius the pie covers x from 15 to 45 on its middle row. The points at 8 and 52
    // are both 22 pixels from the centre and so stay transparent.
    EXPECT_GT(qAlpha(pie.pixel(30, 16)), 0);
    EXPECT_EQ(qAlpha(pie.pixel(8, 16)), 0);
    EXPECT_EQ(qAlpha(pie.pixel(52, 16)), 0);
    const QImage columns = thumbnail(ChartType::groupedColumn, {60, 32}, false, false);
    // The picture is 32 pixels high, which makes 31 its last row.
    EXPECT_GT(qAlpha(columns.pixel(30, 31)), 0) << "the middle bar reaches the bottom row";
    EXPECT_EQ(qAlpha(columns.pixel(30, 0)), 0) << "and stops below the top";
    // Compact lines have no dots: fewer pixels than the full sketch at the same size.
    EXPECT_LT(paintedPixels(thumbnail(ChartType::line, {60, 32}, true, false)),
              paintedPixels(thumbnail(ChartType::line, {60, 32}, false, false)));
}

TEST(ChartTypePicker, RenderInBothAppearances)
{
    renderInBothAppearances([](QWidget &window, bool dark) {
        window.resize(200, 60);
        // The callback can be empty because no tile is clicked here.
        auto *button = new ChartTypePickerButton(ChartType::hundredPercentStackedArea, {}, &window);
        button->move(20, 18);
        window.show();
        runQueuedEvents();
        window.grab().save(appearancePicturePath(QStringLiteral("chart-type-button"), dark));
        button->click();
        ChartTypePickerPopoverController *popover = button->popover();
        ASSERT_NE(popover, nullptr);
        runQueuedEvents();
        const QImage picture = popover->grab().toImage();
        picture.save(appearancePicturePath(QStringLiteral("chart-type-popover"), dark));
        EXPECT_EQ(picture.width(), 310);
        EXPECT_GT(picture.height(), 5 * 52) << "five rows of tiles";
    });
}

} // namespace
