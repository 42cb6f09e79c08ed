#pragma once

#include "model/ColumnMap.h"
#include "model/DatabaseValue.h"
#include "model/QueryResultStore.h"
#include "model/QueryRowInfo.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>

struct QueryColumnInfo {
    QString name{};
    QString dataType{};
    std::optional<QString> format = std::nullopt;
    qint64 index = 0;
};

// Cells of one row to write into a result, by column name.
using QueryRowCells = ColumnMap<QueryRowInfo>;
// Column name -> value: filters (key "rawQuery" carries a whole statement), inserted rows, changes.
using DatabaseValueMap = ColumnMap<DatabaseValue>;

namespace query_result_detail {

// What the two row views share: the store they read (kept alive by them) and the row.
class RowReader {
public:
    RowReader() = default;
    RowReader(QExplicitlySharedDataPointer<const QueryResultStore> store, qint64 row) : m_store(std::move(store)), m_row(row) { }

    qint64 rowIndex() const { return m_row; }
    // Names of the row's cells, in column order (a name once).
    QStringList keys() const;
    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    bool contains(const QString &key) const { return column(key) >= 0; }
    // Whether the other row holds a cell of that name stored as this row's is, its type part
    // included: then the two are equal, told without reading their values (false tells nothing).
    bool holdsSameCell(const QString &key, const RowReader &other) const;

protected:
    // A store of its own holding only this row's cells.
    QExplicitlySharedDataPointer<const QueryResultStore> detachedStore() const;
    // The column that holds the row's cell of that name, or -1 when it has none.
    qsizetype column(const QString &key) const;
    bool hasCell(qsizetype column) const
    {
        return query_store::stateOf(m_store->tag(m_row, column)) != query_store::noCellState;
    }
    // The position after `position` in the store's row order that holds a cell.
    qsizetype nextPosition(qsizetype position) const;
    qsizetype positionCount() const { return m_store ? qsizetype(m_store->rowOrder.size()) : 0; }
    qsizetype columnAtPosition(qsizetype position) const { return m_store->rowOrder[size_t(position)]; }

    QExplicitlySharedDataPointer<const QueryResultStore> m_store;
    qint64 m_row = 0;
};

// Iterates the cells of a row view in column order; entries are made on demand.
template <typename View>
class RowIterator {
public:
    using Entry = typename View::Entry;
    using difference_type = qsizetype;
    using value_type = Entry;
    using iterator_category = std::input_iterator_tag;

    RowIterator(const View *view, qsizetype position) : m_view(view), m_position(position) { }
    Entry operator*() const { return m_view->entryAt(m_position); }
    QString key() const { return m_view->entryAt(m_position).key; }
    auto value() const { return m_view->entryAt(m_position).value; }
    RowIterator &operator++()
    {
        m_position = m_view->nextPosition(m_position);
        return *this;
    }
    bool operator==(const RowIterator &other) const { return m_position == other.m_position; }
    bool operator!=(const RowIterator &other) const { return m_position != other.m_position; }

private:
    const View *m_view;
    qsizetype m_position;
};

} // namespace query_result_detail

// One row of a result's rows: its cells by column name, in column order (a column with no cell
// in this row is left out). Reads the result's store; a QueryRowInfo is made on each read.
class QueryRowMap : public query_result_detail::RowReader {
public:
    struct Entry {
        QString key;
        QueryRowInfo value;
    };
    using const_iterator = query_result_detail::RowIterator<QueryRowMap>;

    using RowReader::RowReader;
    // A row of its own holding these cells (for rows that belong to no result).
    static QueryRowMap fromCells(const QueryRowCells &cells);

    std::optional<QueryRowInfo> find(const QString &key) const;
    std::optional<QueryRowInfo> value(const QString &key) const { return find(key); }
    // The same cells in a store of their own, so that keeping the row does not keep its result.
    QueryRowMap detached() const { return QueryRowMap(detachedStore(), 0); }

    const_iterator begin() const { return const_iterator(this, nextPosition(-1)); }
    const_iterator end() const { return const_iterator(this, positionCount()); }

private:
    friend class query_result_detail::RowIterator<QueryRowMap>;
    Entry entryAt(qsizetype position) const;
};

// One row of a result's rawRows: the same cells as bare values (absent when the cell has none).
class QueryRawRowMap : public query_result_detail::RowReader {
public:
    struct Entry {
        QString key;
        std::optional<DatabaseValue> value;
    };
    using const_iterator = query_result_detail::RowIterator<QueryRawRowMap>;

    using RowReader::RowReader;

    // Outer absent: no cell of that name; inner absent: a cell without a value.
    std::optional<std::optional<DatabaseValue>> value(const QString &key) const;
    std::optional<std::optional<DatabaseValue>> find(const QString &key) const { return value(key); }
    // The same cells in a store of their own, so that keeping the row does not keep its result.
    QueryRawRowMap detached() const { return QueryRawRowMap(detachedStore(), 0); }

