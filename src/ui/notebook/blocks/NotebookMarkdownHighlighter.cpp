/*
 * Styles markdown in a text document paragraph by paragraph and hides the markers outside the
 * active line. Each edit first brings the line index and the code block tracker up to date in
 * documentChanged(); highlightBlock() then reads both to turn offsets into markdown line numbers
 * and to tell code from prose. The two counts differ because one paragraph can hold several
 * markdown lines. Moving the active line restyles just the paragraphs it leaves and enters.
 */
#include "ui/notebook/blocks/NotebookMarkdownHighlighter.h"

#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QFontDatabase>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

// A text block can hold such characters inside it; Qt stores a soft line break as U+2028, for
// example. Each starts a new markdown line without starting a new paragraph.
bool holdsInnerLineEnd(const QString &text)
{
    for (QChar c : text)
        if (c == u'\r' || c == QChar(0x0085) || c == QChar(0x2028) || c == QChar(0x2029))
            return true;
    return false;
}

// Indentation before the backticks and any text after them do not matter.
bool isFence(const QString &line)
{
    return markdown_styling::trimmingLeadingWhitespace(line).startsWith(QLatin1String("```"));
}

} // namespace

// The base gets a null parent and so no document yet, because it would connect to one at once.
// setDocument() makes that connection after ours, and the document then becomes the parent and
// deletes the highlighter with itself.
NotebookMarkdownHighlighter::NotebookMarkdownHighlighter(QTextDocument *document, QWidget *appearanceSource)
    : QSyntaxHighlighter(static_cast<QObject *>(nullptr)), m_appearanceSource(appearanceSource),
      m_baseFont(ViewStyle::font(14))
{
    // Connected before the highlighter's own reaction, so the line index and the fences are current
    // when it restyles the edited paragraphs.
    connect(document, &QTextDocument::contentsChange, this, &NotebookMarkdownHighlighter::documentChanged);
    rebuildLineIndex(document, -1, 0);
    setDocument(document);
    setParent(document);
}

