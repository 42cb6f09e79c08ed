/*
 * Turns the source named in a chart block's configuration into a title for the source controls,
 * and sends a choice made in them back to the view model. Dropdown and picker get the same
 * connections, outputs provider and two selector callbacks, so a choice has the same effect from
 * either.
 */
#include "ui/charts/ChartSourceChoice.h"

#include "model/Connection.h"
#include "model/DatabaseType.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "ui/charts/ConnectionPickerDropdown.h"

ChartSourceChoice::ChartSourceChoice(ChartBlockViewModel *viewModel, QList<std::shared_ptr<Connection>> connections,
                                     SourceDropdownButton::QueryOutputsProvider queryOutputs)
    : m_viewModel(viewModel), m_connections(std::move(connections)), m_queryOutputs(std::move(queryOutputs))
{
    // An empty provider is replaced by one returning no outputs, so the controls are handed
    // something callable in either case.
    if (!m_queryOutputs)
        m_queryOutputs = [] { return std::vector<SourceQueryOutput>{}; };
}

bool ChartSourceChoice::isQuerySource() const
{
    return m_viewModel && m_viewModel->config() && m_viewModel->config()->sourceQueryBlockId.has_value();
}

std::optional<ChartSourceChoice::Title> ChartSourceChoice::title() const
{
    // A configuration with an empty connection name counts as having no source, even if a query
    // block id is set.
    if (!m_viewModel || !m_viewModel->config() || m_viewModel->config()->connectionName.isEmpty())
        return std::nullopt;
    const ChartBlockConfig &config = *m_viewModel->config();
    if (config.sourceQueryBlockId)
        return Title{config.connectionName, std::nullopt, QStringLiteral("tablecells")};
    // A database type that can't be parsed still gives a title, just without an image.
    std::optional<QString> image;
    if (const std::optional<DatabaseType> type = fromRawValue<DatabaseType>(config.databaseType))
        image = databaseTypeAssetName(*type);
    return Title{config.connectionName, image, std::nullopt};
}

std::function<void(const std::shared_ptr<Connection> &)> ChartSourceChoice::connectionSelector() const
{
    // The callback holds its own guarded pointer and not this object, so a control may outlive
    // both this choice and the view model; a late selection then does nothing.
    return [model = m_viewModel](const std::shared_ptr<Connection> &connection) {
        if (model)
            model->selectConnection(connection);
    };
}

std::function<void(const SourceQueryOutput &)> ChartSourceChoice::querySourceSelector() const
{
    return [model = m_viewModel](const SourceQueryOutput &output) {
        if (model)
            model->selectQuerySource(output.blockId, output.outputName);
    };
}

SourceDropdownButton *ChartSourceChoice::makeDropdown() const
{
    // The dropdown has no parent yet, so the caller must place or delete it.
    auto *dropdown = new SourceDropdownButton(m_connections, m_queryOutputs, connectionSelector(), querySourceSelector());
    dropdown->setFixedHeight(24);
    dropdown->setLabel(QStringLiteral("Data source"));
    showSourceTitle(dropdown, title());
    return dropdown;
}

ConnectionPickerDropdown *ChartSourceChoice::makePicker() const
{
    return new ConnectionPickerDropdown(m_connections, m_queryOutputs, connectionSelector(), querySourceSelector());
}

void showSourceTitle(SourceDropdownButton *dropdown, const std::optional<ChartSourceChoice::Title> &title)
{
    if (title)
        dropdown->setTitle(title->title, title->imageName, title->symbolName);
}
