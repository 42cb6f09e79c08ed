#pragma once

#include <QObject>
#include <QString>

class UserDefaults;

// The right side panel of one main window, remembered in "rightSidebarVisible" and
// "rightSidebarWidth". Every assignment writes the setting; signals fire only on change.
class AppViewModel : public QObject {
    Q_OBJECT
public:
    static inline const QString visibleKey = QStringLiteral("rightSidebarVisible");
    static inline const QString widthKey = QStringLiteral("rightSidebarWidth");
    static constexpr double defaultWidth = 350.0;

    // defaults: nullptr for UserDefaults::standard().
    explicit AppViewModel(UserDefaults *defaults = nullptr, QObject *parent = nullptr);

    bool isRightSidebarVisible() const { return m_isRightSidebarVisible; }
    double rightSidebarWidth() const { return m_rightSidebarWidth; }
    void setRightSidebarVisible(bool visible);
    void setRightSidebarWidth(double width);

signals:
    void rightSidebarVisibleChanged(bool visible);
    void rightSidebarWidthChanged(double width);

private:
    UserDefaults *m_defaults;
    bool m_isRightSidebarVisible = false;
    double m_rightSidebarWidth = defaultWidth;
};
