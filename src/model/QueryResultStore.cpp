/*
 * Keeps a query result's cells column by column, as a tag and an 8-byte slot per cell, with the
 * larger payloads in blocks of 4096 rows. A write goes through writeCell, which gives up the old
 * payload, picks a type index, lets a QueryCellWriter store the new one, and compacts the block if
 * too much of it is dead. Reads go the other way: the tag decides whether the slot is the value
 * itself, an offset into the block's bytes or an index into its value list. Tags, slots and blocks
 * of every column must therefore always agree with rowCount, and a payload has to be released
 * while its old tag and slot are still in place.
 */
#include "model/QueryResultStore.h"

#include "platform/PopulatedRoom.h"

#include <QByteArray>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

using namespace query_store;

namespace {

// Metadata on either side makes the answer false, even for equal contents, so a type part with
// metadata is matched by pointer alone in typeIndex and holdsSameCell.
bool sameTypePart(const QueryCellType &a, const QueryCellType &b)
{
    return !a.metadata && !b.metadata && a.dataType == b.dataType && a.format == b.format;
}

// Gives back a block's spare room when it is more than a little.
void squeezeBytes(BlockBytes &bytes)
{
    // With 800 bytes in use the limit is 800 + 100 + 64 = 964: a capacity of 1000 is cut to 800,
    // one of 960 stays, since the gain would not pay for the realloc.
    if (bytes.capacity() > bytes.size() + bytes.size() / 8 + 64)
        bytes.shrink_to_fit();
}

// Bytes a payload takes in its block: the varint length and the bytes, or 16 for a UUID.
size_t payloadSize(quint8 state, std::string_view payload)
{
    if (state == quint8(DatabaseValue::Kind::Uuid))
        return 16;
    // Must count as QueryCellWriter::putBytes encodes, seven bits of length per byte: 300 bytes
    // need a 2-byte prefix, 302 in all. compact and removeRow step back from a payload's end by
    // this size, so a wrong prefix would cut or misplace the copy.
    size_t size = payload.size();
    size_t prefix = 1;
    while (size > 0x7f) {
        size >>= 7;
        ++prefix;
    }
    return prefix + payload.size();
}

} // namespace

namespace {

// Has to be a power of two, because the rounding below works with bit masks.
constexpr size_t hugePageBytes = size_t(2) << 20;
constexpr size_t populatedRoomBytes = size_t(32) << 10;

size_t mappedSize(size_t bytes)
{
    // Rounds up to whole huge pages: 3 MB becomes 4 MB. allocateLargeList and releaseLargeList
    // both derive the size here, so the unmapping covers exactly what was kept.
    return (bytes + hugePageBytes - 1) & ~(hugePageBytes - 1);
}

} // namespace

