#pragma once

#include "model/DatabaseDriver.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <array>
#include <functional>

class NotificationCenter;
class ConnectionInstance;
class DatabaseService;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class IconButton;

// The rows of the selector: one database each, with its icon, size and table count.
class DatabaseSelectorListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setDatabases(QList<DatabaseWrapper> databases);
    const DatabaseWrapper &database(int row) const { return m_databases.at(row); }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_databases.size()); }
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<DatabaseWrapper> m_databases;
};

class DatabaseSelectorRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The sheet that asks for a database of a server connection: the server's databases with size and
// table count, filtered as the user types, a new database in a popover, and Cancel. It only calls
// its callbacks; the presenter closes it. Loads carry an attempt id, so an older result is dropped.
class DatabaseSelectorModal : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 450;
    static constexpr int height = 560;
    enum class State { loading, empty, failed, list };

    using Fetch = std::function<QCoro::Task<QList<DatabaseWrapper>>()>;

    // The instance is what the create-database form works on; it may be null (no form then).
    DatabaseSelectorModal(DatabaseService *databaseService, DatabaseType databaseType, ConnectionInstance *instance,
                          NotificationCenter &notifications, QWidget *parent = nullptr);

    std::function<void(const DatabaseWrapper &)> onSelection;
    std::function<void()> onCreateNew;
    std::function<void()> onCancel;
    // Where the list comes from; the service's databases with metadata unless replaced before the sheet shows.
    Fetch fetchDatabases;

    State state() const;
    bool isLoading() const { return m_isLoading; }
    QList<DatabaseWrapper> databases() const { return m_databases; }
    QList<DatabaseWrapper> filteredDatabases() const;
    QString loadError() const { return m_loadError; }
    QLineEdit *searchField() const { return m_searchField; }
    IconButton *clearButton() const { return m_clearButton; }
    QListView *list() const { return m_list; }
    QLabel *noResultsLabel() const { return m_noResults; }
    QPushButton *addDatabaseButton() const { return m_addDatabase; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *cancelButton() const { return m_cancel; }
    QLabel *errorLabel() const { return m_errorLabel; }
    QWidget *createDatabasePopover() const { return m_popover; }
    bool offersCreateDatabase() const;

    void loadDatabases();
    void showCreateDatabasePopover();
    // The icon's two colours, top to bottom, for a database name.
    static std::array<QColor, 2> iconGradient(const QString &name, bool dark);
    static int iconPaletteIndex(const QString &name);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    NotificationCenter &m_notifications;
    static QCoro::Task<> runLoad(QPointer<DatabaseSelectorModal> self, quint64 attempt);
    void applyState();
    void applyFilter();
    void applyColors();
    void choose(int row);

    QPointer<DatabaseService> m_databaseService;
    DatabaseType m_databaseType;
    QPointer<ConnectionInstance> m_instance;
    QList<DatabaseWrapper> m_databases;
    bool m_isLoading = true;
    bool m_hasLoaded = false;
    QString m_loadError;
    quint64 m_loadAttempt = 0;
    bool m_hasAppeared = false;

    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QWidget *m_searchIsland = nullptr;
    QLabel *m_searchIcon = nullptr;
    QLineEdit *m_searchField = nullptr;
    IconButton *m_clearButton = nullptr;
    QWidget *m_section = nullptr;
    QStackedWidget *m_pages = nullptr;
    QWidget *m_loadingPage = nullptr;
    QWidget *m_emptyPage = nullptr;
    QWidget *m_failedPage = nullptr;
    QWidget *m_listPage = nullptr;
    QLabel *m_emptyIcon = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyHint = nullptr;
    QLabel *m_failedText = nullptr;
    QPushButton *m_retry = nullptr;
    QLabel *m_errorLabel = nullptr;
    QListView *m_list = nullptr;
    DatabaseSelectorListModel *m_model = nullptr;
    QLabel *m_noResults = nullptr;
    QPushButton *m_addDatabase = nullptr;
    QPushButton *m_cancel = nullptr;
    QPointer<QWidget> m_popover;
};
