/*
 * Holds the busy flags and the failures a table tab shows, and announces their changes through
 * signals. An operation failure and a view-state failure keep separate text and flags but share
 * errorsChanged, so a listener has to read both.
 */
#include "services/tabledata/TableDataSource.h"

#include "model/RecordSetter.h"

void TableDataSource::setProcessingUpdates(bool value)
{
    if (assignIfChanged(m_isProcessingUpdates, value))
        emit processingChanged();
}

void TableDataSource::setProcessingSchemaUpdates(bool value)
{
    if (assignIfChanged(m_isProcessingSchemaUpdates, value))
        emit processingChanged();
}

void TableDataSource::presentError(const QString &description)
{
    present(description, false);
}

void TableDataSource::presentWarnings(const QString &description)
{
    present(description, true);
}

// Emits even when the same text comes twice, so a repeated failure raises the alert again after it
// was closed.
void TableDataSource::present(const QString &description, bool onlyWarns)
{
    m_currentError = description;
    m_currentErrorOnlyWarns = onlyWarns;
    m_showingErrorAlert = true;
    emit errorsChanged();
}

void TableDataSource::setShowingErrorAlert(bool value)
{
    if (assignIfChanged(m_showingErrorAlert, value))
        emit errorsChanged();
}

void TableDataSource::setShowingViewStateError(bool value)
{
    if (assignIfChanged(m_showingViewStateError, value))
        emit errorsChanged();
}

void TableDataSource::presentViewStateError()
{
    const TableListViewState state = viewState();
    if (state.kind != TableListViewState::Kind::error)
        return;
    m_viewStateErrorMessage = state.message;
    m_showingViewStateError = true;
    emit errorsChanged();
}

void TableDataSource::cancelLoading()
{
    // The id changes before the cancel, so a load that resumes during it already finds another id.
    setLoadingTaskID(QUuid::createUuid());
    cancelLoadingTask();
}
