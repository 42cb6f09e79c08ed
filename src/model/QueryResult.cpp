/*
 * Keeps the cells of a read in one column store and hands out rows as light views made of a store
 * pointer and a row index. Reads go straight to the shared store; changes first pass through
 * store(), which gives this result a store of its own, so earlier copies and views keep the cells
 * they had. A row may lack a cell in some column, which is kept apart from a cell without a value.
 * Bulk building appends empty rows first and then fills them through a QueryCellWriter. Row
 * identities are derived from the same views.
 */
#include "model/QueryResult.h"

#include "model/JsonCoding.h"
#include "model/TextEquality.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

using namespace json_coding;
using namespace query_store;

namespace query_result_detail {

qsizetype RowReader::column(const QString &key) const
{
    // A default-constructed view has no store and answers as a row without cells.
    if (!m_store)
        return -1;
    const qsizetype c = m_store->columnIndex(key);
    return c >= 0 && hasCell(c) ? c : -1;
}

// Passing -1 finds the first cell. When none is left the result is positionCount(), the position
// end() uses, so a row without cells has begin() equal to end().
qsizetype RowReader::nextPosition(qsizetype position) const
{
    const qsizetype count = positionCount();
    for (qsizetype next = position + 1; next < count; ++next) {
        if (hasCell(columnAtPosition(next)))
            return next;
    }
    return count;
}

QStringList RowReader::keys() const
{
    QStringList names;
    for (qsizetype p = nextPosition(-1); p < positionCount(); p = nextPosition(p))
        names.append(m_store->columns[size_t(columnAtPosition(p))].name);
    return names;
}

QExplicitlySharedDataPointer<const QueryResultStore> RowReader::detachedStore() const
{
    auto own = QExplicitlySharedDataPointer<QueryResultStore>(new QueryResultStore);
    if (!m_store)
        return own;
    // The row must exist before copyCell writes to row 0. Only columns in which this row has a
    // cell are added, in row order, so the copy keeps the order of the view but not its empty
    // columns.
    own->appendEmptyRows(1);
    for (qsizetype p = nextPosition(-1); p < positionCount(); p = nextPosition(p)) {
        const qsizetype c = columnAtPosition(p);
        own->copyCell(0, own->addColumn(m_store->columns[size_t(c)].name), *m_store, m_row, c);
    }
    return own;
}

bool RowReader::holdsSameCell(const QString &key, const RowReader &other) const
{
    const qsizetype mine = column(key);
    const qsizetype theirs = other.column(key);
    // A column index of 0 or more proves that the view has a store, so both pointers can be
    // followed here.
    return mine >= 0 && theirs >= 0 && m_store->holdsSameCell(m_row, mine, *other.m_store, other.m_row, theirs);
}

// Walks the row's positions on each call, so the cost grows with the number of columns; keep it
// out of inner loops.
qsizetype RowReader::size() const
{
    qsizetype count = 0;
    for (qsizetype p = nextPosition(-1); p < positionCount(); p = nextPosition(p))
        ++count;
    return count;
}

} // namespace query_result_detail

QueryRowMap QueryRowMap::fromCells(const QueryRowCells &cells)
{
    QueryResult result;
    result.appendRow(cells);
    // The view shares ownership of the store, so the cells outlive the local result.
    return result.rows().at(0);
}

std::optional<QueryRowInfo> QueryRowMap::find(const QString &key) const
{
    const qsizetype c = column(key);
    if (c < 0)
        return std::nullopt;
    return QueryRowInfo(m_store->valueAt(m_row, c), m_store->typeAt(m_row, c));
}

// The position must come from nextPosition() and be below positionCount(); it is not checked here.
QueryRowMap::Entry QueryRowMap::entryAt(qsizetype position) const
{
    const qsizetype c = columnAtPosition(position);
    return Entry{m_store->columns[size_t(c)].name, QueryRowInfo(m_store->valueAt(m_row, c), m_store->typeAt(m_row, c))};
}

std::optional<std::optional<DatabaseValue>> QueryRawRowMap::value(const QString &key) const
{
    const qsizetype c = column(key);
    if (c < 0)
        return std::nullopt;
    return m_store->valueAt(m_row, c);
}

QueryRawRowMap::Entry QueryRawRowMap::entryAt(qsizetype position) const
{
    const qsizetype c = columnAtPosition(position);
    return Entry{m_store->columns[size_t(c)].name, m_store->valueAt(m_row, c)};
}

