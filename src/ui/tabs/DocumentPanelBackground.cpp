/*
 * Paints a rounded panel over a widget's whole rectangle, in colours picked for its light or dark
 * appearance.
 */
#include "ui/tabs/DocumentPanelBackground.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/BandedFill.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>
#include <QWidget>

void paintDocumentPanelBackground(QWidget *widget, bool withShadow)
{
    QPainter painter(widget);
    const bool dark = AppearanceService::isDarkFor(widget);
    // Without a shadow, a default-constructed and therefore invalid QColor is passed.
    fillRoundedFrame(painter, QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10,
                     SystemColors::color(NamedTint::documentPanelFill, dark),
                     withShadow ? SystemColors::color(NamedTint::panelShadow, dark) : QColor());
}
