#pragma once

#include "model/SchemaTypes.h"

#include <QPointer>
#include <QWidget>

class ChartBlockViewModel;
class ChartColumnListView;
class ChartSourceChoice;
class IconButton;
class QLabel;
class QStandardItemModel;
class SourceDropdownButton;
class SpinnerIndicator;
class StyledDropdown;

// The chart editor's column panel: the data source with its spinner and error, the environment,
// schema and table rows shown as the source has them, and the table's columns. Each choice is one
// call on the block's view model; the editor calls the update that matches what changed.
class ChartConfigSidebar : public QWidget {
    Q_OBJECT
public:
    ChartConfigSidebar(ChartBlockViewModel *viewModel, const ChartSourceChoice &source, int minimumWidth,
                       QWidget *parent = nullptr);

    SourceDropdownButton *connectionDropdown() const { return m_connectionDropdown; }
    SpinnerIndicator *connectionSpinner() const { return m_connectionSpinner; }
    QLabel *connectionErrorLabel() const { return m_connectionErrorLabel; }
    StyledDropdown *environmentDropdown() const { return m_environmentDropdown; }
    StyledDropdown *schemaDropdown() const { return m_schemaDropdown; }
    StyledDropdown *tableDropdown() const { return m_tableDropdown; }
    IconButton *tablePickerButton() const { return m_tablePickerButton; }
    IconButton *collapseButton() const { return m_collapseButton; }
    ChartColumnListView *columnList() const { return m_columnList; }
    // The captions of the rows shown under the connection row, top to bottom.
    QStringList visibleCaptions() const;

    // The source, its connecting and its error; the spinner and the error show only while the panel
    // is not collapsed, for the header shows them then.
    void showConnectionState(const ChartSourceChoice &source, bool collapsed);
    void updateTableDropdown();
    void updateSchemaDropdown(bool querySource);
    void updateEnvironmentDropdown(bool querySource);
    void rebuildColumnList();

signals:
    void collapseRequested();

private:
    void updateLabelChain();

    QPointer<ChartBlockViewModel> m_viewModel;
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
};
