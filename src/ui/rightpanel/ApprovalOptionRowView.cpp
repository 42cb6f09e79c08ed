#include "ui/rightpanel/ApprovalOptionRowView.h"

#include "ui/kit/AppearanceService.h"
#include "ui/rightpanel/ColorWithAlpha.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// Keeps the label to one line, cut at the tail.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

} // namespace

ApprovalOptionRowView::ApprovalOptionRowView(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ApprovalOptionRowView"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(1);
    m_titleLabel = new ElidedLabel(title, this);
    m_titleLabel->setFont(ViewStyle::font(TextStyle::body));
    m_subtitleLabel = new QLabel(subtitle, this);
    m_subtitleLabel->setWordWrap(true);
    m_subtitleLabel->setFont(ViewStyle::font(11));
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_subtitleLabel);
    updateColors();
}

QString ApprovalOptionRowView::title() const
{
    return m_titleLabel->text();
}

QString ApprovalOptionRowView::subtitle() const
{
    return m_subtitleLabel->text();
}

void ApprovalOptionRowView::setSelected(bool selected)
{
    m_isSelected = selected;
    updateColors();
}

ApprovalOptionRowView::Colors ApprovalOptionRowView::colors(bool selected, bool hovering, bool dark)
{
    if (selected) {
        const QColor text = SystemColors::color(SystemColor::textBackground, dark);
        return {withAlpha(SystemColors::color(NamedTint::appAccent, dark), hovering ? 0.8 : 1), text, withAlpha(text, 0.75)};
    }
    return {hovering ? SystemColors::color(SystemColor::secondarySystemFill, dark) : QColor(Qt::transparent),
            SystemColors::color(SystemColor::label, dark), SystemColors::color(SystemColor::secondaryLabel, dark)};
}

void ApprovalOptionRowView::updateColors()
{
    const Colors now = colors(m_isSelected, m_isHovering, AppearanceService::isDarkFor(this));
    ViewStyle::setTextColor(m_titleLabel, now.title);
    ViewStyle::setTextColor(m_subtitleLabel, now.subtitle);
    update();
}

void ApprovalOptionRowView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_isHovering = true;
    updateColors();
}

void ApprovalOptionRowView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_isHovering = false;
    updateColors();
}

void ApprovalOptionRowView::mousePressEvent(QMouseEvent *event)
{
    // A click decides at once; the keyboard selection is neither read nor moved.
    if (event->button() == Qt::LeftButton && onSelect)
        onSelect();
}

void ApprovalOptionRowView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(plate, colors(m_isSelected, m_isHovering, AppearanceService::isDarkFor(this)).background);
}
