/*
 * Edits a list of filter conditions through row widgets and passes the results to the owner
 * through callbacks. The conditions list is the source of truth: a row callback carries its index
 * into a setter, which changes the list, brings rows and buttons in line and then tells the owner.
 * Inputs come back in through update, which compares before it touches rows. Structural changes
 * end with a forced height report. The open flag has to be set before rows are refreshed, because
 * the layout pass collapses the content of a closed bar.
 */
#include "ui/grid/FilterBar.h"

#include "model/AppNotification.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/grid/FilterBuilderControls.h"
#include "ui/grid/FilterBuilderRowView.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

FilterBar::FilterBar(NotificationCenter &notifications, QWidget *parent, UserDefaults *defaults)
    : QWidget(parent), m_notifications(notifications), m_defaults(defaults)
{
    setObjectName(QStringLiteral("FilterBar"));
    const double stored = defaults ? defaults->doubleValue(valueFieldWidthKey, 0) : 0;
    // Zero or less counts as nothing stored and gives 200; other values are pulled into range, so
    // 50 becomes 120 and 900 becomes 640.
    m_valueFieldWidth = stored <= 0 ? 200 : std::clamp(stored, 120.0, 640.0);

    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setWidgetResizable(false);
    m_scrollView->viewport()->setAutoFillBackground(false);
    m_documentView = new QWidget;
    m_scrollView->setWidget(m_documentView);

    // Rows, divider and actions are placed by explicit frames (layoutContent): 28-point rows 8
    // apart, 14 between the rows, the divider and the actions.
    m_contentStack = new QWidget(m_documentView);
    m_divider = new FilterBuilderDragDivider(m_contentStack);
    m_applyButton = new FilterBuilderButton(FilterBuilderButton::Style::primary, tr("Apply"), m_contentStack);
    m_addButton = new FilterBuilderButton(FilterBuilderButton::Style::add, tr("Add Filter"), m_contentStack);
    m_clearButton = new FilterBuilderButton(FilterBuilderButton::Style::clear, tr("Clear filters"), m_contentStack);

    connect(m_applyButton, &QAbstractButton::clicked, this, &FilterBar::applyFilter);
    connect(m_addButton, &QAbstractButton::clicked, this, &FilterBar::addCondition);
    connect(m_clearButton, &QAbstractButton::clicked, this, &FilterBar::clearFilters);
    // The divider and row callbacks hold a QPointer, which turns null when the bar is destroyed,
    // so a late call does nothing.
    QPointer<FilterBar> self(this);
    m_divider->onDrag = [self](qreal delta) {
        if (self)
            self->adjustValueFieldWidth(delta);
    };
    m_divider->onDragEnd = [self] {
        if (self)
            self->persistValueFieldWidth();
    };
    m_notifications.observe(this, AppNotification::toggleFilterBuilder,
                            [this](const QVariantMap &info) { handleToggleFilterBuilder(info); });
    // Qualified because the class has its own hide(bool), which would return at once here: the
    // open flag is still false.
    QWidget::hide();
    layoutContent();
}

// Whitespace alone is no value, and the operator is not looked at. This decides whether update
// opens the bar; the Apply button follows the looser hasApplicableCondition.
bool FilterBar::isActive(const FilterCondition &condition)
{
    return !condition.field.isEmpty() && !condition.value.trimmed().isEmpty();
}

// No conditions still take the height of one row: 28 + 16 = 44. Three give 84 + 16 for the gaps +
// 16 for the padding = 116.
qreal FilterBar::heightFor(bool open, int conditionCount)
{
    if (!open)
        return 0;
    const int n = qMax(1, conditionCount);
    const int gaps = conditionCount >= 2 ? n - 1 : 0;
    return std::ceil(qreal(rowHeight * n + rowSpacing * gaps + 2 * verticalPadding));
}

