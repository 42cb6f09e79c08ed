/*
 * Flattens a list of collections into rows, where each non-empty group contributes a header
 * followed by its sorted entries. setCollections() builds the rows and resets the model only if
 * they differ from the current ones; the other methods read that flat list by row number. Row
 * numbers therefore count headers too, and callers use isHeader() or entryAt() to tell the two
 * apart.
 */
#include "ui/sidebar/SidebarCollectionListModel.h"

#include "ui/kit/ViewStyle.h"

#include <QSize>

#include <algorithm>

SidebarCollectionListModel::SidebarCollectionListModel(QObject *parent) : QAbstractListModel(parent) { }

void SidebarCollectionListModel::setCollections(const QList<CollectionWrapper> &collections, const QString &tablesTitle)
{
    QList<CollectionWrapper> tables;
    QList<CollectionWrapper> views;
    QList<CollectionWrapper> functions;
    for (const CollectionWrapper &entry : collections) {
        // Only the exact kind names leave the table group, as the drivers report them.
        if (entry.type == QLatin1String("view"))
            views.append(entry);
        else if (entry.type == QLatin1String("function") || entry.type == QLatin1String("procedure"))
            functions.append(entry);
        else
            tables.append(entry);
    }
    QList<Row> rows;
    // Takes the entries by value, so sorting leaves the caller's list alone. An empty group adds
    // no header: two tables and one view give five rows, and no "Functions" title.
    const auto addGroup = [&rows](const QString &title, QList<CollectionWrapper> entries) {
        if (entries.isEmpty())
            return;
        std::stable_sort(entries.begin(), entries.end(), [](const CollectionWrapper &a, const CollectionWrapper &b) {
            const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
            // Names that differ only in case fall back to an exact comparison, so "Users" comes
            // before "users" in whatever order they arrived. Identical names, such as one table in
            // two schemas, keep their incoming order through the stable sort.
            return folded != 0 ? folded < 0 : a.name < b.name;
        });
        rows.append(Row{true, title, {}});
        for (const CollectionWrapper &entry : std::as_const(entries))
            rows.append(Row{false, entry.name, entry});
    };
    addGroup(tablesTitle, tables);
    addGroup(tr("Views"), views);
    addGroup(tr("Functions"), functions);

    const auto same = [](const Row &a, const Row &b) {
        return a.header == b.header && a.title == b.title && a.entry.type == b.entry.type
               && a.entry.schema == b.entry.schema && a.entry.oid == b.entry.oid;
    };
    // An unchanged list keeps the view's selection and scroll position.
    if (std::equal(rows.begin(), rows.end(), m_rows.begin(), m_rows.end(), same))
        return;
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void SidebarCollectionListModel::setColors(const QColor &label, const QColor &header)
{
    m_label = label;
    m_header = header;
    // An empty model has no valid first or last index to report, so the signal is skipped.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {Qt::ForegroundRole});
}

int SidebarCollectionListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list has children only under the invalid root index; rows themselves report none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SidebarCollectionListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return row.title;
    case Qt::FontRole:
        return row.header ? ViewStyle::font(11, QFont::Medium) : ViewStyle::font(13);
    case Qt::ForegroundRole: {
        const QColor color = row.header ? m_header : m_label;
        // Until setColors() supplies a valid colour, an empty value leaves the choice to the view.
        return color.isValid() ? QVariant(color) : QVariant();
    }
    case Qt::SizeHintRole:
        return row.header ? QSize(0, 24) : QSize(0, 26);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(row.header ? Qt::AlignLeft | Qt::AlignBottom : Qt::AlignLeft | Qt::AlignVCenter));
    case IsHeaderRole:
        return row.header;
    case NameRole:
        return row.header ? QVariant() : QVariant(row.entry.name);
    case TypeRole:
        return row.header ? QVariant() : QVariant(row.entry.type);
    case SchemaRole:
        return row.header || !row.entry.schema ? QVariant() : QVariant(*row.entry.schema);
    default:
        return {};
    }
}

Qt::ItemFlags SidebarCollectionListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || isHeader(index.row()))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

bool SidebarCollectionListModel::isHeader(int row) const
{
    return row >= 0 && row < m_rows.size() && m_rows.at(row).header;
}

std::optional<CollectionWrapper> SidebarCollectionListModel::entryAt(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).header)
        return std::nullopt;
    return m_rows.at(row).entry;
}

int SidebarCollectionListModel::rowOf(const QString &name) const
{
    // Headers are skipped, so a table named "Views" is not mistaken for the group title. If a
    // table and a view share a name, the table wins because its group comes first.
    for (qsizetype row = 0; row < m_rows.size(); ++row)
        if (!m_rows.at(row).header && m_rows.at(row).entry.name == name)
            return int(row);
    return -1;
}
