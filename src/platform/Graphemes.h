#pragma once

#include <QString>

// User-perceived characters (extended grapheme clusters), the unit that lengths shown to people
// and cut points use, never bytes or UTF-16 units.
qsizetype graphemeCount(const QString &text);
// The first count characters of the text, the whole text when it is shorter.
QString graphemePrefix(const QString &text, qsizetype count);
