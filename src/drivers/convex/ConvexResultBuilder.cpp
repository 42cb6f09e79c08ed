#include "drivers/convex/ConvexResultBuilder.h"

#include <algorithm>
#include <stdexcept>

ConvexResultBuilder::ConvexResultBuilder(const QList<QueryColumnInfo> &columns, qint64 rowCount)
    : m_result(columns), m_writer(m_result.appendEmptyRows(rowCount)), m_typeIndexes(size_t(columns.size()))
{
}

const QueryCellTypeRef &ConvexResultBuilder::type(const QString &dataType, const std::optional<QString> &format)
{
    const QString key = format ? dataType + QChar(0) + *format : dataType;
    auto it = m_types.find(key);
    if (it == m_types.end())
        it = m_types.insert(key, QueryRowInfo::sharedType(dataType, format));
    return it.value();
}

void ConvexResultBuilder::setCell(qint64 row, qsizetype column, const std::optional<DatabaseValue> &value,
                                  const QueryCellTypeRef &cellType)
{
    auto &known = m_typeIndexes[size_t(column)];
    auto it = std::find_if(known.begin(), known.end(), [&cellType](const auto &entry) { return entry.first == cellType.data(); });
    if (it == known.end()) {
        quint8 index = 0;
        try {
            index = m_result.cellTypeIndex(column, cellType);
        } catch (const std::logic_error &) {
            m_deferred.emplace_back(row, column, QueryRowInfo(value, cellType));
            return;
        }
        known.emplace_back(cellType.data(), index);
        it = known.end() - 1;
    }
    m_writer.writeValue(row, column, value, it->second);
}

std::optional<DatabaseValue> ConvexResultBuilder::cellValue(const QVariant &display)
{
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
    return std::move(m_result);
}
