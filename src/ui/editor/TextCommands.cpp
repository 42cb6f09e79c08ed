/*
 * Carries out editing commands on a CodeStorage. A command takes a range, finds its lines through
 * the line map of the storage's delegate, replaces text and returns the range to select
 * afterwards. Commands that edit several lines carry the selection along with
 * adjustedAfterReplacing(), and overRanges() uses the same helper to apply one step to many
 * selections. Loops that walk down the lines look each one up again, so the map must have followed
 * the previous edit by then.
 */
#include "ui/editor/TextCommands.h"

#include "ui/editor/CodeStorage.h"

#include <algorithm>

namespace TextCommands {

namespace {

using Indentation = CodeEditorTypes::IndentationConfiguration;

const LineMap &lineMapOf(const Context &c)
{
    return c.storage.delegate()->lineMap;
}

const LineInfo *lineInfoOf(const Context &c, qint64 line)
{
    return c.storage.delegate()->lineInfo(line);
}

} // namespace

// Where a selection ends up once length characters have taken the place of replaced. A change
// wholly before it shifts it: {10, 5} with {2, 3} replaced by 1 character becomes {8, 5}. A change
// inside it alters its length, and an insertion at its start counts as inside: 2 characters at 10
// give {10, 7}. An insertion at its end, or at a bare caret, leaves it alone, so a command that
// wants the caret behind the new text must move it itself.
CharacterRange adjustedAfterReplacing(CharacterRange selection, CharacterRange replaced, qint64 length)
{
    const qint64 l = selection.location;
    const qint64 n = selection.length;
    const qint64 a = replaced.location;
    const qint64 d = replaced.length;
    const qint64 c = length - d;
    if (a < l && a + d <= l)
        return {l + c < 0 ? l : l + c, n};
    if (a >= l + n)
        return selection;
    if (l <= a && a + d <= l + n && a < l + n)
        return {l, n + c < 0 ? n : n + c};
    // A replacement that overlaps the selection in part: each end that lay in the replaced text
    // moves to the edge of the new text, so the selection keeps what survives.
    auto map = [&](qint64 point, bool isEnd) {
        if (point <= a)
            return point;
        if (point >= a + d)
            return point + c;
        return isEnd ? a + length : a;
    };
    // With {8, 4} replaced by 1 character, {10, 5} becomes {8, 4}: the start falls back to 8 and
    // the end moves from 15 to 12. Taking the maximum keeps the length from going negative.
    const qint64 start = map(l, false);
    const qint64 end = std::max(map(l + n, true), start);
    return {start, end - start};
}

// Runs step from the last range to the first, so an edit does not move the ranges still to come;
// ranges must therefore be in ascending order. Results already collected do move, and the recorder
// corrects them: for carets at 2 and 6 that each insert one character, the second yields 7, which
// becomes 8 after the first insertion, and the answer is 3 and 8.
std::vector<CharacterRange> overRanges(CodeStorage &storage, const std::vector<CharacterRange> &ranges,
                                       const std::function<CharacterRange(CharacterRange)> &step)
{
    std::vector<CharacterRange> collected;
    // Later edits (for ranges earlier in the text) move the text of ranges already collected.
    const std::function<void(const CodeStorage::Change &)> recorder = storage.changeRecorder;
    // The former recorder is still called, and gets its place back after the loop. A result is
    // collected only after its own step, so that step's edits do not shift it twice.
    storage.changeRecorder = [&recorder, &collected](const CodeStorage::Change &change) {
        if (recorder)
            recorder(change);
        for (CharacterRange &range : collected)
            range = adjustedAfterReplacing(range, CharacterRange{change.location, change.oldText.size()},
                                           change.newText.size());
    };
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it) {
        const CharacterRange result = step(*it);
        collected.push_back(result);
    }
    storage.changeRecorder = recorder;
    std::sort(collected.begin(), collected.end(),
              [](const CharacterRange &x, const CharacterRange &y) { return x.location < y.location; });
    std::vector<CharacterRange> merged;
    for (const CharacterRange &range : collected) {
        // Only a true overlap is joined: {0, 4} and {3, 2} become {0, 5}, while {0, 3} and {3, 2}
        // merely touch and stay apart. Equal carets collapse into one.
        if (!merged.empty() && range.location < merged.back().end())
            merged.back() = merged.back().unionWith(range);
        else if (!merged.empty() && range == merged.back())
            continue;
        else
            merged.push_back(range);
    }
    return merged;
}

