#pragma once

#include "model/DatabaseType.h"
#include "platform/RawValueEnum.h"

#include <QCollator>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class Connection;
class KeychainHelper;
class Notebook;
class UserDefaults;

// One entry of the home workspace: a saved connection or a notebook, with the texts and dates the
// home lists show. The texts are read once when the item is made (the lists are rebuilt whenever
// the store changes), so filtering, sorting and painting never touch the keyring.
class WorkspaceItem {
public:
    // subtitle: the connection's second line (see connectionSubtitle).
    static WorkspaceItem connection(std::shared_ptr<Connection> connection, std::optional<QString> subtitle,
                                    const QCollator &collator);
    static WorkspaceItem notebook(std::shared_ptr<Notebook> notebook, const QCollator &collator);

    // Names as a file browser sorts them: numbers by value, case set aside, in the user's
    // language (English where the locale is the plain "C" one, which compares code points).
    static QCollator titleCollator();

    // "ID: " and the host of a Convex deployment, else the masked address; reads the keyring.
    static std::optional<QString> connectionSubtitle(const Connection &connection, const KeychainHelper &keychain);

    bool isConnection() const { return d->connection != nullptr; }
    const std::shared_ptr<Connection> &connectionRecord() const { return d->connection; }
    const std::shared_ptr<Notebook> &notebookRecord() const { return d->notebook; }

    // "c-" and the keychain id, or "n-" and the notebook's id in upper case.
    QString id() const { return d->id; }
    QString title() const { return d->title; }
    std::optional<QString> subtitle() const { return d->subtitle; }
    QDateTime createdAt() const { return d->createdAt; }
    QDateTime updatedAt() const { return d->updatedAt; }
    // A connection's open date; a notebook's last change stands for it.
    QDateTime lastOpenedAt() const { return d->lastOpenedAt; }
    // "PostgreSQL" ... or "Notebook"; and "connection" or "notebook".
    QString kindText() const;
    QString typeWord() const;
    // Title, subtitle, kind text and type word, folded for the search.
    const QString &foldedHaystack() const { return d->haystack; }
    const QCollatorSortKey &titleSortKey() const { return d->titleKey; }
    // The dates as instants for sorting; an absent date comes before every other.
    qint64 createdAtKey() const { return d->createdKey; }
    qint64 updatedAtKey() const { return d->updatedKey; }
    qint64 lastOpenedAtKey() const { return d->lastOpenedKey; }

private:
    // Shared by the copies: the lists copy items on every rebuild, filter and sort.
    struct Data {
        Data(const QCollator &collator, const QString &title);
        void finish();

        std::shared_ptr<Connection> connection;
        std::shared_ptr<Notebook> notebook;
        QString id;
        QString title;
        std::optional<QString> subtitle;
        QDateTime createdAt;
        QDateTime updatedAt;
        QDateTime lastOpenedAt;
        QString haystack;
        QCollatorSortKey titleKey;
        qint64 createdKey = 0;
        qint64 updatedKey = 0;
        qint64 lastOpenedKey = 0;
    };
    explicit WorkspaceItem(std::shared_ptr<const Data> data) : d(std::move(data)) { }

    std::shared_ptr<const Data> d;
};

// Every connection, then every notebook, each list newest first, stably sorted by activity date.
QList<WorkspaceItem> workspaceItems(const QList<WorkspaceItem> &connections, const QList<WorkspaceItem> &notebooks);
// The first eight items.
QList<WorkspaceItem> recentItems(const QList<WorkspaceItem> &items);
inline constexpr int recentItemLimit = 8;

enum class WorkspaceSortField { name, lastViewed, dateCreated, dateUpdated };

template <>
struct EnumRawValues<WorkspaceSortField> {
    static constexpr std::array table{
        std::pair{WorkspaceSortField::name, std::string_view{"name"}},
        std::pair{WorkspaceSortField::lastViewed, std::string_view{"lastViewed"}},
        std::pair{WorkspaceSortField::dateCreated, std::string_view{"dateCreated"}},
        std::pair{WorkspaceSortField::dateUpdated, std::string_view{"dateUpdated"}},
    };
};

// "Name", "Last Viewed", "Date Created", "Date Updated".
QString menuTitle(WorkspaceSortField field);

// The workspace list's stored order, read afresh at every use; a text that is no field reads as
// "dateCreated", a direction other than "ascending" as descending.
struct WorkspaceSortOrder {
    static inline const QString fieldKey = QStringLiteral("homeWorkspaceSortField");
    static inline const QString directionKey = QStringLiteral("homeWorkspaceSortDirection");

    WorkspaceSortField field = WorkspaceSortField::dateCreated;
    bool ascending = false;

    static WorkspaceSortOrder stored(const UserDefaults *defaults);
    // The menu's choice: the current field flips the direction; another starts descending.
    static void select(UserDefaults &defaults, WorkspaceSortField field);
};

// The items whose haystack contains the trimmed search text (all of them when it is blank), in order.
QList<WorkspaceItem> filteredItems(const QList<WorkspaceItem> &items, const QString &searchText);
// a before b under the order: ties go by title A to Z, then by id.
bool itemPrecedes(const WorkspaceItem &a, const WorkspaceItem &b, const WorkspaceSortOrder &order);
QList<WorkspaceItem> sortedItems(QList<WorkspaceItem> items, const WorkspaceSortOrder &order);
