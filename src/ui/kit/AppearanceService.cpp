#include "ui/kit/AppearanceService.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QEvent>
#include <QStyleFactory>

AppearanceService &AppearanceService::shared()
{
    static AppearanceService *service = new AppearanceService;
    return *service;
}

AppearanceService::AppearanceService()
{
    if (qApp)
        m_systemDark = paletteIsDark(QGuiApplication::palette());
}

AppearanceMode AppearanceService::storedMode(const UserDefaults &defaults)
{
    const auto value = defaults.value(QStringLiteral("appearance"));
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

QPalette AppearanceService::lightPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xec, 0xec, 0xec));
    p.setColor(QPalette::WindowText, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::Base, QColor(0xff, 0xff, 0xff));
    p.setColor(QPalette::AlternateBase, QColor(0xf4, 0xf5, 0xf5));
    p.setColor(QPalette::Text, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::Button, QColor(0xfb, 0xfb, 0xfb));
    p.setColor(QPalette::ButtonText, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::Highlight, QColor(0x00, 0x64, 0xe1));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xff));
    p.setColor(QPalette::ToolTipText, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::PlaceholderText, QColor(0, 0, 0, 64));
    p.setColor(QPalette::Link, QColor(0x00, 0x7a, 0xff));
    p.setColor(QPalette::Light, QColor(0xff, 0xff, 0xff));
    p.setColor(QPalette::Midlight, QColor(0xf2, 0xf2, 0xf2));
    p.setColor(QPalette::Mid, QColor(0xc8, 0xc8, 0xc8));
    p.setColor(QPalette::Dark, QColor(0xa0, 0xa0, 0xa0));
    p.setColor(QPalette::Shadow, QColor(0x76, 0x76, 0x76));
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0, 0, 0, 64));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0, 0, 0, 64));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0, 0, 0, 64));
    return p;
}

QPalette AppearanceService::darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x2a, 0x2a, 0x2c));
    p.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf7));
    p.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    p.setColor(QPalette::AlternateBase, QColor(0x26, 0x26, 0x28));
    p.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf7));
    p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
    p.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf7));
    p.setColor(QPalette::Highlight, QColor(0x00, 0x58, 0xd0));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0x3a, 0x3a, 0x3c));
    p.setColor(QPalette::ToolTipText, QColor(0xf2, 0xf2, 0xf7));
    p.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 64));
    p.setColor(QPalette::Link, QColor(0x0a, 0x84, 0xff));
    p.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4c));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x42));
    p.setColor(QPalette::Mid, QColor(0x48, 0x48, 0x4a));
    p.setColor(QPalette::Dark, QColor(0x1c, 0x1c, 0x1e));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(255, 255, 255, 64));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(255, 255, 255, 64));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(255, 255, 255, 64));
    return p;
}

void AppearanceService::applyStoredAppearance(UserDefaults &defaults)
{
    if (!m_watching && qApp) {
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
        apply();
    }
    return QObject::eventFilter(watched, event);
}

void AppearanceService::apply()
{
    const bool dark = m_mode == AppearanceMode::dark || (m_mode == AppearanceMode::system && m_systemDark);
    const bool changed = !m_applied || dark != m_dark;
    m_dark = dark;
    if (qApp) {
        if (!m_applied)
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
    }
    const bool firstApply = !m_applied;
    m_applied = true;
    if (changed && !firstApply) {
        emit effectiveAppearanceChanged(dark);
        NotificationCenter::instance().post(QStringLiteral("appAppearanceDidChange"));
    }
}