// Counts characters, not columns, so a tab counts as one. No value means that there is no such
// line, which differs from 0 for a line without indentation.
std::optional<qint64> leadingWhitespaceLength(const CodeStorage &storage, qint64 line)
{
    const LineMap::Entry *entry = storage.delegate()->lineMap.entry(line);
    if (!entry)
        return std::nullopt;
    const QString &text = storage.string();
    qint64 length = 0;
    while (length < entry->range.length) {
        const QChar ch = text.at(entry->range.location + length);
        if (ch != u' ' && ch != u'\t')
            break;
        ++length;
    }
    return length;
}

namespace {

// Where scopes follow indentation, the line keeps its present count, since the layout carries
// meaning there. Otherwise it is the curly bracket depth at the line's start times the indent
// width: depth 2 with width 4 gives 8. A line without info gets 0.
qint64 desiredIndentation(const Context &c, qint64 line)
{
    const LineMap &map = lineMapOf(c);
    if (c.language.indentationSensitiveScoping) {
        const LineMap::Entry *entry = map.entry(line);
        if (!entry)
            return 0;
        const QString &text = c.storage.string();
        qint64 count = 0;
        while (count < entry->range.length) {
            const QChar ch = text.at(entry->range.location + count);
            if (ch != u' ' && ch != u'\t')
                break;
            ++count;
        }
        // A line of whitespace alone has no indentation of its own.
        if (count >= entry->range.length || text.at(entry->range.location + count).isSpace())
            return 0;
        return count;
    }
    const LineInfo *info = lineInfoOf(c, line);
    if (!info)
        return 0;
    return std::max<qint64>(info->curlyBracketDepthStart, 0) * c.indentation.effectiveIndentWidth();
}

} // namespace

// A caret ends up right after the new indentation, whatever column it had; a selection is adjusted
// line by line. Only leading spaces and tabs are replaced, so the line numbers found at the start
// hold throughout the loop.
CharacterRange reindent(const Context &c, CharacterRange range)
{
    const LineMap &map = lineMapOf(c);
    const LineRange lines = map.linesCovering(range);
    if (lines.isEmpty())
        return range;
    if (range.length == 0) {
        const qint64 line = lines.lower;
        const qint64 desired = desiredIndentation(c, line);
        const std::optional<qint64> whitespace = leadingWhitespaceLength(c.storage, line);
        if (!whitespace)
            return range;
        const QString indentation = c.indentation.indentationString(desired);
        const qint64 start = map.entry(line)->range.location;
        c.storage.replaceCharacters(CharacterRange{start, *whitespace}, indentation);
        return {start + indentation.size(), 0};
    }
    CharacterRange result = range;
    for (qint64 line = lines.lower; line < lines.upper; ++line) {
        const qint64 desired = desiredIndentation(c, line);
        const std::optional<qint64> whitespace = leadingWhitespaceLength(c.storage, line);
        if (!whitespace)
            return result;
        const QString indentation = c.indentation.indentationString(desired);
        const qint64 start = map.entry(line)->range.location;
        c.storage.replaceCharacters(CharacterRange{start, *whitespace}, indentation);
        result = adjustedAfterReplacing(result, CharacterRange{start, *whitespace}, indentation.size());
    }
    return result;
}

// Inserts the copy behind the original and moves on to it: a selection comes back as the copied
// text, and a caret advances by the line's length, so at 12 in a line {10, 6} it lands at 18, the
// same column of the copy.
CharacterRange duplicate(const Context &c, CharacterRange range)
{
    const QString &text = c.storage.string();
    if (range.length > 0) {
        if (range.end() > text.size())
            return range;
        c.storage.replaceCharacters(CharacterRange{range.end(), 0}, text.mid(range.location, range.length));
        return {range.end(), range.length};
    }
    const std::optional<qint64> line = lineMapOf(c).lineContaining(range.location);
    if (!line)
        return range;
    const CharacterRange lineRange = lineMapOf(c).entry(*line)->range;
    c.storage.replaceCharacters(CharacterRange{lineRange.end(), 0}, text.mid(lineRange.location, lineRange.length));
    return {range.location + lineRange.length, 0};
}

