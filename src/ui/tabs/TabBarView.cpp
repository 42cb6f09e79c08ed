#include "ui/tabs/TabBarView.h"

#include "model/AppNotification.h"
#include "model/DatabaseTab.h"
#include "platform/NotificationCenter.h"
#include "services/ConnectionInstance.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

QString tabSymbolName(const DatabaseTab &tab, bool isMongoDB)
{
    switch (tab.type()) {
    case DatabaseTab::TabType::functionEditor:
        return QStringLiteral("f.cursive");
    case DatabaseTab::TabType::sqlEditor:
        return QStringLiteral("terminal");
    case DatabaseTab::TabType::canvas:
        return QStringLiteral("rectangle.connected.to.line.below");
    default:
        break;
    }
    switch (tab.viewMode()) {
    case DatabaseTab::ViewMode::content:
        return isMongoDB ? QStringLiteral("text.document") : QStringLiteral("tablecells");
    case DatabaseTab::ViewMode::schema:
        return QStringLiteral("square.stack.3d.up");
    case DatabaseTab::ViewMode::definition:
        return QStringLiteral("ellipsis.curlybraces");
    }
    return QStringLiteral("tablecells");
}

DraggableTabView::DraggableTabView(DatabaseTab *tab, const QString &symbolName, QWidget *parent)
    : QWidget(parent), m_tab(tab), m_symbolName(symbolName)
{
    setObjectName(QStringLiteral("DraggableTabView"));
    setFixedHeight(30);
    setMinimumWidth(120);
    setMaximumWidth(220);
    setAttribute(Qt::WA_Hover);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(30, 0, 6, 0);
    layout->addStretch(1);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setFixedSize(18, 18);
    m_close->setIcon(SymbolImage::icon(QStringLiteral("xmark"), 12, SystemColors::current(SystemColor::secondaryLabel)));
    layout->addWidget(m_close);
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
}

void DraggableTabView::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void DraggableTabView::setLabel(const QString &label)
{
    m_label = label;
    setToolTip(label);
    update();
}

void DraggableTabView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceService::shared().isDark();
    if (m_selected || m_hovering) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::color(m_selected ? NamedTint::tabSelectedFill : NamedTint::tabHoverFill, dark));
        painter.drawRoundedRect(rect().adjusted(1, 1, -1, -1), 8, 8);
    }
    painter.drawPixmap(10, (height() - 14) / 2,
                       SymbolImage::pixmap(m_symbolName, 14, SystemColors::current(SystemColor::secondaryLabel),
                                           devicePixelRatioF()));
    painter.setPen(SystemColors::current(m_selected ? SystemColor::label : SystemColor::secondaryLabel));
    painter.setFont(ViewStyle::font(12, m_selected ? QFont::DemiBold : QFont::Normal));
    const QRect textRect(30, 0, width() - 30 - 28, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(m_label, Qt::ElideMiddle, textRect.width()));
}

void DraggableTabView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && onSelect)
        onSelect();
    event->accept();
}

void DraggableTabView::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void DraggableTabView::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

TabBarView::TabBarView(ConnectionInstance *instance, AppViewModel *appViewModel, QWidget *parent)
    : QWidget(parent), m_instance(instance), m_appViewModel(appViewModel)
{
    setObjectName(QStringLiteral("TabBarView"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 7, 12, 7);
    layout->setSpacing(4);
    m_tabsArea = new QWidget(this);
    auto *tabsLayout = new QHBoxLayout(m_tabsArea);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    tabsLayout->setSpacing(4);
    tabsLayout->addStretch(1);
    m_newTab = new QToolButton(this);
    m_newTab->setAutoRaise(true);
    m_newTab->setToolTip(tr("New Tab"));
    m_newTab->setIcon(SymbolImage::icon(QStringLiteral("plus"), 14, SystemColors::current(SystemColor::label)));
    m_panel = new QToolButton(this);
    m_panel->setAutoRaise(true);
    m_panel->setToolTip(tr("Toggle Row Details"));
    m_panel->setIcon(SymbolImage::icon(QStringLiteral("sidebar.right"), 16, SystemColors::current(SystemColor::label)));
    layout->addWidget(m_tabsArea, 1);
    layout->addWidget(m_newTab);
    layout->addWidget(m_panel);
    connect(m_newTab, &QToolButton::clicked, this, [this] {
        if (onNewTab)
            onNewTab();
    });
    connect(m_panel, &QToolButton::clicked, this,
            [] { NotificationCenter::instance().post(AppNotification::toggleRightSidebar); });
}

void TabBarView::setTabs(const QList<DatabaseTab *> &tabs, DatabaseTab *selected, const QStringList &labels,
                         const QStringList &symbolNames)
{
    auto *tabsLayout = static_cast<QHBoxLayout *>(m_tabsArea->layout());
    for (DraggableTabView *view : m_tabViews) {
        // A tab's own close button may be the caller.
        view->hide();
        tabsLayout->removeWidget(view);
        view->deleteLater();
    }
    m_tabViews.clear();
    for (int i = 0; i < tabs.size(); ++i) {
        DatabaseTab *tab = tabs[i];
        auto *view = new DraggableTabView(tab, symbolNames.value(i), m_tabsArea);
        view->setLabel(labels.value(i));
        view->setSelected(tab == selected);
        view->onSelect = [this, tab] {
            if (onSelectTab)
                onSelectTab(tab);
        };
        view->onClose = [this, tab] {
            if (onCloseTab)
                onCloseTab(tab);
        };
        tabsLayout->insertWidget(i, view);
        m_tabViews.append(view);
    }
}
