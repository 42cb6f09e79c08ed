/*
 * Provides the coloured batch buttons, the icon button makers and the toolbar's island plate.
 * BatchActionButton has two states, text or spinner, and both its size and its painting follow
 * m_processing. The delete and update buttons only choose a look and connect a callback. The
 * makers return an IconButton owned by the given parent, already wired where they take an action.
 */
#include "ui/kit/ReadyMadeButtons.h"

#include "ui/kit/AppearanceService.h"
#include "ui/kit/CustomTooltip.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

namespace {

constexpr qreal horizontalPadding = 10;
constexpr qreal labelSpacing = 4;
constexpr int symbolSize = 12;
// Room below and beside the plate for its shadow.
constexpr QMarginsF shadowMargins(1, 0, 1, 2);

} // namespace

BatchActionButton::BatchActionButton(const Look &look, const QString &label, bool processing, const QString &tooltip,
                                     QWidget *parent)
    : QAbstractButton(parent), m_look(look), m_spinner(new Spinner(this))
{
    setText(label);
    setFont(ViewStyle::font(12, QFont::Light));
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tooltip);
    new CustomTooltip(this, {tooltip, 1.5, TooltipPosition::top, std::nullopt,
                             KeyboardShortcut{{KeyboardModifier::command()}, QStringLiteral("S")}, 10});
    // Comes last because it asks for a new size, which is measured from the text and font set
    // above.
    setProcessingBatch(processing);
}

void BatchActionButton::setProcessingBatch(bool processing)
{
    m_processing = processing;
    // While processing, mouse events go to whatever lies under the button.
    setAttribute(Qt::WA_TransparentForMouseEvents, processing);
    m_spinner->setRunning(processing);
    // The spinner and the text differ in size, and the fixed size policy makes sizeHint() the
    // button's actual size, so the layout has to ask again.
    updateGeometry();
    update();
}

QSize BatchActionButton::sizeHint() const
{
    qreal width;
    qreal height;
    if (m_processing) {
        // The mini spinner padded 2 above and below, 6 beside.
        width = Spinner::miniSize + 12;
        height = Spinner::miniSize + 4;
    } else {
        const QFontMetricsF metrics(font());
        width = metrics.horizontalAdvance(text());
        if (!m_look.symbolName.isEmpty())
            width += symbolSize + labelSpacing;
        height = qMax<qreal>(metrics.height(), symbolSize);
    }
    // The size is the content, then the padding, then the shadow's room. Text 14 wide and 15 high
    // with a symbol is 14 + 12 + 4 = 30 wide; with vertical padding 6 the plate is 50 by 27, and
    // the shadow margins make the widget 52 by 29.
    const QSizeF plate(width + 2 * horizontalPadding, height + 2 * m_look.verticalPadding);
    return (plate.grownBy(shadowMargins)).toSize();
}

// Undoes the growth by shadowMargins in sizeHint(), so the two must use the same margins.
QRectF BatchActionButton::plate() const
{
    return QRectF(rect()).marginsRemoved(shadowMargins);
}

void BatchActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceService::isDarkFor(this);
    const QRectF plateRect = plate();
    const qreal radius = m_look.cornerRadius;
    QPainterPath platePath;
    platePath.addRoundedRect(plateRect, radius, radius);
    QPainterPath shadow;
    // Reaches 1.5 below the plate and 0.5 beyond each side, inside the 2 and 1 that shadowMargins
    // keeps free.
    shadow.addRoundedRect(plateRect.translated(0, 1).adjusted(-0.5, 0, 0.5, 0.5), radius, radius);
    // The shadow shows around the plate only, not through a faded one.
    painter.fillPath(shadow.subtracted(platePath),
                     SystemColors::withOpacity(SystemColors::color(NamedTint::black, dark), m_look.shadowOpacity / 2));
    painter.setPen(Qt::NoPen);
    QColor fill = SystemColors::color(m_look.red ? SystemColor::systemRed : SystemColor::systemOrange, dark);
    if (m_processing && m_look.fadesWhileProcessing)
        fill = SystemColors::withOpacity(fill, 0.7);
    painter.setBrush(fill);
    painter.drawRoundedRect(plateRect, radius, radius);

    const QColor foreground = SystemColors::color(NamedTint::white, dark);
    if (m_processing) {
        m_spinner->paint(painter, QRectF(plateRect.center() - QPointF(Spinner::miniSize / 2.0, Spinner::miniSize / 2.0),
                                         QSizeF(Spinner::miniSize, Spinner::miniSize)),
                         foreground);
    } else {
        const QFontMetricsF metrics(font());
        // The same sum as in sizeHint(); if one changes without the other, the symbol and text no
        // longer fit the plate or its padding.
        qreal width = metrics.horizontalAdvance(text());
        if (!m_look.symbolName.isEmpty())
            width += symbolSize + labelSpacing;
        qreal x = plateRect.center().x() - width / 2;
        if (!m_look.symbolName.isEmpty()) {
            painter.drawPixmap(QPointF(x, plateRect.center().y() - symbolSize / 2.0),
                               SymbolImage::pixmap(m_look.symbolName, symbolSize, foreground, devicePixelRatioF()));
            x += symbolSize + labelSpacing;
        }
        painter.setPen(foreground);
        painter.setFont(font());
        // The box runs to the plate's right edge rather than the measured width, so a rounded
        // measurement does not cut the last letter.
        painter.drawText(QRectF(x, plateRect.top(), plateRect.right() - x, plateRect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
    // This class derives from QAbstractButton directly, so it draws its own ring, inset by half
    // the pen's width.
    if (hasFocus()) {
        painter.setPen(QPen(SystemColors::color(SystemColor::controlAccent, dark), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(plateRect.adjusted(1, 1, -1, -1), radius, radius);
    }
}

// The count is the button's whole label, turned into text once here.
DeleteActionButton::DeleteActionButton(int deleteCount, bool isProcessingBatch, std::function<void()> onDelete,
                                       QWidget *parent)
    : BatchActionButton({QStringLiteral("trash"), 6, true, 6, 0.5, true}, QString::number(deleteCount), isProcessingBatch,
                        tr("Delete Documents"), parent),
      m_deleteCount(deleteCount)
{
    // The connection owns the callback, so it goes when the button does. The test matters because
    // calling an empty std::function throws.
    connect(this, &QAbstractButton::clicked, this, [onDelete = std::move(onDelete)] {
        if (onDelete)
            onDelete();
    });
}

// The label is "Save" whatever the count, which is only stored.
UpdateActionButton::UpdateActionButton(int updateCount, bool isProcessingBatch, std::function<void()> onUpdate,
                                       QWidget *parent)
    : BatchActionButton({QString(), 7, false, 8, 0.2, false}, tr("Save"), isProcessingBatch, tr("Save Changes"), parent),
      m_updateCount(updateCount)
{
    connect(this, &QAbstractButton::clicked, this, [onUpdate = std::move(onUpdate)] {
        if (onUpdate)
            onUpdate();
    });
}

// Makes a button that its key clicks too. No shortcut given means Escape, while an empty key
// sequence is kept and leaves the button without a key. Two enabled shortcuts on the same key in
// one window are ambiguous to Qt, and then neither emits activated.
IconButton *makeSheetChromeButton(const QString &systemImage, std::function<void()> action,
                                  std::optional<QKeySequence> keyboardShortcut, QWidget *parent)
{
    auto *button = new IconButton(ButtonStyle::SheetChromeButtonStyle, systemImage, parent);
    button->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    auto *shortcut = new QShortcut(keyboardShortcut.value_or(QKeySequence(Qt::Key_Escape)), button);
    // The key works wherever the focus is in the button's window, not just on the button.
    shortcut->setContext(Qt::WindowShortcut);
    // Going through click() runs the same action as the mouse and does nothing while the button is
    // disabled.
    QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
    return button;
}

IconButton *makeToolbarIconButton(const QString &systemName, std::function<void()> action, QWidget *parent)
{
    auto *button = new IconButton(ButtonStyle::ToolbarIconButtonStyle, systemName, parent);
    button->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

// Unlike the other two makers it connects nothing to clicked, so that is left to the caller.
IconButton *makeSearchClearButton(int symbolSize, QWidget *parent)
{
    auto *button = new IconButton(ButtonStyle::SearchClearButtonStyle, QStringLiteral("xmark.circle.fill"), parent);
    button->setSymbolSize(symbolSize);
    button->setAccessibleName(QObject::tr("Clear"));
    return button;
}

ToolbarIsland::ToolbarIsland(QWidget *parent) : QWidget(parent), m_layout(new QHBoxLayout(this))
{
    // Padding, plus a point below for the shadow.
    m_layout->setContentsMargins(3, 3, 3, 4);
    m_layout->setSpacing(0);
}

void ToolbarIsland::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = AppearanceService::isDarkFor(this);
    // A quarter point is half of the 0.5 outline, which keeps the stroke inside the widget; the
    // bottom gives up 1 more for the shadow. In an island 32 high the plate ends at 30.75.
    const QRectF plate = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -1.25);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::withOpacity(SystemColors::color(NamedTint::black, dark), 0.1));
    // Ends 1 below the plate, at 31.75 in that example, so it is not cut off. It is drawn first so
    // that the plate covers it.
    painter.drawRoundedRect(plate.translated(0, 0.5).adjusted(-0.5, 0, 0.5, 0.5), 10, 10);
    painter.setBrush(dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, true), 0.04)
                          : SystemColors::color(NamedTint::white, false));
    painter.setPen(QPen(dark ? SystemColors::withOpacity(SystemColors::color(NamedTint::white, true), 0.06)
                             : SystemColors::withOpacity(SystemColors::color(NamedTint::black, false), 0.08),
                        0.5));
    painter.drawRoundedRect(plate, 10, 10);
}
