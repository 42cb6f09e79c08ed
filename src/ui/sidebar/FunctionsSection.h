#pragma once

#include "model/DatabaseDriver.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class ConnectionInstance;
class QMenu;
class QVBoxLayout;
class StyledButton;

// The collapsible "Functions" section of a connection's routines: a click loads a PostgreSQL
// routine's definition by its oid and opens it in an editor; the menu opens it, copies its name
// or deletes exactly that routine after a confirmation. Other drivers' items do nothing.
class FunctionsSection : public QWidget {
    Q_OBJECT
public:
    explicit FunctionsSection(ConnectionInstance *instance, QWidget *parent = nullptr);

    void setFunctions(const QList<CollectionWrapper> &functions);
    const QList<CollectionWrapper> &functions() const { return m_functions; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QAbstractButton *header() const { return m_header; }
    QList<StyledButton *> rowButtons() const;
    std::optional<QString> loadingOid() const { return m_loadingOid; }

    QMenu *makeContextMenu(const CollectionWrapper &item);
    void openFunction(const CollectionWrapper &item);
    void confirmDelete(const CollectionWrapper &item);
    // "Function" or "Procedure" from the item's kind, each word capitalised.
    static QString capitalizedType(const QString &type);

private:
    void rebuild();
    QCoro::Task<> runOpen(CollectionWrapper item);
    QCoro::Task<> runDelete(CollectionWrapper item);

    QPointer<ConnectionInstance> m_instance;
    QList<CollectionWrapper> m_functions;
    bool m_expanded = true;
    std::optional<QString> m_loadingOid;
    QAbstractButton *m_header;
    QWidget *m_rowsHost;
    QVBoxLayout *m_rows;
};
