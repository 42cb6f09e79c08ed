#pragma once

#include <QHeaderView>

// The schema grids' header: only the title over the plain header background, in the 12-point
// secondary-label font, inset 8 points, truncated at the tail, aligned as the model says.
class SchemaTableHeaderCellView : public QHeaderView {
    Q_OBJECT
public:
    explicit SchemaTableHeaderCellView(QWidget *parent = nullptr);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};