// Blank lines are indented too. With a level of four spaces a caret at column 3 moves to 7, but
// one at column 0 stays in front of the new level.
CharacterRange shiftRight(const Context &c, CharacterRange range)
{
    const LineRange lines = lineMapOf(c).linesCovering(range);
    const QString level = c.indentation.indentationLevel();
    for (qint64 line = lines.lower; line < lines.upper; ++line) {
        const LineMap::Entry *entry = lineMapOf(c).entry(line);
        if (!entry || level.isEmpty())
            continue;
        const qint64 start = entry->range.location;
        c.storage.replaceCharacters(CharacterRange{start, 0}, level);
        range = adjustedAfterReplacing(range, CharacterRange{start, 0}, level.size());
    }
    return range;
}

CharacterRange shiftLeft(const Context &c, CharacterRange range)
{
    const LineRange lines = lineMapOf(c).linesCovering(range);
    const qint64 tabWidth = c.indentation.effectiveTabWidth();
    for (qint64 line = lines.lower; line < lines.upper; ++line) {
        const LineMap::Entry *entry = lineMapOf(c).entry(line);
        if (!entry)
            continue;
        const QString &text = c.storage.string();
        const qint64 start = entry->range.location;
        qint64 consumed = 0;
        QString putBack;
        qint64 remaining = c.indentation.effectiveIndentWidth();
        bool unchanged = false;
        while (remaining > 0) {
            if (start + consumed >= text.size()) {
                unchanged = true;
                break;
            }
            const QChar ch = text.at(start + consumed);
            if (ch == u' ') {
                ++consumed;
                --remaining;
            } else if (ch == u'\t') {
                const qint64 column = consumed % tabWidth;
                const qint64 width = column == 0 ? tabWidth : tabWidth - column;
                if (width <= remaining) {
                    remaining -= width;
                } else {
                    // A tab wider than what is left to remove is taken whole and the difference
                    // put back as spaces: with tab width 8 and indent width 4, a leading tab
                    // becomes four spaces.
                    putBack += QString(width - remaining, u' ');
                    remaining = 0;
                }
                ++consumed;
            } else {
                break;
            }
        }
        if (unchanged || (consumed == 0 && putBack.isEmpty()))
            continue;
        c.storage.replaceCharacters(CharacterRange{start, consumed}, putBack);
        range = adjustedAfterReplacing(range, CharacterRange{start, consumed}, putBack.size());
    }
    return range;
}

namespace {

// Fills up to the next tab stop, or inserts one tab character when tabs are preferred. With width
// 4, column 5 gives (5 / 4 + 1) * 4 = 8 and so three spaces, while column 4, already on a stop,
// gets a full four.
CharacterRange tabText(const Context &c, CharacterRange range)
{
    const std::optional<qint64> line = lineMapOf(c).lineContaining(range.location);
    if (!line)
        return range;
    const qint64 column = range.location - lineMapOf(c).entry(*line)->range.location;
    const qint64 width = c.indentation.effectiveTabWidth();
    const qint64 nextStop = (column / width + 1) * width;
    const QString text = c.indentation.preference == Indentation::Preference::preferTabs
                             ? QStringLiteral("\t")
                             : QString(nextStop - column, u' ');
    c.storage.replaceCharacters(range, text);
    return {range.location + text.size(), 0};
}

} // namespace

CharacterRange insertTab(const Context &c, CharacterRange range)
{
    switch (c.indentation.tabKey) {
    case Indentation::TabKey::indentsAlways: return reindent(c, range);
    case Indentation::TabKey::insertsTab: return tabText(c, range);
    case Indentation::TabKey::identsInWhitespace: {
        if (range.length > 0)
            return tabText(c, range);
        const std::optional<qint64> line = lineMapOf(c).lineContaining(range.location);
        if (!line)
            return range;
        const std::optional<qint64> whitespace = leadingWhitespaceLength(c.storage, *line);
        if (!whitespace)
            return range;
        // Strictly inside the leading whitespace the key reindents; at its end it already inserts.
        // With four leading spaces, column 3 reindents and column 4 gets tab text.
        if (range.location - lineMapOf(c).entry(*line)->range.location < *whitespace)
            return reindent(c, range);
        return tabText(c, range);
    }
    }
    return range;
}

