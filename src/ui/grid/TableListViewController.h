#pragma once

#include "model/DatabaseTab.h"
#include "model/DatabaseType.h"
#include "model/QueryResult.h"
#include "model/SchemaTypes.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class NotificationCenter;
class DataGridController;
class TableModificationTracker;
class UserDefaults;

// A statement result's grid: creates its coordinator once and, on every update, hands it the
// current result, schema, tab and highlights. The table name, namespace, tracker, padding rows,
// read-only flag and callbacks count only at creation; the column state and the Quick Look are the
// ones of the parent's interface environment.
class TableListViewController : public QWidget {
    Q_OBJECT
public:
    struct Configuration {
        QString tableName;
        std::optional<QString> cacheNamespace;
        TableModificationTracker *modificationTracker = nullptr;
        bool showPaddingRows = false;
        bool isReadOnly = false;
        std::optional<DatabaseType> databaseType;
        UserDefaults *userDefaults = nullptr;
        std::function<void(const QString &, bool)> onSort;
        std::function<void(int)> onDeleteNewRow;
        std::function<void(const QString &, const QString &, const QString &)> onForeignKeyNavigation;
        std::function<void(const std::optional<QueryRowMap> &)> onRowSelected;
        std::function<void(int)> onUndoRowInsert;
    };
    struct State {
        QPointer<DatabaseTab> selectedTab;
        std::optional<DatabaseSchemaResult> schema;
        std::optional<QueryResult> queryResult;
        bool needsToSelectLastRow = false;
        QSet<QString> highlightedFields;
        QSet<int> highlightedRows;
    };

    TableListViewController(Configuration configuration, const State &initial, NotificationCenter &notifications,
                            QWidget *parent = nullptr);
    ~TableListViewController() override;

    void update(const State &state);
    DataGridController *coordinator() const { return m_coordinator.get(); }

private:
    std::unique_ptr<DataGridController> m_coordinator;
};