// With equal sizes and each name listed once, looking up a's names in b is enough: a name found
// only in b would leave one of a's names unmatched. Cells stored differently may still hold equal
// values, so a failed holdsSameCell() falls through to comparing the values.
bool operator==(const QueryRawRowMap &a, const QueryRawRowMap &b)
{
    if (a.size() != b.size())
        return false;
    for (const QString &key : a.keys()) {
        if (a.holdsSameCell(key, b))
            continue;
        const std::optional<std::optional<DatabaseValue>> other = b.value(key);
        if (!other || *other != *a.value(key))
            return false;
    }
    return true;
}

QueryResult::QueryResult() : m_store(new QueryResultStore) { }

QueryResult::QueryResult(QList<QueryColumnInfo> columns) : QueryResult()
{
    setColumns(std::move(columns));
}

QueryResultStore &QueryResult::store()
{
    // An explicitly shared pointer does not detach by itself, so without this call a write would
    // show in the copies and row views that share the store.
    m_store.detach();
    return *m_store;
}

void QueryResult::setColumns(QList<QueryColumnInfo> columns)
{
    m_columns = std::move(columns);
    // Existing cells are tied to the store's columns, so with rows present only the column
    // descriptions change and the store keeps its layout.
    if (rowCount() > 0)
        return;
    QueryResultStore &cells = store();
    cells.columns.clear();
    cells.columnByName.clear();
    cells.rowOrder.clear();
    for (const QueryColumnInfo &column : std::as_const(m_columns))
        cells.addColumn(column.name);
}

QStringList QueryResult::columnNames() const
{
    QStringList names;
    names.reserve(m_columns.size());
    for (const QueryColumnInfo &column : m_columns)
        names.append(column.name);
    return names;
}

// The pointer leads into m_columns and is good only until the columns are changed. With repeated
// names this finds the first, while storedColumnIndex() finds the last.
const QueryColumnInfo *QueryResult::column(const QString &name) const
{
    for (const QueryColumnInfo &info : m_columns) {
        if (info.name == name)
            return &info;
    }
    return nullptr;
}

std::optional<QueryRowInfo> QueryResult::cell(qint64 rowIndex, const QString &columnName) const
{
    // An unknown name becomes -1, which the overload rejects.
    return cell(rowIndex, storedColumnIndex(columnName));
}

std::optional<QueryRowInfo> QueryResult::cell(qint64 rowIndex, qsizetype column) const
{
    // The range checks come first because tag() is read by row and column.
    if (rowIndex < 0 || rowIndex >= rowCount() || column < 0 || column >= storedColumnCount()
        || stateOf(m_store->tag(rowIndex, column)) == noCellState)
        return std::nullopt;
    return QueryRowInfo(m_store->valueAt(rowIndex, column), m_store->typeAt(rowIndex, column));
}

std::optional<DatabaseValue> QueryResult::value(qint64 rowIndex, qsizetype column) const
{
    if (rowIndex < 0 || rowIndex >= rowCount() || column < 0 || column >= storedColumnCount())
        return std::nullopt;
    return m_store->valueAt(rowIndex, column);
}

std::optional<DatabaseValue> QueryResult::valuePrefix(qint64 rowIndex, qsizetype column, qsizetype units) const
{
    if (rowIndex < 0 || rowIndex >= rowCount() || column < 0 || column >= storedColumnCount())
        return std::nullopt;
    return m_store->valuePrefixAt(rowIndex, column, units);
}

bool QueryResult::hasCell(qint64 rowIndex, qsizetype column) const
{
    return rowIndex >= 0 && rowIndex < rowCount() && column >= 0 && column < storedColumnCount()
        && stateOf(m_store->tag(rowIndex, column)) != noCellState;
}

// The slot holds the number itself: an integer as its 64 bits, a real as the bit pattern of a
// double. The cell's state tells which of the two readings applies.
std::optional<DatabaseValue> QueryResult::numberShownAsText(qint64 rowIndex, const QString &columnName) const
{
    const qsizetype column = storedColumnIndex(columnName);
    if (rowIndex < 0 || rowIndex >= rowCount() || column < 0)
        return std::nullopt;
    const quint64 slot = m_store->columns[size_t(column)].cellSlots[size_t(rowIndex)];
    switch (stateOf(m_store->tag(rowIndex, column))) {
    case integerTextState: return DatabaseValue::makeInt64(qint64(slot));
    case realTextState: return DatabaseValue::makeDouble(std::bit_cast<double>(slot));
    default: return std::nullopt;
    }
}