// Reduces each column to the text index|name|type|format, so that update can compare two lists by
// these four parts. A missing format and an empty one give the same text.
QStringList FilterBar::columnSignatures(const QList<QueryColumnInfo> &list)
{
    QStringList signatures;
    for (const QueryColumnInfo &column : list)
        signatures.append(QString::number(column.index) + QLatin1Char('|') + column.name + QLatin1Char('|')
                          + column.dataType + QLatin1Char('|') + column.format.value_or(QString()));
    return signatures;
}

QList<DatabaseSchemaInfo> FilterBar::effectiveColumns() const
{
    if (!columns.isEmpty())
        return columns;
    QList<DatabaseSchemaInfo> made;
    for (qsizetype i = 0; i < fallbackColumns.size(); ++i) {
        DatabaseSchemaInfo column;
        column.ordinalPosition = i + 1;
        column.columnName = fallbackColumns[i].name;
        column.dataType = fallbackColumns[i].dataType;
        column.formatType = fallbackColumns[i].format.value_or(fallbackColumns[i].dataType);
        column.isNullable = QStringLiteral("YES");
        made.append(column);
    }
    return made;
}

// With no columns known yet the field stays empty; fillFirstEmptyField can supply it for the first
// condition later.
FilterCondition FilterBar::newCondition(FilterConjunction conjunction) const
{
    const QList<DatabaseSchemaInfo> available = effectiveColumns();
    return FilterCondition::make(conjunction, available.isEmpty() ? QString() : available.first().columnName,
                                 FilterOperator::equals, QString());
}

// Serves a first condition that was made before any columns were known. It runs before the rows
// are refreshed, so they already show the chosen field, and it may call onConditionsChange while
// open or update is still running.
void FilterBar::fillFirstEmptyField()
{
    const QList<DatabaseSchemaInfo> available = effectiveColumns();
    if (available.isEmpty() || conditions.isEmpty() || !conditions.first().field.isEmpty())
        return;
    conditions.first().field = available.first().columnName;
    if (onConditionsChange)
        onConditionsChange(conditions);
}

// A rebuild is needed when conditions are added, removed or replaced in number, since each row's
// callbacks keep the index they were made with. Otherwise the existing widgets are just configured
// again, which leaves them alive while one of their own callbacks is running.
void FilterBar::refreshRows(bool rebuild)
{
    const QList<DatabaseSchemaInfo> available = effectiveColumns();
    if (rebuild) {
        // Deletion is deferred because a rebuild can start inside a row's own onDelete; deleting
        // at once would destroy the row while its callback is still on the stack. Hiding keeps the
        // old rows from showing beside the new ones until then.
        for (FilterBuilderRowView *row : m_rowViews)
            row->deleteLater();
        for (FilterBuilderRowView *row : m_rowViews)
            row->hide();
        m_rowViews.clear();
        QPointer<FilterBar> self(this);
        for (int i = 0; i < conditions.size(); ++i) {
            auto *row = new FilterBuilderRowView;
            row->onDelete = [self, i] {
                if (self)
                    self->removeCondition(i);
            };
            row->onFieldSelect = [self, i](const QString &field) {
                if (self)
                    self->setField(field, i);
            };
            row->onOperatorSelect = [self, i](FilterOperator op) {
                if (self)
                    self->setOperator(op, i);
            };
            row->onValueChange = [self, i](const QString &value) {
                if (self)
                    self->setValue(value, i);
            };
            row->onSubmit = [self] {
                if (self)
                    self->applyFilter();
            };
            row->setParent(m_contentStack);
            row->setValueWidth(int(m_valueFieldWidth));
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            row->show();
            m_rowViews.append(row);
        }
    }
    for (int i = 0; i < conditions.size() && i < m_rowViews.size(); ++i)
        m_rowViews[i]->configure(conditions[i], i == 0, available);
    m_divider->setVisible(!m_rowViews.isEmpty());
    layoutContent();
}

// A field is enough here, whatever the value, so a condition whose operator needs no value can be
// applied too.
bool FilterBar::hasApplicableCondition() const
{
    return std::any_of(conditions.begin(), conditions.end(),
                       [](const FilterCondition &c) { return !c.field.trimmed().isEmpty(); });
}

