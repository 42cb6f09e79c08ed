/*
 * Shows one key and its scalar value side by side in two text parts. Both the height the row asks
 * for and the geometry it applies come from widthsFor, so they agree as long as the two callers
 * share it. Hover callbacks on the parts store their state in the row's two flags.
 */
#include "ui/documents/KeyValueRow.h"

#include "ui/documents/DocumentTreeTextPart.h"

#include <QResizeEvent>

namespace {

constexpr int partSpacing = 2;
// A long key keeps at least this much, or half the line, before it wraps.
constexpr int keyWidthBeforeWrapping = 120;

struct RowWidths {
    int key;
    int value;
};

// The key gets its natural width up to half the line, but that cap is never below 120; the value
// takes what is left, within its own hint and minimum. With width 300 and a key hint of 400, the
// key gets 149 and up to 149 remain for the value.
RowWidths widthsFor(int width, const DocumentTreeTextPart *key, const DocumentTreeTextPart *value)
{
    const int keyWidth = qMin(key->sizeHint().width(), qMax(keyWidthBeforeWrapping, (width - partSpacing) / 2));
    const int valueWidth = qMin(value->sizeHint().width(),
                                qMax(value->minimumSizeHint().width(), width - keyWidth - partSpacing));
    return RowWidths{qMax(keyWidth, key->minimumSizeHint().width()), valueWidth};
}

} // namespace

KeyValueRow::KeyValueRow(const QString &key, const FormattedPrimitive &formattedPrimitive, QWidget *parent)
    : QWidget(parent),
      m_key(key),
      m_formattedPrimitive(formattedPrimitive),
      m_keyPart(new DocumentTreeTextPart(key + QLatin1Char(':'), MongoFormattedColorToken::primary, this)),
      m_valuePart(new DocumentTreeTextPart(formattedPrimitive.value, formattedPrimitive.colorToken, this))
{
    // Each part is selectable by itself, so a selection covers the key or the value.
    m_keyPart->setSelectable(true);
    m_valuePart->setSelectable(true);
    m_keyPart->onHoveredChanged = [this](bool hovered) { m_isHoveredKey = hovered; };
    m_valuePart->onHoveredChanged = [this](bool hovered) { m_isHoveredValue = hovered; };
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth, and wrapped text would not make the
    // row grow.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize KeyValueRow::sizeHint() const
{
    const QSize key = m_keyPart->sizeHint();
    const QSize value = m_valuePart->sizeHint();
    return QSize(key.width() + partSpacing + value.width(), qMax(key.height(), value.height()));
}

QSize KeyValueRow::minimumSizeHint() const
{
    const QSize key = m_keyPart->minimumSizeHint();
    const QSize value = m_valuePart->minimumSizeHint();
    return QSize(key.width() + partSpacing + value.width(), qMax(key.height(), value.height()));
}

// The taller part decides, since either the key or the value may wrap.
int KeyValueRow::heightForWidth(int width) const
{
    const RowWidths widths = widthsFor(width, m_keyPart, m_valuePart);
    return qMax(m_keyPart->heightForWidth(widths.key), m_valuePart->heightForWidth(widths.value));
}

void KeyValueRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const RowWidths widths = widthsFor(width(), m_keyPart, m_valuePart);
    m_keyPart->setGeometry(0, 0, widths.key, m_keyPart->heightForWidth(widths.key));
    m_valuePart->setGeometry(widths.key + partSpacing, 0, widths.value, m_valuePart->heightForWidth(widths.value));
}
