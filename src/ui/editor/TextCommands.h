#pragma once

#include "ui/editor/CodeEditorTypes.h"
#include "ui/editor/language/EditorLanguage.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class CodeStorage;

// The editor's text commands as functions over the code storage: each takes one selected range,
// changes the text through the storage and gives the range that follows it. Free of widgets; the
// code view runs them over its selections as one undoable step. Character and line boundaries
// come from TextBoundaries.
namespace TextCommands {

struct Context {
    CodeStorage &storage;
    const EditorLanguage &language;
    const CodeEditorTypes::IndentationConfiguration &indentation;
};

// A selection after the replacement of `replaced` by text of `length` units.
CharacterRange adjustedAfterReplacing(CharacterRange selection, CharacterRange replaced, qint64 length);
// Runs the step over each range, the last first; ranges already done follow the later changes.
// Gives the resulting ranges in text order, overlapping ones merged.
std::vector<CharacterRange> overRanges(CodeStorage &storage, const std::vector<CharacterRange> &ranges,
                                       const std::function<CharacterRange(CharacterRange)> &step);

// Spaces and tabs at the start of the line; none for a line that does not exist.
std::optional<qint64> leadingWhitespaceLength(const CodeStorage &storage, qint64 line);
// The indentation a new line started at the location gets.
qint64 predictedIndentation(const Context &context, qint64 location);
// The text's first line terminator ("\n" when it has none).
QString lineBreak(const QString &text);

// A selection is repeated after itself, an insertion point's line after that line.
CharacterRange duplicate(const Context &context, CharacterRange range);
CharacterRange reindent(const Context &context, CharacterRange range);
CharacterRange shiftRight(const Context &context, CharacterRange range);
CharacterRange shiftLeft(const Context &context, CharacterRange range);
// The Tab key, as the indentation's tab key setting says.
CharacterRange insertTab(const Context &context, CharacterRange range);
CharacterRange insertNewline(const Context &context, CharacterRange range, const QString &lineBreakText);
// Line comments on or off, or a nested comment around (or off) a selection within one line.
CharacterRange toggleComment(const Context &context, CharacterRange range);

} // namespace TextCommands
