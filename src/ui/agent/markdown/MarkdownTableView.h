#pragma once

// A pipe table of an answer: a framed grid of equal columns, the header row in semibold under
// which a thin line runs, each cell one line of literal text cut with an ellipsis.

#include <QList>
#include <QStringList>
#include <QWidget>

class MarkdownTableView : public QWidget
{
    Q_OBJECT
public:
    MarkdownTableView(const QStringList &headers, const QList<QStringList> &rows, QWidget *parent = nullptr);

    // The whole grid again, for a table that grew while streaming.
    void update(const QStringList &headers, const QList<QStringList> &rows);
    using QWidget::update;

    const QStringList &headers() const { return m_headers; }
    // Every row brought to the header's length: short rows padded with empty cells, long ones cut.
    const QList<QStringList> &rows() const { return m_rows; }
    // One line of the cell font plus 4 above and below.
    int rowHeight() const;
    QRect cellRect(int row, int column) const; // row -1 is the header
    // The cell's text as it fits its column.
    QString shownText(int row, int column) const;

    static QFont cellFont(bool header);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList m_headers;
    QList<QStringList> m_rows;
};
