/*
 * Reports a notebook run to analytics: construction sends the started event and starts the clock,
 * then succeeded() or failed() sends the outcome with the elapsed milliseconds. Both outcomes
 * build on the properties gathered at construction. With a null analytics pointer nothing is sent.
 */
#include "services/notebook/BlockRunAnalytics.h"

#include "services/AnalyticsService.h"

BlockRunAnalytics::BlockRunAnalytics(AnalyticsService *analytics, const QString &surface, const QString &dataSource,
                                     std::optional<DatabaseType> type)
    : m_analytics(analytics)
{
    if (m_analytics) {
        m_properties = m_analytics->surfaceProperties(surface, dataSource, type);
        m_analytics->capture(QStringLiteral("notebook_execution_started"), m_properties);
    }
    // Started after the event above is captured, so that call does not count towards duration_ms.
    m_clock.start();
}

void BlockRunAnalytics::succeeded(qint64 resultCount, const QString &activationType)
{
    if (!m_analytics)
        return;
    // A copy, so the outcome's keys stay out of the shared properties.
    QVariantMap properties = m_properties;
    properties.insert(QStringLiteral("duration_ms"), m_clock.elapsed());
    properties.insert(QStringLiteral("result_count"), resultCount);
    m_analytics->capture(QStringLiteral("notebook_execution_succeeded"), properties);
    m_analytics->trackOnce(QStringLiteral("first_notebook_value_received"), properties);
    // Added only now, so the two calls above go out without the activation keys.
    properties.insert(QStringLiteral("activation_type"), activationType);
    properties.insert(QStringLiteral("activation_source"), QStringLiteral("notebook"));
    m_analytics->trackOnce(QStringLiteral("activation_completed"), properties);
}

void BlockRunAnalytics::failed(const QString &errorCategory)
{
    if (!m_analytics)
        return;
    QVariantMap properties = m_properties;
    properties.insert(QStringLiteral("duration_ms"), m_clock.elapsed());
    properties.insert(QStringLiteral("error_category"), errorCategory);
    m_analytics->capture(QStringLiteral("notebook_execution_failed"), properties);
}
