/*
 * Shows the status item as a QSystemTrayIcon that exists only between show and hide, so the
 * pointer itself tells whether it is shown.
 */
#include "app/StatusItemHost.h"

#include <QSystemTrayIcon>

namespace {

class SystemTrayStatusItemHost : public StatusItemHost {
public:
    void show(const QIcon &icon, const QString &toolTip, QMenu *menu) override
    {
        // A repeated show reuses the icon and updates it.
        if (!m_tray)
            m_tray = std::make_unique<QSystemTrayIcon>();
        m_tray->setIcon(icon);
        m_tray->setToolTip(toolTip);
        // The tray does not own the menu; it must outlive its time here.
        m_tray->setContextMenu(menu);
        m_tray->show();
    }
    void hide() override
    {
        if (!m_tray)
            return;
        m_tray->setContextMenu(nullptr);
        m_tray->hide();
        m_tray.reset();
    }
    bool isShown() const override { return m_tray != nullptr; }

private:
    std::unique_ptr<QSystemTrayIcon> m_tray;
};

} // namespace

std::unique_ptr<StatusItemHost> StatusItemHost::makeSystemTrayHost()
{
    return std::make_unique<SystemTrayStatusItemHost>();
}
