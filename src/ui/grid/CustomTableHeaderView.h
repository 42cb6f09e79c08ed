#pragma once

#include <QHeaderView>
#include <QList>
#include <QString>

#include <optional>

// What one column's header shows besides its title: the data type (its icon), the icon's
// tooltip, the foreign-key flag and the sort state.
struct CustomTableHeaderCell {
    QString title;
    std::optional<QString> dataType;
    std::optional<QString> iconTooltip;
    bool isForeignKey = false;
    bool isSorted = false;
    bool isAscending = true;
};

// The grid's 32-point header: flat sections with a type or link icon, the title and a sort
// chevron; the icon's tooltip shows while the pointer rests on it.
class CustomTableHeaderView : public QHeaderView {
    Q_OBJECT
public:
    static constexpr int headerHeight = 32;

    explicit CustomTableHeaderView(QWidget *parent = nullptr);

    // By logical column index; the coordinator keeps them in step with the columns.
    QList<CustomTableHeaderCell> cells;
    int currentHoveredColumn() const { return m_currentHoveredColumn; }
    // The tooltip text for a point in the header, when the point is on a column's icon.
    std::optional<QString> tooltipAt(const QPoint &point, int *column = nullptr) const;
    // The width a section needs to show its symbol and whole title, with room for the sort chevron.
    static int widthToFit(const CustomTableHeaderCell &cell);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    QSize sizeHint() const override;

private:
    void updateHover(const QPoint &point);
    int m_currentHoveredColumn = -1;
};
