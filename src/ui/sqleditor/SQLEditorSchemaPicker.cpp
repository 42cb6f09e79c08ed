// The query tab's schema (or database) picker: its options, its choice and its menu.
#include "ui/sqleditor/SQLEditorView.h"

#include "model/DatabaseTab.h"
#include "services/ConnectionInstance.h"
#include "services/DatabaseService.h"

#include <QMenu>
#include <QToolButton>

QCoro::Task<void> SQLEditorView::loadPickerOptions()
{
    QPointer<SQLEditorView> self(this);
    if (!supportsSchemas()) {
        applyConnectedDatabase();
        co_return;
    }
    QPointer<DatabaseService> service = m_instance ? m_instance->databaseService() : nullptr;
    std::optional<QList<InformationSchema>> schemas;
    try {
        if (service)
            schemas = co_await service->fetchSchemas();
    } catch (const std::exception &error) {
        qDebug("Schema list for the query editor failed: %s", error.what());
    }
    if (!self)
        co_return;
    if (schemas)
        self->applySchemas(*schemas);
    else
        self->applySchemaLoadFailure();
}

QString SQLEditorView::preferredSchema() const
{
    if (m_instance) {
        if (DatabaseTab *tab = m_instance->selectedTab(); tab && tab->databaseSchema())
            return *tab->databaseSchema();
        if (const std::optional<QString> current = m_instance->databaseService()->currentSchema())
            return *current;
    }
    return QStringLiteral("public");
}

void SQLEditorView::applySchemas(const QList<InformationSchema> &schemas)
{
    m_availableSchemas = schemas;
    m_selectedSchema.clear();
    if (!schemas.isEmpty()) {
        const QString preferred = preferredSchema();
        const auto named = [&schemas](const QString &name) -> std::optional<QString> {
            for (const InformationSchema &schema : schemas)
                if (schema.name == name)
                    return schema.name;
            return std::nullopt;
        };
        m_selectedSchema = named(preferred).value_or(named(QStringLiteral("public")).value_or(schemas.first().name));
    }
    rebuildPickerMenu();
    refreshChrome();
}

void SQLEditorView::applySchemaLoadFailure()
{
    m_availableSchemas.clear();
    m_selectedSchema = preferredSchema();
    rebuildPickerMenu();
    refreshChrome();
}

void SQLEditorView::applyConnectedDatabase()
{
    const std::optional<DatabaseWrapper> database =
        m_instance ? m_instance->databaseService()->connectedDatabase() : std::nullopt;
    m_availableDatabases = database ? QList<DatabaseWrapper>{*database} : QList<DatabaseWrapper>{};
    m_selectedDatabase = database ? database->name : QString();
    rebuildPickerMenu();
    refreshChrome();
}

void SQLEditorView::rebuildPickerMenu()
{
    QMenu *menu = m_picker->menu();
    menu->clear();
    const bool schemas = supportsSchemas();
    QStringList names;
    if (schemas)
        for (const InformationSchema &schema : m_availableSchemas)
            names.append(schema.name);
    else
        for (const DatabaseWrapper &database : m_availableDatabases)
            names.append(database.name);
    if (names.isEmpty()) {
        QAction *empty = menu->addAction(schemas ? tr("No schemas available") : tr("No databases available"));
        empty->setEnabled(false);
        return;
    }
    for (const QString &name : names) {
        QAction *action = menu->addAction(name);
        action->setCheckable(true);
        action->setChecked(name == (schemas ? m_selectedSchema : m_selectedDatabase));
        connect(action, &QAction::triggered, this, [this, name, schemas] {
            if (schemas)
                m_selectedSchema = name;
            else
                m_selectedDatabase = name;
            rebuildPickerMenu();
            refreshChrome();
        });
    }
}
