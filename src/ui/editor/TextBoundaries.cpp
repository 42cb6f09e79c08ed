#include "ui/editor/TextBoundaries.h"

#include "ui/editor/LineMap.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

qint64 lineContentStart(const QString &text, qint64 offset)
{
    while (offset > 0 && !LineMap::isLineTerminator(text.at(offset - 1)))
        --offset;
    return offset;
}

qint64 lineContentEnd(const QString &text, qint64 offset)
{
    while (offset < text.size() && !LineMap::isLineTerminator(text.at(offset)))
        ++offset;
    return offset;
}

// The length of the terminator that ends right before offset, or starts at it; 0 if there is none.
qint64 terminatorBefore(const QString &text, qint64 offset)
{
    if (offset <= 0 || !LineMap::isLineTerminator(text.at(offset - 1)))
        return 0;
    return offset >= 2 && text.at(offset - 1) == u'\n' && text.at(offset - 2) == u'\r' ? 2 : 1;
}

qint64 terminatorAt(const QString &text, qint64 offset)
{
    if (offset >= text.size() || !LineMap::isLineTerminator(text.at(offset)))
        return 0;
    return text.at(offset) == u'\r' && offset + 1 < text.size() && text.at(offset + 1) == u'\n' ? 2 : 1;
}

// The characters of one line's content. A character never reaches over a line terminator (each
// terminator, CR LF included, is a character of its own), so the line is all the context needed.
class LineCharacters {
public:
    enum class Kind { word, symbol, other };

    LineCharacters(const QString &text, qint64 offset)
        : start(lineContentStart(text, offset)), end(lineContentEnd(text, offset)), m_text(text),
          m_finder(QTextBoundaryFinder::Grapheme, text.constData() + start, end - start)
    {
    }

    // The start of the character that ends at offset; offset lies after the line's start.
    qint64 before(qint64 offset)
    {
        m_finder.setPosition(offset - start);
        const qsizetype previous = m_finder.toPreviousBoundary();
        return previous < 0 ? start : start + previous;
    }

    // The end of the character that starts at offset; offset lies before the line's end.
    qint64 after(qint64 offset)
    {
        m_finder.setPosition(offset - start);
        const qsizetype next = m_finder.toNextBoundary();
        return next < 0 ? end : start + next;
    }

    // What the character starting at offset is, by its first code point.
    Kind kind(qint64 offset) const
    {
        char32_t point = m_text.at(offset).unicode();
        if (QChar::isHighSurrogate(point) && offset + 1 < end && m_text.at(offset + 1).isLowSurrogate())
            point = QChar::surrogateToUcs4(m_text.at(offset), m_text.at(offset + 1));
        if (point == U'$' || point == U'_' || QChar::isLetterOrNumber(point))
            return Kind::word;
        return QChar::category(point) == QChar::Symbol_Other ? Kind::symbol : Kind::other;
    }

    const qint64 start;
    const qint64 end;

private:
    const QString &m_text;
    QTextBoundaryFinder m_finder;
};

} // namespace

namespace TextBoundaries {

bool isWordCharacter(QChar c)
{
    return !c.isSurrogate() && (c == u'$' || c == u'_' || c.isLetterOrNumber());
}

qint64 previousCharacter(const QString &text, qint64 offset)
{
    offset = std::clamp<qint64>(offset, 0, text.size());
    if (offset == 0)
        return 0;
    if (const qint64 terminator = terminatorBefore(text, offset))
        return offset - terminator;
    return LineCharacters(text, offset).before(offset);
}

qint64 nextCharacter(const QString &text, qint64 offset)
{
    offset = std::clamp<qint64>(offset, 0, text.size());
    if (offset == text.size())
        return offset;
    if (const qint64 terminator = terminatorAt(text, offset))
        return offset + terminator;
    return LineCharacters(text, offset).after(offset);
}

qint64 previousWord(const QString &text, qint64 offset)
{
    offset = std::clamp<qint64>(offset, 0, text.size());
    if (offset == 0 || terminatorBefore(text, offset))
        return previousCharacter(text, offset);
    LineCharacters line(text, offset);
    using Kind = LineCharacters::Kind;
    qint64 i = offset;
    while (i > line.start && line.kind(line.before(i)) == Kind::other)
        i = line.before(i);
    while (i > line.start && line.kind(line.before(i)) == Kind::word)
        i = line.before(i);
    return i == offset ? line.before(offset) : i;
}

qint64 nextWord(const QString &text, qint64 offset)
{
    offset = std::clamp<qint64>(offset, 0, text.size());
    if (offset == text.size() || terminatorAt(text, offset))
        return nextCharacter(text, offset);
    LineCharacters line(text, offset);
    using Kind = LineCharacters::Kind;
    qint64 i = offset;
    while (i < line.end && line.kind(i) == Kind::other)
        i = line.after(i);
    while (i < line.end && line.kind(i) == Kind::word)
        i = line.after(i);
    return i == offset ? line.after(offset) : i;
}

qint64 previousLineStart(const QString &text, qint64 offset)
{
    offset = std::clamp<qint64>(offset, 0, text.size());
    const qint64 start = lineContentStart(text, offset);
    return start < offset ? start : offset - terminatorBefore(text, offset);
}

qint64 nextLineEnd(const QString &text, qint64 offset)
{
    offset = std::clamp<qint64>(offset, 0, text.size());
    const qint64 end = lineContentEnd(text, offset);
    return end > offset ? end : offset + terminatorAt(text, offset);
}

} // namespace TextBoundaries
