#pragma once

#include <QWidget>

class QHBoxLayout;

// The rounded, translucent plate the canvas's floating controls sit on; it follows the
// appearance at paint time.
class CanvasPill : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 8;

    explicit CanvasPill(QWidget *parent = nullptr);
    QHBoxLayout *contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_layout;
};
