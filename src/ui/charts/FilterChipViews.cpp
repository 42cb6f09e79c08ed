/*
 * Draws the filter row's two kinds of button and turns presses into callbacks. Both run their
 * callback at once on a left press without passing it to the base class, so the release has no
 * click to complete and one press gives one call; clicks from the keyboard reach the same callback
 * through the clicked signal. Each sizeHint reserves the insets that painting uses later, so the
 * numbers in both must change together.
 */
#include "ui/charts/FilterChipViews.h"

#include "model/HoverHighlight.h"
#include "ui/kit/CustomTooltip.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

QFont mediumFont(int size)
{
    QFont font;
    font.setPixelSize(size);
    font.setWeight(QFont::Medium);
    return font;
}

// Fills nothing when forHover gives no value. The opacity is a fraction scaled to QColor's 0 to
// 255 and cut to a whole number: 0.5 gives 127.
void paintHover(QPainter &painter, const QPainterPath &plate, bool hovering, bool dark)
{
    if (const std::optional<HoverHighlight> hover = HoverHighlight::forHover(hovering, dark))
        painter.fillPath(plate, QColor(hover->red, hover->green, hover->blue, int(hover->opacity * 255)));
}

// Half a pixel of inset on each side keeps a one-pixel pen, centred on the path, inside the
// widget; otherwise its outer half would be clipped.
QPainterPath roundedPlate(const QWidget &view)
{
    QPainterPath plate;
    plate.addRoundedRect(QRectF(view.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    return plate;
}

} // namespace

FilterChipView::FilterChipView(const QString &symbolName, const std::optional<QString> &title, bool accent,
                               std::function<void()> action, QWidget *parent)
    : PaintedButton(parent), m_symbolName(symbolName), m_title(title), m_accent(accent), m_action(std::move(action))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title.value_or(symbolName == QLatin1String("plus") ? tr("Add filter") : symbolName));
    // Keyboard presses come as clicks; pointer presses act at once in mousePressEvent.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

QSize FilterChipView::sizeHint() const
{
    // Inset, icon, inset: 26 wide and 4 + 14 + 4 = 22 high without a title. A title 50 wide adds 4
    // + 50 and makes 80, which leaves paintButton exactly 80 - 6 - 24 = 50 for the text.
    int width = 6 + 14 + 6;
    int height = 14;
    if (m_title) {
        const QFontMetrics metrics(mediumFont(12));
        width += 4 + metrics.horizontalAdvance(*m_title);
        height = std::max(height, metrics.height());
    }
    return {width, 4 + height + 4};
}

void FilterChipView::paintButton(QPainter &painter, bool dark)
{
    paintHover(painter, roundedPlate(*this), isHovering(), dark);
    const QColor colour = SystemColors::color(m_accent ? SystemColor::controlAccent : SystemColor::secondaryLabel, dark);
    const QRect icon(6, (height() - 14) / 2, 14, 14);
    painter.drawPixmap(icon, SymbolImage::pixmap(m_symbolName, 11, colour, devicePixelRatioF()));
    if (!m_title)
        return;
    painter.setFont(mediumFont(12));
    painter.setPen(colour);
    // QRect::right() is the last pixel inside, here 19, so the added 1 is needed to start the text
    // at 24.
    const QRect text(icon.right() + 1 + 4, 0, width() - 6 - (icon.right() + 1 + 4), height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, painter.fontMetrics().elidedText(*m_title, Qt::ElideRight, text.width()));
}

void FilterChipView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        PaintedButton::mousePressEvent(event);
        return;
    }
    event->accept();
    if (m_action)
        m_action();
}

void FilterChipView::mouseReleaseEvent(QMouseEvent *event)
{
    // The press already acted.
    event->accept();
}

