#pragma once

#include <QStyledItemDelegate>

// The read-only cells of the schema grids ("#", Constraints): the monospaced 11-point text or its
// placeholder, the cell borders, the green of a pending new index's "#" and the 30% red mark of a
// pending drop (which wins over the green).
class SchemaDeletableCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *, const QStyleOptionViewItem &, const QModelIndex &) const override { return nullptr; }
};
