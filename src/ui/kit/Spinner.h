#pragma once

#include <QColor>
#include <QObject>
#include <QRectF>
#include <QWidget>

class QPainter;
class QTimer;

// The small indeterminate progress indicator drawn inside buttons and labels: spokes that fade
// round the circle. The driver repaints its widget while it runs.
class Spinner : public QObject {
    Q_OBJECT
public:
    // Mini control size.
    static constexpr int miniSize = 12;

    explicit Spinner(QWidget *widget);

    void setRunning(bool running);
    bool isRunning() const;
    void paint(QPainter &painter, const QRectF &rect, const QColor &color) const;

private:
    QWidget *m_widget;
    QTimer *m_timer;
    int m_step = 0;
};

// A spinner on its own: a square widget of the given side that turns while running.
class SpinnerIndicator : public QWidget {
    Q_OBJECT
public:
    explicit SpinnerIndicator(int side = Spinner::miniSize, QWidget *parent = nullptr);
    bool isRunning() const { return m_spinner->isRunning(); }
    void setRunning(bool running) { m_spinner->setRunning(running); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Spinner *m_spinner;
};