void FilterBar::updateButtonStates()
{
    m_applyButton->setEnabled(hasApplicableCondition());
    m_addButton->setEnabled(conditions.size() < maximumConditions);
}

void FilterBar::reportHeight(bool force)
{
    // The last height starts at -1, so even a closed bar's 0 differs by more than half a point and
    // gets through the first time. Force reports an unchanged height as well.
    const qreal height = heightFor(m_showFilterBuilder, int(conditions.size()));
    if (!force && std::abs(m_lastReportedHeight - height) < 0.5)
        return;
    m_lastReportedHeight = height;
    if (onHeightChanged)
        onHeightChanged(height);
}

// Rebuilds rather than reconfigures, because the callers change the number or identity of the
// conditions. The owner is told after the rows and buttons match the list.
void FilterBar::showChangedConditions()
{
    refreshRows(true);
    updateButtonStates();
    if (onConditionsChange)
        onConditionsChange(conditions);
}

void FilterBar::addCondition()
{
    // Checked here as well as in the button state, since the method is public: at 7 conditions one
    // more fits, at 8 the call does nothing.
    if (conditions.size() >= maximumConditions)
        return;
    conditions.append(newCondition(FilterConjunction::and_));
    showChangedConditions();
    if (onLayoutInvalidated)
        onLayoutInvalidated();
    reportHeight(true);
}

void FilterBar::removeCondition(int index)
{
    if (index < 0 || index >= conditions.size())
        return;
    // The last condition is reset, not removed, so the list keeps one entry. The owner then gets
    // the blank condition, an empty filter text and the closing of the bar, in that order.
    if (conditions.size() == 1) {
        conditions = {newCondition(FilterConjunction::whereClause)};
        showChangedConditions();
        if (onApplyFilter)
            onApplyFilter(QString());
        hide(true);
        return;
    }
    conditions.removeAt(index);
    showChangedConditions();
    if (onLayoutInvalidated)
        onLayoutInvalidated();
    reportHeight(true);
}

// Leaves one blank condition and applies an empty filter text. Unlike removing the last row, this
// keeps the bar as open as it was.
void FilterBar::clearFilters()
{
    conditions = {newCondition(FilterConjunction::whereClause)};
    showChangedConditions();
    if (onApplyFilter)
        onApplyFilter(QString());
    if (onLayoutInvalidated)
        onLayoutInvalidated();
    reportHeight(true);
}

void FilterBar::applyFilter()
{
    // The whole list goes to the renderer, incomplete rows included: skipping them is its business.
    if (!generateFilterQuery || !onApplyFilter)
        return;
    // No result leaves the filter that is applied now untouched, whereas an empty text is a result
    // and is passed on.
    if (const std::optional<QString> text = generateFilterQuery(conditions))
        onApplyFilter(*text);
}

void FilterBar::setField(const QString &field, int index)
{
    // An unchanged field stops here, so the owner hears of real changes only, and an index outside
    // the list is ignored.
    if (index < 0 || index >= conditions.size() || conditions[index].field == field)
        return;
    conditions[index].field = field;
    refreshRows(false);
    updateButtonStates();
    if (onConditionsChange)
        onConditionsChange(conditions);
}

void FilterBar::setOperator(FilterOperator filterOperator, int index)
{
    if (index < 0 || index >= conditions.size() || conditions[index].filterOperator == filterOperator)
        return;
    conditions[index].filterOperator = filterOperator;
    refreshRows(false);
    updateButtonStates();
    if (onConditionsChange)
        onConditionsChange(conditions);
}

// Rows are not configured again, unlike after a field or operator change: the text arrives from
// the row's own value box, which already shows it.
void FilterBar::setValue(const QString &value, int index)
{
    if (index < 0 || index >= conditions.size() || conditions[index].value == value)
        return;
    conditions[index].value = value;
    updateButtonStates();
    if (onConditionsChange)
        onConditionsChange(conditions);
}

