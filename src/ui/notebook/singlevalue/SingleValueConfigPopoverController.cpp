/*
 * Builds the configuration form of a single-value block from the current state of its view model.
 * A change signal schedules rebuild, which discards the sections and makes new ones instead of
 * updating controls in place. Choices travel the other way: a control's callback calls the view
 * model, directly or through a small coroutine, and a change signal from there leads to the next
 * rebuild. The list of sections is shared by the code that adds them, clears them and looks them
 * up by header.
 */
#include "ui/notebook/singlevalue/SingleValueConfigPopoverController.h"

#include "model/Connection.h"
#include "services/notebook/NotebookBlockModels.h"
#include "services/notebook/SingleValueBlockViewModel.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/CustomTooltip.h"
#include "ui/kit/SourceDropdownButton.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/StyledDropdown.h"
#include "ui/notebook/NotebookQueryOutputs.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"
#include "ui/notebook/blocks/BlockActionButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

namespace {

// The order here is the order in the dropdown when the full list is offered. chooseAggregation
// searches the same array to turn a title back into a function, so a function left out of it could
// not be chosen.
constexpr std::array allAggregations{AggregationFunction::sum,   AggregationFunction::average, AggregationFunction::count,
                                     AggregationFunction::countDistinct, AggregationFunction::min, AggregationFunction::max,
                                     AggregationFunction::none};

// The flows the source, environment and schema choices start; each holds the view model weakly.
QCoro::Task<void> selectConnection(QPointer<SingleValueBlockViewModel> viewModel, std::shared_ptr<Connection> connection)
{
    // The parameters are taken by value, so the coroutine frame holds its own copies after the
    // callback that started it has returned. The pointer is tested before the call and not used
    // after the await, by which time the view model may be gone.
    if (!viewModel)
        co_return;
    auto selecting = viewModel->selectConnection(std::move(connection));
    co_await std::move(selecting);
}

QCoro::Task<void> selectEnvironment(QPointer<SingleValueBlockViewModel> viewModel, QString name)
{
    if (!viewModel)
        co_return;
    auto selecting = viewModel->selectEnvironment(std::move(name));
    co_await std::move(selecting);
}

QCoro::Task<void> selectSchema(QPointer<SingleValueBlockViewModel> viewModel, QString name)
{
    if (!viewModel)
        co_return;
    auto selecting = viewModel->selectSchema(std::move(name));
    co_await std::move(selecting);
}

} // namespace

SingleValueConfigPopoverController::SingleValueConfigPopoverController(SingleValueBlockViewModel *viewModel,
                                                                       QList<std::shared_ptr<Connection>> connections,
                                                                       NotebookBlockModels *blockModels,
                                                                       QWidget *parent)
    : QWidget(parent), m_viewModel(viewModel), m_connections(std::move(connections)), m_blockModels(blockModels),
      m_stack(new QVBoxLayout(this))
{
    setFixedWidth(popoverWidth);
    m_stack->setContentsMargins(12, 12, 12, 12);
    m_stack->setSpacing(14);
    // The first build runs directly, so the sections exist when the constructor returns; later
    // ones go through the coalesced call.
    rebuild();
    if (m_viewModel)
        connect(m_viewModel, &SingleValueBlockViewModel::changed, this, &SingleValueConfigPopoverController::scheduleRebuild);
}

SingleValueConfigPopoverController::~SingleValueConfigPopoverController() = default;

QList<AggregationFunction> SingleValueConfigPopoverController::offeredAggregations(const std::optional<QString> &dataType)
{
    // An unknown or numeric type gets all seven functions, a date type five, without sum and
    // average, and other types three, without min and max as well. The numeric test comes first
    // and would win for a type that both helpers accept.
    if (!dataType || isNumericColumnType(*dataType))
        return {allAggregations.begin(), allAggregations.end()};
    if (isDateColumnType(*dataType))
        return {AggregationFunction::count, AggregationFunction::countDistinct, AggregationFunction::min,
                AggregationFunction::max, AggregationFunction::none};
    return {AggregationFunction::count, AggregationFunction::countDistinct, AggregationFunction::none};
}

void SingleValueConfigPopoverController::scheduleRebuild()
{
    m_rebuild.schedule();
}