    const_iterator begin() const { return const_iterator(this, nextPosition(-1)); }
    const_iterator end() const { return const_iterator(this, positionCount()); }

    // Same names with equal values, in any order.
    friend bool operator==(const QueryRawRowMap &a, const QueryRawRowMap &b);
    friend bool operator!=(const QueryRawRowMap &a, const QueryRawRowMap &b) { return !(a == b); }

private:
    friend class query_result_detail::RowIterator<QueryRawRowMap>;
    Entry entryAt(qsizetype position) const;
};

// A result's rows as a list of row views.
template <typename Row>
class QueryRowList {
public:
    class const_iterator {
    public:
        using difference_type = qsizetype;
        using value_type = Row;
        using iterator_category = std::input_iterator_tag;
        const_iterator(const QueryRowList *list, qint64 row) : m_list(list), m_row(row) { }
        Row operator*() const { return m_list->at(m_row); }
        const_iterator &operator++()
        {
            ++m_row;
            return *this;
        }
        bool operator==(const const_iterator &other) const { return m_row == other.m_row; }
        bool operator!=(const const_iterator &other) const { return m_row != other.m_row; }

    private:
        const QueryRowList *m_list;
        qint64 m_row;
    };

    explicit QueryRowList(QExplicitlySharedDataPointer<const QueryResultStore> store) : m_store(std::move(store)) { }

    qsizetype size() const { return qsizetype(m_store->rowCount); }
    qsizetype count() const { return size(); }
    bool isEmpty() const { return size() == 0; }
    bool empty() const { return isEmpty(); }
    Row at(qint64 row) const { return Row(m_store, row); }
    Row operator[](qint64 row) const { return at(row); }
    Row first() const { return at(0); }
    Row last() const { return at(size() - 1); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

private:
    QExplicitlySharedDataPointer<const QueryResultStore> m_store;
};

using QueryRows = QueryRowList<QueryRowMap>;
using QueryRawRows = QueryRowList<QueryRawRowMap>;

// The result of a read: its columns, its rows (rows: cells with their type parts; rawRows: the
// same cells as bare values; both read one column store) and the total row count for paging.
// Copies share the store until one of them changes.
class QueryResult {
public:
    qint64 totalCount = 0;
    // A read-only query stopped at its row limit: the statement had more rows than these.
    bool rowLimitReached = false;
    // What the server said of the statement beside its result, as it worded it ("WARNING: there is
    // no transaction in progress").
    QStringList notices;

    QueryResult();
    // The columns; the store gets one column per entry, in that order.
    explicit QueryResult(QList<QueryColumnInfo> columns);

    const QList<QueryColumnInfo> &columns() const { return m_columns; }
    // Replaces the columns. A result without rows also takes them as the columns of its store.
    void setColumns(QList<QueryColumnInfo> columns);
    // The names of the columns, in order.
    QStringList columnNames() const;
    // The first column of that name, or nullptr.
    const QueryColumnInfo *column(const QString &name) const;

    qint64 rowCount() const { return m_store->rowCount; }
    QueryRows rows() const { return QueryRows(m_store); }
    QueryRawRows rawRows() const { return QueryRawRows(m_store); }

    // The store's columns: the columns above in order, then names met only in rows (document fields).
    qsizetype storedColumnCount() const { return qsizetype(m_store->columns.size()); }
    const QString &storedColumnName(qsizetype column) const { return m_store->columns[size_t(column)].name; }
    // The store's column of that name (the last one when several share it), or -1.
    qsizetype storedColumnIndex(const QString &name) const { return m_store->columnIndex(name); }

    // Nothing when the row index is outside the rows or the row has no cell there.
    std::optional<QueryRowInfo> cell(qint64 rowIndex, const QString &columnName) const;
    std::optional<QueryRowInfo> cell(qint64 rowIndex, qsizetype column) const;
    // The cell's bare value: constant time, and no allocation for numbers. Nothing outside the
    // rows, for no cell and for a cell without a value.
    std::optional<DatabaseValue> value(qint64 rowIndex, qsizetype column) const;
    // The same for showing: a text past units UTF-16 units, or bytes past units bytes, come as their
    // first units only, so that showing a cell costs by what it shows (ask one unit more than is
    // shown to tell a longer value).
    std::optional<DatabaseValue> valuePrefix(qint64 rowIndex, qsizetype column, qsizetype units) const;
    // Whether the row has a cell in the column, with or without a value.
    bool hasCell(qint64 rowIndex, qsizetype column) const;
    // The number a cell shows as text, for a driver that reads numbers as text (SQLite): an Int64
    // for an integer, a Double for a real. Nothing for any other cell, a text that reads like a
    // number included.
    std::optional<DatabaseValue> numberShownAsText(qint64 rowIndex, const QString &columnName) const;

