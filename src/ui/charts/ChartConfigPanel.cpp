/*
 * Builds the chart pane: a header bar with the filter chips, a panel of field pickers, and the
 * live preview beside it. Controls do not edit the rows they stand in; they report a choice to the
 * view model, and the rows are then discarded and built again from its configuration. Their
 * callbacks are wrapped in weakly, which hands them the panel as self. A timer keeps a recent
 * picture of the chart, and freezing shows that picture in place of the live view until every
 * freeze has been matched by an unfreeze.
 */
#include "ui/charts/ChartConfigPanel.h"

#include "model/DatabaseType.h"
#include "model/notebook/AggregationFunction.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "ui/charts/ChartEditorLabel.h"
#include "ui/charts/ChartFilterPopover.h"
#include "ui/charts/ChartPreviewView.h"
#include "ui/charts/ChartSourceChoice.h"
#include "ui/charts/ChartTypePickerButton.h"
#include "ui/charts/FieldColumnChipView.h"
#include "ui/charts/FilterChipViews.h"
#include "ui/kit/AccessibleRole.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/PopupPanel.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/StyledDropdown.h"
#include "ui/kit/SystemColors.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The header bar: its controls over a one-point separator along the bottom.
class HeaderBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The colour is looked up at each paint, so the line follows a change between light and
        // dark.
        QPainter painter(this);
        painter.fillRect(QRect(0, height() - 1, width(), 1),
                         SystemColors::color(SystemColor::separator, AppearanceService::isDarkFor(this)));
    }
};

// Holds the live preview and its still image, both filling it.
class PreviewPane : public QWidget {
public:
    using QWidget::QWidget;
    QLabel *snapshot = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The label is in no layout, so the pane sizes it by hand. It is null until
        // buildChartPreview has made it.
        if (snapshot)
            snapshot->setGeometry(rect());
    }
};

// The controls go after this turn: one of them may be the control whose report led here.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deletion waits for the event loop, so without hiding them the old controls would be
            // seen among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        // For a widget the item is just the layout's wrapper, and the widget goes through
        // deleteLater. For a nested layout the item is the layout itself, which the recursion has
        // emptied by now.
        delete item;
    }
}

// A field row's controls, in the order they stand.
QList<QWidget *> fieldRowControls(QWidget *row)
{
    QList<QWidget *> controls;
    // Searches at any depth, as a control may sit inside another widget. Widgets that Tab does not
    // reach are left out, so they do not shift a control's place in the row.
    for (QWidget *child : row->findChildren<QWidget *>())
        if (child->focusPolicy() & Qt::TabFocus)
            controls.append(child);
    return controls;
}

} // namespace

