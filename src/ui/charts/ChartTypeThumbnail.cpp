/*
 * Paints a small schematic chart for a given chart type, in translucent shades of the
 * application's accent colour. drawChartTypeThumbnail turns the painter so that y grows upwards,
 * mixes the shades and hands a Sketch to draw, whose switch places the shapes of one type. The two
 * widgets at the end hold just a chart type and call that same routine from their paint events,
 * one in the compact form and one in the full form. Nothing is cached: the appearance is looked up
 * at every paint.
 */
#include "ui/charts/ChartTypeThumbnail.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <numbers>

namespace {

// The accent colour at several strengths: strong for outlines and dots, light and mid for fills,
// and accent itself for sketches that set an alpha of their own. It is filled from a braced list,
// so the order of the members matters.
struct Shades {
    QColor strong;
    QColor light;
    QColor mid;
    QColor accent;
};

// Couples the painter with the size and the shades. It keeps a reference to the painter, which has
// to outlive it, and its helpers change pen and brush without putting them back; the save and
// restore in drawChartTypeThumbnail take care of that.
class Sketch {
public:
    Sketch(QPainter &painter, QSizeF size, Shades shades) : m_painter(painter), m_w(size.width()), m_h(size.height()), m_shades(shades) { }

    // Turns fractions into painter units: in a 60 x 32 sketch at(0.5, 0.25) is (30, 8), which lies
    // 8 above the bottom edge.
    QPointF at(double x, double y) const { return {x * m_w, y * m_h}; }
    double w() const { return m_w; }
    double h() const { return m_h; }
    const Shades &shades() const { return m_shades; }

