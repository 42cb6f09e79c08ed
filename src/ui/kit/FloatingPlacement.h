#pragma once

#include <QObject>
#include <QRect>

#include <functional>

class QWidget;

// Keeps a widget that floats over its parent by explicit geometry (in no layout) where its owner's
// rule puts it. The rule runs again whenever the widget's size hint changes (buttons shown or
// hidden, a label's new text, another mode) and when it is shown, so the widget never grows or
// shrinks from its old top-left; the owner calls place() when the area its rule reads changes.
// The placement is the floating widget's child and goes with it.
class FloatingPlacement : public QObject {
public:
    // The frame for the widget's size hint, in its parent's coordinates.
    using FrameRule = std::function<QRect(const QSize &sizeHint)>;

    FloatingPlacement(QWidget *floating, FrameRule frame);

    void place();

    // Centred over the area's bottom edge, bottomPadding above it, and never wider than the area.
    static QRect bottomCentred(const QSize &sizeHint, const QRect &area, int bottomPadding);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_floating;
    FrameRule m_frame;
};
