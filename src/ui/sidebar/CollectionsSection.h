#pragma once

#include "model/DatabaseDriver.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class ConnectionInstance;
class InlineRenameView;
class QMenu;
class QVBoxLayout;
class StyledButton;

// The first failure of a proposed table name, or none when it is acceptable.
std::optional<QString> validateTableName(const QString &name);
// The same for a MongoDB collection name.
std::optional<QString> validateCollectionName(const QString &name);

// A list of a connection's tables or collections, one row per item in the order given: a click
// opens the item, the menu opens it, copies its name, renames it in place (validated) or deletes
// it after a confirmation. It neither loads nor sorts the list; its host passes it.
class CollectionsSection : public QWidget {
    Q_OBJECT
public:
    explicit CollectionsSection(ConnectionInstance *instance, QWidget *parent = nullptr);

    void setCollections(const QList<CollectionWrapper> &collections);
    const QList<CollectionWrapper> &collections() const { return m_collections; }
    // "Collection" on document stores, "Table" elsewhere.
    QString itemTypeLabel() const;
    QString itemIcon(const CollectionWrapper &item) const;

    QList<StyledButton *> rowButtons() const;
    InlineRenameView *renameRow() const { return m_renameRow; }
    std::optional<QString> renamingCollection() const { return m_renamingCollection; }
    QMenu *makeContextMenu(const CollectionWrapper &item);
    void startRename(const CollectionWrapper &item);
    void confirmDelete(const CollectionWrapper &item);
    // Sounds when the new name is already listed.
    std::function<void()> onBeep;

private:
    void rebuild();
    void commitRename(const CollectionWrapper &item, const QString &newName);
    void cancelRename();
    QCoro::Task<> runRename(CollectionWrapper item, QString newName);
    QCoro::Task<> runDelete(CollectionWrapper item);
    bool isSelected(const CollectionWrapper &item) const;

    QPointer<ConnectionInstance> m_instance;
    QList<CollectionWrapper> m_collections;
    std::optional<QString> m_renamingCollection;
    QVBoxLayout *m_rows;
    InlineRenameView *m_renameRow = nullptr;
};
