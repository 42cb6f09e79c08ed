/*
 * Caches one Boolean setting and turns its real changes, as well as appearance changes, into a
 * reload request for the tables. The constructor takes the first value and subscribes to both
 * sources; widgets then read the cached value through their interface environment instead of the
 * settings.
 */
#include "ui/kit/AlternatingRowColors.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/SystemColors.h"

QColor modifiedCellBackgroundColor(bool dark)
{
    return SystemColors::color(NamedTint::modifiedCellBackground, dark);
}

QColor alternatingRowTintColor(bool dark)
{
    return SystemColors::color(NamedTint::alternatingRowTint, dark);
}

bool AlternatingRowColors::isAlternatingRowColorsEnabled(const UserDefaults &defaults)
{
    // The type is checked before the value is taken, so a stored number 0 reads as true, not
    // false.
    const auto value = defaults.value(settingKey);
    return value && value->is_boolean() ? value->get<bool>() : true;
}

bool AlternatingRowColors::enabledFor(const QWidget *widget)
{
    const InterfaceEnvironment *environment = InterfaceEnvironment::of(widget);
    return environment && environment->rowColors ? environment->rowColors->cached() : true;
}

AlternatingRowColors::AlternatingRowColors(UserDefaults &defaults, NotificationCenter &notifications, QObject *parent)
    : QObject(parent), m_cached(isAlternatingRowColorsEnabled(defaults))
{
    connect(&defaults, &UserDefaults::changed, this, [this, &defaults, &notifications](const QString &key) {
        if (key != settingKey)
            return;
        const bool enabled = isAlternatingRowColorsEnabled(defaults);
        if (enabled == m_cached)
            return;
        // Stored before the post, so a grid that redraws in answer to it already gets the new
        // value from enabledFor.
        m_cached = enabled;
        notifications.post(AppNotification::tableReloadData);
    });
    notifications.observe(this, AppNotification::appAppearanceDidChange,
                          [&notifications](const QVariantMap &) { notifications.post(AppNotification::tableReloadData); });
}
