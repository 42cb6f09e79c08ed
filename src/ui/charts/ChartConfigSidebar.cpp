/*
 * Builds the chart editor's column sidebar: a source dropdown with spinner and error text,
 * captioned dropdowns for environment, schema and table, and the list of the chosen table's
 * columns. Choices in those three dropdowns go straight to the view model as calls. Nothing here
 * listens for its changes, so the update, show and rebuild methods must be called to read the
 * state back into the widgets. The view model may be gone at any of these points, and the sidebar
 * then shows empty lists. Which rows show depends on whether the source is a query and on whether
 * the view model has names to offer.
 */
#include "ui/charts/ChartConfigSidebar.h"

#include "services/notebook/ChartBlockViewModel.h"
#include "ui/charts/ChartEditorLabel.h"
#include "ui/charts/ChartSourceChoice.h"
#include "ui/charts/FieldRowCell.h"
#include "ui/kit/AccessibleRole.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/StyledDropdown.h"

#include <QHBoxLayout>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

ChartEditorLabel *caption(const QString &text)
{
    return new ChartEditorLabel(text, 11, QFont::Medium, SystemColor::secondaryLabel);
}

// A caption with its control under it and the gap above it: hiding the row closes the gap too.
QWidget *captionRow(ChartEditorLabel *label, QWidget *control, int topGap, QWidget *accessory = nullptr)
{
    // The row and its contents start without a parent; adding them to layouts hands them to the
    // widget tree, which then deletes them.
    auto *row = new QWidget;
    auto *column = new QVBoxLayout(row);
    // The gap is the row's own top margin rather than spacing in the sidebar's column, which is
    // why it vanishes with the row.
    column->setContentsMargins(0, topGap, 0, 0);
    column->setSpacing(4);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(2, 0, 0, 0);
    line->addWidget(label);
    line->addStretch(1);
    if (accessory)
        line->addWidget(accessory);
    column->addLayout(line);
    // The Fields caption passes no control, because its list sits directly in the sidebar's
    // column, where it can stretch.
    if (control)
        column->addWidget(control);
    setAccessibleRole(row, QAccessible::Grouping);
    // visibleCaptions() reads this name back, so it has to stay equal to the caption's text.
    row->setAccessibleName(label->text());
    return row;
}

QWidget *rightInset(QWidget *control)
{
    control->setContentsMargins(0, 0, 4, 0);
    return control;
}

// A dropdown whose choice goes to the view model while it lives.
template <typename Choose>
StyledDropdown *choiceDropdown(const QString &placeholder, const QString &label, QPointer<ChartBlockViewModel> model,
                               Choose choose)
{
    // The callback holds a guarded pointer, so a choice made after the view model is destroyed
    // does nothing.
    auto *dropdown = new StyledDropdown(placeholder, [model, choose](const QString &name) {
        if (model)
            choose(*model, name);
    });
    dropdown->setLabel(label);
    return dropdown;
}

} // namespace

