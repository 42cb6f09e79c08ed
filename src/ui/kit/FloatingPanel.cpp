/*
 * Runs a frameless tool window that closes itself on deactivation, and paints a fading hairline.
 * Deactivation arrives in event() and leads to close(), whose closeEvent() tells the owner.
 */
#include "ui/kit/FloatingPanel.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QEvent>
#include <QLinearGradient>
#include <QPainter>

FloatingPanel::FloatingPanel(QWidget *content, const QRect &contentRect, std::function<void(bool)> onPresentedChanged,
                             QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_content(content),
      m_onPresentedChanged(std::move(onPresentedChanged))
{
    setObjectName(QStringLiteral("FloatingPanel"));
    // Reparenting makes the panel the content's owner, so the content is deleted with it.
    content->setParent(this);
    setGeometry(contentRect);
}

bool FloatingPanel::event(QEvent *event)
{
    // Losing the active-window state closes the panel, as resigning main does on the desktop.
    if (event->type() == QEvent::WindowDeactivate && isVisible()) {
        // The base class handles the event while the panel is still open; its result is kept
        // because close() runs the owner's callback before this returns.
        const bool handled = QWidget::event(event);
        close();
        return handled;
    }
    return QWidget::event(event);
}

void FloatingPanel::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (m_onPresentedChanged)
        m_onPresentedChanged(false);
}

void FloatingPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A panel 200 high gives its content a height of 218, and the lowest 18 points are clipped by
    // the panel.
    m_content->setGeometry(0, 0, width(), height() + contentBottomOverhang);
}

SoftSeparator::SoftSeparator(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QList<QPair<qreal, qreal>> SoftSeparator::stops()
{
    // Full strength runs from 20% to 50% of the line, so the right fade is longer than the left.
    return {{0.0, 0.0}, {0.2, 1.0}, {0.5, 1.0}, {1.0, 0.0}};
}

void SoftSeparator::paintEvent(QPaintEvent *)
{
    constexpr int padding = 8;
    // A width of 100 gives a line from 8 to 92; at 16 or less nothing is drawn.
    const QRectF line(padding, 0, qMax(0, width() - 2 * padding), 1);
    if (line.width() <= 0)
        return;
    const QColor separator = SystemColors::color(SystemColor::separator, AppearanceService::isDarkFor(this));
    QLinearGradient gradient(line.left(), 0, line.right(), 0);
    for (const auto &[location, opacity] : stops())
        gradient.setColorAt(location, SystemColors::withOpacity(separator, opacity));
    QPainter painter(this);
    painter.fillRect(line, gradient);
}
