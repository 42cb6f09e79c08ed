#pragma once

#include <QString>

// Where the caret stops and where a deletion ends in the editor's text. The text is stepped over a
// line terminator (CR LF as one) or a whole user-perceived character (grapheme cluster) at a time,
// so no command leaves half of a CR LF, a surrogate pair or a character with its combining marks.
namespace TextBoundaries {

// A UTF-16 unit that belongs to a word: a letter, a digit, "_" or "$"; never half a surrogate pair.
bool isWordCharacter(QChar c);

qint64 previousCharacter(const QString &text, qint64 offset);
qint64 nextCharacter(const QString &text, qint64 offset);

// Back over spaces and punctuation, then over one word (letters, digits, "_" and "$"). A line
// terminator or a pictographic symbol (an emoji) right before the offset goes on its own.
qint64 previousWord(const QString &text, qint64 offset);
// The same forwards: over spaces and punctuation, then to the end of the next word.
qint64 nextWord(const QString &text, qint64 offset);

// The start of the offset's line; from there, the start of the terminator before it.
qint64 previousLineStart(const QString &text, qint64 offset);
// The end of the offset's line before its terminator; from there, the end of that terminator.
qint64 nextLineEnd(const QString &text, qint64 offset);

} // namespace TextBoundaries
