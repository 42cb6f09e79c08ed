#pragma once

#include "ui/kit/EnvironmentMenuLabel.h"

#include <QWidget>

class IconButton;

// The small toolbar of a main window: the sidebar toggle in connection windows and, for Convex
// connections, the environment switcher.
class WindowToolbar : public QWidget {
    Q_OBJECT
public:
    static inline const QString sidebarItemIdentifier = QStringLiteral("CollapseSidebarItem");
    static inline const QString environmentItemIdentifier = QStringLiteral("EnvironmentMenuItem");

    WindowToolbar(const QStringList &itemIdentifiers, QWidget *parent = nullptr);

    QStringList itemIdentifiers() const { return m_identifiers; }
    IconButton *sidebarButton() const { return m_sidebarButton; }
    EnvironmentMenuLabel *environmentButton() const { return m_environmentButton; }
    void setEnvironmentTitle(const QString &title, bool isLoading);

private:
    QStringList m_identifiers;
    IconButton *m_sidebarButton = nullptr;
    EnvironmentMenuLabel *m_environmentButton = nullptr;
};