void SingleValueConfigPopoverController::rebuild()
{
    // Counts every pass, even one that ends early because the view model is gone.
    ++m_rebuildCount;
    for (const auto &[header, section] : std::as_const(m_sections)) {
        m_stack->removeWidget(section);
        // A control may be the one whose report led here.
        section->hide();
        // Deletion waits for the event loop, so a control still inside its own callback is not
        // destroyed under it; hiding it first takes the old section off the screen meanwhile.
        section->deleteLater();
    }
    // Emptied before new sections are added, so dropdown() does not find one that awaits deletion.
    m_sections.clear();
    // Both buttons belong to the source section just discarded. Without a view model they stay
    // null and the form stays empty.
    m_sourceButton = nullptr;
    m_resetButton = nullptr;
    m_spinnerShown = false;
    if (!m_viewModel)
        return;
    const SingleValueBlockViewModel &model = *m_viewModel;
    const std::optional<SingleValueBlockConfig> &config = model.config();
    // The callbacks capture these guarded copies, so each can test whether its target still exists
    // when a choice arrives.
    QPointer<SingleValueConfigPopoverController> self(this);
    QPointer<SingleValueBlockViewModel> viewModel(m_viewModel);

    addSection(tr("Data Source"), makeSourceRow());
    if (!model.availableEnvironments().isEmpty())
        addDropdown(tr("Environment"), tr("Select environment"), model.availableEnvironments(), model.selectedEnvironment(),
                    [viewModel](const QString &title) { selectEnvironment(viewModel, title); });
    if (!model.availableSchemas().isEmpty()) {
        QStringList names;
        for (const InformationSchema &schema : model.availableSchemas())
            names.append(schema.name);
        addDropdown(tr("Schema"), tr("Select schema"), names, model.selectedPickerSchema(),
                    [viewModel](const QString &title) { selectSchema(viewModel, title); });
    }
    QStringList tables;
    for (const CollectionWrapper &collection : model.availableCollections())
        tables.append(collection.name);
    // An empty table name means no choice yet and is passed as nullopt, so no title is selected.
    // The section is added even when the list of tables is empty.
    addDropdown(tr("Table"), tr("Select table"), tables,
                config && !config->tableName.isEmpty() ? std::optional(config->tableName) : std::nullopt,
                [viewModel](const QString &title) {
                    if (viewModel)
                        viewModel->selectTable(title);
                });
    QStringList columns;
    std::optional<QString> chosenType;
    // Finds the data type of the configured column, which decides the aggregations below: a date
    // column, for example, leads to five of them. The type stays unset while there is no schema
    // result, no chosen column or no column of that name, and the full list is then offered.
    if (const std::optional<DatabaseSchemaResult> &schema = model.schemaResult()) {
        for (const auto &column : schema->columns) {
            columns.append(column.columnName);
            if (!chosenType && config && config->column == column.columnName)
                chosenType = column.dataType;
        }
    }
    addDropdown(tr("Column"), tr("Select column"), columns, config ? config->column : std::nullopt,
                [viewModel](const QString &title) {
                    if (viewModel)
                        viewModel->selectColumn(title);
                });
    QStringList aggregations;
    for (const AggregationFunction function : offeredAggregations(chosenType))
        aggregations.append(displayName(function));
    StyledDropdown *aggregation = addDropdown(tr("Aggregation"), tr("Select aggregation"), aggregations, std::nullopt,
                                              [self](const QString &title) {
                                                  if (self)
                                                      self->chooseAggregation(title);
                                              });
    // The stored aggregation shows even when the column no longer offers it.
    if (config)
        aggregation->selectTitle(displayName(config->aggregation));
}

