/*
 * Fills a QueryResult cell by cell through a writer that addresses rows allocated up front.
 * Callers get a shared type from type(), pass it to the setters, and take the result with
 * finish(). The setters meet in put(), which asks typeIndex() for the column's small index of that
 * type and writes directly when there is one. Cells that get no index wait in m_deferred and are
 * set by finish(), so the result is complete only after that call.
 */
#include "drivers/convex/ConvexResultBuilder.h"

#include <algorithm>
#include <stdexcept>

// m_writer is made from m_result, so m_result must stay declared before it: members are
// initialized in declaration order.
ConvexResultBuilder::ConvexResultBuilder(const QList<QueryColumnInfo> &columns, qint64 rowCount)
    : m_result(columns), m_writer(m_result.appendEmptyRows(rowCount)), m_typeIndexes(size_t(columns.size()))
{
}

const QueryCellTypeRef &ConvexResultBuilder::type(const QString &dataType, const std::optional<QString> &format)
{
    // The null character keeps type and format apart: without it "ab" with "c" and "a" with "bc"
    // would share a key. The returned reference points into m_types, so a later call that inserts
    // a new key can invalidate it.
    const QString key = format ? dataType + QChar(0) + *format : dataType;
    auto it = m_types.find(key);
    if (it == m_types.end())
        it = m_types.insert(key, QueryRowInfo::sharedType(dataType, format));
    return it.value();
}

std::optional<quint8> ConvexResultBuilder::typeIndex(qsizetype column, const QueryCellTypeRef &cellType)
{
    // Types are matched by address, which is quick but counts two separately made equal types as
    // different.
    auto &known = m_typeIndexes[size_t(column)];
    auto it = std::find_if(known.begin(), known.end(), [&cellType](const auto &entry) { return entry.first == cellType.data(); });
    if (it != known.end())
        return it->second;
    quint8 index = 0;
    try {
        index = m_result.cellTypeIndex(column, cellType);
    } catch (const std::logic_error &) {
        return std::nullopt;
    }
    known.emplace_back(cellType.data(), index);
    return index;
}

template <typename Write, typename MakeValue>
void ConvexResultBuilder::put(qint64 row, qsizetype column, const QueryCellTypeRef &cellType, Write write, MakeValue makeValue)
{
    // makeValue runs only for a deferred cell, so the usual path builds no DatabaseValue.
    if (const std::optional<quint8> index = typeIndex(column, cellType))
        write(*index);
    else
        m_deferred.emplace_back(row, column, QueryRowInfo(makeValue(), cellType));
}

void ConvexResultBuilder::setCell(qint64 row, qsizetype column, const std::optional<DatabaseValue> &value,
                                  const QueryCellTypeRef &cellType)
{
    put(row, column, cellType, [&](quint8 index) { m_writer.writeValue(row, column, value, index); }, [&] { return value; });
}

void ConvexResultBuilder::setText(qint64 row, qsizetype column, std::string_view utf8, const QueryCellTypeRef &cellType)
{
    put(
        row, column, cellType,
        [&](quint8 index) { m_writer.writeText(row, column, DatabaseValue::Kind::String, utf8.data(), utf8.size(), index); },
        [&] { return DatabaseValue::makeString(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))); });
}

void ConvexResultBuilder::setDouble(qint64 row, qsizetype column, double value, const QueryCellTypeRef &cellType)
{
    put(row, column, cellType, [&](quint8 index) { m_writer.writeDouble(row, column, value, index); },
        [&] { return DatabaseValue::makeDouble(value); });
}

void ConvexResultBuilder::setBool(qint64 row, qsizetype column, bool value, const QueryCellTypeRef &cellType)
{
    put(row, column, cellType, [&](quint8 index) { m_writer.writeBool(row, column, value, index); },
        [&] { return DatabaseValue::makeBool(value); });
}

std::optional<DatabaseValue> ConvexResultBuilder::cellValue(const QVariant &display)
{
    // An invalid QVariant is a null cell, which differs from the nullopt returned when nothing
    // fits.
    if (!display.isValid())
        return DatabaseValue();
    if (std::optional<DatabaseValue> value = DatabaseValue::fromAny(display))
        return value;
    if (display.canConvert<QString>())
        return DatabaseValue::makeString(display.toString());
    return std::nullopt;
}

QueryResult ConvexResultBuilder::finish()
{
    const QList<QueryColumnInfo> columns = m_result.columns();
    for (const auto &[row, column, cell] : m_deferred)
        m_result.setCell(row, columns.at(column).name, cell);
    m_deferred.clear();
    // Moves the result out, so the builder is finished after one call.
    return std::move(m_result);
}
