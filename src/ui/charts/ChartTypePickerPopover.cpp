/*
 * Lays out the chart types as titled rows of tiles in a popup and reports the one clicked. A click
 * passes from the tile's action to the popover's callback; the popover doesn't close itself on a
 * choice but leaves that to whoever supplied the callback. It deletes itself once closed, so
 * holders need a guarded pointer and a new instance for each opening.
 */
#include "ui/charts/ChartTypePickerPopover.h"

#include "ui/charts/ChartTypeThumbnail.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QFont pixelFont(int size, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

} // namespace

// The list is built on first use and shared afterwards, so the reference stays valid. Its order is
// the order on screen, and a chart type missing from it can't be picked in the popover.
const QList<ChartTypeSection> &chartTypeSections()
{
    static const QList<ChartTypeSection> sections{
        {QStringLiteral("COLUMN"), {ChartType::groupedColumn, ChartType::stackedColumn, ChartType::hundredPercentStackedColumn}},
        {QStringLiteral("BAR"), {ChartType::groupedBar, ChartType::stackedBar, ChartType::hundredPercentStackedBar}},
        {QStringLiteral("LINE & AREA"), {ChartType::line, ChartType::stackedArea, ChartType::hundredPercentStackedArea}},
        {QStringLiteral("OTHER"), {ChartType::histogram, ChartType::scatter, ChartType::pie}},
        {QStringLiteral("TABLE"), {ChartType::pivotTable}},
    };
    return sections;
}

ChartTypeTileView::ChartTypeTileView(ChartType type, bool isSelected, std::function<void()> action, QWidget *parent)
    : PaintedButton(parent), m_chartType(type), m_isSelected(isSelected), m_action(std::move(action)),
      m_drawingView(new ChartTypeTileDrawingView(type, this))
{
    setFixedWidth(tileWidth);
    setFixedHeight(sizeHint().height());
    // The tile has no layout; the drawing is placed by hand inside the card, and the name is
    // painted below it.
    m_drawingView->move(14, 10);
    setAccessibleName(displayName(type));
    setToolTip(displayName(type));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

QSize ChartTypeTileView::sizeHint() const
{
    // The height is the card, a gap of 3 and one line of the label font. paintButton() uses the
    // same gap and font, so a change to either must be made in both places.
    return {tileWidth, cardHeight + 3 + QFontMetrics(pixelFont(10, QFont::Normal)).height()};
}

QRectF ChartTypeTileView::cardRect() const
{
    // The inset of 0.75 is half the widest border, 1.5, so a selected tile's stroke stays within
    // the widget and isn't clipped.
    return QRectF(0, 0, width(), cardHeight).adjusted(0.75, 0.75, -0.75, -0.75);
}

QPainterPath ChartTypeTileView::focusRingPath() const
{
    QPainterPath ring;
    ring.addRoundedRect(cardRect(), 6, 6);
    return ring;
}

void ChartTypeTileView::paintButton(QPainter &painter, bool dark)
{
    const QColor accent = SystemColors::color(SystemColor::controlAccent, dark);
    QPainterPath card;
    card.addRoundedRect(cardRect(), 6, 6);
    QColor background(Qt::transparent);
    QColor border = SystemColors::color(NamedTint::chartEditorBorder, dark);
    // Selection wins over hovering, so the selected tile looks the same under the pointer. An
    // unselected tile that isn't hovered has a transparent card and only its border shows.
    if (m_isSelected) {
        background = SystemColors::withOpacity(accent, dark ? 0.08 : 0.04);
        border = SystemColors::withOpacity(accent, 0.6);
    } else if (isHovering()) {
        background = SystemColors::color(NamedTint::chartEditorTileHover, dark);
    }
    painter.fillPath(card, background);
    painter.strokePath(card, QPen(border, m_isSelected ? 1.5 : 1.0));

    painter.setFont(pixelFont(10, QFont::Normal));
    painter.setPen(SystemColors::color(m_isSelected ? SystemColor::label : SystemColor::secondaryLabel, dark));
    const QRect labelRect(0, cardHeight + 3, width(), height() - cardHeight - 3);
    // A name wider than the tile is cut with an ellipsis; the tooltip and accessible name keep it
    // whole.
    painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop,
                     painter.fontMetrics().elidedText(displayName(m_chartType), Qt::ElideRight, width()));
}

// Builds all the tiles at once and marks the one for the given type. The mark is fixed for the
// popover's lifetime, so showing another selection takes a new popover.
ChartTypePickerPopoverController::ChartTypePickerPopoverController(ChartType selectedType,
                                                                   std::function<void(ChartType)> onSelect,
                                                                   QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_selectedType(selectedType), m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("ChartTypePickerPopover"));
    setAccessibleName(tr("Chart types"));
    // A click on the button that opened the popover only closes it.
    setAttribute(Qt::WA_NoMouseReplay);
    // Closing by Escape, an outside click or the owner also destroys the popover, so nothing has
    // to delete it separately.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    setPalette(SystemColors::palette(AppearanceService::isDarkFor(parent)));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 12, 14, 14);
    outer->setSpacing(0);
    const bool dark = AppearanceService::isDarkFor(parent);
    const QPointer<ChartTypePickerPopoverController> self(this);
    bool firstSection = true;
    for (const ChartTypeSection &section : chartTypeSections()) {
        // The gap goes before each section but the first, which keeps extra space out of the top
        // and bottom margins.
        if (!firstSection)
            outer->addSpacing(12);
        firstSection = false;
        auto *title = new QLabel(section.title, this);
        title->setTextFormat(Qt::PlainText);
        title->setFont(pixelFont(10, QFont::Medium));
        QPalette titlePalette = title->palette();
        titlePalette.setColor(QPalette::WindowText, SystemColors::color(SystemColor::secondaryLabel, dark));
        title->setPalette(titlePalette);
        outer->addWidget(title);
        outer->addSpacing(6);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        for (const ChartType type : section.types)
            row->addWidget(new ChartTypeTileView(type, type == selectedType, [self, type] {
                if (self && self->m_onSelect)
                    self->m_onSelect(type);
            }, this));
        outer->addLayout(row);
    }
    // The width is fixed first so that adjustSize() settles the height for it; the opening button
    // needs both to place the popover before showing it. Margins leave 282 of the 310 pixels, and
    // a row of three tiles spends 16 of those on gaps.
    setFixedWidth(310);
    adjustSize();
}

QList<ChartTypeTileView *> ChartTypePickerPopoverController::tiles() const
{
    return findChildren<ChartTypeTileView *>();
}

// Focus goes to the selected tile on opening, so keyboard use starts from the current type. No
// type is listed twice, so at most one tile takes it.
void ChartTypePickerPopoverController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    for (ChartTypeTileView *tile : tiles())
        if (tile->isSelected())
            tile->setFocus(Qt::PopupFocusReason);
}

void ChartTypePickerPopoverController::keyPressEvent(QKeyEvent *event)
{
    // Escape closes without calling the callback, so the chart type stays as it was.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