// The indentation for a line broken off at location. Where scopes follow indentation, it is the
// whitespace in front of location, so column 2 of a line with four leading spaces gives 2.
// Elsewhere the curly brackets left of location count: start depth 1 and one more opened, with
// width 4, give 8.
qint64 predictedIndentation(const Context &c, qint64 location)
{
    const LineMap &map = lineMapOf(c);
    const std::optional<qint64> line = map.lineContaining(location);
    if (!line || !map.entry(*line))
        return 0;
    const LineMap::Entry &entry = *map.entry(*line);
    const qint64 column = location - entry.range.location;
    if (c.language.indentationSensitiveScoping) {
        const QString &text = c.storage.string();
        qint64 count = 0;
        while (count < column && entry.range.location + count < text.size()) {
            const QChar ch = text.at(entry.range.location + count);
            if (ch != u' ' && ch != u'\t')
                break;
            ++count;
        }
        return count;
    }
    const LineInfo *info = lineInfoOf(c, *line);
    if (!info)
        return 0;
    qint64 opened = 0;
    qint64 closed = 0;
    for (const EditorToken &token : info->tokens) {
        // Stopping at the first token past the column relies on the tokens being ordered by
        // location.
        if (token.range.location >= column)
            break;
        if (token.kind.kind == TokenKind::Case::curlyBracketOpen)
            ++opened;
        else if (token.kind.kind == TokenKind::Case::curlyBracketClose)
            ++closed;
    }
    // A level below zero gives no indentation.
    return std::max<qint64>(info->curlyBracketDepthStart + opened - closed, 0)
           * c.indentation.effectiveIndentWidth();
}

// The indentation is worked out before the edit, while the line's tokens still describe the
// unbroken line. The caret lands behind it: from 10, a one-character break and four spaces give
// 15.
CharacterRange insertNewline(const Context &c, CharacterRange range, const QString &lineBreakText)
{
    const qint64 columns = c.indentation.indentOnReturn ? predictedIndentation(c, range.location) : 0;
    const QString indentation = c.indentation.indentationString(columns);
    c.storage.replaceCharacters(range, lineBreakText + indentation);
    c.storage.delegate()->tokenCompletionCharacters = 0;
    return {range.location + lineBreakText.size() + indentation.size(), 0};
}

namespace {

// Only the first token counts, so code with a comment behind it is not a commented line. A true
// result also guarantees info with at least one token, which uncomment depends on.
bool lineIsCommented(const Context &c, qint64 line)
{
    const LineInfo *info = lineInfoOf(c, line);
    return info && !info->tokens.empty() && info->tokens.front().kind.kind == TokenKind::Case::singleLineComment;
}

} // namespace

