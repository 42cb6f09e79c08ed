#pragma once

#include "ui/kit/KeyboardShortcut.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QPropertyAnimation;
class TooltipContentView;

// Where a tooltip stands against its anchor; as an alignment, which edge it lines up with.
enum class TooltipPosition : quint8 { top, bottom, left, right };

// A borderless tooltip window that never takes the pointer or the focus and fades in and out.
class TooltipWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int fadeDurationMs = 150;

    // The parent is the anchor's window, so the tooltip goes with it.
    TooltipWindow(const QString &text, const std::optional<KeyboardShortcut> &shortcut, QWidget *parent = nullptr);

    TooltipContentView *tooltipView() const { return m_tooltipView; }

    // Top-left corner for a tooltip of the given size beside the anchor's rectangle (screen
    // coordinates, y downwards). It is not kept on the screen.
    static QPointF origin(const QRectF &anchor, const QSizeF &size, TooltipPosition position,
                          std::optional<TooltipPosition> alignment, qreal spacing);

    // Nothing when the anchor is not shown.
    void show(QWidget *anchor, TooltipPosition position, std::optional<TooltipPosition> alignment, bool animated,
              qreal spacing);
    // Centred on a screen point, its top edge 2 points below it; always fades in.
    void showBelow(const QPoint &globalPoint);
    // Fades out, then closes and deletes itself.
    void dismiss();

private:
    void fadeTo(qreal opacity);

    TooltipContentView *m_tooltipView = nullptr;
    QPointer<QPropertyAnimation> m_fade;
};
