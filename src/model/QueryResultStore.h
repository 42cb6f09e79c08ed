#pragma once

#include "model/QueryRowInfo.h"

#include <QHash>
#include <QSharedData>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <optional>
#include <string>
#include <vector>

// The cells of a query result, column by column. Per cell a tag byte (the value's case, or no
// value, or no cell at all, and which of the column's type parts applies) and an 8-byte slot:
// numbers sit in the slot; texts (UTF-8), bytes and UUIDs sit in the byte buffer of the cell's
// block of rows and the slot holds their offset; arrays and objects sit in the block's value
// list. Blocks have a fixed number of rows, so a cell is found in constant time and stretches
// of whole blocks can be written by several threads at once.
namespace query_store {

constexpr int blockShift = 12;
constexpr qint64 blockRows = qint64(1) << blockShift;

// The low five bits of a tag: DatabaseValue::Kind for a value, or one of these.
constexpr quint8 noValueState = 13;     // a cell whose value the driver did not have
constexpr quint8 noCellState = 14;      // the row has no cell in this column
constexpr quint8 integerTextState = 15; // a string: the decimal text of the integer in the slot, read from an integer
constexpr quint8 realTextState = 16;    // a string: realText of the double in the slot, read from a real
constexpr quint8 integerShapedTextState = 17; // a string read as text that is the decimal text of the integer in the slot
// The high three bits: an index into the column's type parts, or this for a cell's own type part.
constexpr quint8 ownTypeIndex = 7;
constexpr int typePartCapacity = 7;

constexpr quint8 makeTag(quint8 state, quint8 type) { return quint8(state | (type << 5)); }
constexpr quint8 stateOf(quint8 tag) { return tag & 31; }
constexpr quint8 typeOf(quint8 tag) { return tag >> 5; }
constexpr quint8 emptyCellTag = makeTag(noCellState, 0);

// The text of a real that a driver shows as text (SQLite): the shortest digits that read back to
// the same number, in fixed or exponent form (1e+05, 1e-04) whichever is shorter (fixed on a
// tie), and ".0" after a fixed form without a point. Writes at most 32 characters; returns how many.
int realText(double value, char *out);
inline QString realTextString(double value)
{
    char text[32];
    return QString::fromLatin1(text, realText(value, text));
}

// The integer whose decimal text (QString::number) is exactly these characters, if any.
inline std::optional<qint64> canonicalInteger(const char *text, size_t size)
{
    const bool negative = size > 0 && text[0] == '-';
    const size_t first = negative ? 1 : 0;
    if (size == first || size - first > 19 || (text[first] == '0' && (size - first > 1 || negative)))
        return std::nullopt;
    quint64 magnitude = 0;
    for (size_t i = first; i < size; ++i) {
        const unsigned digit = unsigned(text[i]) - unsigned('0');
        if (digit > 9)
            return std::nullopt;
        magnitude = magnitude * 10 + digit; // 19 digits cannot overflow 64 bits
    }
    if (magnitude > quint64(std::numeric_limits<qint64>::max()) + (negative ? 1 : 0))
        return std::nullopt;
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

// Whether the payload of a cell of this state is in its block's bytes, or in its value list.
constexpr bool holdsBytes(quint8 state)
{
    using K = DatabaseValue::Kind;
    return state == quint8(K::String) || state == quint8(K::DecimalString) || state == quint8(K::ObjectID)
        || state == quint8(K::Data) || state == quint8(K::Uuid);
}
constexpr bool holdsValue(quint8 state)
{
    return state == quint8(DatabaseValue::Kind::Array) || state == quint8(DatabaseValue::Kind::Object);
}

// Lists of a megabyte or more (a column of a large page) are mapped on their own, in whole
// transparent huge pages where the system offers them: fresh memory costs a fault per page, and at
// 4 KB a page those faults cost a large read as much as the reading itself. Smaller lists come
// from the heap.
constexpr size_t largeListBytes = size_t(1) << 20;
void *allocateLargeList(size_t bytes);
void releaseLargeList(void *list, size_t bytes);

template <typename T>
struct CellListAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = CellListAllocator<U>;
    };
    CellListAllocator() = default;
    template <typename U>
    CellListAllocator(const CellListAllocator<U> &) noexcept
    {
    }
    T *allocate(size_t count)
    {
        if (count * sizeof(T) < largeListBytes)
            return std::allocator<T>::allocate(count);
        return static_cast<T *>(allocateLargeList(count * sizeof(T)));
    }
    void deallocate(T *list, size_t count) noexcept
    {
        if (count * sizeof(T) < largeListBytes)
            std::allocator<T>::deallocate(list, count);
        else
            releaseLargeList(list, count * sizeof(T));
    }
};

