#pragma once

#include <QAbstractTableModel>

class DataGridController;

// The grid's rows as a table model: the coordinator's totalCount rows plus its padding rows,
// which cannot be selected. Cells are painted by the grid's delegate; the display role gives the
// preview text for readers such as tests, and the accessible text role what a screen reader says:
// the drawn text, or for a placeholder its spoken words, so that a NULL never sounds like "(NULL)".
class QueryResultTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryResultTableModel(DataGridController *coordinator);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QString spokenText(int row, int column) const;

    friend class DataGridController;
    DataGridController *m_coordinator;
};
