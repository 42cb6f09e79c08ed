#pragma once

#include <QObject>
#include <QPalette>

class UserDefaults;

// The "appearance" setting: 0 follows the system, 1 light, 2 dark; anything else follows the system.
enum class AppearanceMode { system = 0, light = 1, dark = 2 };

// Applies Fusion with our light and dark palettes and posts "appAppearanceDidChange" whenever the
// effective appearance changes.
class AppearanceService : public QObject {
    Q_OBJECT
public:
    static AppearanceService &shared();

    static AppearanceMode storedMode(const UserDefaults &defaults);
    // Lightness of the platform's own window colour.
    static bool paletteIsDark(const QPalette &palette);

    // Reads "appearance" and applies it; observes the setting and the platform theme from then on.
    void applyStoredAppearance(UserDefaults &defaults);
    void setMode(AppearanceMode mode);
    AppearanceMode mode() const { return m_mode; }
    bool isDark() const { return m_dark; }
    // For tests and platforms that report a theme change: what "system" resolves to.
    void setSystemIsDark(bool dark);

signals:
    void effectiveAppearanceChanged(bool dark);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppearanceService();
    void apply();

    AppearanceMode m_mode = AppearanceMode::system;
    bool m_systemDark = false;
    bool m_dark = false;
    bool m_applied = false;
    bool m_watching = false;
    QMetaObject::Connection m_defaultsConnection;
};
