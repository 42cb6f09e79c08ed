#pragma once

#include <QLineF>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <optional>

class QLabel;

// A drawn pair of empty axes with the chosen axis columns, shown before a chart has data: a faint
// grid, dashed axes with arrow heads, the Y column reading upwards on the left and the X column
// below, or a dashed placeholder where no column is chosen.
class ChartEmptyStateView : public QWidget {
    Q_OBJECT
public:
    ChartEmptyStateView(std::optional<QString> xAxisColumn, std::optional<QString> yAxisColumn, qreal axisInset = 52,
                        qreal gridSpacing = 28, QWidget *parent = nullptr);

    // The plot rectangle and its grid lines for a size.
    static QRectF plotRect(QSizeF size, qreal axisInset);
    static QList<QLineF> gridLines(QSizeF size, qreal axisInset, qreal gridSpacing);
    // Where the two labels are centred.
    QPointF yLabelCentre() const;
    QPointF xLabelCentre() const;
    QString xLabelText() const;
    QString yLabelText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // A pill holding the column, or the dashed placeholder without one.
    void paintLabel(QPainter &painter, const QString &text, bool isColumn, QPointF centre, bool upwards,
                    const QString &caption) const;

    std::optional<QString> m_xAxisColumn;
    std::optional<QString> m_yAxisColumn;
    qreal m_axisInset;
    qreal m_gridSpacing;
};
