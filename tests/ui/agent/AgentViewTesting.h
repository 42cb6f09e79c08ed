#pragma once

#include "platform/NotificationCenter.h"
#include "ui/kit/AppearanceService.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

// A left press at the widget's centre, as the chat panel's small views act on mouse down.
inline void pressAtCentre(QWidget *widget)
{
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    QMouseEvent event(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The pointer entering the widget near its top-left corner.
inline void enterWidget(QWidget *widget)
{
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), widget->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(widget, &event);
}

// The application's light or dark appearance for one render; the palette goes back with it.
struct RenderAppearance {
    explicit RenderAppearance(bool dark) { appearance.setMode(dark ? AppearanceMode::dark : AppearanceMode::light); }
    NotificationCenter notifications;
    AppearanceService appearance{AppearanceService::Scope::application, notifications};
};
