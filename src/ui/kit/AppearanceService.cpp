/*
 * Resolves the chosen mode and the system's own darkness to one dark flag, and announces when that
 * flag flips. Setting changes, theme changes and direct calls all store their input first and then
 * go through apply(), the one place that computes the flag. With application scope, apply() also
 * installs the style and palette, and the destructor puts back the palette found at the first
 * apply.
 */
#include "ui/kit/AppearanceService.h"

#include "ui/kit/ApplicationStyle.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/SystemColors.h"

#include <QApplication>
#include <QEvent>
#include <QStyle>

AppearanceService::AppearanceService(Scope scope, NotificationCenter &notifications, QObject *parent)
    : QObject(parent), m_scope(scope), m_notifications(notifications)
{
    if (qApp)
        m_systemDark = paletteIsDark(QGuiApplication::palette());
}

AppearanceService::~AppearanceService()
{
    // Only an application-scope apply() fills m_paletteBefore, so an appearance of environment
    // scope leaves the application's palette alone here.
    if (m_paletteBefore && qApp)
        QApplication::setPalette(*m_paletteBefore);
}

AppearanceMode AppearanceService::storedMode(const UserDefaults &defaults)
{
    const auto value = defaults.value(QStringLiteral("appearance"));
    // A stored 2.0 or "2" is not an integer and falls back to the system's appearance.
    if (!value || !value->is_number_integer())
        return AppearanceMode::system;
    switch (value->get<qint64>()) {
    case 1:
        return AppearanceMode::light;
    case 2:
        return AppearanceMode::dark;
    default:
        return AppearanceMode::system;
    }
}

bool AppearanceService::paletteIsDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

bool AppearanceService::isDarkFor(const QWidget *widget)
{
    if (const InterfaceEnvironment *environment = InterfaceEnvironment::of(widget); environment && environment->appearance)
        return environment->appearance->isDark();
    // Outside every environment (a window without a parent of ours): the application's appearance.
    return qApp && paletteIsDark(QGuiApplication::palette());
}

void AppearanceService::applyStoredAppearance(UserDefaults &defaults)
{
    if (!m_watching && qApp && m_scope == Scope::application) {
        m_watching = true;
        qApp->installEventFilter(this);
    }
    // Follows the settings it was last given; the connection ends with that settings object.
    disconnect(m_defaultsConnection);
    m_defaultsConnection = connect(&defaults, &UserDefaults::changed, this, [this, &defaults](const QString &key) {
        if (key == QLatin1String("appearance"))
            setMode(storedMode(defaults));
    });
    setMode(storedMode(defaults));
}

void AppearanceService::setMode(AppearanceMode mode)
{
    m_mode = mode;
    apply();
}

void AppearanceService::setSystemIsDark(bool dark)
{
    m_systemDark = dark;
    apply();
}

bool AppearanceService::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ThemeChange) {
        // The platform palette is only visible while ours is not installed.
        QApplication::setPalette(QPalette());
        m_systemDark = paletteIsDark(QGuiApplication::palette());
        // Puts our palette back after the reset above, which is needed in light or dark mode too,
        // where the system's change does not alter the result.
        apply();
    }
    return QObject::eventFilter(watched, event);
}

void AppearanceService::apply()
{
    const bool dark = m_mode == AppearanceMode::dark || (m_mode == AppearanceMode::system && m_systemDark);
    const bool changed = !m_applied || dark != m_dark;
    m_dark = dark;
    if (qApp && m_scope == Scope::application) {
        // Taken once only: at a later call the application's palette is already ours, and the
        // destructor would restore that.
        if (!m_paletteBefore) {
            m_paletteBefore = QGuiApplication::palette();
            // Set once per process: a new style object would polish every widget again.
            if (!qobject_cast<ApplicationStyle *>(QApplication::style()))
                QApplication::setStyle(new ApplicationStyle);
        }
        // Runs even when dark has not changed, because eventFilter has just cleared the palette.
        QApplication::setPalette(SystemColors::palette(dark));
    }
    const bool firstApply = !m_applied;
    m_applied = true;
    // The first apply sets the starting point silently. A stored dark mode moves m_dark from false
    // to true at startup without a signal or a post; a later switch to light sends both.
    if (changed && !firstApply) {
        emit effectiveAppearanceChanged(dark);
        m_notifications.post(QStringLiteral("appAppearanceDidChange"));
    }
}
