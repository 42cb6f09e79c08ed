/*
 * Gathers product-analytics events, session properties and user properties in memory. The track
 * methods build a property map and pass it to capture, either directly, through
 * captureJourneyEvent, which adds the journey version, or through trackOnce, which first checks a
 * flag in the settings. The opt-out flag is tested before an event or property is recorded, so
 * setOptedOut has to run ahead of the calls it should govern. startSession, registerAppearance and
 * trackOnce also need the settings given to setUserDefaults and return early without them. Static
 * helpers reduce error texts and SQL statements to a few fixed labels.
 */
#include "services/AnalyticsService.h"

#include "model/Connection.h"
#include "model/DatabaseError.h"
#include "model/WorkOSUser.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <utility>

// This category shows debug messages by default, while the one below starts at info, so event
// names and session properties reach the log only when a logging rule turns its debug level on.
Q_LOGGING_CATEGORY(lcAnalyticsService, "tavo.analytics.service")
Q_LOGGING_CATEGORY(lcAnalytics, "tavo.analytics", QtInfoMsg)

namespace {

// Maps the stored number to a name: 1 gives "light" and 2 gives "dark". A 0, a missing value, a
// text such as "dark" or a float such as 2.0 all end in "system".
QString appearanceName(UserDefaults &defaults)
{
    // Only a stored integer counts; anything else follows the system.
    const auto stored = defaults.value(QStringLiteral("appearance"));
    if (stored && stored->is_number_integer()) {
        const auto mode = stored->get<qint64>();
        if (mode == 1)
            return QStringLiteral("light");
        if (mode == 2)
            return QStringLiteral("dark");
    }
    return QStringLiteral("system");
}

} // namespace

// Only the flag changes. Events and properties gathered before an opt-out stay until clearEvents
// and reset, and after opting in again startSession has to run once more to fill the session
// properties it skipped.
void AnalyticsService::setOptedOut(bool optedOut)
{
    m_optedOut = optedOut;
    qCDebug(lcAnalytics) << "Analytics configured, opt-out:" << optedOut;
}

// Every event ends up here, since no other method appends to m_events; this makes the check below
// the last gate for the opt-out. The session properties are kept apart and are not copied into the
// event.
void AnalyticsService::capture(const QString &name, const QVariantMap &properties)
{
    if (m_optedOut)
        return;
    m_events.append(Event{name, properties});
}

// Works on a copy of the caller's map and overwrites a "journey_version" already in it, so the
// value of this run wins.
void AnalyticsService::captureJourneyEvent(const QString &name, const QVariantMap &properties)
{
    if (m_optedOut)
        return;
    QVariantMap withJourney = properties;
    withJourney.insert(QStringLiteral("journey_version"), m_journeyVersion);
    qCDebug(lcAnalytics) << "Event" << name;
    capture(name, withJourney);
}