// A caret toggles its line, and a selection over several lines is commented or uncommented as a
// block. Within one line, a selection inside a nested comment opened there is unwrapped, one with
// an end in another comment toggles the line comment, and the rest are wrapped.
CharacterRange toggleComment(const Context &c, CharacterRange range)
{
    const LineMap &map = lineMapOf(c);
    const LineRange lines = map.linesCovering(range);
    if (lines.isEmpty())
        return range;
    auto comment = [&](qint64 line, CharacterRange current) {
        if (!c.language.singleLineComment || !map.entry(line))
            return current;
        const qint64 start = map.entry(line)->range.location;
        c.storage.replaceCharacters(CharacterRange{start, 0}, *c.language.singleLineComment);
        return adjustedAfterReplacing(current, CharacterRange{start, 0}, c.language.singleLineComment->size());
    };
    auto uncomment = [&](qint64 line, CharacterRange current) {
        const LineMap::Entry *entry = map.entry(line);
        const EditorToken token = lineInfoOf(c, line)->tokens.front();
        const qint64 location = entry->range.location + token.range.location;
        if (location < 0)
            return current;
        const CharacterRange removed{location, c.language.singleLineComment
                                                   ? qint64(c.language.singleLineComment->size())
                                                   : token.range.length};
        c.storage.replaceCharacters(removed, QString());
        return adjustedAfterReplacing(current, removed, 0);
    };
    auto toggle = [&](qint64 line, CharacterRange current) {
        return lineIsCommented(c, line) ? uncomment(line, current) : comment(line, current);
    };
    auto wrap = [&](CharacterRange current) -> CharacterRange {
        if (!c.language.nestedComment)
            return current;
        const auto &[open, close] = *c.language.nestedComment;
        // The closing marker goes in first, since inserting the opening one would move the end.
        // With a two-character opening marker, {10, 5} returns as {12, 5}, the same text.
        c.storage.replaceCharacters(CharacterRange{current.end(), 0}, close);
        c.storage.replaceCharacters(CharacterRange{current.location, 0}, open);
        return {current.location + open.size(), current.length};
    };

    if (range.length == 0)
        return toggle(lines.lower, range);
    if (lines.count() == 1) {
        const qint64 line = lines.lower;
        const LineMap::Entry *entry = map.entry(line);
        const LineInfo *info = lineInfoOf(c, line);
        if (!entry)
            return range;
        if (!info)
            return wrap(range);
        const qint64 start = range.location - entry->range.location;
        const qint64 end = range.end() - entry->range.location;
        const CharacterRange relative{start, end - start};
        if (c.language.nestedComment) {
            const auto &[open, close] = *c.language.nestedComment;
            for (const CharacterRange &commentRange : info->commentRanges) {
                const std::optional<CharacterRange> overlap = commentRange.intersection(relative);
                // A comment carried over from an earlier line has no opening marker here to
                // remove.
                const bool opensHere = std::any_of(
                    info->tokens.begin(), info->tokens.end(), [&](const EditorToken &token) {
                        return token.kind.kind == TokenKind::Case::nestedCommentOpen
                               && token.range.location == commentRange.location;
                    });
                if (overlap && *overlap == relative && opensHere) {
                    const qint64 p = entry->range.location + commentRange.location;
                    const qint64 q = commentRange.length;
                    // Deleting from the back keeps p valid for the second edit.
                    c.storage.replaceCharacters(CharacterRange{p + q - close.size(), close.size()}, QString());
                    c.storage.replaceCharacters(CharacterRange{p, open.size()}, QString());
                    // Clips the selection to what is left of the comment. With two-character
                    // markers and a comment {10, 9}, both the inner text {12, 5} and the whole
                    // {10, 9} come out as {10, 5}.
                    const qint64 location = std::max<qint64>(range.location - open.size(), p);
                    const qint64 contentEnd = p + q - open.size() - close.size();
                    const qint64 newEnd = std::min<qint64>(range.end() - open.size(), contentEnd);
                    if (newEnd < location)
                        return range;
                    return {location, newEnd - location};
                }
            }
        }
        for (const CharacterRange &commentRange : info->commentRanges) {
            auto inside = [&](qint64 column) {
                return column >= commentRange.location && column < commentRange.end();
            };
            // Wrapping here could cut across an existing comment, so the line comment is toggled
            // instead. The exclusive end is tested too, so a selection that stops exactly where a
            // comment starts counts as touching it.
            if (inside(start) || inside(end))
                return toggle(line, range);
        }
        return wrap(range);
    }
    CharacterRange result = range;
    // Only the first and last lines decide. If either is not commented, lines that already have a
    // marker get a second one, so toggling again takes off just the added markers and restores the
    // mix.
    const bool allCommented = lineIsCommented(c, lines.lower) && lineIsCommented(c, lines.upper - 1);
    // Goes upwards so that an edit does not move the lines still to be handled.
    for (qint64 line = lines.upper - 1; line >= lines.lower; --line) {
        if (!map.entry(line))
            continue;
        if (allCommented) {
            if (lineIsCommented(c, line))
                result = uncomment(line, result);
        } else {
            result = comment(line, result);
        }
    }
    return result;
}

// The first terminator found sets the style for the whole text, with CR LF kept as a pair: CR LF
// first and LF later gives CR LF. A text without a terminator gives LF.
QString lineBreak(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (LineMap::isLineTerminator(text.at(i))) {
            if (text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                return QStringLiteral("\r\n");
            return QString(text.at(i));
        }
    }
    return QStringLiteral("\n");
}

} // namespace TextCommands
