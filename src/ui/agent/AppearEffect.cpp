#include "ui/agent/AppearEffect.h"

#include "ui/kit/InterfaceEnvironment.h"

#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

AppearEffect::AppearEffect(qreal distance, int milliseconds, QWidget *view)
    : QGraphicsEffect(view), m_distance(distance), m_animation(new QVariantAnimation(this))
{
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(milliseconds);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toReal();
        update();
    });
    QPointer<QWidget> target(view);
    QPointer<AppearEffect> self(this);
    connect(m_animation, &QVariantAnimation::finished, this, [target, self] {
        // Taking the effect off deletes it, so not from inside its own animation's signal.
        QMetaObject::invokeMethod(
            target,
            [target, self] {
                if (target && self && target->graphicsEffect() == self)
                    target->setGraphicsEffect(nullptr);
            },
            Qt::QueuedConnection);
    });
}

void AppearEffect::animate(QWidget *view, qreal distance, int milliseconds)
{
    const int duration = InterfaceEnvironment::motionDuration(view, milliseconds, 0);
    if (duration <= 0) {
        view->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = new AppearEffect(distance, duration, view);
    view->setGraphicsEffect(effect);
    effect->m_animation->start();
}

QRectF AppearEffect::boundingRectFor(const QRectF &sourceRect) const
{
    return sourceRect.adjusted(0, 0, 0, m_distance);
}

void AppearEffect::draw(QPainter *painter)
{
    // A view taller than that (a long answer) shows at once: a picture past the painter's
    // coordinate limit paints nothing, and a smaller tall one costs its whole height every frame.
    if (sourceBoundingRect(Qt::LogicalCoordinates).height() > tallestPicture) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (source.isNull())
        return;
    painter->save();
    painter->setOpacity(painter->opacity() * m_progress);
    painter->translate(0, m_distance * (1 - m_progress));
    painter->drawPixmap(offset, source);
    painter->restore();
}
