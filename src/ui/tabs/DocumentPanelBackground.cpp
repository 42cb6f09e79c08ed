#include "ui/tabs/DocumentPanelBackground.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

void paintDocumentPanelBackground(QWidget *widget, bool withShadow)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceService::isDarkFor(widget);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    if (withShadow) {
        painter.setPen(QPen(SystemColors::color(NamedTint::panelShadow, dark), 1));
        painter.drawPath(path);
    }
    painter.fillPath(path, SystemColors::color(NamedTint::documentPanelFill, dark));
}
