#pragma once

#include <QPointer>
#include <QWidget>

class SidebarViewModel;

// The 50-point icon rail of a window. Its items (open connections and notebooks) come with the
// sidebar's own work; here it carries the home entry.
class NavigationSidebarViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int railWidth = 50;

    explicit NavigationSidebarViewController(QWidget *parent = nullptr);

    SidebarViewModel *sidebarViewModel = nullptr;
    std::function<void()> onHome;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect homeButtonRect() const;
};
