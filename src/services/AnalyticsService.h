#pragma once

#include "model/DatabaseType.h"
#include "model/notebook/NotebookKinds.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <exception>
#include <memory>
#include <optional>

class Connection;
struct WorkOSUser;

// The product-analytics wrapper, gated by the "sendAnalytics" setting (only a stored false opts
// out): while opted out nothing is captured. Events are kept in memory until a client that sends
// them exists, and go to the debug log; every call returns at once and never fails. One per
// application environment.
class AnalyticsService : public QObject {
public:
    struct Event {
        QString name;
        QVariantMap properties;
    };

    QString journeyVersion() const { return m_journeyVersion; }
    bool isOptedOut() const { return m_optedOut; }
    void setOptedOut(bool optedOut);
    // Where the once-only flags ("hasTracked_" + event) are kept; the application sets its own at
    // start-up. Held weakly: without one (or once it is gone), once-only events are not captured.
    void setUserDefaults(UserDefaults *defaults) { m_defaults = defaults; }

    // Captures an event as given (callers add "journey_version" where the event carries it).
    void capture(const QString &name, const QVariantMap &properties = {});
    // The properties that say where an event happened: "surface", "data_source", "database_type"
    // and this run's "journey_version"; "database_type" is left out without a kind.
    QVariantMap surfaceProperties(const QString &surface, const QString &dataSource,
                                  std::optional<DatabaseType> type) const;
    // Captures an event of the shell with this run's "journey_version" added.
    void captureJourneyEvent(const QString &name, const QVariantMap &properties = {});

    void trackConnectionOpened(DatabaseType type, bool isFirstConnection);
    void trackConnectionAttemptStarted(DatabaseType type, const QString &source, bool isReconnect);
    // "connection_attempt_succeeded", or "connection_attempt_failed" with the failure's category.
    void trackConnectionAttemptFinished(DatabaseType type, const QString &source, bool isReconnect, qint64 durationMs,
                                        const std::optional<QString> &errorCategory);
    void trackConnectionFailed(DatabaseType type, const QString &category);
    void trackDatabaseDiscoverySucceeded(DatabaseType type, const QString &source, int databaseCount);
    void trackDatabaseDiscoveryFailed(DatabaseType type, const QString &source, const QString &category);
    void trackDatabaseCreated(DatabaseType type);
    void trackDocumentCreated(DatabaseType type);
    void trackDocumentUpdated(DatabaseType type);
    void trackDocumentDeleted(DatabaseType type);
    void trackQueryExecuted(DatabaseType type, const QString &queryCategory, qint64 durationMs, qint64 rowCount,
                            bool success);
    void trackQueryFailed(DatabaseType type, const QString &category);
    void trackAIErrorFixGeneration(DatabaseType type, qint64 queryLength, const QString &errorCategory);
    // A table shown without a cached page.
    void trackTableViewed(DatabaseType type);
    void trackAISearch(DatabaseType type, qsizetype queryLength, qint64 resultsCount);

    // The connection form.
    void trackConnectionFormOpened(std::optional<DatabaseType> type, bool isEditing);
    void trackConnectionCreated(DatabaseType type, bool isFirstConnection);
    void trackConnectionDeleted(DatabaseType type);
    void updateConnectionCountProperties(int totalConnections, const QStringList &databaseTypes);
    // The same from the saved connections: their number and each kind's raw value once.
    void updateConnectionCountProperties(const QList<std::shared_ptr<Connection>> &connections);
    void trackScreenView(const QString &screenName);
    // Captures the event unless "hasTracked_" + event is already true in the settings; sets it first,
    // so it is captured only the first time on this installation.
    void trackOnce(const QString &event, const QVariantMap &properties = {});
    // The person properties set so far (tests and a later sender read them).
    QVariantMap personProperties() const { return m_personProperties; }

    // Records "analytics_first_seen_date" once (in the settings given to setUserDefaults) and
    // registers the properties every event of this run carries: first_seen_date,
    // app_install_version, auth_state "anonymous" and appearance. Run at launch and after sign-out.
    void startSession();
    // Forgets the identified user and the registered properties (sign-out).
    void reset();
    // Registers "appearance" ("light", "dark" or "system") from the stored setting again.
    void registerAppearance();
    // Identifies the signed-in user (by id; no e-mail address) and captures "auth_session_identified".
    void identifyUser(const WorkOSUser &user, const QString &source);
    // What this run registered and identified (empty while opted out).
    QVariantMap sessionProperties() const { return m_sessionProperties; }
    QString identifiedUserId() const { return m_identifiedUserId; }
    QVariantMap identifiedUserProperties() const { return m_identifiedUserProperties; }

    // "notebook_created", then "first_notebook_created" once, with the same properties.
    void trackNotebookCreated(const QString &source);
    // A notebook's records were loaded.
    void trackNotebookOpened(int blockCount, bool isPublished);
    // A block was added ("manual", "agent") or duplicated ("duplicate").
    void trackNotebookBlockCreated(NotebookBlockKind kind, const QString &source);
    // "notebook_published", then "first_notebook_published" once.
    void trackNotebookPublished(int blockCount);
    // The account sign-in.
    void trackLoginStarted(const QString &mode, const QString &source);
    void trackLoginFailed(const QString &reason, const QString &mode, const QString &source);
    // "auth_login_completed", then "signup_completed" for the mode "sign_up", else "login_completed".
    void trackLoginCompleted(const QString &mode, const QString &source);
    void trackLoggedOut();
    void trackFilterApplied(DatabaseType type);
    void trackSortApplied(DatabaseType type);

    // One of thirteen categories from the first keyword found in the lower-cased description.
    static QString categorizeError(const QString &description);
    static QString categorizeError(const std::exception &error);
    // The leading keyword of the trimmed statement, upper-cased ("SELECT", "INSERT", "UPDATE",
    // "DELETE", "CREATE", "DROP", "ALTER"), or "OTHER"; a plain prefix test.
    static QString statementKind(const QString &statement);

    // What was captured, oldest first (tests and a later sender read it).
    QList<Event> events() const { return m_events; }
    void clearEvents() { m_events.clear(); }

private:
    void trackDocumentChange(DatabaseType type, const QString &event, const QString &action);

    QString m_journeyVersion = QStringLiteral("retention_v1");
    bool m_optedOut = false;
    QPointer<UserDefaults> m_defaults;
    QList<Event> m_events;
    QVariantMap m_personProperties;
    QVariantMap m_sessionProperties;
    QString m_identifiedUserId;
    QVariantMap m_identifiedUserProperties;
};
