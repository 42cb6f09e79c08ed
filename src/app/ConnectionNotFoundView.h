#pragma once

#include <QWidget>

class QLabel;

// Shown by a connection window whose connection instance is gone.
class ConnectionNotFoundView : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionNotFoundView(QWidget *parent = nullptr);

private:
    void applyColors();
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_message = nullptr;
};

// The toolbar's sidebar toggle: "sidebar.left" in a 28-point square with a hover fill.
class SidebarToggleButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 28;
    static constexpr int symbolSize = 16;

    explicit SidebarToggleButton(QWidget *parent = nullptr);
    std::function<void()> action;
    bool isHovering() const { return m_hovering; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_hovering = false;
};
