#pragma once

#include "services/tabledata/SchemaModificationTracker.h"
#include "ui/schema/SchemaCellRules.h"
#include "ui/schema/SchemaGridRoles.h"
#include "ui/kit/CellPlaceholder.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <algorithm>
#include <optional>
#include <vector>

// What both schema grids' models share: the host's records narrowed by the search text, three
// filler rows after them, and every cell derived from its record and the tab's tracker whenever it
// is asked for, so a change of the tracker needs only a repaint, never a rebuild of the rows.
template <typename Record>
class SchemaGridModel : public QAbstractTableModel {
public:
    static constexpr int fillerRowCount = 3;

    void setRecords(const QList<Record> &records)
    {
        if (records == m_records)
            return;
        m_records = records;
        applyFilter();
    }
    void setSearchText(const QString &searchText)
    {
        if (searchText == m_searchText)
            return;
        m_searchText = searchText;
        applyFilter();
    }
    // Every record, before filtering.
    const QList<Record> &allRecords() const { return m_records; }
    // The rows shown, after filtering; row i is element i.
    const QList<Record> &shownRecords() const { return m_shown; }
    bool isRecordRow(int row) const { return row >= 0 && row < m_shown.size(); }
    SchemaModificationTracker *tracker() const { return m_tracker; }

    // Every cell asks again for its state (the tracker, the appearance or a setting changed).
    void refreshCells()
    {
        m_states.clear();
        emit dataChanged(index(0, 0), index(rowCount() - 1, m_columnCount - 1));
    }

    // Records a pending drop of each shown record among the rows (the tracker withdraws a pending
    // addition instead); filler rows are skipped.
    void deleteRows(const QList<int> &rows)
    {
        // The records first: a withdrawn addition can change the rows while they are recorded.
        QList<int> sorted = rows;
        std::sort(sorted.begin(), sorted.end());
        QList<Record> records;
        for (int row : sorted)
            if (isRecordRow(row))
                records.append(m_shown.at(row));
        if (m_tracker)
            for (const Record &record : records)
                trackDeletion(*m_tracker, record);
    }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(m_shown.size()) + fillerRowCount;
    }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_columnCount; }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        if (!isRecordRow(index.row()))
            return Qt::ItemIsEnabled;
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (isEditableColumn(index.column()))
            flags |= Qt::ItemIsEditable;
        return flags;
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        const int column = index.column();
        if (role == SchemaGridRole::IsFillerRow)
            return !isRecordRow(index.row());
        if (role == SchemaGridRole::IsLastColumn)
            return column == m_columnCount - 1;
        if (!isRecordRow(index.row()))
            return {};
        switch (role) {
        case Qt::TextAlignmentRole:
            return int(alignment(column));
        case SchemaGridRole::Options:
            return options(column);
        case Qt::DisplayRole:
        case Qt::EditRole:
            return isCheckboxColumn(column) ? QVariant(state(index.row(), column).checked)
                                            : QVariant(state(index.row(), column).text);
        case SchemaGridRole::Placeholder:
            return state(index.row(), column).placeholder;
        case Qt::AccessibleTextRole: {
            // Its text, else the words for no value: a field holding the text "(NULL)" reads as it.
            if (isCheckboxColumn(column))
                return {};
            const SchemaCellState &cell = state(index.row(), column);
            if (!cell.text.isEmpty() || cell.placeholder.isEmpty())
                return cell.text;
            return cellPlaceholderTexts(CellPlaceholder::null).spoken;
        }
        case SchemaGridRole::IsModified:
            return state(index.row(), column).isModified;
        case SchemaGridRole::IsNew:
            return state(index.row(), column).isNew;
        case SchemaGridRole::IsMarkedForDeletion:
            return state(index.row(), column).isMarkedForDeletion;
        case SchemaGridRole::Checked:
            return state(index.row(), column).checked;
        default:
            return {};
        }
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || !index.isValid() || !isRecordRow(index.row()) || !m_tracker)
            return false;
        const Record record = m_shown.at(index.row());
        return commit(record, index.column(), value, *m_tracker);
    }

protected:
    SchemaGridModel(SchemaModificationTracker *tracker, int columnCount, QObject *parent)
        : QAbstractTableModel(parent), m_tracker(tracker), m_columnCount(columnCount)
    {
        if (tracker)
            QObject::connect(tracker, &SchemaModificationTracker::changed, this, [this] { refreshCells(); });
    }

    virtual QList<Record> filtered(const QList<Record> &records, const QString &searchText) const = 0;
    virtual bool isEditableColumn(int column) const = 0;
    // What a cell of a record row shows; asked once per cell until the next refresh.
    virtual SchemaCellState cellState(const Record &record, int row, int column) const = 0;
    virtual bool isCheckboxColumn(int column) const = 0;
    virtual Qt::Alignment alignment(int column) const = 0;
    virtual QVariant options(int column) const = 0;
    virtual bool commit(const Record &record, int column, const QVariant &value, SchemaModificationTracker &tracker) = 0;
    virtual void trackDeletion(SchemaModificationTracker &tracker, const Record &record) = 0;

private:
    // Painting asks each cell for several roles; the state behind them is derived once.
    const SchemaCellState &state(int row, int column) const
    {
        if (m_states.empty())
            m_states.resize(size_t(m_shown.size()) * size_t(m_columnCount));
        std::optional<SchemaCellState> &slot = m_states[size_t(row) * size_t(m_columnCount) + size_t(column)];
        if (!slot)
            slot = cellState(m_shown.at(row), row, column);
        return *slot;
    }

    void applyFilter()
    {
        QList<Record> shown = filtered(m_records, m_searchText);
        if (shown == m_shown)
            return;
        if (shown.size() == m_shown.size()) {
            // Same rows, new values: an open editor stays open.
            m_shown = std::move(shown);
            refreshCells();
            return;
        }
        beginResetModel();
        m_shown = std::move(shown);
        m_states.clear();
        endResetModel();
    }

    QPointer<SchemaModificationTracker> m_tracker;
    int m_columnCount;
    QList<Record> m_records;
    QList<Record> m_shown;
    QString m_searchText;
    mutable std::vector<std::optional<SchemaCellState>> m_states;
};
