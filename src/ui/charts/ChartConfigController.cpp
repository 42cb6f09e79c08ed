#include "ui/charts/ChartConfigController.h"

#include "model/AppNotification.h"
#include "model/DatabaseType.h"
#include "platform/NotificationCenter.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "ui/charts/ChartPreviewView.h"
#include "ui/charts/ChartTablePickerController.h"
#include "ui/charts/ChartTypePickerButton.h"
#include "ui/charts/CollapsibleSplitView.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/WindowReader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>


ChartConfigController::ChartConfigController(ChartBlockViewModel *viewModel, QList<std::shared_ptr<Connection>> connections,
                                             SourceDropdownButton::QueryOutputsProvider queryDataSources,
                                             NotificationCenter *notifications, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_connections(std::move(connections)),
      m_queryDataSources(std::move(queryDataSources)), m_snapshotTimer(new QTimer(this))
{
    for (size_t index = 0; index < m_loops.size(); ++index)
        m_loops[index] = std::make_unique<CoalescedCall>([this, loop = Loop(index)] { runLoop(loop); });
    m_snapshotTimer->setSingleShot(true);
    m_snapshotTimer->setInterval(snapshotDelayMs);
    connect(m_snapshotTimer, &QTimer::timeout, this, &ChartConfigController::captureChartSnapshot);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    setUpSplitView();
    root->addWidget(m_splitView);

    if (!m_viewModel || !m_viewModel->config()) {
        m_splitView->hide();
        showEmptyState();
    } else {
        // The block list starts the block's first load (a published notebook shows its cached
        // points without connecting), so the editor does not restore the source again.
        updateConnectionState();
        syncFromConfig();
    }
    observe();
    if (notifications) {
        notifications->observe(this, AppNotification::notebookChartFreeze,
                               [this](const QVariantMap &info) { handleWindowNotification(info, true); });
        notifications->observe(this, AppNotification::notebookChartUnfreeze,
                               [this](const QVariantMap &info) { handleWindowNotification(info, false); });
    }
}

ChartConfigController::~ChartConfigController()
{
    if (m_filterPopover)
        m_filterPopover->close();
    if (m_tablePicker)
        m_tablePicker->deleteLater();
}

void ChartConfigController::setUpSplitView()
{
    m_splitView = new CollapsibleSplitView(this);
    buildDataSourceSidebar();
    buildChartPanel();
    // Drags never collapse a pane: the column panel collapses only through its buttons, which let
    // it while they move the divider. The chart panel takes what the window gains.
    m_splitView->setCollapsible(0, false);
    m_splitView->setCollapsible(1, false);
    m_splitView->setStretchFactor(0, 0);
    m_splitView->setStretchFactor(1, 1);
}

void ChartConfigController::observe()
{
    if (!m_viewModel)
        return;
    const auto watch = [this](auto signal, Loop loop) {
        connect(m_viewModel, signal, this, [this, loop] { schedule(loop); });
    };
    using VM = ChartBlockViewModel;
    watch(&VM::configChanged, Loop::config);
    watch(&VM::schemaResultChanged, Loop::schema);
    for (auto signal : {&VM::chartDataChanged, &VM::isLoadingChartChanged, &VM::chartErrorChanged})
        watch(signal, Loop::chartState);
    watch(&VM::isConnectingChanged, Loop::connecting);
    watch(&VM::connectionErrorChanged, Loop::connecting);
    watch(&VM::availableCollectionsChanged, Loop::collections);
    watch(&VM::configChanged, Loop::collections);
    watch(&VM::availableSchemasChanged, Loop::schemas);
    watch(&VM::selectedPickerSchemaChanged, Loop::schemas);
    watch(&VM::availableEnvironmentsChanged, Loop::environments);
    watch(&VM::selectedEnvironmentChanged, Loop::environments);
    watch(&VM::configChanged, Loop::filters);
    watch(&VM::isShowingTablePickerChanged, Loop::tablePicker);
}

void ChartConfigController::schedule(Loop loop)
{
    m_loops[size_t(loop)]->schedule();
}

void ChartConfigController::runLoop(Loop loop)
{
    ++m_loopRuns[size_t(loop)];
    if (!m_viewModel)
        return;
    switch (loop) {
    case Loop::config:
        configDidChange();
        break;
    case Loop::schema:
        rebuildColumnList();
        rebuildFieldRows();
        rebuildFilterRow();
        break;
    case Loop::chartState:
        refreshSnapshotAfterDataChange();
        break;
    case Loop::connecting:
        updateConnectionState();
        break;
    case Loop::collections:
        updateTableDropdown();
        break;
    case Loop::schemas:
        updateSchemaDropdown();
        break;
    case Loop::environments:
        updateEnvironmentDropdown();
        break;
    case Loop::filters:
        rebuildFilterRow();
        break;
    case Loop::tablePicker:
        updateTablePicker();
        break;
    case Loop::count:
        break;
    }
}

void ChartConfigController::configDidChange()
{
    if (m_viewModel->config() && m_connectionPickerView)
        dismissEmptyState();
    updateConnectionState();
    syncFromConfig();
}

void ChartConfigController::syncFromConfig()
{
    if (m_chartTypeButton)
        m_chartTypeButton->setSelectedType(m_viewModel->config() ? m_viewModel->config()->chartType : ChartType::groupedColumn);
    updateTableDropdown();
    updateSchemaDropdown();
    updateEnvironmentDropdown();
    rebuildColumnList();
    rebuildFieldRows();
    rebuildFilterRow();
}

void ChartConfigController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyInitialDividerPositions();
}

