#pragma once

#include <QAbstractButton>
#include <QPainterPath>

// A button that paints its own look: it fires on Space and Return, tracks the pointer, and while
// it has the keyboard focus the kit's focus ring is drawn round focusRingPath().
class PaintedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PaintedButton(QWidget *parent = nullptr);

    bool isHovering() const { return m_hovering; }

    // The ring the kit draws for keyboard focus, over whatever a button paints.
    static void paintFocusRing(QPainter &painter, const QPainterPath &ring, bool dark);

protected:
    void paintEvent(QPaintEvent *event) final;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

    // The button's look; the focus ring follows it.
    virtual void paintButton(QPainter &painter, bool dark) = 0;
    // Where the focus ring goes: a rounded outline a point inside the button unless a look has its
    // own plate; empty for a look that shows focus some other way.
    virtual QPainterPath focusRingPath() const;
    virtual void setHovering(bool hovering);

private:
    bool m_hovering = false;
};
