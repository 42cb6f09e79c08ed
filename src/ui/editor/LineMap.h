#pragma once

#include "ui/editor/language/CharacterRange.h"
#include "ui/editor/language/EditorMessage.h"
#include "ui/editor/language/TokenKind.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// The lexical summary of one line and the diagnostics filed for it.
struct LineInfo {
    struct MessageBundle {
        QUuid id = QUuid::createUuid();
        std::vector<EditorMessage> messages;
    };

    qint64 commentDepthStart = 0;
    qint64 commentDepthEnd = 0;
    qint64 roundBracketDiff = 0;
    qint64 squareBracketDiff = 0;
    qint64 curlyBracketDepthStart = 0;
    qint64 curlyBracketDepthEnd = 0;
    std::vector<EditorToken> tokens;         // relative to the line start
    std::vector<CharacterRange> commentRanges; // relative to the line start
    std::optional<MessageBundle> messages;
};

// The per-line table of a text: each line's range (terminator included) and, once tokenised, its
// info. Terminators are LF, CR, CR LF (one of two units), U+0085, U+2028 and U+2029; a text that is
// empty or ends with a terminator has an empty last line.
class LineMap {
public:
    struct Entry {
        CharacterRange range;
        std::optional<LineInfo> info;
    };
    // What an edit did to the entries: the old lines it replaced and how many new ones took their place.
    struct Replacement {
        LineRange replaced;
        qint64 insertedCount = 0;
    };

    LineMap() : LineMap(QString()) {}
    explicit LineMap(const QString &text);

    static std::vector<Entry> lineEntries(const QString &text);
    // The platform's line-range operation: the whole lines holding a range, terminators included.
    static CharacterRange lineRange(const QString &text, CharacterRange range);
    static bool isLineTerminator(QChar c);

    const std::vector<Entry> &lines() const { return m_lines; }
    qint64 count() const { return qint64(m_lines.size()); }
    const Entry *entry(qint64 line) const;

    std::optional<qint64> lineContaining(qint64 index) const;
    std::optional<qint64> lineStrictlyContaining(qint64 index) const;
    LineRange linesCovering(CharacterRange range) const;
    LineRange linesTouching(CharacterRange range) const;
    CharacterRange characterRange(LineRange lines) const;
    // With the new text, an edit right after a CR also replaces the CR's line: the edit may join
    // that CR with an LF or split a CR LF.
    LineRange linesReplaced(CharacterRange editedRange, qint64 changeInLength, const QString *newText = nullptr) const;
    Replacement applyEdit(const QString &newText, CharacterRange editedRange, qint64 changeInLength);
    void setLineInfo(std::optional<LineInfo> info, qint64 line);

private:
    LineRange linesReplacedByTheEdit(CharacterRange editedRange, qint64 changeInLength) const;

    std::vector<Entry> m_lines;
};
