/*
 * Shows the connected database and, when there are schemas, the selected schema as two dropdowns
 * in a row. A dropdown's text cannot be changed, so each change of databases, connection, schema
 * list or selection goes through rebuild, which replaces both. The menus are filled on click from
 * the state at that moment. Choices leave through the callbacks, and the two "New" entries open
 * popovers anchored to the dropdowns.
 */
#include "ui/sidebar/header/TraditionalDatabaseHeaderView.h"

#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"
#include "model/Connection.h"
#include "ui/sidebar/header/MinimalDropdown.h"
#include "ui/sidebar/SidebarPopover.h"
#include "ui/tableactions/CreateDatabaseForm.h"
#include "ui/tableactions/CreateSchemaForm.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>

TraditionalDatabaseHeaderView::TraditionalDatabaseHeaderView(ConnectionInstance *instance, QWidget *parent)
    : QWidget(parent), m_instance(instance)
{
    setObjectName(QStringLiteral("TraditionalDatabaseHeaderView"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Without an instance there is nothing to listen to, and rebuild leaves the row empty.
    if (instance) {
        connect(instance, &ConnectionInstance::databasesChanged, this, &TraditionalDatabaseHeaderView::rebuild);
        connect(instance->databaseService(), &DatabaseService::connectedDatabaseChanged, this,
                &TraditionalDatabaseHeaderView::rebuild);
    }
    rebuild();
}

void TraditionalDatabaseHeaderView::setAvailableSchemas(const QStringList &schemas)
{
    // Equal lists stop here, so the dropdowns are not replaced for nothing.
    if (m_availableSchemas == schemas)
        return;
    m_availableSchemas = schemas;
    rebuild();
}

void TraditionalDatabaseHeaderView::setSelectedSchema(const QString &schema)
{
    if (m_selectedSchema == schema)
        return;
    m_selectedSchema = schema;
    rebuild();
}

bool TraditionalDatabaseHeaderView::canCreateDatabase() const
{
    // The instance is held by a QPointer, so this also covers one destroyed after construction.
    if (!m_instance)
        return false;
    const DatabaseType type = m_instance->connection()->databaseType();
    return type == DatabaseType::supabase || type == DatabaseType::postgres || type == DatabaseType::mongodb
        || type == DatabaseType::mysql;
}

void TraditionalDatabaseHeaderView::rebuild()
{
    // Later: a menu action of the old dropdown may be what rebuilds the row.
    for (MinimalDropdown *old : {m_database, m_schema})
        if (old) {
            // deleteLater waits for the event loop; hiding takes the old dropdown out of the row
            // at once, so old and new never stand side by side.
            old->hide();
            old->deleteLater();
        }
    // Cleared before the early return, so the accessors cannot hand out a dropdown that is about
    // to be deleted.
    m_database = nullptr;
    m_schema = nullptr;
    if (!m_instance)
        return;
    const auto connected = m_instance->databaseService()->connectedDatabase();
    const bool withSchemas = !m_availableSchemas.isEmpty();
    if (connected) {
        // The chevron points right when the schema dropdown follows, as in a path, and down when
        // the database stands alone.
        m_database = new MinimalDropdown(connected->name,
                                         withSchemas ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"),
                                         [this](QMenu *menu) { fillDatabaseMenu(menu); }, this);
    } else {
        m_database = new MinimalDropdown(tr("Select database"), QStringLiteral("chevron.down"),
                                         [this](QMenu *menu) { fillDatabaseMenu(menu); }, this);
    }
    m_database->setObjectName(QStringLiteral("DatabaseDropdown"));
    m_layout->addWidget(m_database);
    if (withSchemas) {
        m_schema = new MinimalDropdown(m_selectedSchema, std::nullopt, [this](QMenu *menu) { fillSchemaMenu(menu); }, this);
        m_schema->setObjectName(QStringLiteral("SchemaDropdown"));
        m_layout->addWidget(m_schema);
    }
}

void TraditionalDatabaseHeaderView::fillDatabaseMenu(QMenu *menu)
{
    menu->setAccessibleName(tr("Databases"));
    if (!m_instance)
        return;
    const auto connected = m_instance->databaseService()->connectedDatabase();
    // The group makes the marks exclusive and, as a child of the menu, is freed with it. With no
    // database connected there is nothing to mark, so the entries stay plain.
    auto *group = connected ? new QActionGroup(menu) : nullptr;
    for (const DatabaseWrapper &database : m_instance->databases()) {
        QAction *action = menu->addAction(database.name);
        // The handlers run after the loop has ended, so they capture a copy of the name.
        const QString name = database.name;
        if (connected) {
            // A picker: the connected database carries the mark; choosing it again does nothing.
            action->setCheckable(true);
            action->setChecked(name == connected->name);
            group->addAction(action);
            connect(action, &QAction::triggered, this, [this, name] {
                // Read again at the time of the choice, since the connection may have changed
                // while the menu was open. The instance may be gone too, and then the choice is
                // passed on.
                const auto current = m_instance ? m_instance->databaseService()->connectedDatabase() : std::nullopt;
                if (current && current->name == name)
                    return;
                if (onDatabaseChange)
                    onDatabaseChange(name);
            });
        } else {
            connect(action, &QAction::triggered, this, [this, name] {
                if (onDatabaseChange)
                    onDatabaseChange(name);
            });
        }
    }
    if (canCreateDatabase()) {
        menu->addSeparator();
        connect(menu->addAction(tr("New Database...")), &QAction::triggered, this,
                &TraditionalDatabaseHeaderView::showCreateDatabasePopover);
    }
}

void TraditionalDatabaseHeaderView::fillSchemaMenu(QMenu *menu)
{
    menu->setAccessibleName(tr("Schemas"));
    auto *group = new QActionGroup(menu);
    for (const QString &schema : std::as_const(m_availableSchemas)) {
        QAction *action = menu->addAction(schema);
        action->setCheckable(true);
        action->setChecked(schema == m_selectedSchema);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, schema] {
            // The selection is stored before the callback runs, so selectedSchema() already gives
            // the new value there. The call also rebuilds the row, which the open menu survives
            // because it does not belong to the dropdown. Choosing the marked schema again
            // rebuilds nothing, but the callback still runs.
            setSelectedSchema(schema);
            if (onSchemaChange)
                onSchemaChange(schema);
        });
    }
    menu->addSeparator();
    connect(menu->addAction(tr("New Schema...")), &QAction::triggered, this,
            &TraditionalDatabaseHeaderView::showCreateSchemaPopover);
}