// Builds the widgets first and fills them last, since the update calls at the end use the
// dropdowns, the rows and the installed layout. The source is only read during construction and is
// not kept; later calls receive it again as an argument. The spinner, the error text and the table
// row's visibility wait for showConnectionState().
ChartConfigSidebar::ChartConfigSidebar(ChartBlockViewModel *viewModel, const ChartSourceChoice &source,
                                       int minimumWidth, QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel)
{
    setMinimumWidth(minimumWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 8, 10);
    column->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(-4, 0, 0, 0);
    top->setSpacing(6);
    m_connectionDropdown = source.makeDropdown();
    m_connectionSpinner = new SpinnerIndicator;
    m_connectionSpinner->hide();
    m_collapseButton = new IconButton(ButtonStyle::HoverActionButtonStyle, QStringLiteral("rectangle.leftthird.inset.filled"));
    m_collapseButton->setFixedSize(24, 24);
    m_collapseButton->setAccessibleName(QStringLiteral("Hide columns"));
    connect(m_collapseButton, &QAbstractButton::clicked, this, &ChartConfigSidebar::collapseRequested);
    top->addWidget(m_connectionDropdown);
    top->addWidget(m_connectionSpinner);
    top->addStretch(1);
    top->addWidget(m_collapseButton);
    column->addLayout(top);

    m_connectionErrorLabel = new ChartEditorLabel(QString(), 11, QFont::Normal, SystemColor::systemRed);
    m_connectionErrorLabel->setWordWrap(true);
    m_connectionErrorLabel->setContentsMargins(2, 6, 4, 0);
    m_connectionErrorLabel->hide();
    column->addWidget(m_connectionErrorLabel);

    m_environmentDropdown = choiceDropdown(QStringLiteral("Select environment"), QStringLiteral("Environment"),
                                           m_viewModel, [](ChartBlockViewModel &model, const QString &name) {
                                               model.selectEnvironment(name);
                                           });
    m_environmentRow = captionRow(caption(QStringLiteral("Environment")), rightInset(m_environmentDropdown), 14);
    m_schemaDropdown = choiceDropdown(QStringLiteral("Select schema"), QStringLiteral("Schema"), m_viewModel,
                                      [](ChartBlockViewModel &model, const QString &name) { model.selectSchema(name); });
    m_schemaRow = captionRow(caption(QStringLiteral("Schema")), rightInset(m_schemaDropdown), 14);
    m_tableDropdown = choiceDropdown(QStringLiteral("Select a table"), QStringLiteral("Table"), m_viewModel,
                                     [](ChartBlockViewModel &model, const QString &name) { model.selectTable(name); });
    m_tablePickerButton = new IconButton(ButtonStyle::HoverActionButtonStyle, QStringLiteral("tablecells"));
    m_tablePickerButton->setFixedSize(18, 18);
    m_tablePickerButton->setSymbolSize(11);
    m_tablePickerButton->setAccessibleName(QStringLiteral("Browse tables"));
    m_tablePickerButton->setTooltipText(QStringLiteral("Browse tables"));
    connect(m_tablePickerButton, &QAbstractButton::clicked, this, [this] {
        if (m_viewModel)
            m_viewModel->setIsShowingTablePicker(true);
    });
    m_tableRow = captionRow(caption(QStringLiteral("Table")), rightInset(m_tableDropdown), 14, m_tablePickerButton);
    // Hidden explicitly, so showing the sidebar does not bring these rows up before there are
    // names for them.
    m_environmentRow->hide();
    m_schemaRow->hide();
    m_tableDropdown->setEnabled(false);

    // A view does not own the model set on it, so the sidebar is the model's parent and deletes
    // it.
    m_columnModel = new QStandardItemModel(this);
    m_columnList = new ChartColumnListView;
    m_columnList->setModel(m_columnModel);
    m_columnList->setAccessibleName(QStringLiteral("Columns"));
    m_fieldsCaptionRow = captionRow(caption(QStringLiteral("Fields")), nullptr, 10);

    // The order of the caption chain: hidden rows take no room.
    column->addWidget(m_environmentRow);
    column->addWidget(m_schemaRow);
    column->addWidget(m_tableRow);
    column->addWidget(m_fieldsCaptionRow);
    column->addSpacing(4);
    // The list is the only stretching item in the column, so it takes the height that hidden rows
    // give up.
    column->addWidget(m_columnList, 1);

    updateEnvironmentDropdown(source.isQuerySource());
    updateTableDropdown();
    rebuildColumnList();
}

// Asks isHidden() rather than isVisible(), so the answer is right even before the sidebar itself
// is on screen. After showConnectionState() with a query source, the environment, schema and table
// rows are hidden and the result is just "Fields".
QStringList ChartConfigSidebar::visibleCaptions() const
{
    QStringList captions;
    for (QWidget *row : {m_environmentRow, m_schemaRow, m_tableRow, m_fieldsCaptionRow})
        if (!row->isHidden())
            captions.append(row->accessibleName());
    return captions;
}