// The marker characters stay in the text, so positions do not shift; they are just tiny and
// transparent. Only the size is specified, which leaves the other font properties alone when this
// is merged over a format.
QTextCharFormat NotebookMarkdownHighlighter::hiddenMarkerFormat()
{
    QTextCharFormat format;
    QFont font;
    font.setPointSizeF(0.01);
    format.setFont(font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    format.setForeground(Qt::transparent);
    return format;
}

void NotebookMarkdownHighlighter::documentChanged(int position, int removed, int added)
{
    if (m_restyling)
        return;
    // Copied before the rebuild, which updates the tracker.
    const auto oldPairs = m_tracker.codeBlockRanges();
    Q_UNUSED(removed);
    rebuildLineIndex(document(), position, added);
    if (m_tracker.codeBlockRanges() != oldPairs) {
        // A fence that opened or closed a code block changes paragraphs away from the edit.
        m_restyling = true;
        // The base restyles around the edit by itself; this full pass runs only when the code
        // block ranges differ. The flag keeps a change reported during it from starting another.
        rehighlight();
        m_restyling = false;
    }
}

NotebookMarkdownHighlighter::ParagraphLines NotebookMarkdownHighlighter::linesOf(const QString &text)
{
    // Without inner line ends the paragraph is one line, and the fence list holds 0 or nothing.
    // This spares ordinary paragraphs the splitting below.
    if (!holdsInnerLineEnd(text))
        return {1, isFence(text) ? QList<qsizetype>{0} : QList<qsizetype>{}};
    // A line end at the paragraph's very end still opens one more markdown line.
    const QString padded = text + QLatin1Char('x');
    // Fence numbers count from the paragraph's own first line. Text, a line separator and then
    // three backticks give a count of 2 and the fence 1.
    ParagraphLines result{0, {}};
    for (const MarkdownLine &part : markdown_styling::lines(padded)) {
        if (isFence(padded.mid(part.start, part.length)))
            result.fences.push_back(result.count);
        ++result.count;
    }
    return result;
}

// Fills m_firstLine with the first markdown line of each paragraph and the total at the end.
// Paragraphs of 1, 2 and 1 lines give 0, 1, 3, 4. A negative position asks for a full read.
void NotebookMarkdownHighlighter::rebuildLineIndex(QTextDocument *doc, int position, int added)
{
    if (!doc) {
        m_paragraphs.clear();
        // The single zero keeps back() valid and means no lines.
        m_firstLine.assign(1, 0);
        return;
    }
    const int count = doc->blockCount();
    // An edit within paragraphs that keeps their number reads only those paragraphs again.
    const bool local = position >= 0 && static_cast<int>(m_paragraphs.size()) == count && count > 0;
    if (local) {
        const int first = doc->findBlock(position).blockNumber();
        const QTextBlock lastBlock = doc->findBlock(position + std::max(added, 0));
        // A position past the last block yields an invalid one, so reading then goes on to the
        // final paragraph.
        const int last = lastBlock.isValid() ? lastBlock.blockNumber() : count - 1;
        for (QTextBlock block = doc->findBlockByNumber(std::max(first, 0)); block.isValid() && block.blockNumber() <= last;
             block = block.next())
            m_paragraphs[static_cast<size_t>(block.blockNumber())] = linesOf(block.text());
    } else {
        m_paragraphs.clear();
        m_paragraphs.reserve(static_cast<size_t>(count));
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
            m_paragraphs.push_back(linesOf(block.text()));
    }
    m_firstLine.resize(m_paragraphs.size() + 1);
    qsizetype line = 0;
    // The fences are found on a skeleton of the text: one line per markdown line, holding only
    // the fence lines, so the tracker walks a few bytes per line instead of the whole text.
    QString skeleton;
    skeleton.reserve(static_cast<qsizetype>(m_paragraphs.size()) + 8);
    // The sums run over all paragraphs even after a local edit, since a changed line count shifts
    // every later one. A fence, a plain line and a fence become three backticks, an empty line and
    // three backticks, so the tracker's line numbers match the index.
    for (size_t index = 0; index < m_paragraphs.size(); ++index) {
        m_firstLine[index] = line;
        const ParagraphLines &paragraph = m_paragraphs[index];
        for (qsizetype inner = 0; inner < paragraph.count; ++inner) {
            if (paragraph.fences.contains(inner))
                skeleton += QLatin1String("```");
            skeleton += QLatin1Char('\n');
        }
        line += paragraph.count;
    }
    // The closing total lets highlightBlock() get the last paragraph's line count by subtraction
    // like the others.
    m_firstLine[m_paragraphs.size()] = line;
    m_tracker.update(skeleton);
}

void NotebookMarkdownHighlighter::setActiveLine(qsizetype line)
{
    if (line == m_activeLine)
        return;
    // The member changes before any restyling, because highlightBlock() compares lines with it. A
    // negative line stands for none and is skipped below.
    const qsizetype old = std::exchange(m_activeLine, line);
    for (qsizetype changed : {old, line}) {
        if (changed < 0)
            continue;
        const auto it = std::upper_bound(m_firstLine.begin(), m_firstLine.end() - 1, changed);
        const int paragraph = static_cast<int>(it - m_firstLine.begin()) - 1;
        if (const QTextBlock block = document()->findBlockByNumber(paragraph); block.isValid())
            rehighlightBlock(block);
    }
}

qsizetype NotebookMarkdownHighlighter::lineIndexOfPosition(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    // The total is one past the last line; caretLineIndex() clamps it back.
    if (!block.isValid())
        return m_firstLine.back();
    const qsizetype first = m_firstLine[static_cast<size_t>(block.blockNumber())];
    const QString text = block.text();
    if (!holdsInnerLineEnd(text))
        return first;
    const int inBlock = position - block.position();
    qsizetype index = 0;
    // The padding character gives a caret at the very end of the text a line to fall in, also
    // right after a closing line end.
    for (const MarkdownLine &part : markdown_styling::lines(text + QLatin1Char('x'))) {
        if (inBlock < part.next)
            return first + index;
        ++index;
    }
    return first + index - 1;
}

qsizetype NotebookMarkdownHighlighter::caretLineIndex(int position) const
{
    const QString last = document()->lastBlock().text();
    const qsizetype lineCount = m_firstLine.back() - (last.isEmpty() && document()->blockCount() > 1 ? 1 : 0);
    return std::clamp<qsizetype>(lineIndexOfPosition(position), 0, std::max<qsizetype>(lineCount - 1, 0));
}

// Colours are looked up while formatting, so a full pass picks up the new ones.
void NotebookMarkdownHighlighter::appearanceChanged() { rehighlight(); }

QFont NotebookMarkdownHighlighter::fontFor(MarkdownStyle::Font font) const
{
    using Font = MarkdownStyle::Font;
    QFont result = m_baseFont;
    switch (font) {
    case Font::heading1:
        result.setPixelSize(24);
        result.setWeight(QFont::Bold);
        break;
    case Font::heading2:
        result.setPixelSize(20);
        result.setWeight(QFont::Bold);
        break;
    case Font::heading3:
        result.setPixelSize(17);
        result.setWeight(QFont::DemiBold);
        break;
    case Font::italic:
        result.setItalic(true);
        break;
    case Font::bold:
        result.setWeight(QFont::Bold);
        break;
    case Font::boldItalic:
        result.setWeight(QFont::Bold);
        result.setItalic(true);
        break;
    case Font::code:
    case Font::fence:
        // Code drops the base font altogether and takes just its pixel size, less one.
        result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        result.setPixelSize(m_baseFont.pixelSize() - 1);
        break;
    }
    return result;
}

// Parts the style leaves unset add no property, so merging the result keeps what earlier ranges
// gave. A font is set with all its properties and replaces an earlier one as a whole.
QTextCharFormat NotebookMarkdownHighlighter::format(const MarkdownStyle &style) const
{
    using Colour = MarkdownStyle::Colour;
    QTextCharFormat result;
    const QWidget *source = m_appearanceSource;
    if (style.font)
        result.setFont(fontFor(*style.font), QTextCharFormat::FontPropertiesAll);
    if (style.colour) {
        SystemColor role = SystemColor::label;
        switch (*style.colour) {
        case Colour::tertiaryLabel:
            role = SystemColor::tertiaryLabel;
            break;
        case Colour::secondaryLabel:
            role = SystemColor::secondaryLabel;
            break;
        case Colour::accent:
            role = SystemColor::controlAccent;
            break;
        case Colour::codeText:
            role = SystemColor::systemPink;
            break;
        case Colour::image:
            role = SystemColor::systemPurple;
            break;
        }
        result.setForeground(SystemColors::current(role, source));
    }
    if (style.background)
        result.setBackground(SystemColors::current(SystemColor::secondarySystemFill, source));
    if (style.strikethrough)
        result.setFontStrikeOut(true);
    if (style.underline)
        result.setFontUnderline(true);
    return result;
}

void NotebookMarkdownHighlighter::highlightBlock(const QString &text)
{
    const int paragraph = currentBlock().blockNumber();
    // A paragraph the index does not cover gets no styling, which also keeps the two lookups below
    // in bounds.
    if (paragraph < 0 || static_cast<size_t>(paragraph) + 1 >= m_firstLine.size())
        return;
    const qsizetype first = m_firstLine[static_cast<size_t>(paragraph)];
    const qsizetype count = m_firstLine[static_cast<size_t>(paragraph) + 1] - first;
    // Where each markdown line of the paragraph starts, for the ranges' line numbers.
    QList<qsizetype> starts{0};
    // The first line's start, 0, is already in the list, so the split skips it.
    if (count > 1)
        for (const MarkdownLine &part : markdown_styling::lines(text + QLatin1Char('x')).mid(1))
            starts.push_back(part.start);
    // With starts 0 and 3 and a first line of 5, offset 4 lies past both starts and gives 5 + 2 -
    // 1 = 6.
    const auto lineOf = [&](qsizetype offset) {
        return first + (std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
    };

    QTextCharFormat code;
    code.setFont(fontFor(MarkdownStyle::Font::code), QTextCharFormat::FontPropertiesAll);
    code.setForeground(SystemColors::current(SystemColor::secondaryLabel, m_appearanceSource));
    for (qsizetype index = 0; index < starts.size(); ++index) {
        if (!m_tracker.isInsideCodeBlock(first + index))
            continue;
        const qsizetype start = starts[index];
        // An inner line stops one character before the next start, leaving out its line end; the
        // last one runs to the end of the text.
        const qsizetype end = index + 1 < starts.size() ? starts[index + 1] - 1 : text.size();
        if (end > start)
            setFormat(static_cast<int>(start), static_cast<int>(end - start), code);
    }

    const QTextCharFormat hidden = hiddenMarkerFormat();
    // The parser sees one paragraph alone and cannot know that a fence further up encloses it, so
    // the tracker is asked for each range's line.
    for (const MarkdownStyledRange &range : markdown_styling::parse(text)) {
        if (range.location + range.length > text.size())
            continue;
        const qsizetype line = lineOf(range.location);
        if (m_tracker.isInsideCodeBlock(line))
            continue;
        const bool hide = range.isMarker && line != m_activeLine;
        const QTextCharFormat applied = hide ? hidden : format(range.style);
        // Ranges merge over what earlier ranges left, as character attributes added in turn do.
        for (qsizetype at = range.location; at < range.location + range.length;) {
            // Each run of equal formatting is merged separately so that it keeps its own earlier
            // attributes. A range over 0-10 with other formatting at 4-6 is handled as 0-4, 4-6
            // and 6-10.
            QTextCharFormat merged = QSyntaxHighlighter::format(static_cast<int>(at));
            qsizetype run = at + 1;
            while (run < range.location + range.length && QSyntaxHighlighter::format(static_cast<int>(run)) == merged)
                ++run;
            merged.merge(applied);
            // A size in pixels left by a heading would outweigh the hidden marker's tiny size.
            if (hide)
                merged.clearProperty(QTextFormat::FontPixelSize);
            setFormat(static_cast<int>(at), static_cast<int>(run - at), merged);
            at = run;
        }
    }
}
