/*
 * Gives a navigation entry its UUID, title, text id and identity. Equality and hash rest on the
 * variant's case and the UUID, so renaming a notebook leaves its entry equal to the old one.
 */
#include "model/SidebarItem.h"

#include "model/TextEquality.h"
#include "model/UuidText.h"

#include <QHashFunctions>

QUuid SidebarItem::uuid() const
{
    // Compiles only while each alternative of Storage has an id member.
    return std::visit([](const auto &item) { return item.id; }, m_storage);
}

QString SidebarItem::title() const
{
    const auto *notebook = std::get_if<NotebookItem>(&m_storage);
    return notebook ? notebook->title : QString();
}

QString SidebarItem::id() const
{
    const QString prefix = isConnection() ? QStringLiteral("connection-") : QStringLiteral("notebook-");
    return prefix + upperCaseUuidText(uuid());
}

bool operator==(const SidebarItem &a, const SidebarItem &b)
{
    return a.m_storage.index() == b.m_storage.index() && a.uuid() == b.uuid();
}

size_t qHash(const SidebarItem &item, size_t seed)
{
    return hashCombine(hashCombine(seed, item.isConnection() ? 0 : 1), qHash(item.uuid()));
}
