#pragma once

#include <QStyledItemDelegate>

class DataGridController;

// Paints every cell of a grid: the row's stripe, selection tint and current-cell outline, then the
// drawn value cell or the enumeration pop-up. No widget per cell.
class TableCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TableCellDelegate(DataGridController *coordinator, QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    DataGridController *m_coordinator;
};
