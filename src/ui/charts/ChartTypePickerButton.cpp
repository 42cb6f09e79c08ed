/*
 * Shows the current chart type as a pill and opens a popover to change it. A click toggles the
 * popover, and a choice in it comes back through a callback that closes it, updates the pill and
 * then tells the owner. Setting the type from outside takes the same display path but skips the
 * report, so an owner can follow its model without a feedback loop.
 */
#include "ui/charts/ChartTypePickerButton.h"

#include "model/HoverHighlight.h"
#include "ui/charts/ChartTypePickerPopover.h"
#include "ui/charts/ChartTypeThumbnail.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

ChartTypePickerButton::ChartTypePickerButton(ChartType selectedType, std::function<void(ChartType)> onSelect, QWidget *parent)
    : PaintedButton(parent), m_onSelect(std::move(onSelect)), m_iconView(new ChartTypeMiniIcon(selectedType, this)),
      m_label(new QLabel(this)), m_chevron(new QLabel(this)), m_selectedType(selectedType)
{
    const bool dark = AppearanceService::isDarkFor(this);
    setFixedHeight(24);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    m_label->setFont(font);
    m_label->setTextFormat(Qt::PlainText);
    // The labels cover much of the pill, so they let the mouse through and clicks reach the button
    // itself.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette labelPalette = m_label->palette();
    labelPalette.setColor(QPalette::WindowText, SystemColors::color(SystemColor::secondaryLabel, dark));
    m_label->setPalette(labelPalette);
    m_chevron->setFixedSize(10, 10);
    m_chevron->setAlignment(Qt::AlignCenter);
    m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_chevron->setPixmap(SymbolImage::pixmap(QStringLiteral("chevron.down"), 8, SystemColors::color(SystemColor::tertiaryLabel, dark),
                                             devicePixelRatioF()));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(0);
    layout->addWidget(m_iconView, 0, Qt::AlignVCenter);
    layout->addSpacing(4);
    layout->addWidget(m_label, 0, Qt::AlignVCenter);
    layout->addSpacing(3);
    layout->addWidget(m_chevron, 0, Qt::AlignVCenter);
    setSelectedType(selectedType);
    connect(this, &QAbstractButton::clicked, this, &ChartTypePickerButton::togglePopover);
}

void ChartTypePickerButton::setSelectedType(ChartType type)
{
    m_selectedType = type;
    m_label->setText(displayName(type));
    m_iconView->setChartType(type);
    setAccessibleName(tr("Chart type: %1").arg(displayName(type)));
    // The label's width changes with the name, and with a fixed size policy the pill only gets a
    // new width once the layout is told to ask again.
    updateGeometry();
}

void ChartTypePickerButton::paintButton(QPainter &painter, bool dark)
{
    if (const std::optional<HoverHighlight> hover = HoverHighlight::forHover(isHovering(), dark)) {
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 6, 6);
        // Opacity runs from 0 to 1 and alpha from 0 to 255, rounded down: 0.5 becomes 127.
        painter.fillPath(plate, QColor(hover->red, hover->green, hover->blue, int(hover->opacity * 255)));
    }
}

QPainterPath ChartTypePickerButton::focusRingPath() const
{
    QPainterPath ring;
    ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    return ring;
}

ChartTypePickerPopoverController *ChartTypePickerButton::popover() const
{
    // A closed popover may live on until its deferred deletion, so visibility is checked as well
    // as the pointer.
    return m_popover && m_popover->isVisible() ? m_popover.data() : nullptr;
}

void ChartTypePickerButton::togglePopover()
{
    // A popover closed by a click outside is gone for good: the next click opens a fresh one.
    if (m_popover && m_popover->isVisible()) {
        m_popover->close();
        m_popover = nullptr;
        return;
    }
    showPopover();
}

void ChartTypePickerButton::showPopover()
{
    // The callback holds a guarded pointer, so a choice that arrives after the button is destroyed
    // is dropped.
    const QPointer<ChartTypePickerButton> self(this);
    m_popover = new ChartTypePickerPopoverController(
        m_selectedType,
        [self](ChartType type) {
            if (self)
                self->handleTypeSelected(type);
        },
        this);
    // Above the button, centred on it.
    const QPoint anchor = mapToGlobal(QPoint(width() / 2, 0));
    // The popover has its final size from its constructor, so it can be placed before it is shown.
    // With the button's top centre at (500, 600) and a popover 310 by 400, its corner goes to
    // (345, 196), leaving a gap of 4.
    m_popover->move(anchor.x() - m_popover->width() / 2, anchor.y() - m_popover->height() - 4);
    m_popover->show();
}

// The owner is told last, when the popover is closed and selectedType() already gives the new
// type. Closing only schedules the deletion, so the tile whose click led here still exists while
// its handler returns.
void ChartTypePickerButton::handleTypeSelected(ChartType type)
{
    if (m_popover)
        m_popover->close();
    m_popover = nullptr;
    setSelectedType(type);
    if (m_onSelect)
        m_onSelect(type);
}