FilterPillView::FilterPillView(ChartFilterCondition filter, bool isValid, std::function<void(QWidget *)> onEdit,
                               std::function<void()> onRemove, QWidget *parent)
    : PaintedButton(parent), m_filter(std::move(filter)), m_isValid(isValid), m_onEdit(std::move(onEdit)),
      m_onRemove(std::move(onRemove)), m_removeButton(new IconButton(ButtonStyle::SearchClearButtonStyle, QStringLiteral("xmark"), this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_filter.displayText());
    m_removeButton->setSymbolSize(8);
    m_removeButton->setTint(SystemColor::tertiaryLabel);
    m_removeButton->setTooltipText(tr("Remove filter"));
    m_removeButton->setFixedSize(16, 16);
    connect(m_removeButton, &QAbstractButton::clicked, this, [this] {
        if (m_onRemove)
            m_onRemove();
    });
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onEdit)
            m_onEdit(this);
    });
    // Validity is fixed at construction, so the description and tooltip are set once; a change of
    // table needs a new pill.
    if (!m_isValid) {
        setAccessibleDescription(invalidFieldTooltip(m_filter.field));
        setCustomTooltip(this, invalidFieldTooltip(m_filter.field), std::nullopt, TooltipPosition::top, 0, 4);
    }
}

QString FilterPillView::invalidFieldTooltip(const QString &field)
{
    return tr("Field \"%1\" does not exist in current table").arg(field);
}

// The spare pixel keeps a text that just fits from being elided. A text 300 wide is capped and
// gives 8 + 200 + 24 = 232, or 250 with the 14 + 4 of the warning icon.
QSize FilterPillView::sizeHint() const
{
    const QFontMetrics metrics(mediumFont(11));
    const int text = std::min(maximumTextWidth, metrics.horizontalAdvance(m_filter.displayText()) + 1);
    const int warning = m_isValid ? 0 : 14 + 4;
    return {8 + warning + text + 4 + 16 + 4, 3 + std::max(16, metrics.height()) + 3};
}

// Runs from the inset or warning icon to 4 before the remove button: at a width of 232, 232 - 20 -
// 4 - 8 = 200. It reads the current width, so a squeezed pill shortens its text and keeps its
// button.
QRectF FilterPillView::textRect() const
{
    const qreal left = 8 + (m_isValid ? 0 : 14 + 4);
    const qreal removeLeft = width() - 4 - 16;
    return QRectF(left, 0, std::min<qreal>(maximumTextWidth, removeLeft - 4 - left), height());
}

QString FilterPillView::shownText() const
{
    return QFontMetrics(mediumFont(11)).elidedText(m_filter.displayText(), Qt::ElideRight, int(textRect().width()));
}

void FilterPillView::resizeEvent(QResizeEvent *event)
{
    PaintedButton::resizeEvent(event);
    // textRect and sizeHint count on this same 4 + 16 at the right edge.
    m_removeButton->move(width() - 4 - 16, (height() - 16) / 2);
}

void FilterPillView::paintButton(QPainter &painter, bool dark)
{
    const QPainterPath plate = roundedPlate(*this);
    paintHover(painter, plate, isHovering(), dark);
    const QColor orange = SystemColors::color(SystemColor::systemOrange, dark);
    painter.strokePath(plate, QPen(m_isValid ? SystemColors::color(NamedTint::chartFilterPillBorder, dark)
                                             : SystemColors::withOpacity(orange, 0.5),
                                   1));
    if (!m_isValid)
        painter.drawPixmap(QRect(8, (height() - 14) / 2, 14, 14),
                           SymbolImage::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 10, orange, devicePixelRatioF()));
    painter.setFont(mediumFont(11));
    painter.setPen(m_isValid ? SystemColors::color(SystemColor::secondaryLabel, dark) : orange);
    painter.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}

// A press on the remove button goes to that child widget first, so it removes the filter without
// opening the editor.
void FilterPillView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        PaintedButton::mousePressEvent(event);
        return;
    }
    event->accept();
    if (m_onEdit)
        m_onEdit(this);
}

void FilterPillView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}