void FilterBar::adjustValueFieldWidth(qreal delta)
{
    // The delta is added to the current width: 630 dragged by 25 stops at 640, and dragging on
    // returns early without a new layout. Storing waits for the end of the drag, so moves do not
    // write to the defaults.
    const qreal width = std::clamp(m_valueFieldWidth + delta, 120.0, 640.0);
    if (width == m_valueFieldWidth)
        return;
    m_valueFieldWidth = width;
    for (FilterBuilderRowView *row : m_rowViews)
        row->setValueWidth(int(width));
    layoutContent();
    if (onLayoutInvalidated)
        onLayoutInvalidated();
}

void FilterBar::persistValueFieldWidth()
{
    if (m_defaults)
        m_defaults->set(valueFieldWidthKey, m_valueFieldWidth);
}

// Shared by show and the toggle notification, which both report layout and height afterwards. The
// flag comes first because refreshRows ends in layoutContent, which gives a closed bar no content
// area.
void FilterBar::open(bool focus)
{
    m_showFilterBuilder = true;
    QWidget::show();
    fillFirstEmptyField();
    refreshRows(m_rowViews.size() != conditions.size());
    updateButtonStates();
    if (focus)
        focusFirstValueField();
}

void FilterBar::show()
{
    if (m_showFilterBuilder)
        return;
    open(true);
    if (onLayoutInvalidated)
        onLayoutInvalidated();
    reportHeight(true);
}

void FilterBar::hide(bool notify)
{
    if (!m_showFilterBuilder)
        return;
    m_showFilterBuilder = false;
    QWidget::hide();
    if (onLayoutInvalidated)
        onLayoutInvalidated();
    reportHeight(true);
    // The post follows the layout and height callbacks, so a listener finds the bar already
    // closed. Without a tab id nothing is posted.
    if (notify && tabID && window())
        m_notifications.post(didCloseNotification,
                             {{AppNotification::Key::object, QVariant::fromValue<QObject *>(window())},
                              {AppNotification::Key::tabID, QVariant::fromValue(*tabID)}});
}

void FilterBar::handleToggleFilterBuilder(const QVariantMap &info)
{
    const QVariant id = info.value(AppNotification::Key::tabID);
    // The id must be stored as a QUuid; a text form of the same id is not converted and does not
    // match.
    if (!tabID || id.typeId() != QMetaType::QUuid || id.value<QUuid>() != *tabID)
        return;
    // A poster that names its page must name ours.
    if (info.contains(AppNotification::Key::object)) {
        QObject *page = info.value(AppNotification::Key::object).value<QObject *>();
        bool ours = false;
        // The named page may be any ancestor of the bar, not just its parent. A null object equals
        // none of them, so such a toggle is ignored.
        for (QWidget *w = parentWidget(); w && !ours; w = w->parentWidget())
            ours = w == page;
        if (!ours)
            return;
    }
    // Closing by toggle does not post didCloseNotification, which hide(true) does.
    if (m_showFilterBuilder) {
        m_showFilterBuilder = false;
        QWidget::hide();
    } else {
        open(true);
    }
    if (onLayoutInvalidated)
        onLayoutInvalidated();
    reportHeight(true);
}

void FilterBar::focusFirstValueField()
{
    QPointer<FilterBar> self(this);
    // The first row is looked up when the timer fires, not when it is started, because the rows
    // may have been rebuilt in those 250 ms.
    QTimer::singleShot(250, this, [self] {
        if (self && !self->m_rowViews.isEmpty() && self->m_rowViews.first()->window())
            self->m_rowViews.first()->valueField()->textField()->setFocus(Qt::OtherFocusReason);
    });
}

