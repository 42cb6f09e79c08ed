/*
 * Holds the progress and error state shared by table data sources and signals when it changes. The
 * flag setters stay silent on an unchanged value, while reporting an error signals each time, so
 * that a repeated failure is shown again.
 */
#include "services/TableDataSource.h"

void TableDataSource::setProcessingUpdates(bool value)
{
    if (m_isProcessingUpdates == value)
        return;
    m_isProcessingUpdates = value;
    emit processingChanged();
}

void TableDataSource::setProcessingSchemaUpdates(bool value)
{
    if (m_isProcessingSchemaUpdates == value)
        return;
    m_isProcessingSchemaUpdates = value;
    emit processingChanged();
}

void TableDataSource::reportOperationError(const QString &description)
{
    m_currentError = description;
    m_showingErrorAlert = true;
    emit errorsChanged();
}

void TableDataSource::setShowingErrorAlert(bool value)
{
    if (m_showingErrorAlert == value)
        return;
    m_showingErrorAlert = value;
    emit errorsChanged();
}

void TableDataSource::setShowingViewStateError(bool value)
{
    if (m_showingViewStateError == value)
        return;
    m_showingViewStateError = value;
    emit errorsChanged();
}

void TableDataSource::presentViewStateError()
{
    const ViewState state = viewState();
    if (state.kind != ViewState::Kind::error)
        return;
    // The message is copied, so it stays as it was when the view state later moves on.
    m_viewStateErrorMessage = state.message;
    m_showingViewStateError = true;
    emit errorsChanged();
}

void TableDataSource::cancelLoading()
{
    // The new id comes first: a load that still completes no longer matches it and is dropped.
    setLoadingTaskID(QUuid::createUuid());
    cancelLoadingTask();
}
