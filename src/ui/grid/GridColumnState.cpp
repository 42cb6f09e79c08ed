/*
 * Keeps widths and orders in two hashes for the grids that share this object. Orders are stored by
 * table key, widths under one flat key joined from table and column, so that reading a whole
 * table's widths means scanning the entries of all tables.
 */
#include "ui/grid/GridColumnState.h"

namespace {

QString widthKey(const QString &table, const QString &column)
{
    return table + QLatin1Char('.') + column;
}

} // namespace

std::optional<qreal> GridColumnState::width(const QString &table, const QString &column) const
{
    const auto found = m_widths.constFind(widthKey(table, column));
    if (found == m_widths.constEnd())
        return std::nullopt;
    return *found;
}

void GridColumnState::setWidth(const QString &table, const QString &column, qreal width)
{
    m_widths.insert(widthKey(table, column), width);
}

QHash<QString, qreal> GridColumnState::widths(const QString &table) const
{
    // The dot belongs to the prefix, so "global_users" does not pick up "global_users2.id";
    // "global_users.id" is returned as "id".
    const QString prefix = table + QLatin1Char('.');
    QHash<QString, qreal> result;
    for (auto it = m_widths.cbegin(); it != m_widths.cend(); ++it)
        if (it.key().startsWith(prefix))
            result.insert(it.key().mid(prefix.size()), it.value());
    return result;
}

std::optional<QStringList> GridColumnState::order(const QString &table) const
{
    const auto found = m_orders.constFind(table);
    if (found == m_orders.constEnd())
        return std::nullopt;
    return *found;
}

void GridColumnState::setOrder(const QString &table, const QStringList &order)
{
    m_orders.insert(table, order);
}
