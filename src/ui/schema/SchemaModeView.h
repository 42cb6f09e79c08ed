#pragma once

#include "model/DatabaseType.h"
#include "model/SchemaTypes.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class NotificationCenter;
class DatabaseService;
class IndexTableView;
class QMessageBox;
class QSplitter;
class QStackedWidget;
class SchemaModeViewHeader;
class SchemaModificationTracker;
class SchemaTableView;

// The upper pane of schema mode: the columns grid, or "No schema data" while there is no column
// to show (neither loaded nor pending).
class ShemaTableView : public QWidget {
    Q_OBJECT
public:
    ShemaTableView(SchemaModificationTracker *tracker, DatabaseType type, NotificationCenter &notifications,
                   QWidget *parent = nullptr);

    SchemaTableView *grid() const { return m_grid; }
    QWidget *placeholder() const { return m_placeholder; }
    bool isShowingPlaceholder() const;
    void setColumns(const QList<DatabaseSchemaInfo> &columns);

private:
    QStackedWidget *m_stack = nullptr;
    QWidget *m_placeholder = nullptr;
    SchemaTableView *m_grid = nullptr;
};

// A table tab in schema mode: the header over a vertical split of the columns grid and the
// indexes grid. It keeps its own copy of the table's schema and indexes (following what the host
// hands in, or a refresh), lists the tracker's pending additions after the loaded rows and records
// new columns and indexes in the tab's tracker. Requests come only from its own grids; saving
// happens elsewhere. Main thread only.
class SchemaModeView : public QWidget {
    Q_OBJECT
public:
    static constexpr double initialSplitRatio = 0.6;

    SchemaModeView(const std::optional<DatabaseSchemaResult> &schema,
                   const std::optional<QList<DatabaseIndexInfo>> &indexes, const QString &tableName,
                   const std::optional<QString> &schemaName, SchemaModificationTracker *tracker,
                   DatabaseService *service, DatabaseType databaseType, NotificationCenter &notifications,
                   QWidget *parent = nullptr);
    ~SchemaModeView() override;

    // What the host last loaded; a value equal to the previous one changes nothing.
    void setSchema(const std::optional<DatabaseSchemaResult> &schema);
    void setIndexes(const std::optional<QList<DatabaseIndexInfo>> &indexes);
    // The tab follows its table to a saved new name.
    void setTableName(const QString &tableName);

    QString tableName() const { return m_tableName; }
    const std::optional<DatabaseSchemaResult> &currentSchema() const { return m_currentSchema; }
    const std::optional<QList<DatabaseIndexInfo>> &currentIndexes() const { return m_currentIndexes; }
    // The loaded rows followed by the tracker's pending additions, in the tracker's order.
    QList<DatabaseSchemaInfo> displayedColumns() const;
    QList<DatabaseIndexInfo> displayedIndexes() const;

    void addNewColumn();
    void addNewIndex();
    QString newColumnName() const;
    QString newIndexName() const;
    // Reads the schema and the indexes again (forced); only the newest refresh shows, and a
    // failure leaves both lists as they were.
    void refreshSchema();
    bool isRefreshing() const { return m_refreshRunning > 0; }

    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QMessageBox *errorAlert() const;
    QString searchText() const { return m_searchText; }
    double splitRatio() const;

    SchemaModeViewHeader *header() const { return m_header; }
    ShemaTableView *columnsPane() const { return m_columnsPane; }
    IndexTableView *indexesGrid() const { return m_indexesGrid; }
    QSplitter *splitter() const { return m_splitter; }

signals:
    // A refresh ended, applied or failed (stale ones say nothing).
    void refreshFinished();

private:
    static QCoro::Task<void> runRefresh(QPointer<SchemaModeView> self, QPointer<DatabaseService> service, QString table,
                                        std::optional<QString> schema, quint64 attempt);
    void showError(const QString &message);
    void showLists();

    QString m_tableName;
    std::optional<QString> m_schemaName;
    QPointer<SchemaModificationTracker> m_tracker;
    QPointer<DatabaseService> m_service;
    DatabaseType m_databaseType;
    std::optional<DatabaseSchemaResult> m_hostSchema;
    std::optional<QList<DatabaseIndexInfo>> m_hostIndexes;
    std::optional<DatabaseSchemaResult> m_currentSchema;
    std::optional<QList<DatabaseIndexInfo>> m_currentIndexes;
    QList<DatabaseSchemaInfo> m_shownColumns;
    QList<DatabaseIndexInfo> m_shownIndexes;
    QString m_searchText;
    std::optional<QString> m_errorMessage;
    quint64 m_refreshAttempt = 0;
    int m_refreshRunning = 0;

    SchemaModeViewHeader *m_header = nullptr;
    QSplitter *m_splitter = nullptr;
    ShemaTableView *m_columnsPane = nullptr;
    IndexTableView *m_indexesGrid = nullptr;
    QPointer<QMessageBox> m_errorAlert;
};
