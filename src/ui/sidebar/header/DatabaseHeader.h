#pragma once

#include "services/ConnectionInstance.h"
#include "ui/sidebar/SidebarCollectionLoadCoordinator.h"

#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class NotificationCenter;
class ConvexHeaderView;

class IconButton;
class SidebarViewModel;
class TraditionalDatabaseHeaderView;

// The database row of the sidebar: which database and schema (Convex: component) the sidebar
// shows, switching them, refreshing the sidebar or stopping a refresh, the schema visualizer,
// and the switch-database menu of Ctrl+K. Every load and switch goes through the connection.
class DatabaseHeader : public QWidget {
    Q_OBJECT
public:
    DatabaseHeader(ConnectionInstance *instance, SidebarViewModel *viewModel,
                   SidebarCollectionLoadCoordinator *collectionLoader, NotificationCenter &notifications,
                   QWidget *parent = nullptr);
    ~DatabaseHeader() override;

    void setSidebarHovered(bool hovered);

    QStringList availableSchemas() const { return m_availableSchemas; }
    QString selectedSchema() const { return m_selectedSchema; }
    // The error the alert shows; none while no alert is open.
    std::optional<QString> refreshError() const { return m_refreshError; }
    QMessageBox *refreshErrorAlert() const { return m_alert; }

    IconButton *refreshButton() const { return m_refresh; }
    IconButton *schemaVisualizerButton() const { return m_visualizer; }
    TraditionalDatabaseHeaderView *databasePickers() const { return m_pickers; }
    ConvexHeaderView *componentPicker() const { return m_convex; }

    // Loads the schema list when the connection is ready, or clears it.
    void startSchemaLoad();
    QCoro::Task<void> loadSchemas();
    // Refresh Tables, or Stop Refresh while a load runs.
    void refresh();
    // Switches to the database by name: in place while none is connected, otherwise through the
    // window of an instance on that database.
    void switchDatabase(const QString &name);
    // The "Switch Database" menu as the shortcut shows it; the caller owns it.
    QMenu *makeSwitchDatabaseMenu();
    void showSwitchDatabaseMenu();
    // The menu the shortcut opened last, while it shows.
    QMenu *shortcutMenu() const { return m_shortcutMenu; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    NotificationCenter &m_notifications;
    QCoro::Task<QStringList> fetchSchemaNames();
    static QCoro::Task<void> runSchemaLoad(QPointer<DatabaseHeader> self);
    static QCoro::Task<void> reloadCollections(QPointer<DatabaseHeader> self, std::optional<QString> schema,
                                               SidebarCollectionLoadCoordinator::Cancelled cancelled);
    static QCoro::Task<void> refreshSidebar(QPointer<DatabaseHeader> self,
                                            SidebarCollectionLoadCoordinator::Cancelled cancelled);
    static QCoro::Task<void> switchInPlace(QPointer<DatabaseHeader> self, DatabaseWrapper database);
    void schemaChosen(const QString &name);
    void schemaCreated(const QString &name);
    void readinessChanged();
    void currentSchemaChanged();
    void showError(const QString &title, const QString &message);
    void syncPickers();
    void syncRefreshButton();
    void answerShortcut(const QVariantMap &userInfo);

    QPointer<ConnectionInstance> m_instance;
    QPointer<SidebarCollectionLoadCoordinator> m_collectionLoader;
    QStringList m_availableSchemas;
    QString m_selectedSchema;
    std::optional<QString> m_refreshError;
    QPointer<QMessageBox> m_alert;
    QPointer<QMenu> m_shortcutMenu;
    bool m_sidebarHovered = false;
    bool m_appeared = false;
    ConnectionReadiness m_readiness;
    std::optional<QString> m_currentSchema;
    TraditionalDatabaseHeaderView *m_pickers = nullptr;
    ConvexHeaderView *m_convex = nullptr;
    IconButton *m_refresh;
    IconButton *m_visualizer;
};
