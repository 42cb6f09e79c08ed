/*
 * Turns connections and notebooks into uniform, immutable list entries, then merges, filters and
 * sorts them. Making an entry copies the texts and dates out of the record and derives the search
 * text and sort keys once; copies of the entry share that data, so later passes only compare ready
 * keys. A list normally flows through filteredItems() and then sortedItems(), under an order kept
 * in the user defaults. Collation keys are comparable only when made by equally configured
 * collators, so entries that meet in one list need the same one.
 */
#include "ui/home/WorkspaceItem.h"

#include "model/Connection.h"
#include "model/notebook/Notebook.h"
#include "platform/LocalizedSearch.h"
#include "platform/UserDefaults.h"

#include <QCollator>

#include <algorithm>
#include <limits>

// The key is made here because a QCollatorSortKey cannot be default-constructed and filled in
// later.
WorkspaceItem::Data::Data(const QCollator &collator, const QString &title)
    : title(title), titleKey(collator.sortKey(title))
{
}

QCollator WorkspaceItem::titleCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

WorkspaceItem WorkspaceItem::connection(std::shared_ptr<Connection> connection, std::optional<QString> subtitle,
                                        const QCollator &collator)
{
    // Everything is read through the pointer before it is moved into the data below; after that
    // move the parameter is null.
    auto data = std::make_shared<Data>(collator, connection->name());
    data->id = QStringLiteral("c-") + connection->keychainId();
    data->subtitle = std::move(subtitle);
    data->createdAt = connection->createdAt();
    data->updatedAt = connection->updatedAt();
    data->lastOpenedAt = connection->lastOpenedAt();
    data->connection = std::move(connection);
    // Comes after the record is stored, because finish() tells a connection from a notebook by
    // whether that pointer is set.
    data->finish();
    return WorkspaceItem(std::move(data));
}

WorkspaceItem WorkspaceItem::notebook(std::shared_ptr<Notebook> notebook, const QCollator &collator)
{
    auto data = std::make_shared<Data>(collator, notebook->title());
    data->id = QStringLiteral("n-") + notebook->id().toString(QUuid::WithoutBraces).toUpper();
    // An empty description leaves the subtitle unset rather than set to an empty text.
    if (!notebook->descriptionText().isEmpty())
        data->subtitle = notebook->descriptionText();
    data->createdAt = notebook->createdAt();
    data->updatedAt = notebook->updatedAt();
    data->lastOpenedAt = notebook->updatedAt();
    data->notebook = std::move(notebook);
    data->finish();
    return WorkspaceItem(std::move(data));
}

