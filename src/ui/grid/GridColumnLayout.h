#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class GridCellPresentation;
class GridColumnState;
class UserDefaults;

// The widths and order of one grid's columns: estimated from a sample of the rows, remembered in
// the column state it is given (shared by the grids of one table while the application runs) and
// saved in the user defaults (kept across launches) under the grid's table key.
class GridColumnLayout {
public:
    // A column's name and type, in result order.
    using Column = std::pair<QString, QString>;

    // Without defaults the layout is kept in the column state alone.
    GridColumnLayout(GridColumnState &state, UserDefaults *defaults, const QString &cacheNamespace,
                     const QString &tableName);

    // "<namespace or global>_<table>": where this grid's widths and order are kept.
    QString key() const;
    void setTableName(const QString &tableName) { m_tableName = tableName; }

    // The header's titles and the cells are measured (and the titles drawn) in this font.
    static QFont titleFont(QFont::Weight weight);
    // How many rows are measured for a result of this many.
    static int sampleSize(int rowCount);
    // The first and last few rows and random ones between, sorted; all rows when there are no more than k.
    static QList<int> sampleRowIndices(int rowCount, int sampleSize);
    // Estimates each column without a remembered width from a sample of the cells and its title.
    void estimateWidths(const QList<Column> &columns, const GridCellPresentation &cells);

    // The columns in the remembered order; those never placed follow in the given order.
    QList<Column> ordered(const QList<Column> &columns) const;
    // The width a column was left at (this run, then a former launch), else its estimate.
    std::optional<qreal> rememberedWidth(const QString &column);
    // The width a double click on the column's edge gives.
    int sizeToFitWidth(const QString &column) const;
    std::optional<qreal> estimatedWidth(const QString &column) const;
    // Keeps a width shown before the columns are rebuilt, without saving it.
    void keepWidth(const QString &column, qreal width) { m_widths.insert(column, width); }

    // The user's changes: remembered and saved.
    void columnResized(const QString &column, qreal width);
    void columnsMoved(const QStringList &order);

    // The columns of a new result that were neither shown before nor estimated.
    QList<Column> unmeasured(const QList<Column> &columns) const;
    void setShownColumns(const QList<Column> &columns);
    void forgetShownColumns() { m_shownColumns.clear(); }

    const QHash<QString, qreal> &widths() const { return m_widths; }

private:
    void save();

    GridColumnState &m_state;
    UserDefaults *m_defaults;
    QString m_cacheNamespace;
    QString m_tableName;
    // The widths this grid shows or estimated, by column.
    QHash<QString, qreal> m_widths;
    QSet<QString> m_shownColumns;
};
