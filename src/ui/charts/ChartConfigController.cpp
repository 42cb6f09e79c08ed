/*
 * Builds the two-pane chart editor and keeps it in step with the view model. Signals from the view
 * model do not redraw anything themselves: each schedules a loop, and runLoop later refreshes the
 * part of the sidebar or panel that the loop stands for. A block without a configuration starts
 * with the split view hidden behind the empty face; when a configuration arrives the face fades
 * out and the panes take its place. Divider positions, the collapsing of the column panel, the
 * table picker and the freeze notifications are also steered from here.
 */
#include "ui/charts/ChartConfigController.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "ui/charts/ChartConfigPanel.h"
#include "ui/charts/ChartConfigSidebar.h"
#include "ui/charts/ChartEditorLabel.h"
#include "ui/charts/ChartTablePickerController.h"
#include "ui/charts/CollapsibleSplitView.h"
#include "ui/charts/ConnectionPickerDropdown.h"
#include "ui/charts/NotebookArtworkView.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/WindowReader.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QVariantAnimation>

ChartConfigController::ChartConfigController(ChartBlockViewModel *viewModel, QList<std::shared_ptr<Connection>> connections,
                                             SourceDropdownButton::QueryOutputsProvider queryDataSources,
                                             NotificationCenter *notifications, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_source(viewModel, std::move(connections), std::move(queryDataSources))
{
    // One call per loop, at the index of its enum value. The lambda copies the loop, as index has
    // moved on by the time it runs. The calls have to exist before observe() connects signals that
    // reach them through schedule().
    for (size_t index = 0; index < m_loops.size(); ++index)
        m_loops[index] = std::make_unique<CoalescedCall>([this, loop = Loop(index)] { runLoop(loop); });

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    // The panes are built even for an empty block: the branches below and the later passes use
    // m_splitView, m_sidebar and m_panel without a null check.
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
    // The picker is created with the window, not with this widget, so it is removed here
    // explicitly. deleteLater lets an event handler of the picker that is still running return
    // first.
    if (m_tablePicker)
        m_tablePicker->deleteLater();
}

void ChartConfigController::setUpSplitView()
{
    m_splitView = new CollapsibleSplitView(this);
    m_sidebar = new ChartConfigSidebar(m_viewModel, m_source, minimumPaneWidth);
    connect(m_sidebar, &ChartConfigSidebar::collapseRequested, this, &ChartConfigController::toggleColumnPanel);
    // The order of the two addWidget calls fixes the indexes used with setCollapsible,
    // setStretchFactor and setSizes: 0 is the column panel, 1 the chart panel.
    m_splitView->addWidget(m_sidebar);
    m_panel = new ChartConfigPanel(m_viewModel, m_source, minimumPaneWidth);
    connect(m_panel, &ChartConfigPanel::expandRequested, this, &ChartConfigController::toggleColumnPanel);
    m_splitView->addWidget(m_panel);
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
    // Connects a signal to a loop, dropping the signal's arguments, since a pass reads the current
    // state from the view model. With this as the context the connection ends with the controller.
    const auto watch = [this](auto signal, Loop loop) {
        connect(m_viewModel, signal, this, [this, loop] { schedule(loop); });
    };
    using VM = ChartBlockViewModel;
    watch(&VM::configChanged, Loop::config);
    watch(&VM::schemaResultChanged, Loop::schema);
    // Data, loading flag and error tend to change together; sharing a loop turns them into one
    // pass.
    for (auto signal : {&VM::chartDataChanged, &VM::isLoadingChartChanged, &VM::chartErrorChanged})
        watch(signal, Loop::chartState);
    watch(&VM::isConnectingChanged, Loop::connecting);
    watch(&VM::connectionErrorChanged, Loop::connecting);
    watch(&VM::availableCollectionsChanged, Loop::collections);
    // configChanged feeds three loops: config, collections here, and filters below.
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
    // Counted before the check, so a pass that finds the view model gone counts as well.
    ++m_loopRuns[size_t(loop)];
    if (!m_viewModel)
        return;
    switch (loop) {
    case Loop::config:
        configDidChange();
        break;
    case Loop::schema:
        // The columns show in three places: the sidebar's list, the field pickers, and the filter
        // pills, which are told whether their column exists.
        m_sidebar->rebuildColumnList();
        m_panel->rebuildFieldRows();
        m_panel->rebuildFilterRow();
        break;
    case Loop::chartState:
        m_panel->refreshSnapshotAfterDataChange();
        break;
    case Loop::connecting:
        updateConnectionState();
        break;
    case Loop::collections:
        m_sidebar->updateTableDropdown();
        break;
    case Loop::schemas:
        m_sidebar->updateSchemaDropdown(m_source.isQuerySource());
        break;
    case Loop::environments:
        m_sidebar->updateEnvironmentDropdown(m_source.isQuerySource());
        break;
    case Loop::filters:
        m_panel->rebuildFilterRow();
        break;
    case Loop::tablePicker:
        updateTablePicker();
        break;
    // Not a loop but the size of the arrays; the case keeps the switch complete.
    case Loop::count:
        break;
    }
}

void ChartConfigController::configDidChange()
{
    // The pointer is set only until the fade begins, so a second configuration change does not
    // start another. The panes are filled below without waiting for the fade, and so are up to
    // date when they appear.
    if (m_viewModel->config() && m_connectionPickerView)
        dismissEmptyState();
    updateConnectionState();
    syncFromConfig();
}

void ChartConfigController::syncFromConfig()
{
    m_panel->showChartType();
    const bool querySource = m_source.isQuerySource();
    m_sidebar->updateTableDropdown();
    m_sidebar->updateSchemaDropdown(querySource);
    m_sidebar->updateEnvironmentDropdown(querySource);
    m_sidebar->rebuildColumnList();
    m_panel->rebuildFieldRows();
    m_panel->rebuildFilterRow();
}

void ChartConfigController::updateConnectionState()
{
    m_sidebar->showConnectionState(m_source, m_isColumnPanelCollapsed);
    m_panel->showConnectionState(m_source, m_isColumnPanelCollapsed);
    // During the fade the empty face's dropdown still exists and is kept current; the QPointer
    // turns null when the face is deleted.
    if (m_pickerDropdown) {
        const bool connecting = m_viewModel && m_viewModel->isConnecting();
        const std::optional<ChartSourceChoice::Title> title = m_source.title();
        m_pickerDropdown->update(connecting, title ? std::optional(title->title) : std::nullopt,
                                 title ? title->imageName : std::nullopt);
    }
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
    // Runs on every show and resize until it has succeeded once; after that the dividers are left
    // as they stand. Returning early leaves the flag unset, so a later event tries again.
    if (m_didSetInitialDividerPositions || m_splitView->isHidden())
        return;
    const int outer = m_splitView->width();
    const int inner = outer - columnPanelWidth - m_splitView->handleWidth();
    // With a handle 1 wide, an outer width of 501 gives inner = 250 and is still too narrow. A
    // width of 800 gives inner = 549: the outer split is set to 250 and 550, the inner one to 250
    // and 299.
    if (outer <= columnPanelWidth || inner <= minimumPaneWidth)
        return;
    m_splitView->setSizes({columnPanelWidth, outer - columnPanelWidth});
    m_panel->innerSplitView()->setSizes({minimumPaneWidth, inner - minimumPaneWidth});
    m_didSetInitialDividerPositions = true;
}

// The empty face.

ConnectionPickerDropdown *ChartConfigController::pickerDropdown() const
{
    return m_pickerDropdown;
}

void ChartConfigController::showEmptyState()
{
    m_connectionPickerView = new QWidget(this);
    auto *fill = new QVBoxLayout(m_connectionPickerView);
    // The group is centred between two equal stretches, so a bottom margin of 40 lifts it 20 above
    // the true middle.
    fill->setContentsMargins(0, 0, 0, 40);
    fill->addStretch(1);
    auto *artwork = new NotebookArtworkView;
    artwork->setFixedSize(80, 80);
    auto *invitation = new ChartEditorLabel(QStringLiteral("Start by selecting a data source"), 14, QFont::DemiBold,
                                            SystemColor::label);
    invitation->setAlignment(Qt::AlignCenter);
    m_pickerDropdown = m_source.makePicker();
    m_pickerDropdown->setFixedWidth(260);
    fill->addWidget(artwork, 0, Qt::AlignHCenter);
    fill->addSpacing(16);
    fill->addWidget(invitation, 0, Qt::AlignHCenter);
    fill->addSpacing(16);
    fill->addWidget(m_pickerDropdown, 0, Qt::AlignHCenter);
    fill->addStretch(1);
    // The face shares the root layout with the split view, which takes no room there while it is
    // hidden.
    layout()->addWidget(m_connectionPickerView);
}

void ChartConfigController::dismissEmptyState()
{
    QWidget *face = m_connectionPickerView;
    auto *fade = new QGraphicsOpacityEffect(face);
    face->setGraphicsEffect(fade);
    auto *animation = new QPropertyAnimation(fade, "opacity", face);
    // The floor of 1 ms keeps the duration above zero whatever motionDuration answers. The panes
    // are shown when this animation reports its end.
    animation->setDuration(std::max(1, InterfaceEnvironment::motionDuration(this, collapseDurationMs, 0)));
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    // The face leaves once: a later configuration change finds it already fading.
    m_connectionPickerView = nullptr;
    connect(animation, &QPropertyAnimation::finished, this, [this, face = QPointer<QWidget>(face)] {
        if (face)
            face->deleteLater();
        m_splitView->show();
        // Without this the split view would get its geometry on a later turn, and the divider
        // positions would be worked out from an old width.
        layout()->activate();
        applyInitialDividerPositions();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Collapsing the column panel.

void ChartConfigController::toggleColumnPanel()
{
    m_isColumnPanelCollapsed = !m_isColumnPanelCollapsed;
    m_splitView->setHideDivider(m_isColumnPanelCollapsed);
    // While it slides back the panel is narrower than its minimum; the minimum returns at the end.
    m_sidebar->setMinimumWidth(0);
    m_splitView->setCollapsible(0, true);
    // A press during the slide turns it round. Stopping an animation before its end does not emit
    // finished, so the handler below does not restore the minimum halfway.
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
            // A collapsed panel has to stay at width 0, so its minimum stays 0 and the pane stays
            // collapsible until it is opened again.
            if (m_isColumnPanelCollapsed)
                return;
            m_sidebar->setMinimumWidth(minimumPaneWidth);
            m_splitView->setCollapsible(0, false);
        });
    }
    const int target = m_isColumnPanelCollapsed ? 0 : columnPanelWidth;
    // Starting from the present width avoids a jump: pressed while the panel is opening and 120
    // wide, the slide runs from 120 back to 0.
    m_collapseAnimation->setStartValue(m_splitView->sizes().value(0));
    m_collapseAnimation->setEndValue(target);
    m_collapseAnimation->setDuration(std::max(1, InterfaceEnvironment::motionDuration(this, collapseDurationMs, 0)));
    m_collapseAnimation->start();
    m_splitView->update();
    m_panel->setColumnPanelCollapsed(m_isColumnPanelCollapsed);
    // The flag has flipped, so the header's spinner and error label have to appear or go with it.
    updateConnectionState();
}

QSplitter *ChartConfigController::innerSplitView() const
{
    return m_panel->innerSplitView();
}

// Freezing the preview.

void ChartConfigController::handleWindowNotification(const QVariantMap &info, bool freeze)
{
    // The notification names a window, and editors in other windows ignore it. An object that is
    // absent or no widget casts to null.
    const auto *object = info.value(AppNotification::Key::object).value<QObject *>();
    const QWidget *window = qobject_cast<const QWidget *>(object);
    if (window != WindowReader::windowOf(this))
        return;
    if (freeze)
        m_panel->freezeChartPreview();
    else
        m_panel->unfreezeChartPreview();
}

// The table picker.

void ChartConfigController::updateTablePicker()
{
    if (m_viewModel->isShowingTablePicker()) {
        // Asked for again while it is open, the picker stays as it is. It deletes itself on
        // closing, which clears the QPointer, so a later request builds a new one.
        if (m_tablePicker)
            return;
        m_tablePicker = new ChartTablePickerController(m_viewModel, window());
        m_tablePicker->setAttribute(Qt::WA_DeleteOnClose);
        m_tablePicker->setWindowModality(Qt::WindowModal);
        m_tablePicker->show();
    } else if (m_tablePicker) {
        m_tablePicker->close();
        // close() deletes the picker only on a later turn. Clearing the pointer now lets a request
        // that comes before then open a new picker.
        m_tablePicker = nullptr;
    }
}

ChartTablePickerController *ChartConfigController::tablePicker() const
{
    return m_tablePicker;
}
