#include "ui/home/WorkspaceItem.h"

#include "model/Connection.h"
#include "model/notebook/Notebook.h"
#include "platform/LocalizedSearch.h"
#include "platform/UserDefaults.h"

#include <QCollator>

#include <algorithm>

WorkspaceItem::WorkspaceItem(const QCollator &collator, const QString &title)
    : m_title(title), m_titleKey(collator.sortKey(title))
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
    WorkspaceItem item(collator, connection->name());
    item.m_id = QStringLiteral("c-") + connection->keychainId();
    item.m_subtitle = std::move(subtitle);
    item.m_createdAt = connection->createdAt();
    item.m_updatedAt = connection->updatedAt();
    item.m_lastOpenedAt = connection->lastOpenedAt();
    item.m_connection = std::move(connection);
    item.finish();
    return item;
}

WorkspaceItem WorkspaceItem::notebook(std::shared_ptr<Notebook> notebook, const QCollator &collator)
{
    WorkspaceItem item(collator, notebook->title());
    item.m_id = QStringLiteral("n-") + notebook->id().toString(QUuid::WithoutBraces).toUpper();
    if (!notebook->descriptionText().isEmpty())
        item.m_subtitle = notebook->descriptionText();
    item.m_createdAt = notebook->createdAt();
    item.m_updatedAt = notebook->updatedAt();
    item.m_lastOpenedAt = notebook->updatedAt();
    item.m_notebook = std::move(notebook);
    item.finish();
    return item;
}

void WorkspaceItem::finish()
{
    m_haystack = LocalizedSearch::fold(QStringList{m_title, m_subtitle.value_or(QString()), kindText(), typeWord()}
                                           .join(QLatin1Char(' ')));
}

std::optional<QString> WorkspaceItem::connectionSubtitle(const Connection &connection, const KeychainHelper &keychain)
{
    if (connection.databaseType() == DatabaseType::convex && connection.hostname())
        return QStringLiteral("ID: ") + *connection.hostname();
    return connection.displayString(keychain);
}

QString WorkspaceItem::kindText() const
{
    return m_connection ? displayName(m_connection->databaseType()) : QStringLiteral("Notebook");
}

QList<WorkspaceItem> workspaceItems(const QList<WorkspaceItem> &connections, const QList<WorkspaceItem> &notebooks)
{
    QList<WorkspaceItem> items = connections + notebooks;
    std::stable_sort(items.begin(), items.end(),
                     [](const WorkspaceItem &a, const WorkspaceItem &b) { return a.lastOpenedAt() > b.lastOpenedAt(); });
    return items;
}

QList<WorkspaceItem> recentItems(const QList<WorkspaceItem> &items)
{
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
    if (!defaults)
        return order;
    order.field = fromRawValue<WorkspaceSortField>(defaults->stringValue(fieldKey, QStringLiteral("dateCreated")))
                      .value_or(WorkspaceSortField::dateCreated);
    order.ascending = defaults->stringValue(directionKey, QStringLiteral("descending")) == QLatin1String("ascending");
    return order;
}

void WorkspaceSortOrder::select(UserDefaults &defaults, WorkspaceSortField field)
{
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
        return a.id() < b.id();
    }
    const auto dateOf = [&](const WorkspaceItem &item) {
        switch (order.field) {
        case WorkspaceSortField::lastViewed: return item.lastOpenedAt();
        case WorkspaceSortField::dateUpdated: return item.updatedAt();
        case WorkspaceSortField::name:
        case WorkspaceSortField::dateCreated: break;
        }
        return item.createdAt();
    };
    const QDateTime first = dateOf(a);
    const QDateTime second = dateOf(b);
    if (first != second)
        return order.ascending ? first < second : first > second;
    return byTitleThenId();
}

QList<WorkspaceItem> sortedItems(QList<WorkspaceItem> items, const WorkspaceSortOrder &order)
{
    std::sort(items.begin(), items.end(),
              [&order](const WorkspaceItem &a, const WorkspaceItem &b) { return itemPrecedes(a, b, order); });
    return items;
}
