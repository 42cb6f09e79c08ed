#pragma once

#include "ui/charts/ChartSourceChoice.h"
#include "ui/kit/SourceDropdownButton.h"

#include "platform/CoalescedCall.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class ChartBlockViewModel;
class ChartConfigPanel;
class ChartConfigSidebar;
class ChartTablePickerController;
class CollapsibleSplitView;
class Connection;
class ConnectionPickerDropdown;
class NotificationCenter;
class QSplitter;
class QVariantAnimation;

// The body of one chart block: the column panel (where its data comes from and the table's
// columns) on the left, the chart panel (filters, chart type, field slots and a live preview) on the
// right. Before the block has a configuration it shows an invitation to pick a source instead.
// The panels are updated from the view model when it changes, at most once per main-loop turn and
// section.
class ChartConfigController : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnPanelWidth = 250;
    static constexpr int minimumPaneWidth = 250;
    static constexpr int collapseDurationMs = 200;

    // What each coalesced pass redraws.
    enum class Loop { config, schema, chartState, connecting, collections, schemas, environments, filters, tablePicker, count };

    ChartConfigController(ChartBlockViewModel *viewModel, QList<std::shared_ptr<Connection>> connections,
                          SourceDropdownButton::QueryOutputsProvider queryDataSources,
                          NotificationCenter *notifications, QWidget *parent = nullptr);
    ~ChartConfigController() override;

    ChartBlockViewModel *viewModel() const { return m_viewModel; }
    // How many passes of a loop ran.
    int loopRuns(Loop loop) const { return m_loopRuns[size_t(loop)]; }

    // Faces.
    bool isShowingEmptyState() const { return m_connectionPickerView != nullptr; }
    QWidget *emptyStateView() const { return m_connectionPickerView; }
    // The empty face's picker while the face lives.
    ConnectionPickerDropdown *pickerDropdown() const;
    CollapsibleSplitView *splitView() const { return m_splitView; }
    QSplitter *innerSplitView() const;

    ChartConfigSidebar *sidebar() const { return m_sidebar; }
    ChartConfigPanel *panel() const { return m_panel; }

    // Collapsing the column panel.
    bool isColumnPanelCollapsed() const { return m_isColumnPanelCollapsed; }
    void toggleColumnPanel();

    // The table picker shown while the view model asks for it.
    ChartTablePickerController *tablePicker() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setUpSplitView();
    void observe();
    void schedule(Loop loop);
    void runLoop(Loop loop);
    void configDidChange();
    void syncFromConfig();

    void showEmptyState();
    void dismissEmptyState();
    void updateConnectionState();
    void applyInitialDividerPositions();
    void updateTablePicker();
    void handleWindowNotification(const QVariantMap &info, bool freeze);

    QPointer<ChartBlockViewModel> m_viewModel;
    ChartSourceChoice m_source;

    std::array<std::unique_ptr<CoalescedCall>, size_t(Loop::count)> m_loops;
    std::array<int, size_t(Loop::count)> m_loopRuns{};

    CollapsibleSplitView *m_splitView = nullptr;
    ChartConfigSidebar *m_sidebar = nullptr;
    ChartConfigPanel *m_panel = nullptr;

    QWidget *m_connectionPickerView = nullptr;
    QPointer<ConnectionPickerDropdown> m_pickerDropdown;
    QVariantAnimation *m_collapseAnimation = nullptr;
    QPointer<ChartTablePickerController> m_tablePicker;

    bool m_didSetInitialDividerPositions = false;
    bool m_isColumnPanelCollapsed = false;
};
