/*
 * Splits a text into lines and keeps the list up to date as the text is edited. Each entry's range
 * includes its line terminator, and the entries follow one another without gaps, which the binary
 * search relies on. After an edit, applyEdit finds the old lines affected, splits only the
 * matching stretch of the new text, and shifts the entries behind it. The map holds no text, so it
 * must be given every edit, in order.
 */
#include "ui/editor/LineMap.h"

#include <algorithm>

namespace {

qint64 lineStart(const QString &text, qint64 index)
{
    qint64 j = index;
    // An index between CR and LF belongs to the line that the pair ends.
    if (j > 0 && j < text.size() && text.at(j) == u'\n' && text.at(j - 1) == u'\r')
        --j;
    while (j > 0 && !LineMap::isLineTerminator(text.at(j - 1)))
        --j;
    return j;
}

// Returns the index just after the line's terminator, taking CR LF as one, or the text's size if
// the line has none.
qint64 lineEnd(const QString &text, qint64 index)
{
    const qint64 n = text.size();
    qint64 j = index;
    while (j < n && !LineMap::isLineTerminator(text.at(j)))
        ++j;
    if (j >= n)
        return n;
    if (text.at(j) == u'\r' && j + 1 < n && text.at(j + 1) == u'\n')
        return j + 2;
    return j + 1;
}

} // namespace

