/*
 * Shows filter conditions as rows of standard controls held in Qt layouts and turns them into a
 * filter text for the owner. Edits stay in the controls until readRows copies them into
 * conditions, so adding, removing and applying read first and work on the list afterwards. Changes
 * in the number of conditions then go to the owner, rebuild the rows and report the height. An
 * empty list still shows one blank row, so rows and conditions can differ in number until the next
 * read.
 */
#include "ui/grid/FilterBuilderAppKitView.h"

#include "platform/NotificationCenter.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

FilterBuilderAppKitView::FilterBuilderAppKitView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FilterBuilderAppKitView"));
    m_rowsLayout = new QVBoxLayout(this);
    m_rowsLayout->setContentsMargins(8, verticalPadding, 8, verticalPadding);
    m_rowsLayout->setSpacing(rowSpacing);
    NotificationCenter::instance().observe(this, QStringLiteral("ToggleFilterBuilder"), [this](const QVariantMap &info) {
        const QVariant id = info.value(QStringLiteral("tabID"));
        // Anything that converts to a QUuid is accepted, a text form included. Without a tab id of
        // its own the view ignores every toggle.
        if (!tabID || !id.canConvert<QUuid>() || id.value<QUuid>() != *tabID)
            return;
        toggle();
    });
    QWidget::hide();
}

// Decides whether update opens the view. The operator plays no part, so a null test without a
// value does not open it, although apply lets it through.
bool FilterBuilderAppKitView::isActive(const FilterCondition &condition)
{
    return !condition.field.isEmpty() && !condition.value.trimmed().isEmpty();
}

qreal FilterBuilderAppKitView::heightFor(bool open, int conditionCount)
{
    if (!open)
        return 0;
    // The blank row of an empty list counts: 0 and 1 both give 28 + 16 = 44, and 2 give 56 + 8 +
    // 16 = 80.
    const int n = qMax(1, conditionCount);
    return std::ceil(qreal(rowHeight * n + rowSpacing * (n - 1) + 2 * verticalPadding));
}

// Fallback names are used when the schema columns yield none; the two lists are never mixed.
QStringList FilterBuilderAppKitView::fieldNames() const
{
    QStringList names;
    for (const DatabaseSchemaInfo &column : columns)
        names.append(column.columnName);
    if (names.isEmpty())
        for (const QueryColumnInfo &column : fallbackColumns)
            names.append(column.name);
    return names;
}

void FilterBuilderAppKitView::update(const QList<DatabaseSchemaInfo> &newColumns,
                                     const QList<QueryColumnInfo> &newFallbackColumns,
                                     const QList<FilterCondition> &newConditions)
{
    bool columnsChanged = false;
    bool conditionsChanged = false;
    // Compares name and data type in order, so a fallback column that differs in another member
    // alone does not cause a rebuild.
    const auto sameFallback = [&] {
        if (fallbackColumns.size() != newFallbackColumns.size())
            return false;
        for (int i = 0; i < fallbackColumns.size(); ++i)
            if (fallbackColumns[i].name != newFallbackColumns[i].name
                || fallbackColumns[i].dataType != newFallbackColumns[i].dataType)
                return false;
        return true;
    };
    if (!(columns == newColumns && sameFallback())) {
        columns = newColumns;
        fallbackColumns = newFallbackColumns;
        columnsChanged = true;
    }
    if (conditions != newConditions) {
        conditions = newConditions;
        conditionsChanged = true;
    }
    if (std::any_of(conditions.begin(), conditions.end(), isActive) && !m_showFilterBuilder) {
        m_showFilterBuilder = true;
        QWidget::show();
    }
    // The minimum of 1 matches the blank row. With an unchanged empty list the view takes the
    // other branch, which leaves that row and anything typed into it alone.
    if (columnsChanged || m_rows.size() != qMax<qsizetype>(1, conditions.size()))
        rebuildRows();
    else
        updateRowControls();
    reportHeight(columnsChanged || conditionsChanged);
    updateGeometry();
}

