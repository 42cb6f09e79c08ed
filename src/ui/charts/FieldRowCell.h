#pragma once

#include <QCursor>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>

struct DatabaseSchemaInfo;

// The symbol of a column's kind in the chart editor's column list.
QString chartColumnTypeSymbol(const DatabaseSchemaInfo &column);

// One row of the chart editor's column list, painted: the kind's symbol, the column's name and
// its type in lower case, over a rounded hover plate. The model gives the name as display
// text, the symbol under symbolRole and the type under typeRole.
class FieldRowCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int symbolRole = Qt::UserRole + 1;
    static constexpr int typeRole = Qt::UserRole + 2;
    static constexpr int rowHeight = 30;

    explicit FieldRowCell(QObject *parent = nullptr) : QStyledItemDelegate(parent) { }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The column list: rows of FieldRowCell whose hover plate follows the pointer also while the
// list scrolls under a resting pointer or is filled again.
class ChartColumnListView : public QListView {
    Q_OBJECT
public:
    explicit ChartColumnListView(QWidget *parent = nullptr);

    void setModel(QAbstractItemModel *model) override;
    int hoveredRow() const { return m_hoveredRow; }
    // Finds the row under the pointer again; the scroll bar and the model call it.
    void syncHoverWithPointer();
    // Where the pointer is, in global coordinates; the system cursor unless a test says.
    void setPointerPosition(std::function<QPoint()> position) { m_pointerPosition = std::move(position); }

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHoveredRow(int row);

    int m_hoveredRow = -1;
    std::function<QPoint()> m_pointerPosition = [] { return QCursor::pos(); };
};
