/*
 * Draws the dropdown field from a table with one row per style, and works out where its list
 * opens. A mouse press and the opening keys both end in click(), whose clicked signal calls the
 * subclass's openList(). The subclass supplies the text, icon and placeholder state through
 * virtual methods, which are read afresh at each paint, so it has to call shownTextChanged() when
 * they change.
 */
#include "ui/kit/PaintedDropdown.h"

#include "ui/kit/AccessibleRole.h"
#include "ui/kit/HoverableMenuItem.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

constexpr qreal cornerRadius = 6;
constexpr int iconSide = 14;
// The chevron's frame, where a spinner may stand in for it.
constexpr int trailingSide = 12;
// Between the field and a list that opens above or below it.
constexpr int listGap = 4;
// A menu that opens over the field starts just below its top edge.
constexpr int overInset = 2;

// Where the list stands relative to the field; listTopLeft() turns it into an offset.
enum class ListPlacement { over, below, above };

// One look of the dropdown, keyed by its style.
struct DropdownLook {
    DropdownStyle style;
    int inset; // from the ends to the text and to the chevron's frame
    int iconLeft;
    int labelAfterIcon;
    int trailingGap; // between the text and the chevron's frame
    int chevronSide; // centred in its frame
    SystemColor chevronTint;
    QColor (*border)(bool dark); // null: no border until focused
    bool dimsWhenDisabled;
    ListPlacement placement;
};

// Rows are filled by position, so a field added to or moved in DropdownLook has to change in every
// row. Each DropdownStyle needs its row here, since lookOf() has no fallback. The lambdas capture
// nothing, which lets them convert to the plain function pointer.
constexpr DropdownLook looks[] = {
    {DropdownStyle::configuration, 6, 7, 26, 4, 12, SystemColor::tertiaryLabel,
     [](bool dark) {
         return dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, true), 0.10)
                     : SystemColors::withOpacity(SystemColors::color(NamedTint::black, false), 0.08);
     },
     true, ListPlacement::over},
    {DropdownStyle::sourceButton, 6, 7, 26, 4, 12, SystemColor::secondaryLabel, nullptr, false, ListPlacement::below},
    {DropdownStyle::sourcePicker, 10, 10, 28, 8, 10, SystemColor::tertiaryLabel,
     [](bool dark) { return SystemColors::color(NamedTint::connectionPickerBorder, dark); }, false, ListPlacement::above},
};

const DropdownLook &lookOf(DropdownStyle style)
{
    for (const DropdownLook &look : looks)
        if (look.style == style)
            return look;
    Q_UNREACHABLE();
}

} // namespace

PaintedDropdown::PaintedDropdown(DropdownStyle style, QWidget *parent) : PaintedButton(parent), m_style(style)
{
    setFocusPolicy(Qt::StrongFocus);
    setFiresOnPress(true);
    setAccessibleRole(this, QAccessible::ComboBox);
    // The lambda calls openList() only on a click, once the subclass is built. For the same reason
    // the constructor does not call shownTextChanged(), which needs the pure virtual shownText().
    connect(this, &QAbstractButton::clicked, this, [this] { openList(); });
}

void PaintedDropdown::setLabel(const QString &label)
{
    m_label = label;
    shownTextChanged();
}

void PaintedDropdown::shownTextChanged()
{
    setAccessibleName(m_label.isEmpty() ? shownText() : m_label + QStringLiteral(": ") + shownText());
    update();
}

int PaintedDropdown::labelLeading() const
{
    const DropdownLook &look = lookOf(m_style);
    return iconName() ? look.labelAfterIcon : look.inset;
}

QColor PaintedDropdown::borderColor(bool dark) const
{
    const DropdownLook &look = lookOf(m_style);
    return look.border ? look.border(dark) : QColor();
}

