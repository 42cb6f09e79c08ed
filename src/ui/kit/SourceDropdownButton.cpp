#include "ui/kit/SourceDropdownButton.h"

#include "model/Connection.h"
#include "ui/kit/AccessibleRole.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/HoverableMenuItem.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int shadowMargin = PopupPanel::shadowMargin;

QWidget *sectionHeader(const QString &text, QWidget *parent)
{
    auto *container = new QWidget(parent);
    auto *layout = new QVBoxLayout(container);
    // Rows stand 6 points inside the list and headers 3, so the header's text begins 3 points left of a row's.
    layout->setContentsMargins(10 - 3, 6, 10, 2);
    auto *label = new QLabel(text, container);
    QFont font = label->font();
    font.setPixelSize(10);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, SystemColors::current(SystemColor::tertiaryLabel, parent));
    label->setPalette(palette);
    layout->addWidget(label);
    return container;
}

} // namespace

QString databaseTypeAssetName(DatabaseType type)
{
    switch (type) {
    case DatabaseType::convex:
        return QStringLiteral("convex");
    case DatabaseType::supabase:
        return QStringLiteral("supabase");
    case DatabaseType::postgres:
        return QStringLiteral("postgres");
    case DatabaseType::mongodb:
        return QStringLiteral("mongodb");
    case DatabaseType::sqlite:
        return QStringLiteral("sqlite");
    case DatabaseType::mysql:
        return QStringLiteral("mysql");
    }
    return {};
}

SourceConnectionsPopover::SourceConnectionsPopover(const QList<std::shared_ptr<Connection>> &connections,
                                                   const std::vector<SourceQueryOutput> &queryOutputs,
                                                   std::function<void(const std::shared_ptr<Connection> &)> onSelect,
                                                   std::function<void(const SourceQueryOutput &)> onSelectQuerySource,
                                                   QWidget *parent)
    : PopupPanel(parent)
{
    setAccessibleName(tr("Data sources"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(shadowMargin + 6, shadowMargin + 6, shadowMargin + 6, shadowMargin + 6);
    column->setSpacing(0);
    if (!queryOutputs.empty()) {
        m_headers.append(tr("QUERY OUTPUTS"));
        column->addWidget(sectionHeader(m_headers.back(), this));
        for (const SourceQueryOutput &output : queryOutputs) {
            auto *row = new HoverableMenuItem(output.outputName, std::nullopt, true,
                                              [onSelectQuerySource, output] {
                                                  if (onSelectQuerySource)
                                                      onSelectQuerySource(output);
                                              },
                                              this);
            row->setIconSymbol(QStringLiteral("tablecells"));
            column->addWidget(row);
            m_rows.append(row);
        }
    }
    if (!connections.isEmpty()) {
        if (!queryOutputs.empty()) {
            m_headers.append(tr("CONNECTIONS"));
            column->addWidget(sectionHeader(m_headers.back(), this));
        }
        for (const std::shared_ptr<Connection> &connection : connections) {
            auto *row = new HoverableMenuItem(connection->name(), std::nullopt, true,
                                              [onSelect, connection] {
                                                  if (onSelect)
                                                      onSelect(connection);
                                              },
                                              this);
            row->setIconSymbol(databaseTypeAssetName(connection->databaseType()));
            column->addWidget(row);
            m_rows.append(row);
        }
    }
    setFixedWidth(listWidth + 2 * shadowMargin);
    adjustSize();
}

void SourceConnectionsPopover::openFor(QWidget *control, QPointer<SourceConnectionsPopover> &slot,
                                       const QList<std::shared_ptr<Connection>> &connections,
                                       const std::vector<SourceQueryOutput> &queryOutputs,
                                       std::function<void(const std::shared_ptr<Connection> &)> onSelect,
                                       std::function<void(const SourceQueryOutput &)> onSelectQuerySource,
                                       const std::function<QPoint(QSize)> &topLeft)
{
    const QPointer<QWidget> guard(control);
    QPointer<SourceConnectionsPopover> *held = &slot;
    auto *popover = new SourceConnectionsPopover(
        connections, queryOutputs,
        [guard, held, onSelect](const std::shared_ptr<Connection> &connection) {
            if (!guard)
                return;
            closeIn(*held);
            if (onSelect)
                onSelect(connection);
        },
        [guard, held, onSelectQuerySource](const SourceQueryOutput &output) {
            if (!guard)
                return;
            closeIn(*held);
            if (onSelectQuerySource)
                onSelectQuerySource(output);
        },
        control);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    slot = popover;
    popover->adjustSize();
    popover->move(topLeft(popover->size()));
    popover->show();
    if (!popover->rows().isEmpty())
        popover->rows().front()->setFocus(Qt::PopupFocusReason);
}

void SourceConnectionsPopover::closeIn(QPointer<SourceConnectionsPopover> &slot)
{
    if (SourceConnectionsPopover *popover = slot) {
        slot.clear();
        popover->close();
    }
}

SourceDropdownButton::SourceDropdownButton(QList<std::shared_ptr<Connection>> connections,
                                           QueryOutputsProvider queryOutputsProvider,
                                           std::function<void(const std::shared_ptr<Connection> &)> onSelect,
                                           std::function<void(const SourceQueryOutput &)> onSelectQuerySource,
                                           QWidget *parent)
    : QWidget(parent), m_connections(std::move(connections)), m_queryOutputsProvider(std::move(queryOutputsProvider)),
      m_onSelect(std::move(onSelect)), m_onSelectQuerySource(std::move(onSelectQuerySource)),
      m_title(tr("Select connection"))
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleRole(this, QAccessible::ComboBox);
    nameForScreenReader();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SourceDropdownButton::setLabel(const QString &label)
{
    m_label = label;
    nameForScreenReader();
}

void SourceDropdownButton::nameForScreenReader()
{
    setAccessibleName(m_label.isEmpty() ? m_title : m_label + QStringLiteral(": ") + m_title);
}

SourceDropdownButton::~SourceDropdownButton()
{
    if (m_popover)
        delete m_popover.data();
}

QFont SourceDropdownButton::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

void SourceDropdownButton::setTitle(const QString &title, const std::optional<QString> &imageAssetName,
                                    const std::optional<QString> &symbolName)
{
    m_title = title;
    m_iconName = imageAssetName ? imageAssetName : symbolName;
    nameForScreenReader();
    updateGeometry();
    update();
}

QSize SourceDropdownButton::sizeHint() const
{
    const double label = std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(m_title));
    return {(m_iconName ? 20 : 0) + static_cast<int>(label) + 16 + 12, 24};
}

void SourceDropdownButton::togglePopover()
{
    if (!isEnabled())
        return;
    if (m_popover) {
        closePopover();
        return;
    }
    SourceConnectionsPopover::openFor(
        this, m_popover, m_connections,
        m_queryOutputsProvider ? m_queryOutputsProvider() : std::vector<SourceQueryOutput>{},
        m_onSelect, m_onSelectQuerySource, [this](QSize) { return mapToGlobal(QPoint(0, height() + 4)) - QPoint(shadowMargin, shadowMargin); });
}

void SourceDropdownButton::closePopover()
{
    SourceConnectionsPopover::closeIn(m_popover);
}

void SourceDropdownButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (event->button() == Qt::LeftButton)
        togglePopover();
}

void SourceDropdownButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        togglePopover();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SourceDropdownButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (!isEnabled())
        return;
    m_hovering = true;
    update();
}

void SourceDropdownButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovering = false;
    update();
}

void SourceDropdownButton::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange && !isEnabled() && m_hovering) {
        m_hovering = false;
        update();
    }
}

void SourceDropdownButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceService::isDarkFor(this);
    if (m_hovering) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(HoverableMenuItem::hoverPlateColor(dark));
        painter.drawRoundedRect(rect(), 6, 6);
    }
    if (hasFocus()) {
        painter.setPen(QPen(SystemColors::color(SystemColor::controlAccent, dark), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    const QColor secondary = SystemColors::color(SystemColor::secondaryLabel, dark);
    int x = 6;
    if (m_iconName) {
        if (SymbolImage::exists(*m_iconName))
            painter.drawPixmap(QRect(x + 1, (height() - 14) / 2, 14, 14),
                               SymbolImage::pixmap(*m_iconName, 14, secondary, devicePixelRatioF()));
        x += 16 + 4;
    }
    const QRect chevron(width() - 6 - 12, (height() - 12) / 2, 12, 12);
    const QFont font = labelFont();
    painter.setFont(font);
    painter.setPen(secondary);
    const QRect label(x, 0, std::max(0, chevron.left() - 4 - x), height());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(m_title, Qt::ElideRight, label.width()));
    painter.drawPixmap(chevron, SymbolImage::pixmap(QStringLiteral("chevron.down"), 12, secondary, devicePixelRatioF()));
}
