/*
 * Declares the header row, which its owner feeds with schemas and a selection and listens to
 * through three callbacks.
 */
#pragma once

#include "ui/sidebar/SidebarPopover.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class ConnectionInstance;
class MinimalDropdown;
class QHBoxLayout;
class QMenu;


// The database dropdown and, when the connection offers schemas, the schema dropdown after it.
// Every choice goes out through a callback; the header does the work.
class TraditionalDatabaseHeaderView : public QWidget {
    Q_OBJECT
public:
    TraditionalDatabaseHeaderView(ConnectionInstance *instance, QWidget *parent = nullptr);

    void setAvailableSchemas(const QStringList &schemas);
    void setSelectedSchema(const QString &schema);
    QString selectedSchema() const { return m_selectedSchema; }

    // The callbacks may be left empty; each is tested before it is called.
    std::function<void(const QString &)> onSchemaChange;
    std::function<void(const QString &)> onDatabaseChange;
    std::function<void(const QString &)> onSchemaCreated;

    // Supabase, PostgreSQL, MongoDB and MySQL.
    bool canCreateDatabase() const;
    // Both accessors may return null, and rebuild replaces the dropdowns, so a caller must not
    // keep the pointer across a change of state.
    MinimalDropdown *databaseDropdown() const { return m_database; }
    MinimalDropdown *schemaDropdown() const { return m_schema; }
    void showCreateDatabasePopover();
    void showCreateSchemaPopover();
    SidebarPopover *createDatabasePopover() const { return m_createDatabasePopover; }
    SidebarPopover *createSchemaPopover() const { return m_createSchemaPopover; }

private:
    void rebuild();
    void fillDatabaseMenu(QMenu *menu);
    void fillSchemaMenu(QMenu *menu);

    // Does not own the instance and turns null when it is destroyed.
    QPointer<ConnectionInstance> m_instance;
    QHBoxLayout *m_layout;
    QStringList m_availableSchemas;
    QString m_selectedSchema;
    MinimalDropdown *m_database = nullptr;
    MinimalDropdown *m_schema = nullptr;
    // These turn null when the popover is destroyed, which is what allows the next one to open.
    QPointer<SidebarPopover> m_createDatabasePopover;
    QPointer<SidebarPopover> m_createSchemaPopover;
};