QFont PaintedDropdown::labelFont() const
{
    QFont font = this->font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

// Placement is reckoned for the visible frame, then moved out by the shadow margin to give the
// window's corner. With a field 28 high and a margin of 6, a list below has its frame at 28 + 4 =
// 32 and its window at 26.
QPoint PaintedDropdown::listTopLeft(QSize listSize, int shadowMargin) const
{
    int top = overInset;
    switch (lookOf(m_style).placement) {
    case ListPlacement::over:
        break;
    case ListPlacement::below:
        top = height() + listGap;
        break;
    case ListPlacement::above:
        // Takes the margin off both ends to get the visible height. A window 200 high with a
        // margin of 6 shows 188, so the frame starts at -192 and ends at -4, the gap above the
        // field.
        top = -listGap - (listSize.height() - 2 * shadowMargin);
        break;
    }
    return mapToGlobal(QPoint(0, top)) - QPoint(shadowMargin, shadowMargin);
}

void PaintedDropdown::paintButton(QPainter &painter, bool dark)
{
    const DropdownLook &look = lookOf(m_style);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity holds for everything drawn after it, the chevron included, until
    // PaintedButton::paintEvent() restores the painter.
    if (look.dimsWhenDisabled && !isEnabled())
        painter.setOpacity(0.5);
    if (isHovering()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(HoverableMenuItem::hoverPlateColor(dark));
        painter.drawRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    }
    // Focus gives a border even to a style that has none at rest.
    const QColor border = hasFocus() ? SystemColors::color(SystemColor::controlAccent, dark) : borderColor(dark);
    if (border.isValid()) {
        painter.setPen(QPen(border, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a point in, the 1-wide stroke falls wholly inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    }

    const QColor secondary = SystemColors::color(SystemColor::secondaryLabel, dark);
    if (const std::optional<QString> icon = iconName(); icon && SymbolImage::exists(*icon))
        painter.drawPixmap(QRect(look.iconLeft, (height() - iconSide) / 2, iconSide, iconSide),
                           SymbolImage::pixmap(*icon, iconSide, secondary, devicePixelRatioF()));
    // Laid out from the right end. A configuration field 200 wide has its chevron frame at 200 - 6
    // - 12 = 182; with an icon the text starts at 26 and gets 182 - 4 - 26 = 152. In a field too
    // narrow for text the width stops at 0.
    const QRect trailing(width() - look.inset - trailingSide, (height() - trailingSide) / 2, trailingSide, trailingSide);
    const QFont font = labelFont();
    painter.setFont(font);
    painter.setPen(showsPlaceholder() ? SystemColors::color(SystemColor::tertiaryLabel, dark) : secondary);
    const int leading = labelLeading();
    const QRect text(leading, 0, std::max(0, trailing.left() - look.trailingGap - leading), height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(font).elidedText(shownText(), Qt::ElideRight, text.width()));
    paintTrailing(painter, trailing, dark);
}

void PaintedDropdown::paintTrailing(QPainter &painter, const QRect &frame, bool dark)
{
    const DropdownLook &look = lookOf(m_style);
    // Centres a chevron smaller than its frame: a side of 10 in 12 leaves 1 all round, a side of
    // 12 leaves none.
    const int margin = (frame.width() - look.chevronSide) / 2;
    painter.drawPixmap(frame.adjusted(margin, margin, -margin, -margin),
                       SymbolImage::pixmap(QStringLiteral("chevron.down"), look.chevronSide,
                                           SystemColors::color(look.chevronTint, dark), devicePixelRatioF()));
}

void PaintedDropdown::keyPressEvent(QKeyEvent *event)
{
    // A combo box opens as the key goes down; its arrows do not walk the focus as a button's do.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool pressKey = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if ((pressKey && modifiers == Qt::NoModifier) || (event->key() == Qt::Key_Down && modifiers == Qt::AltModifier)) {
        // Repeats of a held key are swallowed, so they neither toggle the list nor travel on to
        // the parent.
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    // Goes past both button classes on purpose: QWidget ignores the key, so it reaches the parent.
    QWidget::keyPressEvent(event);
}

void PaintedDropdown::changeEvent(QEvent *event)
{
    PaintedButton::changeEvent(event);
    // acceptsHover() depends on the enabled state, so without this the hover plate would stay as
    // it was until the pointer next entered or left.
    if (event->type() == QEvent::EnabledChange)
        updateHover();
}