// Sets visibility and the source title but does not fill the environment, schema or table
// dropdowns; their items come from the update methods. While the sidebar is collapsed, its spinner
// and error stay hidden even if a connection is running or has failed.
void ChartConfigSidebar::showConnectionState(const ChartSourceChoice &source, bool collapsed)
{
    const bool connecting = m_viewModel && m_viewModel->isConnecting();
    const bool querySource = source.isQuerySource();
    m_connectionDropdown->setEnabled(!connecting);
    m_connectionSpinner->setVisible(connecting && !collapsed);
    m_connectionSpinner->setRunning(connecting && !collapsed);
    showSourceTitle(m_connectionDropdown, source.title());

    // A failed connect, listing or preview says so instead of only stopping the spinner.
    const std::optional<QString> error = m_viewModel ? m_viewModel->connectionError() : std::nullopt;
    // The text is cleared when there is no error, so an old message does not linger in the hidden
    // label.
    m_connectionErrorLabel->setText(error.value_or(QString()));
    m_connectionErrorLabel->setVisible(error.has_value() && !collapsed);

    m_tableRow->setVisible(!querySource);
    if (querySource) {
        m_schemaRow->hide();
        m_environmentRow->hide();
    } else {
        // The same test as in the update methods: a row shows only for a source that is not a
        // query and has at least one name.
        m_schemaRow->setVisible(m_viewModel && !m_viewModel->availableSchemas().isEmpty());
        m_environmentRow->setVisible(m_viewModel && !m_viewModel->availableEnvironments().isEmpty());
    }
}

// Without names the dropdown is emptied and disabled, but its row stays. The configured table is
// selected again after the items are replaced.
void ChartConfigSidebar::updateTableDropdown()
{
    QStringList names;
    if (m_viewModel)
        for (const CollectionWrapper &table : m_viewModel->availableCollections())
            names.append(table.name);
    m_tableDropdown->setItems(names);
    m_tableDropdown->setEnabled(!names.isEmpty());
    if (m_viewModel && m_viewModel->config() && !m_viewModel->config()->tableName.isEmpty())
        m_tableDropdown->selectTitle(m_viewModel->config()->tableName);
}

// With no names the old items stay in the dropdown, but its row is hidden.
void ChartConfigSidebar::updateSchemaDropdown(bool querySource)
{
    QStringList names;
    if (m_viewModel)
        for (const InformationSchema &schema : m_viewModel->availableSchemas())
            names.append(schema.name);
    m_schemaRow->setVisible(!names.isEmpty() && !querySource);
    // Names can only have come from a live view model, so a list that is not empty also makes the
    // unguarded use of m_viewModel below valid.
    if (!names.isEmpty()) {
        m_schemaDropdown->setItems(names);
        if (const std::optional<QString> &selected = m_viewModel->selectedPickerSchema())
            m_schemaDropdown->selectTitle(*selected);
    }
    updateLabelChain();
}

void ChartConfigSidebar::updateEnvironmentDropdown(bool querySource)
{
    const QStringList names = m_viewModel ? m_viewModel->availableEnvironments() : QStringList();
    m_environmentRow->setVisible(!names.isEmpty() && !querySource);
    if (!names.isEmpty()) {
        m_environmentDropdown->setItems(names);
        if (const std::optional<QString> &selected = m_viewModel->selectedEnvironment())
            m_environmentDropdown->selectTitle(*selected);
    }
    updateLabelChain();
}

// Needs the sidebar's layout to be installed, which the constructor does before its first update
// call.
void ChartConfigSidebar::updateLabelChain()
{
    // The rows sit in a column layout in chain order, so a hidden row takes its gap with it.
    layout()->invalidate();
}

// A missing view model or schema result counts as an empty column list, so losing the result
// clears the rows shown before.
void ChartConfigSidebar::rebuildColumnList()
{
    const QList<DatabaseSchemaInfo> columns =
        m_viewModel && m_viewModel->schemaResult() ? m_viewModel->schemaResult()->columns : QList<DatabaseSchemaInfo>();
    // A configuration change leaves the table's columns as they were; a thousand rows are not
    // made again for it.
    if (columns == m_shownColumns)
        return;
    // This copy must always match the model's rows: if the model were changed elsewhere, the
    // comparison above could skip a rebuild that is needed.
    m_shownColumns = columns;
    m_columnModel->clear();
    for (const DatabaseSchemaInfo &info : columns) {
        auto *item = new QStandardItem(info.columnName);
        // The symbol and data type travel in separate roles, so the item's text stays the bare
        // column name.
        item->setData(chartColumnTypeSymbol(info), FieldRowCell::symbolRole);
        item->setData(info.dataType, FieldRowCell::typeRole);
        // Standard items are editable by default, which would let a user rename a column in the
        // list.
        item->setEditable(false);
        m_columnModel->appendRow(item);
    }
}
