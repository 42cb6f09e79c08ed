#include "ui/canvas/CanvasPill.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

CanvasPill::CanvasPill(QWidget *parent) : QWidget(parent), m_layout(new QHBoxLayout(this))
{
    m_layout->setSpacing(0);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CanvasPill::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceService::isDarkFor(this);
    const QRectF plate = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A faint halo stands in for the shadow of radius 4.
    painter.setPen(QPen(SystemColors::color(NamedTint::canvasPillShadow, dark), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(plate.adjusted(-0.5, -0.5, 0.5, 0.5), cornerRadius + 0.5, cornerRadius + 0.5);
    painter.setPen(QPen(SystemColors::color(NamedTint::canvasPillBorder, dark), 0.5));
    painter.setBrush(SystemColors::color(NamedTint::canvasPillFill, dark));
    painter.drawRoundedRect(plate, cornerRadius, cornerRadius);
}
