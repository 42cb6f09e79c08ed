#pragma once

#include "model/QueryResult.h"
#include "model/SchemaTypes.h"

#include "model/DatabaseTab.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QSet>
#include <QTableView>

#include <functional>
#include <optional>

class DatabaseTab;

// The rows of a query result as a table model.
class QueryResultTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setResult(const std::optional<QueryResult> &result);
    const std::optional<QueryResult> &result() const { return m_result; }
    void setHighlights(const QSet<QString> &fields, const QSet<int> &rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::optional<QueryResult> m_result;
    QSet<QString> m_highlightedFields;
    QSet<int> m_highlightedRows;
};

// The data grid of a table tab: a table view over the tab's rows. Cell editing, drawn cells,
// copy formats and the grid notifications come with the grid's own work.
class TableCoordinator : public QObject {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString &, bool)> onSort;
        std::function<void(int)> onDeleteNewRow;
        std::function<void()> onRefresh;
        std::function<void(const QString &, const QString &, const QString &)> onForeignKeyNavigation;
        std::function<void(const std::optional<QueryRowMap> &)> onRowSelected;
        std::function<void(int)> onUndoRowInsert;
    };

    TableCoordinator(const std::optional<QueryResult> &result, const std::optional<DatabaseSchemaResult> &schema,
                     const QString &tableName, const QString &cacheNamespace, Callbacks callbacks,
                     DatabaseTab *currentTab, QObject *parent = nullptr);
    ~TableCoordinator() override;

    void setupScrollView();
    void setupTableView();
    QWidget *containerView() const { return m_container; }
    QTableView *tableView() const { return m_tableView; }
    QueryResultTableModel *model() const { return m_model; }

    void updateData(const std::optional<QueryResult> &result, const std::optional<DatabaseSchemaResult> &schema);
    void updateHighlights(const QSet<QString> &fields, const QSet<int> &rows);

    bool needsToSelectLastRow = false;
    QPointer<DatabaseTab> currentTab;
    const Callbacks &callbacks() const { return m_callbacks; }

private:
    QString m_tableName;
    QString m_cacheNamespace;
    Callbacks m_callbacks;
    QPointer<QWidget> m_container;
    QTableView *m_tableView = nullptr;
    QueryResultTableModel *m_model = nullptr;
    std::optional<DatabaseSchemaResult> m_schema;
    QSet<QString> m_highlightedFields;
    QSet<int> m_highlightedRows;
};
