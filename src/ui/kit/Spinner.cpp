/*
 * Advances a step on a timer and repaints the widget, whose own paint code calls paint to draw the
 * spokes for that step; stopping the timer freezes the step, and a later start resumes from it.
 */
#include "ui/kit/Spinner.h"

#include "ui/kit/SystemColors.h"

#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int spokeCount = 8;

} // namespace

Spinner::Spinner(QWidget *widget) : QObject(widget), m_widget(widget), m_timer(new QTimer(this))
{
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % spokeCount;
        m_widget->update();
    });
}

void Spinner::setRunning(bool running)
{
    if (running)
        m_timer->start();
    else
        m_timer->stop();
}

bool Spinner::isRunning() const
{
    return m_timer->isActive();
}

void Spinner::paint(QPainter &painter, const QRectF &rect, const QColor &color) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.center());
    const qreal radius = qMin(rect.width(), rect.height()) / 2;
    for (int i = 0; i < spokeCount; ++i) {
        // Age counts how many ticks ago this spoke was the brightest; adding spokeCount keeps the
        // remainder from going negative. At step 2, spoke 2 has age 0 and factor 1, spoke 1 age 1
        // and 0.9, spoke 3 age 7 and 0.3.
        const int age = (m_step - i + spokeCount) % spokeCount;
        painter.setPen(QPen(SystemColors::withOpacity(color, 1.0 - 0.8 * age / spokeCount), radius / 4, Qt::SolidLine,
                            Qt::RoundCap));
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius));
        painter.rotate(360.0 / spokeCount);
    }
    painter.restore();
}

SpinnerIndicator::SpinnerIndicator(int side, QWidget *parent) : QWidget(parent), m_spinner(new Spinner(this))
{
    setFixedSize(side, side);
}

void SpinnerIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_spinner->paint(painter, rect(), SystemColors::current(SystemColor::secondaryLabel, this));
}
