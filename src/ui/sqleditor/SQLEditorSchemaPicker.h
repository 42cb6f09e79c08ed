#pragma once

#include "model/DatabaseDriver.h"
#include "model/SchemaTypes.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>

class ConnectionInstance;

// Where a query tab runs: the schema, or for engines without schemas the database, picked from
// what the connection offers. The first choice is the tab's schema, then the connection's, then
// "public". Free of widgets: the tab's toolbar shows it as a menu.
class SQLEditorSchemaPicker : public QObject {
    Q_OBJECT
public:
    // supportsSchemas tells, at each load and choice, whether the connection's engine has schemas.
    SQLEditorSchemaPicker(ConnectionInstance *instance, std::function<bool()> supportsSchemas,
                          QObject *parent = nullptr);

    // Asks the connection for its schemas (or takes its connected database) and picks one; a load
    // that a newer one has overtaken ends without a change.
    QCoro::Task<void> load();

    bool supportsSchemas() const { return m_supportsSchemas(); }
    QString selectedSchema() const { return m_selectedSchema; }
    // A choice made elsewhere (the tab's own schema); the menu follows at its next change.
    void setSelectedSchema(const QString &schema) { m_selectedSchema = schema; }
    QList<InformationSchema> availableSchemas() const { return m_availableSchemas; }
    QString selectedDatabase() const { return m_selectedDatabase; }
    QList<DatabaseWrapper> availableDatabases() const { return m_availableDatabases; }

    // The entries of the menu and the one picked, schemas or databases as the engine has.
    QStringList names() const;
    QString selected() const { return supportsSchemas() ? m_selectedSchema : m_selectedDatabase; }
    void select(const QString &name);

signals:
    // The options or the choice changed.
    void changed();

private:
    void applySchemas(const QList<InformationSchema> &schemas);
    void applySchemaLoadFailure();
    void applyConnectedDatabase();
    QString preferredSchema() const;

    ConnectionInstance *m_instance;
    std::function<bool()> m_supportsSchemas;
    QString m_selectedDatabase;
    QList<DatabaseWrapper> m_availableDatabases;
    QString m_selectedSchema;
    QList<InformationSchema> m_availableSchemas;
    quint64 m_loadAttempt = 0;
};
