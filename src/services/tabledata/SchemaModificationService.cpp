/*
 * Runs a table's pending schema edits against a DatabaseDriver inside one transaction and reports
 * a failure together with what it left behind. Changes::pendingIn copies the tracker's entries
 * sorted by kind; applyOn walks those lists and notes each finished step and entry id in a Failure
 * object that is thrown only when something goes wrong. The tracker is not changed here: the
 * reported ids have the form that SchemaModificationTracker::removeApplied takes.
 */
#include "services/tabledata/SchemaModificationService.h"

#include "model/DatabaseDriver.h"

#include <algorithm>

SchemaModificationService::Changes SchemaModificationService::Changes::pendingIn(const SchemaModificationTracker &tracker)
{
    // The values are matched to the fields of Changes by position. Neighbouring lists share a
    // type, so a swapped pair would still compile and, for example, drop the columns that were to
    // be added.
    return Changes{tracker.pendingColumnAdditions(),    tracker.pendingColumnModifications(),
                   tracker.pendingColumnDeletions(),    tracker.pendingIndexCreations(),
                   tracker.pendingIndexModifications(), tracker.pendingIndexDeletions(),
                   tracker.tableRename()};
}

const char *SchemaModificationService::Failure::what() const noexcept
{
    // The bytes live in a mutable member because what() is const and the returned pointer has to
    // outlast the call. It holds until what() is called again or this Failure is destroyed.
    m_what = description.toUtf8();
    return m_what.constData();
}

void SchemaModificationService::applyOn(DatabaseDriver &driver, const QString &table, const std::optional<QString> &schema,
                                        const Changes &changes)
{
    Failure progress;
    bool committed = false;
    // One driver job and one connection from BEGIN to COMMIT or ROLLBACK: no other call gets between.
    driver.withPinnedConnection([&] {
        try {
            driver.executeRawQuery(QStringLiteral("BEGIN"), schema);
        } catch (...) {
            // Without an open transaction there is nothing to roll back, so this leaves the job at
            // once, with rolledBack still at its default of true and no steps listed.
            progress.description = describeException(std::current_exception());
            throw progress;
        }
        // This and the index helper are called only after the driver call has returned, so a step
        // that throws is not listed as applied.
        const auto column = [&](const ColumnModification &entry, const QString &step) {
            progress.appliedSteps.append(step);
            progress.appliedColumns.append(entry.id);
        };
        const auto index = [&](const IndexModification &entry, const QString &step) {
            progress.appliedSteps.append(step);
            progress.appliedIndexes.append(entry.id);
        };
        try {
            for (const ColumnModification &entry : changes.droppedColumns)
                if (entry.columnName) {
                    driver.dropColumn(table, schema, *entry.columnName);
                    column(entry, QStringLiteral("dropped column %1").arg(*entry.columnName));
                }
            for (const IndexModification &entry : changes.droppedIndexes)
                if (entry.indexName) {
                    driver.dropIndex(*entry.indexName, table, schema);
                    index(entry, QStringLiteral("dropped index %1").arg(*entry.indexName));
                }
            for (const ColumnModification &entry : changes.addedColumns)
                if (entry.column) {
                    driver.addColumn(table, schema, *entry.column);
                    column(entry, QStringLiteral("added column %1").arg(entry.column->columnName));
                }
            // A column or index both edited and dropped is only dropped: the edit stays in the tracker so
            // that undoing the drop brings it back, but there is nothing left to change here.
            const auto dropsColumn = [&](const QString &name) {
                // An entry without a name equals no string, so it never counts as a drop.
                return std::any_of(changes.droppedColumns.begin(), changes.droppedColumns.end(),
                                   [&](const ColumnModification &drop) { return drop.columnName == name; });
            };
            const auto dropsIndex = [&](const QString &name) {
                return std::any_of(changes.droppedIndexes.begin(), changes.droppedIndexes.end(),
                                   [&](const IndexModification &drop) { return drop.indexName == name; });
            };
            for (const ColumnModification &entry : changes.modifiedColumns)
                if (entry.columnName && dropsColumn(*entry.columnName)) {
                    // No statement ran, so no step text is added, but the id is reported as done:
                    // once the column is gone, the edit has nothing left to apply to.
                    progress.appliedColumns.append(entry.id);
                } else if (entry.columnName && entry.column) {
                    driver.modifyColumn(table, schema, *entry.columnName, *entry.column);
                    column(entry, QStringLiteral("changed column %1").arg(*entry.columnName));
                }
            for (const IndexModification &entry : changes.modifiedIndexes)
                if (entry.originalIndex && dropsIndex(entry.originalIndex->name)) {
                    progress.appliedIndexes.append(entry.id);
                } else if (entry.originalIndex && entry.index) {
                    // A changed index is dropped and then created anew. The drop is listed as a
                    // step of its own, without the entry's id, so if the create fails where DDL
                    // stays done, the list shows the index as dropped while the edit is not
                    // reported as applied.
                    driver.dropIndex(entry.originalIndex->name, table, schema);
                    progress.appliedSteps.append(QStringLiteral("dropped index %1 to change it").arg(entry.originalIndex->name));
                    driver.createIndex(table, schema, *entry.index);
                    index(entry, QStringLiteral("created the changed index %1").arg(entry.index->name));
                }
            for (const IndexModification &entry : changes.createdIndexes)
                if (entry.index) {
                    driver.createIndex(table, schema, *entry.index);
                    index(entry, QStringLiteral("created index %1").arg(entry.index->name));
                }
            // Last, so every step above addresses the table by the name it still has.
            if (changes.rename && changes.rename->newName != table) {
                driver.renameTable(schema, table, changes.rename->newName);
                progress.appliedSteps.append(QStringLiteral("renamed the table to %1").arg(changes.rename->newName));
                progress.renameApplied = true;
            }
            driver.executeRawQuery(QStringLiteral("COMMIT"), schema);
            // Set only once COMMIT has returned; a COMMIT that throws takes the same path as any
            // failed step.
            committed = true;
        } catch (...) {
            // The error is stored rather than rethrown, so that the job can finish and the cache
            // can be dealt with after it.
            progress.description = describeException(std::current_exception());
            try {
                // A Stop that ended the frame leaves its rollback to run whole.
                const DatabaseDriver::RollingBack rollingBack(driver);
                driver.executeRawQuery(QStringLiteral("ROLLBACK"), schema);
            } catch (...) {
                progress.description = describeException(std::current_exception());
            }
            // Where the driver says that schema changes roll back, the lists are emptied so that
            // they name no step that was undone. Elsewhere they stay as the record of what remains
            // in the database.
            progress.rolledBack = driver.rollsBackSchemaChanges();
            if (progress.rolledBack) {
                progress.appliedSteps.clear();
                progress.appliedColumns.clear();
                progress.appliedIndexes.clear();
                progress.renameApplied = false;
            }
        }
    });
    // A rolled-back failure leaves before the cache is touched; the other kind is thrown only
    // after the invalidation below.
    if (!committed && progress.rolledBack)
        throw progress;
    // What was written is read anew, also after a failure that could not take it back.
    driver.invalidateSchemaCache(table, schema);
    // Both names are invalidated whenever a rename was requested, even if the failure came before
    // the rename step.
    if (changes.rename)
        driver.invalidateSchemaCache(changes.rename->newName, schema);
    if (!committed)
        throw progress;
}
