/*
 * Fills the table dialog from the view model and sends the user's choices back to it. Choosing a
 * schema or a table only makes a request; the view model's change signals then schedule a rebuild
 * of the list or the preview, so results arrive after the call that asked for them. The selected
 * table's name is the link between the steps: it titles the preview, and the table can't be used
 * without it.
 */
#include "ui/charts/ChartTablePickerController.h"

#include "services/notebook/ChartBlockViewModel.h"
#include "ui/charts/ChartEditorLabel.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/CellPlaceholder.h"
#include "ui/kit/Spinner.h"
#include "ui/kit/SymbolImage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

const QString emptyPreviewPlaceholder = QStringLiteral("Select a table to preview its data");

} // namespace

// Rows and columns may both change with a new result, so the whole model is reset and views drop
// their old indexes. Passing no result empties the grid.
void ChartPreviewTableModel::setResult(const std::optional<QueryResult> &result)
{
    beginResetModel();
    m_result = result;
    endResetModel();
}

int ChartPreviewTableModel::rowCount(const QModelIndex &parent) const
{
    // The grid is flat: a valid parent is a cell, and cells have no children.
    if (parent.isValid() || !m_result)
        return 0;
    // The minimum is taken in 64 bits before narrowing, so a huge count can't overflow int. A
    // result of 250 rows gives 100, one of 40 gives 40.
    return int(std::min<qint64>(m_result->rowCount(), maximumRows));
}

int ChartPreviewTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_result ? 0 : int(m_result->columns().size());
}

QVariant ChartPreviewTableModel::data(const QModelIndex &index, int role) const
{
    if (!m_result || !index.isValid())
        return {};
    const QString &name = m_result->columns().at(index.column()).name;
    // Cells are looked up by column name, not position. A cell that is absent and one that holds
    // NULL both end up without a value and look the same.
    const std::optional<QueryRowInfo> cell = m_result->cell(index.row(), name);
    const bool hasValue = cell && !cell->isNull();
    switch (role) {
    case Qt::DisplayRole:
        return hasValue ? cell->value()->description() : QStringLiteral("NULL");
    case Qt::AccessibleTextRole:
        // The text "NULL" is a value; a NULL is said to have none.
        return hasValue ? cell->value()->description() : cellPlaceholderTexts(CellPlaceholder::null).spoken;
    case Qt::ForegroundRole: {
        // NULL and a missing value are dimmed.
        const bool dark = AppearanceService::paletteIsDark(QPalette());
        return SystemColors::color(hasValue ? SystemColor::label : SystemColor::tertiaryLabel, dark);
    }
    case Qt::FontRole: {
        QFont font;
        font.setPixelSize(11);
        return font;
    }
    default:
        return {};
    }
}

QVariant ChartPreviewTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only column titles are supplied. The section check covers a header asking for a column the
    // current result doesn't have.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || !m_result || section >= m_result->columns().size())
        return {};
    return m_result->columns().at(section).name;
}

