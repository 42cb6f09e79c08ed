#include "ui/kit/InterfaceEnvironment.h"

#include <QVariant>
#include <QWidget>

namespace {

const char *const environmentProperty = "tavoInterfaceEnvironment";

} // namespace

void InterfaceEnvironment::attach(QWidget *window) const
{
    // The property holds a plain pointer; nothing writes through it.
    window->setProperty(environmentProperty, QVariant::fromValue(const_cast<InterfaceEnvironment *>(this)));
}

const InterfaceEnvironment *InterfaceEnvironment::of(const QWidget *widget)
{
    // Only windows carry it, so the walk reads one property per window, not per widget.
    for (const QWidget *window = widget ? widget->window() : nullptr; window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        const QVariant attached = window->property(environmentProperty);
        if (attached.isValid())
            return attached.value<InterfaceEnvironment *>();
    }
    return nullptr;
}

int InterfaceEnvironment::motionDuration(const QWidget *widget, int normalMs, int reducedMs)
{
    const InterfaceEnvironment *environment = of(widget);
    return environment && environment->reduceMotion ? reducedMs : normalMs;
}
