/*
 * Draws many equal dots by copying small pictures of one dot. draw rounds a centre to the nearest
 * step, splits that into a whole pixel and the steps past it, and asks stamp for the matching
 * picture, which is rendered on first use and then kept.
 */
#include "ui/charts/qtcharts/ChartDotStamps.h"

#include <QPainter>

#include <cmath>

namespace {

// The stamp's margin around the dot, so its antialiased rim and offset stay inside.
int stampMargin(qreal radius)
{
    return int(std::ceil(radius)) + 1;
}

} // namespace

const QImage &ChartDotStamps::stamp(int stepX, int stepY)
{
    // The pictures lie row by row, so both steps must be from 0 to 7.
    QImage &image = m_stamps[size_t(stepY * steps + stepX)];
    if (image.isNull()) {
        const int margin = stampMargin(m_radius);
        image = QImage(2 * margin + 1, 2 * margin + 1, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(QPointF(margin + qreal(stepX) / steps, margin + qreal(stepY) / steps), m_radius, m_radius);
    }
    return image;
}

bool ChartDotStamps::movesByWholePixels(const QTransform &device)
{
    return device.type() <= QTransform::TxTranslate && device.dx() == std::round(device.dx())
        && device.dy() == std::round(device.dy());
}

void ChartDotStamps::draw(QPainter *painter, const QPointF &centre)
{
    if (!movesByWholePixels(painter->deviceTransform())) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_colour);
        painter->drawEllipse(centre, m_radius, m_radius);
        return;
    }
    // The nearest offset, as a whole pixel and the steps past it.
    const auto inSteps = [](qreal at) { return qint64(std::floor(at * steps + 0.5)); };
    // A centre at 10.3 is 82 steps: pixel 10 and step 2, so it is drawn at 10.25.
    const qint64 x = inSteps(centre.x()), y = inSteps(centre.y());
    // Rounds down for negative positions too, where plain division would round towards zero and
    // leave a negative step: -3 steps are pixel -1 and step 5.
    const auto pixel = [](qint64 at) { return qreal(at >= 0 ? at / steps : -((-at + steps - 1) / steps)); };
    const int margin = stampMargin(m_radius);
    const qreal left = pixel(x), top = pixel(y);
    painter->drawImage(QPointF(left - margin, top - margin),
                       stamp(int(x - qint64(left) * steps), int(y - qint64(top) * steps)));
}
