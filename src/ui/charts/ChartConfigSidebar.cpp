// The column panel of the chart editor and its empty face.

#include "ui/charts/ChartConfigController.h"

#include "model/Connection.h"
#include "model/DatabaseType.h"
#include "services/notebook/ChartBlockViewModel.h"
#include "ui/charts/ChartEditorLabel.h"
#include "ui/charts/CollapsibleSplitView.h"
#include "ui/charts/ConnectionPickerDropdown.h"
#include "ui/charts/FieldRowCell.h"
#include "ui/charts/NotebookArtworkView.h"
#include "ui/kit/AccessibleRole.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/InterfaceEnvironment.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/StyledDropdown.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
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
    auto *row = new QWidget;
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, topGap, 0, 0);
    column->setSpacing(4);
    auto *line = new QHBoxLayout;
    line->setContentsMargins(2, 0, 0, 0);
    line->addWidget(label);
    line->addStretch(1);
    if (accessory)
        line->addWidget(accessory);
    column->addLayout(line);
    if (control)
        column->addWidget(control);
    setAccessibleRole(row, QAccessible::Grouping);
    row->setAccessibleName(label->text());
    return row;
}

void startSelection(QPointer<ChartBlockViewModel> model, std::shared_ptr<Connection> connection)
{
    if (model)
        model->selectConnection(std::move(connection));
}

} // namespace

SourceDropdownButton::QueryOutputsProvider ChartConfigController::queryOutputsProvider()
{
    return [self = QPointer<ChartConfigController>(this)] {
        return self && self->m_queryDataSources ? self->m_queryDataSources() : std::vector<SourceQueryOutput>{};
    };
}

std::function<void(const std::shared_ptr<Connection> &)> ChartConfigController::connectionSelector()
{
    return weakly([](ChartConfigController &self, const std::shared_ptr<Connection> &connection) {
        startSelection(self.m_viewModel, connection);
    });
}

std::function<void(const SourceQueryOutput &)> ChartConfigController::querySourceSelector()
{
    return weakly([](ChartConfigController &self, const SourceQueryOutput &output) {
        if (self.m_viewModel)
            self.m_viewModel->selectQuerySource(output.blockId, output.outputName);
    });
}

bool ChartConfigController::isQuerySource() const
{
    return m_viewModel && m_viewModel->config() && m_viewModel->config()->sourceQueryBlockId.has_value();
}

std::optional<ChartConfigController::SourceTitle> ChartConfigController::sourceTitle() const
{
    if (!m_viewModel || !m_viewModel->config() || m_viewModel->config()->connectionName.isEmpty())
        return std::nullopt;
    const ChartBlockConfig &config = *m_viewModel->config();
    if (config.sourceQueryBlockId)
        return SourceTitle{config.connectionName, std::nullopt, QStringLiteral("tablecells")};
    std::optional<QString> image;
    if (const std::optional<DatabaseType> type = fromRawValue<DatabaseType>(config.databaseType))
        image = databaseTypeAssetName(*type);
    return SourceTitle{config.connectionName, image, std::nullopt};
}