void FilterBar::update(const QList<DatabaseSchemaInfo> &newColumns,
                       const QList<QueryColumnInfo> &newFallbackColumns,
                       const QList<FilterCondition> &newConditions)
{
    const bool columnsChanged =
        columns != newColumns || columnSignatures(fallbackColumns) != columnSignatures(newFallbackColumns);
    if (columnsChanged) {
        columns = newColumns;
        fallbackColumns = newFallbackColumns;
    }
    const bool conditionsChanged = conditions != newConditions;
    if (conditionsChanged)
        conditions = newConditions;
    // Has to follow the assignment of both lists, since it looks at the new first condition and
    // the new columns.
    if (columnsChanged)
        fillFirstEmptyField();
    // Works in one direction: conditions that are no longer active do not close the bar. The value
    // box is not focused either.
    if (std::any_of(conditions.begin(), conditions.end(), isActive) && !m_showFilterBuilder) {
        m_showFilterBuilder = true; // a bar with an applied filter opens by itself
        QWidget::show();
    }
    refreshRows(columnsChanged || m_rowViews.size() != conditions.size());
    updateButtonStates();
    reportHeight(columnsChanged || conditionsChanged);
}

void FilterBar::layoutContent()
{
    m_scrollView->setGeometry(rect());
    if (!m_showFilterBuilder) {
        m_documentView->setGeometry(0, 0, 0, 0);
        return;
    }
    // A narrow bar first narrows the value boxes (to 120, the width kept as chosen), then ends the
    // action labels in "…" from the last one back; whatever is cut says so and tells it in full.
    const int rows = int(m_rowViews.size());
    // The content is inset by 10 on both sides, matching the position given to m_contentStack
    // below.
    const int available = width() - 20;
    const QList<FilterBuilderButton *> actions{m_applyButton, m_addButton, m_clearButton};
    const int actionSpacing = 10; // after Apply; Add and Clear touch
    int actionsWidth = actionSpacing;
    for (FilterBuilderButton *action : actions)
        actionsWidth += action->sizeHint().width();
    int valueWidth = int(m_valueFieldWidth);
    if (rows > 0) {
        const int beside = FilterBuilderRowView::fixedControlsWidth() + 14 + m_divider->width() + 14 + actionsWidth;
        // With 300 chosen, 220 left gives 220, 90 left gives 120 and 500 left gives 300. The qMin
        // keeps the lower bound from passing the upper one, which std::clamp requires.
        valueWidth = std::clamp(available - beside, qMin(120, valueWidth), valueWidth);
    }
    const int rowWidth = FilterBuilderRowView::fixedControlsWidth() + valueWidth;
    for (int i = 0; i < rows; ++i) {
        m_rowViews[i]->setValueWidth(valueWidth);
        m_rowViews[i]->setGeometry(0, i * (rowHeight + rowSpacing), rowWidth, rowHeight);
    }
    // Three rows need 3 * 36 - 8 = 100. With none the formula gives -8, so one row height is kept
    // for the buttons.
    const int rowsHeight = qMax(rowHeight, rows * (rowHeight + rowSpacing) - rowSpacing);
    int x = rows > 0 ? rowWidth + 14 : 0;
    m_divider->setGeometry(x, 0, m_divider->width(), rowsHeight);
    if (rows > 0)
        x += m_divider->width() + 14;
    // Walks from Clear back to Apply. If 50 are missing and Clear gives up 30, the width read back
    // leaves 20 for Add to give up; once nothing is missing, the rest get their whole width.
    int shortBy = qMax(0, x + actionsWidth - available);
    for (auto action = actions.rbegin(); action != actions.rend(); ++action) {
        const int whole = (*action)->sizeHint().width();
        (*action)->setShownWidth(whole - shortBy);
        shortBy -= whole - (*action)->width();
    }
    m_applyButton->move(x, 0);
    x += m_applyButton->width() + actionSpacing;
    m_addButton->move(x, 0);
    x += m_addButton->width(); // Add and Clear touch
    m_clearButton->move(x, 0);
    const QSize fitting(x + m_clearButton->width(), rowsHeight);
    m_contentStack->setGeometry(10, verticalPadding, fitting.width(), fitting.height());
    // At least as wide as the bar, and wider when the content still does not fit after all the
    // narrowing.
    m_documentView->setGeometry(0, 0, qMax(fitting.width() + 20, width()), height());
}

void FilterBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Children have explicit frames, so no layout moves them. Value boxes narrowed earlier also
    // regain width here, up to the chosen one.
    layoutContent();
}
