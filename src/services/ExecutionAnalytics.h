#pragma once

#include "model/DatabaseType.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <exception>
#include <optional>

class AnalyticsService;

// The events of one execution of a read, a notebook block's run or an agent's query:
// "notebook_execution_started" when it is made, then
// "notebook_execution_succeeded" (with the once-only first-value and activation events) or
// "notebook_execution_failed", each on the block's surface properties and timed from the start.
class ExecutionAnalytics {
public:
    ExecutionAnalytics(AnalyticsService *analytics, const QString &surface, const QString &dataSource,
                      std::optional<DatabaseType> type);

    void succeeded(qint64 resultCount, const QString &activationType);
    void failed(const QString &errorCategory);
    // The category of the failure's text.
    void failed(const std::exception_ptr &failure);

private:
    QPointer<AnalyticsService> m_analytics;
    QVariantMap m_properties;
    QElapsedTimer m_clock;
};