void TraditionalDatabaseHeaderView::showCreateDatabasePopover()
{
    // The popover needs a dropdown to hang from, and a second one is not opened while the first
    // still exists.
    if (!m_instance || !m_database || m_createDatabasePopover)
        return;
    auto *form = new CreateDatabaseForm(m_instance);
    auto *popover = new SidebarPopover(form, m_database, window());
    popover->setObjectName(QStringLiteral("CreateDatabasePopover"));
    // The form's callback may run when the popover is already gone; the weak pointer then turns it
    // into a no-op.
    QPointer<SidebarPopover> weak(popover);
    form->onDismiss = [weak] {
        if (weak)
            weak->close();
    };
    m_createDatabasePopover = popover;
    popover->showRelativeTo(SidebarPopover::Edge::below);
}

void TraditionalDatabaseHeaderView::showCreateSchemaPopover()
{
    // Same guard as for databases, but the schema dropdown exists only while the schema list is
    // not empty.
    if (!m_instance || !m_schema || m_createSchemaPopover)
        return;
    auto *form = new CreateSchemaForm(m_instance);
    auto *popover = new SidebarPopover(form, m_schema, window());
    popover->setObjectName(QStringLiteral("CreateSchemaPopover"));
    QPointer<SidebarPopover> weak(popover);
    form->onDismiss = [weak] {
        if (weak)
            weak->close();
    };
    // The callback is looked up when the schema has been created, so it may be set after the
    // popover opens.
    form->onCreated = [this](const QString &name) {
        if (onSchemaCreated)
            onSchemaCreated(name);
    };
    m_createSchemaPopover = popover;
    popover->showRelativeTo(SidebarPopover::Edge::below);
}
