#pragma once

#include "services/tabledata/TableListViewState.h"
#include "ui/kit/ViewEnvironment.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class DatabaseTab;
class DocumentListScrollView;
class FloatingActionBar;
class FloatingPlacement;
class QLabel;
class TableModificationTracker;

// The document browser of one collection tab: loads a page of documents through the connection's
// database service, shows them as cards and floats the tab's action bar over them. Every load
// carries an attempt id; only the newest one shows its result.
class DocumentList : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultPageSize = 300;
    static constexpr int barBottomPadding = 6;
    static constexpr int leadingOverhang = 6;

    DocumentList(DatabaseTab *tab, const ViewEnvironment &environment, QWidget *parent = nullptr);
    ~DocumentList() override;

    DatabaseTab *tab() const { return m_tab; }
    const ViewEnvironment &environment() const { return m_environment; }

    // Loads one page (counted from 1); filter none uses the active filter. Never throws.
    QCoro::Task<void> loadDocuments(int page = 1, int pageSize = defaultPageSize,
                                    std::optional<QString> filter = std::nullopt);
    // The filter text the tab was opened with, as the connection's engine writes it.
    std::optional<QString> activeFilter() const;
    // The appear load: the cached page when the tab is unchanged and not forced, else a fetch.
    QCoro::Task<void> loadOnAppear();
    // The bar's filter and query strip: the text becomes the active filter.
    QCoro::Task<void> loadWithFilter(std::optional<QString> filter);

    const TableListViewState &viewState() const { return m_viewState; }
    std::optional<QString> currentActiveFilter() const { return m_currentActiveFilter; }
    DocumentListScrollView *scrollView() const { return m_scrollView; }
    FloatingActionBar *actionBar() const { return m_bar; }
    QLabel *errorLabel() const { return m_errorLabel; }

signals:
    void viewStateChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setViewState(TableListViewState state);
    void showPage(const std::shared_ptr<QueryResult> &page);
    void placeChildren();
    void dropScrollView();

    QPointer<DatabaseTab> m_tab;
    ViewEnvironment m_environment;
    TableListViewState m_viewState;
    std::optional<QString> m_currentActiveFilter;
    // Shared with the shown cards, so a saved document stays in the cache.
    std::shared_ptr<QueryResult> m_cachedDocuments;
    std::optional<QString> m_cachedTabName;
    std::shared_ptr<QueryResult> m_shownPage;
    TableModificationTracker *m_modificationTracker = nullptr;
    quint64 m_loadAttempt = 0;
    int m_page = 1;

    DocumentListScrollView *m_scrollView = nullptr;
    QLabel *m_errorLabel = nullptr;
    FloatingActionBar *m_bar = nullptr;
    FloatingPlacement *m_barPlacement = nullptr;
};