void AnalyticsService::startSession()
{
    if (!m_defaults)
        return;
    UserDefaults &defaults = *m_defaults;
    const QString firstSeenKey = QStringLiteral("analytics_first_seen_date");
    // The date stays on this machine; only the registered property would leave it.
    if (defaults.stringValue(firstSeenKey).isEmpty())
        defaults.set(firstSeenKey, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    // The check comes after the date is written, so a user who opts in later still reports the
    // date of the first session start and not that of the opt-in.
    if (m_optedOut)
        return;
    const QString version = QCoreApplication::applicationVersion();
    // The assignment replaces the whole map, which also puts auth_state back to "anonymous" after
    // an earlier identifyUser. The identified user's id and properties are not touched here; reset
    // clears those.
    m_sessionProperties = {
        {QStringLiteral("first_seen_date"), defaults.stringValue(firstSeenKey)},
        {QStringLiteral("app_install_version"), version.isEmpty() ? QStringLiteral("unknown") : version},
        {QStringLiteral("auth_state"), QStringLiteral("anonymous")},
        {QStringLiteral("appearance"), appearanceName(defaults)},
    };
    qCDebug(lcAnalytics) << "Session properties registered:" << m_sessionProperties;
}

// Refreshes one key and leaves the others, so a change of appearance in mid-session keeps the
// auth_state that identifyUser set.
void AnalyticsService::registerAppearance()
{
    if (!m_defaults || m_optedOut)
        return;
    m_sessionProperties.insert(QStringLiteral("appearance"), appearanceName(*m_defaults));
}

// Captured events, person properties and the once-only flags in the settings survive, so a second
// account using the same settings does not produce the "first_" events again. The session map
// stays empty until startSession fills it.
void AnalyticsService::reset()
{
    m_identifiedUserId.clear();
    m_identifiedUserProperties.clear();
    m_sessionProperties.clear();
}

void AnalyticsService::trackLoginStarted(const QString &mode, const QString &source)
{
    capture(QStringLiteral("auth_login_started"), {{QStringLiteral("mode"), mode}, {QStringLiteral("source"), source}});
}

void AnalyticsService::trackLoginFailed(const QString &reason, const QString &mode, const QString &source)
{
    captureJourneyEvent(QStringLiteral("auth_login_failed"), {{QStringLiteral("reason"), reason},
                                                              {QStringLiteral("mode"), mode},
                                                              {QStringLiteral("source"), source}});
}

void AnalyticsService::trackLoginCompleted(const QString &mode, const QString &source)
{
    const QVariantMap properties{{QStringLiteral("mode"), mode}, {QStringLiteral("source"), source}};
    captureJourneyEvent(QStringLiteral("auth_login_completed"), properties);
    // The mode is compared exactly, case included: "sign_up" adds "signup_completed", while
    // "Sign_Up" or an empty mode adds "login_completed".
    captureJourneyEvent(mode == QLatin1String("sign_up") ? QStringLiteral("signup_completed")
                                                         : QStringLiteral("login_completed"),
                        properties);
}

void AnalyticsService::trackLoggedOut()
{
    captureJourneyEvent(QStringLiteral("auth_logged_out"));
}

// Keeps the id and the verified flag and reads nothing else from the user. The state is updated
// before the event is captured, so whoever reads the service after the event finds the user
// already identified.
void AnalyticsService::identifyUser(const WorkOSUser &user, const QString &source)
{
    if (m_optedOut)
        return;
    m_identifiedUserId = user.id;
    m_identifiedUserProperties = {
        {QStringLiteral("email_verified"), user.emailVerified},
        {QStringLiteral("platform"), QStringLiteral("linux")},
        {QStringLiteral("auth_state"), QStringLiteral("authenticated")},
    };
    m_sessionProperties.insert(QStringLiteral("auth_state"), QStringLiteral("authenticated"));
    qCDebug(lcAnalytics) << "User identified, source:" << source;
    captureJourneyEvent(QStringLiteral("auth_session_identified"), {{QStringLiteral("source"), source}});
}

void AnalyticsService::trackNotebookCreated(const QString &source)
{
    // The version is put in by hand because both calls below pass the map on unchanged.
    const QVariantMap properties{{QStringLiteral("source"), source},
                                 {QStringLiteral("journey_version"), m_journeyVersion}};
    capture(QStringLiteral("notebook_created"), properties);
    trackOnce(QStringLiteral("first_notebook_created"), properties);
}

void AnalyticsService::trackNotebookOpened(int blockCount, bool isPublished)
{
    captureJourneyEvent(QStringLiteral("notebook_opened"),
                        {{QStringLiteral("block_count"), blockCount}, {QStringLiteral("is_published"), isPublished}});
}

void AnalyticsService::trackNotebookBlockCreated(NotebookBlockKind kind, const QString &source)
{
    captureJourneyEvent(QStringLiteral("notebook_block_created"),
                        {{QStringLiteral("block_type"), rawValue(kind)}, {QStringLiteral("source"), source}});
}

void AnalyticsService::trackNotebookPublished(int blockCount)
{
    captureJourneyEvent(QStringLiteral("notebook_published"), {{QStringLiteral("block_count"), blockCount}});
    trackOnce(QStringLiteral("first_notebook_published"), {{QStringLiteral("journey_version"), m_journeyVersion}});
}

void AnalyticsService::trackFilterApplied(DatabaseType type)
{
    captureJourneyEvent(QStringLiteral("filter_applied"), {{QStringLiteral("database_type"), rawValue(type)}});
}

void AnalyticsService::trackSortApplied(DatabaseType type)
{
    captureJourneyEvent(QStringLiteral("sort_applied"), {{QStringLiteral("database_type"), rawValue(type)}});
}

void AnalyticsService::trackConnectionOpened(DatabaseType type, bool isFirstConnection)
{
    capture(QStringLiteral("connection_opened"),
            {{QStringLiteral("database_type"), rawValue(type)},
             {QStringLiteral("is_first_connection"), isFirstConnection},
             {QStringLiteral("journey_version"), m_journeyVersion}});
}

void AnalyticsService::trackConnectionDeleted(DatabaseType type)
{
    capture(QStringLiteral("connection_deleted"), {{QStringLiteral("database_type"), rawValue(type)}});
}

void AnalyticsService::trackTableViewed(DatabaseType type)
{
    capture(QStringLiteral("table_viewed"), {{QStringLiteral("database_type"), rawValue(type)}});
}

// Only builds the map and records nothing, so it works the same while opted out; the caller has to
// hand the result to a capturing method.
QVariantMap AnalyticsService::surfaceProperties(const QString &surface, const QString &dataSource,
                                                std::optional<DatabaseType> type) const
{
    QVariantMap properties{{QStringLiteral("surface"), surface},
                           {QStringLiteral("data_source"), dataSource},
                           {QStringLiteral("journey_version"), m_journeyVersion}};
    if (type)
        properties.insert(QStringLiteral("database_type"), rawValue(*type));
    return properties;
}

// The flag is kept per event name and ignores the properties: "first_query_executed" is stored
// under "hasTracked_first_query_executed", and a second call with other properties is dropped.
void AnalyticsService::trackOnce(const QString &event, const QVariantMap &properties)
{
    // Leaving before the flag is touched matters: an action done while opted out does not use up
    // the one chance, so the event can still be captured after opting in.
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

// The once-only event needs both conditions, a first connection and an unset flag. If all
// connections are deleted and the caller reports a first one again, the flag stops the repeat.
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

// Counts each connection but lists each kind once, in order of first appearance: two Postgres and
// one MySQL connection give a total of 3 and two kinds. The pointers are dereferenced without a
// test, so the list must not hold a null one.
void AnalyticsService::updateConnectionCountProperties(const QList<std::shared_ptr<Connection>> &connections)
{
    QStringList kinds;
    for (const std::shared_ptr<Connection> &connection : connections) {
        const QString kind = rawValue(connection->databaseType());
        if (!kinds.contains(kind))
            kinds.append(kind);
    }
    updateConnectionCountProperties(int(connections.size()), kinds);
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

// The presence of a category decides the outcome, not its text: an optional holding even an empty
// string gives "connection_attempt_failed", and only std::nullopt gives
// "connection_attempt_succeeded".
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

// Create, update and delete share the one "first_document_modified" flag, so only the first change
// of whichever sort is recorded, and its "action" tells which it was.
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

// A failed query is recorded too, with "success" false, but it cannot trigger the first-use events
// further down.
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
               {QStringLiteral("activation_source"), QStringLiteral("sql_editor")},
               {QStringLiteral("surface"), QStringLiteral("sql_editor")},
               {QStringLiteral("database_type"), rawValue(type)},
               {QStringLiteral("query_type"), queryCategory},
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
    // trackAISearch uses the same event name and so the same flag: whichever AI feature is used
    // first is recorded, and the other one then is not.
    trackOnce(QStringLiteral("first_ai_feature_used"), {{QStringLiteral("feature_type"), QStringLiteral("error_fix")}});
}

// Does a plain substring search, so a keyword also matches inside a longer word. "SSL connection
// timeout" becomes "tls_error" because "ssl" stands above "timeout", and "duplicate key violates
// unique constraint" becomes "constraint_error" because "constraint" stands above "duplicate". A
// new rule has to go above the broader ones that would catch its texts first.
QString AnalyticsService::categorizeError(const QString &description)
{
    // The first keyword found decides; the order matters ("connection refused" is a network error).
    static const std::pair<const char *, const char *> rules[] = {
        {"syntax", "syntax_error"},
        {"ssh", "ssh_error"},
        {"ssl", "tls_error"},
        {"tls", "tls_error"},
        {"certificate", "tls_error"},
        {"authentication", "authentication_error"},
        {"password", "authentication_error"},
        {"credential", "authentication_error"},
        {"login failed", "authentication_error"},
        {"permission", "permission_error"},
        {"access denied", "permission_error"},
        {"timeout", "timeout_error"},
        {"resolve", "host_resolution_error"},
        {"dns", "host_resolution_error"},
        {"refused", "network_error"},
        {"unreachable", "network_error"},
        {"network", "network_error"},
        {"connection", "connection_error"},
        {"not found", "not_found_error"},
        {"does not exist", "not_found_error"},
        {"constraint", "constraint_error"},
        {"violation", "constraint_error"},
        {"duplicate", "duplicate_error"},
    };
    // The keywords are all in lower case, so a rule with a capital letter would never match.
    const QString text = description.toLower();
    for (const auto &[keyword, category] : rules) {
        if (text.contains(QLatin1String(keyword)))
            return QLatin1String(category);
    }
    return QStringLiteral("unknown_error");
}

// For a DatabaseError the description is searched instead of what(). The pointer form of
// dynamic_cast gives null for other exceptions, where the reference form would throw.
QString AnalyticsService::categorizeError(const std::exception &error)
{
    if (const auto *databaseError = dynamic_cast<const DatabaseError *>(&error))
        return categorizeError(databaseError->description());
    return categorizeError(QString::fromUtf8(error.what()));
}

// Leading white space is skipped and case is ignored, so an indented "select 1" gives "SELECT". A
// statement that opens with a comment or with WITH gives "OTHER", whatever follows.
QString AnalyticsService::statementKind(const QString &statement)
{
    // Only the start is read: a script may hold many megabytes, and this runs on the main thread.
    QStringView text(statement);
    // The view only moves its start forward; the text itself is not copied.
    while (!text.isEmpty() && text.front().isSpace())
        text = text.mid(1);
    for (const char *keyword : {"SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER"}) {
        if (text.startsWith(QLatin1String(keyword), Qt::CaseInsensitive))
            return QLatin1String(keyword);
    }
    return QStringLiteral("OTHER");
}

void AnalyticsService::trackAISearch(DatabaseType type, qsizetype queryLength, qint64 resultsCount)
{
    // The cast fixes the stored type to 64 bits, since the width of qsizetype depends on the
    // platform.
    capture(QStringLiteral("ai_search"), {{QStringLiteral("database_type"), rawValue(type)},
                                          {QStringLiteral("query_length"), qint64(queryLength)},
                                          {QStringLiteral("results_count"), resultsCount}});
    trackOnce(QStringLiteral("first_ai_feature_used"), {{QStringLiteral("feature_type"), QStringLiteral("ai_search")}});
}