void FilterBuilderAppKitView::show()
{
    if (m_showFilterBuilder)
        return;
    m_showFilterBuilder = true;
    // Qualified because a plain show() would enter this method again, return at the flag just set
    // and leave the widget hidden.
    QWidget::show();
    rebuildRows();
    if (onLayoutInvalidated)
        onLayoutInvalidated();
    reportHeight(false);
    updateGeometry();
}

void FilterBuilderAppKitView::close()
{
    if (!m_showFilterBuilder)
        return;
    m_showFilterBuilder = false;
    QWidget::hide();
    if (onLayoutInvalidated)
        onLayoutInvalidated();
    // Reports 0, as the flag is already cleared. The conditions are kept, and show builds the rows
    // from them again.
    reportHeight(false);
}

void FilterBuilderAppKitView::toggle()
{
    if (m_showFilterBuilder)
        close();
    else
        show();
}

void FilterBuilderAppKitView::reportHeight(bool force)
{
    const qreal height = heightFor(m_showFilterBuilder, int(conditions.size()));
    // The first report goes through because no last height exists yet. Later ones need a change of
    // half a point or force.
    if (!force && m_lastReportedHeight && std::abs(*m_lastReportedHeight - height) < 0.5)
        return;
    m_lastReportedHeight = height;
    if (onHeightChanged)
        onHeightChanged(height);
}

// Builds the rows from conditions alone, so text still sitting in the controls is lost unless
// readRows ran before.
void FilterBuilderAppKitView::rebuildRows()
{
    m_updatingRows = true;
    for (Row &row : m_rows)
        delete row.widget;
    m_rows.clear();
    const QStringList fields = fieldNames();
    const int count = int(qMax<qsizetype>(1, conditions.size()));
    for (int i = 0; i < count; ++i) {
        Row row;
        row.widget = new QWidget(this);
        row.widget->setFixedHeight(rowHeight);
        auto *layout = new QHBoxLayout(row.widget);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        row.conjunction = new QComboBox(row.widget);
        // The first row has nothing to join to, so it offers one fixed entry and cannot be
        // changed.
        if (i == 0) {
            row.conjunction->addItem(rawValue(FilterConjunction::whereClause));
            row.conjunction->setEnabled(false);
        } else {
            row.conjunction->addItem(rawValue(FilterConjunction::and_));
            row.conjunction->addItem(rawValue(FilterConjunction::or_));
        }
        row.field = new QComboBox(row.widget);
        row.field->addItems(fields);
        row.filterOperator = new QComboBox(row.widget);
        for (FilterOperator op : allCases<FilterOperator>())
            row.filterOperator->addItem(rawValue(op));
        row.value = new QLineEdit(row.widget);
        row.value->setPlaceholderText(tr("Value"));
        auto *remove = new QPushButton(QStringLiteral("−"), row.widget);
        remove->setFixedWidth(28);
        layout->addWidget(row.conjunction);
        layout->addWidget(row.field, 1);
        layout->addWidget(row.filterOperator);
        layout->addWidget(row.value, 2);
        layout->addWidget(remove);
        // Add, Clear and Apply sit on the last row. When the number of rows changes they must
        // move, which is one reason for building all rows anew.
        if (i == count - 1) {
            auto *add = new QPushButton(QStringLiteral("+"), row.widget);
            add->setFixedWidth(28);
            auto *clear = new QPushButton(tr("Clear"), row.widget);
            auto *applyButton = new QPushButton(tr("Apply"), row.widget);
            applyButton->setDefault(true);
            layout->addWidget(add);
            layout->addWidget(clear);
            layout->addWidget(applyButton);
            connect(add, &QPushButton::clicked, this, [this] { addCondition(); });
            connect(clear, &QPushButton::clicked, this, [this] { clearConditions(); });
            connect(applyButton, &QPushButton::clicked, this, [this] { apply(); });
        }
        connect(remove, &QPushButton::clicked, this, [this, i] {
            // Reading first keeps the edits of the other rows and gives the list one condition per
            // row, so that the row index fits it.
            readRows();
            if (i < conditions.size())
                conditions.removeAt(i);
            if (onConditionsChange)
                onConditionsChange(conditions);
            rebuildRows();
            reportHeight(false);
            if (onLayoutInvalidated)
                onLayoutInvalidated();
        });
        connect(row.value, &QLineEdit::returnPressed, this, [this] { apply(); });
        m_rowsLayout->addWidget(row.widget);
        m_rows.append(row);
    }
    m_updatingRows = false;
    updateRowControls();
}

