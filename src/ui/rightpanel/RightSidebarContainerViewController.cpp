#include "ui/rightpanel/RightSidebarContainerViewController.h"

#include "model/AppViewModel.h"
#include "services/ConnectionInstance.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/rightpanel/RightSidebarResizeHandleView.h"
#include "ui/rightpanel/RowDetailSidebarViewController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

RightSidebarContainerViewController::RightSidebarContainerViewController(
    ConnectionInstance *instance, AppViewModel *appViewModel, std::function<void(double)> onWidthChange,
    std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_instance(instance), m_appViewModel(appViewModel),
      m_onWidthChange(std::move(onWidthChange)), m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("RightSidebarContainerViewController"));
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    m_dividerView = new RightSidebarResizeHandleView(this);
    QPointer<RightSidebarContainerViewController> self(this);
    m_dividerView->onDrag = [self](double distance) {
        if (self)
            self->handleResizeDrag(distance);
    };
    m_dividerView->onDragEnd = [self] {
        if (self)
            self->finishResizeDrag();
    };
    root->addWidget(m_dividerView);

    m_contentRegion = new QWidget(this);
    root->addWidget(m_contentRegion, 1);
    auto *content = new QVBoxLayout(m_contentRegion);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);

    m_headerView = new QWidget(m_contentRegion);
    m_headerView->setFixedHeight(headerHeight);
    auto *header = new QHBoxLayout(m_headerView);
    header->setContentsMargins(12, 0, 4, 0);
    header->setSpacing(4);
    m_titleLabel = new QLabel(m_headerView);
    m_titleLabel->setObjectName(QStringLiteral("rightSidebarTitle"));
    m_titleLabel->setFont(ViewStyle::font(13, QFont::DemiBold));
    header->addWidget(m_titleLabel, 1);
    m_closeButton = makeToolbarIconButton(QStringLiteral("xmark"), [self] {
        if (self && self->m_onClose)
            self->m_onClose();
    }, m_headerView);
    m_closeButton->setTooltipText(tr("Close"));
    m_closeButton->setAccessibleName(tr("Close"));
    m_closeButton->setFixedSize(30, 30);
    header->addWidget(m_closeButton);
    content->addWidget(m_headerView);

    m_childHost = new QWidget(m_contentRegion);
    auto *host = new QVBoxLayout(m_childHost);
    host->setContentsMargins(0, 0, 0, 0);
    content->addWidget(m_childHost, 1);
    updateHeader();
}

RightSidebarContainerViewController::~RightSidebarContainerViewController() = default;

void RightSidebarContainerViewController::selectInitialMode()
{
    switchMode(Mode::rowDetail);
}

void RightSidebarContainerViewController::switchMode(Mode mode)
{
    m_mode = mode;
    if (!m_rowDetailController)
        m_rowDetailController = new RowDetailSidebarViewController(m_instance, m_childHost);
    QWidget *target = m_rowDetailController;
    updateHeader();
    if (target == m_activeChild)
        return;
    if (m_activeChild) {
        m_activeChild->hide();
        m_childHost->layout()->removeWidget(m_activeChild);
    }
    m_childHost->layout()->addWidget(target);
    target->show();
    m_activeChild = target;
    if (target == m_rowDetailController && !m_rowDetailController->hasLoadedInitialContent) {
        m_rowDetailController->hasLoadedInitialContent = true;
        if (m_rowDetailController->isVisible())
            m_rowDetailController->reload(false);
        else
            m_rowDetailController->needsReloadOnAttach = true;
    }
}

void RightSidebarContainerViewController::updateHeader()
{
    m_titleLabel->setText(tr("Row Detail"));
}

QString RightSidebarContainerViewController::headerTitle() const
{
    return m_titleLabel->text();
}

double RightSidebarContainerViewController::currentWidth() const
{
    return m_draggedWidth.value_or(m_appViewModel ? m_appViewModel->rightSidebarWidth() : minimumWidth);
}

void RightSidebarContainerViewController::handleResizeDrag(double distance)
{
    if (!m_appViewModel)
        return;
    const double current = currentWidth();
    const double width = std::clamp(current - distance, minimumWidth, maximumWidth);
    if (width == current)
        return;
    // Stored once the drag ends: a write per move would rewrite the settings file at every step.
    m_draggedWidth = width;
    if (m_onWidthChange)
        m_onWidthChange(width);
}

void RightSidebarContainerViewController::finishResizeDrag()
{
    if (!m_draggedWidth || !m_appViewModel)
        return;
    const double width = *m_draggedWidth;
    m_draggedWidth.reset();
    m_appViewModel->setRightSidebarWidth(width);
}

void RightSidebarContainerViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect().adjusted(RightSidebarResizeHandleView::handleWidth, 0, 0, 0)), 10, 10);
    painter.fillPath(panel, SystemColors::color(SystemColor::controlBackground, AppearanceService::isDarkFor(this)));
}