// Leaves new elements uninitialised: a slot is only read once its tag says what it holds.
template <typename T>
struct UninitialisedAllocator : CellListAllocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U> &) noexcept
    {
    }
    template <typename U>
    void construct(U *place) noexcept
    {
        ::new (static_cast<void *>(place)) U;
    }
    template <typename U, typename... Args>
    void construct(U *place, Args &&...args)
    {
        ::new (static_cast<void *>(place)) U(std::forward<Args>(args)...);
    }
};

// A block's payload bytes, appended to in place: grown by realloc, which moves a large list by
// remapping its pages instead of copying them, and without a string's terminator.
class BlockBytes {
public:
    BlockBytes() = default;
    BlockBytes(const BlockBytes &other) { append(other.m_data, other.m_size); }
    BlockBytes(BlockBytes &&other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
          m_capacity(std::exchange(other.m_capacity, 0))
    {
    }
    BlockBytes &operator=(BlockBytes other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
        return *this;
    }
    ~BlockBytes() { std::free(m_data); }

    const char *data() const { return m_data; }
    size_t size() const { return m_size; }
    size_t capacity() const { return m_capacity; }
    void reserve(size_t capacity)
    {
        if (capacity > m_capacity)
            reallocate(capacity);
    }
    void shrink_to_fit()
    {
        if (m_capacity > m_size)
            reallocate(m_size);
    }
    // Makes the bytes count longer and returns where the new ones go, to be written by the caller.
    char *extend(size_t count)
    {
        if (count > m_capacity - m_size)
            reallocate(std::max(m_size + count, 2 * m_capacity));
        char *at = m_data + m_size;
        m_size += count;
        return at;
    }
    void append(const char *bytes, size_t count)
    {
        if (count)
            std::memcpy(extend(count), bytes, count);
    }

private:
    void reallocate(size_t capacity);

    char *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

struct Block {
    BlockBytes bytes;                  // varint length + bytes per text or byte string; 16 bytes per UUID
    std::vector<DatabaseValue> values; // arrays and objects
    size_t unusedBytes = 0;            // payloads of cells since replaced or removed
};

struct Column {
    QString name;
    std::vector<quint8, CellListAllocator<quint8>> tags;
    std::vector<quint64, UninitialisedAllocator<quint64>> cellSlots;
    std::vector<Block> blocks;
    std::array<QueryCellTypeRef, typePartCapacity> types{};
    int typeCount = 0;
    // One per cell once a cell has a type part of its own (document fields carry their own metadata).
    std::vector<QueryCellTypeRef> ownTypes;
};

} // namespace query_store

class QueryCellWriter;

class QueryResultStore : public QSharedData {
public:
    std::vector<query_store::Column> columns;
    qint64 rowCount = 0;

    // The last column of each name: a row read by name sees the later of two same-named columns.
    QHash<QString, qsizetype> columnByName;
    // Per distinct name, in order of first appearance, the column a row yields for it.
    std::vector<qsizetype> rowOrder;

    qsizetype addColumn(const QString &name);
    qsizetype columnIndex(const QString &name) const { return columnByName.value(name, -1); }
    void appendEmptyRows(qint64 count);
    // Capacity for this many rows in all: memory is only taken as rows are written.
    void reserveRows(qint64 count);
    // The index of type among the column's shared type parts, added when new; ownTypeIndex when
    // it carries metadata or the column has no room left.
    quint8 typeIndex(qsizetype column, const QueryCellTypeRef &type);