namespace {

// QDateTime orders an invalid date before every valid one.
qint64 instantKey(const QDateTime &date)
{
    // The smallest number stands for "no date", so undated items come first in ascending order and
    // last in descending order.
    return date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

QString kindTextOf(const Connection *connection)
{
    return connection ? displayName(connection->databaseType()) : QStringLiteral("Notebook");
}

QString typeWordOf(const Connection *connection)
{
    return connection ? QStringLiteral("connection") : QStringLiteral("notebook");
}

} // namespace

void WorkspaceItem::Data::finish()
{
    createdKey = instantKey(createdAt);
    updatedKey = instantKey(updatedAt);
    lastOpenedKey = instantKey(lastOpenedAt);
    // The kind and type words are searchable too: "notebook" finds all notebooks, and "postgresql"
    // finds such connections whatever their title.
    const QStringList parts{title, subtitle.value_or(QString()), kindTextOf(connection.get()),
                            typeWordOf(connection.get())};
    // Must be the same folding that filteredItems() applies to the query, or the two would not
    // match.
    haystack = LocalizedSearch::fold(parts.join(QLatin1Char(' ')));
}

std::optional<QString> WorkspaceItem::connectionSubtitle(const Connection &connection, const KeychainHelper &keychain)
{
    // A Convex connection without a hostname falls through to the general display text.
    if (connection.databaseType() == DatabaseType::convex && connection.hostname())
        return QStringLiteral("ID: ") + *connection.hostname();
    return connection.displayString(keychain);
}

QString WorkspaceItem::typeWord() const
{
    return typeWordOf(d->connection.get());
}

QString WorkspaceItem::kindText() const
{
    return kindTextOf(d->connection.get());
}

QList<WorkspaceItem> workspaceItems(const QList<WorkspaceItem> &connections, const QList<WorkspaceItem> &notebooks)
{
    QList<WorkspaceItem> items = connections + notebooks;
    // Stable, so at equal instants connections stay ahead of notebooks and each list keeps its
    // incoming order.
    std::stable_sort(items.begin(), items.end(),
                     [](const WorkspaceItem &a, const WorkspaceItem &b) { return a.lastOpenedAtKey() > b.lastOpenedAtKey(); });
    return items;
}

QList<WorkspaceItem> recentItems(const QList<WorkspaceItem> &items)
{
    // Takes the front of the list as it stands, so the items must already be in order of activity;
    // a shorter list is returned whole.
    return items.mid(0, recentItemLimit);
}

QString menuTitle(WorkspaceSortField field)
{
    switch (field) {
    case WorkspaceSortField::name: return QStringLiteral("Name");
    case WorkspaceSortField::lastViewed: return QStringLiteral("Last Viewed");
    case WorkspaceSortField::dateCreated: return QStringLiteral("Date Created");
    case WorkspaceSortField::dateUpdated: return QStringLiteral("Date Updated");
    }
    return {};
}

WorkspaceSortOrder WorkspaceSortOrder::stored(const UserDefaults *defaults)
{
    WorkspaceSortOrder order;
    // Without defaults the order is the struct's own: creation date, descending.
    if (!defaults)
        return order;
    order.field = fromRawValue<WorkspaceSortField>(defaults->stringValue(fieldKey, QStringLiteral("dateCreated")))
                      .value_or(WorkspaceSortField::dateCreated);
    order.ascending = defaults->stringValue(directionKey, QStringLiteral("descending")) == QLatin1String("ascending");
    return order;
}

void WorkspaceSortOrder::select(UserDefaults &defaults, WorkspaceSortField field)
{
    // With nothing stored the current field reads as dateCreated, descending. Choosing dateCreated
    // then writes just "ascending"; choosing name instead writes "name" and "descending", so
    // titles start from Z to A.
    const WorkspaceSortOrder current = stored(&defaults);
    if (current.field == field) {
        defaults.set(directionKey, current.ascending ? QStringLiteral("descending") : QStringLiteral("ascending"));
        return;
    }
    defaults.set(fieldKey, rawValue(field));
    defaults.set(directionKey, QStringLiteral("descending"));
}

QList<WorkspaceItem> filteredItems(const QList<WorkspaceItem> &items, const QString &searchText)
{
    const QString query = searchText.trimmed();
    // Also catches a search of spaces only, which would otherwise filter by an empty text.
    if (query.isEmpty())
        return items;
    const QString folded = LocalizedSearch::fold(query);
    QList<WorkspaceItem> kept;
    for (const WorkspaceItem &item : items) {
        if (LocalizedSearch::foldedContains(item.foldedHaystack(), folded))
            kept.append(item);
    }
    return kept;
}

bool itemPrecedes(const WorkspaceItem &a, const WorkspaceItem &b, const WorkspaceSortOrder &order)
{
    // Used when two dates are equal, and it ignores the direction: titles run A to Z even in a
    // descending list. The id settles titles that collate as equal, such as "Shop" and "shop".
    const auto byTitleThenId = [&] {
        const int titles = a.titleSortKey().compare(b.titleSortKey());
        if (titles != 0)
            return titles < 0;
        return a.id() < b.id();
    };
    if (order.field == WorkspaceSortField::name) {
        const int titles = a.titleSortKey().compare(b.titleSortKey());
        if (titles != 0)
            return order.ascending ? titles < 0 : titles > 0;
        // The id comparison is not reversed for a descending order, so items with equal titles
        // keep their places when the direction flips.
        return a.id() < b.id();
    }
    const auto dateOf = [&](const WorkspaceItem &item) {
        switch (order.field) {
        case WorkspaceSortField::lastViewed: return item.lastOpenedAtKey();
        case WorkspaceSortField::dateUpdated: return item.updatedAtKey();
        // The name field has returned above; it is listed so that the switch covers each field,
        // and creation date is what remains.
        case WorkspaceSortField::name:
        case WorkspaceSortField::dateCreated: break;
        }
        return item.createdAtKey();
    };
    const qint64 first = dateOf(a);
    const qint64 second = dateOf(b);
    if (first != second)
        return order.ascending ? first < second : first > second;
    // An item compared with itself must give false here, which the strict "<" on ids ensures;
    // std::sort relies on it.
    return byTitleThenId();
}

QList<WorkspaceItem> sortedItems(QList<WorkspaceItem> items, const WorkspaceSortOrder &order)
{
    // std::sort is not stable, so it is the id at the end of itemPrecedes() that gives equal dates
    // and titles a repeatable order.
    std::sort(items.begin(), items.end(),
              [&order](const WorkspaceItem &a, const WorkspaceItem &b) { return itemPrecedes(a, b, order); });
    return items;
}
