#include "model/notebook/NotebookBlock.h"
#include "platform/NotificationCenter.h"
#include "support/RenderFolder.h"
#include "ui/kit/AppearanceService.h"
#include "ui/notebook/BlockDragController.h"
#include "ui/kit/SystemColors.h"
#include "ui/notebook/blocks/NotebookDragOverlay.h"
#include "ui/notebook/blocks/NotebookGridLayout.h"

#include <QApplication>
#include <QPainter>

#include <gtest/gtest.h>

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
        for (int item = 0; item < static_cast<int>(m_blocks.size()); ++item)
            painter.drawRoundedRect(NotebookDropFeedback::cardFrame(m_layout, m_blocks, item), 10, 10);
    }

private:
    const NotebookGridLayout &m_layout;
    const std::vector<NotebookDropBlock> &m_blocks;
};

TEST(NotebookDragOverlayRender, GapRowDivisionAndSnapshotInLightAndDark)
{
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
        auto *overlay = new NotebookDragOverlay(&drag, &page);
        overlay->setGeometry(page.rect());
        // The row of two tiles a third would join, and the gap a new row would take.
        NotebookDropFeedback feedback =
            NotebookDropFeedback::make(layout, blocks, NotebookInsertInRow{1, 2}, 3, 600);
        feedback.outlines.push_back({layout.insertGapFrame()->adjusted(0.75, 0.75, -0.75, -0.75),
                                     NotebookDropFeedback::Style::gap});
        overlay->setFeedback(feedback);
        drag.beginDrag(3, dragged, QPointF(420, 120));
        page.show();
        QApplication::processEvents();
        const QImage image = page.grab().toImage();
        const QRect snapshot = drag.snapshotRect()->toRect();
        EXPECT_NE(image.pixel(snapshot.center()), image.pixel(4, 4)) << "the snapshot is painted";
        EXPECT_TRUE(image.save(folder + (dark ? QStringLiteral("/block-drag-dark.png")
                                              : QStringLiteral("/block-drag-light.png"))));
        drag.endDrag();
    }
}

} // namespace
