/*
 * Fills a dashboard card with the figure of a single-value block. configure keeps the figure while
 * the block's id stays the same, renewing just its label, and otherwise deletes it and builds one
 * on the given view model.
 */
#include "ui/notebook/dashboards/DashboardSingleValueItem.h"

#include "model/notebook/NotebookBlock.h"
#include "ui/notebook/singlevalue/SingleValueDisplayView.h"

#include <QLabel>

void DashboardSingleValueItem::configure(NotebookBlock &block, SingleValueBlockViewModel *viewModel, bool isPublished)
{
    configureBase(block, isPublished);
    const bool sameBlock = m_currentBlockId == block.id();
    m_currentBlockId = block.id();
    // True on the first call too, when no id is stored yet.
    if (!sameBlock) {
        delete m_displayView;
        m_displayView = nullptr;
    }
    if (m_displayView) {
        // The block models give one block one view model, so the figure keeps its own.
        m_displayView->setFallbackLabel(titleLabel()->text());
        m_displayView->refreshLabel();
        return;
    }
    m_displayView = new SingleValueDisplayView(viewModel, titleLabel()->text(), false);
    m_displayView->refreshLabel();
    setContent(m_displayView);
}

SingleValueDisplayView *DashboardSingleValueItem::displayView() const { return m_displayView; }
