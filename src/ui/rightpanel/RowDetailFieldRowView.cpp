/*
 * Builds one column's name, type and value, and for an editable field connects the text and the
 * NULL switch to the caller's callbacks. The constructor fixes whether the row edits; showCell
 * later moves a read-only row to another cell and touches only what differs. For that it keeps the
 * value, its text and its nullness. Colours are set by applyColors, except the box's fill, which
 * is looked up at each paint.
 */
#include "ui/rightpanel/RowDetailFieldRowView.h"

#include "ui/kit/AppearanceService.h"
#include "ui/rightpanel/ColorWithAlpha.h"
#include "ui/rightpanel/RowDetailValueFormatting.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/rightpanel/SidebarValueTextView.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The rounded box behind a value.
class ValueBox : public QWidget {
public:
    explicit ValueBox(bool isEditing) : m_isEditing(isEditing)
    {
        // As tall as the value, whatever room the list has to spare.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 10, 10);
        // Looked up at paint time, so the update() in applyColors is enough to refresh it.
        painter.fillPath(box, RowDetailFieldRowView::valueContainerColor(m_isEditing, AppearanceService::isDarkFor(this)));
    }

private:
    bool m_isEditing;
};

} // namespace

// Two conditions work together: isEditing says the panel is in edit mode, editable that this field
// may be typed. Only with both does the row get a NULL switch, a writable view and the editing
// fill. The isNull argument is the state of the edit, while m_valueIsNull comes from the cell.
RowDetailFieldRowView::RowDetailFieldRowView(const QString &columnName, const QueryRowInfo &cell, const QString &text,
                                             bool isEditing, bool isNull, bool editable, Callbacks callbacks,
                                             QWidget *parent)
    : QWidget(parent), m_columnName(columnName), m_isEditing(isEditing), m_valueIsNull(cell.isNull()),
      m_value(cell.value()), m_text(text)
{
    setObjectName(QStringLiteral("RowDetailFieldRowView"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *content = new QVBoxLayout(this);
    content->setContentsMargins(12, 4, 12, 4);
    content->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    m_nameLabel = new QLabel(columnName, this);
    m_nameLabel->setFont(ViewStyle::font(12));
    m_typeLabel = new QLabel(cell.dataType(), this);
    m_typeLabel->setFont(ViewStyle::font(11));
    header->addWidget(m_nameLabel);
    header->addStretch(1);
    header->addWidget(m_typeLabel);
    if (isEditing && editable) {
        m_nullToggle = new QCheckBox(tr("NULL"), this);
        m_nullToggle->setFont(ViewStyle::font(11));
        m_nullToggle->setAccessibleName(columnName + tr(" is NULL"));
        // Set before the connection below, so the starting state does not reach onNullChange, nor
        // the slot's use of m_valueView, which is still null here.
        m_nullToggle->setChecked(isNull);
        // The switch fits the header's line instead of setting its height.
        m_nullToggle->setFixedHeight(m_nameLabel->sizeHint().height());
        connect(m_nullToggle, &QCheckBox::toggled, this, [this, onNullChange = callbacks.onNullChange](bool on) {
            // The text is only disabled, not cleared, so switching NULL off gives back what was
            // typed.
            m_valueView->setEnabled(!on);
            if (onNullChange)
                onNullChange(on);
        });
        header->addWidget(m_nullToggle);
    }
    content->addLayout(header);

    m_valueContainer = new ValueBox(isEditing && editable);
    m_valueContainer->setParent(this);
    auto *boxLayout = new QVBoxLayout(m_valueContainer);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    m_valueView = new SidebarValueTextView(m_valueContainer);
    m_valueView->setPlainText(text);
    m_valueView->setReadOnly(!(isEditing && editable));
    // A shown value has nothing to take back, and its replacements would pile up there.
    m_valueView->setUndoRedoEnabled(isEditing && editable);
    m_valueView->setTextInteractionFlags(isEditing && editable
                                             ? Qt::TextEditorInteraction
                                             : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_valueView->setAccessibleName(columnName);
    m_valueView->setEnabled(!(m_nullToggle && isNull));
    // Assigned after the text was put in, so filling the view does not count as an edit.
    m_valueView->onTextChange = std::move(callbacks.onTextChange);
    // Must follow setReadOnly, which describePlaceholder checks.
    describePlaceholder(cell);
    boxLayout->addWidget(m_valueView);
    content->addWidget(m_valueContainer);
    applyColors();
}

void RowDetailFieldRowView::showCell(const QueryRowInfo &cell, const std::function<QString(const QueryRowInfo &)> &textOf)
{
    if (m_typeLabel->text() != cell.dataType())
        m_typeLabel->setText(cell.dataType());
    if (!showsSameNestedValue(cell)) {
        // Different values can read the same. The view is then left alone, but m_value below still
        // moves on to the new cell.
        if (const QString text = textOf(cell); text != m_text) {
            m_text = text;
            m_valueView->replaceText(text);
        }
        m_value = cell.value();
    }
    describePlaceholder(cell);
    const bool isNull = cell.isNull();
    // Of all the colours only the value's depends on the cell, and only through its nullness, so
    // they are set again just when that flips.
    if (isNull != m_valueIsNull) {
        m_valueIsNull = isNull;
        applyColors();
    }
}

void RowDetailFieldRowView::describePlaceholder(const QueryRowInfo &cell)
{
    // An edited field shows the text typed, not a placeholder.
    const std::optional<CellPlaceholder> placeholder =
        m_valueView->isReadOnly() ? RowDetailValueFormatting::placeholderOf(cell) : std::nullopt;
    const QString description = placeholder ? cellPlaceholderTexts(*placeholder).spoken : QString();
    if (m_valueView->accessibleDescription() != description)
        m_valueView->setAccessibleDescription(description);
}

bool RowDetailFieldRowView::showsSameNestedValue(const QueryRowInfo &cell) const
{
    // The kinds are compared first, so that toArray and toObject are asked only of values of that
    // kind. Scalars and missing values answer false and get their text made anew.
    const std::optional<DatabaseValue> &next = cell.value();
    if (!m_value || !next || m_value->kind() != next->kind())
        return false;
    switch (next->kind()) {
    // Compares addresses, not contents: two equal but separate lists count as different, which
    // costs a new text but never shows a stale one.
    case DatabaseValue::Kind::Array: return &m_value->toArray() == &next->toArray();
    case DatabaseValue::Kind::Object: return &m_value->toObject() == &next->toObject();
    default: return false;
    }
}

QColor RowDetailFieldRowView::valueContainerColor(bool isEditing, bool dark)
{
    // In the dark appearance both fills are white at a low opacity, 0.11 for an edited value and
    // 0.085 for a shown one; the light appearance uses two system colours.
    if (dark)
        return withAlpha(SystemColors::color(NamedTint::white, true), isEditing ? 0.11 : 0.085);
    return isEditing ? SystemColors::color(SystemColor::textBackground, false)
                     : SystemColors::color(SystemColor::secondarySystemFill, false);
}

void RowDetailFieldRowView::applyColors()
{
    const bool dark = AppearanceService::isDarkFor(this);
    ViewStyle::setTextColor(m_nameLabel, SystemColors::color(SystemColor::secondaryLabel, dark));
    ViewStyle::setTextColor(m_typeLabel, SystemColors::color(SystemColor::secondaryLabel, dark));
    // NULL is dimmed only in a read-only row; in an editing row the text keeps the normal label
    // colour.
    const bool faint = !m_isEditing && m_valueIsNull;
    ViewStyle::setTextColor(m_valueView, SystemColors::color(faint ? SystemColor::tertiaryLabel : SystemColor::label, dark));
    if (m_nullToggle)
        ViewStyle::setTextColor(m_nullToggle, SystemColors::color(SystemColor::secondaryLabel, dark));
    m_valueContainer->update();
}
