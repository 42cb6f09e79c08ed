#pragma once

#include <QRectF>
#include <QStyledItemDelegate>

class WorkspaceListModel;

// Where the workspace list's columns sit in a row (and in the header above the rows): the name
// block takes what the fixed "Kind" (100), "Last Opened" (120) and "Created" (120) columns leave.
struct WorkspaceColumns {
    static constexpr int kindWidth = 100;
    static constexpr int dateWidth = 120;
    static constexpr int spacing = 8;
    // Row padding: the highlight reaches this far beyond the texts on both sides.
    static constexpr int inset = 10;

    qreal nameLeft, kindLeft, lastOpenedLeft, createdLeft;
    // For content that starts at left and ends at right (the texts' own edges).
    static WorkspaceColumns layout(qreal left, qreal right);
};

// Paints one workspace row: icon, title with its tag, second line, the three columns, and the
// rounded highlight under the pointer or on the keyboard's current row.
class WorkspaceRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Height of a row with the 6-point gap to the next one.
    static constexpr int rowHeight = 54;
    static constexpr int rowGap = 6;

    explicit WorkspaceRowDelegate(const WorkspaceListModel *model, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const WorkspaceListModel *m_model;
};
