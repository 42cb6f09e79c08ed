#pragma once

#include "ui/notebook/dashboards/DashboardBaseItem.h"

#include <QPointer>
#include <QUuid>

#include <optional>

class SingleValueBlockViewModel;
class SingleValueDisplayView;

// A single-value block's card: the notebook's own figure of the value, its caption read-only and
// falling back to the card's title. One figure per block, made anew for another block.
class DashboardSingleValueItem : public DashboardBaseItem {
    Q_OBJECT
public:
    using DashboardBaseItem::DashboardBaseItem;

    void configure(NotebookBlock &block, SingleValueBlockViewModel *viewModel, bool isPublished);
    SingleValueDisplayView *displayView() const;

private:
    QPointer<SingleValueDisplayView> m_displayView;
    std::optional<QUuid> m_currentBlockId;
};
