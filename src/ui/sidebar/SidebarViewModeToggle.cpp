#include "ui/sidebar/SidebarViewModeToggle.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/CustomTooltip.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/sidebar/SidebarViewModel.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>

SegmentIconButton::SegmentIconButton(const QString &icon, QWidget *parent) : QAbstractButton(parent), m_icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

void SegmentIconButton::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

QColor SegmentIconButton::fill(bool dark) const
{
    if (m_selected)
        return SystemColors::withOpacity(SystemColors::color(SystemColor::separator, dark), 0.5);
    if (m_hovering)
        return dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, dark), 0.04)
                    : SystemColors::withOpacity(SystemColors::color(NamedTint::black, dark), 0.03);
    return Qt::transparent;
}

void SegmentIconButton::paintEvent(QPaintEvent *)
{
    const bool dark = AppearanceService::isDarkFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill(dark));
    painter.drawRoundedRect(QRectF(rect()), 7, 7);
    const QColor tint = SystemColors::color(m_selected ? SystemColor::label : SystemColor::secondaryLabel, dark);
    const QPixmap symbol = SymbolImage::pixmap(m_icon, 12, tint, devicePixelRatioF());
    const QSizeF size = symbol.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), symbol);
    if (hasFocus()) {
        painter.setPen(QPen(SystemColors::color(SystemColor::controlAccent, dark), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }
}

void SegmentIconButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    update();
}

void SegmentIconButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

SidebarViewModeToggle::SidebarViewModeToggle(SidebarViewModel *viewModel, QWidget *parent)
    : ToolbarIsland(parent), m_viewModel(viewModel)
{
    setObjectName(QStringLiteral("SidebarViewModeToggle"));
    contentLayout()->setSpacing(2);
    m_tables = new SegmentIconButton(QStringLiteral("tablecells"), this);
    m_tables->setObjectName(QStringLiteral("TablesSegment"));
    m_history = new SegmentIconButton(QStringLiteral("clock.arrow.circlepath"), this);
    m_history->setObjectName(QStringLiteral("HistorySegment"));
    contentLayout()->addWidget(m_tables);
    contentLayout()->addWidget(m_history);
    setCustomTooltip(m_tables, tr("Tables"), std::nullopt, TooltipPosition::bottom, 1.5, 8);
    setCustomTooltip(m_history, tr("Query History"), std::nullopt, TooltipPosition::bottom, 1.5, 8);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_tables, &QAbstractButton::clicked, this, [this] { m_viewModel->setSidebarViewMode(SidebarViewMode::tables); });
    connect(m_history, &QAbstractButton::clicked, this, [this] { m_viewModel->setSidebarViewMode(SidebarViewMode::history); });
    m_history->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_history, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu *menu = makeHistoryMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_history->mapToGlobal(at));
    });
    connect(m_viewModel, &SidebarViewModel::sidebarViewModeChanged, this, &SidebarViewModeToggle::sync);
    sync();
}

QMenu *SidebarViewModeToggle::makeHistoryMenu()
{
    auto *menu = new QMenu(this);
    QAction *advanced = menu->addAction(SymbolImage::icon(QStringLiteral("rectangle.expand.vertical"), 14,
                                                          SystemColors::current(SystemColor::label, this)),
                                        tr("Advanced View..."));
    connect(advanced, &QAction::triggered, this, [this] { m_viewModel->setShowingAdvancedHistory(true); });
    return menu;
}

void SidebarViewModeToggle::sync()
{
    m_tables->setSelected(m_viewModel->sidebarViewMode() == SidebarViewMode::tables);
    m_history->setSelected(m_viewModel->sidebarViewMode() == SidebarViewMode::history);
}
