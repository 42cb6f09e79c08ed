/*
 * Decides when a tooltip appears and goes away, while the tooltip window does its own placing and
 * fading. Hover and direct requests first hide whatever is showing, then record the new owner, so
 * a later callback or hover end can tell whether it still applies. The time of the last dismissal
 * chooses between showing at once and waiting on the clock. The default clock keeps single-shot Qt
 * timers behind numeric ids.
 */
#include "ui/kit/TooltipCoordinator.h"

#include "ui/kit/InterfaceEnvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTimer>

namespace {

class SystemTooltipClock : public TooltipClock {
public:
    SystemTooltipClock() { m_elapsed.start(); }
    qint64 nowMs() const override { return m_elapsed.elapsed(); }
    quint64 startTimer(qint64 delayMs, std::function<void()> callback) override
    {
        const quint64 id = ++m_lastId;
        auto *timer = new QTimer(&m_owner);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, callback = std::move(callback)] {
            m_timers.remove(id);
            // Deletion is deferred because the running lambda belongs to this timer's connection
            // and would be destroyed with it. The id is already gone, so cancelling it from the
            // callback does nothing.
            timer->deleteLater();
            callback();
        });
        m_timers.insert(id, timer);
        timer->start(int(delayMs));
        return id;
    }
    void cancelTimer(quint64 id) override
    {
        if (QTimer *timer = m_timers.take(id))
            timer->deleteLater();
    }

private:
    QElapsedTimer m_elapsed;
    QObject m_owner;
    QHash<quint64, QTimer *> m_timers;
    quint64 m_lastId = 0;
};

} // namespace

TooltipCoordinator *TooltipCoordinator::of(const QWidget *widget)
{
    const InterfaceEnvironment *environment = InterfaceEnvironment::of(widget);
    return environment ? environment->tooltips : nullptr;
}

TooltipCoordinator::TooltipCoordinator(std::unique_ptr<TooltipClock> clock, QObject *parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : std::make_unique<SystemTooltipClock>())
{
    if (qApp)
        qApp->installEventFilter(this);
}

TooltipCoordinator::~TooltipCoordinator()
{
    // Must run while m_clock still exists. The tooltip is a child of the anchor's window, not of
    // this object, so it is deleted here explicitly, without a fade.
    cancelPendingShow();
    if (m_currentTooltip)
        delete m_currentTooltip.data();
}

bool TooltipCoordinator::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const auto button = static_cast<QMouseEvent *>(event)->button();
        // Hides after the press has been delivered; the press itself goes on untouched.
        if (button == Qt::LeftButton || button == Qt::RightButton)
            QMetaObject::invokeMethod(this, &TooltipCoordinator::hideTooltip, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void TooltipCoordinator::cancelPendingShow()
{
    if (m_showTimer)
        m_clock->cancelTimer(*m_showTimer);
    m_showTimer.reset();
}

void TooltipCoordinator::hideTooltip()
{
    cancelPendingShow();
    m_currentOwner = nullptr;
    if (m_currentTooltip) {
        // Cancelling a mere pending show leaves this time alone, so it does not make the next
        // hover warm.
        m_lastDismissTime = m_clock->nowMs();
        m_currentTooltip->dismiss();
        m_currentTooltip = nullptr;
    }
}

void TooltipCoordinator::beginHover(const QObject *owner, QWidget *anchor, const QString &text,
                                    const std::optional<KeyboardShortcut> &shortcut, TooltipPosition position,
                                    std::optional<TooltipPosition> alignment, double delaySeconds, qreal spacing)
{
    hideTooltip();
    m_currentOwner = owner;
    // hideTooltip() above may just have set the time, so going straight from one anchor to the
    // next is warm. After a dismissal at 10000 ms, a hover at 10499 shows at once and one at 10500
    // waits.
    if (m_lastDismissTime && m_clock->nowMs() - *m_lastDismissTime < warmupDurationMs) {
        if (!anchor || !anchor->isVisible())
            return;
        auto *tooltip = new TooltipWindow(text, shortcut, anchor->window());
        tooltip->show(anchor, position, alignment, false, spacing);
        m_currentTooltip = tooltip;
        return;
    }
    QPointer<QWidget> guardedAnchor(anchor);
    m_showTimer = m_clock->startTimer(qint64(delaySeconds * 1000), [=, this] {
        // The timer has fired, so its id is dropped before any early return. During the delay the
        // owner may have changed, or the anchor may have been hidden or destroyed, which turns the
        // QPointer null.
        m_showTimer.reset();
        if (m_currentOwner != owner || !guardedAnchor || !guardedAnchor->isVisible())
            return;
        auto *tooltip = new TooltipWindow(text, shortcut, guardedAnchor->window());
        tooltip->show(guardedAnchor, position, alignment, true, spacing);
        m_currentTooltip = tooltip;
    });
}

void TooltipCoordinator::endHover(const QObject *owner)
{
    // A late leave from a previous owner must not hide the tooltip of the owner that replaced it.
    if (m_currentOwner && m_currentOwner == owner)
        hideTooltip();
}

void TooltipCoordinator::showTooltip(const QString &text, const QPoint &point, QWidget *view)
{
    hideTooltip();
    m_currentOwner = view;
    if (!view || !view->isVisible())
        return;
    auto *tooltip = new TooltipWindow(text, std::nullopt, view->window());
    tooltip->showBelow(view->mapToGlobal(point));
    m_currentTooltip = tooltip;
}
