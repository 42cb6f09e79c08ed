#include "services/AnalyticsService.h"

#include "model/DatabaseError.h"
#include "platform/UserDefaults.h"

#include <QLoggingCategory>

#include <utility>

Q_LOGGING_CATEGORY(lcAnalyticsService, "tavo.analytics.service")

AnalyticsService &AnalyticsService::shared()
{
    static AnalyticsService service;
    return service;
}

void AnalyticsService::capture(const QString &name, const QVariantMap &properties)
{
    if (m_optedOut)
        return;
    m_events.append(Event{name, properties});
}

void AnalyticsService::trackConnectionOpened(DatabaseType type, bool isFirstConnection)
{
    capture(QStringLiteral("connection_opened"),
            {{QStringLiteral("database_type"), rawValue(type)},
             {QStringLiteral("is_first_connection"), isFirstConnection},
             {QStringLiteral("journey_version"), m_journeyVersion}});
}

void AnalyticsService::trackTableViewed(DatabaseType type)
{
    capture(QStringLiteral("table_viewed"), {{QStringLiteral("database_type"), rawValue(type)}});
}

void AnalyticsService::trackOnce(const QString &event, const QVariantMap &properties)
{
    if (m_optedOut)
        return;
    if (!m_defaults) {
        qCDebug(lcAnalyticsService) << "No settings for once-only events; not captured:" << event;
        return;
    }
    const QString key = QStringLiteral("hasTracked_") + event;
    if (m_defaults->boolValue(key))
        return;
    m_defaults->set(key, true);
    capture(event, properties);
}

void AnalyticsService::trackConnectionFormOpened(std::optional<DatabaseType> type, bool isEditing)
{
    QVariantMap properties{{QStringLiteral("is_editing"), isEditing}, {QStringLiteral("journey_version"), m_journeyVersion}};
    if (type)
        properties.insert(QStringLiteral("database_type"), rawValue(*type));
    capture(QStringLiteral("connection_form_opened"), properties);
}

void AnalyticsService::trackConnectionCreated(DatabaseType type, bool isFirstConnection)
{
    capture(QStringLiteral("connection_created"),
            {{QStringLiteral("database_type"), rawValue(type)}, {QStringLiteral("is_first_connection"), isFirstConnection}});
    if (isFirstConnection)
        trackOnce(QStringLiteral("first_connection_created"), {{QStringLiteral("database_type"), rawValue(type)}});
}

void AnalyticsService::updateConnectionCountProperties(int totalConnections, const QStringList &databaseTypes)
{
    if (m_optedOut)
        return;
    m_personProperties.insert(QStringLiteral("total_connections"), totalConnections);
    m_personProperties.insert(QStringLiteral("database_types_used"), databaseTypes);
}

void AnalyticsService::trackScreenView(const QString &screenName)
{
    capture(QStringLiteral("$screen"), {{QStringLiteral("$screen_name"), screenName}});
}

void AnalyticsService::trackConnectionAttemptStarted(DatabaseType type, const QString &source, bool isReconnect)
{
    capture(QStringLiteral("connection_attempt_started"),
            {{QStringLiteral("database_type"), rawValue(type)},
             {QStringLiteral("source"), source},
             {QStringLiteral("is_reconnect"), isReconnect},
             {QStringLiteral("journey_version"), m_journeyVersion}});
}

void AnalyticsService::trackConnectionAttemptFinished(DatabaseType type, const QString &source, bool isReconnect,
                                                      qint64 durationMs, const std::optional<QString> &errorCategory)
{
    QVariantMap properties{{QStringLiteral("database_type"), rawValue(type)},
                           {QStringLiteral("source"), source},
                           {QStringLiteral("is_reconnect"), isReconnect},
                           {QStringLiteral("duration_ms"), durationMs},
                           {QStringLiteral("journey_version"), m_journeyVersion}};
    if (errorCategory)
        properties.insert(QStringLiteral("error_category"), *errorCategory);
    capture(errorCategory ? QStringLiteral("connection_attempt_failed") : QStringLiteral("connection_attempt_succeeded"),
            properties);
}

void AnalyticsService::trackConnectionFailed(DatabaseType type, const QString &category)
{
    capture(QStringLiteral("connection_failed"),
            {{QStringLiteral("database_type"), rawValue(type)}, {QStringLiteral("error_type"), category}});
}

void AnalyticsService::trackDatabaseDiscoverySucceeded(DatabaseType type, const QString &source, int databaseCount)
{
    capture(QStringLiteral("database_discovery_succeeded"),
            {{QStringLiteral("database_type"), rawValue(type)},
             {QStringLiteral("source"), source},
             {QStringLiteral("database_count"), databaseCount},
             {QStringLiteral("journey_version"), m_journeyVersion}});
}

void AnalyticsService::trackDatabaseDiscoveryFailed(DatabaseType type, const QString &source, const QString &category)
{
    capture(QStringLiteral("database_discovery_failed"),
            {{QStringLiteral("database_type"), rawValue(type)},
             {QStringLiteral("source"), source},
             {QStringLiteral("error_category"), category},
             {QStringLiteral("journey_version"), m_journeyVersion}});
}