QWidget *SingleValueConfigPopoverController::makeSourceRow()
{
    // Needs a live view model; rebuild tests for it before calling this.
    const std::optional<SingleValueBlockConfig> &config = m_viewModel->config();
    QPointer<SingleValueBlockViewModel> viewModel(m_viewModel);
    // Made without a parent; addSection puts it into a section, which then owns it.
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // A connection choice starts a coroutine and drops the returned task: QCoro runs a task
    // eagerly, and it goes on after its Task object is destroyed.
    m_sourceButton = new SourceDropdownButton(
        m_connections, notebookQueryOutputs(m_blockModels),
        [viewModel](const std::shared_ptr<Connection> &connection) { selectConnection(viewModel, connection); },
        [viewModel](const SourceQueryOutput &output) {
            if (viewModel)
                viewModel->selectQuerySource(output.blockId, output.outputName);
        },
        row);
    m_sourceButton->setLabel(tr("Data source"));
    // A configuration with an empty connection name is titled like no configuration at all, yet it
    // still gets the Reset button below, which asks only for a configuration.
    if (!config || config->connectionName.isEmpty()) {
        m_sourceButton->setTitle(tr("Select data source"), std::nullopt, std::nullopt);
    } else if (config->sourceQueryBlockId && !config->sourceQueryBlockId->isEmpty()) {
        // A source that is another block's query output takes a document symbol in place of a
        // database icon.
        m_sourceButton->setTitle(config->connectionName, std::nullopt, QStringLiteral("doc.text"));
    } else {
        // A stored type that matches no DatabaseType leaves the title without an icon.
        const std::optional<DatabaseType> type = fromRawValue<DatabaseType>(config->databaseType);
        m_sourceButton->setTitle(config->connectionName, type ? std::optional(databaseTypeAssetName(*type)) : std::nullopt,
                                 std::nullopt);
    }
    layout->addWidget(m_sourceButton);
    if (m_viewModel->isConnecting()) {
        auto *spinner = new SpinnerIndicator(Spinner::miniSize, row);
        spinner->setRunning(true);
        layout->addWidget(spinner);
        // Recorded for isSpinnerShown; rebuild sets it back to false before each new source row.
        m_spinnerShown = true;
    }
    layout->addStretch(1);
    if (config) {
        m_resetButton = new BlockActionButton(QStringLiteral("arrow.counterclockwise"), 10, tr("Reset"), row);
        m_resetButton->setFixedSize(24, 24);
        setCustomTooltip(m_resetButton, tr("Reset"), std::nullopt, TooltipPosition::top, 0, 8);
        connect(m_resetButton, &QAbstractButton::clicked, this, [viewModel] {
            if (viewModel)
                viewModel->clearSource();
        });
        layout->addWidget(m_resetButton);
    }
    return row;
}

QWidget *SingleValueConfigPopoverController::addSection(const QString &header, QWidget *control)
{
    auto *section = new QWidget(this);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(2, 0, 0, 0);
    column->setSpacing(4);
    auto *label = new QLabel(header, section);
    label->setFont(ViewStyle::font(11, QFont::Medium));
    ViewStyle::setTextColor(label, SystemColors::color(SystemColor::secondaryLabel, AppearanceService::isDarkFor(this)));
    column->addWidget(label);
    // The control comes in without a parent. From here the section owns it, so deleting the
    // section in rebuild deletes the control too.
    control->setParent(section);
    column->addWidget(control);
    m_stack->addWidget(section);
    // Appended in the order of the layout, which is what lets headers() report top to bottom.
    m_sections.append({header, section});
    return section;
}

StyledDropdown *SingleValueConfigPopoverController::addDropdown(const QString &header, const QString &placeholder,
                                                                const QStringList &items,
                                                                const std::optional<QString> &selection,
                                                                std::function<void(const QString &)> onSelect)
{
    auto *dropdown = new StyledDropdown(placeholder, std::move(onSelect));
    dropdown->setItems(items);
    if (selection)
        dropdown->selectTitle(*selection);
    dropdown->setLabel(header);
    addSection(header, dropdown);
    return dropdown;
}

void SingleValueConfigPopoverController::chooseAggregation(const QString &title)
{
    if (!m_viewModel)
        return;
    // The dropdown reports only a title, so the function is found by comparing display names. The
    // search covers all functions rather than those offered for the column, and a title that
    // matches none changes nothing.
    for (const AggregationFunction function : allAggregations) {
        if (displayName(function) != title)
            continue;
        // Saves and reloads when the source is complete.
        m_viewModel->setAggregation(function);
        return;
    }
}

QStringList SingleValueConfigPopoverController::headers() const
{
    QStringList headers;
    for (const auto &[header, section] : m_sections)
        headers.append(header);
    return headers;
}

StyledDropdown *SingleValueConfigPopoverController::dropdown(const QString &header) const
{
    // The header is compared with the translated text given to addSection. The first match
    // decides, so a section that holds no StyledDropdown gives null.
    for (const auto &[title, section] : m_sections)
        if (title == header)
            return section->findChild<StyledDropdown *>();
    return nullptr;
}
