#pragma once

#include "convex-client/bindings/MobileConvexClient.h"
#include "drivers/convex/ConvexConnectionText.h"
#include "drivers/convex/ConvexQueryText.h"
#include "drivers/convex/ConvexValue.h"
#include "model/DatabaseDriver.h"
#include "model/DriverCapabilities.h"
#include "model/RowFilter.h"

#include <QUuid>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>

namespace convex {
class ClientError;
class ConvexClient;
class ConvexResultValue;
} // namespace convex

using ConvexDatabaseWrapper = DatabaseWrapper;     // name, size, tableCount, deploymentType, projectId, deploymentUrl
using ConvexCollectionWrapper = CollectionWrapper; // schema, id, name, type

// The driver for Convex deployments: a project's deployments are its databases, a deployment's
// tables its collections and its components its schemas. Everything on a deployment is a call of
// one of its system functions through one ConvexClient, authenticated with the deploy key.
// Blocking, like every driver; live pages arrive on the client's thread, so the state they share
// with the driver's calls sits behind one mutex.
class ConvexDriver : public DatabaseDriver, public DeploymentProvider, public AccessTokenProvider {
public:
    // Where the driver talks to. Only tests change these (loopback servers, a throw-away CA,
    // short clocks); no user setting reaches them, so the deploy key goes to Convex hosts only.
    struct Endpoints {
        QString managementApiBaseUrl = QStringLiteral("https://api.convex.dev");
        QString deploymentScheme = QStringLiteral("https://");
        QString deploymentSuffix = QStringLiteral(".convex.cloud");
        // The longest wait for one function call or management request.
        std::chrono::milliseconds callTimeLimit = std::chrono::seconds(30);
        convex::MobileConvexClientOptions clientOptions{};
        std::function<qint64()> clock; // milliseconds since the epoch; the system clock when empty
    };

    // Put in front of every query module: it supplies the read-only `query` constructor.
    static inline const QString queryPrelude = QStringLiteral("import { query } from \"convex:/_system/repl/wrappers.js\";\n");
    static constexpr qsizetype jsonQueryPageSize = 100;
    static constexpr qsizetype aggregatePageSize = 500;
    // The most documents an aggregate of a JSON query reads.
    static constexpr qsizetype aggregateDocumentCap = 10000;
    static inline const QString notConnected = QStringLiteral("Not connected to Convex");
    static inline const QString notConnectedOrNoClient =
        QStringLiteral("Not connected to Convex or no mobile client available");

    ConvexDriver();
    explicit ConvexDriver(Endpoints endpoints);
    ~ConvexDriver() override;

    DatabaseWrapper connect(const QString &connectionString) override;
    void disconnect() override;
    void testConnection() override;
    void ping(const QString &connectionString) override;
    std::pair<QString, DatabaseType> serverVersion() override;
    void selectDatabase(const QString &name) override;
    std::optional<QString> currentEnvironment() override;
    QList<DatabaseWrapper> listDatabases() override;
    QList<DatabaseWrapper> listDatabasesWithMetadata() override;
    QList<CollectionWrapper> listCollections(const std::optional<QString> &schema) override;
    QueryResult findDocuments(const QString &table, const std::optional<QString> &schema,
                              const DatabaseValueMap &filter, qint64 skip, qint64 limit,
                              const std::optional<QString> &sortBy, bool ascending) override;
    void insertDocument(const QString &table, const std::optional<QString> &schema,
                        const DatabaseValueMap &values) override;
    void updateDocument(const QString &table, const std::optional<QString> &schema, const DatabaseRecordID &id,
                        const DatabaseValueMap &changes) override;
    void deleteDocument(const QString &table, const std::optional<QString> &schema,
                        const DatabaseRecordID &id) override;
    QList<QueryResult> executeRawQuery(const QString &query, const std::optional<QString> &schema) override;
    // JSON queries, and query modules that import nothing beyond the query prelude.
    QueryResult executeReadOnlyQuery(const QString &query, const std::optional<QString> &schema,
                                     const ReadOnlyQueryLimits &limits = {}) override;
    DatabaseSchemaResult fetchTableSchema(const QString &table, const std::optional<QString> &schema) override;
    QList<InformationSchema> listSchemas() override;
    QList<DatabaseIndexInfo> listIndexes(const QString &table, const std::optional<QString> &schema) override;
    void createTable(const QString &name) override;
    void renameTable(const std::optional<QString> &schema, const QString &currentName,
                     const QString &newName) override;
    void dropTable(const QString &table, const std::optional<QString> &schema) override;
    QString naturalLanguageQueryPrompt(const QString &table, const std::optional<QString> &schema) override;
    QString quickActionPrompt() override;
    // Registers the live query and returns; pages and the final error come on the client's thread.
    void subscribeToTableChanges(const QUuid &subscriptionId, const QString &table, const std::optional<QString> &schema,
                                 const std::optional<QString> &filter, qint64 pageSize,
                                 const std::optional<QString> &sortColumn, std::optional<bool> ascending,
                                 std::optional<qint64> pageNumber, ChangeHandler onChange,
                                 ErrorHandler onError) override;
    void cancelSubscription(const QUuid &subscriptionId) override;
    void clearSubscriptionCache(const QString &table) override;
    void invalidateSchemaCache(const QString &table, const std::optional<QString> &schema) override;

