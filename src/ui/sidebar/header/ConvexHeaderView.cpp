/*
 * Shows one name from a list in a self-painted combo box, inside a view that remembers both the
 * list and the chosen name. Values set from outside are stored in the view and pushed into the
 * picker by a full refill. A user's pick goes the other way: QComboBox::activated calls
 * onSelectionChange, which updates the stored name and then calls onSchemaChange. The painting
 * replaces that of QComboBox, so the width formula and the text and chevron offsets have to be
 * changed together.
 */
#include "ui/sidebar/header/ConvexHeaderView.h"

#include "ui/kit/SymbolImage.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>

CustomComponentPicker::CustomComponentPicker(QWidget *parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("CustomComponentPicker"));
    setFont(ViewStyle::font(13));
    setCursor(Qt::PointingHandCursor);
    setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    // Only the user's choice is reported, never a refill or a selection made from code.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || !onSelectionChange)
            return;
        onSelectionChange(itemText(index));
    });
}

int CustomComponentPicker::requiredWidth(const QString &selectedItem) const
{
    // The 36 must cover the 26 pixels that paintEvent takes from the text, 8 on the left and 18 on
    // the right. A name 70 wide gives 106, which leaves 80 for the text; a name 10 wide gives 46,
    // raised to 60.
    return std::max(QFontMetrics(font()).horizontalAdvance(selectedItem) + 36, 60);
}

void CustomComponentPicker::fill(const QStringList &items, const QString &selectedItem)
{
    const QSignalBlocker blocker(this);
    clear();
    addItems(items);
    setFixedWidth(requiredWidth(selectedItem));
    int index = int(items.indexOf(selectedItem));
    if (index < 0) {
        addItem(QStringLiteral("app"));
        index = 0;
    }
    setCurrentIndex(index);
    update();
}

void CustomComponentPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_hovering) {
        // The half-pixel inset centres the 1-pixel pen on whole pixels and keeps the outline
        // inside the widget.
        painter.setPen(QPen(SystemColors::current(SystemColor::separator, this), 1));
        painter.setBrush(SystemColors::withOpacity(SystemColors::current(SystemColor::separator, this), 0.3));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    }
    painter.setPen(SystemColors::current(SystemColor::label, this));
    // The text ends 18 pixels before the right edge and the 12-pixel chevron starts 14 before it,
    // so 4 pixels stay free between them.
    const QRect textRect = rect().adjusted(8, 0, -18, 0);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(currentText(), Qt::ElideRight, textRect.width()));
    const QPixmap chevron = SymbolImage::pixmap(QStringLiteral("chevron.up.chevron.down"), 12,
                                                SystemColors::current(SystemColor::secondaryLabel, this), devicePixelRatioF());
    painter.drawPixmap(QPoint(width() - 2 - 12, height() / 2 - 6 + 1), chevron);
}

void CustomComponentPicker::enterEvent(QEnterEvent *event)
{
    m_hovering = true;
    update();
    QComboBox::enterEvent(event);
}

void CustomComponentPicker::leaveEvent(QEvent *event)
{
    m_hovering = false;
    update();
    QComboBox::leaveEvent(event);
}

ConvexHeaderView::ConvexHeaderView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ConvexHeaderView"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_picker = new CustomComponentPicker(this);
    layout->addWidget(m_picker);
    m_picker->onSelectionChange = [this](const QString &name) {
        // The name is stored before the callback runs, so a listener that reads selectedSchema()
        // gets the new one. A pick does not refill the list, so the width has to be set here.
        m_selectedSchema = name;
        m_picker->setFixedWidth(m_picker->requiredWidth(name));
        if (onSchemaChange)
            onSchemaChange(name);
    };
    m_picker->fill(m_availableSchemas, m_selectedSchema);
}

void ConvexHeaderView::setAvailableSchemas(const QStringList &schemas)
{
    m_availableSchemas = schemas;
    m_picker->fill(m_availableSchemas, m_selectedSchema);
}

void ConvexHeaderView::setSelectedSchema(const QString &schema)
{
    m_selectedSchema = schema;
    m_picker->fill(m_availableSchemas, m_selectedSchema);
}
