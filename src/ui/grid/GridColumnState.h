#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// The column widths and orders the grids remember while the application runs, by the grid's
// table key: grids of the same table share them. One per interface environment.
class GridColumnState {
public:
    std::optional<qreal> width(const QString &table, const QString &column) const;
    void setWidth(const QString &table, const QString &column, qreal width);
    // The remembered widths of the table's columns, by column name.
    QHash<QString, qreal> widths(const QString &table) const;

    // None when the table's columns were never moved.
    std::optional<QStringList> order(const QString &table) const;
    void setOrder(const QString &table, const QStringList &order);

private:
    // "<table>.<column>"
    QHash<QString, qreal> m_widths;
    QHash<QString, QStringList> m_orders;
};
