#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

// The drag bar between a query block's toolbar and its results: a press starts a drag that
// reports each vertical pointer movement, positive upward. The drag ends on release anywhere in
// the application, on a wheel or gesture event, or when the bar leaves its window.
class QuerySplitterView : public QWidget {
    Q_OBJECT
public:
    explicit QuerySplitterView(std::function<void(double)> onDrag, QWidget *parent = nullptr);
    ~QuerySplitterView() override;

    bool isDragging() const { return m_isDragging; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void endDrag();

    std::function<void(double)> m_onDrag;
    double m_lastY = 0;
    bool m_isDragging = false;
    bool m_monitoring = false;
};
