#pragma once

#include <QGraphicsEffect>

class QVariantAnimation;
class QWidget;

// A view arriving in a chat column: it fades in while sliding up into place from a few points
// below. The effect leaves the view when the animation ends, so a settled view paints directly.
class AppearEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    // The tallest view that slides in through a picture of itself.
    static constexpr int tallestPicture = 4096;

    // Starts the arrival on the view; under reduce motion the view shows at once.
    static void animate(QWidget *view, qreal distance, int milliseconds);

    qreal distance() const { return m_distance; }
    const QVariantAnimation *animation() const { return m_animation; }

protected:
    void draw(QPainter *painter) override;
    QRectF boundingRectFor(const QRectF &sourceRect) const override;

private:
    AppearEffect(qreal distance, int milliseconds, QWidget *view);

    qreal m_distance;
    qreal m_progress = 0;
    QVariantAnimation *m_animation;
};
