/*
 * Turns the counts and flags of a chart run into one line of English text. chartCutNote() collects
 * a phrase for each cut that applies, in a fixed order, and joins them;
 * chartNoteWithLeftOutSlices() extends such a line with the pie's count, using the same separator.
 */
#include "services/notebook/ChartNote.h"

#include <QLocale>
#include <QStringList>

namespace {

const QString separator = QStringLiteral(" \u00B7 ");

} // namespace

QString chartCutNote(const ChartCuts &cuts)
{
    // The default locale formats the numbers, so 10000 reads "10,000" under US English, while the
    // words stay English.
    const QLocale locale;
    const auto count = [&locale](qint64 n) { return locale.toString(n); };
    QStringList parts;
    if (cuts.sourceCut)
        parts.append(QStringLiteral("The query output was cut at its cache limit"));
    if (cuts.documentCapReached)
        parts.append(QStringLiteral("Computed over the first %1 documents").arg(count(cuts.documentCap)));
    // A grouped run with a rowLimit of 500 gives "Only the first 500 groups".
    if (cuts.rowCapReached)
        parts.append(QStringLiteral("Only the first %1 %2").arg(count(cuts.rowLimit), cuts.grouped ? QStringLiteral("groups") : QStringLiteral("rows")));
    // Equal counts, including the default 0 of 0, add nothing; 20 kept of 35 gives "Showing 20 of
    // 35 categories".
    if (cuts.keptCategories < cuts.totalCategories)
        parts.append(QStringLiteral("Showing %1 of %2 categories").arg(count(cuts.keptCategories), count(cuts.totalCategories)));
    // Exactly one takes the singular, "1 row without an x value left out"; the two counts below
    // follow the same pattern.
    if (cuts.rowsWithoutX > 0)
        parts.append(QStringLiteral("%1 without an x value left out")
                         .arg(cuts.rowsWithoutX == 1 ? QStringLiteral("1 row") : count(cuts.rowsWithoutX) + QStringLiteral(" rows")));
    if (cuts.cellsWithoutNumber > 0)
        parts.append(QStringLiteral("%1 not a finite number left out")
                         .arg(cuts.cellsWithoutNumber == 1 ? QStringLiteral("1 value") : count(cuts.cellsWithoutNumber) + QStringLiteral(" values")));
    if (cuts.filtersLeftOut > 0)
        parts.append(QStringLiteral("%1 not applied")
                         .arg(cuts.filtersLeftOut == 1 ? QStringLiteral("1 filter") : count(cuts.filtersLeftOut) + QStringLiteral(" filters")));
    return parts.join(separator);
}

QString chartNoteWithLeftOutSlices(const QString &note, qsizetype leftOutSlices)
{
    if (leftOutSlices <= 0)
        return note;
    const QString slices = QStringLiteral("%1 without a positive value left out")
                               .arg(leftOutSlices == 1 ? QStringLiteral("1 slice")
                                                       : QLocale().toString(qint64(leftOutSlices)) + QStringLiteral(" slices"));
    // An empty note is replaced rather than extended, so the line never starts with a separator.
    return note.isEmpty() ? slices : note + separator + slices;
}
