/*
 * Shows one filter condition as a row of five controls and reports the user's changes through
 * callbacks, each of which may be left unset. configure pushes a condition into the controls
 * without calling back, while a menu choice goes through selectField or selectOperator, which
 * update the row first and then report. The menus are built anew at each opening from the stored
 * columns and selection.
 */
#include "ui/grid/FilterBuilderRowView.h"

#include "ui/grid/FilterBuilderControls.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>

FilterBuilderRowView::FilterBuilderRowView(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(28);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // This spacing and the fixed widths below add up to fixedControlsWidth in the header: 24 + 64
    // + 160 + 120 + 40 = 408. Change them together.
    layout->setSpacing(10);
    m_deleteButton = new FilterBuilderCloseButton(this);
    m_conjunctionView = new FilterBuilderTokenView(64, this);
    m_fieldButton = new FilterBuilderMenuControl(160, this);
    m_operatorButton = new FilterBuilderMenuControl(120, this);
    m_valueField = new FilterBuilderTextField(this);
    m_valueField->setFixedWidth(defaultValueWidth);
    for (QWidget *child : {static_cast<QWidget *>(m_deleteButton), static_cast<QWidget *>(m_conjunctionView),
                           static_cast<QWidget *>(m_fieldButton), static_cast<QWidget *>(m_operatorButton),
                           static_cast<QWidget *>(m_valueField)})
        layout->addWidget(child, 0, Qt::AlignVCenter);
    connect(m_deleteButton, &QAbstractButton::clicked, this, [this] {
        if (onDelete)
            onDelete();
    });
    connect(m_fieldButton, &QAbstractButton::clicked, this, &FilterBuilderRowView::showFieldMenu);
    connect(m_operatorButton, &QAbstractButton::clicked, this, &FilterBuilderRowView::showOperatorMenu);
    // textEdited fires for the user's edits and not for setText, so configure does not echo a
    // value back to the caller.
    connect(m_valueField->textField(), &QLineEdit::textEdited, this, [this](const QString &text) {
        if (onValueChange)
            onValueChange(text);
    });
    // Return applies; Tab and a click elsewhere only end the typing.
    connect(m_valueField->textField(), &QLineEdit::returnPressed, this, [this] {
        if (onSubmit)
            onSubmit();
    });
    updateAccessibleNames();
}

void FilterBuilderRowView::setValueWidth(int width)
{
    m_valueField->setFixedWidth(width);
}

void FilterBuilderRowView::configure(const FilterCondition &condition, bool isFirst,
                                     const QList<DatabaseSchemaInfo> &columns)
{
    m_columns = columns;
    m_selectedOperator = condition.filterOperator;
    m_selectedField = condition.field;
    // The first row has nothing before it to join, so its own conjunction is not shown.
    m_conjunctionView->setText(isFirst ? rawValue(FilterConjunction::whereClause) : rawValue(condition.conjunction));
    // The prompt goes into the title alone; m_selectedField stays empty, so no menu item is ticked
    // by it and the accessible names leave it out.
    m_fieldButton->setTitle(condition.field.isEmpty() ? tr("Select field") : condition.field);
    m_operatorButton->setTitle(rawValue(condition.filterOperator));
    // Replaced only when it differs, so the caret survives typing.
    if (m_valueField->textField()->text() != condition.value)
        m_valueField->textField()->setText(condition.value);
    updateAccessibleNames();
}

// Reads the stored field and operator, so it must run after they change. Without a field the
// operator stands alone, with no leading space.
void FilterBuilderRowView::updateAccessibleNames()
{
    // Several rows read alike without what each one filters on.
    const QString subject = m_selectedField.isEmpty()
                                ? rawValue(m_selectedOperator)
                                : m_selectedField + QLatin1Char(' ') + rawValue(m_selectedOperator);
    m_valueField->textField()->setAccessibleName(tr("Value for %1").arg(subject));
    m_deleteButton->setAccessibleName(tr("Remove filter for %1").arg(subject));
}

void FilterBuilderRowView::selectField(const QString &field)
{
    // The row is brought up to date before the callback, so a configure call made from inside it
    // has the last word.
    m_selectedField = field;
    m_fieldButton->setTitle(field);
    updateAccessibleNames();
    if (onFieldSelect)
        onFieldSelect(field);
}

void FilterBuilderRowView::selectOperator(FilterOperator filterOperator)
{
    m_selectedOperator = filterOperator;
    m_operatorButton->setTitle(rawValue(filterOperator));
    updateAccessibleNames();
    if (onOperatorSelect)
        onOperatorSelect(filterOperator);
}

void FilterBuilderRowView::showFieldMenu()
{
    if (m_columns.isEmpty())
        return;
    auto *menu = new QMenu(this);
    // popup returns while the menu is still open, so the menu deletes itself on closing; otherwise
    // each click would leave another child on the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const DatabaseSchemaInfo &column : m_columns) {
        QAction *item = menu->addAction(column.columnName);
        item->setCheckable(true);
        item->setChecked(column.columnName == m_selectedField);
        // The lambda runs after this loop has ended, so it captures its own copy of the name, not
        // the loop's reference.
        const QString name = column.columnName;
        connect(item, &QAction::triggered, this, [this, name] { selectField(name); });
    }
    // Opens at the control's lower left corner, 28 below its top.
    menu->popup(m_fieldButton->mapToGlobal(QPoint(0, m_fieldButton->height())));
}

void FilterBuilderRowView::showOperatorMenu()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The choices come from the enum and not from the columns, so this menu also opens while the
    // field menu has nothing to offer.
    for (FilterOperator filterOperator : allCases<FilterOperator>()) {
        QAction *item = menu->addAction(rawValue(filterOperator));
        item->setCheckable(true);
        item->setChecked(filterOperator == m_selectedOperator);
        connect(item, &QAction::triggered, this, [this, filterOperator] { selectOperator(filterOperator); });
    }
    menu->popup(m_operatorButton->mapToGlobal(QPoint(0, m_operatorButton->height())));
}
