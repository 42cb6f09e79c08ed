#pragma once

// The moving highlight over the text of work in progress: the view draws at 55 % opacity except
// for an opaque band that sweeps from left to right once every 1.4 s while the shimmer runs.

#include <QGraphicsEffect>
#include <QPointer>
#include <QRectF>

class QWidget;

class ShimmerLayer
{
public:
    static constexpr int sweepMilliseconds = 1400;

    ShimmerLayer() = default;
    ShimmerLayer(const ShimmerLayer &) = delete;
    ShimmerLayer &operator=(const ShimmerLayer &) = delete;

    // Masks the view, whose bounds widened by -inset on each side frame the gradient. Nothing
    // happens while it already runs, or under the environment's reduce-motion preference.
    void start(QWidget *view, qreal inset);
    void stop(QWidget *view);

    // The mask on the view while the shimmer runs, else null.
    QGraphicsEffect *maskLayer() const { return m_mask; }

    // The gradient's frame over a view's bounds; a view without width yet gets 250 by 20 at x = inset.
    static QRectF maskFrame(const QRectF &viewBounds, qreal inset);

private:
    QPointer<QGraphicsEffect> m_mask;
};
