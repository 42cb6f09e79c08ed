/*
 * Draws the field's own rounded plate and border beneath Qt's text drawing, after the constructor
 * has removed the native frame, focus ring and opaque base that would cover or double them.
 */
#include "ui/kit/FilterTextField.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

FilterTextField::FilterTextField(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setTextMargins(8, 6, 8, 6);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette transparentBase = palette();
    transparentBase.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparentBase);
}

QColor FilterTextField::fill(bool focused, bool dark)
{
    return SystemColors::withOpacity(SystemColors::color(SystemColor::control, dark), focused ? 0.2 : 0);
}

void FilterTextField::paintEvent(QPaintEvent *event)
{
    {
        // The block ends this painter before the base class opens its own, since a widget can't
        // have two active painters at once.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = AppearanceService::isDarkFor(this);
        QPainterPath outline;
        outline.addRoundedRect(QRectF(rect()), 6, 6);
        painter.setClipPath(outline);
        painter.fillPath(outline, fill(hasFocus(), dark));
        // The clip removes the outer half of the 1-point stroke.
        painter.strokePath(outline, QPen(SystemColors::color(SystemColor::separator, dark), 1));
    }
    QLineEdit::paintEvent(event);
}
