#pragma once

#include <QAbstractButton>

// A small icon button of the sidebar chrome: 26 × 26, no background until the pointer rests on
// it, then a rounded plate in the separator colour, shown and hidden without a fade.
class SidebarChromeButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarChromeButton(const QString &symbolName, QWidget *parent = nullptr);

    QSize sizeHint() const override { return QSize(26, 26); }
    bool isHovering() const { return m_hovering; }
    // The plate: 26 × 26, centred in the button.
    QRect hoverPlateRect() const;
    // Follows the real pointer, for moves without enter or leave events.
    void syncHoverWithPointer();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovering(bool hovering);

    QString m_symbolName;
    bool m_hovering = false;
};
