/*
 * Shows the first of the chosen connections as a chip, or a placeholder text when there is none.
 * setConnections caches the name, type and preferred width, and paintButton draws from that cache
 * without going back to the connection. The preferred width and the collapsed flag are kept apart,
 * and applyWidth combines them whenever either changes.
 */
#include "ui/agent/AgentChatConnectionButton.h"

#include "model/Connection.h"
#include "ui/connectionsetup/DatabaseSelectionView.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>

#include <cmath>

namespace {
constexpr int iconSide = 14;
const QString emptyText = QStringLiteral("Connection");
} // namespace

AgentChatConnectionButton::AgentChatConnectionButton(QWidget *parent) : AgentPanelButton(parent)
{
    setFixedHeight(buttonHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Starts in the empty state, so the width and accessible name are set before an owner supplies
    // a choice.
    setConnections({});
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onPress)
            onPress();
    });
}

QFont AgentChatConnectionButton::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(13);
    return font;
}

void AgentChatConnectionButton::setConnections(const AgentConnections &connections)
{
    const QFontMetricsF metrics(labelFont());
    // A null first entry counts as no choice, even when later entries hold a connection.
    if (connections.isEmpty() || !connections.first()) {
        m_name.clear();
        m_type.reset();
        m_preferredWidth = int(std::ceil(metrics.horizontalAdvance(emptyText))) + 6;
        setAccessibleName(emptyText);
    } else {
        m_name = connections.first()->name();
        m_type = connections.first()->databaseType();
        // The cap applies to the name alone. A name measuring 80.3 gives 81 and a chip of 107; one
        // measuring 150 gives 120 and a chip of 146.
        const int nameWidth = std::min(int(std::ceil(metrics.horizontalAdvance(m_name))), maximumNameWidth);
        // The 22 is what paintButton puts before the name (4 + 14 + 4) and the last 4 is its right
        // margin; change both places together.
        m_preferredWidth = nameWidth + 22 + 4;
        setAccessibleName(tr("Connection: %1").arg(m_name));
    }
    applyWidth();
    update();
}

void AgentChatConnectionButton::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    applyWidth();
}

void AgentChatConnectionButton::applyWidth()
{
    // Collapsing leaves m_preferredWidth alone, so expanding restores the width of the latest
    // connection, even one set while collapsed.
    setFixedWidth(m_collapsed ? 0 : m_preferredWidth);
}

void AgentChatConnectionButton::paintButton(QPainter &painter, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(labelFont());
    const QFontMetricsF metrics(labelFont());
    if (m_name.isEmpty()) {
        painter.setPen(SystemColors::color(SystemColor::tertiaryLabel, dark));
        painter.drawText(QRectF(6, 0, width() - 6, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         emptyText);
    } else {
        // m_type is dereferenced unchecked: setConnections sets it together with the name and
        // clears both together, so a name that isn't empty implies a type.
        const QPixmap icon = SymbolImage::pixmap(DatabaseSelectionView::iconAsset(*m_type), iconSide,
                                                 SystemColors::color(SystemColor::label, dark), devicePixelRatioF());
        if (!icon.isNull())
            painter.drawPixmap(QRectF(4, (height() - iconSide) / 2.0, iconSide, iconSide), icon, QRectF(icon.rect()));
        const qreal nameLeft = 4 + iconSide + 4;
        // Undoes the sum in setConnections: a chip of 146 leaves 146 - 22 - 4 = 120 for the name,
        // and a longer name ends in an ellipsis.
        const qreal room = width() - nameLeft - 4;
        painter.setPen(SystemColors::color(SystemColor::label, dark));
        painter.drawText(QRectF(nameLeft, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         metrics.elidedText(m_name, Qt::ElideRight, room));
    }
    // Painted last, so the hover fill lies over the icon and name, and its pen and brush cannot
    // affect their drawing.
    if (isHovering()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::color(NamedTint::agentChipHover, dark));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
}
