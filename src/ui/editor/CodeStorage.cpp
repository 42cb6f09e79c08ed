/*
 * Keeps the editor's text in one string and mirrors it into a QTextDocument with one block per
 * line. A change is clamped, applied to the string and handed to the delegate, whose pass updates
 * the line map and calls back into syncDocument to edit the matching blocks; the edited signal
 * goes out last. Lookups ask the delegate for a line's summary, whose token positions are relative
 * to the line, and turn them into document ranges, colours and layout formats. String, line map
 * and blocks must agree before positions are converted between them.
 */
#include "ui/editor/CodeStorage.h"

#include "ui/editor/CodeStorageDelegate.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The code view lays its lines out itself; this keeps the document from doing it a second time.
class NoDocumentLayout : public QAbstractTextDocumentLayout {
public:
    using QAbstractTextDocumentLayout::QAbstractTextDocumentLayout;
    void draw(QPainter *, const PaintContext &) override {}
    int hitTest(const QPointF &, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame *) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock &) const override { return {}; }

protected:
    void documentChanged(int, int, int) override {}
};

// QTextCursor::insertText starts a new block at this character, so one joined string can insert
// several lines in a single call.
const QChar blockSeparator(QChar::ParagraphSeparator);

} // namespace

CodeStorage::CodeStorage(Theme theme, QObject *parent)
    : QObject(parent), theme(std::move(theme)), m_document(new QTextDocument(this))
{
    // The blocks are derived from m_text, so an undo stack inside the document could take them
    // back without the text following.
    m_document->setUndoRedoEnabled(false);
    m_document->setDocumentLayout(new NoDocumentLayout(m_document));
}

CodeStorage::~CodeStorage() = default;

// Stores the pointer and runs no pass over text already present. m_delegate is a QPointer, so it
// reads as null once the delegate is destroyed.
void CodeStorage::setDelegate(CodeStorageDelegate *delegate)
{
    m_delegate = delegate;
}

QString CodeStorage::lineContent(qint64 line) const
{
    if (!m_delegate)
        return {};
    const LineMap::Entry *entry = m_delegate->lineMap.entry(line);
    if (!entry)
        return {};
    // Entry lengths count the terminator, which can be two characters: for "ab\r\n" the length
    // goes from 4 to 2. The test for 0 stops a line made up of terminators from reading before its
    // start.
    qint64 length = entry->range.length;
    while (length > 0 && LineMap::isLineTerminator(m_text.at(entry->range.location + length - 1)))
        --length;
    return m_text.mid(entry->range.location, length);
}

void CodeStorage::replaceCharacters(CharacterRange range, const QString &text)
{
    // The tokens are looked up before the change, while line map and text still agree. In "f()",
    // deleting index 1 finds the opener there and its counterpart at 2, so {1, 2} is removed as a
    // single Change.
    if (range.length == 1 && text.isEmpty() && m_delegate) {
        const TokenLookup opening = token(range.location);
        if (opening.token && opening.token->kind.isOpening() && range.location + 1 < length()) {
            const std::optional<QString> lexeme = m_delegate->language.lexeme(opening.token->kind);
            const TokenLookup closing = token(range.location + 1);
            if (lexeme && lexeme->size() == 1 && closing.token
                && closing.token->kind == opening.token->kind.counterpart()) {
                applyChange(CharacterRange{range.location, 2}, QString(), false);
                return;
            }
        }
    }
    applyChange(range, text, false);
}

void CodeStorage::replaceCharactersPlainly(CharacterRange range, const QString &text)
{
    applyChange(range, text, true);
}

void CodeStorage::mutate(CharacterRange range, const QString &text)
{
    // The old characters have to be copied before the replacement overwrites them. The recorder
    // runs when the text has changed but line map and document have not yet followed, so positions
    // cannot be converted from within it.
    const Change change{range.location, m_text.mid(range.location, range.length), text};
    m_text.replace(range.location, range.length, text);
    if (changeRecorder)
        changeRecorder(change);
}

void CodeStorage::insertWithinEditingPass(qint64 index, const QString &text)
{
    // Starts no pass and emits nothing, because a pass is already running. The applyChange around
    // it measures the length afterwards and so counts these characters in its signal.
    mutate(CharacterRange{index, 0}, text);
}

