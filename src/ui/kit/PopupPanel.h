#pragma once

#include <QWidget>

#include <functional>

// A popup list drawn as a rounded panel inside a shadow margin: Up and Down walk its focusable
// rows, Escape closes it, and `onClosed` runs once whatever closed it.
class PopupPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int shadowMargin = 6;

    explicit PopupPanel(QWidget *parent = nullptr);

    std::function<void()> onClosed;

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
};
