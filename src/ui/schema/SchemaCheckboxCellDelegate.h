#pragma once

#include <QStyledItemDelegate>

class SchemaModificationTracker;

// The Nullable cell of the columns grid and the Unique cell of the indexes grid: a drawn
// RoundedCheckboxButton (Checked role) centred in the cell; a click anywhere in the cell, or
// Space, writes the flipped value back at once.
class SchemaCheckboxCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SchemaCheckboxCellDelegate(SchemaModificationTracker *tracker, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

// The twins differ only in the record behind the model's cell.
using IndexCheckboxCellDelegate = SchemaCheckboxCellDelegate;
