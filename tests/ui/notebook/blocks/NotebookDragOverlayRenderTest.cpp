/*
 * Paints the drag overlay over plain cards and checks the pixels. Both tests lay out a few blocks
 * with a gap open, build feedback for a drop intent, hand it to an overlay on the page and grab
 * the result in light and dark. The first saves pictures and checks that the dragged block's
 * snapshot is drawn. The second compares the overlay with the same feedback painted directly on a
 * grab of the bare page.
 */
#include "model/notebook/NotebookBlock.h"
#include "platform/NotificationCenter.h"
#include "support/RenderFolder.h"
#include "ui/kit/AppearanceService.h"
#include "ui/notebook/BlockDragController.h"
#include "ui/kit/SystemColors.h"
#include "ui/notebook/blocks/NotebookDragOverlay.h"
#include "ui/notebook/blocks/NotebookGridLayout.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Plain cards where the layout puts them, under the overlay.
class CardsUnderneath : public QWidget {
public:
    CardsUnderneath(const NotebookGridLayout &layout, const std::vector<NotebookDropBlock> &blocks)
        : m_layout(layout), m_blocks(blocks)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = AppearanceService::isDarkFor(this);
        painter.setPen(QPen(SystemColors::color(SystemColor::separator, dark), 1));
        painter.setBrush(SystemColors::color(SystemColor::controlBackground, dark));
        // cardFrame() leaves out the chrome around a block, so the overlay's outlines line up with
        // the cards drawn here.
        for (int item = 0; item < static_cast<int>(m_blocks.size()); ++item)
            painter.drawRoundedRect(NotebookDropFeedback::cardFrame(m_layout, m_blocks, item), 10, 10);
    }

private:
    // References, not copies: the layout and the blocks must outlive the widget. Both tests
    // declare them outside their loops.
    const NotebookGridLayout &m_layout;
    const std::vector<NotebookDropBlock> &m_blocks;
};

TEST(NotebookDragOverlayRender, GapRowDivisionAndSnapshotInLightAndDark)
{
    // These make three rows: block 0 alone, tiles 1 and 2 together because of the true flag, and
    // tile 3 alone. The intent {1, 2} below therefore means row 1 at block 2.
    const std::vector<NotebookDropBlock> blocks{
        {QUuid::createUuid(), NotebookBlockKind::text, false},
        {QUuid::createUuid(), NotebookBlockKind::singleValue, false},
        {QUuid::createUuid(), NotebookBlockKind::singleValue, true},
        {QUuid::createUuid(), NotebookBlockKind::singleValue, false},
    };
    std::vector<NotebookLayoutBlock> layoutBlocks;
    for (const NotebookDropBlock &block : blocks)
        layoutBlocks.push_back({block.kind, 80, block.notebookInline});
    NotebookGridLayout layout;
    // Rows count from 0, so 3 opens the gap below the last of the three rows. It is set before
    // prepare(), which places the rows and the gap.
    layout.insertRowGapBeforeIndex = 3;
    layout.prepare(layoutBlocks, 700);

    const QString folder = renderFolder();
    for (bool dark : {false, true}) {
        NotificationCenter notifications;
        AppearanceService appearance{AppearanceService::Scope::application, notifications};
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        CardsUnderneath page(layout, blocks);
        page.setAutoFillBackground(true);
        page.resize(700, static_cast<int>(layout.contentSize().height()));
        BlockDragController drag;
        NotebookBlock dragged(QUuid::createUuid(), NotebookBlockKind::singleValue, 3);
        // The overlay is made before page.show(), so it is shown together with its parent and
        // needs no show() of its own.
        auto *overlay = new NotebookDragOverlay(&drag, &page);
        overlay->setGeometry(page.rect());
        // The row of two tiles a third would join, and the gap a new row would take.
        NotebookDropFeedback feedback =
            NotebookDropFeedback::make(layout, blocks, NotebookInsertInRow{1, 2}, 3, 600);
        // Joining a row gives column divisions, not a gap outline, so one is added by hand to get
        // both into one picture. The 0.75 inset is the one make() uses for a new row.
        feedback.outlines.push_back({layout.insertGapFrame()->adjusted(0.75, 0.75, -0.75, -0.75),
                                     NotebookDropFeedback::Style::gap});
        overlay->setFeedback(feedback);
        drag.beginDrag(3, dragged, QPointF(420, 120));
        page.show();
        QApplication::processEvents();
        const QImage image = page.grab().toImage();
        // The snapshot rectangle is read while the drag is still on. Its centre is compared with a
        // point near the page's corner, outside the cards.
        const QRect snapshot = drag.snapshotRect()->toRect();
        EXPECT_NE(image.pixel(snapshot.center()), image.pixel(4, 4)) << "the snapshot is painted";
        EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/block-drag-dark.png")
                                              : QStringLiteral("/block-drag-light.png"))));
        drag.endDrag();
    }
}