void FilterBuilderAppKitView::updateRowControls()
{
    m_updatingRows = true;
    // Stops at the shorter list: the blank row of an empty list has no condition and keeps its
    // defaults.
    for (int i = 0; i < m_rows.size() && i < conditions.size(); ++i) {
        const FilterCondition &condition = conditions[i];
        Row &row = m_rows[i];
        if (i > 0)
            row.conjunction->setCurrentText(rawValue(condition.conjunction));
        // With an empty field the box stays at its current entry, which readRows will then take as
        // the field.
        if (!condition.field.isEmpty()) {
            // A field the columns do not list (yet) is still shown.
            if (row.field->findText(condition.field) < 0)
                row.field->addItem(condition.field);
            row.field->setCurrentText(condition.field);
        }
        row.filterOperator->setCurrentText(rawValue(condition.filterOperator));
        // Setting the text moves the cursor to the end and drops the undo history, so an equal
        // text is left alone.
        if (row.value->text() != condition.value)
            row.value->setText(condition.value);
    }
    m_updatingRows = false;
}

void FilterBuilderAppKitView::readRows()
{
    QList<FilterCondition> read;
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row &row = m_rows[i];
        // Starts from the existing condition, so whatever the controls do not show is carried
        // over. A row without one, such as the blank row, gets a new condition.
        FilterCondition condition = i < conditions.size() ? conditions[i] : FilterCondition::make(
                                        FilterConjunction::whereClause, QString(), FilterOperator::equals, QString());
        // Row 0 is made the "where" condition whatever it was before, for example after the row
        // above it was removed. An unknown text in a later row becomes "and".
        condition.conjunction = i == 0 ? FilterConjunction::whereClause
                                       : fromRawValue<FilterConjunction>(row.conjunction->currentText())
                                             .value_or(FilterConjunction::and_);
        condition.field = row.field->currentText();
        condition.filterOperator =
            fromRawValue<FilterOperator>(row.filterOperator->currentText()).value_or(FilterOperator::equals);
        condition.value = row.value->text();
        read.append(condition);
    }
    conditions = read;
}

// Reads first, which also turns the blank row into a condition: from an empty list, one click
// leads to two conditions and two rows. With no columns known the new field is empty.
void FilterBuilderAppKitView::addCondition()
{
    readRows();
    conditions.append(FilterCondition::make(FilterConjunction::and_, fieldNames().value(0), FilterOperator::equals, QString()));
    if (onConditionsChange)
        onConditionsChange(conditions);
    rebuildRows();
    reportHeight(false);
    if (onLayoutInvalidated)
        onLayoutInvalidated();
}

// The controls are not read, as their content is being dropped. The view stays open with one blank
// row, and the empty text clears the applied filter.
void FilterBuilderAppKitView::clearConditions()
{
    conditions.clear();
    if (onConditionsChange)
        onConditionsChange(conditions);
    rebuildRows();
    reportHeight(false);
    if (onApplyFilter)
        onApplyFilter(QString());
}

// The owner gets the full list first, incomplete rows included, and then the text made from the
// usable conditions.
void FilterBuilderAppKitView::apply()
{
    readRows();
    if (onConditionsChange)
        onConditionsChange(conditions);
    QList<FilterCondition> active;
    for (const FilterCondition &condition : conditions)
        if (isActive(condition) || condition.filterOperator == FilterOperator::isNull
            || condition.filterOperator == FilterOperator::isNotNull)
            if (!condition.field.isEmpty())
                active.append(condition);
    // Without a generator the text is empty, and onApplyFilter is still called with it.
    const QString text = generateFilterQuery ? generateFilterQuery(active) : QString();
    if (onApplyFilter)
        onApplyFilter(text);
}
