#pragma once

#include "ui/canvas/CanvasPill.h"

#include <functional>

class IconButton;

// The pill at the canvas's bottom right: zoom out, the zoom percentage (a click resets to
// 100%) and zoom in. The percentage is written from outside.
class CanvasZoomOverlayView : public CanvasPill {
    Q_OBJECT
public:
    explicit CanvasZoomOverlayView(QWidget *parent = nullptr);

    std::function<void()> onZoomIn;
    std::function<void()> onZoomOut;
    std::function<void()> onResetZoom;

    int zoomPercentage() const { return m_zoomPercentage; }
    void setZoomPercentage(int percentage);

    IconButton *zoomOutButton() const { return m_zoomOutButton; }
    IconButton *zoomPercentButton() const { return m_zoomPercentButton; }
    IconButton *zoomInButton() const { return m_zoomInButton; }

private:
    IconButton *m_zoomOutButton;
    IconButton *m_zoomPercentButton;
    IconButton *m_zoomInButton;
    int m_zoomPercentage = 100;
};
