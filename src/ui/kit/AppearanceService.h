#pragma once

#include <QObject>
#include <QPalette>

#include <optional>

class NotificationCenter;
class QWidget;
class UserDefaults;

// The "appearance" setting: 0 follows the system, 1 light, 2 dark; anything else follows the system.
enum class AppearanceMode { system = 0, light = 1, dark = 2 };

// The effective appearance of one interface environment. It posts "appAppearanceDidChange" to its
// environment's notification centre whenever that changes; the application's own appearance also applies Fusion with our light and
// dark palettes to the application, and gives the palette it found back when it goes.
class AppearanceService : public QObject {
    Q_OBJECT
public:
    enum class Scope {
        // The application's appearance: Fusion and our palette on the application.
        application,
        // Only what the widgets of its environment read.
        environment,
    };

    // Posts its changes to notifications, which outlives it.
    AppearanceService(Scope scope, NotificationCenter &notifications, QObject *parent = nullptr);
    ~AppearanceService() override;

    static AppearanceMode storedMode(const UserDefaults &defaults);
    // Lightness of the platform's own window colour.
    static bool paletteIsDark(const QPalette &palette);
    // The appearance the widget is shown in: its environment's, else the application palette's.
    static bool isDarkFor(const QWidget *widget);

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
    void apply();

    Scope m_scope;
    NotificationCenter &m_notifications;
    AppearanceMode m_mode = AppearanceMode::system;
    bool m_systemDark = false;
    bool m_dark = false;
    bool m_applied = false;
    bool m_watching = false;
    // The application's palette before this appearance first applied its own.
    std::optional<QPalette> m_paletteBefore;
    QMetaObject::Connection m_defaultsConnection;
};
