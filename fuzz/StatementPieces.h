#pragma once

#include "FuzzSupport.h"

#include <QStringList>

// What every statement splitter promises: non-empty pieces trimmed of what its engine reads as
// blank, taken from the text in order, each of which splits again into itself alone.
template <typename Split, typename Blank>
void checkStatementPieces(const QString &text, const QStringList &pieces, Split split, Blank isBlank)
{
    qsizetype from = 0;
    for (const QString &piece : pieces) {
        FUZZ_CHECK(!piece.isEmpty() && !isBlank(piece.front()) && !isBlank(piece.back()), piece);
        const qsizetype at = text.indexOf(piece, from);
        FUZZ_CHECK(at >= 0, piece);
        from = at + piece.size();
        const QStringList again = split(piece);
        // "--" right before a semicolon is text, but a piece ending in it ends in a comment.
        if (again.isEmpty() && piece.endsWith(QLatin1String("--")))
            continue;
        FUZZ_CHECK(again == QStringList{piece}, piece + QStringLiteral(" -> ") + again.join(QStringLiteral(" | ")));
    }
}
