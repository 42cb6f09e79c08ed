#pragma once

#include "model/DatabaseDriver.h"
#include "model/DatabaseType.h"
#include "model/QueryResult.h"
#include "model/SchemaTypes.h"
#include "model/notebook/ChartBlockConfig.h"
#include "model/notebook/ChartDataPoint.h"
#include "services/notebook/NotebookBlockHost.h"

#include <QList>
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
struct ChartRunPlan;
struct ChartReadResult;

// The observable state of one chart block: its configuration, the lists its pickers offer, the
// charted table's columns, the plotted points with the line naming what they leave out, and the
// loading and error flags. It reads through the notebook's shared session for its connection and
// database, or from a query block's output. Main thread; holds its host (the notebook's data
// controller) weakly.
//
// Runs, restores, source choices and previews each carry an attempt id: an outcome that a newer
// attempt of the same kind has overtaken is dropped, so only the newest clears its loading flag.
class ChartBlockViewModel : public QObject {
    Q_OBJECT
public:
    static inline const QString missingSourceText = QStringLiteral("Run the source query block first");
    static inline const QString unsupportedTypeText = QStringLiteral("Unsupported database type");
    static constexpr qint64 previewRowLimit = 50;

    ChartBlockViewModel(NotebookBlock *block, NotebookBlockHost *host, QObject *parent = nullptr);
    ~ChartBlockViewModel() override;

    NotebookBlock *block() const { return m_block; }
    // The host while it lives, else null.
    NotebookBlockHost *host() const;
    // The notebook's open session the chart reads through, once one was opened.
    DatabaseDriverBox *session() const { return m_session.driver.get(); }

    const std::optional<ChartBlockConfig> &config() const { return m_config; }
    bool isShowingTablePicker() const { return m_isShowingTablePicker; }
    const QList<CollectionWrapper> &availableCollections() const { return m_availableCollections; }
    const QList<InformationSchema> &availableSchemas() const { return m_availableSchemas; }
    const std::optional<QString> &selectedPickerSchema() const { return m_selectedPickerSchema; }
    const std::optional<QueryResult> &previewResult() const { return m_previewResult; }
    bool isLoadingPreview() const { return m_isLoadingPreview; }
    const QStringList &availableEnvironments() const { return m_availableEnvironments; }
    const std::optional<QString> &selectedEnvironment() const { return m_selectedEnvironment; }
    const std::optional<DatabaseSchemaResult> &schemaResult() const { return m_schemaResult; }
    const QList<ChartDataPoint> &chartData() const { return m_chartData; }
    // What the points leave out, in one line; empty when they show everything.
    const QString &chartNote() const { return m_chartNote; }
    bool isLoadingChart() const { return m_isLoadingChart; }
    const std::optional<QString> &chartError() const { return m_chartError; }
    bool isConnecting() const { return m_isConnecting; }
    const std::optional<QString> &connectionError() const { return m_connectionError; }
    bool hasStartedLoading() const { return m_hasStartedLoading; }

    // Setters for the chart editor's bindings; each signals only on a real change, except the
    // list and configuration setters, which always signal.
    void setConfig(const std::optional<ChartBlockConfig> &config);
    void setIsShowingTablePicker(bool value);
    void setAvailableCollections(const QList<CollectionWrapper> &value);
    void setAvailableSchemas(const QList<InformationSchema> &value);
    void setSelectedPickerSchema(const std::optional<QString> &value);
    void setPreviewResult(const std::optional<QueryResult> &value);
    void setIsLoadingPreview(bool value);
    void setAvailableEnvironments(const QStringList &value);
    void setSelectedEnvironment(const std::optional<QString> &value);
    void setSchemaResult(const std::optional<DatabaseSchemaResult> &value);
    void setChartData(const QList<ChartDataPoint> &value);
    void setIsLoadingChart(bool value);
    void setChartError(const std::optional<QString> &value);
    void setHasStartedLoading(bool value);

    // First show, at most once: a published notebook shows its cached points without connecting;
    // otherwise the chart restores from its source.
    void loadIfNeeded();
    // The run buttons: runs the source query block first when the chart reads one, and restores
    // a chart that holds no session (it runs when complete).
    QCoro::Task<> loadChart();
    // Run-all: restores a direct chart and runs it, reruns a query-fed one. True when the chart
    // ended without an error.
    QCoro::Task<bool> reload();
    // The source query's columns become the schema; a complete configuration then runs. The first
    // reads the source block's output through the host; the second is handed the new output.
    void applySourceQueryResult(const QUuid &sourceBlockId, const ChartBlockConfig &config);
    void applySourceQueryResult(const QueryResult &output, const ChartBlockConfig &config);
    // Takes the session of the configuration's connection and database, fills the picker lists,
    // reads the table's columns and runs when the configuration is complete. Failures land in
    // chartError; a restore overtaken by a newer one stops.
    QCoro::Task<> connectAndLoad(ChartBlockConfig config);
    // Lists the schemas (for the kinds that have them) and the chosen schema's tables. Throws.
    QCoro::Task<> loadSchemas(DatabaseType type, std::optional<QString> preferredSchema);
    // One run: guards, the read, the points and their note, the cache and the analytics events. A
    // chart fed by a query block charts the output handed in, else the one the host holds.
    QCoro::Task<> runChartQuery(std::optional<QueryResult> handedOutput = std::nullopt);

