#pragma once

#include "ui/notebook/dashboards/DashboardBaseItem.h"

#include <QPointer>

class ChartBlockViewModel;
class ChartPreviewView;

// A chart block's card: the block's chart preview, which follows its view model by itself.
class DashboardChartItem : public DashboardBaseItem {
    Q_OBJECT
public:
    using DashboardBaseItem::DashboardBaseItem;

    void configure(NotebookBlock &block, ChartBlockViewModel *viewModel, bool isPublished);
    ChartPreviewView *chartView() const;

private:
    QPointer<ChartPreviewView> m_chartView;
    QPointer<ChartBlockViewModel> m_viewModel;
};
