/*
 * Dims a widget and sweeps a bright band over it by redrawing the widget's pixmap through a
 * gradient mask. A looping animation inside the effect advances the progress and asks for a
 * repaint, and draw places the band from it. start installs the effect and stop removes it; the
 * guarded pointer m_mask records whether one is running and clears itself when the effect is
 * deleted with its view.
 */
#include "ui/agent/ShimmerLayer.h"

#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/SystemColors.h"

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

namespace {

// The band's three locations run from (-0.25, -0.1, 0.05) to (0.95, 1.1, 1.25) of the frame.
constexpr qreal firstLocationStart = -0.25;
// The band's centre travels from -0.1 to 1.1, so the jump back at each loop happens with the
// brightest point outside the frame.
constexpr qreal firstLocationTravel = 1.2;
constexpr qreal bandWidth = 0.3;
constexpr qreal dimOpacity = 0.55;

class ShimmerEffect : public QGraphicsEffect
{
public:
    ShimmerEffect(qreal inset, QObject *parent) : QGraphicsEffect(parent), m_inset(inset)
    {
        auto *sweep = new QVariantAnimation(this);
        sweep->setStartValue(0.0);
        sweep->setEndValue(1.0);
        sweep->setDuration(ShimmerLayer::sweepMilliseconds);
        sweep->setLoopCount(-1);
        QEasingCurve easeOut(QEasingCurve::BezierSpline);
        easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        sweep->setEasingCurve(easeOut);
        connect(sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_progress = value.toReal();
            update();
        });
        sweep->start();
    }

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull())
            return;
        // The mask needs an alpha channel to work on, which the pixmap itself may lack.
        QImage masked = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const qreal ratio = source.devicePixelRatio();
        const QRectF frame = ShimmerLayer::maskFrame(sourceBoundingRect(Qt::LogicalCoordinates), m_inset);
        // At progress 0.5 the band starts at -0.25 + 0.6 = 0.35 and ends at 0.65; on a frame 200
        // wide at x = 0 that is 70 to 130.
        const qreal first = firstLocationStart + firstLocationTravel * m_progress;
        // The image starts at offset, so it is subtracted to bring the frame into image
        // coordinates. Beyond its two ends the gradient repeats the end colour, which keeps the
        // rest dim.
        QLinearGradient band(QPointF(frame.left() + first * frame.width() - offset.x(), 0),
                             QPointF(frame.left() + (first + bandWidth) * frame.width() - offset.x(), 0));
        // Only the mask's opacity counts.
        const QColor opaque = SystemColors::color(NamedTint::white, false);
        const QColor dim = SystemColors::withOpacity(opaque, dimOpacity);
        band.setColorAt(0, dim);
        band.setColorAt(0.5, opaque);
        band.setColorAt(1, dim);
        {
            // The inner scope ends this painter before the image is drawn.
            QPainter mask(&masked);
            // Keeps the widget's colours and multiplies their alpha by the gradient's.
            mask.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            // The image carries its device pixel ratio, so the painter counts in logical units:
            // 400 pixels at ratio 2 are filled as 200.
            mask.fillRect(QRectF(0, 0, masked.width() / ratio, masked.height() / ratio), band);
        }
        painter->drawImage(offset, masked);
    }

private:
    qreal m_inset;
    qreal m_progress = 0;
};

} // namespace

void ShimmerLayer::start(QWidget *view, qreal inset)
{
    if (!view || m_mask)
        return;
    if (const InterfaceEnvironment *environment = InterfaceEnvironment::of(view); environment && environment->reduceMotion)
        return;
    auto *effect = new ShimmerEffect(inset, view);
    // The view takes ownership, and any effect it had before is deleted.
    view->setGraphicsEffect(effect);
    m_mask = effect;
}

void ShimmerLayer::stop(QWidget *view)
{
    if (!m_mask)
        return;
    // The view owns its effect and deletes it when it is replaced.
    if (view && view->graphicsEffect() == m_mask)
        view->setGraphicsEffect(nullptr);
    else
        delete m_mask.data();
    m_mask = nullptr;
}

QRectF ShimmerLayer::maskFrame(const QRectF &viewBounds, qreal inset)
{
    if (viewBounds.width() <= 0)
        return {inset, 0, 250, 20};
    // A negative inset widens the frame: -10 on a width of 100 gives -10 to 110.
    return viewBounds.adjusted(inset, 0, -inset, 0);
}