qsizetype QueryResult::storedColumnFor(const QString &name)
{
    const qsizetype existing = m_store->columnIndex(name);
    // store() is called only when a column has to be added, so finding an existing name does not
    // detach a shared store.
    return existing >= 0 ? existing : store().addColumn(name);
}

void QueryResult::writeCells(qint64 rowIndex, const QueryRowCells &cells)
{
    // The store is already detached when storedColumnFor() runs, so adding a column there changes
    // this same store.
    for (const auto &[key, cell] : cells)
        store().setCell(rowIndex, storedColumnFor(key), cell.value(), cell.type());
}

void QueryResult::appendRow(const QueryRowCells &cells)
{
    store().appendEmptyRows(1);
    writeCells(rowCount() - 1, cells);
}

void QueryResult::appendRows(const QueryResult &page)
{
    if (page.rowCount() == 0)
        return;
    // Maps each page column to its column here once, so names are not looked up per cell. A page
    // with columns b, a appended to a result with columns a, b gives target {1, 0}.
    std::vector<qsizetype> target;
    for (qsizetype c = 0; c < page.storedColumnCount(); ++c)
        target.push_back(storedColumnFor(page.storedColumnName(c)));
    const qint64 first = rowCount();
    QueryResultStore &cells = store();
    cells.appendEmptyRows(page.rowCount());
    const QueryResultStore &source = *page.m_store;
    for (qint64 r = 0; r < page.rowCount(); ++r) {
        for (qsizetype c = 0; c < page.storedColumnCount(); ++c) {
            // Columns the page's row has no cell in stay without a cell here too, instead of
            // gaining one without a value.
            if (stateOf(source.tag(r, c)) != noCellState)
                cells.setCell(first + r, target[size_t(c)], source.valueAt(r, c), source.typeAt(r, c));
        }
    }
}

void QueryResult::replaceRow(qint64 rowIndex, const QueryRowCells &cells)
{
    if (rowIndex < 0 || rowIndex >= rowCount())
        return;
    // Clearing the whole row first is what leaves columns not named in cells without a cell.
    for (qsizetype c = 0; c < storedColumnCount(); ++c)
        store().clearCell(rowIndex, c);
    writeCells(rowIndex, cells);
}

void QueryResult::setCell(qint64 rowIndex, const QString &columnName, const std::optional<QueryRowInfo> &cell)
{
    if (rowIndex < 0 || rowIndex >= rowCount())
        return;
    // Removing a cell under an unknown name does nothing and, unlike writing one, adds no column.
    if (!cell) {
        const qsizetype c = storedColumnIndex(columnName);
        if (c >= 0)
            store().clearCell(rowIndex, c);
        return;
    }
    store().setCell(rowIndex, storedColumnFor(columnName), cell->value(), cell->type());
}

void QueryResult::removeRow(qint64 rowIndex)
{
    if (rowIndex < 0 || rowIndex >= rowCount())
        return;
    store().removeRow(rowIndex);
}

// An index equal to rowCount() drops nothing, which QueryRowAppender relies on when no row is left
// over.
void QueryResult::removeRowsFrom(qint64 rowIndex)
{
    if (rowIndex >= 0 && rowIndex < rowCount())
        store().truncate(rowIndex);
}

quint8 QueryResult::cellTypeIndex(qsizetype column, const QueryCellTypeRef &type)
{
    const quint8 index = store().typeIndex(column, type);
    if (index == ownTypeIndex)
        throw std::logic_error("a type part written by a cell writer carries no metadata and fits the column");
    return index;
}

QueryCellWriter QueryResult::appendEmptyRows(qint64 rowCount)
{
    const qint64 first = this->rowCount();
    store().appendEmptyRows(rowCount);
    return QueryCellWriter(*m_store, first, first);
}

