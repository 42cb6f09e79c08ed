/*
 * Paints the chevron itself and leaves the key to a child text part beside it. The size is fixed
 * once in the constructor from the measured key text, so folding only changes which symbol
 * paintEvent() picks. Hover changes of the key text are passed on to the owner's callback.
 */
#include "ui/documents/ExpandableHeader.h"

#include "ui/documents/DocumentTreeTextPart.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QPainter>

namespace {

constexpr int chevronLeadingSpace = 4;
constexpr int chevronSize = 10;
constexpr int partSpacing = 4;
// 4 + 10 + 4 = 18, so the key text starts 18 points in, clear of the chevron.
constexpr int keyLeft = chevronLeadingSpace + chevronSize + partSpacing;

} // namespace

ExpandableHeader::ExpandableHeader(const QString &key, QWidget *parent)
    : QWidget(parent), m_key(key), m_keyPart(new DocumentTreeTextPart(key + QLatin1Char(':'), MongoFormattedColorToken::primary, this))
{
    // The owner's callback is looked up on every change, so it can be set after construction.
    m_keyPart->onHoveredChanged = [this](bool hovered) {
        if (onHoveredKeyChanged)
            onHoveredKeyChanged(hovered);
    };
    const QSize keySize = m_keyPart->sizeHint();
    m_keyPart->setGeometry(keyLeft, 0, keySize.width(), keySize.height());
    setFixedSize(keyLeft + keySize.width(), keySize.height());
}

void ExpandableHeader::setExpanded(bool expanded)
{
    if (expanded == m_isExpanded)
        return;
    m_isExpanded = expanded;
    // Both chevrons fill the same square, so a repaint is enough and no layout has to run.
    update();
}

QString ExpandableHeader::chevronSymbolName() const
{
    return m_isExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
}

bool ExpandableHeader::isHoveredKey() const
{
    return m_keyPart->isHovered();
}

void ExpandableHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor gray = SystemColors::color(NamedTint::gray, AppearanceService::isDarkFor(this));
    painter.drawPixmap(QPointF(chevronLeadingSpace, (height() - chevronSize) / 2.0),
                       SymbolImage::pixmap(chevronSymbolName(), chevronSize, gray, devicePixelRatioF()));
}
