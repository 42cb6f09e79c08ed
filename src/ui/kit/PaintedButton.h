#pragma once

#include <QAbstractButton>
#include <QPainterPath>

// A button that paints its own look: it fires on Space and Return, tracks the pointer, and while
// it has the keyboard focus the kit's focus ring is drawn round focusRingPath().
class PaintedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PaintedButton(QWidget *parent = nullptr);

    // The pointer rests over the button (and the look takes hover now), or the hover is forced.
    bool isHovering() const { return m_hovering; }
    // Holds the hover look while something the button opened is showing, wherever the pointer is.
    bool forceHover() const { return m_forceHover; }
    void setForceHover(bool forceHover);
    // Fires on the mouse press, as the toolbars' and chat panel's small buttons do; otherwise a
    // press released inside fires.
    bool firesOnPress() const { return m_firesOnPress; }
    void setFiresOnPress(bool firesOnPress) { m_firesOnPress = firesOnPress; }
    // Re-tests where the pointer rests, after anything that can move the button under a still
    // pointer (a menu it ran closing, a scroll, a drag ending elsewhere). A hidden button is not hovered.
    void refreshHoverState();

    // The ring the kit draws for keyboard focus, over whatever a button paints.
    static void paintFocusRing(QPainter &painter, const QPainterPath &ring, bool dark);

protected:
    void paintEvent(QPaintEvent *event) final;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    // The button's look; the focus ring follows it.
    virtual void paintButton(QPainter &painter, bool dark) = 0;
    // Where the focus ring goes: a rounded outline a point inside the button unless a look has its
    // own plate; empty for a look that shows focus some other way.
    virtual QPainterPath focusRingPath() const;
    // Whether the pointer's hover shows now; a look that is idle (nothing to send, say) takes none.
    virtual bool acceptsHover() const { return true; }
    // After each change of the hover state; repaints unless a look does more.
    virtual void setHovering(bool hovering);
    // Applies the pointer's place and the forced hover again, after acceptsHover() changed.
    void updateHover();

private:
    bool m_pointerOver = false;
    bool m_forceHover = false;
    bool m_hovering = false;
    bool m_firesOnPress = false;
};
