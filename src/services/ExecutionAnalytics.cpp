/*
 * Reports the start and the outcome of one execution. Construction gathers the shared properties,
 * captures the start event and starts the clock; an outcome call then adds its own fields to a
 * copy of those properties. The exception form of failed() only finds a category and hands it to
 * the text form.
 */
#include "services/ExecutionAnalytics.h"

#include "services/AnalyticsService.h"

ExecutionAnalytics::ExecutionAnalytics(AnalyticsService *analytics, const QString &surface, const QString &dataSource,
                                     std::optional<DatabaseType> type)
    : m_analytics(analytics)
{
    if (m_analytics) {
        m_properties = m_analytics->surfaceProperties(surface, dataSource, type);
        m_analytics->capture(QStringLiteral("notebook_execution_started"), m_properties);
    }
    // Started after the start event is captured, so duration_ms leaves out the time spent on that
    // report.
    m_clock.start();
}

void ExecutionAnalytics::succeeded(qint64 resultCount, const QString &activationType)
{
    // The QPointer turns null when the service is destroyed, so an execution that outlives it ends
    // unreported.
    if (!m_analytics)
        return;
    QVariantMap properties = m_properties;
    properties.insert(QStringLiteral("duration_ms"), m_clock.elapsed());
    properties.insert(QStringLiteral("result_count"), resultCount);
    m_analytics->capture(QStringLiteral("notebook_execution_succeeded"), properties);
    m_analytics->trackOnce(QStringLiteral("first_notebook_value_received"), properties);
    // Added after the first two events went out, so that only activation_completed carries the
    // activation fields.
    properties.insert(QStringLiteral("activation_type"), activationType);
    properties.insert(QStringLiteral("activation_source"), QStringLiteral("notebook"));
    m_analytics->trackOnce(QStringLiteral("activation_completed"), properties);
}

void ExecutionAnalytics::failed(const QString &errorCategory)
{
    if (!m_analytics)
        return;
    QVariantMap properties = m_properties;
    properties.insert(QStringLiteral("duration_ms"), m_clock.elapsed());
    properties.insert(QStringLiteral("error_category"), errorCategory);
    m_analytics->capture(QStringLiteral("notebook_execution_failed"), properties);
}

void ExecutionAnalytics::failed(const std::exception_ptr &failure)
{
    QString category = QStringLiteral("unknown_error");
    try {
        // An exception_ptr gives no access to what it holds, so it is rethrown here to be told
        // apart by type.
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        category = AnalyticsService::categorizeError(error);
    } catch (...) {
        // Only std::exception carries a text to categorize.
    }
    failed(category);
}
