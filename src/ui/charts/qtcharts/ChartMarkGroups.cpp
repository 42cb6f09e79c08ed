/*
 * Splits the series into runs of neighbours, paints the runs at once, then lays the pictures over
 * the first run in series order. The calling thread paints the first run straight on the painter
 * while pool threads fill the pictures, so the callback runs on several threads together and may
 * change only what belongs to its own series.
 */
#include "ui/charts/qtcharts/ChartMarkGroups.h"

#include "ui/charts/qtcharts/ChartDotStamps.h"

#include <QImage>
#include <QPainter>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

constexpr std::size_t mostGroups = 4;

} // namespace

void ChartMarkGroups::paint(QPainter *painter, const QRectF &clip, std::size_t seriesCount, std::size_t marks,
                            std::size_t marksPerGroup, const PaintSeries &paintSeries)
{
    painter->setClipRect(clip);
    const QTransform device = painter->deviceTransform();
    // With 1000 marks and 256 per group this gives at most 3 groups. No series at all still gives
    // one group; marksPerGroup must not be 0.
    const std::size_t groups = ChartDotStamps::movesByWholePixels(device)
        ? std::max<std::size_t>(1, std::min({marks / marksPerGroup, seriesCount, mostGroups,
                                             std::size_t(std::max(1, QThread::idealThreadCount()))}))
        : 1;
    if (groups == 1) {
        paintSeries(painter, 0, seriesCount);
        return;
    }
    // Ten series in four groups start at 0, 2, 5 and 7.
    const auto firstOf = [&](std::size_t group) { return group * seriesCount / groups; };
    const QRect area = device.mapRect(clip).toAlignedRect();
    std::vector<QImage> pictures(groups - 1);
    std::vector<std::size_t> later(groups - 1);
    std::iota(later.begin(), later.end(), std::size_t(1));
    const QPainter::RenderHints hints = painter->renderHints();
    QFuture<void> drawn = QtConcurrent::map(later, [&](std::size_t group) {
        QImage &picture = pictures[group - 1];
        picture = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter groupPainter(&picture);
        groupPainter.setRenderHints(hints);
        groupPainter.setTransform(device * QTransform::fromTranslate(-area.x(), -area.y()));
        groupPainter.setClipRect(clip);
        paintSeries(&groupPainter, firstOf(group), firstOf(group + 1));
    });
    paintSeries(painter, 0, firstOf(1));
    // The pool's work uses the pictures and locals by reference, so it must end before they are
    // blended or go out of scope.
    drawn.waitForFinished();
    const QPointF origin = device.inverted().map(QPointF(area.topLeft()));
    for (const QImage &picture : std::as_const(pictures))
        painter->drawImage(origin, picture);
}
