/*
 * Collects a field, an operator and a value and passes them on as one filter condition. The menus
 * and the text field lead to refresh, which derives the captions, the value field's visibility and
 * the state of the Apply button from the selection. Apply and the Return key both lead to apply,
 * which checks the form again before it calls the callback. The menus are filled anew at each
 * click, through the same public functions a caller can use.
 */
#include "ui/charts/ChartFilterPopover.h"

#include "platform/RawValueEnum.h"
#include "ui/kit/FilterTextField.h"
#include "ui/kit/StyledButton.h"
#include "ui/kit/SymbolImage.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A pull-down in the filter dropdown look: its text on the left, cut at the tail, and a tall
// compact chevron at the trailing edge.
class FilterDropdownButton : public StyledButton {
public:
    explicit FilterDropdownButton(QWidget *parent) : StyledButton(ButtonStyle::FilterDropdownStyle, QString(), parent)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintLabel(QPainter &painter, const QRectF &content, const QColor &foreground) override
    {
        const qreal chevronWidth = 8;
        const QRectF chevron(content.right() - chevronWidth, content.top(), chevronWidth, content.height());
        // The symbol drawn 0.7 wide and 1.5 tall about its centre.
        painter.save();
        painter.translate(chevron.center());
        painter.scale(0.7, 1.5);
        const QPixmap symbol = SymbolImage::pixmap(QStringLiteral("chevron.compact.down"), 10, foreground, devicePixelRatioF());
        // Under the scaling the 10 by 10 square comes out 7 wide and 15 tall, within the 8 pixels
        // reserved for its width. The source is the whole pixmap, so its pixel density does not
        // change the drawn size.
        painter.drawPixmap(QRectF(-5, -5, 10, 10), symbol, QRectF(symbol.rect()));
        painter.restore();
        // Leaves a gap of 4 before the chevron: a content width of 200 gives the text 188.
        const QRectF title(content.left(), content.top(), chevron.left() - 4 - content.left(), content.height());
        painter.setPen(foreground);
        painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(title.width())));
    }
};

// The button opens its menu below it, as wide as the button at least.
void attachMenu(StyledButton *button, ChartFilterPopoverController *form, void (ChartFilterPopoverController::*fill)(QMenu &))
{
    // The form is the connection's context, so the connection ends with the form as well as with
    // the button.
    QObject::connect(button, &QAbstractButton::clicked, form, [button, form, fill] {
        // The menu can live on the stack because exec returns after the menu has closed. The
        // chosen action's handler has run by then.
        QMenu menu(button);
        (form->*fill)(menu);
        menu.setMinimumWidth(button->width());
        menu.exec(button->mapToGlobal(QPoint(0, button->height())));
    });
}

} // namespace