void ChartConfigController::buildDataSourceSidebar()
{
    m_columnPanel = new QWidget;
    m_columnPanel->setMinimumWidth(minimumPaneWidth);
    auto *column = new QVBoxLayout(m_columnPanel);
    column->setContentsMargins(12, 8, 8, 10);
    column->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(-4, 0, 0, 0);
    top->setSpacing(6);
    m_connectionDropdown = new SourceDropdownButton(m_connections, queryOutputsProvider(), connectionSelector(),
                                                    querySourceSelector());
    m_connectionDropdown->setFixedHeight(24);
    m_connectionDropdown->setLabel(QStringLiteral("Data source"));
    m_connectionSpinner = new SpinnerIndicator;
    m_connectionSpinner->hide();
    m_collapseButton = new IconButton(ButtonStyle::HoverActionButtonStyle, QStringLiteral("rectangle.leftthird.inset.filled"));
    m_collapseButton->setFixedSize(24, 24);
    m_collapseButton->setAccessibleName(QStringLiteral("Hide columns"));
    connect(m_collapseButton, &QAbstractButton::clicked, this, &ChartConfigController::toggleColumnPanel);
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

    const auto rightInset = [](QWidget *control) {
        control->setContentsMargins(0, 0, 4, 0);
        return control;
    };
    m_environmentDropdown = new StyledDropdown(QStringLiteral("Select environment"), weakly([](ChartConfigController &self, const QString &name) {
        if (self.m_viewModel)
            self.m_viewModel->selectEnvironment(name);
    }));
    m_environmentDropdown->setLabel(QStringLiteral("Environment"));
    m_environmentRow = captionRow(caption(QStringLiteral("Environment")), rightInset(m_environmentDropdown), 14);
    m_schemaDropdown = new StyledDropdown(QStringLiteral("Select schema"), weakly([](ChartConfigController &self, const QString &name) {
        if (self.m_viewModel)
            self.m_viewModel->selectSchema(name);
    }));
    m_schemaDropdown->setLabel(QStringLiteral("Schema"));
    m_schemaRow = captionRow(caption(QStringLiteral("Schema")), rightInset(m_schemaDropdown), 14);
    m_tableDropdown = new StyledDropdown(QStringLiteral("Select a table"), weakly([](ChartConfigController &self, const QString &name) {
        if (self.m_viewModel)
            self.m_viewModel->selectTable(name);
    }));
    m_tableDropdown->setLabel(QStringLiteral("Table"));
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
    m_environmentRow->hide();
    m_schemaRow->hide();
    m_tableDropdown->setEnabled(false);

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
    column->addWidget(m_columnList, 1);

    updateEnvironmentDropdown();
    updateTableDropdown();
    if (const std::optional<SourceTitle> title = sourceTitle())
        m_connectionDropdown->setTitle(title->title, title->imageName, title->symbolName);
    rebuildColumnList();
    m_splitView->addWidget(m_columnPanel);
}

QStringList ChartConfigController::visibleSidebarCaptions() const
{
    QStringList captions;
    for (QWidget *row : {m_environmentRow, m_schemaRow, m_tableRow, m_fieldsCaptionRow})
        if (!row->isHidden())
            captions.append(row->accessibleName());
    return captions;
}

void ChartConfigController::updateConnectionState()
{
    const bool connecting = m_viewModel && m_viewModel->isConnecting();
    const bool querySource = isQuerySource();
    m_connectionDropdown->setEnabled(!connecting);
    m_connectionSpinner->setVisible(connecting && !m_isColumnPanelCollapsed);
    m_connectionSpinner->setRunning(connecting && !m_isColumnPanelCollapsed);
    m_headerSpinner->setVisible(connecting && m_isColumnPanelCollapsed);
    m_headerSpinner->setRunning(connecting && m_isColumnPanelCollapsed);

    const std::optional<SourceTitle> title = sourceTitle();
    if (title) {
        for (SourceDropdownButton *dropdown : {m_connectionDropdown, m_headerConnectionDropdown})
            dropdown->setTitle(title->title, title->imageName, title->symbolName);
        if (m_pickerDropdown)
            m_pickerDropdown->update(connecting, title->title, title->imageName);
    } else if (m_pickerDropdown) {
        m_pickerDropdown->update(connecting, std::nullopt, std::nullopt);
    }

    // A failed connect, listing or preview says so instead of only stopping the spinner.
    const std::optional<QString> error = m_viewModel ? m_viewModel->connectionError() : std::nullopt;
    m_connectionErrorLabel->setText(error.value_or(QString()));
    m_connectionErrorLabel->setVisible(error.has_value() && !m_isColumnPanelCollapsed);
    m_headerErrorLabel->setText(error.value_or(QString()));
    m_headerErrorLabel->setToolTip(error.value_or(QString()));
    m_headerErrorLabel->setVisible(error.has_value() && m_isColumnPanelCollapsed);

    m_tableRow->setVisible(!querySource);
    if (querySource) {
        m_schemaRow->hide();
        m_environmentRow->hide();
    } else {
        m_schemaRow->setVisible(m_viewModel && !m_viewModel->availableSchemas().isEmpty());
        m_environmentRow->setVisible(m_viewModel && !m_viewModel->availableEnvironments().isEmpty());
    }
    updateFilterLeading();
}

