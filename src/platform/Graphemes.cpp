/*
 * Counts and cuts text at the boundaries QTextBoundaryFinder reports, so a letter followed by a
 * combining accent counts as one and is not split.
 */
#include "platform/Graphemes.h"

#include <QTextBoundaryFinder>

qsizetype graphemeCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString graphemePrefix(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype end = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        // No boundary is left (-1), so the text is shorter than asked.
        if (next < 0)
            return text;
        end = next;
        ++seen;
    }
    return text.left(end);
}