void *query_store::allocateLargeList(size_t bytes)
{
    // Mapped a huge page larger, then cut to whole huge pages on a huge page's boundary.
    const size_t size = mappedSize(bytes);
    // mmap only promises an ordinary page's alignment. The extra huge page guarantees that an
    // aligned stretch of the full size lies somewhere inside the mapping.
    void *mapped = mmap(nullptr, size + hugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<uintptr_t>(mapped);
    // A mapping that starts at 5 MB gives an aligned start of 6 MB: 1 MB is cut off in front and
    // the other 1 MB of the extra page behind. If the start is aligned already, the whole extra 2
    // MB goes from the end.
    const uintptr_t aligned = (start + hugePageBytes - 1) & ~uintptr_t(hugePageBytes - 1);
    if (aligned > start)
        munmap(mapped, aligned - start);
    if (const size_t tail = hugePageBytes - (aligned - start); tail > 0)
        munmap(reinterpret_cast<void *>(aligned + size), tail);
    // Without huge pages on offer the list keeps ordinary pages.
    madvise(reinterpret_cast<void *>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void *>(aligned);
}

// The capacity asked for must be at least m_size, or stored bytes would be lost; extend, reserve
// and shrink_to_fit keep to that. The buffer may move, so pointers and views into it end here.
void BlockBytes::reallocate(size_t capacity)
{
    // Reached when an empty buffer is shrunk. It is freed explicitly because what realloc does
    // with a size of zero depends on the implementation.
    if (capacity == 0) {
        std::free(std::exchange(m_data, nullptr));
        m_capacity = 0;
        return;
    }
    // The result goes to a variable of its own first: when realloc fails the old buffer is still
    // valid, and m_data must keep pointing to it for the destructor.
    void *moved = std::realloc(m_data, capacity);
    if (!moved)
        throw std::bad_alloc();
    m_data = static_cast<char *>(moved);
    // Fresh room of a large block is faulted in with one call, not a fault per page as it fills.
    if (capacity >= populatedRoomBytes && capacity > m_size)
        populateRoom(m_data + m_size, capacity - m_size);
    m_capacity = capacity;
}

void query_store::releaseLargeList(void *list, size_t bytes)
{
    // bytes has to be the count given at allocation, not the part in use, since the mapped length
    // is worked out from it again.
    munmap(list, mappedSize(bytes));
}

// Takes the shortest digits and the exponent from to_chars and lays them out anew. No terminator
// is written, so the caller must use the returned length.
int query_store::realText(double value, char *out)
{
    char *p = out;
    // The sign of a NaN is dropped, unlike that of an infinity or a zero.
    if (std::isnan(value)) {
        std::memcpy(p, "nan", 3);
        return 3;
    }
    if (std::isinf(value)) {
        if (value < 0)
            *p++ = '-';
        std::memcpy(p, "inf", 3);
        return int(p - out) + 3;
    }
    if (value == 0.0) {
        // The sign stays, so that the text reads back as the same number.
        if (std::signbit(value))
            *p++ = '-';
        std::memcpy(p, "0.0", 3);
        return int(p - out) + 3;
    }
    // The shortest digits; then fixed or exponent form, whichever is shorter (fixed on a tie).
    // (The fixed form of to_chars would write the exact value, not these digits and zeros.)
    char scientific[32];
    // Without a precision to_chars gives the fewest digits that read back to the same double, at
    // most 17, so both buffers are large enough. The exponent has at least two digits, as in
    // 1.25e+01.
    const auto written = std::to_chars(scientific, scientific + sizeof scientific, value, std::chars_format::scientific);
    const char *q = scientific;
    if (*q == '-') {
        *p++ = '-';
        ++q;
    }
    char digits[24];
    int count = 0;
    for (; *q != 'e'; ++q) {
        if (*q != '.')
            digits[count++] = *q;
    }
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a plus is skipped by hand.
    std::from_chars(q[1] == '+' ? q + 2 : q + 1, written.ptr, exponent);
    // For 1234.5 the digits are 12345 and the exponent is 3, so the point comes after 4 digits.
    // Zero or less means that the number starts with "0.".
    const int point = exponent + 1; // digits before the decimal point
    const int exponentDigits = std::abs(exponent) >= 100 ? 3 : 2;
    const int exponentLength = count + (count > 1 ? 1 : 0) + 2 + exponentDigits;
    // The ".0" added to whole numbers is not counted. 100000 has fixed length 6 against 5 for
    // 1e+05, so the exponent form wins; 10000 has 5 against 5 and becomes 10000.0. 0.0001 has 6
    // against 5 and becomes 1e-04, while 0.001 ties at 5 and stays fixed.
    const int fixedLength = point <= 0 ? 2 - point + count : point >= count ? point : count + 1;
    if (exponentLength < fixedLength) {
        *p++ = digits[0];
        if (count > 1) {
            *p++ = '.';
            std::memcpy(p, digits + 1, size_t(count - 1));
            p += count - 1;
        }
        *p++ = 'e';
        *p++ = exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        if (exponentDigits == 3)
            *p++ = char('0' + magnitude / 100);
        *p++ = char('0' + magnitude / 10 % 10);
        *p++ = char('0' + magnitude % 10);
        return int(p - out);
    }
    // 0.00123 has digits 123 and point -2, so two zeros go between "0." and the digits.
    if (point <= 0) {
        *p++ = '0';
        *p++ = '.';
        for (int i = 0; i < -point; ++i)
            *p++ = '0';
        std::memcpy(p, digits, size_t(count));
        p += count;
    } else if (point >= count) {
        // 1200 has digits 12 and point 4: two zeros fill the places up to the point, then ".0"
        // marks the text as a real.
        std::memcpy(p, digits, size_t(count));
        p += count;
        for (int i = count; i < point; ++i)
            *p++ = '0';
        *p++ = '.';
        *p++ = '0';
    } else {
        std::memcpy(p, digits, size_t(point));
        p += point;
        *p++ = '.';
        std::memcpy(p, digits + point, size_t(count - point));
        p += count - point;
    }
    return int(p - out);
}

// Rows that exist already get a cell tagged as absent in the new column. Their slots stay
// uninitialised, which is fine as long as readers look at the tag first.
qsizetype QueryResultStore::addColumn(const QString &name)
{
    Column column;
    column.name = name;
    column.tags.assign(size_t(rowCount), emptyCellTag);
    column.cellSlots.resize(size_t(rowCount));
    // Rounds up to whole blocks: 4096 rows need one block, 4097 need two and none need none.
    column.blocks.resize(size_t((rowCount + blockRows - 1) >> blockShift));
    columns.push_back(std::move(column));
    const qsizetype added = qsizetype(columns.size()) - 1;
    // A new name takes the next place in a row; a name seen before (rare) indexes the columns again.
    if (columnByName.contains(name)) {
        rebuildNameIndex();
    } else {
        columnByName.insert(name, added);
        rowOrder.push_back(added);
    }
    return added;
}

// For columns a, b, a the index maps a to 2 and b to 1, and rowOrder becomes 2, 1: the name keeps
// the place of its first appearance but yields its last column.
void QueryResultStore::rebuildNameIndex()
{
    columnByName.clear();
    rowOrder.clear();
    QHash<QString, size_t> firstPosition;
    for (size_t c = 0; c < columns.size(); ++c) {
        const QString &name = columns[c].name;
        columnByName.insert(name, qsizetype(c));
        const auto found = firstPosition.constFind(name);
        if (found == firstPosition.constEnd()) {
            firstPosition.insert(name, rowOrder.size());
            rowOrder.push_back(qsizetype(c));
        } else {
            rowOrder[*found] = qsizetype(c);
        }
    }
}

// Lengthens every per-cell list of every column together and updates rowCount last. New cells
// count as absent until a writer sets their tags; a count of zero or less changes nothing.
void QueryResultStore::appendEmptyRows(qint64 count)
{
    if (count <= 0)
        return;
    const qint64 total = rowCount + count;
    const size_t blockCount = size_t((total + blockRows - 1) >> blockShift);
    for (Column &column : columns) {
        column.tags.resize(size_t(total), emptyCellTag);
        column.cellSlots.resize(size_t(total));
        // ownTypes is either empty or has one entry per row. A column without own type parts thus
        // pays nothing for it.
        if (!column.ownTypes.empty())
            column.ownTypes.resize(size_t(total));
        // A block that is full now gives back its spare room before the next one starts.
        if (column.blocks.size() < blockCount && !column.blocks.empty())
            squeezeBytes(column.blocks.back().bytes);
        column.blocks.resize(blockCount);
    }
    rowCount = total;
}

void QueryResultStore::reserveRows(qint64 count)
{
    if (count <= rowCount)
        return;
    for (Column &column : columns) {
        column.tags.reserve(size_t(count));
        column.cellSlots.reserve(size_t(count));
        column.blocks.reserve(size_t((count + blockRows - 1) >> blockShift));
    }
}

// The search is linear but covers at most seven entries, and pointers are compared before
// contents. Entries are only appended here, so indexes already packed into tags stay valid.
quint8 QueryResultStore::typeIndex(qsizetype columnIndex, const QueryCellTypeRef &type)
{
    Column &column = columns[size_t(columnIndex)];
    // A null type is also kept per cell, so that typeAt gives back null and not some shared part.
    if (!type || type->metadata)
        return ownTypeIndex;
    for (int i = 0; i < column.typeCount; ++i) {
        if (column.types[size_t(i)] == type || sameTypePart(*column.types[size_t(i)], *type))
            return quint8(i);
    }
    // Three tag bits allow the values 0 to 7, and 7 is taken by ownTypeIndex, so shared parts can
    // only use 0 to 6.
    if (column.typeCount == typePartCapacity)
        return ownTypeIndex;
    column.types[size_t(column.typeCount)] = type;
    return quint8(column.typeCount++);
}

// An absent cell's tag carries index 0, so the result for it is the column's first shared part, or
// null if there is none. It says nothing about that cell.
QueryCellTypeRef QueryResultStore::typeAt(qint64 row, qsizetype columnIndex) const
{
    const Column &column = columns[size_t(columnIndex)];
    const quint8 type = typeOf(column.tags[size_t(row)]);
    if (type == ownTypeIndex)
        return column.ownTypes[size_t(row)];
    return column.types[type];
}

// Decodes the length, lowest seven bits first: bytes AC 02 give 44 + (2 << 7) = 300. The offset
// must belong to a payload with a length prefix, so not to a UUID. The view points into the block
// and ends when its buffer is reallocated or replaced.
std::string_view QueryResultStore::bytesAt(const Block &block, quint64 offset)
{
    const auto *p = reinterpret_cast<const unsigned char *>(block.bytes.data() + offset);
    size_t size = 0;
    int shift = 0;
    for (;;) {
        const unsigned char byte = *p++;
        size |= size_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            break;
        shift += 7;
    }
    return std::string_view(reinterpret_cast<const char *>(p), size);
}

std::optional<DatabaseValue> QueryResultStore::valueAt(qint64 row, qsizetype columnIndex) const
{
    using K = DatabaseValue::Kind;
    const Column &column = columns[size_t(columnIndex)];
    const quint8 state = stateOf(column.tags[size_t(row)]);
    const quint64 slot = column.cellSlots[size_t(row)];
    switch (state) {
    case quint8(K::Null): return DatabaseValue();
    case quint8(K::Bool): return DatabaseValue::makeBool(slot != 0);
    case quint8(K::Int): return DatabaseValue::makeInt(qint64(slot));
    case quint8(K::Int64): return DatabaseValue::makeInt64(qint64(slot));
    case quint8(K::Double): return DatabaseValue::makeDouble(std::bit_cast<double>(slot));
    // Only the number was kept; the text is made at each read. Both states give the same string
    // and differ only in how the cell was read.
    case integerTextState:
    case integerShapedTextState: return DatabaseValue::makeString(QString::number(qint64(slot)));
    case realTextState: return DatabaseValue::makeString(realTextString(std::bit_cast<double>(slot)));
    case quint8(K::Date): return DatabaseValue::makeDate(std::bit_cast<double>(slot));
    case quint8(K::Array):
    case quint8(K::Object): return column.blocks[size_t(row >> blockShift)].values[size_t(slot)];
    case quint8(K::Uuid): {
        const char *p = column.blocks[size_t(row >> blockShift)].bytes.data() + slot;
        return DatabaseValue::makeUuid(QUuid::fromRfc4122(QByteArrayView(p, 16)));
    }
    case quint8(K::String):
    case quint8(K::DecimalString):
    case quint8(K::ObjectID):
    case quint8(K::Data): {
        const std::string_view bytes = bytesAt(column.blocks[size_t(row >> blockShift)], slot);
        if (state == quint8(K::Data)) {
            QByteArray data(qsizetype(bytes.size()), Qt::Uninitialized);
            if (bytes.size() >= largeListBytes)
                populateRoom(data.data(), bytes.size());
            std::memcpy(data.data(), bytes.data(), bytes.size());
            return DatabaseValue::makeData(data);
        }
        // A String goes through makeStringOfBytes so that bytes that are not UTF-8 survive; the
        // other text kinds are simply decoded.
        if (state == quint8(K::String))
            return DatabaseValue::makeStringOfBytes(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
        const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
        return state == quint8(K::DecimalString) ? DatabaseValue::makeDecimalString(text) : DatabaseValue::makeObjectID(text);
    }
    default: return std::nullopt;
    }
}

std::optional<DatabaseValue> QueryResultStore::valuePrefixAt(qint64 row, qsizetype columnIndex, qsizetype units) const
{
    using K = DatabaseValue::Kind;
    const Column &column = columns[size_t(columnIndex)];
    const quint8 state = stateOf(column.tags[size_t(row)]);
    // Payloads of variable length are the only ones worth cutting. The rest, UUIDs included, are
    // read whole.
    if (state != quint8(K::String) && state != quint8(K::DecimalString) && state != quint8(K::ObjectID)
        && state != quint8(K::Data))
        return valueAt(row, columnIndex);
    const std::string_view bytes = bytesAt(column.blocks[size_t(row >> blockShift)], column.cellSlots[size_t(row)]);
    if (state == quint8(K::Data)) {
        if (bytes.size() <= size_t(units))
            return valueAt(row, columnIndex);
        return DatabaseValue::makeData(QByteArray(bytes.data(), units));
    }
    // A character takes at most four bytes, and a stray byte is one character of its own; what the
    // bytes before the last three decode to does not depend on the bytes after them. These bytes
    // thus hold more than units units, the same as the whole text's first ones.
    const size_t prefixBytes = std::min(bytes.size(), size_t(units) * 4 + 8);
    QString text = QString::fromUtf8(bytes.data(), qsizetype(prefixBytes));
    // The whole text was decoded and fits, so the full read is used; it also keeps bytes that are
    // not UTF-8, which the decoded text has lost. For 10 units at most 48 bytes are looked at,
    // however long the text is.
    if (text.size() <= units && prefixBytes == bytes.size())
        return valueAt(row, columnIndex);
    text.truncate(units);
    return state == quint8(K::DecimalString) ? DatabaseValue::makeDecimalString(text)
         : state == quint8(K::ObjectID)      ? DatabaseValue::makeObjectID(text)
                                             : DatabaseValue::makeString(text);
}

// Must run before the cell's tag and slot change, as it finds the payload through them. It leaves
// both as they are, so the caller has to overwrite or erase them, or a second call would count the
// same bytes twice.
void QueryResultStore::releasePayload(qint64 row, qsizetype columnIndex)
{
    Column &column = columns[size_t(columnIndex)];
    const quint8 state = stateOf(column.tags[size_t(row)]);
    Block &block = column.blocks[size_t(row >> blockShift)];
    if (holdsBytes(state)) {
        const quint64 offset = column.cellSlots[size_t(row)];
        std::string_view payload = state == quint8(DatabaseValue::Kind::Uuid)
            ? std::string_view(block.bytes.data() + offset, 16)
            : bytesAt(block, offset);
        // The bytes stay where they are, so the offsets of other cells hold; only the count grows,
        // until compact drops them.
        block.unusedBytes += payloadSize(state, payload);
    } else if (holdsValue(state)) {
        // The entry is emptied, not erased: erasing it would shift the indexes that later cells
        // hold in their slots.
        block.values[size_t(column.cellSlots[size_t(row)])] = DatabaseValue();
    }
}

void QueryResultStore::setCell(qint64 row, qsizetype columnIndex, const std::optional<DatabaseValue> &value,
                               const QueryCellTypeRef &type)
{
    writeCell(row, columnIndex, type,
              [&](QueryCellWriter &writer, quint8 index) { writer.writeValue(row, columnIndex, value, index); });
}

// Compares how cells are kept, not what they mean: "12" kept as an integer and "12" kept as bytes
// have different states and give false. A false result therefore does not prove that the values
// differ.
bool QueryResultStore::holdsSameCell(qint64 row, qsizetype columnIndex, const QueryResultStore &other, qint64 otherRow,
                                     qsizetype otherColumn) const
{
    using K = DatabaseValue::Kind;
    const Column &mine = columns[size_t(columnIndex)];
    const Column &theirs = other.columns[size_t(otherColumn)];
    const quint8 state = stateOf(mine.tags[size_t(row)]);
    if (state != stateOf(theirs.tags[size_t(otherRow)]) || state == quint8(K::Double) || state == quint8(K::Date)
        || holdsValue(state) || state == noCellState)
        return false;
    const QueryCellTypeRef type = typeAt(row, columnIndex);
    const QueryCellTypeRef otherType = other.typeAt(otherRow, otherColumn);
    if (type != otherType && !(type && otherType && sameTypePart(*type, *otherType)))
        return false;
    const quint64 slot = mine.cellSlots[size_t(row)];
    const quint64 otherSlot = theirs.cellSlots[size_t(otherRow)];
    // Two nulls, or two cells without a value, match whatever their slots hold; numbers and texts
    // kept as numbers match by their bits.
    if (!holdsBytes(state))
        return state == noValueState || state == quint8(K::Null) || slot == otherSlot;
    const Block &block = mine.blocks[size_t(row >> blockShift)];
    const Block &otherBlock = theirs.blocks[size_t(otherRow >> blockShift)];
    if (state == quint8(K::Uuid))
        return std::memcmp(block.bytes.data() + slot, otherBlock.bytes.data() + otherSlot, 16) == 0;
    return bytesAt(block, slot) == bytesAt(otherBlock, otherSlot);
}

// The source has to be a different store: the payload is passed as a view into its block, and
// writing here may move or compact this store's buffers.
void QueryResultStore::copyCell(qint64 row, qsizetype columnIndex, const QueryResultStore &source, qint64 sourceRow,
                                qsizetype sourceColumn)
{
    using K = DatabaseValue::Kind;
    const Column &from = source.columns[size_t(sourceColumn)];
    const quint8 state = stateOf(from.tags[size_t(sourceRow)]);
    const quint64 slot = from.cellSlots[size_t(sourceRow)];
    writeCell(row, columnIndex, source.typeAt(sourceRow, sourceColumn), [&](QueryCellWriter &writer, quint8 index) {
        if (state == quint8(K::Uuid) || holdsValue(state)) {
            // Sixteen bytes, or a box that is shared.
            writer.writeValue(row, columnIndex, source.valueAt(sourceRow, sourceColumn), index);
        } else if (holdsBytes(state)) {
            const std::string_view bytes = bytesAt(from.blocks[size_t(sourceRow >> blockShift)], slot);
            if (state == quint8(K::Data))
                writer.writeData(row, columnIndex, bytes.data(), bytes.size(), index);
            else
                writer.writeText(row, columnIndex, K(state), bytes.data(), bytes.size(), index);
        } else {
            // Texts kept as a number are copied as that number, so they stay as compact as in the
            // source.
            writer.writeSlot(row, columnIndex, state, slot, index);
        }
    });
}

// The order matters: the old payload is released through the old tag, then the cell is written,
// and compaction comes last, when tag and slot describe the new payload.
void QueryResultStore::writeCell(qint64 row, qsizetype columnIndex, const QueryCellTypeRef &type,
                                 const std::function<void(QueryCellWriter &, quint8)> &write)
{
    releasePayload(row, columnIndex);
    const quint8 index = typeIndex(columnIndex, type);
    Column &column = columns[size_t(columnIndex)];
    QueryCellWriter writer(*this, 0);
    // A type part of the cell's own is written under index 0 for the moment; the tag gets
    // ownTypeIndex below, once ownTypes has an entry to back it.
    write(writer, index == ownTypeIndex ? 0 : index);
    if (index == ownTypeIndex) {
        if (column.ownTypes.empty())
            column.ownTypes.resize(column.tags.size());
        column.ownTypes[size_t(row)] = type;
        column.tags[size_t(row)] = makeTag(stateOf(column.tags[size_t(row)]), ownTypeIndex);
    } else if (!column.ownTypes.empty()) {
        // Drops the part an earlier value of this cell may have left, which would otherwise be
        // held for no reason.
        column.ownTypes[size_t(row)].reset();
    }
    Block &block = column.blocks[size_t(row >> blockShift)];
    // Both limits must be passed: a 6000-byte block is rewritten above 4096 unused bytes, a
    // 10000-byte block above 5000. Small blocks are left alone, and a large one is copied only
    // when over half of it is dead.
    if (block.unusedBytes > 4096 && block.unusedBytes > block.bytes.size() / 2)
        compact(column, size_t(row >> blockShift));
}

// Does not compact. The released bytes wait until a later writeCell on the same block finds the
// limits passed.
void QueryResultStore::clearCell(qint64 row, qsizetype columnIndex)
{
    releasePayload(row, columnIndex);
    Column &column = columns[size_t(columnIndex)];
    column.tags[size_t(row)] = emptyCellTag;
    column.cellSlots[size_t(row)] = 0;
    if (!column.ownTypes.empty())
        column.ownTypes[size_t(row)].reset();
}

// Rewrites a block's bytes with only the payloads its cells still use.
void QueryResultStore::compact(Column &column, size_t blockIndex)
{
    Block &block = column.blocks[blockIndex];
    BlockBytes bytes;
    bytes.reserve(block.bytes.size() - block.unusedBytes);
    const qint64 first = qint64(blockIndex) << blockShift;
    const qint64 last = std::min(rowCount, first + blockRows);
    for (qint64 row = first; row < last; ++row) {
        const quint8 state = stateOf(column.tags[size_t(row)]);
        if (!holdsBytes(state))
            continue;
        quint64 &slot = column.cellSlots[size_t(row)];
        const std::string_view payload = state == quint8(DatabaseValue::Kind::Uuid)
            ? std::string_view(block.bytes.data() + slot, 16)
            : bytesAt(block, slot);
        const size_t size = payloadSize(state, payload);
        // The view starts after the length prefix, so this steps back to include it: for a
        // 300-byte text, 302 bytes counted from the end. For a UUID the size is 16 and the start
        // does not move.
        const char *start = payload.data() + payload.size() - size;
        const quint64 offset = bytes.size();
        bytes.append(start, size);
        slot = offset;
    }
    block.bytes = std::move(bytes);
    block.unusedBytes = 0;
}

// Blocks hold a fixed number of rows, so removing one row shifts a cell across every later block
// border. The cost grows with the rows behind the removed one, for each column.
void QueryResultStore::removeRow(qint64 row)
{
    for (qsizetype c = 0; c < qsizetype(columns.size()); ++c) {
        // Has to come before the erasing, while row still names the removed cell.
        releasePayload(row, c);
        Column &column = columns[size_t(c)];
        column.tags.erase(column.tags.begin() + row);
        column.cellSlots.erase(column.cellSlots.begin() + row);
        if (!column.ownTypes.empty())
            column.ownTypes.erase(column.ownTypes.begin() + row);
        // Each later block's first cell moves down into the block before it: its payload moves along.
        const size_t blockCount = size_t((rowCount - 1 + blockRows - 1) >> blockShift);
        for (size_t k = size_t(row >> blockShift) + 1; k < column.blocks.size(); ++k) {
            // After the erasing, the cell that was first in block k sits one place lower. With row
            // 10 removed from 5000 rows, old row 4096 is now row 4095 and belongs to block 0,
            // while its slot still refers to block 1.
            const size_t moved = (k << blockShift) - 1;
            const quint8 state = stateOf(column.tags[moved]);
            Block &from = column.blocks[k];
            Block &to = column.blocks[k - 1];
            quint64 &slot = column.cellSlots[moved];
            if (holdsBytes(state)) {
                const std::string_view payload = state == quint8(DatabaseValue::Kind::Uuid)
                    ? std::string_view(from.bytes.data() + slot, 16)
                    : bytesAt(from, slot);
                const size_t size = payloadSize(state, payload);
                const quint64 offset = to.bytes.size();
                to.bytes.append(payload.data() + payload.size() - size, size);
                from.unusedBytes += size;
                slot = offset;
            } else if (holdsValue(state)) {
                // An empty value stays behind in the old list so that the other indexes of that
                // block remain right.
                to.values.push_back(std::exchange(from.values[size_t(slot)], DatabaseValue()));
                slot = to.values.size() - 1;
            }
        }
        // A last block whose only cell has just moved down is dropped here: 4097 rows become 4096
        // and one block is left.
        column.blocks.resize(blockCount);
    }
    // Lowered only after all columns are done, because the block count in the loop is computed
    // from the old value.
    --rowCount;
}

void QueryResultStore::squeeze(qint64 first, qint64 last)
{
    if (first >= last)
        return;
    // Works on whole blocks, so rows outside the range can be touched as well: rows 4000 to 5000
    // cover blocks 0 and 1.
    const size_t from = size_t(first >> blockShift), to = size_t((last - 1) >> blockShift);
    for (Column &column : columns) {
        for (size_t k = from; k <= to && k < column.blocks.size(); ++k) {
            squeezeBytes(column.blocks[k].bytes);
        }
    }
}

void QueryResultStore::squeezeCellLists()
{
    for (Column &column : columns) {
        column.tags.shrink_to_fit();
        column.cellSlots.shrink_to_fit();
        column.ownTypes.shrink_to_fit();
    }
}

// Whole blocks behind the new end go with their payloads, while names, columns and shared type
// parts stay. A count at or above rowCount does nothing, so this never adds rows.
void QueryResultStore::truncate(qint64 count)
{
    if (count >= rowCount)
        return;
    const size_t blockCount = size_t((count + blockRows - 1) >> blockShift);
    for (Column &column : columns) {
        column.tags.resize(size_t(count));
        column.cellSlots.resize(size_t(count));
        if (!column.ownTypes.empty())
            column.ownTypes.resize(size_t(count));
        column.blocks.resize(blockCount);
    }
    rowCount = count;
}

void QueryCellWriter::writeText(qint64 row, qsizetype column, DatabaseValue::Kind kind, QStringView text, quint8 type)
{
    const QByteArray utf8 = text.toUtf8();
    writeText(row, column, kind, utf8.constData(), size_t(utf8.size()), type);
}

// Stored without a length, as a UUID always has 16 bytes. valueAt, compact and removeRow rely on
// that and must not pass its offset to bytesAt.
void QueryCellWriter::writeUuid(qint64 row, qsizetype column, const QUuid &uuid, quint8 type)
{
    const QByteArray bytes = uuid.toRfc4122();
    putBytes(row, column, quint8(DatabaseValue::Kind::Uuid), type, bytes.constData(), 16, false);
}

// Sends each kind to the method that packs it. It does not release what the cell held before; for
// a cell already written, writeCell does that first.
void QueryCellWriter::writeValue(qint64 row, qsizetype column, const std::optional<DatabaseValue> &value, quint8 type)
{
    using K = DatabaseValue::Kind;
    if (!value) {
        writeNoValue(row, column, type);
        return;
    }
    switch (value->kind()) {
    case K::Null: writeNull(row, column, type); return;
    case K::Bool: writeBool(row, column, value->toBool(), type); return;
    case K::Int:
    case K::Int64: writeInteger(row, column, value->kind(), value->toInteger(), type); return;
    case K::Double: writeDouble(row, column, value->toDouble(), type); return;
    case K::Date: writeDate(row, column, value->dateSeconds(), type); return;
    case K::String:
        // A string made from bytes that are not UTF-8 is stored as those very bytes. Going through
        // its text would replace them for good.
        if (const std::optional<QByteArray> bytes = value->nonUtf8Bytes()) {
            writeText(row, column, K::String, bytes->constData(), size_t(bytes->size()), type);
            return;
        }
        [[fallthrough]];
    case K::DecimalString:
    case K::ObjectID: writeText(row, column, value->kind(), QStringView(value->text()), type); return;
    case K::Data: {
        const QByteArray data = value->toData();
        writeData(row, column, data.constData(), size_t(data.size()), type);
        return;
    }
    case K::Uuid: writeUuid(row, column, value->toUuid(), type); return;
    case K::Array:
    case K::Object: {
        Column &target = columnAt(column);
        // Blocks are numbered by store rows, so the writer's first row is added before the block
        // is chosen.
        const qint64 at = m_firstRow + row;
        std::vector<DatabaseValue> &values = target.blocks[size_t(at >> blockShift)].values;
        values.push_back(*value);
        target.tags[size_t(at)] = makeTag(quint8(value->kind()), type);
        // The slot is the index of the value just added, valid only within this block's list.
        target.cellSlots[size_t(at)] = values.size() - 1;
        return;
    }
    }
}
