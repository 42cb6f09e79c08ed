#pragma once

#include "ui/kit/KeyboardShortcut.h"
#include "ui/kit/TooltipWindow.h"

#include <QObject>
#include <QPointer>

#include <optional>

class TooltipCoordinator;

// The tooltip a view asks for: text, optional shortcut badges, side, alignment, delay, spacing.
struct TooltipSpec {
    QString text;
    double delay = 1.0;
    TooltipPosition position = TooltipPosition::bottom;
    std::optional<TooltipPosition> alignment;
    std::optional<KeyboardShortcut> shortcut;
    qreal spacing = 8;
};

// A tooltip attached to a widget: shown while the pointer rests on it in the active window page
// (the front page of the active frame), aligned as asked, hidden by a press in it. Presses and
// hover still reach the widget. Lives as a child of the widget.
class CustomTooltip : public QObject {
    Q_OBJECT
public:
    // Without a coordinator the target's interface environment shows the tooltip.
    CustomTooltip(QWidget *target, const TooltipSpec &spec, TooltipCoordinator *coordinator = nullptr);

    const TooltipSpec &spec() const { return m_spec; }
    // Takes effect with the next hover; a tooltip on screen keeps its text.
    void setSpec(const TooltipSpec &spec);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_target;
    // The one given at creation; none uses the target's interface environment.
    std::optional<QPointer<TooltipCoordinator>> m_coordinator;
    TooltipSpec m_spec;
};

// Gives a widget the application's tooltip in place of the platform one: centred on the chosen
// side, shown in inactive windows too, hidden by presses only through the coordinator. A second
// call replaces the first.
void setCustomTooltip(QWidget *view, const QString &text, const std::optional<KeyboardShortcut> &shortcut,
                      TooltipPosition position, double delay, qreal spacing, TooltipCoordinator *coordinator = nullptr);