ChartConfigPanel::ChartConfigPanel(ChartBlockViewModel *viewModel, const ChartSourceChoice &source,
                                   int minimumFieldsWidth, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_snapshotTimer(new QTimer(this))
{
    // Single shot: each start asks for one picture, and a start while it is running begins the
    // delay anew.
    m_snapshotTimer->setSingleShot(true);
    m_snapshotTimer->setInterval(snapshotDelayMs);
    connect(m_snapshotTimer, &QTimer::timeout, this, &ChartConfigPanel::captureChartSnapshot);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(source);
    column->addWidget(m_headerBar);

    m_innerSplitView = new QSplitter(Qt::Horizontal);
    m_innerSplitView->setHandleWidth(1);
    m_innerSplitView->setChildrenCollapsible(false);
    column->addWidget(m_innerSplitView, 1);
    // The fields panel adds itself to the split view first and the preview second, which makes
    // them index 0 and 1 for the stretch factors below. Both need m_innerSplitView to exist.
    buildFieldsPanel(minimumFieldsWidth);
    buildChartPreview();
    // Widening the block widens the preview; the fields panel keeps its width.
    m_innerSplitView->setStretchFactor(0, 0);
    m_innerSplitView->setStretchFactor(1, 1);
    rebuildFilterRow();
}

ChartConfigPanel::~ChartConfigPanel()
{
    if (m_filterPopover)
        m_filterPopover->close();
}

void ChartConfigPanel::buildHeader(const ChartSourceChoice &source)
{
    m_headerBar = new HeaderBar;
    m_headerBar->setFixedHeight(headerHeight);
    m_headerLayout = new QHBoxLayout(m_headerBar);
    m_headerLayout->setSpacing(0);
    m_expandButton = new IconButton(ButtonStyle::HoverActionButtonStyle, QStringLiteral("rectangle.leftthird.inset.filled"));
    m_expandButton->setFixedSize(24, 24);
    m_expandButton->setAccessibleName(QStringLiteral("Show columns"));
    // The column panel starts expanded, so the button, the dropdown, the spinner and the error
    // label start hidden. setColumnPanelCollapsed and showConnectionState bring them out.
    m_expandButton->hide();
    connect(m_expandButton, &QAbstractButton::clicked, this, &ChartConfigPanel::expandRequested);
    m_headerConnectionDropdown = source.makeDropdown();
    m_headerConnectionDropdown->hide();
    m_headerSpinner = new SpinnerIndicator;
    m_headerSpinner->hide();
    m_headerErrorLabel = new ChartEditorLabel(QString(), 11, QFont::Normal, SystemColor::systemRed);
    // Keeps a long message from pushing the filter chips away; showConnectionState puts the whole
    // text in the tooltip.
    m_headerErrorLabel->setMaximumWidth(220);
    m_headerErrorLabel->hide();
    m_filterContainer = new QWidget;
    m_filterLayout = new QHBoxLayout(m_filterContainer);
    m_filterLayout->setContentsMargins(0, 0, 0, 0);
    m_filterLayout->setSpacing(6);
    m_headerLayout->addWidget(m_expandButton);
    // Kept as a member because updateFilterLeading changes its width; the layout owns it.
    m_headerGap = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_headerLayout->addItem(m_headerGap);
    m_headerLayout->addWidget(m_headerConnectionDropdown);
    m_headerLayout->addWidget(m_headerSpinner);
    m_headerLayout->addWidget(m_headerErrorLabel);
    m_headerLayout->addWidget(m_filterContainer);
    m_headerLayout->addStretch(1);
    updateFilterLeading(false);
}

void ChartConfigPanel::setColumnPanelCollapsed(bool collapsed)
{
    m_expandButton->setVisible(collapsed);
    // A click on this button hides it while the pointer is still over it, so its hover state is
    // taken anew.
    if (!collapsed)
        m_expandButton->refreshHoverState();
    m_headerConnectionDropdown->setVisible(collapsed);
}

void ChartConfigPanel::showConnectionState(const ChartSourceChoice &source, bool collapsed)
{
    const bool connecting = m_viewModel && m_viewModel->isConnecting();
    // The header reports on the connection only while the column panel is collapsed. Title, text
    // and tooltip are set in either state, so they are current when the header takes over.
    m_headerSpinner->setVisible(connecting && collapsed);
    m_headerSpinner->setRunning(connecting && collapsed);
    showSourceTitle(m_headerConnectionDropdown, source.title());
    const std::optional<QString> error = m_viewModel ? m_viewModel->connectionError() : std::nullopt;
    m_headerErrorLabel->setText(error.value_or(QString()));
    m_headerErrorLabel->setToolTip(error.value_or(QString()));
    m_headerErrorLabel->setVisible(error.has_value() && collapsed);
    updateFilterLeading(collapsed);
}

void ChartConfigPanel::updateFilterLeading(bool collapsed)
{
    // Expanded: 8 from the bar's edge. Collapsed: right after the header's dropdown or spinner.
    m_headerLayout->setContentsMargins(collapsed ? 6 : 8, 0, 8, 0);
    m_headerGap->changeSize(collapsed ? 4 : 0, 0);
    // A layout does not notice a spacer's new size until it is invalidated. Collapsed, the
    // dropdown then starts at 34: the margin of 6, the button's 24 and the gap of 4.
    m_headerLayout->invalidate();
}

void ChartConfigPanel::showChartType()
{
    // Without a configuration the button shows the same type that rebuildFieldRows falls back to,
    // so button and rows agree.
    m_chartTypeButton->setSelectedType(m_viewModel && m_viewModel->config() ? m_viewModel->config()->chartType
                                                                             : ChartType::groupedColumn);
}

void ChartConfigPanel::buildFieldsPanel(int minimumWidth)
{
    m_fieldsPanel = new QWidget;
    m_fieldsPanel->setMinimumWidth(minimumWidth);
    auto *column = new QVBoxLayout(m_fieldsPanel);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(14);
    auto *top = new QHBoxLayout;
    const ChartType type = m_viewModel && m_viewModel->config() ? m_viewModel->config()->chartType : ChartType::groupedColumn;
    m_chartTypeButton = new ChartTypePickerButton(type, weakly([](ChartConfigPanel &self, ChartType chosen) {
        self.changeChartType(chosen);
    }));
    m_chartTypeButton->setAccessibleName(QStringLiteral("Chart type"));
    m_resetButton = new IconButton(ButtonStyle::HoverActionButtonStyle, QStringLiteral("arrow.counterclockwise"));
    m_resetButton->setFixedSize(24, 24);
    m_resetButton->setTooltipText(QStringLiteral("Clear fields"));
    m_resetButton->setAccessibleName(QStringLiteral("Clear fields"));
    connect(m_resetButton, &QAbstractButton::clicked, this, &ChartConfigPanel::clearFields);
    top->addWidget(m_chartTypeButton);
    top->addStretch(1);
    top->addWidget(m_resetButton);
    column->addLayout(top);

    auto *scroll = new QScrollArea;
    // A region, not a stop: Tab goes to the field pickers it holds.
    scroll->setFocusPolicy(Qt::NoFocus);
    setAccessibleRole(scroll, QAccessible::Grouping);
    scroll->setAccessibleName(tr("Chart fields"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The rows take the viewport's width, so there is nothing to scroll sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *axisFields = new QWidget;
    axisFields->setAutoFillBackground(false);
    auto *document = new QVBoxLayout(axisFields);
    document->setContentsMargins(0, 0, 0, 0);
    // The rows have a layout of their own, apart from the stretch that holds them to the top:
    // clearing it on a rebuild leaves the stretch in place.
    m_axisFieldsStack = new QVBoxLayout;
    m_axisFieldsStack->setSpacing(14);
    document->addLayout(m_axisFieldsStack);
    document->addStretch(1);
    scroll->setWidget(axisFields);
    column->addWidget(scroll, 1);
    rebuildFieldRows();
    m_innerSplitView->addWidget(m_fieldsPanel);
}

void ChartConfigPanel::buildChartPreview()
{
    auto *pane = new PreviewPane;
    m_chartHostingContainer = pane;
    auto *fill = new QVBoxLayout(pane);
    fill->setContentsMargins(0, 0, 0, 0);
    m_livePreview = new ChartPreviewView(m_viewModel, pane);
    fill->addWidget(m_livePreview);
    // A child of the pane but not in its layout, so it can lie over the preview instead of beside
    // it. Scaled contents let the picture follow the pane if it is resized while frozen.
    m_snapshotView = new QLabel(pane);
    m_snapshotView->setScaledContents(true);
    m_snapshotView->hide();
    pane->snapshot = m_snapshotView;
    m_innerSplitView->addWidget(pane);
}

// Field rows.

QList<QWidget *> ChartConfigPanel::fieldRows() const
{
    QList<QWidget *> rows;
    for (int index = 0; index < m_axisFieldsStack->count(); ++index)
        if (QWidget *row = m_axisFieldsStack->itemAt(index)->widget())
            rows.append(row);
    return rows;
}

QStringList ChartConfigPanel::availableColumnNames(const ChartFieldDefinition &definition) const
{
    QStringList names;
    // Without a schema the list is empty: a single field's picker offers nothing, and a multiple
    // field gets no add menu.
    if (!m_viewModel || !m_viewModel->schemaResult())
        return names;
    const QList<DatabaseSchemaInfo> columns = definition.columnFilter == ChartFieldDefinition::ColumnFilter::numeric
                                                  ? m_viewModel->numericColumns()
                                                  : m_viewModel->schemaResult()->columns;
    for (const DatabaseSchemaInfo &info : columns)
        names.append(info.columnName);
    return names;
}

void ChartConfigPanel::rebuildFieldRows()
{
    if (!m_axisFieldsStack)
        return;
    // The control a person just used goes with its row: the keyboard stays on its successor, the
    // control of the same part (the column picker, the add menu, a column's chip or aggregation),
    // else the one at its place in the same field's row. A name would not do: a picker's name
    // tells its choice.
    struct HeldFocus {
        QString field;
        QString part;
        qsizetype place = 0;
    };
    std::optional<HeldFocus> held;
    // Read before clearLayout, which hides the old controls and so takes the focus from them.
    QWidget *focus = QApplication::focusWidget();
    for (int index = 0; focus && !held && index < m_axisFieldsStack->count(); ++index)
        if (QWidget *row = m_axisFieldsStack->itemAt(index)->widget(); row && row->isAncestorOf(focus))
            held = HeldFocus{row->objectName(), focus->objectName(), fieldRowControls(row).indexOf(focus)};
    clearLayout(m_axisFieldsStack);
    // With nullopt as the other branch the expression makes a new optional, and the reference
    // keeps it alive to the end of the method. Changes in the view model meanwhile do not reach
    // it.
    const std::optional<ChartBlockConfig> &config = m_viewModel ? m_viewModel->config() : std::nullopt;
    QList<ChartFieldDefinition> definitions = fieldDefinitions(config ? config->chartType : ChartType::groupedColumn);
    // Fields that take one column come before those that take several. The sort is stable, so
    // multiple, single, multiple, single becomes second, fourth, first, third.
    std::stable_sort(definitions.begin(), definitions.end(), [](const auto &a, const auto &b) {
        return a.cardinality == ChartFieldDefinition::Cardinality::single
               && b.cardinality == ChartFieldDefinition::Cardinality::multiple;
    });
    for (const ChartFieldDefinition &definition : definitions) {
        QWidget *row = makeFieldRow(definition);
        m_axisFieldsStack->addWidget(row);
        if (!held || definition.key != held->field)
            continue;
        const QList<QWidget *> controls = fieldRowControls(row);
        if (controls.isEmpty())
            continue;
        // The place is clamped because the new row may be shorter: place 3 in a row of two
        // controls gives the last one. It is -1 if the focus was on something Tab does not reach,
        // which gives the first.
        QWidget *successor = controls.value(std::clamp<qsizetype>(held->place, 0, controls.size() - 1));
        // A control of the same part wins over the place. If the chip "column:price" was replaced
        // by another column, that name is gone and the place decides.
        for (QWidget *control : controls)
            if (control->objectName() == held->part)
                successor = control;
        // The layout shows a new row only on a later turn; a hidden control takes no focus.
        row->show();
        successor->setFocus(Qt::OtherFocusReason);
    }
}


// A row's controls only tell the view model: the configuration's pass rebuilds the rows on the next
// turn, once the menu or click that reported the choice has returned, for the rows hold the control
// it runs in.
QWidget *ChartConfigPanel::makeFieldRow(const ChartFieldDefinition &definition)
{
    auto *row = new QWidget;
    // rebuildFieldRows recognises a field's new row by this name, and a control's part by the
    // object names set below.
    row->setObjectName(definition.key);
    setAccessibleRole(row, QAccessible::Grouping);
    row->setAccessibleName(definition.label);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new ChartEditorLabel(definition.label, 11, QFont::Medium, SystemColor::secondaryLabel));

    const QString key = definition.key;
    const QStringList selected = m_viewModel && m_viewModel->config() ? m_viewModel->config()->fields.value(key) : QStringList();
    const QStringList available = availableColumnNames(definition);
    const bool aggregatable = key == QLatin1String("yAxis") || key == QLatin1String("values");
    // Puts a control in the row, with an aggregation menu beside it for the two fields that take
    // one. It captures by reference, as it runs only within this method; the controls' callbacks
    // live longer and copy the key and the name.
    const auto place = [&](QWidget *control, const QString &name) {
        if (!aggregatable) {
            column->addWidget(control);
            return;
        }
        auto *pair = new QHBoxLayout;
        pair->setSpacing(6);
        pair->addWidget(control, 1);
        StyledDropdown *aggregation = makeAggregationDropdown(key, name);
        aggregation->setFixedWidth(90);
        pair->addWidget(aggregation);
        column->addLayout(pair);
    };

    if (definition.cardinality == ChartFieldDefinition::Cardinality::single) {
        auto *dropdown = new StyledDropdown(QStringLiteral("Select column"), weakly([key](ChartConfigPanel &self, const QString &name) {
            if (self.m_viewModel)
                self.m_viewModel->setColumn(key, name);
        }));
        dropdown->setObjectName(QStringLiteral("columnPicker"));
        dropdown->setLabel(definition.label);
        dropdown->setItems(available);
        // An aggregation belongs to a column, so an empty picker stands alone. If a single field
        // holds several names, the first is shown.
        if (selected.isEmpty()) {
            column->addWidget(dropdown);
        } else {
            dropdown->selectTitle(selected.front());
            place(dropdown, selected.front());
        }
        return row;
    }

    for (const QString &name : selected) {
        auto *chip = new FieldColumnChipView(name, available, weakly([key, name](ChartConfigPanel &self, const QString &replacement) {
            if (self.m_viewModel) {
                // A replacement is a removal followed by an addition. If both report a change, the
                // controller's coalesced pass still rebuilds the rows once.
                self.m_viewModel->removeColumn(key, name);
                self.m_viewModel->addColumn(key, replacement);
            }
        }));
        chip->setObjectName(QStringLiteral("column:") + name);
        chip->setAccessibleName(definition.label + QStringLiteral(": ") + name);
        place(chip, name);
    }
    // The add menu offers what is not yet chosen: of region, price and date with price selected,
    // region and date remain. With nothing left the menu is omitted.
    QStringList remaining;
    for (const QString &name : available)
        if (!selected.contains(name))
            remaining.append(name);
    if (!remaining.isEmpty()) {
        auto *add = new StyledDropdown(QStringLiteral("Add column"), weakly([key](ChartConfigPanel &self, const QString &name) {
            if (self.m_viewModel)
                self.m_viewModel->addColumn(key, name);
        }));
        add->setObjectName(QStringLiteral("addColumn"));
        add->setLabel(definition.label);
        add->setItems(remaining);
        column->addWidget(add);
    }
    return row;
}

StyledDropdown *ChartConfigPanel::makeAggregationDropdown(const QString &fieldKey, const QString &column)
{
    // Stays empty if there is no schema or the column is not in it; availableAggregations is then
    // asked with an empty type.
    QString dataType;
    if (m_viewModel && m_viewModel->schemaResult())
        for (const DatabaseSchemaInfo &info : m_viewModel->schemaResult()->columns)
            if (info.columnName == column) {
                dataType = info.dataType;
                break;
            }
    const std::optional<ChartBlockConfig> &config = m_viewModel ? m_viewModel->config() : std::nullopt;
    const QList<AggregationFunction> options =
        availableAggregations(dataType, config ? config->chartType : ChartType::groupedColumn);
    auto *dropdown = new StyledDropdown(QStringLiteral("Aggregation"), weakly([options, fieldKey, column](ChartConfigPanel &self, const QString &title) {
        // The menu reports a title, which is mapped back to its function through the options it
        // was filled from. A title that is not among them changes nothing.
        for (AggregationFunction option : options)
            if (displayName(option) == title) {
                if (self.m_viewModel)
                    self.m_viewModel->setAggregation(option, fieldKey, column);
                return;
            }
    }));
    QStringList labels;
    for (AggregationFunction option : options)
        labels.append(displayName(option));
    dropdown->setObjectName(QStringLiteral("aggregation:") + column);
    dropdown->setItems(labels);
    dropdown->setLabel(column + QStringLiteral(" aggregation"));
    const AggregationFunction current = m_viewModel ? m_viewModel->aggregation(fieldKey, column) : AggregationFunction::count;
    // Shown even when the column's type does not offer it.
    dropdown->selectTitle(displayName(current));
    return dropdown;
}

void ChartConfigPanel::clearFields()
{
    if (m_viewModel)
        m_viewModel->clearFields();
    // The reset button stands outside the rows, so they can be rebuilt at once instead of waiting
    // for the configuration's pass.
    rebuildFieldRows();
}

void ChartConfigPanel::changeChartType(ChartType type)
{
    if (m_viewModel)
        m_viewModel->setChartType(type);
    // The set of fields depends on the chart type, so the rows are made from the new type's
    // definitions.
    rebuildFieldRows();
}

// The filter row.

QList<QWidget *> ChartConfigPanel::filterRowControls() const
{
    // In layout order: the leading chip, a pill per filter, and the plus chip when there are
    // filters. The chips' callbacks rely on this to find themselves at the front and the back.
    QList<QWidget *> controls;
    for (int index = 0; index < m_filterLayout->count(); ++index)
        if (QWidget *control = m_filterLayout->itemAt(index)->widget())
            controls.append(control);
    return controls;
}

void ChartConfigPanel::rebuildFilterRow()
{
    if (!m_filterLayout)
        return;
    // Emptied before the test below, so a row that becomes hidden keeps no chips of an earlier
    // source.
    clearLayout(m_filterLayout);
    const std::optional<ChartBlockConfig> &config = m_viewModel ? m_viewModel->config() : std::nullopt;
    // MongoDB sources take no chart filters, as query outputs take none.
    const bool hidden = !config || config->sourceQueryBlockId || config->connectionKeychainId.isEmpty()
                        || fromRawValue<DatabaseType>(config->databaseType) == DatabaseType::mongodb;
    m_filterContainer->setHidden(hidden);
    if (hidden)
        return;
    const QList<ChartFilterCondition> &filters = config->filters;
    const std::optional<QString> title = filters.isEmpty() ? QStringLiteral("Add filter") : QString::number(filters.size());
    auto *leading = new FilterChipView(QStringLiteral("line.3.horizontal.decrease"), title, !filters.isEmpty(),
                                       weakly([](ChartConfigPanel &self) {
                                           // The chip is looked up when it is clicked, as the
                                           // variable leading has no value yet while the callback
                                           // is being made.
                                           const QList<QWidget *> controls = self.filterRowControls();
                                           if (!controls.isEmpty())
                                               self.showFilterPopover(controls.front(), std::nullopt);
                                       }));
    leading->setAccessibleName(filters.isEmpty() ? QStringLiteral("Add filter")
                                                 : QStringLiteral("%1 filters").arg(filters.size()));
    m_filterLayout->addWidget(leading);
    // With no filters the leading chip is the whole row. With two filters the row holds four
    // controls: the chip "2", two pills and the plus.
    if (filters.isEmpty())
        return;
    // No null check is needed here: without a view model there is no configuration, and the row
    // was hidden above.
    const QStringList columns = m_viewModel->columnNames();
    for (const ChartFilterCondition &filter : filters) {
        // The filter belongs to the local configuration, which ends with this call, so the
        // callbacks copy what they need: the id for removing, the whole condition for editing.
        const QUuid id = filter.id;
        auto *pill = new FilterPillView(
            filter, columns.contains(filter.field),
            weakly([filter](ChartConfigPanel &self, QWidget *anchor) { self.showFilterPopover(anchor, filter); }),
            weakly([id](ChartConfigPanel &self) {
                if (self.m_viewModel)
                    self.m_viewModel->removeFilter(id);
            }));
        pill->setAccessibleName(filter.displayText());
        m_filterLayout->addWidget(pill);
    }
    auto *plus = new FilterChipView(QStringLiteral("plus"), std::nullopt, false, weakly([](ChartConfigPanel &self) {
        const QList<QWidget *> controls = self.filterRowControls();
        if (!controls.isEmpty())
            self.showFilterPopover(controls.back(), std::nullopt);
    }));
    plus->setAccessibleName(QStringLiteral("Add filter"));
    m_filterLayout->addWidget(plus);
}

ChartFilterPopoverController *ChartConfigPanel::filterForm() const
{
    return m_filterPopover ? m_filterPopover->findChild<ChartFilterPopoverController *>() : nullptr;
}

void ChartConfigPanel::showFilterPopover(QWidget *anchor, const std::optional<ChartFilterCondition> &existingFilter)
{
    if (PopupPanel *open = m_filterPopover) {
        // Cleared before closing, so whatever close() sets off finds no open form.
        m_filterPopover.clear();
        open->close();
    }
    const QList<DatabaseSchemaInfo> columns =
        m_viewModel && m_viewModel->schemaResult() ? m_viewModel->schemaResult()->columns : QList<DatabaseSchemaInfo>();
    // A filter needs a column to test. An earlier form has been closed by now even if no new one
    // opens.
    if (columns.isEmpty())
        return;
    auto *popover = new PopupPanel(this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto *fill = new QVBoxLayout(popover);
    // The margins leave room for the shadow around the form. The move below takes them off again,
    // so the visible edge, not the shadow's, stands 4 under the anchor.
    fill->setContentsMargins(PopupPanel::shadowMargin, PopupPanel::shadowMargin, PopupPanel::shadowMargin, PopupPanel::shadowMargin);
    fill->addWidget(new ChartFilterPopoverController(
        columns, existingFilter, weakly([existingFilter](ChartConfigPanel &self, const ChartFilterCondition &condition) {
            // This runs inside the form that is being closed. Delete on close destroys it on a
            // later turn, so the form outlives its own callback.
            if (PopupPanel *open = self.m_filterPopover) {
                self.m_filterPopover.clear();
                open->close();
            }
            if (!self.m_viewModel)
                return;
            // The copy made when the form opened tells an edit from an addition.
            if (existingFilter)
                self.m_viewModel->updateFilter(condition);
            else
                self.m_viewModel->addFilter(condition);
        })));
    popover->adjustSize();
    // Under the anchor.
    popover->move(anchor->mapToGlobal(QPoint(0, anchor->height() + 4))
                  - QPoint(PopupPanel::shadowMargin, PopupPanel::shadowMargin));
    m_filterPopover = popover;
    popover->show();
}

// Freezing the preview.

bool ChartConfigPanel::isShowingSnapshot() const
{
    // Tests the explicit hidden state rather than visibility, so the answer holds even while the
    // window is not on screen.
    return m_snapshotView && !m_snapshotView->isHidden();
}

void ChartConfigPanel::freezeChartPreview()
{
    // The depth counts every request, even one that shows no picture. Only the first of several
    // nested freezes swaps the views, and only with finished, error-free data and a picture at
    // hand; otherwise the live chart stays.
    ++m_freezeDepth;
    if (m_freezeDepth != 1 || !m_viewModel || m_viewModel->chartData().isEmpty() || m_viewModel->isLoadingChart()
        || m_viewModel->chartError() || m_cachedSnapshot.isNull())
        return;
    m_snapshotView->setPixmap(m_cachedSnapshot);
    m_snapshotView->setGeometry(m_chartHostingContainer->rect());
    m_snapshotView->show();
    m_snapshotView->raise();
    // Hidden, not destroyed: the chart comes back as it was.
    m_livePreview->hide();
}

void ChartConfigPanel::unfreezeChartPreview()
{
    const int remaining = m_freezeDepth - 1;
    // Freeze, freeze, unfreeze, unfreeze takes the depth through 1, 2, 1, 0, and the chart returns
    // at the last step. An unfreeze without a freeze gives -1, is held at 0, and restores the live
    // view all the same.
    m_freezeDepth = std::max(remaining, 0);
    if (remaining > 0)
        return;
    m_livePreview->show();
    m_snapshotView->hide();
    // Frees the label's picture; m_cachedSnapshot stays for the next freeze.
    m_snapshotView->setPixmap(QPixmap());
}

void ChartConfigPanel::captureChartSnapshot()
{
    // While frozen the live preview is hidden, so nothing is captured and the cached picture
    // stays. An empty size would give an empty picture.
    if (!m_livePreview || m_livePreview->isHidden() || m_livePreview->width() <= 0 || m_livePreview->height() <= 0)
        return;
    m_cachedSnapshot = m_livePreview->grab();
}

void ChartConfigPanel::refreshSnapshotAfterDataChange()
{
    // Each change with usable data restarts the delay, so a burst of changes ends in one capture,
    // after the last of them.
    if (m_viewModel && !m_viewModel->isLoadingChart() && !m_viewModel->chartError() && !m_viewModel->chartData().isEmpty())
        m_snapshotTimer->start();
    else {
        m_snapshotTimer->stop();
        // The old picture no longer matches the state, and a null one makes freezeChartPreview
        // keep the live view. A picture already on show is the label's own copy and stays until
        // the unfreeze.
        m_cachedSnapshot = QPixmap();
    }
}
