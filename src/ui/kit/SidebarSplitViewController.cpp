#include "ui/kit/SidebarSplitViewController.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QVariantAnimation>

SidebarSplitViewController::SidebarSplitViewController(QWidget *sidebar, QWidget *content,
                                                       const Configuration &configuration, QWidget *parent)
    : QWidget(parent), m_configuration(configuration), m_sidebar(sidebar), m_content(content)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setHandleWidth(1);
    m_splitter->setChildrenCollapsible(true);
    m_splitter->addWidget(sidebar);
    m_splitter->addWidget(content);
    m_splitter->setCollapsible(0, true);
    m_splitter->setCollapsible(1, false);
    sidebar->setMinimumWidth(0);
    content->setMinimumWidth(contentMinimumWidth);
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    layout->addWidget(m_splitter);
    m_collapsed = configuration.startsCollapsed;

    connect(m_splitter, &QSplitter::splitterMoved, this, [this] { persistWidth(); });

    NotificationCenter::instance().observe(this, QStringLiteral("ToggleLeftSidebar"), [this](const QVariantMap &info) {
        if (info.value(QStringLiteral("object")).value<QObject *>() == windowObject())
            toggleSidebar();
    });
}

QObject *SidebarSplitViewController::windowObject() const
{
    return m_window ? m_window.data() : window();
}

int SidebarSplitViewController::sidebarWidth() const
{
    return m_splitter->sizes().value(0);
}

int SidebarSplitViewController::expandedWidth() const
{
    const int minWidth = int(m_configuration.minWidth);
    int width = m_lastExpandedWidth;
    if (width <= 0 && !m_configuration.autosaveName && m_configuration.widthPersistenceKey) {
        const double stored = UserDefaults::standard().doubleValue(*m_configuration.widthPersistenceKey, 0);
        if (stored >= m_configuration.minWidth)
            width = int(stored);
    }
    if (width <= 0)
        width = minWidth;
    const int maxWidth = qMax(minWidth, this->width() - contentMinimumWidth - m_splitter->handleWidth());
    return qBound(minWidth, width, maxWidth);
}

void SidebarSplitViewController::persistWidth()
{
    const int width = sidebarWidth();
    if (m_collapsed || m_animation || width < int(m_configuration.minWidth))
        return;
    m_lastExpandedWidth = width;
    if (!m_configuration.autosaveName && m_configuration.widthPersistenceKey)
        UserDefaults::standard().set(*m_configuration.widthPersistenceKey, double(width));
}

void SidebarSplitViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_placed) {
        m_placed = true;
        const int sidebar = m_collapsed ? 0 : expandedWidth();
        m_splitter->setSizes({sidebar, qMax(0, width() - sidebar)});
    }
}

void SidebarSplitViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_placed)
        return;
    const int sidebar = m_collapsed ? 0 : qBound(int(m_configuration.minWidth), sidebarWidth(),
                                                 qMax(int(m_configuration.minWidth), width() - contentMinimumWidth));
    m_splitter->setSizes({sidebar, qMax(0, width() - sidebar)});
}

void SidebarSplitViewController::toggleSidebar()
{
    setCollapsed(!m_collapsed);
}

void SidebarSplitViewController::setCollapsed(bool collapsed, bool animated)
{
    if (collapsed == m_collapsed || m_animation)
        return;
    if (!m_collapsed)
        m_lastExpandedWidth = qMax(sidebarWidth(), int(m_configuration.minWidth));
    const int from = sidebarWidth();
    const int to = collapsed ? 0 : expandedWidth();
    m_collapsed = collapsed;
    QVariantMap info{{QStringLiteral("object"), QVariant::fromValue(windowObject())},
                     {QStringLiteral("isCollapsing"), collapsed}};
    NotificationCenter::instance().post(QStringLiteral("SidebarAnimationWillStart"), info);
    m_sidebar->setMinimumWidth(0);
    if (!animated || !isVisible()) {
        m_splitter->setSizes({to, qMax(0, width() - to)});
        NotificationCenter::instance().post(QStringLiteral("SidebarAnimationDidEnd"),
                                            {{QStringLiteral("object"), QVariant::fromValue(windowObject())}});
        return;
    }
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const int w = value.toInt();
        m_splitter->setSizes({w, qMax(0, width() - w)});
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        m_animation->deleteLater();
        m_animation = nullptr;
        NotificationCenter::instance().post(QStringLiteral("SidebarAnimationDidEnd"),
                                            {{QStringLiteral("object"), QVariant::fromValue(windowObject())}});
    });
    m_animation->start();
}