    quint8 tag(qint64 row, qsizetype column) const { return columns[size_t(column)].tags[size_t(row)]; }
    QueryCellTypeRef typeAt(qint64 row, qsizetype column) const;
    // Absent for a cell without a value and for no cell.
    std::optional<DatabaseValue> valueAt(qint64 row, qsizetype column) const;
    // valueAt, except that a text longer than units UTF-16 units, or bytes longer than units bytes,
    // come as their first units only, read at a cost that does not grow with the value.
    std::optional<DatabaseValue> valuePrefixAt(qint64 row, qsizetype column, qsizetype units) const;

    // Writes a cell (any earlier payload of it becomes unused). A type part of its own is kept per cell.
    void setCell(qint64 row, qsizetype column, const std::optional<DatabaseValue> &value, const QueryCellTypeRef &type);
    // Whether the other store keeps its cell as this one keeps (row, column): the same case,
    // payload and type part, so equal cells; false for doubles, dates, arrays and objects, whose
    // equality is not that of their bits.
    bool holdsSameCell(qint64 row, qsizetype column, const QueryResultStore &other, qint64 otherRow,
                       qsizetype otherColumn) const;
    // Writes the cell another store keeps at (sourceRow, sourceColumn) as it is kept there: its
    // payload's bytes are copied, never decoded and made again.
    void copyCell(qint64 row, qsizetype column, const QueryResultStore &source, qint64 sourceRow, qsizetype sourceColumn);
    void clearCell(qint64 row, qsizetype column);
    void removeRow(qint64 row);
    // Gives back the spare capacity of the blocks of rows [first, last).
    void squeeze(qint64 first, qint64 last);
    // The same for the per-cell lists of every column.
    void squeezeCellLists();
    // Drops the rows from rowCount on.
    void truncate(qint64 rowCount);

    static std::string_view bytesAt(const query_store::Block &block, quint64 offset);

private:
    // Writes a cell through write(writer, its type index), keeping its type part as setCell does.
    void writeCell(qint64 row, qsizetype column, const QueryCellTypeRef &type,
                   const std::function<void(QueryCellWriter &, quint8)> &write);
    void releasePayload(qint64 row, qsizetype column);
    void compact(query_store::Column &column, size_t blockIndex);
    void rebuildNameIndex();
};

// Writes the cells of rows into a result's store. Rows count from the writer's first row;
// several writers may work at once on stretches of whole blocks (QueryResult::appendRowsInStretches).
// type: an index from QueryResult::cellTypeIndex for that column.
class QueryCellWriter {
public:
    // firstRow: the store row of the writer's row 0. ownedFromRow: the first store row whose block
    // only this writer fills (-1: none); a fresh block after it starts with the room its
    // predecessor took, instead of growing from nothing.
    QueryCellWriter(QueryResultStore &store, qint64 firstRow, qint64 ownedFromRow = -1)
        : m_store(&store), m_firstRow(firstRow),
          m_firstOwnedBlock(ownedFromRow < 0 ? std::numeric_limits<qint64>::max() : ownedFromRow >> query_store::blockShift)
    {
    }

