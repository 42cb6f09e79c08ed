#pragma once

#include <QWidget>

// A small view of the chat panel that follows the pointer: hovered between its enter and leave
// events, and re-tested where the pointer rests whenever it is shown or asks (after a menu it ran,
// say). Subclasses draw the look and decide when they take hover at all.
class PanelHoverView : public QWidget {
    Q_OBJECT
public:
    bool isHovering() const { return m_hovering; }
    void syncHoverState();

protected:
    explicit PanelHoverView(QWidget *parent = nullptr);

    // A view that does not react to the pointer now (disabled) is never hovered.
    virtual bool acceptsHover() const { return true; }
    // After each change of the hover state; repaints unless a subclass does more.
    virtual void hoverChanged() { update(); }
    void setHovering(bool hovering);

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_hovering = false;
};
