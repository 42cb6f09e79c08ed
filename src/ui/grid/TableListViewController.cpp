/*
 * Builds a result grid around one DataGridController and keeps feeding it. The constructor moves
 * the callbacks and options into the coordinator, sets up its views, lays its container out
 * without margins and finishes with a first update. Later calls to update reach that same
 * coordinator, so the grid is refreshed in place, not rebuilt.
 */
#include "ui/grid/TableListViewController.h"

#include "ui/grid/DataGridController.h"
#include "ui/kit/InterfaceEnvironment.h"

#include <QVBoxLayout>

TableListViewController::TableListViewController(Configuration configuration, const State &initial,
                                                 NotificationCenter &notifications, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TableListViewController"));
    DataGridController::Callbacks callbacks;
    callbacks.onSort = std::move(configuration.onSort);
    callbacks.onDeleteNewRow = std::move(configuration.onDeleteNewRow);
    callbacks.onForeignKeyNavigation = std::move(configuration.onForeignKeyNavigation);
    callbacks.onRowSelected = std::move(configuration.onRowSelected);
    callbacks.onUndoRowInsert = std::move(configuration.onUndoRowInsert);
    DataGridController::Options options;
    options.modificationTracker = configuration.modificationTracker;
    options.highlightedFields = initial.highlightedFields;
    options.highlightedRows = initial.highlightedRows;
    options.showPaddingRows = configuration.showPaddingRows;
    options.isReadOnly = configuration.isReadOnly;
    options.databaseType = configuration.databaseType;
    options.userDefaults = configuration.userDefaults;
    // Grids of the same table share their columns within the window's interface environment.
    if (const InterfaceEnvironment *interface = InterfaceEnvironment::of(parent)) {
        options.columnState = interface->gridColumns;
        options.quickLook = interface->quickLook;
    }
    // A missing cache namespace is passed on as a null QString. The callbacks and options are
    // moved in, so neither local may be read after this call.
    m_coordinator = std::make_unique<DataGridController>(
        initial.queryResult, initial.schema, configuration.tableName, configuration.cacheNamespace.value_or(QString()),
        std::move(callbacks), nullptr, std::move(options), notifications);
    m_coordinator->setupScrollView();
    m_coordinator->setupTableView();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_coordinator->containerView());
    // The first update also delivers the selected tab, which the coordinator's constructor is not
    // given.
    update(initial);
}

TableListViewController::~TableListViewController()
{
    // The coordinator goes while this widget's children still exist; the QWidget base deletes them
    // only afterwards.
    m_coordinator.reset();
}

void TableListViewController::update(const State &state)
{
    // The flag is only ever raised here: a later state holding false does not withdraw an earlier
    // request. It is set before updateData, so it already stands when the new rows arrive.
    if (state.needsToSelectLastRow)
        m_coordinator->needsToSelectLastRow = true;
    m_coordinator->currentTab = state.selectedTab;
    m_coordinator->updateData(state.queryResult, state.schema);
    m_coordinator->updateHighlights(state.highlightedFields, state.highlightedRows);
}