    DeploymentProvider *deploymentProvider() override { return this; }
    const AccessTokenProvider *accessTokenProvider() const override { return this; }

    // Deployments and the connection text.
    QList<DatabaseWrapper> refreshDeployments() override;
    // The deploy key with the metadata of the deployments loaded; none without key or project.
    std::optional<QString> accessTokenWithMetadata() const override;
    std::optional<DatabaseWrapper> selectedDeployment() const;
    // The component names of the selected deployment, recording their ids.
    QStringList listComponents();
    QStringList activeSubscriptionIds() const;

    // Statement text.
    static QString functionErrorMessage(const convex::ClientError &error);
    // One pushed page object ("page", "totalCount") as a result, with the declared columns of the
    // cached schema payload when it has the table. Throws "Invalid subscription response format".
    static QueryResult subscriptionPageResult(const convex::ConvexResultValue &pageObject,
                                              const std::optional<QVariantMap> &schemaPayload, const QString &table);
    // The fingerprint of a pushed value's canonical JSON: equal for equal payloads within the process.
    static QString payloadFingerprint(const std::string &canonicalJson);
    // The module with the query prelude in front; throws when it imports anything else from the wrappers.
    static QString moduleSource(const QString &text);
    // Ascending when a sorts before b: absent values first, numbers as numbers, then dates, flags, texts.
    static int compareCellValues(const std::optional<DatabaseValue> &a, const std::optional<DatabaseValue> &b);

private:
    struct State;
    struct PageRead;
    struct Link;

    std::shared_ptr<convex::ConvexClient> requireClient(const QString &message) const;
    std::shared_ptr<convex::ConvexClient> makeClient(const DatabaseWrapper &deployment) const;
    void adoptClient(std::shared_ptr<convex::ConvexClient> client);
    void startWarmUp();
    void cancelAllSubscriptions();
    QList<DatabaseWrapper> loadDeployments(const std::optional<QList<ConvexEmbeddedDeployment>> &embedded, qint64 projectId);
    QList<DatabaseWrapper> listedDeployments(qint64 projectId) const;
    QString deploymentUrl(const QString &label) const;
    // The URL when its host is a Convex deployment host; throws before any key is sent otherwise.
    QString checkedDeploymentUrl(const DatabaseWrapper &deployment) const;

    // Components and schemas.
    void ensureComponentsLoaded();
    static QStringList recordComponents(State &state, const convex::ConvexResultValue &result);
    std::optional<QString> resolveComponent(const std::optional<QString> &component);
    QVariantMap loadSchemas(const std::optional<QString> &component);
    std::optional<QVariantMap> cachedSchemas(const std::optional<QString> &component) const;
    void storeCachedSchemas(const QVariantMap &payload, const std::optional<QString> &component);
    QHash<QString, QString> declaredFieldTypes(const QString &table, const std::optional<QString> &component);

    // Pages.
    struct PageCursor {
        std::optional<QString> cursor;
        bool beyondEnd = false; // the table ends before the page
    };
    PageRead readPage(const std::shared_ptr<convex::ConvexClient> &client, const QString &table, const QString &filters,
                      const std::optional<QString> &cursor, qint64 limit, const std::optional<QString> &componentId) const;
    PageCursor cursorForPage(const std::shared_ptr<convex::ConvexClient> &client, const QString &cursorKey, const QString &table,
                             const std::optional<QString> &componentId, const QString &filters, qint64 limit, qint64 page);
    QueryResult fetchTablePage(const QString &table, const std::optional<QString> &component, const std::optional<QString> &queryText,
                               qint64 skip, qint64 limit, const std::optional<QString> &order);
    // The page conversion: the table's declared columns when its schema is known, else the documents' own.
    static QueryResult pageResult(const std::optional<QVariantMap> &schemaPayload, ConvexDocuments &documents, qint64 totalCount,
                                  const QString &table);
    static QueryResult pageResult(const std::optional<QVariantMap> &schemaPayload, const QVariantList &documents, qint64 totalCount,
                                  const QString &table);
    static std::optional<QVariantMap> tableDefinition(const std::optional<QVariantMap> &schemaPayload, const QString &table);
    QueryResult customQueryPage(const QString &text, const std::optional<QString> &component, qint64 skip, qint64 limit,
                                const std::optional<QString> &sortBy, bool ascending);
    QueryResult applyJoin(const QVariantMap &join, const QueryResult &result, QList<ConvexRawRow> &rawRows,
                          const std::optional<QString> &componentId);

    // Statements.
    QList<QueryResult> executeJSONQuery(const QString &text, const QVariantMap &spec, const std::optional<QString> &component);
    QList<QueryResult> runQueryModule(const QString &text, const std::optional<QString> &component);
    QueryResult readOnlyResult(const QString &query, const std::optional<QString> &schema);

    // Edits.
    QVariant mutate(const QString &function, convex::ConvexArguments arguments);
    DatabaseValue declaredValue(const DatabaseValue &value, const std::optional<QString> &declaredType, const QString &field) const;

    QString schemaContext(const QString &table, const std::optional<QString> &component);
    QString indexContext(const QString &table, const std::optional<QString> &component);

    template <typename T>
    T waitFor(QFuture<T> future, const QString &function, bool writes = false) const;

    Endpoints m_endpoints;
    std::shared_ptr<State> m_state;
};
