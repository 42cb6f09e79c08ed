/*
 * Draws the two-segment switch and keeps it in step with the sidebar's view model. A click only
 * writes the mode to the model. The model's change signal then runs sync, which marks the matching
 * segment active, so a mode set elsewhere shows up here by the same path. The history segment also
 * opens a context menu that turns on the advanced history flag.
 */
#include "ui/sidebar/SidebarViewModeToggle.h"

#include "ui/kit/CustomTooltip.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/sidebar/SidebarViewModel.h"

#include <QHBoxLayout>
#include <QMenu>

SidebarViewModeToggle::SidebarViewModeToggle(SidebarViewModel *viewModel, QWidget *parent)
    : ToolbarIsland(parent), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("SidebarViewModeToggle"));
    contentLayout()->setSpacing(2);
    m_tables = new IconButton(ButtonStyle::SegmentButtonStyle, QStringLiteral("tablecells"), this);
    m_tables->setObjectName(QStringLiteral("TablesSegment"));
    m_history = new IconButton(ButtonStyle::SegmentButtonStyle, QStringLiteral("clock.arrow.circlepath"), this);
    m_history->setObjectName(QStringLiteral("HistorySegment"));
    contentLayout()->addWidget(m_tables);
    contentLayout()->addWidget(m_history);
    setCustomTooltip(m_tables, tr("Tables"), std::nullopt, TooltipPosition::bottom, 1.5, 8);
    setCustomTooltip(m_history, tr("Query History"), std::nullopt, TooltipPosition::bottom, 1.5, 8);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_tables, &QAbstractButton::clicked, this, [this] { m_viewModel->setSidebarViewMode(SidebarViewMode::tables); });
    connect(m_history, &QAbstractButton::clicked, this, [this] { m_viewModel->setSidebarViewMode(SidebarViewMode::history); });
    // Qt emits customContextMenuRequested only under this policy.
    m_history->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_history, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu *menu = makeHistoryMenu();
        // popup returns at once, so the menu has to outlive this lambda. Deleting it on close
        // keeps each right click from leaving another menu behind as a child of the toggle.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The requested position is in the segment's own coordinates, while popup expects global
        // ones.
        menu->popup(m_history->mapToGlobal(at));
    });
    connect(m_viewModel, &SidebarViewModel::sidebarViewModeChanged, this, &SidebarViewModeToggle::sync);
    // The signal comes only on a change, so the starting mode has to be read once here.
    sync();
}

QMenu *SidebarViewModeToggle::makeHistoryMenu()
{
    auto *menu = new QMenu(this);
    QAction *advanced = menu->addAction(SymbolImage::icon(QStringLiteral("rectangle.expand.vertical"), 14,
                                                          SystemColors::current(SystemColor::label, this)),
                                        tr("Advanced View..."));
    connect(advanced, &QAction::triggered, this, [this] { m_viewModel->setShowingAdvancedHistory(true); });
    return menu;
}

void SidebarViewModeToggle::sync()
{
    m_tables->setActive(m_viewModel->sidebarViewMode() == SidebarViewMode::tables);
    m_history->setActive(m_viewModel->sidebarViewMode() == SidebarViewMode::history);
}
