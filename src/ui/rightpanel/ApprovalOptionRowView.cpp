/*
 * Draws a selectable row of two labels over a rounded plate and reports clicks through onSelect
 * without changing its own check state. The checked flag is the selection: setSelected() changes
 * it, and the toggled signal then recolours the labels. Hovering takes the same path through
 * updateColors(), while the plate's fill is worked out anew at each paint. For screen readers a
 * factory, installed with the first row, supplies an interface whose press action ends in the same
 * click.
 */
#include "ui/rightpanel/ApprovalOptionRowView.h"

#include "ui/kit/AppearanceService.h"
#include "ui/rightpanel/ColorWithAlpha.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <mutex>

namespace {

constexpr qreal plateRadius = 10;

// Keeps the label to one line, cut at the tail.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A minimum width of 0 lets the layout make the label narrower than its text; otherwise a long
    // title would force the row wide and paintEvent() would have nothing to cut.
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        // Only the drawn text is cut. text() stays whole, so title() returns the full title at any
        // width.
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// A radio button whose one action is a press that decides, as a click does: Qt's own reading of
// a checkable button offers only a toggle, which would move the selection and decide nothing.
class ApprovalOptionAccessible : public QAccessibleWidget {
public:
    explicit ApprovalOptionAccessible(ApprovalOptionRowView *row) : QAccessibleWidget(row, QAccessible::RadioButton) {}

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // QAccessibleWidget knows nothing of check states, so both flags are filled in here.
        state.checkable = true;
        state.checked = row()->isSelected();
        return state;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString &action) override
    {
        // click() emits clicked and so reaches onSelect; the empty nextCheckState() keeps the
        // row's check as it was.
        if (action == pressAction())
            row()->click();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    ApprovalOptionRowView *row() const { return static_cast<ApprovalOptionRowView *>(widget()); }
};

// Qt asks with a class name, and null tells it to go on looking elsewhere. The name compared here
// must stay equal to the class's own, or the rows lose their press action.
QAccessibleInterface *approvalOptionFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ApprovalOptionRowView") && object && object->isWidgetType())
        return new ApprovalOptionAccessible(static_cast<ApprovalOptionRowView *>(object));
    return nullptr;
}

} // namespace

ApprovalOptionRowView::ApprovalOptionRowView(const QString &title, const QString &subtitle, QWidget *parent)
    : PaintedButton(parent)
{
    static std::once_flag readingInstalled;
    std::call_once(readingInstalled, [] { QAccessible::installFactory(approvalOptionFactory); });
    setObjectName(QStringLiteral("ApprovalOptionRowView"));
    setCursor(Qt::PointingHandCursor);
    // Checkable and exclusive: a screen reader reads the two rows as radio buttons.
    setCheckable(true);
    setAutoExclusive(true);
    setFiresOnPress(true);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(1);
    m_titleLabel = new ElidedLabel(title, this);
    m_titleLabel->setFont(ViewStyle::font(TextStyle::body));
    m_subtitleLabel = new QLabel(subtitle, this);
    m_subtitleLabel->setWordWrap(true);
    m_subtitleLabel->setFont(ViewStyle::font(11));
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_subtitleLabel);
    // Auto-exclusion can uncheck a row without a call to its setSelected(), so the colours follow
    // the signal instead.
    connect(this, &QAbstractButton::toggled, this, &ApprovalOptionRowView::updateColors);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onSelect)
            onSelect();
    });
    updateColors();
}

QString ApprovalOptionRowView::title() const
{
    return m_titleLabel->text();
}

QString ApprovalOptionRowView::subtitle() const
{
    return m_subtitleLabel->text();
}

// Checking this row unchecks its sibling rows, but a sibling's focus policy changes only in its
// own setSelected(). The caller therefore has to call it on both the row gaining the selection and
// the one losing it.
void ApprovalOptionRowView::setSelected(bool selected)
{
    setChecked(selected);
    // Only the selected row is a Tab stop, as in any group of radio buttons.
    setFocusPolicy(selected ? Qt::TabFocus : Qt::NoFocus);
}

// Hovering thins a selected row's accent to 0.8 and leaves its text alone; an unselected row goes
// from transparent to a light fill.
ApprovalOptionRowView::Colors ApprovalOptionRowView::colors(bool selected, bool hovering, bool dark)
{
    if (selected) {
        const QColor text = SystemColors::color(SystemColor::textBackground, dark);
        return {withAlpha(SystemColors::color(NamedTint::appAccent, dark), hovering ? 0.8 : 1), text, withAlpha(text, 0.75)};
    }
    return {hovering ? SystemColors::color(SystemColor::secondarySystemFill, dark) : QColor(Qt::transparent),
            SystemColors::color(SystemColor::label, dark), SystemColors::color(SystemColor::secondaryLabel, dark)};
}

void ApprovalOptionRowView::updateColors()
{
    const Colors now = colors(isSelected(), isHovering(), AppearanceService::isDarkFor(this));
    ViewStyle::setTextColor(m_titleLabel, now.title);
    ViewStyle::setTextColor(m_subtitleLabel, now.subtitle);
    update();
}

void ApprovalOptionRowView::setHovering(bool hovering)
{
    // The base call comes first because updateColors() reads isHovering().
    PaintedButton::setHovering(hovering);
    updateColors();
}

void ApprovalOptionRowView::keyPressEvent(QKeyEvent *event)
{
    // An ignored key event goes on to the parent widget. The button's own handling, such as Space
    // as a click, is left out on purpose of that route.
    event->ignore();
}

void ApprovalOptionRowView::keyReleaseEvent(QKeyEvent *event)
{
    event->ignore();
}

void ApprovalOptionRowView::paintButton(QPainter &painter, bool dark)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()), plateRadius, plateRadius);
    painter.fillPath(plate, colors(isSelected(), isHovering(), dark).background);
}

QPainterPath ApprovalOptionRowView::focusRingPath() const
{
    QPainterPath ring;
    // The ring lies 1 inside the plate, and its radius shrinks by the same 1, from 10 to 9, so the
    // two curves stay parallel.
    ring.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), plateRadius - 1, plateRadius - 1);
    return ring;
}
