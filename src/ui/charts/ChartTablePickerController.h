#pragma once

#include "model/QueryResult.h"

#include "platform/CoalescedCall.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QPointer>

#include <optional>

class ChartBlockViewModel;
class ChartEditorLabel;
class QComboBox;
class QListView;
class QPushButton;
class QStandardItemModel;
class QTableView;
class SpinnerIndicator;

// The preview grid's rows: at most 100 of a result, each cell's text, "NULL" in the tertiary
// colour where a row has no value for a column.
class ChartPreviewTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int maximumRows = 100;

    using QAbstractTableModel::QAbstractTableModel;

    void setResult(const std::optional<QueryResult> &result);
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::optional<QueryResult> m_result;
};

// The dialog in which a chart block's table is chosen: the schema, the schema's tables, a preview
// of the selected table's first rows, "Cancel" and "Use this table". It keeps nothing of its own:
// the lists and the preview are the view model's, and every choice goes back to it.
class ChartTablePickerController : public QDialog {
    Q_OBJECT
public:
    explicit ChartTablePickerController(ChartBlockViewModel *viewModel, QWidget *parent = nullptr);

    QComboBox *schemaPopUp() const { return m_schemaPopUp; }
    QListView *tableList() const { return m_tableList; }
    QTableView *previewTable() const { return m_previewTable; }
    ChartPreviewTableModel *previewModel() const { return m_previewModel; }
    QPushButton *useTableButton() const { return m_useTableButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QString previewTitle() const;
    QString emptyPreviewText() const;
    bool showsEmptyPreview() const;
    bool showsSpinner() const;
    std::optional<QString> selectedTableName() const { return m_selectedTableName; }

    void selectTable(const QString &name);
    void useTable();
    void cancel();

private:
    void reloadTableList();
    void refreshPreview();
    void scheduleTableList();
    void schedulePreview();

    QPointer<ChartBlockViewModel> m_viewModel;
    QComboBox *m_schemaPopUp = nullptr;
    QListView *m_tableList;
    QStandardItemModel *m_tableModel;
    QTableView *m_previewTable;
    ChartPreviewTableModel *m_previewModel;
    ChartEditorLabel *m_previewHeaderLabel;
    ChartEditorLabel *m_emptyPreviewLabel;
    SpinnerIndicator *m_previewSpinner;
    QPushButton *m_useTableButton;
    QPushButton *m_cancelButton;
    std::optional<QString> m_selectedTableName;
    CoalescedCall m_tableListReload{[this] { reloadTableList(); }};
    CoalescedCall m_previewRefresh{[this] { refreshPreview(); }};
};