    void writeNoValue(qint64 row, qsizetype column, quint8 type) { put(row, column, query_store::noValueState, type, 0); }
    void writeNull(qint64 row, qsizetype column, quint8 type) { put(row, column, quint8(DatabaseValue::Kind::Null), type, 0); }
    void writeBool(qint64 row, qsizetype column, bool value, quint8 type)
    {
        put(row, column, quint8(DatabaseValue::Kind::Bool), type, value ? 1 : 0);
    }
    // kind: Int or Int64.
    void writeInteger(qint64 row, qsizetype column, DatabaseValue::Kind kind, qint64 value, quint8 type)
    {
        put(row, column, quint8(kind), type, quint64(value));
    }
    // A string holding the decimal text of value, kept as the number until it is read.
    void writeIntegerText(qint64 row, qsizetype column, qint64 value, quint8 type)
    {
        put(row, column, query_store::integerTextState, type, quint64(value));
    }
    // A string; when it is exactly the decimal text of an integer ("-12", not "012" or "+1") it
    // is kept as that number, still a text that was read.
    void writeTextOfInteger(qint64 row, qsizetype column, const char *utf8, size_t size, quint8 type)
    {
        if (const std::optional<qint64> value = query_store::canonicalInteger(utf8, size))
            put(row, column, query_store::integerShapedTextState, type, quint64(*value));
        else
            writeText(row, column, DatabaseValue::Kind::String, utf8, size, type);
    }
    // A string holding realText of value, kept as the number until it is read.
    void writeRealText(qint64 row, qsizetype column, double value, quint8 type)
    {
        put(row, column, query_store::realTextState, type, std::bit_cast<quint64>(value));
    }
    // A cell whose payload is its slot alone (a number, a date, a null, no value), as a store keeps it.
    void writeSlot(qint64 row, qsizetype column, quint8 state, quint64 slot, quint8 type) { put(row, column, state, type, slot); }
    void writeDouble(qint64 row, qsizetype column, double value, quint8 type)
    {
        put(row, column, quint8(DatabaseValue::Kind::Double), type, std::bit_cast<quint64>(value));
    }
    void writeDate(qint64 row, qsizetype column, double secondsSinceReferenceDate, quint8 type)
    {
        put(row, column, quint8(DatabaseValue::Kind::Date), type, std::bit_cast<quint64>(secondsSinceReferenceDate));
    }
    // kind: String, DecimalString or ObjectID; utf8 is kept as given and read back with QString::fromUtf8,
    // a String's bytes that are not UTF-8 kept in its value too (DatabaseValue::makeStringOfBytes).
    void writeText(qint64 row, qsizetype column, DatabaseValue::Kind kind, const char *utf8, size_t size, quint8 type)
    {
        putBytes(row, column, quint8(kind), type, utf8, size, true);
    }
    void writeText(qint64 row, qsizetype column, DatabaseValue::Kind kind, QStringView text, quint8 type);
    void writeData(qint64 row, qsizetype column, const char *data, size_t size, quint8 type)
    {
        putBytes(row, column, quint8(DatabaseValue::Kind::Data), type, data, size, true);
    }
    void writeUuid(qint64 row, qsizetype column, const QUuid &uuid, quint8 type);
    // Any case, nested ones included; none writes a cell without a value.
    void writeValue(qint64 row, qsizetype column, const std::optional<DatabaseValue> &value, quint8 type);

private:
    query_store::Column &columnAt(qsizetype column) { return m_store->columns[size_t(column)]; }
    void put(qint64 row, qsizetype column, quint8 state, quint8 type, quint64 slot)
    {
        query_store::Column &target = columnAt(column);
        const size_t at = size_t(m_firstRow + row);
        target.tags[at] = query_store::makeTag(state, type);
        target.cellSlots[at] = slot;
    }
    void putBytes(qint64 row, qsizetype column, quint8 state, quint8 type, const char *data, size_t size, bool withLength)
    {
        query_store::Column &target = columnAt(column);
        const qint64 at = m_firstRow + row;
        const qint64 block = at >> query_store::blockShift;
        query_store::BlockBytes &bytes = target.blocks[size_t(block)].bytes;
        if (bytes.capacity() == 0 && block > m_firstOwnedBlock)
            bytes.reserve(target.blocks[size_t(block - 1)].bytes.size() + 256);
        const size_t offset = bytes.size();
        if (withLength && size <= 0x7f) {
            // Most payloads are short: their length is one byte.
            char *at = bytes.extend(size + 1);
            *at = char(size);
            if (size)
                std::memcpy(at + 1, data, size);
        } else {
            char length[10];
            int n = 0;
            if (withLength) {
                size_t rest = size;
                do {
                    length[n++] = char((rest & 0x7f) | (rest > 0x7f ? 0x80 : 0));
                    rest >>= 7;
                } while (rest);
            }
            char *at = bytes.extend(size_t(n) + size);
            std::memcpy(at, length, size_t(n));
            std::memcpy(at + n, data, size);
        }
        target.tags[size_t(at)] = query_store::makeTag(state, type);
        target.cellSlots[size_t(at)] = offset;
    }

    QueryResultStore *m_store;
    qint64 m_firstRow;
    qint64 m_firstOwnedBlock;
};
