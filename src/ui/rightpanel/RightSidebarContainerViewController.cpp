#include "ui/rightpanel/RightSidebarContainerViewController.h"

#include "model/AppViewModel.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/ReadyMadeButtons.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeWidget>
#include <QVBoxLayout>

RightSidebarContainerViewController::RightSidebarContainerViewController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RightSidebarContainerViewController"));
    setMouseTracking(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(handleWidth + 6, 8, 8, 8);
    auto *headerRow = new QHBoxLayout;
    m_header = new QLabel(tr("Row Details"), this);
    m_header->setFont(ViewStyle::font(13, QFont::DemiBold));
    IconButton *closeButton = makeToolbarIconButton(QStringLiteral("xmark"), [this] { close(); }, this);
    closeButton->setTooltipText(tr("Close"));
    // The header row keeps its height.
    closeButton->setFixedSize(21, 21);
    headerRow->addWidget(m_header, 1);
    headerRow->addWidget(closeButton);
    layout->addLayout(headerRow);
    m_fields = new QTreeWidget(this);
    m_fields->setColumnCount(2);
    m_fields->setHeaderLabels({tr("Field"), tr("Value")});
    m_fields->setRootIsDecorated(false);
    m_fields->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_fields, 1);
}

void RightSidebarContainerViewController::refreshContent()
{
    m_fields->clear();
    const auto row = selectedRow ? selectedRow() : std::nullopt;
    if (!row) {
        auto *item = new QTreeWidgetItem(m_fields, {tr("No row selected"), QString()});
        item->setDisabled(true);
        return;
    }
    for (const QueryRowMap::Entry &cell : *row) {
        const QString text = cell.value.value() ? cell.value.value()->description() : QStringLiteral("NULL");
        new QTreeWidgetItem(m_fields, {cell.key, text});
    }
}

int RightSidebarContainerViewController::shownFieldCount() const
{
    return m_fields->topLevelItemCount();
}

void RightSidebarContainerViewController::tearDown()
{
    m_tornDown = true;
}

void RightSidebarContainerViewController::close()
{
    if (onClose)
        onClose();
}

void RightSidebarContainerViewController::resizeByDrag(double dragDistance)
{
    if (!appViewModel)
        return;
    const double old = appViewModel->rightSidebarWidth();
    const double width = qBound(minimumWidth, old - dragDistance, maximumWidth);
    if (width == old)
        return;
    appViewModel->setRightSidebarWidth(width);
    if (onWidthChange)
        onWidthChange(width);
}

void RightSidebarContainerViewController::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && event->position().x() <= handleWidth)
        m_dragStartX = event->globalPosition().x();
    QWidget::mousePressEvent(event);
}

void RightSidebarContainerViewController::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(event->position().x() <= handleWidth || m_dragStartX ? Qt::SplitHCursor : Qt::ArrowCursor);
    if (m_dragStartX) {
        const double x = event->globalPosition().x();
        resizeByDrag(x - *m_dragStartX);
        m_dragStartX = x;
    }
    QWidget::mouseMoveEvent(event);
}

void RightSidebarContainerViewController::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragStartX.reset();
    QWidget::mouseReleaseEvent(event);
}

void RightSidebarContainerViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = SystemColors::current(SystemColor::controlBackground, this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect().adjusted(handleWidth, 0, 0, 0), 10, 10);
}
