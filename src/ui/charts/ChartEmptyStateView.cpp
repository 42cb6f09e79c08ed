/*
 * Paints a pair of empty axes from two optional column names and two distances. The static
 * geometry functions turn a size into the plot rectangle and grid lines, and paintEvent strokes
 * the grid, the axes and then the labels, so that later parts lie over earlier ones. Nothing is
 * cached: each paint works from the current size. The column names are set in the constructor
 * alone, so other columns need a new view.
 */
#include "ui/charts/ChartEmptyStateView.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

QFont caption2(bool medium)
{
    QFont font;
    font.setPixelSize(11);
    if (medium)
        font.setWeight(QFont::Medium);
    return font;
}

} // namespace

ChartEmptyStateView::ChartEmptyStateView(std::optional<QString> xAxisColumn, std::optional<QString> yAxisColumn,
                                         qreal axisInset, qreal gridSpacing, QWidget *parent)
    : QWidget(parent), m_xAxisColumn(std::move(xAxisColumn)), m_yAxisColumn(std::move(yAxisColumn)),
      m_axisInset(axisInset), m_gridSpacing(gridSpacing)
{
}

QRectF ChartEmptyStateView::plotRect(QSizeF size, qreal axisInset)
{
    // The inset is kept free on the left and at the bottom, 12 pixels at the top and right. A 400
    // by 300 widget with an inset of 52 gives a plot from (52, 12) to (388, 248).
    return QRectF(QPointF(axisInset, 12), QPointF(size.width() - 12, size.height() - axisInset));
}

QList<QLineF> ChartEmptyStateView::gridLines(QSizeF size, qreal axisInset, qreal gridSpacing)
{
    const QRectF plot = plotRect(size, axisInset);
    QList<QLineF> lines;
    // A step of zero or less would never bring the loops below to their far edge.
    if (gridSpacing <= 0)
        return lines;
    // Starts one step in, as the axis itself lies on the left edge. From 52 to 388 in steps of 28
    // this gives 80 to 360; 388 is left out.
    for (qreal x = plot.left() + gridSpacing; x < plot.right(); x += gridSpacing)
        lines.append(QLineF(x, plot.top(), x, plot.bottom()));
    // Counts up from the bottom axis, so an uneven remainder falls at the top: from 248 the lines
    // run from 220 to 24, leaving 12 pixels below the plot's top.
    for (qreal y = plot.bottom() - gridSpacing; y > plot.top(); y -= gridSpacing)
        lines.append(QLineF(plot.left(), y, plot.right(), y));
    return lines;
}

QPointF ChartEmptyStateView::yLabelCentre() const
{
    return QPointF(m_axisInset / 2, height() / 2.0);
}

QPointF ChartEmptyStateView::xLabelCentre() const
{
    // The midpoint of the plot, not of the widget: (52 + 400 - 12) / 2 = 220. The height is 2
    // pixels below the middle of the bottom margin.
    return QPointF((m_axisInset + width() - 12) / 2, height() - m_axisInset / 2 + 2);
}

QString ChartEmptyStateView::xLabelText() const
{
    return m_xAxisColumn.value_or(tr("No X-axis"));
}

QString ChartEmptyStateView::yLabelText() const
{
    return m_yAxisColumn.value_or(tr("No Y-axis"));
}

void ChartEmptyStateView::paintEvent(QPaintEvent *)
{
    const bool dark = AppearanceService::isDarkFor(this);
    const QColor secondary = SystemColors::color(SystemColor::secondaryLabel, dark);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QPainterPath grid;
    for (const QLineF &line : gridLines(size(), m_axisInset, m_gridSpacing)) {
        grid.moveTo(line.p1());
        grid.lineTo(line.p2());
    }
    painter.strokePath(grid, QPen(SystemColors::withOpacity(secondary, 0.08), 0.5));

    const QRectF plot = plotRect(size(), m_axisInset);
    const QColor axisColour = SystemColors::withOpacity(secondary, 0.3);
    QPen dashed(axisColour, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setDashPattern({6, 4});
    QPen solid(axisColour, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    // Both axes are drawn from this corner outwards, so each dash pattern starts here with a full
    // dash.
    const QPointF origin(plot.left(), plot.bottom());
    painter.setPen(dashed);
    painter.drawLine(origin, QPointF(plot.left(), plot.top()));
    painter.drawLine(origin, QPointF(plot.right(), plot.bottom()));
    // The arrow strokes are about 9 pixels long, and a pattern of 6 on and 4 off would break them
    // up.
    painter.setPen(solid);
    painter.drawPolyline(QPolygonF{QPointF(plot.left() - 5, plot.top() + 8), QPointF(plot.left(), plot.top()),
                                   QPointF(plot.left() + 5, plot.top() + 8)});
    painter.drawPolyline(QPolygonF{QPointF(plot.right() - 8, plot.bottom() - 5), QPointF(plot.right(), plot.bottom()),
                                   QPointF(plot.right() - 8, plot.bottom() + 5)});

    // The Y label gets no caption. The X label has one beside a chosen column, while its
    // placeholder already names the axis.
    paintLabel(painter, yLabelText(), m_yAxisColumn.has_value(), yLabelCentre(), true, QString());
    paintLabel(painter, xLabelText(), m_xAxisColumn.has_value(), xLabelCentre(), false,
               m_xAxisColumn ? tr("X-axis") : QString());
}

void ChartEmptyStateView::paintLabel(QPainter &painter, const QString &text, bool isColumn, QPointF centre,
                                     bool upwards, const QString &caption) const
{
    const bool dark = AppearanceService::isDarkFor(this);
    // The same font must be used for measuring here and for drawing below, or the pill would not
    // fit its text.
    const QFont font = caption2(isColumn);
    const QFontMetricsF metrics(font);
    const QSizeF pill(metrics.horizontalAdvance(text) + 16, metrics.height() + 8);
    const QFontMetricsF captionMetrics(caption2(false));
    // The caption's share includes a gap of 6. With a caption of 34 and a text of 60, the shares
    // are 40 and 76, 116 in all: the caption runs from -58 to -24 and the pill from -18 to 58.
    const qreal captionWidth = caption.isEmpty() ? 0 : captionMetrics.horizontalAdvance(caption) + 6;
    const qreal total = captionWidth + pill.width();

    painter.save();
    // Moving the origin before rotating makes the label turn about its own centre; all the
    // rectangles below are laid out around (0, 0).
    painter.translate(centre);
    if (upwards)
        painter.rotate(-90);
    if (!caption.isEmpty()) {
        painter.setFont(caption2(false));
        painter.setPen(SystemColors::color(SystemColor::tertiaryLabel, dark));
        painter.drawText(QRectF(-total / 2, -pill.height() / 2, captionWidth - 6, pill.height()), Qt::AlignCenter, caption);
    }
    const QRectF box(-total / 2 + captionWidth, -pill.height() / 2, pill.width(), pill.height());
    if (isColumn) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::color(SystemColor::secondarySystemFill, dark));
        painter.drawRoundedRect(box, 4, 4);
        painter.setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
    } else {
        QPen border(SystemColors::color(SystemColor::quaternaryLabel, dark), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        border.setDashPattern({4, 3});
        painter.setPen(border);
        painter.setBrush(Qt::NoBrush);
        // Half a pixel inwards keeps the 1 pixel border inside the box, so the placeholder has the
        // same outer size as a filled pill.
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.setPen(SystemColors::color(SystemColor::tertiaryLabel, dark));
    }
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}