void ChartConfigController::updateTableDropdown()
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

void ChartConfigController::updateSchemaDropdown()
{
    QStringList names;
    if (m_viewModel)
        for (const InformationSchema &schema : m_viewModel->availableSchemas())
            names.append(schema.name);
    m_schemaRow->setVisible(!names.isEmpty() && !isQuerySource());
    if (!names.isEmpty()) {
        m_schemaDropdown->setItems(names);
        if (const std::optional<QString> &selected = m_viewModel->selectedPickerSchema())
            m_schemaDropdown->selectTitle(*selected);
    }
    updateSidebarLabelChain();
}

void ChartConfigController::updateEnvironmentDropdown()
{
    const QStringList names = m_viewModel ? m_viewModel->availableEnvironments() : QStringList();
    m_environmentRow->setVisible(!names.isEmpty() && !isQuerySource());
    if (!names.isEmpty()) {
        m_environmentDropdown->setItems(names);
        if (const std::optional<QString> &selected = m_viewModel->selectedEnvironment())
            m_environmentDropdown->selectTitle(*selected);
    }
    updateSidebarLabelChain();
}

void ChartConfigController::updateSidebarLabelChain()
{
    // The rows sit in a column layout in chain order, so a hidden row takes its gap with it.
    m_columnPanel->layout()->invalidate();
}

void ChartConfigController::rebuildColumnList()
{
    const QList<DatabaseSchemaInfo> columns =
        m_viewModel && m_viewModel->schemaResult() ? m_viewModel->schemaResult()->columns : QList<DatabaseSchemaInfo>();
    // A configuration change leaves the table's columns as they were; a thousand rows are not
    // made again for it.
    if (columns == m_shownColumns)
        return;
    m_shownColumns = columns;
    m_columnModel->clear();
    for (const DatabaseSchemaInfo &info : columns) {
        auto *item = new QStandardItem(info.columnName);
        item->setData(chartColumnTypeSymbol(info), FieldRowCell::symbolRole);
        item->setData(info.dataType, FieldRowCell::typeRole);
        item->setEditable(false);
        m_columnModel->appendRow(item);
    }
}

// The empty face.

ConnectionPickerDropdown *ChartConfigController::pickerDropdown() const
{
    return m_pickerDropdown;
}

void ChartConfigController::showEmptyState()
{
    m_connectionPickerView = new QWidget(this);
    auto *fill = new QVBoxLayout(m_connectionPickerView);
    fill->setContentsMargins(0, 0, 0, 40);
    fill->addStretch(1);
    auto *artwork = new NotebookArtworkView;
    artwork->setFixedSize(80, 80);
    auto *invitation = new ChartEditorLabel(QStringLiteral("Start by selecting a data source"), 14, QFont::DemiBold,
                                            SystemColor::label);
    invitation->setAlignment(Qt::AlignCenter);
    m_pickerDropdown = new ConnectionPickerDropdown(m_connections, queryOutputsProvider(), connectionSelector(),
                                                    querySourceSelector());
    m_pickerDropdown->setFixedWidth(260);
    fill->addWidget(artwork, 0, Qt::AlignHCenter);
    fill->addSpacing(16);
    fill->addWidget(invitation, 0, Qt::AlignHCenter);
    fill->addSpacing(16);
    fill->addWidget(m_pickerDropdown, 0, Qt::AlignHCenter);
    fill->addStretch(1);
    layout()->addWidget(m_connectionPickerView);
}

void ChartConfigController::dismissEmptyState()
{
    QWidget *face = m_connectionPickerView;
    auto *fade = new QGraphicsOpacityEffect(face);
    face->setGraphicsEffect(fade);
    auto *animation = new QPropertyAnimation(fade, "opacity", face);
    animation->setDuration(std::max(1, InterfaceEnvironment::motionDuration(this, collapseDurationMs, 0)));
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    // The face leaves once: a later configuration change finds it already fading.
    m_connectionPickerView = nullptr;
    connect(animation, &QPropertyAnimation::finished, this, [this, face = QPointer<QWidget>(face)] {
        if (face)
            face->deleteLater();
        m_splitView->show();
        layout()->activate();
        applyInitialDividerPositions();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
