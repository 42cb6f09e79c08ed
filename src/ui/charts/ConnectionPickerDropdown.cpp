#include "ui/charts/ConnectionPickerDropdown.h"

#include "ui/kit/AccessibleRole.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/HoverBackground.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

ConnectionPickerDropdown::ConnectionPickerDropdown(QList<std::shared_ptr<Connection>> connections,
                                                   SourceDropdownButton::QueryOutputsProvider queryDataSourcesProvider,
                                                   std::function<void(const std::shared_ptr<Connection> &)> onSelect,
                                                   std::function<void(const SourceQueryOutput &)> onSelectQuerySource,
                                                   QWidget *parent)
    : QWidget(parent), m_connections(std::move(connections)),
      m_queryDataSourcesProvider(std::move(queryDataSourcesProvider)), m_onSelect(std::move(onSelect)),
      m_onSelectQuerySource(std::move(onSelectQuerySource)), m_spinner(new Spinner(this))
{
    setFixedHeight(controlHeight);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleRole(this, QAccessible::ComboBox);
    setAccessibleName(placeholderText);
}

ConnectionPickerDropdown::~ConnectionPickerDropdown() { closePopover(); }

void ConnectionPickerDropdown::update(bool isLoading, const std::optional<QString> &title,
                                      const std::optional<QString> &iconName)
{
    m_isLoading = isLoading;
    m_spinner->setRunning(isLoading);
    if (title) {
        m_title = *title;
        m_hasTitle = true;
        setAccessibleName(tr("Data source: %1").arg(*title));
    }
    if (iconName)
        m_iconName = iconName;
    QWidget::update();
}

QColor ConnectionPickerDropdown::borderColor(bool dark) const
{
    return SystemColors::color(NamedTint::connectionPickerBorder, dark);
}

void ConnectionPickerDropdown::togglePopover()
{
    // The list opens while connecting too.
    if (m_popover) {
        closePopover();
        return;
    }
    SourceConnectionsPopover::openFor(
        this, m_popover, m_connections,
        m_queryDataSourcesProvider ? m_queryDataSourcesProvider() : std::vector<SourceQueryOutput>{},
        m_onSelect, m_onSelectQuerySource,
        // Above the control: the empty face sits in the middle of its block.
        [this](QSize size) {
            return mapToGlobal(QPoint(0, 0))
                   - QPoint(SourceConnectionsPopover::shadowMargin, size.height() - SourceConnectionsPopover::shadowMargin + 4);
        });
}

void ConnectionPickerDropdown::closePopover()
{
    SourceConnectionsPopover::closeIn(m_popover);
}

void ConnectionPickerDropdown::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceService::isDarkFor(this);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(hasFocus() ? SystemColors::color(SystemColor::controlAccent, dark) : borderColor(dark), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, 6, 6);

    const QColor secondary = SystemColors::color(SystemColor::secondaryLabel, dark);
    const QColor tertiary = SystemColors::color(SystemColor::tertiaryLabel, dark);
    if (m_iconName && SymbolImage::exists(*m_iconName))
        painter.drawPixmap(QRect(10, (height() - 14) / 2, 14, 14),
                           SymbolImage::pixmap(*m_iconName, 14, secondary, devicePixelRatioF()));
    const QRect trailing(width() - 10 - 12, (height() - 12) / 2, 12, 12);
    QFont font = this->font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    painter.setFont(font);
    painter.setPen(m_hasTitle ? secondary : tertiary);
    const QRect label(labelLeading(), 0, std::max(0, trailing.left() - 8 - labelLeading()), height());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(m_title, Qt::ElideRight, label.width()));
    if (m_isLoading)
        m_spinner->paint(painter, trailing, secondary);
    else
        painter.drawPixmap(trailing.adjusted(1, 1, -1, -1),
                           SymbolImage::pixmap(QStringLiteral("chevron.down"), 10, tertiary, devicePixelRatioF()));
}

void ConnectionPickerDropdown::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovering = true;
    applyHoverBackground(*this, true, 6);
}

void ConnectionPickerDropdown::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    applyHoverBackground(*this, false, 6);
}

void ConnectionPickerDropdown::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    togglePopover();
}

void ConnectionPickerDropdown::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        togglePopover();
        return;
    }
    QWidget::keyPressEvent(event);
}
