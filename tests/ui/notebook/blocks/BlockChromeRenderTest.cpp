/*
 * Renders the widgets around notebook blocks on one page, once in light and once in dark mode, and
 * saves the pictures to the render folder. Hover, loading and selection states are forced so that
 * parts which normally need a pointer are visible. The checks are coarse: enough distinct colours
 * to rule out a blank picture, a page background that matches the mode, and a successful save. The
 * block menu is a window of its own and is grabbed separately.
 */
#include "model/notebook/NotebookBlock.h"
#include "platform/NotificationCenter.h"
#include "support/RenderFolder.h"
#include "support/SyntheticInput.h"
#include "ui/kit/AppearanceService.h"
#include "model/Connection.h"
#include "ui/notebook/BlockDragController.h"
#include "ui/kit/SourceDropdownButton.h"
#include "ui/kit/StyledDropdown.h"
#include "ui/kit/SystemColors.h"
#include "ui/notebook/blocks/BlockActionBar.h"
#include "ui/notebook/blocks/BlockActionButton.h"
#include "ui/notebook/blocks/BlockInsertionIndicatorView.h"
#include "ui/notebook/blocks/BlockMenuPopover.h"
#include "ui/notebook/blocks/NotebookActionBarView.h"
#include "ui/notebook/blocks/NotebookBaseItem.h"

#include <QApplication>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The pill a dragged block floats as, over a strip of background.
class SnapshotStrip : public QWidget {
public:
    // Wide enough for both drawings below: the pill ends at x 192 and the previews run from 210 to
    // 410.
    SnapshotStrip() { setFixedSize(420, 60); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const bool dark = AppearanceService::isDarkFor(this);
        BlockDragController::paintDragSnapshot(painter, QRectF(12, 12, 180, 36), QStringLiteral("Monthly revenue"),
                                               QStringLiteral("terminal"), dark);
        // The three shares add up to 1 and so divide the whole 200 wide area; only the last one
        // carries the flag.
        BlockDragController::paintDivisionPreviews(
            painter, BlockDragController::divisionPreviews({{0.375, false}, {0.375, false}, {0.25, true}},
                                                           QRectF(210, 6, 200, 48), 4, 0.75),
            SystemColors::color(SystemColor::controlAccent, dark));
    }
};

// Samples every second pixel in both directions, about a quarter of the image, and counts exact
// colour values. A flat image gives 1 and an empty one 0.
int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

TEST(BlockChromeRender, CardsBarsAndMenuInLightAndDark)
{
    const QString folder = renderFolder();
    for (bool dark : {false, true}) {
        NotificationCenter notifications;
        // A new service for each pass, with the mode set before any widget is created, so that
        // nothing is first built in the other appearance.
        AppearanceService appearance{AppearanceService::Scope::application, notifications};
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);

        // Both blocks are declared before the page, so they outlive the cards that are configured
        // with their addresses.
        NotebookBlock query(QUuid::createUuid(), NotebookBlockKind::query, 0);
        query.setTitle(QStringLiteral("Orders by day"));
        NotebookBlock tile(QUuid::createUuid(), NotebookBlockKind::singleValue, 1);

        QWidget page;
        page.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&page);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(24);
        // Created without a parent: adding a widget to the page's layout makes it the page's
        // child, and the page deletes it at the end of the pass.
        auto *card = new NotebookBaseItem;
        card->setFixedSize(520, 180);
        card->configure(&query);
        card->forceActionBarVisible = true;
        card->isMenuForceHovered = true;
        // The flags are set beforehand, and this call then brings the card into line with them,
        // standing in for a pointer.
        card->applyForcedHoverState();
        card->actionBar()->runButton()->setLoading(true);
        column->addWidget(card);
        auto *tileCard = new NotebookBaseItem;
        tileCard->setFixedSize(240, 169);
        tileCard->configure(&tile);
        tileCard->forceActionBarVisible = true;
        tileCard->applyForcedHoverState();
        column->addWidget(tileCard);
        // With an index this is the bar for inserting between blocks; the one after it has no
        // index and is the taller append bar. Neither is clicked, so the callbacks do nothing.
        auto *insertBar = new NotebookActionBarView([](NotebookBlockKind, std::optional<int>) {}, 1, nullptr);
        insertBar->setFixedWidth(520);
        column->addWidget(insertBar);
        auto *appendBar = new NotebookActionBarView([](NotebookBlockKind, std::optional<int>) {}, std::nullopt, nullptr);
        appendBar->setFixedWidth(520);
        column->addWidget(appendBar);
        column->addWidget(new SnapshotStrip);
        auto *controls = new QHBoxLayout;
        auto *source = new SourceDropdownButton({}, nullptr, nullptr, nullptr);
        source->setTitle(QStringLiteral("warehouse"), QStringLiteral("postgres"), std::nullopt);
        controls->addWidget(source);
        // Left without a choice so that its placeholder is drawn; the next dropdown gets an item
        // and selects it, to show the other look.
        auto *dropdown = new StyledDropdown(QStringLiteral("Select column"), nullptr);
        dropdown->setFixedWidth(180);
        controls->addWidget(dropdown);
        auto *chosen = new StyledDropdown(QStringLiteral("Select schema"), nullptr);
        chosen->setItems({QStringLiteral("public")});
        chosen->selectTitle(QStringLiteral("public"));
        chosen->setFixedWidth(180);
        controls->addWidget(chosen);
        controls->addStretch();
        column->addLayout(controls);
        auto *band = new BlockInsertionIndicatorView;
        band->setFixedSize(520, 64);
        column->addWidget(band);
        page.show();
        // The band draws its pill only while hovered or focused, so an enter event is sent once
        // the page is on screen.
        QEnterEvent enterBand(QPointF(5, 5), QPointF(5, 5), band->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(band, &enterBand);
        // Gives painting and the hover change time to finish before the grab.
        SyntheticInput::wait(250);
        const QImage image = page.grab().toImage();
        EXPECT_GT(distinctColours(image), 30) << dark;
        // The pixel at 4, 4 lies inside the 20 wide margin, where only the page's background is
        // drawn. A grey value under 110 counts as dark.
        EXPECT_EQ(qGray(image.pixel(4, 4)) < 110, dark) << "the page follows the appearance";
        EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/block-chrome-dark.png")
                                              : QStringLiteral("/block-chrome-light.png"))));

        // Filled by position: the first flag allows moving up and the second forbids moving down,
        // so one disabled row is in the picture. The commands stay empty because no row is
        // clicked.
        BlockMenuPopover menu({true, false, {}, {}, {}, {}, {}, false, {}, {}});
        menu.show();
        QApplication::processEvents();
        const QImage menuImage = menu.grab().toImage();
        EXPECT_GT(distinctColours(menuImage), 10) << dark;
        EXPECT_TRUE(menuImage.save(folder + (dark ? QStringLiteral("/block-menu-dark.png")
                                                  : QStringLiteral("/block-menu-light.png"))));
        menu.close();
    }
}

} // namespace
