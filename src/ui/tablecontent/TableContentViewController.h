#pragma once

#include "model/DatabaseType.h"
#include "platform/CoalescedCall.h"
#include "services/tabledata/TableDataSource.h"
#include "ui/kit/ViewEnvironment.h"

#include "model/DatabaseTab.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class DatabaseTab;
class FilterBar;
class FloatingBarContainer;
class FloatingPlacement;
class SchemaModeView;
class DataGridController;

// The content of one table tab: the filter bar on top, the content area (grid, schema or
// definition by the tab's view mode) below, and the floating bar over the content area's bottom.
// Loads start when the tab is on screen with a ready connection and stop when it leaves.
class TableContentViewController : public QWidget {
    Q_OBJECT
public:
    struct Context {
        ViewEnvironment environment;
        DatabaseType databaseType = DatabaseType::postgres;
        std::optional<QString> cacheNamespace;
        // The connection is connected with a database selected.
        std::function<bool()> isConnectionReady;
        // The window (a window page) is the active one, the one that takes the keys.
        std::function<bool(const QWidget *window)> isActiveWindow;
        std::function<void(const QString &table, const QString &column, const QString &value,
                           const std::optional<QString> &schema)> openTableTab;
        // The engine's filter text; columns, the table's schema, tell its boolean columns. Throws
        // DatabaseError for a value its column cannot take.
        std::function<QString(const QList<FilterCondition> &, const QString &table, const std::optional<QString> &schema,
                              const QList<DatabaseSchemaInfo> &columns)>
            filterText;
    };

    TableContentViewController(DatabaseTab *tab, TableDataSource *dataController, Context context,
                               QWidget *parent = nullptr);
    ~TableContentViewController() override;

    DatabaseTab *tab() const { return m_tab; }
    TableDataSource *dataController() const { return m_dataController; }
    DataGridController *coordinator() const { return m_coordinator.get(); }
    FilterBar *filterBarView() const { return m_filterBarView; }
    QWidget *contentArea() const { return m_contentArea; }
    QWidget *currentContentView() const { return m_currentContentView; }
    FloatingBarContainer *floatingBarHostingView() const { return m_floatingBar; }
    std::optional<qreal> measuredFilterBarHeight() const { return m_measuredFilterBarHeight; }
    bool hasAppeared() const { return m_hasAppeared; }

    // The filter bar's height in the layout: the measured one, else the estimate.
    qreal filterBarHeight() const;
    void layoutContent();
    void updateFilterBar();
    void syncGrid();
    void toggleViewMode();
    bool handleViewModeShortcut(const QKeyEvent &event);
    // The connection's readiness or generation changed.
    void connectionReadinessChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void installContent();
    // Builds the view of the tab's mode (grid, schema or definition) and lays it out.
    void showCurrentViewMode();
    // Gives the keys to the view of the mode just shown.
    void focusShownContent();
    void registerNotificationObservers();
    // Ctrl+Left and Ctrl+Right turn the pages of the bar.
    void addPageShortcuts();
    void startObservationLoops();
    void schedule(int loop);
    void runLoop(int loop);
    void onShown();
    void onHidden();
    void loadRule();
    void makeFilterBar();
    void configureFilterBar();
    void filterHeightChanged(qreal height);
    void scheduleFilterLayout(bool settle);
    void buildGrid();
    void showSchemaMode();
    void followCachedSchema();
    SchemaModeView *schemaModeView() const;
    void showDefinitionMode();
    void hostModeView(QWidget *view);
    void showErrors();
    bool presentAlert(const QString &title, const QString &message);
    void mountFloatingBar();
    void onSort(const QString &column, bool ascending);
    std::optional<QueryResult> shownResult() const;
    // What the shown page was read with: a page read with other terms is shown from its first row.
    struct PageTerms {
        std::optional<QString> filter;
        std::optional<QString> sortColumn;
        bool sortAscending = true;
        int page = 1;
        int pageSize = 0;
        friend bool operator==(const PageTerms &, const PageTerms &) = default;
    };
    PageTerms pageTerms() const;

    QPointer<DatabaseTab> m_tab;
    QPointer<TableDataSource> m_dataController;
    Context m_context;
    std::unique_ptr<DataGridController> m_coordinator;
    FilterBar *m_filterBarView = nullptr;
    QWidget *m_contentArea = nullptr;
    QPointer<QWidget> m_currentContentView;
    FloatingBarContainer *m_floatingBar = nullptr;
    FloatingPlacement *m_floatingBarPlacement = nullptr;
    std::optional<qreal> m_measuredFilterBarHeight;
    std::optional<PageTerms> m_shownPageTerms;
    bool m_hasAppeared = false;
    bool m_monitorInstalled = false;
    quint64 m_filterLayoutGeneration = 0;
    // One pass per loop: all changes of one main-loop turn are handled by one pass.
    std::vector<std::unique_ptr<CoalescedCall>> m_loopPasses;
    // Laid out again once the filter bar's new geometry has settled in the same turn.
    CoalescedCall m_filterLayoutPass{[this] { layoutContent(); }};
};