void CodeStorage::applyChange(CharacterRange range, const QString &text, bool plainly)
{
    // The location is clamped first because the limit on the length depends on it. With 10
    // characters, {8, 5} becomes {8, 2}, and {12, 3} becomes {10, 0}, an insertion at the end.
    range.location = std::clamp<qint64>(range.location, 0, length());
    range.length = std::clamp<qint64>(range.length, 0, length() - range.location);
    if (range.length == 0 && text.isEmpty())
        return;
    const qint64 before = length();
    m_removedText = m_text.mid(range.location, range.length);
    mutate(range, text);
    // Given in positions of the new text. The delegate gets the old end back as editedRange.end()
    // - changeInLength.
    const CharacterRange editedRange{range.location, text.size()};
    const qint64 changeInLength = text.size() - range.length;
    if (m_delegate) {
        // The earlier value is put back after the pass, so a suppression that was already set
        // outlasts this change.
        const bool suppressed = m_delegate->suppressTokenCompletion;
        m_delegate->suppressTokenCompletion = suppressed || plainly;
        m_delegate->willProcessEditing(*this, editedRange, changeInLength);
        m_delegate->suppressTokenCompletion = suppressed;
    } else {
        // Without a delegate there is no line map to tell which lines changed, so the whole
        // document is selected and replaced from a fresh split of the text.
        QTextCursor cursor(m_document);
        cursor.select(QTextCursor::Document);
        QString content;
        for (const LineMap::Entry &entry : LineMap::lineEntries(m_text)) {
            qint64 n = entry.range.length;
            while (n > 0 && LineMap::isLineTerminator(m_text.at(entry.range.location + n - 1)))
                --n;
            if (entry.range.location > 0)
                content += blockSeparator;
            content += m_text.mid(entry.range.location, n);
        }
        cursor.insertText(content);
    }
    // Token completion may have lengthened the text during the pass. One typed character with one
    // completed after it gives a totalChange of 2, and edited reports {location, 2}.
    const qint64 totalChange = length() - before;
    emit edited(CharacterRange{range.location, range.length + totalChange}, totalChange);
}

// On entry the line map already describes the new text while the blocks still hold the old one.
// That is why joinedBlocks reads the old lines from the document and joinedLines reads the new
// ones through lineContent.
void CodeStorage::syncDocument(const LineMap::Replacement &replacement)
{
    // Directly connected slots run at this point, before the blocks below are changed.
    emit linesReplaced(replacement.replaced, replacement.insertedCount);
    const int blockCount = m_document->blockCount();
    const LineRange replaced = replacement.replaced;
    auto joinedBlocks = [&]() {
        QString joined;
        QTextBlock block = m_document->findBlockByNumber(int(replaced.lower));
        for (qint64 i = replaced.lower; i < replaced.upper && block.isValid(); ++i, block = block.next()) {
            if (i > replaced.lower)
                joined += blockSeparator;
            joined += block.text();
        }
        return joined;
    };
    auto joinedLines = [&]() {
        QString joined;
        for (qint64 i = 0; i < replacement.insertedCount; ++i) {
            if (i > 0)
                joined += blockSeparator;
            joined += lineContent(replaced.lower + i);
        }
        return joined;
    };
    const bool removesBlocks = !replaced.isEmpty();
    const bool addsBlocks = replacement.insertedCount > 0;
    int start = 0;
    QString oldText;
    QString newText;
    // Separators have to come and go with their lines. If a block follows, each line takes the
    // separator after it: in blocks a, b, c, replacing b by x and y starts at position 2 and turns
    // "b|" into "x|y|", with | for the separator.
    if (replaced.upper < blockCount) {
        start = m_document->findBlockByNumber(int(replaced.lower)).position();
        oldText = removesBlocks ? joinedBlocks() + blockSeparator : QString();
        newText = addsBlocks ? joinedLines() + blockSeparator : QString();
    } else if (replaced.lower > 0) {
        // At the end of the document no separator follows, so the one before the lines is used.
        // previous.length() counts it, which puts start right on it: removing c from a, b, c
        // starts at 3 with the old text "|c".
        const QTextBlock previous = m_document->findBlockByNumber(int(replaced.lower - 1));
        start = previous.position() + previous.length() - 1;
        oldText = removesBlocks ? blockSeparator + joinedBlocks() : QString();
        newText = addsBlocks ? blockSeparator + joinedLines() : QString();
    } else {
        oldText = joinedBlocks();
        newText = joinedLines();
    }
    // Only the characters that differ are touched, so cursors elsewhere stay on their text.
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(oldText.size(), newText.size());
    while (prefix < shorter && oldText.at(prefix) == newText.at(prefix))
        ++prefix;
    // Limited to what the prefix left over, so that no character is counted in both. Old "aa" and
    // new "aaa" give prefix 2 and suffix 0, and one "a" is inserted.
    qsizetype suffix = 0;
    while (suffix < shorter - prefix
           && oldText.at(oldText.size() - 1 - suffix) == newText.at(newText.size() - 1 - suffix))
        ++suffix;
    if (prefix == oldText.size() && prefix == newText.size())
        return;
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    cursor.setPosition(start + int(prefix));
    // insertText replaces this selection; with an empty new middle it comes down to a deletion.
    cursor.setPosition(start + int(oldText.size() - suffix), QTextCursor::KeepAnchor);
    cursor.insertText(newText.mid(prefix, newText.size() - suffix - prefix));
    cursor.endEditBlock();
}

