#pragma once

#include "ui/kit/KeyboardShortcut.h"
#include "ui/kit/TooltipWindow.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QTimer;

// The coordinator's sense of time, replaceable so tests can step it.
class TooltipClock {
public:
    virtual ~TooltipClock() = default;
    virtual qint64 nowMs() const = 0;
    // Runs the callback once after the delay; the returned id cancels it.
    virtual quint64 startTimer(qint64 delayMs, std::function<void()> callback) = 0;
    virtual void cancelTimer(quint64 id) = 0;
};

// Keeps at most one custom tooltip on screen, one per interface environment. Right after a tooltip
// went away the next one shows at once ("warm"); a left or right press anywhere in the
// application hides it and still reaches its target.
class TooltipCoordinator : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 warmupDurationMs = 500;

    // The coordinator of the widget's interface environment; none outside every environment.
    static TooltipCoordinator *of(const QWidget *widget);

    // Without a clock, the system's monotonic clock and Qt timers.
    explicit TooltipCoordinator(std::unique_ptr<TooltipClock> clock = nullptr, QObject *parent = nullptr);
    ~TooltipCoordinator() override;

    void hideTooltip();
    void beginHover(const QObject *owner, QWidget *anchor, const QString &text,
                    const std::optional<KeyboardShortcut> &shortcut, TooltipPosition position,
                    std::optional<TooltipPosition> alignment, double delaySeconds, qreal spacing);
    // Hides only the owner's own tooltip.
    void endHover(const QObject *owner);
    // A text tooltip under a point of the view, at once, faded in.
    void showTooltip(const QString &text, const QPoint &point, QWidget *view);

    TooltipWindow *currentTooltip() const { return m_currentTooltip; }
    const QObject *currentOwner() const { return m_currentOwner; }
    bool hasPendingShow() const { return m_showTimer.has_value(); }
    std::optional<qint64> lastTooltipDismissTime() const { return m_lastDismissTime; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void cancelPendingShow();

    std::unique_ptr<TooltipClock> m_clock;
    QPointer<TooltipWindow> m_currentTooltip;
    const QObject *m_currentOwner = nullptr;
    std::optional<quint64> m_showTimer;
    std::optional<qint64> m_lastDismissTime;
};
