/*
 * Renders a block's markdown into a text document that a scroll view can show at its full height.
 * render inserts the whole text in a base format, then merges a character format over each range
 * the parser reports. Syntax markers are made tiny and transparent, not removed, so the parser's
 * positions stay valid throughout. Colours are written into those formats, which is why
 * refreshColours has to render again and not just repaint.
 */
#include "ui/notebook/dashboards/DashboardTextItem.h"

#include "model/notebook/NotebookBlock.h"
#include "services/notebook/MarkdownParser.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/PassthroughScrollView.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/ViewStyle.h"

#include <QFontDatabase>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

namespace {

constexpr int insetX = 16;
constexpr int insetY = 12;

// The text as tall as its contents for a width, so the card's scroll view does the scrolling; the
// pointer passes through it to that scroll view.
class MarkdownTextView : public QTextEdit {
public:
    MarkdownTextView()
    {
        setReadOnly(true);
        setTextInteractionFlags(Qt::NoTextInteraction);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The insets are viewport margins and the document's own margin is 0, so heightForWidth
        // has one inset to add on each side.
        setViewportMargins(insetX, insetY, insetX, insetY);
        document()->setDocumentMargin(0);
        ViewStyle::setClearBase(this);
        // The scroll area asks a resizable content for its height at a width only where its policy says so.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // Lays the document out as a side effect, although const. For a width of 300 the text gets 300
    // - 32 = 268; a document 100.2 high is rounded up to 101, so the last line is not cut, and
    // with the insets gives 125.
    int heightForWidth(int width) const override
    {
        // Held at 0 or more because QTextDocument takes a width of -1 to mean that lines are not
        // wrapped.
        document()->setTextWidth(std::max(0, width - 2 * insetX));
        return int(std::ceil(document()->size().height())) + 2 * insetY;
    }
    QSize sizeHint() const override { return {0, heightForWidth(width())}; }
    // Replaces QTextEdit's own minimum, so the text does not force a narrow or low card to be
    // larger.
    QSize minimumSizeHint() const override { return {0, 0}; }
};

// Headings have their own size and weight, italic and bold vary the base font, and the two
// monospaced cases are sized in pixels: 13 for code, 14 for a fence.
QFont markdownFont(MarkdownStyle::Font font)
{
    const auto monospaced = [](int size) {
        QFont result = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        result.setPixelSize(size);
        return result;
    };
    QFont result = ViewStyle::font(DashboardTextItem::baseFontSize);
    switch (font) {
    case MarkdownStyle::Font::heading1: return ViewStyle::font(24, QFont::Bold);
    case MarkdownStyle::Font::heading2: return ViewStyle::font(20, QFont::DemiBold);
    case MarkdownStyle::Font::heading3: return ViewStyle::font(16, QFont::DemiBold);
    case MarkdownStyle::Font::italic: result.setItalic(true); return result;
    case MarkdownStyle::Font::bold: result.setBold(true); return result;
    case MarkdownStyle::Font::boldItalic:
        result.setBold(true);
        result.setItalic(true);
        return result;
    case MarkdownStyle::Font::code: return monospaced(DashboardTextItem::baseFontSize - 1);
    case MarkdownStyle::Font::fence: return monospaced(DashboardTextItem::baseFontSize);
    }
    return result;
}

SystemColor markdownColour(MarkdownStyle::Colour colour)
{
    switch (colour) {
    case MarkdownStyle::Colour::tertiaryLabel: return SystemColor::tertiaryLabel;
    case MarkdownStyle::Colour::secondaryLabel: return SystemColor::secondaryLabel;
    case MarkdownStyle::Colour::accent: return SystemColor::controlAccent;
    case MarkdownStyle::Colour::codeText: return SystemColor::systemPink;
    case MarkdownStyle::Colour::image: return SystemColor::systemTeal;
    }
    return SystemColor::label;
}

// Sets just the properties the style names, so merging the result leaves the others as earlier
// ranges made them.
QTextCharFormat formatFor(const MarkdownStyle &style, bool dark)
{
    QTextCharFormat format;
    // The font has to come first: FontPropertiesAll also writes underline and strikeout from the
    // font, and would undo the two settings at the end if it came after them.
    if (style.font)
        format.setFont(markdownFont(*style.font), QTextCharFormat::FontPropertiesAll);
    if (style.colour)
        format.setForeground(SystemColors::color(markdownColour(*style.colour), dark));
    if (style.background)
        format.setBackground(SystemColors::color(SystemColor::quaternaryLabel, dark));
    if (style.strikethrough)
        format.setFontStrikeOut(true);
    if (style.underline)
        format.setFontUnderline(true);
    return format;
}

// Markers stay in the text, in the smallest font there is and no colour.
QTextCharFormat hiddenMarkerFormat()
{
    QTextCharFormat format;
    QFont font = ViewStyle::font(1);
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    format.setForeground(QColor(Qt::transparent));
    return format;
}

} // namespace

DashboardTextItem::DashboardTextItem(NotificationCenter &notifications, QWidget *parent)
    : DashboardBaseItem(notifications, parent), m_scrollView(new PassthroughScrollView),
      m_textView(new MarkdownTextView)
{
    m_scrollView->setFrameShape(QFrame::NoFrame);
    // Keeps the text as wide as the viewport, so lines wrap and only the height can overflow.
    m_scrollView->setWidgetResizable(true);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->viewport()->setAutoFillBackground(false);
    m_scrollView->setAutoFillBackground(false);
    m_scrollView->setWidget(m_textView);
    setContent(m_scrollView);
}

void DashboardTextItem::configure(NotebookBlock &block, bool isPublished)
{
    configureBase(block, isPublished);
    m_scrollView->setVerticalScrollBarPolicy(isPublished ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    m_scrollView->setScrollingEnabled(!isPublished);
    m_text = block.textContent();
    render();
    // Starts the configured text at its top, whatever offset the card was left at.
    m_scrollView->verticalScrollBar()->setValue(0);
}

void DashboardTextItem::render()
{
    // One line end throughout, so the parser's positions are the document's.
    static const QRegularExpression lineEnds(QStringLiteral("\r\n|[\r\u0085\u2028\u2029]"));
    // Works on a copy, leaving m_text as the block gave it. The pattern tries the pair \r\n before
    // a lone \r, so "a\r\nb" becomes the three characters "a\nb" with one break, not two.
    QString text = m_text;
    text.replace(lineEnds, QStringLiteral("\n"));
    const bool dark = AppearanceService::isDarkFor(this);
    QTextDocument *document = m_textView->document();
    document->clear();
    QTextCursor cursor(document);
    QTextBlockFormat paragraph;
    paragraph.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    QTextCharFormat base;
    base.setFont(ViewStyle::font(baseFontSize), QTextCharFormat::FontPropertiesAll);
    base.setForeground(SystemColors::color(SystemColor::label, dark));
    // Set before the insert because each newline in the inserted text starts a block that takes
    // over the current block's format.
    cursor.setBlockFormat(paragraph);
    cursor.setBlockCharFormat(base);
    cursor.insertText(text, base);
    const QTextCharFormat hidden = hiddenMarkerFormat();
    // Ranges are applied in the parser's order, so where two of them set the same property the
    // later one wins.
    for (const MarkdownStyledRange &range : markdown_styling::parse(text)) {
        cursor.setPosition(int(range.location));
        // The first call drops the anchor and this one extends from it: location 5 with length 3
        // selects positions 5 to 8.
        cursor.setPosition(int(range.location + range.length), QTextCursor::KeepAnchor);
        // A merge, not a replacement, so a range that sets only a colour keeps the font beneath
        // it. A marker gets the hidden format alone and its own style is ignored.
        cursor.mergeCharFormat(range.isMarker ? hidden : formatFor(range.style, dark));
        // The margin belongs to whole paragraphs, so it reaches every block the range touches;
        // copying paragraph keeps the line spacing.
        if (range.style.headingSpacing && !range.isMarker) {
            QTextBlockFormat heading = paragraph;
            heading.setBottomMargin(8);
            cursor.mergeBlockFormat(heading);
        }
    }
    // The height for a given width has probably changed with the text, so the scroll view is told
    // to ask for it again.
    m_textView->updateGeometry();
}

void DashboardTextItem::refreshColours()
{
    DashboardBaseItem::refreshColours();
    // Read before render, which empties the document and can move the bar; a change of colours
    // should not lose the reader's place, unlike configure.
    const int scrolled = m_scrollView->verticalScrollBar()->value();
    render();
    m_scrollView->verticalScrollBar()->setValue(scrolled);
}
