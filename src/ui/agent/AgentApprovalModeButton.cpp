/*
 * Draws a chip from one optional approval mode: a symbol tinted by the mode, followed by its
 * title. setMode stores the mode and refits the fixed width, and paintButton later lays the same
 * parts out at the same offsets. Until setMode has run, title() is empty and nothing is painted. A
 * click runs onPress and then brings the hover look up to date.
 */
#include "ui/agent/AgentApprovalModeButton.h"

#include "ui/kit/HoverBackground.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {
constexpr int iconSide = 11;
constexpr qreal cornerRadius = 6;
} // namespace

AgentApprovalModeButton::AgentApprovalModeButton(QWidget *parent) : AgentPanelButton(parent)
{
    setFixedHeight(buttonHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // onPress may destroy the button while it runs, so the guarded pointer is tested before any
    // member is touched again.
    connect(this, &QAbstractButton::clicked, this, [this] {
        QPointer<AgentApprovalModeButton> self(this);
        if (onPress)
            onPress();
        // The menu ran inside; the pointer may rest elsewhere now.
        if (self)
            refreshHoverState();
    });
}

// Shared by setMode and paintButton: the title has to be measured in the font it is drawn with, or
// the fixed width would cut it or leave a gap.
QFont AgentApprovalModeButton::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(13);
    return font;
}

QString AgentApprovalModeButton::title(AgentWriteApprovalMode mode)
{
    return mode == AgentWriteApprovalMode::askApproval ? QStringLiteral("Ask for approval")
                                                       : QStringLiteral("Approve for me");
}

QString AgentApprovalModeButton::menuDescription(AgentWriteApprovalMode mode)
{
    return mode == AgentWriteApprovalMode::askApproval
               ? QStringLiteral("Always ask before running a data-modifying statement")
               : QStringLiteral("Run routine changes, ask only for risky statements");
}

QString AgentApprovalModeButton::symbolName(AgentWriteApprovalMode mode)
{
    return mode == AgentWriteApprovalMode::askApproval ? QStringLiteral("hand.raised")
                                                       : QStringLiteral("exclamationmark.shield");
}

QString AgentApprovalModeButton::title() const
{
    return m_mode ? title(*m_mode) : QString();
}

void AgentApprovalModeButton::setMode(AgentWriteApprovalMode mode)
{
    m_mode = mode;
    setAccessibleName(title(mode));
    // Left margin, icon, gap, title, right margin. A title measuring 100.2 is rounded up to 101,
    // so the chip is 8 + 11 + 5 + 101 + 8 = 133 wide.
    setFixedWidth(8 + iconSide + 5 + int(std::ceil(QFontMetricsF(labelFont()).horizontalAdvance(title(mode)))) + 8);
    update();
}

void AgentApprovalModeButton::paintButton(QPainter &painter, bool dark)
{
    if (!m_mode)
        return;
    // The tint colours the symbol alone; the title below stays secondaryLabel in both modes.
    const SystemColor tint =
        *m_mode == AgentWriteApprovalMode::autoApprove ? SystemColor::systemOrange : SystemColor::secondaryLabel;
    const QPixmap icon =
        SymbolImage::pixmap(symbolName(*m_mode), iconSide, SystemColors::color(tint, dark), devicePixelRatioF());
    if (!icon.isNull())
        painter.drawPixmap(QRectF(8, (height() - iconSide) / 2.0, iconSide, iconSide), icon, QRectF(icon.rect()));
    painter.setFont(labelFont());
    painter.setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
    painter.drawText(QRectF(8 + iconSide + 5, 0, width() - (8 + iconSide + 5), height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title(*m_mode));
}

void AgentApprovalModeButton::setHovering(bool hovering)
{
    // The base call comes first because the background is chosen from isHovering(), not from the
    // argument.
    AgentPanelButton::setHovering(hovering);
    applyHoverBackground(*this, isHovering(), cornerRadius);
}