    // Takes units, not fractions, as segment does. With y flipped, the first corner of the
    // rectangle is the lower left one as seen, so a y of 0 stands on the bottom edge.
    void roundedBar(const QRectF &rect)
    {
        QPainterPath path;
        path.addRoundedRect(rect, 1.5, 1.5);
        m_painter.fillPath(path, m_shades.light);
        m_painter.strokePath(path, QPen(m_shades.strong, 1));
    }
    void segment(const QRectF &rect, const QColor &fill) { segment(rect, fill, m_shades.strong); }
    void segment(const QRectF &rect, const QColor &fill, const QColor &outline)
    {
        m_painter.fillRect(rect, fill);
        m_painter.setPen(QPen(outline, 0.5));
        // Without this drawRect would also fill with whatever brush was set last, on top of the
        // translucent fill.
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawRect(rect);
    }
    void dot(QPointF centre, double diameter)
    {
        // A pen would add its own width to the diameter. drawEllipse takes radii, hence the
        // halving below.
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(m_shades.strong);
        m_painter.drawEllipse(centre, diameter / 2, diameter / 2);
    }
    // Returns an open path in painter units; a caller that fills it closes it first. The first
    // point must be a moveTo, since a lineTo on an empty path would start at (0, 0).
    QPainterPath polyline(std::initializer_list<std::pair<double, double>> points) const
    {
        QPainterPath path;
        bool first = true;
        for (const auto &[x, y] : points) {
            if (first)
                path.moveTo(at(x, y));
            else
                path.lineTo(at(x, y));
            first = false;
        }
        return path;
    }
    void stroke(const QPainterPath &path, double width)
    {
        QPen pen(m_shades.strong, width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        m_painter.strokePath(path, pen);
    }
    void fill(const QPainterPath &path, const QColor &colour) { m_painter.fillPath(path, colour); }

private:
    QPainter &m_painter;
    double m_w;
    double m_h;
    Shades m_shades;
};

// Bars standing on the bottom edge at left edges i * (width + gap).
void columns(Sketch &sketch, double gap, int count, const std::initializer_list<double> &heights)
{
    // gap is a fraction of the whole width, and the gaps are taken off before dividing: five
    // columns with a gap of 0.06 in a width of 60 are (60 - 4 * 3.6) / 5 = 9.12 wide, and the last
    // ends at 4 * 12.72 + 9.12 = 60. count has to match the length of the list, because the loop
    // follows the list and the width follows count.
    const double width = (sketch.w() - (count - 1) * gap * sketch.w()) / count;
    int i = 0;
    for (double height : heights) {
        sketch.roundedBar(QRectF(i * (width + gap * sketch.w()), 0, width, height * sketch.h()));
        ++i;
    }
}

// Columns of two segments: mid shade up to the split, light shade up to the top.
void stackedColumns(Sketch &sketch, double gap, int count, const std::initializer_list<std::pair<double, double>> &splitsAndTops)
{
    const double width = (sketch.w() - (count - 1) * gap * sketch.w()) / count;
    int i = 0;
    for (const auto &[split, top] : splitsAndTops) {
        const double x = i * (width + gap * sketch.w());
        sketch.segment(QRectF(x, 0, width, split * sketch.h()), sketch.shades().mid);
        // Tops are measured from the bottom edge, not from the split: {0.30, 0.65} at a height of
        // 32 gives 9.6 of mid shade and 11.2 of light. The split must not exceed the top, or the
        // height turns negative.
        sketch.segment(QRectF(x, split * sketch.h(), width, (top - split) * sketch.h()), sketch.shades().light);
        ++i;
    }
}

// Horizontal bars of two segments from the left edge, counted from the top.
void stackedBars(Sketch &sketch, const std::initializer_list<std::pair<double, double>> &splitsAndEnds)
{
    const double gap = 0.1 * sketch.h();
    // Laid out for exactly three bars; a fourth would land below the bottom edge.
    const double height = (sketch.h() - 2 * gap) / 3;
    int i = 0;
    for (const auto &[split, end] : splitsAndEnds) {
        // The first bar goes to the top and the next ones below it: at a height of 32 the bars are
        // 8.53 high and start at 23.47, 11.73 and 0.
        const double bottom = sketch.h() - height - i * (height + gap);
        sketch.segment(QRectF(0, bottom, split * sketch.w(), height), sketch.shades().mid);
        sketch.segment(QRectF(split * sketch.w(), bottom, (end - split) * sketch.w(), height), sketch.shades().light);
        ++i;
    }
}

// There is no default: a type without a case draws nothing, and compilers that check switches over
// enums can point it out. compact matters to the line alone and dark to the pie alone.
void draw(Sketch &sketch, ChartType type, bool compact, bool dark)
{
    const double w = sketch.w();
    const double h = sketch.h();
    switch (type) {
    case ChartType::groupedColumn:
        columns(sketch, 0.06, 5, {0.40, 0.70, 0.85, 0.55, 0.72});
        break;
    case ChartType::stackedColumn:
        stackedColumns(sketch, 0.08, 4, {{0.30, 0.65}, {0.40, 0.85}, {0.25, 0.55}, {0.35, 0.75}});
        break;
    case ChartType::hundredPercentStackedColumn:
        stackedColumns(sketch, 0.06, 5, {{0.40, 1}, {0.55, 1}, {0.35, 1}, {0.60, 1}, {0.45, 1}});
        break;
    case ChartType::groupedBar: {
        const double gap = 0.08 * h;
        // Four bars leave three gaps: at a height of 32 the gap is 2.56 and a bar (32 - 7.68) / 4
        // = 6.08.
        const double height = (h - 3 * gap) / 4;
        int i = 0;
        for (double length : {0.60, 0.85, 0.45, 0.72}) {
            sketch.roundedBar(QRectF(0, h - height - i * (height + gap), length * w, height));
            ++i;
        }
        break;
    }
    case ChartType::stackedBar:
        stackedBars(sketch, {{0.35, 0.70}, {0.45, 0.85}, {0.30, 0.60}});
        break;
    case ChartType::hundredPercentStackedBar:
        stackedBars(sketch, {{0.45, 1}, {0.60, 1}, {0.35, 1}});
        break;
    case ChartType::line: {
        sketch.stroke(sketch.polyline({{0, 0.25}, {0.15, 0.50}, {0.35, 0.35}, {0.55, 0.70}, {0.75, 0.55}, {1, 0.80}}),
                      compact ? 1.5 : 2);
        // The dots repeat the points of the line above, so the two lists have to be changed
        // together. Their diameter does not scale with the size: 4 would be a third of a 12 high
        // icon.
        if (!compact)
            for (const auto &[x, y] : {std::pair{0.0, 0.25}, {0.15, 0.50}, {0.35, 0.35}, {0.55, 0.70}, {0.75, 0.55}, {1.0, 0.80}})
                sketch.dot(sketch.at(x, y), 4);
        break;
    }
    case ChartType::stackedArea: {
        // Goes up from the bottom left corner, along the curve and down to the bottom right, so
        // that closing it adds the base.
        QPainterPath area = sketch.polyline({{0, 0}, {0, 0.20}, {0.2, 0.50}, {0.4, 0.35}, {0.6, 0.70}, {0.8, 0.55}, {1, 0.75}, {1, 0}});
        area.closeSubpath();
        sketch.fill(area, sketch.shades().light);
        // The curve again without the two bottom corners, so the sides and the base get no
        // outline.
        sketch.stroke(sketch.polyline({{0, 0.20}, {0.2, 0.50}, {0.4, 0.35}, {0.6, 0.70}, {0.8, 0.55}, {1, 0.75}}), 1.5);
        break;
    }
    case ChartType::hundredPercentStackedArea: {
        // The band between two curves: the lower one from left to right, then the upper one from
        // right to left. With both in the same direction the outline would cross itself.
        QPainterPath upper = sketch.polyline({{0, 0.45}, {0.25, 0.40}, {0.5, 0.55}, {0.75, 0.50}, {1, 0.60},
                                              {1, 0.95}, {0.75, 0.80}, {0.5, 0.90}, {0.25, 0.75}, {0, 0.85}});
        upper.closeSubpath();
        sketch.fill(upper, sketch.shades().light);
        // Shares its upper edge with the band's lower one, so the two translucent fills meet
        // without overlapping. The lines are stroked after both fills to stay on top.
        QPainterPath lower = sketch.polyline({{0, 0}, {0, 0.45}, {0.25, 0.40}, {0.5, 0.55}, {0.75, 0.50}, {1, 0.60}, {1, 0}});
        lower.closeSubpath();
        sketch.fill(lower, sketch.shades().mid);
        sketch.stroke(sketch.polyline({{0, 0.45}, {0.25, 0.40}, {0.5, 0.55}, {0.75, 0.50}, {1, 0.60}}), 1);
        sketch.stroke(sketch.polyline({{0, 0.85}, {0.25, 0.75}, {0.5, 0.90}, {0.75, 0.80}, {1, 0.95}}), 1);
        break;
    }
    case ChartType::histogram: {
        int i = 0;
        for (double height : {0.15, 0.30, 0.55, 0.85, 0.65, 0.35, 0.15}) {
            // The 7 is the number of heights in the list; the bars touch, as there is no gap
            // between them.
            sketch.segment(QRectF(i * w / 7, 0, w / 7, height * h), sketch.shades().light);
            ++i;
        }
        break;
    }
    case ChartType::scatter: {
        const std::pair<double, double> points[] = {{0.10, 0.20}, {0.20, 0.35}, {0.25, 0.15}, {0.35, 0.50},
                                                    {0.40, 0.40}, {0.50, 0.55}, {0.55, 0.70}, {0.60, 0.45},
                                                    {0.70, 0.65}, {0.75, 0.80}, {0.85, 0.60}, {0.90, 0.75}};
        for (const auto &[x, y] : points)
            sketch.dot(sketch.at(x, y), 5);
        break;
    }
    case ChartType::pie: {
        const QPointF centre = sketch.at(0.5, 0.5);
        // Taking 1 off keeps the outline inside: 60 x 32 gives a radius of 15 and 14 x 12 gives 5.
        const double radius = std::min(w, h) / 2 - 1;
        const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        QColor faint = sketch.shades().accent;
        faint.setAlphaF(dark ? 0.15 : 0.1);
        double start = 0;
        // The fractions add up to 1, and start is the share already drawn: the slices begin at 0,
        // 0.40 and 0.65 of the circle, which are 0, 144 and 234 degrees.
        for (const auto &[fraction, fill] : {std::pair{0.40, sketch.shades().mid}, {0.25, sketch.shades().light}, {0.35, faint}}) {
            // Starting at the centre makes arcTo draw the first radius on its way to the arc;
            // closeSubpath adds the second.
            QPainterPath slice(centre);
            // With y flipped Qt's angles turn clockwise, so negative ones run counter-clockwise as seen.
            slice.arcTo(box, -start * 360, -fraction * 360);
            slice.closeSubpath();
            sketch.fill(slice, fill);
            sketch.stroke(slice, 0.5);
            start += fraction;
        }
        break;
    }
    case ChartType::pivotTable: {
        // Rows count from the bottom, so row 2 is the header. The grid has its own outline colour,
        // fainter than the strong shade.
        QColor grid = sketch.shades().accent;
        grid.setAlphaF(0.4);
        // The header row on top and the row labels on the left are tinted; the rest shows through.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 4; ++column)
                sketch.segment(QRectF(column * w / 4, row * h / 3, w / 4, h / 3),
                               row == 2 || column == 0 ? sketch.shades().light : QColor(Qt::transparent), grid);
        break;
    }
    }
}

} // namespace

void drawChartTypeThumbnail(QPainter &painter, ChartType type, QSizeF size, bool compact, bool dark)
{
    const QColor accent = SystemColors::color(NamedTint::appAccent, dark);
    const auto shade = [&](double darkAlpha, double lightAlpha) {
        QColor colour = accent;
        colour.setAlphaF(dark ? darkAlpha : lightAlpha);
        return colour;
    };
    // Keeps the flip, the pen and the brush from leaking into whatever the caller paints next.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // y-up: the sketches are placed from the bottom-left corner.
    painter.translate(0, size.height());
    // Has to follow the translation: a point at y then lands at height - y, inside the area. The
    // other way round the sketch would end up above the painter's origin.
    painter.scale(1, -1);
    Sketch sketch(painter, size, {shade(0.7, 0.55), shade(0.35, 0.2), shade(0.5, 0.35), accent});
    draw(sketch, type, compact, dark);
    painter.restore();
}

ChartTypeMiniIcon::ChartTypeMiniIcon(ChartType type, QWidget *parent) : QWidget(parent), m_chartType(type)
{
    setFixedSize(14, 12);
    // Clicks and hovering go to the widget underneath, as if the icon were not there.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChartTypeMiniIcon::setChartType(ChartType type)
{
    m_chartType = type;
    update();
}

void ChartTypeMiniIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawChartTypeThumbnail(painter, m_chartType, size(), true, AppearanceService::isDarkFor(this));
}

// Unlike the mini icon it has no setter, so the type stays the one given here.
ChartTypeTileDrawingView::ChartTypeTileDrawingView(ChartType type, QWidget *parent) : QWidget(parent), m_chartType(type)
{
    setFixedSize(60, 32);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChartTypeTileDrawingView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawChartTypeThumbnail(painter, m_chartType, size(), false, AppearanceService::isDarkFor(this));
}
