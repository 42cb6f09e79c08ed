#pragma once

#include "model/DatabaseDriver.h"
#include "model/SchemaTypes.h"
#include "services/notebook/NotebookBlockHost.h"
#include "model/notebook/SingleValueBlockConfig.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Connection;
class DatabaseDriverBox;
class NotebookBlock;
class NotebookBlockHost;

// The state of one single-value block: its configuration, what its pickers offer, and the figure
// with its loading and error state. It reads through the notebook's shared session for its
// connection and database, or aggregates a query block's output in memory. A new source applies
// only when its flow completes, so a failed step keeps the old one. Flows and computations carry
// attempt ids: an overtaken outcome is dropped. Main thread only; changed() follows every change.
class SingleValueBlockViewModel : public QObject {
    Q_OBJECT
public:
    SingleValueBlockViewModel(NotebookBlock *block, NotebookBlockHost *host, QObject *parent = nullptr);
    ~SingleValueBlockViewModel() override;

    NotebookBlock *block() const { return m_block; }
    bool hasHost() const;
    const std::optional<SingleValueBlockConfig> &config() const { return m_config; }
    const QList<CollectionWrapper> &availableCollections() const { return m_availableCollections; }
    const QList<InformationSchema> &availableSchemas() const { return m_availableSchemas; }
    const std::optional<QString> &selectedPickerSchema() const { return m_selectedPickerSchema; }
    const QStringList &availableEnvironments() const { return m_availableEnvironments; }
    const std::optional<QString> &selectedEnvironment() const { return m_selectedEnvironment; }
    const std::optional<DatabaseSchemaResult> &schemaResult() const { return m_schemaResult; }
    std::optional<double> singleValueResult() const { return m_singleValueResult; }
    bool isLoadingSingleValue() const { return m_isLoadingSingleValue; }
    const std::optional<QString> &singleValueError() const { return m_singleValueError; }
    bool isConnecting() const { return m_isConnecting; }
    const std::optional<QString> &connectionError() const { return m_connectionError; }
    bool hasStartedLoading() const { return m_hasStartedLoading; }
    bool holdsSession() const { return m_session.holder != nullptr; }

    // The first display: the cached figure in a published notebook, else a load when a saved
    // connection is configured. At most once.
    void loadIfNeeded();
    QCoro::Task<void> reload();
    // Computes the figure; one fed by a query block reads the output the host holds.
    QCoro::Task<void> loadSingleValue();
    // Computes the figure of a block fed by a query block from the output handed in.
    void applySourceQueryResult(QueryResult output);
    // The block's Run: a block reading a saved connection without a session yet (a published
    // notebook opened for editing, a first connect that failed) connects first, then computes.
    QCoro::Task<void> run();
    QCoro::Task<void> selectConnection(std::shared_ptr<Connection> connection);
    void selectQuerySource(const QUuid &queryBlockId, const QString &outputName);
    QCoro::Task<void> selectEnvironment(QString name);
    QCoro::Task<void> selectSchema(QString name);
    void selectTable(const QString &name);
    void selectColumn(const QString &name);
    void setAggregation(AggregationFunction aggregation);
    void setLabel(const QString &text);
    void reloadIfReady();
    void saveConfig();
    // Forgets the source, its lists, the figure and the cached figure, and lets go of the session.
    void clearSource();
    // Lets go of the block's session share; the configuration and the figure stay.
    void releaseSession();
    // Reads the configuration from the block again and reconnects when a table is configured.
    void reloadFromBlock();

signals:
    void changed();

private:
    struct SchemaLists {
        QList<InformationSchema> schemas;
        std::optional<QString> selectedSchema;
        QList<CollectionWrapper> collections;
        // The session the tables were listed on and its database: where a schema is a database,
        // the one opened on the chosen schema.
        BlockSessionLease session;
        QString database;
    };

    std::shared_ptr<Connection> connectionFor(const QString &keychainId) const;
    // The figure from the output handed in, else, for a block fed by a query, from the host's.
    QCoro::Task<void> computeValue(std::optional<QueryResult> handedOutput);
    QCoro::Task<BlockSessionLease> openSession(std::shared_ptr<Connection> connection, QString database);
    // Lists the schemas (where the kind has them) and the chosen schema's tables. Throws.
    QCoro::Task<SchemaLists> loadSchemas(BlockSessionLease session, std::shared_ptr<Connection> connection,
                                         QString database, DatabaseType type, std::optional<QString> preferredSchema);
    void applySchemaLists(const SchemaLists &lists);
    QCoro::Task<void> connectAndLoad(SingleValueBlockConfig config);
    QCoro::Task<void> loadTableSchema();
    void cacheSingleValue();
    void setValue(std::optional<double> value);
    void setError(std::optional<QString> error);
    void setConnecting(bool connecting);
    void setConnectionError(std::optional<QString> error);
    void setLoading(bool loading);
    void clearFigure();
    static QCoro::Task<void> runConnectAndLoad(QPointer<SingleValueBlockViewModel> self, SingleValueBlockConfig config);
    static QCoro::Task<void> runLoadSingleValue(QPointer<SingleValueBlockViewModel> self);
    static QCoro::Task<void> runLoadTableSchema(QPointer<SingleValueBlockViewModel> self);

    NotebookBlock *m_block;
    NotebookBlockHost *m_host;
    QPointer<QObject> m_hostGuard;
    BlockSessionLease m_session;
    std::optional<SingleValueBlockConfig> m_config;
    QList<CollectionWrapper> m_availableCollections;
    QList<InformationSchema> m_availableSchemas;
    std::optional<QString> m_selectedPickerSchema;
    QStringList m_availableEnvironments;
    std::optional<QString> m_selectedEnvironment;
    std::optional<DatabaseSchemaResult> m_schemaResult;
    std::optional<double> m_singleValueResult;
    bool m_isLoadingSingleValue = false;
    std::optional<QString> m_singleValueError;
    bool m_isConnecting = false;
    std::optional<QString> m_connectionError;
    bool m_hasStartedLoading = false;
    quint64 m_flowAttempt = 0;
    quint64 m_valueAttempt = 0;
};
