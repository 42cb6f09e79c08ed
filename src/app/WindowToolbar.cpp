#include "app/WindowToolbar.h"

#include "ui/kit/IconButton.h"

#include <QHBoxLayout>

WindowToolbar::WindowToolbar(const QStringList &itemIdentifiers, QWidget *parent)
    : QWidget(parent), m_identifiers(itemIdentifiers)
{
    setObjectName(QStringLiteral("WindowToolbar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (const QString &identifier : itemIdentifiers) {
        if (identifier == sidebarItemIdentifier) {
            // "sidebar.left" in a 28-point square with a hover fill.
            m_sidebarButton = new IconButton(ButtonStyle::WindowToolbarButtonStyle, QStringLiteral("sidebar.left"), this);
            m_sidebarButton->setToolTip(tr("Toggle Sidebar") + QStringLiteral("  Ctrl+["));
            m_sidebarButton->setAccessibleName(tr("Sidebar"));
            layout->addWidget(m_sidebarButton);
        } else if (identifier == environmentItemIdentifier) {
            m_environmentButton = new EnvironmentMenuLabel(this);
            m_environmentButton->setToolTip(tr("Switch Environment"));
            m_environmentButton->setAccessibleName(tr("Environment"));
            setEnvironmentTitle(tr("Select Environment"), false);
            layout->addWidget(m_environmentButton);
        }
    }
    layout->addStretch(1);
    setVisible(!itemIdentifiers.isEmpty());
}

void WindowToolbar::setEnvironmentTitle(const QString &title, bool isLoading)
{
    if (m_environmentButton)
        m_environmentButton->setTitle(title, isLoading);
}