// The operator is read from the member m_existingFilter, as the parameter has been moved from by
// then. This needs m_existingFilter to stay declared before m_selectedOperator in the class.
ChartFilterPopoverController::ChartFilterPopoverController(QList<DatabaseSchemaInfo> columns,
                                                           std::optional<ChartFilterCondition> existingFilter,
                                                           std::function<void(const ChartFilterCondition &)> onApply,
                                                           QWidget *parent)
    : QWidget(parent), m_columns(std::move(columns)), m_existingFilter(std::move(existingFilter)), m_onApply(std::move(onApply)),
      m_selectedOperator(m_existingFilter ? m_existingFilter->filterOperator : ChartFilterOperator::equals),
      m_fieldButton(new FilterDropdownButton(this)), m_operatorButton(new FilterDropdownButton(this)),
      m_valueField(new FilterTextField(this)), m_applyButton(new StyledButton(ButtonStyle::FilterSubmitButtonStyle, tr("Apply"), this))
{
    // An existing filter keeps its field even if the columns do not include it. Without a filter
    // the first column is preselected; with no columns the field stays empty and canApply refuses.
    if (m_existingFilter)
        m_selectedField = m_existingFilter->field;
    else if (!m_columns.isEmpty())
        m_selectedField = m_columns.first().columnName;
    m_fieldButton->setAccessibleName(tr("Field"));
    m_operatorButton->setAccessibleName(tr("Condition"));
    m_valueField->setAccessibleName(tr("Value"));
    m_valueField->setPlaceholderText(tr("Enter a value..."));
    // Set before textChanged is connected, so refresh does not run halfway through the
    // construction; the call at the end does that work once.
    m_valueField->setText(m_existingFilter ? m_existingFilter->value : QString());

    setFixedWidth(formWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addWidget(m_fieldButton);
    layout->addWidget(m_operatorButton);
    layout->addWidget(m_valueField);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(m_applyButton);
    layout->addLayout(actions);

    attachMenu(m_fieldButton, this, &ChartFilterPopoverController::fillFieldMenu);
    attachMenu(m_operatorButton, this, &ChartFilterPopoverController::fillOperatorMenu);
    connect(m_valueField, &QLineEdit::textChanged, this, &ChartFilterPopoverController::refresh);
    connect(m_valueField, &QLineEdit::returnPressed, this, &ChartFilterPopoverController::apply);
    connect(m_applyButton, &QAbstractButton::clicked, this, &ChartFilterPopoverController::apply);
    refresh();
}

void ChartFilterPopoverController::fillFieldMenu(QMenu &menu)
{
    for (const DatabaseSchemaInfo &column : std::as_const(m_columns)) {
        const QString name = column.columnName;
        // A single ampersand in a menu text marks a shortcut key, so it is doubled: "R&D" is added
        // as "R&&D" and reads "R&D". The handler gets the plain name.
        QAction *item = menu.addAction(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        connect(item, &QAction::triggered, this, [this, name] { setSelectedField(name); });
    }
}

void ChartFilterPopoverController::fillOperatorMenu(QMenu &menu)
{
    for (const ChartFilterOperator filterOperator : allCases<ChartFilterOperator>())
        connect(menu.addAction(displayName(filterOperator)), &QAction::triggered, this,
                [this, filterOperator] { setSelectedOperator(filterOperator); });
}

void ChartFilterPopoverController::setSelectedField(const QString &field)
{
    m_selectedField = field;
    refresh();
}

void ChartFilterPopoverController::setSelectedOperator(ChartFilterOperator filterOperator)
{
    // The value stays as typed: switching back to a comparison shows it again.
    m_selectedOperator = filterOperator;
    refresh();
}

bool ChartFilterPopoverController::canApply() const
{
    if (m_selectedField.isEmpty())
        return false;
    // The two null tests take no value, so an empty field does not hold them back.
    if (m_selectedOperator == ChartFilterOperator::isNull || m_selectedOperator == ChartFilterOperator::isNotNull)
        return true;
    // A value of spaces alone counts as missing.
    return !m_valueField->text().trimmed().isEmpty();
}

void ChartFilterPopoverController::apply()
{
    // Return in the value field comes here even while the Apply button is disabled, so the check
    // cannot be left to the button.
    if (!canApply())
        return;
    ChartFilterCondition condition;
    // A changed filter keeps its id, by which it can be told from a new one.
    condition.id = m_existingFilter ? m_existingFilter->id : QUuid::createUuid();
    condition.field = m_selectedField;
    condition.filterOperator = m_selectedOperator;
    // Trimmed as in canApply, so " 5 " is reported as "5".
    condition.value = m_valueField->text().trimmed();
    if (m_onApply)
        m_onApply(condition);
}

void ChartFilterPopoverController::refresh()
{
    m_fieldButton->setText(m_selectedField.isEmpty() ? tr("Select field") : m_selectedField);
    m_operatorButton->setText(displayName(m_selectedOperator));
    const bool needsValue =
        m_selectedOperator != ChartFilterOperator::isNull && m_selectedOperator != ChartFilterOperator::isNotNull;
    // A hidden field takes no room in the layout, so this must come before adjustSize. The width
    // is fixed, and the form changes in height alone.
    m_valueField->setVisible(needsValue);
    m_applyButton->setEnabled(canApply());
    adjustSize();
}

void ChartFilterPopoverController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // With a null test refresh has hidden the field, and the focus is left where it is.
    if (m_valueField->isVisible())
        m_valueField->setFocus(Qt::PopupFocusReason);
}