void QueryResult::appendRowsInStretches(qint64 rowCount,
                                        const std::function<void(qint64, qint64, QueryCellWriter &)> &build)
{
    if (rowCount <= 0)
        return;
    const qint64 first = this->rowCount();
    QueryResultStore &cells = store();
    // All rows are appended before any thread starts, so the stretches only fill rows that already
    // exist.
    cells.appendEmptyRows(rowCount);
    // Below this many cells a thread costs more than it saves.
    constexpr qint64 parallelCells = 200000;
    // If blockShift were 10, first 1500 and rowCount 3000 would touch blocks 1 to 4, so blockCount
    // is 4. Three threads get 2 blocks each: build sees [0, 1572) and [1572, 3000), and the third
    // stretch starts past the end and returns.
    const qint64 firstBlock = first >> blockShift;
    const qint64 blockCount = ((first + rowCount - 1) >> blockShift) - firstBlock + 1;
    // 10000 rows of 19 columns make 190000 cells and stay on one thread. hardware_concurrency()
    // may return 0, which the clamp raises to 1; blockCount is at least 1 here, so the bounds are
    // in order.
    const int threadCount = rowCount * qint64(cells.columns.size()) < parallelCells
        ? 1
        : int(std::clamp<qint64>(qint64(std::thread::hardware_concurrency()), 1, std::min<qint64>(4, blockCount)));
    // Stretches are whole blocks of rows, so no two threads write to one block.
    const qint64 blocksPerStretch = (blockCount + threadCount - 1) / threadCount;
    // One slot per stretch, so threads never store into the same element.
    std::vector<std::exception_ptr> failures(static_cast<size_t>(threadCount));
    const auto runStretch = [&](int t) {
        const qint64 from = std::max(first, (firstBlock + t * blocksPerStretch) << blockShift);
        const qint64 to = std::min(first + rowCount, (firstBlock + (t + 1) * blocksPerStretch) << blockShift);
        if (from >= to)
            return;
        // An exception leaving a thread's function would end the process, so it is kept and
        // rethrown on the calling thread.
        try {
            QueryCellWriter writer(cells, first, from);
            build(from - first, to - first, writer);
            cells.squeeze(from, to);
        } catch (...) {
            failures[size_t(t)] = std::current_exception();
        }
    };
    if (threadCount == 1) {
        runStretch(0);
    } else {
        std::vector<std::thread> threads;
        for (int t = 1; t < threadCount; ++t)
            threads.emplace_back(runStretch, t);
        runStretch(0);
        for (std::thread &thread : threads)
            thread.join();
    }
    // Runs after the joins, so no thread still writes to the rows being dropped. When several
    // stretches failed, the exception of the earliest one is rethrown.
    for (const std::exception_ptr &failure : failures) {
        if (failure) {
            cells.truncate(first);
            std::rethrow_exception(failure);
        }
    }
}

void QueryResult::reserveRows(qint64 rowCount)
{
    store().reserveRows(rowCount);
}

namespace {
// Room reserved ahead for a read of known size; a larger one grows as it goes.
constexpr qint64 reservedRowLimit = qint64(1) << 20;
} // namespace

// m_first is initialized first because the other bounds start from it. Appending 0 rows only
// obtains the writer, which then serves every later row; a copy or row view of the result taken
// before finish() would make the next store() call detach to another store than the writer's. An
// expectedRows of 5000000 reserves room for 1048576 rows.
QueryRowAppender::QueryRowAppender(QueryResult &result, qint64 expectedRows)
    : m_result(result), m_first(result.rowCount()), m_next(m_first), m_end(m_first),
      m_reservedEnd(m_first + std::clamp<qint64>(expectedRows, 0, reservedRowLimit)), m_writer(result.appendEmptyRows(0))
{
    if (m_reservedEnd > m_first)
        result.reserveRows(m_reservedEnd);
}

// The result must outlive the appender, since unfinished rows are removed from it here.
QueryRowAppender::~QueryRowAppender()
{
    if (!m_finished)
        m_result.removeRowsFrom(m_first);
}

// Called when the rows made so far are used up. If blocks had 1024 rows, an m_end of 1500 would
// grow by 548 to 2048.
void QueryRowAppender::grow()
{
    // Up to the end of the block of the next row, so blocks fill whole; but not past the room
    // reserved, which would move every column's cells to a larger one.
    qint64 count = blockRows - (m_end & (blockRows - 1));
    // In that example, with m_reservedEnd at 1600, growth stops at 1600, and the next call goes on
    // to 2048.
    if (m_end < m_reservedEnd)
        count = std::min(count, m_reservedEnd - m_end);
    m_result.appendEmptyRows(count);
    m_end = m_result.rowCount();
}

