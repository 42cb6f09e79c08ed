#include "services/tabledata/TableSave.h"

#include "model/DatabaseTab.h"
#include "model/RecordSetter.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "services/tabledata/SchemaModificationService.h"
#include "services/tabledata/TableDataController.h"
#include "services/tabledata/TableDataLogging.h"

#include <algorithm>
#include <exception>

namespace {

const QString noConnectionMessage = QStringLiteral("No active database connection");

QVariant recordValue(const CellText &text)
{
    return text ? QVariant(*text) : QVariant();
}

// Stored rows in page order first, then the new rows in shown order; off-page rows last.
QList<RowModification> saveOrder(QList<RowModification> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const RowModification &a, const RowModification &b) {
        const auto rank = [](const RowModification &row) {
            return std::pair{row.rowIndex < 0 ? 2 : (row.isNewRow ? 1 : 0), row.rowIndex};
        };
        return rank(a) < rank(b);
    });
    return rows;
}

} // namespace

QCoro::Task<> TableSave::saveRows()
{
    if (m_savingRows || !m_data.tab() || !m_data.instance() || !m_data.modificationTracker()->hasChanges())
        co_return;
    m_savingRows = true;
    QPointer<TableDataController> self(&m_data);
    QPointer<DatabaseService> service = m_data.instance()->databaseService();
    const QString table = m_data.tab()->name();
    const std::optional<QString> schema = m_data.tab()->databaseSchema();
    const bool isConvex = service->isConvexConnection();
    const QList<RowModification> pending = saveOrder(m_data.modificationTracker()->modifiedRows());
    m_data.setProcessingUpdates(true);

    // Stops at the first failing write; what was written leaves the tracker either way, so a
    // later save does not write it again.
    QList<RowModification> written;
    // What the server warned of the rows it wrote, and how many rows it warned of.
    QStringList warnings;
    int warnedRows = 0;
    int unidentified = 0;
    std::optional<QString> failure;
    for (const RowModification &row : pending) {
        QStringList rowWarnings;
        try {
            if (!service)
                throw DatabaseError(DatabaseError::Code::operationFailed, noConnectionMessage);
            if (row.isNewRow) {
                // A new row marked deleted was never written: dropping it is all there is to do.
                if (row.type != RowModificationType::delete_) {
                    RecordValues values;
                    for (const CellModification &cell : row.cellModifications)
                        values.insert(cell.columnName, recordValue(cell.newValue));
                    auto awaited = service->insertRecord(table, schema, values);
                    rowWarnings = co_await std::move(awaited);
                }
            } else if (!row.recordID) {
                ++unidentified;
                continue;
            } else if (row.type == RowModificationType::delete_) {
                auto awaited = service->deleteRecord(table, schema, *row.recordID);
                co_await std::move(awaited);
            } else {
                RecordValues changes;
                for (const CellModification &cell : row.cellModifications)
                    if (cell.isChanged())
                        changes.insert(cell.columnName, recordValue(cell.newValue));
                auto awaited = service->updateRecord(table, schema, *row.recordID, changes);
                rowWarnings = co_await std::move(awaited);
            }
            written.append(row);
            if (!rowWarnings.isEmpty()) {
                ++warnedRows;
                warnings.append(rowWarnings);
            }
        } catch (...) {
            failure = describeException(std::current_exception());
            break;
        }
    }
    if (!self)
        co_return;
    // The written values stay drawn as pending edits over the page shown until the page read again
    // shows them, and the save runs until then; the live subscription brings a Convex table's rows.
    if (!written.isEmpty() && !isConvex) {
        QCoro::Task<> reloading = m_data.reloadFirstPage(true);
        co_await std::move(reloading);
        if (!self)
            co_return;
    }
    m_savingRows = false;
    m_data.modificationTracker()->removeSavedRows(written);
    m_data.setProcessingUpdates(false);
    QStringList report;
    if (failure) {
        report.append(*failure);
        if (!written.isEmpty())
            report.append(TableDataController::tr(
                "%n row(s) were saved before this failure; the others are still pending.", "", int(written.size())));
    }
    if (unidentified > 0)
        report.append(TableDataController::tr(
            "%n change(s) were not saved: no column identifies their rows uniquely.", "", unidentified));
    const bool onlyWarnings = report.isEmpty();
    if (warnedRows > 0)
        report.append(TableDataController::tr("%n row(s) were written with the server's warnings:", "", warnedRows)
                      + QLatin1Char('\n') + warnings.join(QLatin1Char('\n')));
    if (report.isEmpty())
        co_return;
    if (onlyWarnings)
        m_data.presentWarnings(report.join(QStringLiteral("\n\n")));
    else
        m_data.presentError(report.join(QStringLiteral("\n\n")));
}

QCoro::Task<> TableSave::saveSchema()
{
    if (!m_data.tab() || !m_data.instance())
        co_return;
    const QStringList problems = m_data.schemaModificationTracker()->validate();
    if (!problems.isEmpty()) {
        m_data.presentError(DatabaseError(DatabaseError::Code::operationFailed, problems.join(QLatin1Char('\n'))).description());
        co_return;
    }
    QPointer<TableDataController> self(&m_data);
    const QString table = m_data.tab()->name();
    const std::optional<QString> schema = m_data.tab()->databaseSchema();
    const SchemaModificationService::Changes changes =
        SchemaModificationService::Changes::pendingIn(*m_data.schemaModificationTracker());
    qCDebug(lcTableData).noquote() << "Saving" << m_data.schemaModificationTracker()->modificationCount() << "schema modifications";
    std::optional<SchemaModificationService::Failure> failure;
    try {
        auto applying = m_data.instance()->databaseService()->runOnDriver([table, schema, changes](DatabaseDriver &driver) {
            SchemaModificationService::applyOn(driver, table, schema, changes);
        });
        co_await std::move(applying);
    } catch (const SchemaModificationService::Failure &error) {
        failure = error;
    } catch (...) {
        failure.emplace();
        failure->description = describeException(std::current_exception());
    }
    if (!self || !self->tab())
        co_return;
    if (failure && failure->rolledBack) {
        // Nothing stayed: every pending edit stays pending.
        m_data.presentError(failure->description);
        co_return;
    }
    bool renamed = changes.rename && changes.rename->newName != table;
    if (failure) {
        // DDL that committed by itself stays; it leaves the tracker and the schema is read again.
        m_data.schemaModificationTracker()->removeApplied(failure->appliedColumns, failure->appliedIndexes,
                                                          failure->renameApplied);
        renamed = failure->renameApplied;
        QString message = failure->description;
        message += failure->appliedSteps.isEmpty()
            ? TableDataController::tr("\n\nNo change was applied.")
            : TableDataController::tr("\n\nThis database cannot take back schema changes; these were applied "
                                      "before the failure and stay: %1.")
                  .arg(failure->appliedSteps.join(QStringLiteral(", ")));
        m_data.presentError(message);
    } else {
        m_data.schemaModificationTracker()->clearAll();
    }
    // The tab follows its table to the new name.
    if (renamed)
        m_data.tab()->setName(changes.rename->newName);
    m_data.cancelRealtimeSubscription();
    m_data.rereadSchema();
    m_data.reloadFirstPage();
    // The tab's schema mode follows the cached schema and indexes.
    m_data.fetchIndexes(true);
}