    // Appends one row; names the store lacks become store columns.
    void appendRow(const QueryRowCells &cells);
    // Appends the rows of another result (a further page), matching columns by name.
    void appendRows(const QueryResult &page);
    // The row's cells become exactly these (a column not named has no cell).
    void replaceRow(qint64 rowIndex, const QueryRowCells &cells);
    // One cell of a row; nothing removes the cell.
    void setCell(qint64 rowIndex, const QString &columnName, const std::optional<QueryRowInfo> &cell);
    void removeRow(qint64 rowIndex);
    // Drops the rows from rowIndex on.
    void removeRowsFrom(qint64 rowIndex);

    // Building by drivers. The index of a type part for writing cells of a store column.
    quint8 cellTypeIndex(qsizetype column, const QueryCellTypeRef &type);
    // Appends rowCount rows without cells and returns a writer whose row 0 is the first of them.
    QueryCellWriter appendEmptyRows(qint64 rowCount);
    // Appends rowCount rows; build(first, last, writer) writes the cells of rows [first, last)
    // (counted from the first appended row). Large results are built by a few threads, one
    // ordered stretch each, so build must only read shared state; an exception of any stretch is
    // rethrown once all have ended, and no row is appended then.
    void appendRowsInStretches(qint64 rowCount,
                               const std::function<void(qint64 first, qint64 last, QueryCellWriter &writer)> &build);
    // Gives back spare capacity after rows were appended one at a time.
    void squeeze();
    // The column at this position of columns() takes another type, its cells written under the
    // old one too (a type known only once the values are read). The result was built from its
    // columns, so the column's cells sit at the same position of the store.
    void setColumnDataType(qsizetype column, const QString &dataType);
    // Capacity for rowCount rows in all, taken from memory only as rows are written.
    void reserveRows(qint64 rowCount);

private:
    QueryResultStore &store();
    qsizetype storedColumnFor(const QString &name);
    void writeCells(qint64 rowIndex, const QueryRowCells &cells);

    QList<QueryColumnInfo> m_columns;
    QExplicitlySharedDataPointer<QueryResultStore> m_store;
};

// Appends rows one at a time as a driver receives them, making room a block of rows at a time.
// Only finish() keeps them: when the appender goes without it (a read that failed halfway), the
// result is left without any of the rows it began.
class QueryRowAppender {
public:
    // expectedRows: the most rows the read can bring (a page's limit), 0 when not known.
    explicit QueryRowAppender(QueryResult &result, qint64 expectedRows = 0);
    ~QueryRowAppender();
    QueryRowAppender(const QueryRowAppender &) = delete;
    QueryRowAppender &operator=(const QueryRowAppender &) = delete;

    // Begins the next row and returns its index for writer().
    qint64 startRow()
    {
        if (m_next == m_end)
            grow();
        return m_next++ - m_first;
    }
    QueryCellWriter &writer() { return m_writer; }
    qint64 rowCount() const { return m_next - m_first; }
    // Keeps the rows begun so far and gives back the room left over.
    void finish();

private:
    void grow();

    QueryResult &m_result;
    qint64 m_first;
    qint64 m_next;
    qint64 m_end;
    qint64 m_reservedEnd; // the end of the rows there is room for
    QueryCellWriter m_writer;
    bool m_finished = false;
};

// A row named to the driver by one column and the value that identifies it.
struct DatabaseRecordID {
    QString columnName{};
    DatabaseValue value{};

    // What names a row: the first of the table's primary key when it is one column, "_id", "id"
    // and the first column that the row has a cell of. When that cell holds no value or NULL
    // the row has no identity. cellOf answers none for a column the row has no cell of.
    using CellReader = std::function<std::optional<std::optional<DatabaseValue>>(const QString &column)>;
    static std::optional<DatabaseRecordID> forRow(const CellReader &cellOf,
           const QStringList &columnOrder, const QStringList &primaryKeyColumns = {});
    static std::optional<DatabaseRecordID> forRow(qint64 rowIndex, const QueryResult &result,
                                                  const QStringList &primaryKeyColumns = {});

    // {"columnName": text, "value": coded DatabaseValue}; fromJson throws DecodingError.
    nlohmann::ordered_json toJson() const;
    static DatabaseRecordID fromJson(const nlohmann::ordered_json &json);

    friend bool operator==(const DatabaseRecordID &a, const DatabaseRecordID &b);
    friend bool operator!=(const DatabaseRecordID &a, const DatabaseRecordID &b) { return !(a == b); }
    size_t hash(size_t seed = 0) const;
};

inline size_t qHash(const DatabaseRecordID &id, size_t seed = 0) { return id.hash(seed); }

template <>
struct std::hash<DatabaseRecordID> {
    size_t operator()(const DatabaseRecordID &id) const noexcept { return id.hash(); }
};
