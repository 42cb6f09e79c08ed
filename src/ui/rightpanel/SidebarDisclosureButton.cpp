/*
 * Paints a section title with a chevron right after it, pointing down when expanded and right when
 * not. The constructor sets the font first, because both sizeHint and the painting place the
 * chevron by the title's measured width. The expanded state is also given to accessibility there,
 * and a click only calls the stored handler.
 */
#include "ui/rightpanel/SidebarDisclosureButton.h"

#include "ui/kit/AccessibleRole.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QPainter>

namespace {
constexpr int chevronSize = 10;
constexpr int chevronGap = 4;
} // namespace

SidebarDisclosureButton::SidebarDisclosureButton(const QString &title, bool isExpanded, std::function<void()> handler,
                                                 QWidget *parent)
    : PaintedButton(parent), m_handler(std::move(handler)), m_isExpanded(isExpanded)
{
    setText(title);
    setAccessibleName(title);
    setAccessibleExpanded(this, isExpanded);
    QFont font = ViewStyle::font(11, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    setFont(font);
    setFixedHeight(buttonHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_handler)
            m_handler();
    });
}

QString SidebarDisclosureButton::chevronSymbolName() const
{
    return m_isExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
}

QSize SidebarDisclosureButton::sizeHint() const
{
    // The same sum as in paintButton: a title 60 wide puts the chevron at 64 and asks for 74.
    return QSize(fontMetrics().horizontalAdvance(text()) + chevronGap + chevronSize, buttonHeight);
}

void SidebarDisclosureButton::paintButton(QPainter &painter, bool dark)
{
    painter.setFont(font());
    painter.setPen(SystemColors::color(SystemColor::secondaryLabel, dark));
    const int titleWidth = fontMetrics().horizontalAdvance(text());
    // The extra pixel leaves room for a title whose drawn width is slightly more than its rounded
    // advance.
    painter.drawText(QRect(0, 0, titleWidth + 1, buttonHeight), Qt::AlignLeft | Qt::AlignVCenter, text());
    const QPixmap chevron = SymbolImage::pixmap(chevronSymbolName(), chevronSize,
                                                SystemColors::color(SystemColor::tertiaryLabel, dark), devicePixelRatioF());
    painter.drawPixmap(QRect(titleWidth + chevronGap, (buttonHeight - chevronSize) / 2, chevronSize, chevronSize), chevron);
}
