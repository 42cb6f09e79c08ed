#pragma once

#include "ui/home/WorkspaceItem.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPropertyAnimation;
class StyledButton;
class UserDefaults;
class WorkspaceEmptyState;
class WorkspaceListModel;

// The lower half of the home screen: a toolbar with the "Notebook" and "Connection" buttons, the
// sort menu and the search, then the empty state, "No Results", or a header over one row per item.
// The sort order is stored in the settings; the search lives as long as the list.
class WorkspaceList : public QWidget {
    Q_OBJECT
public:
    explicit WorkspaceList(UserDefaults *defaults, QWidget *parent = nullptr);
    ~WorkspaceList() override;

    void setItems(QList<WorkspaceItem> items, QSet<QString> containerBackedIds, QSet<QString> stoppedIds);

    // A double click or Return on a row (not on a stopped container's), and the two create buttons.
    std::function<void(const WorkspaceItem &)> onOpenItem;
    std::function<void()> onCreateConnection;
    std::function<void()> onCreateNotebook;
    // The row's commands, at a global position; fromKeyboard when a key asked for them.
    std::function<void(const WorkspaceItem &, const QPoint &, bool fromKeyboard)> onContextMenu;
    // The rectangle (in this widget) the keyboard moved to, for the page to scroll to.
    std::function<void(const QRect &)> onEnsureVisible;

    // Opens the field and focuses it a tenth of a second later.
    void showSearch();
    // Escape: empties a field with text, else closes it.
    void handleSearchExit();
    void clearSearch();
    bool isSearchVisible() const { return m_searchVisible; }
    QString searchText() const;

    QLineEdit *searchField() const { return m_searchField; }
    QListView *listView() const { return m_list; }
    WorkspaceListModel *model() const { return m_model; }
    StyledButton *createNotebookButton() const { return m_createNotebook; }
    StyledButton *createConnectionButton() const { return m_createConnection; }
    StyledButton *sortButton() const { return m_sortButton; }
    StyledButton *searchButton() const { return m_searchButton; }
    StyledButton *clearButton() const { return m_clearButton; }
    QMenu *sortMenu() const { return m_sortMenu; }
    WorkspaceEmptyState *emptyState() const { return m_emptyState; }
    QLabel *noResultsLabel() const { return m_noResults; }
    QWidget *table() const { return m_table; }
    QWidget *searchControl() const { return m_searchControl; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A new search or order lays the rows out afresh, keeping the current row's place; new items
    // under the same query move the rows that changed, the current row and scroll staying with them.
    enum class RowChange { newQuery, sameQuery };
    void refresh(RowChange change);
    void rebuildSortMenu();
    void setSearchVisible(bool visible);
    void focusSearchAfterDelay();
    void openRow(int row);

    QPointer<UserDefaults> m_defaults;
    QList<WorkspaceItem> m_items;
    QSet<QString> m_containerBacked;
    QSet<QString> m_stopped;
    bool m_searchVisible = false;

    StyledButton *m_createNotebook = nullptr;
    StyledButton *m_createConnection = nullptr;
    QWidget *m_sortSearchGroup = nullptr;
    StyledButton *m_sortButton = nullptr;
    QMenu *m_sortMenu = nullptr;
    QWidget *m_searchControl = nullptr;
    StyledButton *m_searchButton = nullptr;
    QLabel *m_searchIcon = nullptr;
    QLineEdit *m_searchField = nullptr;
    StyledButton *m_clearButton = nullptr;
    QPropertyAnimation *m_searchAnimation = nullptr;
    WorkspaceEmptyState *m_emptyState = nullptr;
    QLabel *m_noResults = nullptr;
    QWidget *m_table = nullptr;
    QWidget *m_header = nullptr;
    QListView *m_list = nullptr;
    WorkspaceListModel *m_model = nullptr;
};
