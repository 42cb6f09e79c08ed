#pragma once

#include "ui/kit/PaintedButton.h"

#include <functional>

class QVariantAnimation;

// The invisible band above a row of blocks: under the pointer or the keyboard focus two faint
// lines fading towards the sides and an "Add new" pill fade in; a press reports the pill, where
// the inline insert bar opens.
class BlockInsertionIndicatorView : public PaintedButton {
    Q_OBJECT
public:
    explicit BlockInsertionIndicatorView(QWidget *parent = nullptr);

    // Given the pill's rectangle in the band's coordinates.
    std::function<void(QRect)> onPlusTapped;

    // The opacity the lines and pill show now, and the one they are heading to.
    double opacity() const { return m_opacity; }
    double targetOpacity() const { return m_target; }
    QRect pillRect() const;

protected:
    void paintButton(QPainter &painter, bool dark) override;
    QPainterPath focusRingPath() const override;
    void setHovering(bool hovering) override;
    // Only a band the pointer lit answers its press.
    bool hitButton(const QPoint &position) const override { return isHovering() && PaintedButton::hitButton(position); }
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void animateHover(bool showing);

    double m_opacity = 0;
    double m_target = 0;
    QVariantAnimation *m_fade;
};
