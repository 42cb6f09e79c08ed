#pragma once

#include "model/SchemaTypes.h"
#include "model/notebook/ChartFilterCondition.h"
#include "model/notebook/ChartType.h"
#include "ui/kit/SourceDropdownButton.h"

#include "platform/CoalescedCall.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class ChartBlockViewModel;
class ChartColumnListView;
class ChartEditorLabel;
class ChartFilterPopoverController;
class ChartPreviewView;
class ChartTablePickerController;
class ChartTypePickerButton;
class CollapsibleSplitView;
class Connection;
class ConnectionPickerDropdown;
class IconButton;
class NotificationCenter;
class PopupPanel;
class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QSplitter;
class QStandardItemModel;
class QTimer;
class QVBoxLayout;
class QVariantAnimation;
class SpinnerIndicator;
class StyledDropdown;
struct ChartFieldDefinition;

// The body of one chart block: where its data comes from and the table's columns on the left; the
// filters, the chart type, the field slots and a live preview on the right. Before the block has a
// configuration it shows an invitation to pick a source instead. Every edit is one call on the
// block's view model; the sections are rebuilt whole from the view model when it changes, at most
// once per main-loop turn and section.
class ChartConfigController : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnPanelWidth = 250;
    static constexpr int minimumPaneWidth = 250;
    static constexpr int headerHeight = 38;
    static constexpr int collapseDurationMs = 200;
    static constexpr int snapshotDelayMs = 50;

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
    QSplitter *innerSplitView() const { return m_innerSplitView; }

    // The column panel.
    SourceDropdownButton *connectionDropdown() const { return m_connectionDropdown; }
    SpinnerIndicator *connectionSpinner() const { return m_connectionSpinner; }
    QLabel *connectionErrorLabel() const { return m_connectionErrorLabel; }
    StyledDropdown *environmentDropdown() const { return m_environmentDropdown; }
    StyledDropdown *schemaDropdown() const { return m_schemaDropdown; }
    StyledDropdown *tableDropdown() const { return m_tableDropdown; }
    IconButton *tablePickerButton() const { return m_tablePickerButton; }
    IconButton *collapseButton() const { return m_collapseButton; }
    ChartColumnListView *columnList() const { return m_columnList; }
    QWidget *columnPanel() const { return m_columnPanel; }
    // The captions of the rows shown under the connection row, top to bottom.
    QStringList visibleSidebarCaptions() const;

    // The chart panel.
    QWidget *headerBar() const { return m_headerBar; }
    IconButton *expandButton() const { return m_expandButton; }
    SourceDropdownButton *headerConnectionDropdown() const { return m_headerConnectionDropdown; }
    SpinnerIndicator *headerSpinner() const { return m_headerSpinner; }
    QLabel *headerErrorLabel() const { return m_headerErrorLabel; }
    QWidget *filterContainer() const { return m_filterContainer; }
    QList<QWidget *> filterRowControls() const;
    ChartTypePickerButton *chartTypeButton() const { return m_chartTypeButton; }
    IconButton *resetButton() const { return m_resetButton; }
    QWidget *fieldsPanel() const { return m_fieldsPanel; }
    // One widget per field slot, in slot order; each is named after its slot's key.
    QList<QWidget *> fieldRows() const;
    ChartPreviewView *livePreview() const { return m_livePreview; }
    QLabel *snapshotView() const { return m_snapshotView; }

    // Collapsing the column panel.
    bool isColumnPanelCollapsed() const { return m_isColumnPanelCollapsed; }
    void toggleColumnPanel();

    // Field edits.
    QStringList availableColumnNames(const ChartFieldDefinition &definition) const;
    void clearFields();
    void changeChartType(ChartType type);

    // Filters.
    void showFilterPopover(QWidget *anchor, const std::optional<ChartFilterCondition> &existingFilter);
    ChartFilterPopoverController *filterForm() const;

    // The table picker shown while the view model asks for it.
    ChartTablePickerController *tablePicker() const;

    // The preview's still image while the notebook animates.
    int freezeDepth() const { return m_freezeDepth; }
    bool hasCachedSnapshot() const { return !m_cachedSnapshot.isNull(); }
    bool isShowingSnapshot() const;
    void freezeChartPreview();
    void unfreezeChartPreview();
    void captureChartSnapshot();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setUpSplitView();
    void buildDataSourceSidebar();
    void buildChartPanel();
    void buildFieldsPanel(QWidget *panel);
    void buildChartPreview();

    void observe();
    void schedule(Loop loop);
    void runLoop(Loop loop);
    void configDidChange();
    void syncFromConfig();

    void showEmptyState();
    void dismissEmptyState();
    void updateConnectionState();
    void updateTableDropdown();
    void updateSchemaDropdown();
    void updateEnvironmentDropdown();
    void updateSidebarLabelChain();
    void rebuildColumnList();
    void rebuildFieldRows();
    void rebuildFilterRow();
    void updateFilterLeading();
    void applyInitialDividerPositions();
    void refreshSnapshotAfterDataChange();
    void updateTablePicker();

    QWidget *makeFieldRow(const ChartFieldDefinition &definition);
    StyledDropdown *makeAggregationDropdown(const QString &fieldKey, const QString &column);
    void handleWindowNotification(const QVariantMap &info, bool freeze);

    // The source the connection dropdowns show, if the configuration names one.
    struct SourceTitle {
        QString title;
        std::optional<QString> imageName;
        std::optional<QString> symbolName;
    };
    std::optional<SourceTitle> sourceTitle() const;
    bool isQuerySource() const;

    // Callbacks handed to controls: each holds the controller weakly.
    SourceDropdownButton::QueryOutputsProvider queryOutputsProvider();
    std::function<void(const std::shared_ptr<Connection> &)> connectionSelector();
    std::function<void(const SourceQueryOutput &)> querySourceSelector();
    template <typename Action>
    auto weakly(Action action);

    QPointer<ChartBlockViewModel> m_viewModel;
    QList<std::shared_ptr<Connection>> m_connections;
    SourceDropdownButton::QueryOutputsProvider m_queryDataSources;

    std::array<std::unique_ptr<CoalescedCall>, size_t(Loop::count)> m_loops;
    std::array<int, size_t(Loop::count)> m_loopRuns{};

    CollapsibleSplitView *m_splitView = nullptr;
    QSplitter *m_innerSplitView = nullptr;

    QWidget *m_columnPanel = nullptr;
    SourceDropdownButton *m_connectionDropdown = nullptr;
    SpinnerIndicator *m_connectionSpinner = nullptr;
    QLabel *m_connectionErrorLabel = nullptr;
    IconButton *m_collapseButton = nullptr;
    QWidget *m_environmentRow = nullptr;
    StyledDropdown *m_environmentDropdown = nullptr;
    QWidget *m_schemaRow = nullptr;
    StyledDropdown *m_schemaDropdown = nullptr;
    QWidget *m_tableRow = nullptr;
    StyledDropdown *m_tableDropdown = nullptr;
    IconButton *m_tablePickerButton = nullptr;
    QWidget *m_fieldsCaptionRow = nullptr;
    ChartColumnListView *m_columnList = nullptr;
    QStandardItemModel *m_columnModel = nullptr;
    QList<DatabaseSchemaInfo> m_shownColumns;

    QWidget *m_headerBar = nullptr;
    QHBoxLayout *m_headerLayout = nullptr;
    // Between the expand button and the header's dropdown, while they show.
    QSpacerItem *m_headerGap = nullptr;
    IconButton *m_expandButton = nullptr;
    SourceDropdownButton *m_headerConnectionDropdown = nullptr;
    SpinnerIndicator *m_headerSpinner = nullptr;
    QLabel *m_headerErrorLabel = nullptr;
    QWidget *m_filterContainer = nullptr;
    QHBoxLayout *m_filterLayout = nullptr;
    QPointer<PopupPanel> m_filterPopover;
    QWidget *m_fieldsPanel = nullptr;
    ChartTypePickerButton *m_chartTypeButton = nullptr;
    IconButton *m_resetButton = nullptr;
    QWidget *m_axisFieldsPanel = nullptr;
    QVBoxLayout *m_axisFieldsStack = nullptr;
    QWidget *m_chartHostingContainer = nullptr;
    ChartPreviewView *m_livePreview = nullptr;
    QLabel *m_snapshotView = nullptr;
    QPixmap m_cachedSnapshot;
    QTimer *m_snapshotTimer = nullptr;
    int m_freezeDepth = 0;

    QWidget *m_connectionPickerView = nullptr;
    QPointer<ConnectionPickerDropdown> m_pickerDropdown;
    QVariantAnimation *m_collapseAnimation = nullptr;
    QPointer<ChartTablePickerController> m_tablePicker;

    bool m_didSetInitialDividerPositions = false;
    bool m_isColumnPanelCollapsed = false;
};

// A callback for a control that does nothing once the controller is gone.
template <typename Action>
auto ChartConfigController::weakly(Action action)
{
    return [self = QPointer<ChartConfigController>(this), action](auto &&...arguments) {
        if (self)
            action(*self, std::forward<decltype(arguments)>(arguments)...);
    };
}