// The overlay draws its feedback from a picture it keeps; the picture must be what painting the
// feedback straight onto the page gives, in both appearances and at any place on the canvas.
TEST(NotebookDragOverlayRender, KeptFeedbackPictureMatchesPaintingItDirectly)
{
    const std::vector<NotebookDropBlock> blocks{
        {QUuid::createUuid(), NotebookBlockKind::text, false},
        {QUuid::createUuid(), NotebookBlockKind::singleValue, false},
        {QUuid::createUuid(), NotebookBlockKind::singleValue, true},
        {QUuid::createUuid(), NotebookBlockKind::query, false},
    };
    std::vector<NotebookLayoutBlock> layoutBlocks;
    for (const NotebookDropBlock &block : blocks)
        layoutBlocks.push_back({block.kind, 90, block.notebookInline});
    NotebookGridLayout layout;
    layout.insertRowGapBeforeIndex = 3;
    layout.prepare(layoutBlocks, 700);
    const struct {
        const char *name;
        NotebookDropIntent intent;
        int source;
        QPointF origin;
    } cases[] = {
        {"row division", NotebookInsertInRow{1, 2}, 3, QPointF(0, 0)},
        {"neighbours in the source's row", NotebookInsertInRow{1, 1}, 2, QPointF(0, 0)},
        {"gap row, moved origin", NotebookInsertRow{2}, 0, QPointF(3, 17)},
    };
    for (const bool dark : {false, true}) {
        NotificationCenter notifications;
        AppearanceService appearance{AppearanceService::Scope::application, notifications};
        appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        for (const auto &c : cases) {
            CardsUnderneath page(layout, blocks);
            page.setAutoFillBackground(true);
            // The extra 40 points leave room for the case whose feedback is painted 17 points
            // lower.
            page.resize(700, static_cast<int>(layout.contentSize().height()) + 40);
            const NotebookDropFeedback feedback = NotebookDropFeedback::make(layout, blocks, c.intent, c.source, 600);
            // Feedback with neither outlines nor divisions would make the comparison below pass
            // without testing much.
            ASSERT_FALSE(feedback.outlines.empty() && feedback.divisions.empty()) << c.name;
            page.show();
            QApplication::processEvents();
            const QImage plain = page.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // QImage shares its data until one copy is written to, so painting on expected leaves
            // plain as it was for the last check. The inner block ends the painter before the
            // pixels are read.
            QImage expected = plain;
            {
                QPainter painter(&expected);
                painter.translate(c.origin);
                feedback.paint(painter, SystemColors::color(SystemColor::controlAccent, dark), dark);
            }
            BlockDragController drag;
            auto *overlay = new NotebookDragOverlay(&drag, &page);
            overlay->setGeometry(page.rect());
            overlay->setLayoutOrigin(c.origin);
            overlay->setFeedback(feedback);
            // The page is already visible, and a child added to a visible widget stays hidden
            // until it is shown itself.
            overlay->show();
            QApplication::processEvents();
            page.grab(); // a later frame, from the picture kept by the first
            const QImage drawn = page.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            ASSERT_EQ(drawn.size(), expected.size());
            int largest = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const QRgb a = drawn.pixel(x, y), b = expected.pixel(x, y);
                    // The largest gap in one colour channel counts, not a sum: 120 against 122
                    // passes, 120 against 123 fails. The slack covers rounding when the feedback
                    // is blended by way of a kept picture.
                    largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
                }
            EXPECT_LE(largest, 2) << c.name << (dark ? " in dark" : " in light");
            EXPECT_NE(expected, plain) << c.name << ": the feedback shows";
        }
    }
}

} // namespace
