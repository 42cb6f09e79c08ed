/*
 * Compares a freshly delivered result with the previous one and names the fields that differ in
 * each row. Both detect methods run the same way: hashRows reduces the new result to one number, a
 * match with m_lastHash ends the work, and otherwise rows are paired through rowKey and compared
 * field by field. m_lastHash is the only state kept between calls and is replaced whenever a
 * result is accepted, so results must be passed in the order they arrive.
 */
#include "services/tabledata/TableChangeDetector.h"

#include <algorithm>

namespace {

// The store columns of a result ordered by name.
QList<qsizetype> columnsByName(const QueryResult &rows)
{
    QList<qsizetype> order;
    for (qsizetype c = 0; c < rows.storedColumnCount(); ++c)
        order.append(c);
    // Sorting makes the hash independent of the order in which columns are stored: columns (b, a)
    // and (a, b) with the same cells give the same number.
    std::sort(order.begin(), order.end(),
              [&](qsizetype a, qsizetype b) { return rows.storedColumnName(a) < rows.storedColumnName(b); });
    return order;
}

// The fields a row has: name -> its value (none when present without a value).
QHash<QString, std::optional<DatabaseValue>> fieldsOf(const QueryResult &rows, qint64 row)
{
    // A missing cell leaves no entry, while a cell without a value leaves an entry holding none.
    // changedNames can therefore tell a field that vanished from one that became null.
    QHash<QString, std::optional<DatabaseValue>> fields;
    for (qsizetype c = 0; c < rows.storedColumnCount(); ++c)
        if (const std::optional<QueryRowInfo> cell = rows.cell(row, c))
            fields.insert(rows.storedColumnName(c), cell->value());
    return fields;
}

QSet<QString> fieldNames(const QueryResult &rows, qint64 row)
{
    QSet<QString> names;
    for (qsizetype c = 0; c < rows.storedColumnCount(); ++c)
        if (rows.cell(row, c))
            names.insert(rows.storedColumnName(c));
    return names;
}

QSet<QString> changedNames(const QHash<QString, std::optional<DatabaseValue>> &before,
                           const QHash<QString, std::optional<DatabaseValue>> &after)
{
    QSet<QString> changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto old = before.constFind(it.key());
        // The end test must come first, because old has no value to read when the field is new.
        // With before {a:1, b:2} and after {b:3, c:4}, this loop finds b and c, and the next one
        // adds a.
        if (old == before.cend() || old.value() != it.value())
            changed.insert(it.key());
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!after.contains(it.key()))
            changed.insert(it.key());
    return changed;
}

QHash<QString, qint64> positionsByKey(const QueryResult &rows)
{
    QHash<QString, qint64> positions;
    // insert replaces an existing entry, so when two rows share a key the later position is the
    // one compared.
    for (qint64 row = 0; row < rows.rowCount(); ++row)
        positions.insert(TableChangeDetector::rowKey(rows, row), row);
    return positions;
}

} // namespace

qint64 TableChangeDetector::hashRows(qint64 totalCount, const QueryResult &rows)
{
    size_t hash = qHash(totalCount);
    const QList<qsizetype> order = columnsByName(rows);
    static const QString nullText = QStringLiteral("null");
    for (qint64 row = 0; row < rows.rowCount(); ++row) {
        // The position goes into the hash even for a row without cells. Rows that only swap places
        // thus change the hash, though rows keyed by "_id" may then report no changed field.
        hash = qHash(row, hash);
        for (qsizetype c : order) {
            const std::optional<QueryRowInfo> cell = rows.cell(row, c);
            if (!cell)
                continue;
            hash = qHash(rows.storedColumnName(c), hash);
            // Each step feeds the previous hash in as the seed, so the order of cells counts. A
            // present cell without a value still adds its name and a marker, unlike a missing
            // cell.
            hash = cell->value() ? cell->value()->hash(hash) : qHash(nullText, hash);
        }
    }
    return qint64(hash);
}

QString TableChangeDetector::rowKey(const QueryResult &rows, qint64 position)
{
    const std::optional<QueryRowInfo> cell = rows.cell(position, QStringLiteral("_id"));
    if (cell && cell->value()) {
        const DatabaseValue &id = *cell->value();
        switch (id.kind()) {
        case DatabaseValue::Kind::Int:
        case DatabaseValue::Kind::Int64:
            return id.description();
        case DatabaseValue::Kind::String:
        case DatabaseValue::Kind::DecimalString:
        case DatabaseValue::Kind::ObjectID:
            return id.text();
        case DatabaseValue::Kind::Uuid:
            return DatabaseValue::uuidText(id.toUuid());
        default:
            break;
        }
    }
    // The fallback depends on the place alone: the row at position 3 becomes "index_3" and is
    // compared with whatever row stood there before.
    return QStringLiteral("index_") + QString::number(position);
}

TableChangeDetector::Changes TableChangeDetector::detectChanges(const std::optional<QueryResult> &previous,
                                                                qint64 totalCount, const QueryResult &rows)
{
    const qint64 hash = hashRows(totalCount, rows);
    Changes changes;
    if (!previous) {
        m_lastHash = hash;
        for (qint64 row = 0; row < rows.rowCount(); ++row)
            changes.changedFields.insert(int(row), fieldNames(rows, row));
        return changes;
    }
    // An empty m_lastHash equals no number, so the comparison goes ahead when no hash has been
    // recorded.
    if (m_lastHash == hash) {
        changes.shouldApply = false;
        return changes;
    }
    const QHash<QString, qint64> before = positionsByKey(*previous);
    for (qint64 row = 0; row < rows.rowCount(); ++row) {
        const auto found = before.constFind(rowKey(rows, row));
        // A row whose key the previous result lacks counts as changed in all the fields it has.
        const QSet<QString> changed = found == before.cend()
            ? fieldNames(rows, row)
            : changedNames(fieldsOf(*previous, found.value()), fieldsOf(rows, row));
        if (!changed.isEmpty())
            changes.changedFields.insert(int(row), changed);
    }
    m_lastHash = hash;
    return changes;
}

TableChangeDetector::Changes TableChangeDetector::detectChangesAcrossRowCounts(const std::optional<QueryResult> &previous,
                                                                               qint64 totalCount, const QueryResult &rows)
{
    const qint64 hash = hashRows(totalCount, rows);
    Changes changes;
    if (!previous) {
        m_lastHash = hash;
        return changes;
    }
    if (m_lastHash == hash) {
        changes.shouldApply = false;
        return changes;
    }
    const QHash<QString, qint64> before = positionsByKey(*previous);
    const QHash<QString, qint64> after = positionsByKey(rows);
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        const auto found = before.constFind(it.key());
        // A row that is new to the result gets no entry here, and one that left it is not reported
        // either.
        if (found == before.cend())
            continue;
        const QSet<QString> changed = changedNames(fieldsOf(*previous, found.value()), fieldsOf(rows, it.value()));
        if (!changed.isEmpty())
            changes.changedFields.insert(int(it.value()), changed);
    }
    m_lastHash = hash;
    return changes;
}
