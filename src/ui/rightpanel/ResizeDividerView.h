#pragma once

#include <QWidget>

#include <functional>

class QTimer;

// A 6-pixel vertical divider that hands its owner the pointer's summed horizontal moves at most
// once per frame while a drag runs (and what is left when it ends), never a zero. It knows
// nothing of what it resizes and sets no limits.
class ResizeDividerView : public QWidget {
    Q_OBJECT
public:
    static constexpr int dividerWidth = 6;
    static constexpr int frameIntervalMs = 16;

    explicit ResizeDividerView(QWidget *parent = nullptr);

    std::function<void(double)> onDrag;

    bool isDragging() const { return m_isDragging; }
    bool isHovering() const { return m_isHovering; }
    bool isFrameTimerRunning() const;
    double pendingDelta() const { return m_pendingDelta; }
    // Delivers what gathered since the last frame; the frame timer calls it.
    void flushPendingDelta();
    QSize sizeHint() const override { return QSize(dividerWidth, 0); }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_frameTimer = nullptr;
    bool m_isDragging = false;
    bool m_isHovering = false;
    double m_lastX = 0;
    double m_pendingDelta = 0;
};
