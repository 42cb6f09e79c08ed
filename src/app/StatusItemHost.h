#pragma once

#include <QIcon>
#include <QString>

#include <memory>

class QMenu;

// Where the menu-bar item lives. The desktop's tray in the application; tests use a host that
// only records, so the menu can be built without a tray.
class StatusItemHost {
public:
    virtual ~StatusItemHost() = default;
    virtual void show(const QIcon &icon, const QString &toolTip, QMenu *menu) = 0;
    virtual void hide() = 0;
    virtual bool isShown() const = 0;

    static std::unique_ptr<StatusItemHost> makeSystemTrayHost();
};
