#include "ui/notebook/dashboards/DashboardChartItem.h"

#include "ui/charts/ChartPreviewView.h"

void DashboardChartItem::configure(NotebookBlock &block, ChartBlockViewModel *viewModel, bool isPublished)
{
    configureBase(block, isPublished);
    // The preview follows its model, so only another model needs another preview.
    if (m_chartView && m_viewModel == viewModel)
        return;
    delete m_chartView;
    m_viewModel = viewModel;
    m_chartView = new ChartPreviewView(viewModel);
    setContent(m_chartView);
}

ChartPreviewView *DashboardChartItem::chartView() const { return m_chartView; }