// Builds the dialog in the state where nothing is chosen: placeholder shown, grid and spinner
// hidden, "Use this table" disabled. The preview isn't refreshed here, so this state stays until a
// table is selected or the view model signals a change.
ChartTablePickerController::ChartTablePickerController(ChartBlockViewModel *viewModel, QWidget *parent)
    : QDialog(parent), m_viewModel(viewModel), m_tableList(new QListView), m_tableModel(new QStandardItemModel(this)),
      m_previewTable(new QTableView), m_previewModel(new ChartPreviewTableModel(this)),
      m_previewHeaderLabel(new ChartEditorLabel(QStringLiteral("Select a table to preview data"), 13, QFont::Medium,
                                                SystemColor::secondaryLabel)),
      m_emptyPreviewLabel(new ChartEditorLabel(emptyPreviewPlaceholder, 12, QFont::Normal, SystemColor::tertiaryLabel)),
      m_previewSpinner(new SpinnerIndicator(16)), m_useTableButton(new QPushButton(QStringLiteral("Use this table"))),
      m_cancelButton(new QPushButton(QStringLiteral("Cancel")))
{
    setWindowTitle(QStringLiteral("Select table"));
    resize(860, 560);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 12);
    root->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new ChartEditorLabel(QStringLiteral("Select table"), 16, QFont::DemiBold, SystemColor::label));
    // Without schemas there is no pop-up and the pointer stays null, so callers of schemaPopUp()
    // must check it.
    if (m_viewModel && !m_viewModel->availableSchemas().isEmpty()) {
        m_schemaPopUp = new QComboBox;
        QFont font = m_schemaPopUp->font();
        font.setPixelSize(12);
        m_schemaPopUp->setFont(font);
        m_schemaPopUp->setAccessibleName(QStringLiteral("Schema"));
        for (const InformationSchema &schema : m_viewModel->availableSchemas())
            m_schemaPopUp->addItem(schema.name);
        if (const std::optional<QString> &selected = m_viewModel->selectedPickerSchema())
            m_schemaPopUp->setCurrentText(*selected);
        // The activated signal comes only from a user's choice, so preselecting the current schema
        // above doesn't ask the view model to load it again.
        connect(m_schemaPopUp, &QComboBox::activated, this, [this](int index) {
            const QString name = m_schemaPopUp->itemText(index);
            if (m_viewModel && !name.isEmpty())
                m_viewModel->selectSchema(name);
        });
        header->addWidget(m_schemaPopUp);
    }
    header->addStretch(1);
    root->addLayout(header);

    auto *split = new QSplitter(Qt::Horizontal);
    split->setChildrenCollapsible(false);
    m_tableList->setModel(m_tableModel);
    m_tableList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableList->setAccessibleName(QStringLiteral("Tables"));
    m_tableList->setUniformItemSizes(true);
    m_tableList->setIconSize(QSize(16, 16));
    // Setting a model gives the view a new selection model, so these connections must come after
    // setModel(). Following the current item makes arrow keys load previews just as clicks do.
    connect(m_tableList->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        if (current.isValid())
            selectTable(current.data().toString());
    });
    // Clearing the selection must also forget the name, or the button could use a table that is no
    // longer highlighted.
    connect(m_tableList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!m_tableList->selectionModel()->hasSelection()) {
            m_selectedTableName.reset();
            m_useTableButton->setEnabled(false);
        }
    });
    m_tableList->setMinimumWidth(160);
    split->addWidget(m_tableList);

    auto *previewPane = new QWidget;
    auto *previewColumn = new QVBoxLayout(previewPane);
    previewColumn->setContentsMargins(12, 8, 0, 0);
    previewColumn->setSpacing(8);
    previewColumn->addWidget(m_previewHeaderLabel);
    auto *stackHolder = new QWidget;
    auto *stack = new QStackedLayout(stackHolder);
    // All three pages share one area and none is switched to; refreshPreview() decides what is
    // seen by showing and hiding the table, the label and the spinner.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_previewTable->setModel(m_previewModel);
    m_previewTable->setAlternatingRowColors(true);
    m_previewTable->verticalHeader()->hide();
    m_previewTable->verticalHeader()->setDefaultSectionSize(22);
    m_previewTable->horizontalHeader()->setDefaultSectionSize(120);
    m_previewTable->horizontalHeader()->setMinimumSectionSize(60);
    m_previewTable->setAccessibleName(QStringLiteral("Preview"));
    m_previewTable->hide();
    m_emptyPreviewLabel->setAlignment(Qt::AlignCenter);
    m_emptyPreviewLabel->setWordWrap(true);
    auto *spinnerHolder = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerHolder);
    spinnerLayout->addWidget(m_previewSpinner, 0, Qt::AlignCenter);
    // Only the spinner inside is ever hidden, not this holder, which fills the same area as the
    // table. It therefore must not take mouse events.
    spinnerHolder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_previewSpinner->hide();
    stack->addWidget(m_previewTable);
    stack->addWidget(m_emptyPreviewLabel);
    stack->addWidget(spinnerHolder);
    previewColumn->addWidget(stackHolder, 1);
    split->addWidget(previewPane);
    // The sizes act as proportions, since margins and the handle take part of the 860 pixels. With
    // stretch on the second pane only, widening the dialog widens the preview and not the list.
    split->setSizes({220, 640});
    split->setStretchFactor(1, 1);
    root->addWidget(split, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->setSpacing(8);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_useTableButton);
    // Return uses the table once one is chosen. Cancel gives up auto-default below so that
    // focusing it doesn't make it the default button instead.
    m_useTableButton->setDefault(true);
    m_useTableButton->setEnabled(false);
    m_cancelButton->setAutoDefault(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &ChartTablePickerController::cancel);
    connect(m_useTableButton, &QPushButton::clicked, this, &ChartTablePickerController::useTable);
    root->addLayout(buttons);

    // The first fill is direct so the list is ready when the dialog opens; later changes go
    // through the scheduled path.
    reloadTableList();
    if (m_viewModel) {
        connect(m_viewModel, &ChartBlockViewModel::availableCollectionsChanged, this, &ChartTablePickerController::scheduleTableList);
        // One preview load can change the result, the loading flag and the error in turn. All
        // three lead to the same refresh, which reads the final state instead of relying on signal
        // order.
        for (auto signal : {&ChartBlockViewModel::previewResultChanged, &ChartBlockViewModel::isLoadingPreviewChanged,
                            &ChartBlockViewModel::connectionErrorChanged})
            connect(m_viewModel, signal, this, &ChartTablePickerController::schedulePreview);
    }
}