void QueryRowAppender::finish()
{
    // Rows from m_next on were made by grow() but never begun. m_end is not moved back, so no row
    // may be started after this.
    m_result.removeRowsFrom(m_next);
    m_result.squeeze();
    // Set last, so that an exception from the lines above still lets the destructor drop the rows.
    m_finished = true;
}

void QueryResult::setColumnDataType(qsizetype column, const QString &dataType)
{
    QueryColumnInfo &info = m_columns[column];
    // Taken before info.dataType is overwritten, since the loop recognizes the old type part by
    // it.
    const QueryCellTypeRef before = QueryRowInfo::sharedType(info.dataType, info.format);
    info.dataType = dataType;
    query_store::Column &cells = store().columns[size_t(column)];
    // Cells refer to their type by index, so exchanging the entry retypes them all without
    // touching a cell. Parts with metadata, or with another type or format, stay as they are.
    for (int i = 0; i < cells.typeCount; ++i) {
        const QueryCellType &part = *cells.types[size_t(i)];
        if (!part.metadata && part.dataType == before->dataType && part.format == before->format)
            cells.types[size_t(i)] = QueryRowInfo::sharedType(dataType, info.format);
    }
}

void QueryResult::squeeze()
{
    QueryResultStore &cells = store();
    cells.squeeze(0, rowCount());
    cells.squeezeCellLists();
}

std::optional<DatabaseRecordID> DatabaseRecordID::forRow(const CellReader &cellOf, const QStringList &columnOrder,
                                                         const QStringList &primaryKeyColumns)
{
    QStringList candidates;
    // A key of several columns cannot be named by one column, so it is passed over and the usual
    // names are tried.
    if (primaryKeyColumns.size() == 1)
        candidates.append(primaryKeyColumns.first());
    candidates << QStringLiteral("_id") << QStringLiteral("id");
    if (!columnOrder.isEmpty())
        candidates.append(columnOrder.first());
    for (const QString &name : std::as_const(candidates)) {
        std::optional<std::optional<DatabaseValue>> cell = cellOf(name);
        // Only a missing cell moves on to the next candidate. With the key column "code" absent
        // from the row and id holding 7, the answer is id = 7; with code present but NULL there is
        // no answer.
        if (!cell)
            continue;
        // A NULL key matches no row, and a later guess would name some other row.
        if (!*cell || (*cell)->isNull())
            return std::nullopt;
        return DatabaseRecordID{name, std::move(**cell)};
    }
    return std::nullopt;
}

std::optional<DatabaseRecordID> DatabaseRecordID::forRow(qint64 rowIndex, const QueryResult &result,
                                                         const QStringList &primaryKeyColumns)
{
    if (rowIndex < 0 || rowIndex >= result.rowCount())
        return std::nullopt;
    const QueryRowMap row = result.rows().at(rowIndex);
    QStringList columnOrder;
    // Only the first column is passed on, as the other overload looks at no more than that.
    if (!result.columns().isEmpty())
        columnOrder.append(result.columns().first().name);
    return forRow(
        [&row](const QString &name) -> std::optional<std::optional<DatabaseValue>> {
            std::optional<QueryRowInfo> cell = row.find(name);
            if (!cell)
                return std::nullopt;
            return cell->value();
        },
        columnOrder, primaryKeyColumns);
}

Json DatabaseRecordID::toJson() const
{
    Json json = Json::object();
    json["columnName"] = toStd(columnName);
    json["value"] = value.toJson();
    return json;
}

DatabaseRecordID DatabaseRecordID::fromJson(const Json &json)
{
    const QString columnName = decodeString(requireKey(json, QStringLiteral("columnName"), {}),
                                            {QStringLiteral("columnName")});
    const Json &coded = requireKey(json, QStringLiteral("value"), {});
    return DatabaseRecordID{columnName, DatabaseValue::fromJson(coded)};
}

bool operator==(const DatabaseRecordID &a, const DatabaseRecordID &b)
{
    return canonicallyEqual(a.columnName, b.columnName) && a.value == b.value;
}

// Uses canonicalHash because equality compares names with canonicallyEqual; a plain hash of the
// text could give two equal ids different hashes and lose them in a hash table.
size_t DatabaseRecordID::hash(size_t seed) const
{
    return value.hash(hashCombine(seed, canonicalHash(columnName)));
}