void AnalyticsService::trackDatabaseCreated(DatabaseType type)
{
    const QVariantMap properties{{QStringLiteral("database_type"), rawValue(type)}};
    capture(QStringLiteral("database_created"), properties);
    trackOnce(QStringLiteral("first_database_created"), properties);
}

void AnalyticsService::trackDocumentChange(DatabaseType type, const QString &event, const QString &action)
{
    capture(event, {{QStringLiteral("database_type"), rawValue(type)}});
    trackOnce(QStringLiteral("first_document_modified"),
              {{QStringLiteral("database_type"), rawValue(type)}, {QStringLiteral("action"), action}});
}

void AnalyticsService::trackDocumentCreated(DatabaseType type)
{
    trackDocumentChange(type, QStringLiteral("document_created"), QStringLiteral("create"));
}

void AnalyticsService::trackDocumentUpdated(DatabaseType type)
{
    trackDocumentChange(type, QStringLiteral("document_updated"), QStringLiteral("update"));
}

void AnalyticsService::trackDocumentDeleted(DatabaseType type)
{
    trackDocumentChange(type, QStringLiteral("document_deleted"), QStringLiteral("delete"));
}

void AnalyticsService::trackQueryExecuted(DatabaseType type, const QString &queryCategory, qint64 durationMs,
                                          qint64 rowCount, bool success)
{
    capture(QStringLiteral("query_executed"),
            {{QStringLiteral("database_type"), rawValue(type)},
             {QStringLiteral("query_type"), queryCategory},
             {QStringLiteral("execution_time_ms"), durationMs},
             {QStringLiteral("row_count"), rowCount},
             {QStringLiteral("success"), success}});
    if (!success)
        return;
    const QVariantMap properties{{QStringLiteral("database_type"), rawValue(type)}};
    trackOnce(QStringLiteral("first_query_executed"), properties);
    trackOnce(QStringLiteral("activation_completed"),
              {{QStringLiteral("activation_type"), QStringLiteral("sql_editor_query")},
               {QStringLiteral("journey_version"), m_journeyVersion}});
}

void AnalyticsService::trackQueryFailed(DatabaseType type, const QString &category)
{
    capture(QStringLiteral("query_failed"),
            {{QStringLiteral("database_type"), rawValue(type)}, {QStringLiteral("error_category"), category}});
}

void AnalyticsService::trackAIErrorFixGeneration(DatabaseType type, qint64 queryLength, const QString &errorCategory)
{
    capture(QStringLiteral("ai_error_fix_generation"), {{QStringLiteral("database_type"), rawValue(type)},
                                                         {QStringLiteral("query_length"), queryLength},
                                                         {QStringLiteral("error_category"), errorCategory}});
    trackOnce(QStringLiteral("first_ai_feature_used"), {{QStringLiteral("feature_type"), QStringLiteral("error_fix")}});
}

QString AnalyticsService::categorizeError(const QString &description)
{
    static const std::pair<const char *, const char *> rules[] = {
        {"timed out", "timeout_error"},
        {"timeout", "timeout_error"},
        {"authentication", "authentication_error"},
        {"password", "authentication_error"},
        {"permission denied", "permission_error"},
        {"access denied", "permission_error"},
        {"ssl", "ssl_error"},
        {"tls", "ssl_error"},
        {"certificate", "ssl_error"},
        {"ssh", "ssh_error"},
        {"syntax", "syntax_error"},
        {"does not exist", "not_found_error"},
        {"not found", "not_found_error"},
        {"refused", "connection_error"},
        {"connect", "connection_error"},
        {"host", "connection_error"},
        {"network", "network_error"},
    };
    const QString text = description.toLower();
    for (const auto &[keyword, category] : rules) {
        if (text.contains(QLatin1String(keyword)))
            return QLatin1String(category);
    }
    return QStringLiteral("unknown_error");
}

QString AnalyticsService::categorizeError(const std::exception &error)
{
    if (const auto *databaseError = dynamic_cast<const DatabaseError *>(&error))
        return categorizeError(databaseError->description());
    return categorizeError(QString::fromUtf8(error.what()));
}

QString AnalyticsService::categorizeQuery(const QString &statement)
{
    const QString text = statement.trimmed().toUpper();
    for (const char *keyword : {"SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER"}) {
        if (text.startsWith(QLatin1String(keyword)))
            return QLatin1String(keyword);
    }
    return QStringLiteral("OTHER");
}

void AnalyticsService::trackAISearch(DatabaseType type, qsizetype queryLength, qint64 resultsCount)
{
    capture(QStringLiteral("ai_search"), {{QStringLiteral("database_type"), rawValue(type)},
                                          {QStringLiteral("query_length"), qint64(queryLength)},
                                          {QStringLiteral("results_count"), resultsCount}});
    trackOnce(QStringLiteral("first_ai_feature_used"), {{QStringLiteral("feature_type"), QStringLiteral("ai_search")}});
}
