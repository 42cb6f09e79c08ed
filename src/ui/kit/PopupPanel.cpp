/*
 * Paints a popup's plate and shadow inside a translucent window, walks the focus on arrow keys and
 * reports its closing. The window is larger than the plate by shadowMargin on each side, and the
 * shadow has to fit there.
 */
#include "ui/kit/PopupPanel.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QKeyEvent>
#include <QPainter>

PopupPanel::PopupPanel(QWidget *parent) : QWidget(parent, Qt::Popup)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void PopupPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceService::isDarkFor(this);
    // The widest ring reaches 4 out and 1 further down, 5 in all, within the margin of 6. The
    // rings overlap, so the shadow is darkest next to the plate.
    const QRectF plate = QRectF(rect()).adjusted(shadowMargin, shadowMargin, -shadowMargin, -shadowMargin);
    // A soft shadow in widening rings stands in for the blurred one.
    for (int ring = 1; ring <= 4; ++ring) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::withOpacity(SystemColors::color(NamedTint::black, dark), 0.03));
        painter.drawRoundedRect(plate.adjusted(-ring, -ring + 1, ring, ring + 1), 10 + ring, 10 + ring);
    }
    painter.setPen(QPen(SystemColors::color(SystemColor::separator, dark), dark ? 1 : 0.5));
    painter.setBrush(SystemColors::color(SystemColor::windowBackground, dark));
    painter.drawRoundedRect(plate, 10, 10);
}

void PopupPanel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Down:
        focusNextChild();
        return;
    case Qt::Key_Up:
        focusPreviousChild();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PopupPanel::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Emptied before the call, so a callback that closes the panel again does not run twice.
    if (auto closed = std::exchange(onClosed, nullptr))
        closed();
}
