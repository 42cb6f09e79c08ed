/*
 * Works out how wide one grid's columns are and in which order they stand. Widths that are
 * estimated, recalled or dragged meet in m_widths, while m_state and m_defaults keep what outlives
 * the grid, both under key(). Estimates have to be made before a width is asked for, because the
 * lookups fall back on them. A drag or a move is put into m_state first and then passes through
 * save(), which merges the table's entries into the defaults.
 */
#include "ui/grid/GridColumnLayout.h"

#include "platform/UserDefaults.h"
#include "ui/grid/CustomTableHeaderView.h"
#include "ui/grid/GridCellPresentation.h"
#include "ui/grid/GridColumnState.h"

#include <QFont>
#include <QFontMetricsF>
#include <QRandomGenerator>

#include <algorithm>
#include <set>

namespace {

bool holds(const QList<GridColumnLayout::Column> &columns, const QString &name)
{
    return std::any_of(columns.begin(), columns.end(), [&](const auto &column) { return column.first == name; });
}

} // namespace

GridColumnLayout::GridColumnLayout(GridColumnState &state, UserDefaults *defaults, const QString &cacheNamespace,
                                   const QString &tableName)
    : m_state(state), m_defaults(defaults), m_cacheNamespace(cacheNamespace), m_tableName(tableName)
{
}

QString GridColumnLayout::key() const
{
    // Built anew at each call, so setTableName moves later reads and writes to the new table's
    // entries. An empty namespace with the table users gives "global_users".
    return (m_cacheNamespace.isEmpty() ? QStringLiteral("global") : m_cacheNamespace) + QLatin1Char('_') + m_tableName;
}

QFont GridColumnLayout::titleFont(QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(12);
    font.setWeight(weight);
    return font;
}

int GridColumnLayout::sampleSize(int rowCount)
{
    // Up to 50 rows are all measured; 51 to 500 rows give a sample of 50, 501 to 5000 give 100,
    // and more give 200.
    return rowCount <= 50 ? rowCount : rowCount <= 500 ? 50 : rowCount <= 5000 ? 100 : 200;
}

QList<int> GridColumnLayout::sampleRowIndices(int n, int k)
{
    QList<int> all;
    if (n <= k) {
        for (int i = 0; i < n; ++i)
            all.append(i);
        return all;
    }
    // For n = 1000 and k = 100 the edge is 5: rows 0 to 4 and 995 to 999 are taken, then 90 draws
    // are made from 5 to 994. A small k takes a quarter at each end, so k = 8 gives an edge of 2.
    const int edge = k >= 20 ? 5 : k / 4;
    std::set<int> chosen;
    for (int i = 0; i < qMin(n, edge); ++i)
        chosen.insert(i);
    for (int i = qMax(n - edge, 0); i < n; ++i)
        chosen.insert(i);
    const int draws = k - int(chosen.size());
    // A row drawn twice enters the set once, so the sample can hold fewer than k rows. The upper
    // bound is exclusive, and the second condition keeps an empty range from reaching bounded.
    for (int i = 0; i < draws && n - edge > edge; ++i)
        chosen.insert(int(QRandomGenerator::global()->bounded(edge, n - edge)));
    for (int index : chosen)
        all.append(index);
    return all;
}

// A long column name is cut past this width rather than widen its column without end.
constexpr qreal maximumTitleFit = 320;

void GridColumnLayout::estimateWidths(const QList<Column> &columns, const GridCellPresentation &cells)
{
    const QFontMetricsF cellMetrics(titleFont(QFont::Normal));
    const std::optional<QueryResult> &result = cells.result();
    const int totalCount = result ? int(result->totalCount) : 0;
    const QList<int> indices = sampleRowIndices(totalCount, sampleSize(totalCount));
    const qint64 rows = result ? result->rowCount() : 0;
    for (const auto &pair : columns) {
        const QString &name = pair.first;
        // A known width wins: an estimate neither replaces what the user set nor is worked out
        // twice for a column.
        if (m_state.width(key(), name) || m_widths.contains(name))
            continue;
        CustomTableHeaderCell title;
        title.title = name;
        title.dataType = pair.second.isEmpty() ? std::nullopt : std::optional<QString>(pair.second);
        const qreal headerWidth = std::min<qreal>(CustomTableHeaderView::widthToFit(title), maximumTitleFit);
        qreal estimate = 0;
        const qsizetype column = cells.storedColumn(name);
        for (int index : indices) {
            // The sample is drawn from totalCount, so an index has to be checked against the rows
            // the result holds before its cell is read.
            if (index >= rows || column < 0)
                continue;
            if (!result->hasCell(index, column))
                continue;
            // Read one unit past the long value's count, so that a longer one costs no more.
            const std::optional<DatabaseValue> value = result->valuePrefix(index, column, 301);
            QString text;
            if (isNullValue(value)) {
                text = QStringLiteral("(NULL)");
            } else if (value->kind() == DatabaseValue::Kind::String && value->text().size() > 50) {
                text = value->text().left(50) + QStringLiteral("...");
            } else {
                text = value->description();
            }
            // Text this long is not measured; the column gets a flat 400, which a later cell can
            // still raise. Long strings were already cut to 53 characters above.
            if (text.size() > 300) {
                estimate = 400;
                continue;
            }
            estimate = qMax(estimate, cellMetrics.horizontalAdvance(text) + 30);
        }
        // When no cell could be measured the estimate is still 0, and the title's width decides.
        m_widths.insert(name, qMax(estimate, headerWidth));
    }
}

