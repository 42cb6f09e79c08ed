#pragma once

#include "ui/sidebar/TablesOutlineRow.h"

#include <QAbstractItemModel>
#include <QHash>

// The tables outline as an item model: the table rows, then (when there are functions) the
// "Functions" group with one row per function. A table's children are its columns, or one status
// row, by its column-loading state; they are built when asked for.
class TablesOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1, ExpandableRole, RowKindRole };

    explicit TablesOutlineModel(QObject *parent = nullptr);

    const QList<Row> &tables() const { return m_tables; }
    const QList<Row> &functions() const { return m_functions; }
    // Replaces both lists and resets the model.
    void setRows(QList<Row> tables, QList<Row> functions);
    // Collections of a document store never expand.
    void setDocumentStore(bool documentStore) { m_documentStore = documentStore; }

    const QHash<QString, SchemaLoadState> &schemaLoadStates() const { return m_schemaLoadStates; }
    bool hasSchemaLoadState(const QString &key) const { return m_schemaLoadStates.contains(key); }
    // Stores the state and rebuilds the children of the table rows with that key.
    void setSchemaLoadState(const QString &key, const SchemaLoadState &state);
    void clearSchemaLoadStates();

    bool canExpandTable(const Row &row) const;
    Row rowAt(const QModelIndex &index) const;
    // The kind alone, without building the row (row heights ask for it for every row).
    Row::Kind kindAt(const QModelIndex &index) const;
    // The index showing the row, or an invalid one (a function while the group is absent...).
    QModelIndex indexOf(const Row &row) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // "key.fill" for a primary key, "link" for a foreign key, else the type's symbol.
    static QString columnSymbolName(const DatabaseSchemaInfo &column);

private:
    bool isTopLevel(const QModelIndex &index) const { return index.isValid() && index.internalId() == 0; }
    Row topLevelRow(int row) const;
    Row childRow(const Row &parent, int row) const;
    int childCount(const Row &parent) const;

    QList<Row> m_tables;
    QList<Row> m_functions;
    QHash<QString, SchemaLoadState> m_schemaLoadStates;
    bool m_documentStore = false;
};
