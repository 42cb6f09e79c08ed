#pragma once

#include <QWidget>

#include <functional>

class QVariantAnimation;

// The invisible band above a row of blocks: under the pointer or the keyboard focus two faint
// lines fading towards the sides and an "Add new" pill fade in; a click (or Return or Space)
// reports the pill, where the inline insert bar opens.
class BlockInsertionIndicatorView : public QWidget {
    Q_OBJECT
public:
    explicit BlockInsertionIndicatorView(QWidget *parent = nullptr);

    // Given the pill's rectangle in the band's coordinates.
    std::function<void(QRect)> onPlusTapped;

    bool isHovering() const { return m_hovering; }
    // The opacity the lines and pill are heading to.
    double targetOpacity() const { return m_target; }
    QRect pillRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void animateHover(bool showing);
    void tap();

    bool m_hovering = false;
    double m_opacity = 0;
    double m_target = 0;
    QVariantAnimation *m_fade;
};