int CodeStorage::documentPosition(qint64 offset) const
{
    if (!m_delegate)
        return 0;
    const LineMap &map = m_delegate->lineMap;
    offset = snappedOffset(offset);
    const std::optional<qint64> line = map.lineContaining(offset);
    if (!line)
        return offset < 0 ? 0 : m_document->characterCount() - 1;
    const QTextBlock block = m_document->findBlockByNumber(int(*line));
    // block.length() counts the separator, so length - 1 is the position after the line's last
    // visible character. Columns within the terminator end up there.
    const qint64 column = offset - map.entry(*line)->range.location;
    return block.position() + int(std::clamp<qint64>(column, 0, block.length() - 1));
}

qint64 CodeStorage::offset(int documentPosition) const
{
    if (!m_delegate)
        return 0;
    const QTextBlock block = m_document->findBlock(documentPosition);
    const LineMap::Entry *entry = m_delegate->lineMap.entry(block.blockNumber());
    if (!entry)
        return length();
    // The inverse of documentPosition. A block holds the line's characters without the terminator,
    // so columns count the same in both.
    return entry->range.location + std::clamp(documentPosition - block.position(), 0, block.length() - 1);
}

qint64 CodeStorage::snappedOffset(qint64 offset) const
{
    offset = std::clamp<qint64>(offset, 0, length());
    if (offset > 0 && offset < length()) {
        // In "a\r\nb" offset 2 becomes 1. One step back is enough, as both kinds of pair are two
        // characters long.
        const QChar before = m_text.at(offset - 1);
        const QChar at = m_text.at(offset);
        if ((before == u'\r' && at == u'\n') || (before.isHighSurrogate() && at.isLowSurrogate()))
            return offset - 1;
    }
    return offset;
}

CodeStorage::TokenLookup CodeStorage::token(qint64 index) const
{
    if (!m_delegate)
        return {std::nullopt, {index, 1}};
    const std::optional<qint64> line = m_delegate->lineMap.lineStrictlyContaining(index);
    if (!line)
        return {std::nullopt, {index, 1}};
    const qint64 start = m_delegate->lineMap.entry(*line)->range.location;
    return tokenOnLine(*line, index - start).value_or(TokenLookup{std::nullopt, {index, 1}});
}

std::optional<CodeStorage::TokenLookup> CodeStorage::tokenOnLine(qint64 line, qint64 column) const
{
    if (!m_delegate)
        return std::nullopt;
    const LineInfo *info = m_delegate->lineInfo(line);
    if (!info)
        return std::nullopt;
    const LineMap::Entry *entry = m_delegate->lineMap.entry(line);
    const qint64 start = entry->range.location;
    // End of the previous token, where a gap would begin. On a line at 100 with tokens {0, 3} and
    // {5, 1}, column 3 yields the gap {103, 2}; columns behind the last token get the rest of the
    // line, terminator included.
    qint64 gapStart = 0;
    for (const EditorToken &token : info->tokens) {
        const qint64 p = token.range.location;
        const qint64 q = token.range.length;
        if (column < p)
            return TokenLookup{std::nullopt, {start + gapStart, p - gapStart}};
        if (column - p < q && start + p >= 0)
            return TokenLookup{token, {start + p, q}};
        gapStart = p + q;
    }
    return TokenLookup{std::nullopt, {start + gapStart, entry->range.length - gapStart}};
}

