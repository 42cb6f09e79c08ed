#include "ui/connectionsetup/InlineColorPicker.h"

#include "ui/kit/ConnectionColors.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int gridColumns = 6;

} // namespace

ColorButton::ColorButton(const QColor &color, const QString &name, bool isSelected, std::function<void()> action,
                         QWidget *parent)
    : PaintedButton(parent), m_color(color), m_selected(isSelected)
{
    setFixedSize(36, 36);
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Select color"));
    setAccessibleName(name);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void ColorButton::paintButton(QPainter &painter, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_selected) {
        painter.setPen(QPen(m_color, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(0.5, 0.5, 35, 35), 12, 12);
    }
    const QRectF swatch(3, 3, 30, 30);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawRoundedRect(swatch, 10, 10);
    painter.setPen(QPen(SystemColors::withOpacity(SystemColors::color(NamedTint::white, dark), 0.1), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(swatch.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

QPainterPath ColorButton::focusRingPath() const
{
    // Where the selection ring goes.
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, 34, 34), 11, 11);
    return path;
}

ColorPickerPopover::ColorPickerPopover(std::optional<ConnectionColor> selectedColor,
                                       std::function<void(ConnectionColor)> onSelect, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ColorPickerPopover"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *title = new QLabel(tr("Choose a Color"), this);
    title->setFont(ViewStyle::font(TextStyle::headline));
    ViewStyle::setTextColor(title, SystemColors::current(SystemColor::secondaryLabel, this));
    title->setContentsMargins(16, 16, 16, 0);
    layout->addWidget(title);
    auto *grid = new QWidget(this);
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(16, 16, 16, 16);
    gridLayout->setHorizontalSpacing(8 + 4);
    gridLayout->setVerticalSpacing(8);
    for (const auto &[color, name] : EnumRawValues<ConnectionColor>::table) {
        const int index = int(m_buttons.size());
        auto *button = new ColorButton(ConnectionColors::color(color), ConnectionColors::displayName(color), selectedColor == color,
                                       [onSelect, color] { onSelect(color); }, grid);
        button->setObjectName(QString::fromUtf8(name.data(), qsizetype(name.size())));
        gridLayout->addWidget(button, index / gridColumns, index % gridColumns, Qt::AlignCenter);
        m_buttons.append(button);
    }
    layout->addWidget(grid);
}

InlineColorPicker::InlineColorPicker(QWidget *parent) : PaintedButton(parent)
{
    setObjectName(QStringLiteral("InlineColorPicker"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label());
    connect(this, &QAbstractButton::clicked, this, &InlineColorPicker::togglePicker);
}

void InlineColorPicker::setSelectedColor(std::optional<ConnectionColor> color)
{
    if (m_selected == color)
        return;
    m_selected = color;
    setAccessibleName(label());
    updateGeometry();
    update();
}

QString InlineColorPicker::label() const
{
    return m_selected ? ConnectionColors::displayName(*m_selected) : tr("None");
}

QSize InlineColorPicker::sizeHint() const
{
    const int text = QFontMetrics(font()).horizontalAdvance(label());
    return {10 + (m_selected ? 16 : 0) + text + 6 + 10 + 4, QFontMetrics(font()).height() + 4 + 4};
}

void InlineColorPicker::togglePicker()
{
    if (m_popup) {
        m_popup->close();
        return;
    }
    auto *popup = new QWidget(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<InlineColorPicker> self(this);
    layout->addWidget(new ColorPickerPopover(m_selected, [self, popup](ConnectionColor color) {
        popup->close();
        if (!self)
            return;
        self->setSelectedColor(color);
        if (self->onSelectedColorChange)
            self->onSelectedColorChange(color);
    }, popup));
    connect(popup, &QObject::destroyed, this, [this] { update(); });
    m_popup = popup;
    popup->adjustSize();
    popup->move(mapToGlobal(QPoint((width() - popup->width()) / 2, height())));
    popup->show();
    update();
}

void InlineColorPicker::paintButton(QPainter &painter, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    if (isHovering() || m_popup) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(SystemColors::withOpacity(SystemColors::color(SystemColor::tertiaryLabel, dark), 0.18));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    int x = 10;
    const int middle = height() / 2;
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ConnectionColors::color(*m_selected));
        painter.drawEllipse(QRectF(x, middle - 5, 10, 10));
        x += 16;
    }
    painter.setPen(SystemColors::color(m_selected ? SystemColor::label : SystemColor::secondaryLabel, dark));
    const int textWidth = fontMetrics().horizontalAdvance(label());
    painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label());
    x += textWidth + 6;
    const QPixmap chevron = SymbolImage::pixmap(QStringLiteral("chevron.up.chevron.down"), 10,
                                                SystemColors::color(SystemColor::secondaryLabel, dark), devicePixelRatioF());
    painter.drawPixmap(QPoint(x, middle - 5), chevron);
}
