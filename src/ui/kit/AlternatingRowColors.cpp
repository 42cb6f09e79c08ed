#include "ui/kit/AlternatingRowColors.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/kit/SystemColors.h"

#include <QCoreApplication>
#include <QPointer>

namespace {

QPointer<AlternatingRowColors> &installed()
{
    static QPointer<AlternatingRowColors> observers;
    return observers;
}

} // namespace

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
    const auto value = defaults.value(settingKey);
    return value && value->is_boolean() ? value->get<bool>() : true;
}

void AlternatingRowColors::install(UserDefaults &defaults)
{
    if (!installed())
        installed() = new AlternatingRowColors(defaults, QCoreApplication::instance());
}

bool AlternatingRowColors::cachedAlternatingRowColors()
{
    return installed() ? installed()->cached() : true;
}

AlternatingRowColors::AlternatingRowColors(UserDefaults &defaults, QObject *parent)
    : QObject(parent), m_cached(isAlternatingRowColorsEnabled(defaults))
{
    connect(&defaults, &UserDefaults::changed, this, [this, &defaults](const QString &key) {
        if (key != settingKey)
            return;
        const bool enabled = isAlternatingRowColorsEnabled(defaults);
        if (enabled == m_cached)
            return;
        m_cached = enabled;
        NotificationCenter::instance().post(AppNotification::tableReloadData);
    });
    NotificationCenter::instance().observe(
        this, AppNotification::appAppearanceDidChange,
        [](const QVariantMap &) { NotificationCenter::instance().post(AppNotification::tableReloadData); });
}