// Signals that arrive close together are merged into one rebuild, so the list isn't cleared and
// refilled for each of them.
void ChartTablePickerController::scheduleTableList()
{
    m_tableListReload.schedule();
}

void ChartTablePickerController::schedulePreview()
{
    m_previewRefresh.schedule();
}

// Rebuilds the list from scratch. It is cleared before the view model is checked, so a destroyed
// view model leaves an empty list and not stale names.
void ChartTablePickerController::reloadTableList()
{
    m_tableModel->clear();
    if (!m_viewModel)
        return;
    // The icon is rendered once per rebuild, at the dialog's pixel ratio and colour, and shared by
    // all rows.
    const QIcon icon(SymbolImage::pixmap(QStringLiteral("tablecells"), 16,
                                         SystemColors::color(SystemColor::secondaryLabel, AppearanceService::isDarkFor(this)),
                                         devicePixelRatioF()));
    for (const CollectionWrapper &table : m_viewModel->availableCollections()) {
        auto *item = new QStandardItem(icon, table.name);
        item->setSizeHint(QSize(0, 28));
        m_tableModel->appendRow(item);
    }
}

// The name is stored before the load is requested, so the refresh that follows can put it in the
// header. The button is enabled without waiting for the preview: a table can be used while its
// rows are loading or after they failed to load.
void ChartTablePickerController::selectTable(const QString &name)
{
    m_selectedTableName = name;
    m_useTableButton->setEnabled(true);
    if (m_viewModel)
        m_viewModel->loadPreview(name);
}

// Picks one of three faces in order of priority: loading, then no result, then rows. Loading comes
// first so that an earlier result isn't shown as the new table's while its read is running.
void ChartTablePickerController::refreshPreview()
{
    if (!m_viewModel)
        return;
    if (m_viewModel->isLoadingPreview()) {
        m_previewSpinner->show();
        m_previewSpinner->setRunning(true);
        m_emptyPreviewLabel->hide();
        m_previewTable->hide();
        return;
    }
    m_previewSpinner->setRunning(false);
    m_previewSpinner->hide();
    if (!m_viewModel->previewResult()) {
        // A failed read drops the rows and says why.
        m_emptyPreviewLabel->setText(m_viewModel->connectionError().value_or(emptyPreviewPlaceholder));
        m_emptyPreviewLabel->show();
        m_previewTable->hide();
        return;
    }
    const QueryResult &result = *m_viewModel->previewResult();
    m_emptyPreviewLabel->hide();
    m_previewTable->show();
    // The model keeps its own copy of the result, so the grid can go on painting after the view
    // model drops or replaces it.
    m_previewModel->setResult(result);
    // The header gives the result's total, not the rows in the grid: a total of 250 for "orders"
    // reads "orders — 250 rows" above at most 100 rows.
    m_previewHeaderLabel->setText(m_selectedTableName.value_or(QStringLiteral("Table")) + QStringLiteral(" — ")
                                  + QString::number(result.totalCount) + QStringLiteral(" rows"));
}

QString ChartTablePickerController::previewTitle() const { return m_previewHeaderLabel->text(); }
QString ChartTablePickerController::emptyPreviewText() const { return m_emptyPreviewLabel->text(); }
// Asks whether the label was explicitly hidden, not whether it is on screen, so the answer also
// holds before the dialog is shown.
bool ChartTablePickerController::showsEmptyPreview() const { return !m_emptyPreviewLabel->isHidden(); }
bool ChartTablePickerController::showsSpinner() const { return !m_previewSpinner->isHidden(); }

// Without a selected table nothing happens and the dialog stays open. Otherwise the view model
// gets the choice before the dialog closes, so code reacting to acceptance finds it already made.
void ChartTablePickerController::useTable()
{
    if (!m_selectedTableName)
        return;
    if (m_viewModel)
        m_viewModel->selectTable(*m_selectedTableName);
    accept();
}

// The view model's showing flag is cleared before the dialog closes; if the view model is gone,
// the dialog still closes.
void ChartTablePickerController::cancel()
{
    if (m_viewModel)
        m_viewModel->setIsShowingTablePicker(false);
    reject();
}