void ChartConfigController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyInitialDividerPositions();
}

void ChartConfigController::applyInitialDividerPositions()
{
    if (m_didSetInitialDividerPositions || m_splitView->isHidden())
        return;
    const int outer = m_splitView->width();
    const int inner = outer - columnPanelWidth - m_splitView->handleWidth();
    if (outer <= columnPanelWidth || inner <= minimumPaneWidth)
        return;
    m_splitView->setSizes({columnPanelWidth, outer - columnPanelWidth});
    m_innerSplitView->setSizes({minimumPaneWidth, inner - minimumPaneWidth});
    m_didSetInitialDividerPositions = true;
}

// Collapsing the column panel.

void ChartConfigController::toggleColumnPanel()
{
    m_isColumnPanelCollapsed = !m_isColumnPanelCollapsed;
    m_splitView->setHideDivider(m_isColumnPanelCollapsed);
    // While it slides back the panel is narrower than its minimum; the minimum returns at the end.
    m_columnPanel->setMinimumWidth(0);
    m_splitView->setCollapsible(0, true);
    if (m_collapseAnimation)
        m_collapseAnimation->stop();
    else {
        m_collapseAnimation = new QVariantAnimation(this);
        m_collapseAnimation->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_collapseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            const int position = value.toInt();
            m_splitView->setSizes({position, std::max(0, m_splitView->width() - position)});
        });
        connect(m_collapseAnimation, &QVariantAnimation::finished, this, [this] {
            if (m_isColumnPanelCollapsed)
                return;
            m_columnPanel->setMinimumWidth(minimumPaneWidth);
            m_splitView->setCollapsible(0, false);
        });
    }
    const int target = m_isColumnPanelCollapsed ? 0 : columnPanelWidth;
    m_collapseAnimation->setStartValue(m_splitView->sizes().value(0));
    m_collapseAnimation->setEndValue(target);
    m_collapseAnimation->setDuration(std::max(1, InterfaceEnvironment::motionDuration(this, collapseDurationMs, 0)));
    m_collapseAnimation->start();
    m_splitView->update();
    m_expandButton->setVisible(m_isColumnPanelCollapsed);
    if (!m_isColumnPanelCollapsed)
        m_expandButton->refreshHoverState();
    m_headerConnectionDropdown->setVisible(m_isColumnPanelCollapsed);
    updateConnectionState();
}

void ChartConfigController::updateFilterLeading()
{
    // Expanded: 8 from the bar's edge. Collapsed: right after the header's dropdown or spinner.
    m_headerLayout->setContentsMargins(m_isColumnPanelCollapsed ? 6 : 8, 0, 8, 0);
    m_headerGap->changeSize(m_isColumnPanelCollapsed ? 4 : 0, 0);
    m_headerLayout->invalidate();
}

// Freezing the preview.

void ChartConfigController::handleWindowNotification(const QVariantMap &info, bool freeze)
{
    const auto *object = info.value(AppNotification::Key::object).value<QObject *>();
    const QWidget *window = qobject_cast<const QWidget *>(object);
    if (window != WindowReader::windowOf(this))
        return;
    if (freeze)
        freezeChartPreview();
    else
        unfreezeChartPreview();
}

bool ChartConfigController::isShowingSnapshot() const
{
    return m_snapshotView && !m_snapshotView->isHidden();
}

void ChartConfigController::freezeChartPreview()
{
    ++m_freezeDepth;
    if (m_freezeDepth != 1 || !m_viewModel || m_viewModel->chartData().isEmpty() || m_viewModel->isLoadingChart()
        || m_viewModel->chartError() || m_cachedSnapshot.isNull())
        return;
    m_snapshotView->setPixmap(m_cachedSnapshot);
    m_snapshotView->setGeometry(m_chartHostingContainer->rect());
    m_snapshotView->show();
    m_snapshotView->raise();
    // Hidden, not destroyed: the chart comes back as it was.
    m_livePreview->hide();
}

void ChartConfigController::unfreezeChartPreview()
{
    const int remaining = m_freezeDepth - 1;
    m_freezeDepth = std::max(remaining, 0);
    if (remaining > 0)
        return;
    m_livePreview->show();
    m_snapshotView->hide();
    m_snapshotView->setPixmap(QPixmap());
}

void ChartConfigController::captureChartSnapshot()
{
    if (!m_livePreview || m_livePreview->isHidden() || m_livePreview->width() <= 0 || m_livePreview->height() <= 0)
        return;
    m_cachedSnapshot = m_livePreview->grab();
}

void ChartConfigController::refreshSnapshotAfterDataChange()
{
    if (!m_viewModel->isLoadingChart() && !m_viewModel->chartError() && !m_viewModel->chartData().isEmpty())
        m_snapshotTimer->start();
    else {
        m_snapshotTimer->stop();
        m_cachedSnapshot = QPixmap();
    }
}

// The table picker.

void ChartConfigController::updateTablePicker()
{
    if (m_viewModel->isShowingTablePicker()) {
        if (m_tablePicker)
            return;
        m_tablePicker = new ChartTablePickerController(m_viewModel, window());
        m_tablePicker->setAttribute(Qt::WA_DeleteOnClose);
        m_tablePicker->setWindowModality(Qt::WindowModal);
        m_tablePicker->show();
    } else if (m_tablePicker) {
        m_tablePicker->close();
        m_tablePicker = nullptr;
    }
}

ChartTablePickerController *ChartConfigController::tablePicker() const
{
    return m_tablePicker;
}