bool LineMap::isLineTerminator(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

CharacterRange LineMap::lineRange(const QString &text, CharacterRange range)
{
    const qint64 n = text.size();
    const qint64 location = std::clamp<qint64>(range.location, 0, n);
    // The end is judged by the last character inside the range, so a range that stops right after
    // a terminator does not take in the next line: in "a\nb", {0, 2} stays {0, 2}.
    const qint64 last = range.length > 0 ? std::clamp<qint64>(range.end() - 1, location, n) : location;
    const qint64 start = lineStart(text, location);
    qint64 end = lineEnd(text, last);
    end = std::max(end, std::min(range.end(), n));
    return {start, end - start};
}

LineMap::LineMap(const QString &text) : m_lines(lineEntries(text)) {}

std::vector<LineMap::Entry> LineMap::lineEntries(const QString &text)
{
    std::vector<Entry> entries;
    const qint64 n = text.size();
    qint64 p = 0;
    while (p < n) {
        const qint64 end = lineEnd(text, p);
        entries.push_back(Entry{{p, end - p}, std::nullopt});
        p = end;
    }
    // An empty text, or one that ends in a terminator, gets an empty last line for the caret:
    // "a\n" gives {0, 2} and {2, 0}.
    if (n == 0 || isLineTerminator(text.at(n - 1)))
        entries.push_back(Entry{{n, 0}, std::nullopt});
    return entries;
}

const LineMap::Entry *LineMap::entry(qint64 line) const
{
    if (line < 0 || line >= count())
        return nullptr;
    return &m_lines[size_t(line)];
}

std::optional<qint64> LineMap::lineContaining(qint64 index) const
{
    // The end of the text lies inside no range, but a caret there belongs to the last line.
    if (!m_lines.empty() && index == m_lines.back().range.end())
        return count() - 1;
    return lineStrictlyContaining(index);
}

std::optional<qint64> LineMap::lineStrictlyContaining(qint64 index) const
{
    if (m_lines.empty())
        return std::nullopt;
    qint64 low = 0;
    qint64 remaining = count();
    // Narrows to the last line that starts at or before the index. The check after the loop then
    // rejects an index before the first line or past the end.
    while (remaining > 1) {
        const qint64 half = remaining / 2;
        const qint64 middle = low + half;
        if (m_lines[size_t(middle)].range.location <= index) {
            low = middle;
            remaining -= half;
        } else {
            remaining = half;
        }
    }
    const CharacterRange &range = m_lines[size_t(low)].range;
    if (index >= range.location && index - range.location < range.length)
        return low;
    return std::nullopt;
}

LineRange LineMap::linesCovering(CharacterRange range) const
{
    const qint64 last = count() - 1;
    const qint64 s = std::max<qint64>(range.location, 0);
    const qint64 e = range.length >= 1 ? range.end() - 1 : s;
    const std::optional<qint64> a = lineContaining(s);
    const std::optional<qint64> b = lineStrictlyContaining(e);
    if (!a)
        return range.location < 0 ? LineRange{0, 0} : LineRange{last, last};
    if (range.length < 0)
        return {*a, *a};
    if (last >= 0 && range == m_lines[size_t(last)].range)
        return {last, last + 1};
    return {*a, b.value_or(last) + 1};
}

LineRange LineMap::linesTouching(CharacterRange range) const
{
    const LineRange covering = linesCovering(range);
    if (!m_lines.empty()) {
        const CharacterRange &last = m_lines.back().range;
        if (last.length == 0 && range.end() == last.location)
            return {covering.lower, count()};
    }
    return covering;
}

CharacterRange LineMap::characterRange(LineRange lines) const
{
    auto startOf = [&](qint64 line) { return entry(line) ? entry(line)->range.location : 0; };
    auto endOf = [&](qint64 line) { return entry(line) ? entry(line)->range.end() : 0; };
    // An empty line range gives the range of the first line; a line that does not exist counts as
    // 0.
    const qint64 start = lines.isEmpty() ? startOf(0) : startOf(lines.lower);
    const qint64 end = lines.isEmpty() ? endOf(0) : endOf(lines.upper - 1);
    return {start, end - start};
}

LineRange LineMap::linesReplaced(CharacterRange editedRange, qint64 changeInLength, const QString *newText) const
{
    LineRange lines = linesReplacedByTheEdit(editedRange, changeInLength);
    const qint64 before = editedRange.location - 1;
    if (newText && before >= 0 && before < newText->size() && newText->at(before) == u'\r') {
        if (const std::optional<qint64> line = lineStrictlyContaining(before); line && *line < lines.lower)
            lines = lines.isEmpty() ? LineRange{*line, *line + 1} : LineRange{*line, lines.upper};
    }
    return lines;
}

LineRange LineMap::linesReplacedByTheEdit(CharacterRange editedRange, qint64 changeInLength) const
{
    // The edited range is in terms of the new text; taking off the change in length gives the
    // length of the old text it replaced.
    const qint64 oldLength = editedRange.length - changeInLength;
    if (editedRange.location < 0 || oldLength < 0)
        return {0, 0};
    const qint64 textEnd = m_lines.empty() ? 0 : m_lines.back().range.end();
    CharacterRange range{editedRange.location, 0};
    if (editedRange.location != textEnd) {
        // One character more than was replaced, because removing a terminator joins the next line
        // on. Deleting the LF of "a\nb" gives {1, 2}, which reaches both lines.
        const std::optional<CharacterRange> clipped =
            CharacterRange{editedRange.location, oldLength + 1}.intersection(CharacterRange{0, textEnd});
        if (!clipped)
            return {0, 0};
        range = *clipped;
    }
    return linesTouching(range);
}

LineMap::Replacement LineMap::applyEdit(const QString &newText, CharacterRange editedRange, qint64 changeInLength)
{
    const LineRange replaced = linesReplaced(editedRange, changeInLength, &newText);
    const qint64 n = newText.size();
    CharacterRange range{editedRange.location, 0};
    if (editedRange.location != n) {
        range = CharacterRange{editedRange.location, editedRange.length + 1}
                    .intersection(CharacterRange{0, n})
                    .value_or(CharacterRange{std::clamp<qint64>(editedRange.location, 0, n), 0});
    }
    CharacterRange widened = lineRange(newText, range);
    if (!replaced.isEmpty()) {
        // The new lines must cover exactly the old lines they replace: a deletion at the very end
        // can leave the widened range short of the first of them (CR LF cut to CR, for one).
        const qint64 start = std::min(widened.location, m_lines[size_t(replaced.lower)].range.location);
        // Adding the change turns an old end into a new one. When "a\r\n" is cut to "a\r", the
        // start moves back from 2 to 0 and the old end 3 becomes 2.
        const qint64 end = std::max(widened.end(), m_lines[size_t(replaced.upper - 1)].range.end() + changeInLength);
        widened = CharacterRange{start, std::min<qint64>(end, n) - start};
    }
    std::vector<Entry> entries = lineEntries(newText.mid(widened.location, widened.length));
    for (Entry &entry : entries)
        entry.range.location += widened.location;
    // Splitting a piece that ends in a terminator adds an empty last line. It is real only if the
    // replaced lines reached the end of the map; otherwise the next entry already starts there.
    if (!entries.empty() && entries.back().range.length == 0
        && !(!replaced.isEmpty() && replaced.upper == count()))
        entries.pop_back();
    if (qint64(entries.size()) == replaced.count()) {
        // The usual keystroke: as many lines as before, so no entry after them has to move.
        std::move(entries.begin(), entries.end(), m_lines.begin() + replaced.lower);
    } else {
        m_lines.erase(m_lines.begin() + replaced.lower, m_lines.begin() + replaced.upper);
        m_lines.insert(m_lines.begin() + replaced.lower, std::make_move_iterator(entries.begin()),
                       std::make_move_iterator(entries.end()));
    }
    for (size_t i = size_t(replaced.lower) + entries.size(); i < m_lines.size(); ++i)
        m_lines[i].range.location += changeInLength;
    return {replaced, qint64(entries.size())};
}

// Passing no info clears the line's info; a line outside the map is ignored.
void LineMap::setLineInfo(std::optional<LineInfo> info, qint64 line)
{
    if (line < 0 || line >= count())
        return;
    m_lines[size_t(line)].info = std::move(info);
}