QColor CodeStorage::tokenColour(const std::optional<TokenKind> &kind) const
{
    // enumerateTokens reports comment ranges without a kind, hence the comment colour.
    if (!kind)
        return theme.commentColour();
    auto flavoured = [&](QColor plain) {
        // The flavour counts for identifiers and operators alone; other kinds keep their plain
        // colour even if they carry one.
        if (!kind->flavour)
            return plain;
        switch (kind->flavour->kind) {
        case SemanticFlavour::Case::type: return theme.typeColour();
        case SemanticFlavour::Case::property: return theme.fieldColour();
        case SemanticFlavour::Case::enumCase: return theme.caseColour();
        default: return plain;
        }
    };
    switch (kind->kind) {
    case TokenKind::Case::identifier: return flavoured(theme.identifierColour());
    case TokenKind::Case::operatorToken: return flavoured(theme.operatorColour());
    case TokenKind::Case::string: return theme.stringColour();
    case TokenKind::Case::character: return theme.characterColour();
    case TokenKind::Case::number: return theme.numberColour();
    case TokenKind::Case::keyword: return theme.keywordColour();
    case TokenKind::Case::symbol: return theme.symbolColour();
    default: return theme.textColour();
    }
}

void CodeStorage::enumerateTokens(qint64 start, CharacterRange range,
                                  const std::function<bool(CharacterRange, std::optional<TokenKind>)> &report) const
{
    if (!m_delegate)
        return;
    const LineMap &map = m_delegate->lineMap;
    const std::optional<qint64> first = map.lineContaining(start);
    if (!first)
        return;
    for (qint64 line = *first; line < map.count(); ++line) {
        const LineInfo *info = m_delegate->lineInfo(line);
        if (!info)
            continue;
        const qint64 lineStart = map.lines()[size_t(line)].range.location;
        qint64 offset = line == *first ? start - lineStart : 0;
        const std::vector<EditorToken> &tokens = info->tokens;
        const std::vector<CharacterRange> &comments = info->commentRanges;
        size_t t = 0;
        size_t c = 0;
        while (t < tokens.size() || c < comments.size()) {
            // Merges two lists by position. On a tie the comment goes first, so that it can hide
            // the tokens inside it.
            const bool commentFirst =
                c < comments.size() && (t >= tokens.size() || comments[c].location <= tokens[t].range.location);
            const CharacterRange item = commentFirst ? comments[c] : tokens[t].range;
            const std::optional<TokenKind> kind = commentFirst ? std::nullopt : std::optional(tokens[t].kind);
            commentFirst ? ++c : ++t;
            // After a comment {4, 10} the offset is 14, which drops a token {7, 3} within it. On
            // the first line this also drops items ending at or before start; one that straddles
            // start is reported whole.
            if (item.end() <= offset || lineStart + item.location < 0)
                continue;
            const CharacterRange document{lineStart + item.location, item.length};
            if (commentFirst)
                offset = item.end();
            // The item that reaches the end of range is still reported, and may stick out beyond
            // it.
            if (!report(document, kind) || document.end() >= range.end())
                return;
        }
    }
}

QList<QTextLayout::FormatRange> CodeStorage::tokenFormats(qint64 line) const
{
    QList<QTextLayout::FormatRange> formats;
    if (!m_delegate)
        return formats;
    if (!m_delegate->lineInfo(line))
        return formats;
    const CharacterRange lineRange = m_delegate->lineMap.entry(line)->range;
    // One shared format per colour: building a format per token, and hashing each when the layout
    // takes them, was most of laying a line out.
    std::vector<std::pair<QColor, QTextCharFormat>> formatOfColour;
    // If the last token stops short of the terminator, the enumeration runs on into the next line.
    // Clipping to lineRange drops what it reports from there.
    enumerateTokens(lineRange.location, lineRange, [&](CharacterRange item, std::optional<TokenKind> kind) {
        const std::optional<CharacterRange> clipped = item.intersection(lineRange);
        if (clipped && clipped->length > 0) {
            const QColor colour = tokenColour(kind);
            auto known = std::find_if(formatOfColour.begin(), formatOfColour.end(),
                                      [&](const auto &pair) { return pair.first == colour; });
            if (known == formatOfColour.end()) {
                QTextCharFormat format;
                format.setForeground(colour);
                known = formatOfColour.insert(formatOfColour.end(), {colour, format});
            }
            QTextLayout::FormatRange format;
            format.start = int(clipped->location - lineRange.location);
            format.length = int(clipped->length);
            format.format = known->second;
            formats.append(format);
        }
        return true;
    });
    return formats;
}
