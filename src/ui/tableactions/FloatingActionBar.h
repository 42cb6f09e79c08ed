#pragma once

#include "model/DatabaseTab.h"
#include "model/DatabaseType.h"
#include "model/QueryResult.h"
#include "platform/CoalescedCall.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class NotificationCenter;
class AISearchView;
class TableModificationTracker;
class CommandPalette;
class CommandPaletteCollectionsList;
class ConnectionInstance;
class QLabel;
class QPushButton;
class IconButton;

// The floating bar of a table tab: refresh and paging, new record, discard and commit of pending
// edits and the data/structure toggle. Its other modes hold the command palette (Ctrl+P) or the
// AI search in place of those controls. Its host sizes and places it from its size hint.
class FloatingActionBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultPageSize = 300;
    static constexpr int containerWidth = 416;

    enum class Mode { normal, commandPalette, aiSearch };

    explicit FloatingActionBar(NotificationCenter &notifications, QWidget *parent = nullptr);

    QPointer<ConnectionInstance> instance;
    QUuid tabID;
    // The tab's pending row edits: the bar offers to drop the pending deletions.
    void setModificationTracker(TableModificationTracker *tracker);
    TableModificationTracker *modificationTracker() const;
    QString tableName;
    DatabaseType databaseType = DatabaseType::postgres;
    std::function<DatabaseTab::ViewMode()> viewMode;
    std::function<void(DatabaseTab::ViewMode)> setViewMode;

    std::function<void(int page, int pageSize, bool flag)> onRefresh;
    std::function<void(const std::optional<QString> &query)> onLoadDocuments;
    std::function<void()> onCommitModifications;
    std::function<void()> onNewRecord;
    std::function<void()> onDiscardChanges;
    std::function<void()> onCommitSchemaModifications;
    std::function<void()> onNewField;

    // Inputs that change: the page shown, the rows of the table (the matching ones with a filter
    // on), pending edit count and whether a save runs.
    // isCounting: rowCount holds only the rows read so far; the label says the count is coming.
    void setState(int page, qint64 rowCount, int pendingChanges, bool isProcessingUpdates, bool isLoading,
                  bool isCounting = false);
    // A relation the server never writes (a materialized view) offers no new row.
    void setRowsReadOnly(bool readOnly);
    int page() const { return m_page; }
    int pageSize() const { return m_pageSize; }
    QPushButton *commitButton() const { return m_commit; }
    QPushButton *newRecordButton() const { return m_newRecord; }
    QLabel *pageLabel() const { return m_pageLabel; }
    IconButton *previousPageButton() const { return m_previous; }
    IconButton *nextPageButton() const { return m_next; }
    QPushButton *discardButton() const { return m_discard; }
    IconButton *aiSearchButton() const { return m_aiSearchButton; }
    IconButton *filterButton() const { return m_filterButton; }
    QPushButton *restoreDeletedButton() const { return m_restoreDeleted; }
    // Unmarks every row marked for deletion and asks the table's grid to show them again.
    void dropPendingDeletions();
    // Asks the tab's filter bar to show or hide; nothing happens while the bar is in no window.
    void toggleFilterBuilder();

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    AISearchView *aiSearchView() const { return m_aiSearch; }
    CommandPalette *commandPalette() const { return m_palette; }
    CommandPaletteCollectionsList *commandPaletteList() const { return m_paletteList; }

private:
    NotificationCenter &m_notifications;
    void applyAppearance();
    void refreshLabels();

    int m_page = 1;
    int m_pageSize = defaultPageSize;
    qint64 m_rowCount = 0;
    bool m_counting = false;
    int m_pending = 0;
    bool m_processing = false;
    bool m_rowsReadOnly = false;
    IconButton *m_refresh = nullptr;
    IconButton *m_previous = nullptr;
    IconButton *m_next = nullptr;
    QLabel *m_pageLabel = nullptr;
    QPushButton *m_newRecord = nullptr;
    QPushButton *m_discard = nullptr;
    QPushButton *m_commit = nullptr;
    QPushButton *m_modeToggle = nullptr;
    IconButton *m_aiSearchButton = nullptr;
    IconButton *m_filterButton = nullptr;
    QPushButton *m_restoreDeleted = nullptr;
    QPointer<TableModificationTracker> m_tracker;
    bool m_loading = false;
    QWidget *m_controls = nullptr;
    AISearchView *m_aiSearch = nullptr;
    CommandPalette *m_palette = nullptr;
    CommandPaletteCollectionsList *m_paletteList = nullptr;
    Mode m_mode = Mode::normal;
    CoalescedCall m_refreshPass{[this] {
        if (onRefresh)
            onRefresh(m_page, m_pageSize, false);
    }};
};
