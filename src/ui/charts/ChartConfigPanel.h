#pragma once

#include "model/notebook/ChartFilterCondition.h"
#include "model/notebook/ChartType.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

class ChartBlockViewModel;
class ChartFilterPopoverController;
class ChartPreviewView;
class ChartSourceChoice;
class ChartTypePickerButton;
class IconButton;
class PopupPanel;
class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QSplitter;
class QTimer;
class QVBoxLayout;
class SourceDropdownButton;
class SpinnerIndicator;
class StyledDropdown;
struct ChartFieldDefinition;

// The chart editor's chart panel: a header with the filter row (and, while the column panel is
// collapsed, its source, spinner and error), the fields panel with the chart type and one row per
// field slot, and the live preview with the still image it shows while the notebook animates.
// Every edit is one call on the block's view model; the editor calls the rebuild that matches what
// changed.
class ChartConfigPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int headerHeight = 38;
    static constexpr int snapshotDelayMs = 50;

    // minimumFieldsWidth is the narrowest the fields panel gets.
    ChartConfigPanel(ChartBlockViewModel *viewModel, const ChartSourceChoice &source, int minimumFieldsWidth,
                     QWidget *parent = nullptr);
    ~ChartConfigPanel() override;

    QSplitter *innerSplitView() const { return m_innerSplitView; }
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

    // While the column panel is collapsed the header shows the source and the expand button.
    void setColumnPanelCollapsed(bool collapsed);
    void showConnectionState(const ChartSourceChoice &source, bool collapsed);
    void showChartType();

    // Field edits.
    QStringList availableColumnNames(const ChartFieldDefinition &definition) const;
    void rebuildFieldRows();
    void clearFields();
    void changeChartType(ChartType type);

    // Filters.
    void rebuildFilterRow();
    void showFilterPopover(QWidget *anchor, const std::optional<ChartFilterCondition> &existingFilter);
    ChartFilterPopoverController *filterForm() const;

    // The preview's still image while the notebook animates.
    int freezeDepth() const { return m_freezeDepth; }
    bool hasCachedSnapshot() const { return !m_cachedSnapshot.isNull(); }
    bool isShowingSnapshot() const;
    void freezeChartPreview();
    void unfreezeChartPreview();
    void captureChartSnapshot();
    // A finished chart is captured shortly after it draws; a loading or failed one drops the image.
    void refreshSnapshotAfterDataChange();

signals:
    void expandRequested();

private:
    void buildHeader(const ChartSourceChoice &source);
    void buildFieldsPanel(int minimumWidth);
    void buildChartPreview();
    void updateFilterLeading(bool collapsed);
    QWidget *makeFieldRow(const ChartFieldDefinition &definition);
    StyledDropdown *makeAggregationDropdown(const QString &fieldKey, const QString &column);
    // A callback for a control that does nothing once the panel is gone.
    template <typename Action>
    auto weakly(Action action);

    QPointer<ChartBlockViewModel> m_viewModel;
    QSplitter *m_innerSplitView = nullptr;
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
    QVBoxLayout *m_axisFieldsStack = nullptr;
    QWidget *m_chartHostingContainer = nullptr;
    ChartPreviewView *m_livePreview = nullptr;
    QLabel *m_snapshotView = nullptr;
    QPixmap m_cachedSnapshot;
    QTimer *m_snapshotTimer = nullptr;
    int m_freezeDepth = 0;
};

template <typename Action>
auto ChartConfigPanel::weakly(Action action)
{
    return [self = QPointer<ChartConfigPanel>(this), action](auto &&...arguments) {
        if (self)
            action(*self, std::forward<decltype(arguments)>(arguments)...);
    };
}
