#include "app/WindowToolbar.h"

#include "app/ConnectionNotFoundView.h"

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
            m_sidebarButton = new SidebarToggleButton(this);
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