QList<GridColumnLayout::Column> GridColumnLayout::ordered(const QList<Column> &columns) const
{
    QStringList order = m_state.order(key()).value_or(QStringList());
    if (order.isEmpty() && m_defaults)
        order = m_defaults->map(key()).value(QStringLiteral("order")).toStringList();
    QList<Column> result;
    // A remembered order b, x, a over the columns a, b, c gives b, a, c: x is no longer there and
    // is passed over, and c follows at the end. The holds checks let a repeated name appear once.
    for (const QString &name : order)
        for (const auto &column : columns)
            if (column.first == name && !holds(result, name))
                result.append(column);
    for (const auto &column : columns)
        if (!holds(result, column.first))
            result.append(column);
    return result;
}

std::optional<qreal> GridColumnLayout::rememberedWidth(const QString &column)
{
    std::optional<qreal> width = m_state.width(key(), column);
    if (!width && m_defaults) {
        // The state of this run comes before the defaults, and a stored width that is not a
        // positive number counts as none.
        const QVariant stored = m_defaults->map(key()).value(QStringLiteral("widths")).toMap().value(column);
        if (stored.canConvert<double>() && stored.toDouble() > 0)
            width = stored.toDouble();
    }
    if (!width)
        width = estimatedWidth(column);
    // Kept in m_widths so that estimateWidths skips the column from now on and estimatedWidth
    // finds the same value.
    if (width)
        m_widths.insert(column, *width);
    return width;
}

std::optional<qreal> GridColumnLayout::estimatedWidth(const QString &column) const
{
    const auto found = m_widths.constFind(column);
    return found == m_widths.cend() ? std::nullopt : std::optional<qreal>(*found);
}

int GridColumnLayout::sizeToFitWidth(const QString &column) const
{
    if (const std::optional<qreal> width = estimatedWidth(column))
        return int(std::lround(*width));
    // Without a known width the title is measured with 50 to spare and never goes below 100: an
    // advance of 80 gives 130, one of 30 gives 100.
    return qMax(100, int(std::lround(QFontMetricsF(titleFont(QFont::Medium)).horizontalAdvance(column) + 50)));
}

void GridColumnLayout::columnResized(const QString &column, qreal width)
{
    m_widths.insert(column, width);
    // The state must be set before save(), which reads the widths from there and not from
    // m_widths.
    m_state.setWidth(key(), column, width);
    save();
}

void GridColumnLayout::columnsMoved(const QStringList &order)
{
    m_state.setOrder(key(), order);
    save();
}

QList<GridColumnLayout::Column> GridColumnLayout::unmeasured(const QList<Column> &columns) const
{
    QList<Column> result;
    for (const auto &column : columns)
        if (!m_shownColumns.contains(column.first) && !m_widths.contains(column.first))
            result.append(column);
    return result;
}

void GridColumnLayout::setShownColumns(const QList<Column> &columns)
{
    m_shownColumns.clear();
    for (const auto &column : columns)
        m_shownColumns.insert(column.first);
}

void GridColumnLayout::save()
{
    if (!m_defaults)
        return;
    QVariantMap state = m_defaults->map(key());
    // Starts from the stored widths and lays this run's over them, so columns not resized in this
    // run keep their saved width. The stored order likewise stays unless m_state has one.
    QVariantMap widths = state.value(QStringLiteral("widths")).toMap();
    const QHash<QString, qreal> remembered = m_state.widths(key());
    for (auto it = remembered.cbegin(); it != remembered.cend(); ++it)
        widths.insert(it.key(), it.value());
    state.insert(QStringLiteral("widths"), widths);
    if (const std::optional<QStringList> order = m_state.order(key()))
        state.insert(QStringLiteral("order"), *order);
    m_defaults->set(key(), state);
}
