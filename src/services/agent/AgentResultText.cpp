/*
 * Lays out query results, table columns and table lists as plain text. A query result is first
 * reduced to short cell strings, then measured, and only then padded, so the column widths come
 * from the text that is shown. The header row goes through the same list and the same line
 * formatter as the data rows, which keeps the columns aligned. Cell lengths are taken with
 * characterCount and cuts made with firstCharacters, so a cut does not split a grapheme cluster.
 */
#include "services/agent/AgentResultText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace agent_text {

namespace {

constexpr qsizetype cellCut = 100;
// Leaves room for the three dots: a cell of 101 characters becomes 97 plus "...", which is 100
// again and so still fits under widthCap. The three constants have to change together.
constexpr qsizetype cutLength = 97;
// Takes effect on column names, which are not shortened with dots: a name of 130 characters is cut
// to 100 when its line is formatted.
constexpr qsizetype widthCap = 100;
const QString separator = QStringLiteral(" | ");
const QString nullText = QStringLiteral("NULL");

// The position after the first `count` grapheme clusters, or -1 when the text has no more.
qsizetype positionAfter(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (seen < count) {
        // A text with exactly `count` clusters still succeeds and gives its full length; a count
        // of 0 gives position 0.
        if (finder.toNextBoundary() < 0)
            return -1;
        ++seen;
    }
    return finder.position();
}

QString fitted(const QString &cell, qsizetype width)
{
    const qsizetype length = characterCount(cell);
    if (length > width)
        return firstCharacters(cell, width);
    // The padding counts clusters, not QChars: an "e" with a combining accent is two QChars but
    // one character, so at width 5 it gets four spaces.
    return cell + QString(width - length, QLatin1Char(' '));
}

} // namespace

qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QString firstCharacters(const QString &text, qsizetype count)
{
    const qsizetype end = positionAfter(text, count);
    return end < 0 ? text : text.left(end);
}

QString formatResultLine(const QStringList &cells, const QList<qsizetype> &widths)
{
    QStringList out;
    // value() gives 0 for a column without a width, and a cell fitted to width 0 comes out empty.
    for (qsizetype i = 0; i < cells.size(); ++i)
        out.append(fitted(cells.at(i), widths.value(i)));
    return out.join(separator);
}

QString formatQueryResultForAgent(const QList<QueryResult> &results)
{
    if (results.isEmpty())
        return QStringLiteral("Query executed successfully. No results returned.");
    const QueryResult &result = results.first();
    const QStringList names = result.columnNames();
    if (names.isEmpty())
        return QStringLiteral("Query executed successfully. No columns returned.");
    const qint64 rowCount = result.rowCount();
    const qint64 shown = std::min<qint64>(rowCount, shownRowLimit);
    // The stored index of each column is looked up once here, not again for each row.
    QList<qsizetype> storeColumns;
    for (const QString &name : names)
        storeColumns.append(result.storedColumnIndex(name));

    // Row 0 is the header, so its names count towards the widths; the output loop below starts at
    // 1 for the same reason.
    QList<QStringList> table{names};
    for (qint64 row = 0; row < shown; ++row) {
        QStringList cells;
        for (const qsizetype column : storeColumns) {
            // A column name with no stored index and a cell without a value both read as NULL.
            const std::optional<DatabaseValue> value = column < 0 ? std::nullopt : result.value(row, column);
            QString text = value ? value->description() : nullText;
            if (characterCount(text) > cellCut)
                text = firstCharacters(text, cutLength) + QStringLiteral("...");
            cells.append(text);
        }
        table.append(cells);
    }
    // Measured after the cells were cut and over the shown rows only, so a long value in row 51
    // does not widen a column.
    QList<qsizetype> widths(names.size(), 0);
    for (const QStringList &cells : table)
        for (qsizetype i = 0; i < cells.size(); ++i)
            widths[i] = std::max(widths[i], characterCount(cells.at(i)));
    QStringList dashes;
    for (qsizetype &width : widths) {
        width = std::min(width, widthCap);
        dashes.append(QString(width, QLatin1Char('-')));
    }

    QString out = formatResultLine(table.first(), widths) + QLatin1Char('\n') + dashes.join(separator) + QLatin1Char('\n');
    for (qsizetype i = 1; i < table.size(); ++i)
        out += formatResultLine(table.at(i), widths) + QLatin1Char('\n');
    // The row limit is tested first because rowCount then covers only the rows that were read, not
    // a total. Otherwise 50 rows give "50 row(s) returned." and 120 rows give "... (120 total
    // rows, showing first 50)".
    if (result.rowLimitReached)
        out += QStringLiteral("... (more than %1 rows, showing first %2)\n").arg(rowCount).arg(shownRowLimit);
    else if (rowCount <= shownRowLimit)
        out += QString::number(rowCount) + QStringLiteral(" row(s) returned.\n");
    else
        out += QStringLiteral("... (%1 total rows, showing first %2)\n").arg(rowCount).arg(shownRowLimit);
    return out;
}

QString formatTableSchemaForAgent(const QString &tableName, const QString &schemaName,
                                  const QList<DatabaseSchemaInfo> &columns)
{
    QString out = QStringLiteral("Table: ") + tableName + QLatin1Char('\n');
    if (!schemaName.isEmpty())
        out += QStringLiteral("Schema: ") + schemaName + QLatin1Char('\n');
    out += QStringLiteral("Columns (%1):\n").arg(columns.size());
    for (const DatabaseSchemaInfo &column : columns) {
        out += QStringLiteral("- ") + column.columnName + QStringLiteral(": ") + column.dataType;
        // One [PK] mark however many key constraints the column has, while each foreign key with a
        // known target table adds its own mark.
        if (!column.primaryKeyConstraints().isEmpty())
            out += QStringLiteral(" [PK]");
        for (const ConstraintInfo &key : column.foreignKeyConstraints())
            if (key.referencedTable)
                out += QStringLiteral(" [FK -> ") + *key.referencedTable + QLatin1Char(']');
        // Only the exact text "NO" adds the mark; the comparison is case-sensitive.
        if (column.isNullable == QLatin1String("NO"))
            out += QStringLiteral(" NOT NULL");
        if (column.columnDefault)
            out += QStringLiteral(" DEFAULT ") + *column.columnDefault;
        out += QLatin1Char('\n');
    }
    return out;
}

QString tableListingText(const QString &connectionName, const std::optional<QStringList> &schemas,
                         bool componentNames, const QList<CollectionWrapper> &tables)
{
    // Carries a line feed at both ends, so a schema line is followed by a blank line before the
    // tables. Without schemas the list starts right under the first line.
    QString schemaLine;
    if (schemas && !schemas->isEmpty())
        schemaLine = QLatin1Char('\n') + (componentNames ? QStringLiteral("Available components") : QStringLiteral("Available schemas"))
            + QStringLiteral(": ") + schemas->join(QStringLiteral(", ")) + QLatin1Char('\n');
    QStringList lines;
    for (const CollectionWrapper &table : tables)
        lines.append(QStringLiteral("- ") + table.name + QStringLiteral(" (") + table.type + QLatin1Char(')'));
    return QStringLiteral("Tables in ") + connectionName + QLatin1Char(':') + schemaLine + QLatin1Char('\n')
        + lines.join(QLatin1Char('\n'));
}

} // namespace agent_text