    // The chart editor's edits: each writes the configuration into the block at once.
    QCoro::Task<> selectConnection(std::shared_ptr<Connection> connection);
    void selectQuerySource(const QUuid &sourceBlockId, const QString &outputName);
    QCoro::Task<> selectEnvironment(QString name);
    QCoro::Task<> selectSchema(QString name);
    void selectTable(const QString &name);
    QCoro::Task<> loadTableSchema();
    QCoro::Task<> loadPreview(QString table);
    QStringList columnNames() const;
    QList<DatabaseSchemaInfo> numericColumns() const;
    void setColumn(const QString &slotKey, const QString &column);
    void addColumn(const QString &slotKey, const QString &column);
    void removeColumn(const QString &slotKey, const QString &column);
    bool isAggregatableSlot(const QString &slotKey) const;
    AggregationFunction aggregation(const QString &slotKey, const QString &column) const;
    void setAggregation(AggregationFunction aggregation, const QString &slotKey, const QString &column);
    void applyDefaultAggregation(const QString &slotKey, const QString &column);
    void clearFields();
    // Fields and aggregations stay, also under slots the new type does not show.
    void setChartType(ChartType type);
    void addFilter(const ChartFilterCondition &condition);
    void updateFilter(const ChartFilterCondition &condition);
    void removeFilter(const QUuid &filterId);
    // Starts over from the configuration stored in the block.
    void applyConfig();
    void saveConfig();

    // The saved connection the configuration names, if the notebook still has it.
    std::shared_ptr<Connection> savedConnection(const ChartBlockConfig &config) const;
    // Lets go of the session; the next restore or source choice takes one again.
    void releaseSession();

signals:
    void configChanged();
    void isShowingTablePickerChanged();
    void availableCollectionsChanged();
    void availableSchemasChanged();
    void selectedPickerSchemaChanged();
    void previewResultChanged();
    void isLoadingPreviewChanged();
    void availableEnvironmentsChanged();
    void selectedEnvironmentChanged();
    void schemaResultChanged();
    void chartDataChanged();
    void chartNoteChanged();
    void isLoadingChartChanged();
    void chartErrorChanged();
    void isConnectingChanged();
    void connectionErrorChanged();
    void hasStartedLoadingChanged();

private:
    struct RunOutcome;

    void setChartNote(const QString &value);
    // A run under way is dropped and its loading flag cleared.
    void abandonRun();
    // The same, and the points, their note and the error go.
    void clearChart();
    void setIsConnecting(bool value);
    void setConnectionError(const std::optional<QString> &value);
    // Reads from now on go to the notebook's session of this connection and database, opened on
    // first use; the session held before is let go.
    void takeSession(const std::shared_ptr<Connection> &connection, const QString &databaseName);
    // The session taken last, opened; throws DriverSessionError when none was taken.
    QCoro::Task<std::shared_ptr<DatabaseDriverBox>> connectedSession();
    QCoro::Task<ChartReadResult> readDirect(ChartRunPlan plan, ChartBlockConfig config);
    void publish(QList<ChartDataPoint> points, QString note);
    void cacheChartData();
    void runWhenReady();
    void startRun();
    static DatabaseSchemaResult schemaOfOutput(const QueryResult &result, const QString &tableName);

    bool hasHost() const { return m_host && m_hostGuard; }

    NotebookBlock *m_block;
    NotebookBlockHost *m_host;
    QPointer<QObject> m_hostGuard;
    BlockSessionLease m_session;
    std::shared_ptr<Connection> m_sessionConnection;
    QString m_sessionDatabase;
    // Raised by every session change, so an opening that a newer choice overtook is not kept.
    quint64 m_sessionGeneration = 0;

    std::optional<ChartBlockConfig> m_config;
    bool m_isShowingTablePicker = false;
    QList<CollectionWrapper> m_availableCollections;
    QList<InformationSchema> m_availableSchemas;
    std::optional<QString> m_selectedPickerSchema;
    std::optional<QueryResult> m_previewResult;
    bool m_isLoadingPreview = false;
    QStringList m_availableEnvironments;
    std::optional<QString> m_selectedEnvironment;
    std::optional<DatabaseSchemaResult> m_schemaResult;
    QList<ChartDataPoint> m_chartData;
    QString m_chartNote;
    bool m_isLoadingChart = false;
    std::optional<QString> m_chartError;
    bool m_isConnecting = false;
    std::optional<QString> m_connectionError;
    bool m_hasStartedLoading = false;

    // The newest attempt of each kind; an outcome of an older one is dropped.
    quint64 m_runAttempt = 0;
    quint64 m_restoreAttempt = 0;
    quint64 m_sourceAttempt = 0;
    quint64 m_previewAttempt = 0;
};
