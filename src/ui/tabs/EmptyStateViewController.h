#pragma once

#include "model/DatabaseDriver.h"
#include "model/RecentTableEntry.h"
#include "platform/CoalescedCall.h"

#include <QListView>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class NotificationCenter;
class ConnectionInstance;
class ClickableRowView;
class OpenQuicklyMatchModel;
class QLabel;
class QLineEdit;
class IconButton;
class QVBoxLayout;

// The match list: rows of one size, with the gap after the last row hanging below the view.
class OpenQuicklyMatchList : public QListView {
    Q_OBJECT
public:
    explicit OpenQuicklyMatchList(QWidget *parent = nullptr);
};

// The "Open Quickly" page of a connection window without document tabs: with an empty field the
// recent tables of the connected database and schema, with text every loaded table, view,
// collection, function and procedure whose name contains it; a pick opens it in a tab.
class EmptyStateViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int recentEntriesFetched = 50;
    static constexpr int recentRowsShown = 6;
    static constexpr int highestMatchList = 320;

    explicit EmptyStateViewController(ConnectionInstance *instance, NotificationCenter &notifications,
                                      QWidget *parent = nullptr);
    ~EmptyStateViewController() override;

    // Drops the page's key handling and observers before it is discarded.
    void tearDown();
    bool isTornDown() const { return m_tornDown; }

    QLineEdit *searchField() const { return m_searchField; }
    IconButton *clearButton() const { return m_clearButton; }
    QWidget *searchContainer() const { return m_searchContainer; }
    QWidget *recentSection() const { return m_recentSection; }
    QList<ClickableRowView *> recentRows() const;
    QWidget *dropdownContainer() const { return m_dropdownContainer; }
    OpenQuicklyMatchList *matchList() const { return m_matchList; }
    OpenQuicklyMatchModel *matchModel() const { return m_matchModel; }
    int activeIndex() const { return m_activeIndex; }

    QList<CollectionWrapper> matchingCollections(const QString &query);
    std::optional<QString> resolvedSchema(const std::optional<QString> &schema) const;
    std::optional<QString> currentSchemaName() const;
    bool isRecentEntryInScope(const RecentTableEntry &entry) const;
    void refreshResults();
    void openSearchResult(const CollectionWrapper &match);
    void openRecentEntry(const RecentTableEntry &entry);
    void clearSearch();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    NotificationCenter &m_notifications;
    void buildViews();
    void applyContainerColors();
    void searchTextDidChange();
    void setActiveIndex(int from, int to);
    void scrollActiveRowIntoView();
    bool handleKeyDown(QKeyEvent *event);
    // The connected database's loaded list, its names folded once per list.
    void loadCandidates();
    QList<int> matchPositions(const QString &query);
    QString connectedDatabaseName() const;
    static QCoro::Task<> openFunctionEditor(QPointer<EmptyStateViewController> page, QString name, QString oid,
                                            std::optional<QString> schema);

    QPointer<ConnectionInstance> m_instance;
    QWidget *m_searchContainer = nullptr;
    QLabel *m_searchIcon = nullptr;
    QLineEdit *m_searchField = nullptr;
    IconButton *m_clearButton = nullptr;
    QWidget *m_recentSection = nullptr;
    QLabel *m_recentHeaderLabel = nullptr;
    QVBoxLayout *m_recentStack = nullptr;
    QWidget *m_dropdownContainer = nullptr;
    QLabel *m_resultsHeaderLabel = nullptr;
    OpenQuicklyMatchList *m_matchList = nullptr;
    OpenQuicklyMatchModel *m_matchModel = nullptr;
    int m_activeIndex = 0;
    QList<CollectionWrapper> m_candidates;
    QStringList m_foldedNames;
    QString m_candidatesDatabase;
    bool m_hasCandidates = false;
    bool m_tornDown = false;
    bool m_hasAppeared = false;
    // Changes of one main-loop turn give one pass of each, after the change.
    CoalescedCall m_resultsRefresh{[this] { refreshResults(); }};
    CoalescedCall m_appearanceRefresh{[this] {
        applyContainerColors();
        refreshResults();
    }};
    // Once the new rows have their geometry.
    CoalescedCall m_activeRowScroll{[this] { scrollActiveRowIntoView(); }};
};
