/*
 * Paints one number for each visible line, at the position the code view reports for it, and holds
 * no line data itself. Lines are counted from zero in the code and from one on screen.
 * invalidateLineNumbers only marks areas for repainting; paintEvent then reads the current lines
 * and selection afresh.
 */
#include "ui/editor/GutterView.h"

#include "ui/editor/CodeStorageDelegate.h"
#include "ui/editor/CodeView.h"
#include "ui/kit/SystemColors.h"

#include <QPaintEvent>
#include <QPainter>

QColor GutterView::defaultNumberColour()
{
    // The same in both appearances.
    return SystemColors::color(NamedTint::gutterLineNumber, false);
}

GutterView::GutterView(CodeView *textView, Theme theme, QWidget *parent)
    : QWidget(parent), theme(std::move(theme)), m_textView(textView)
{
    setObjectName(QStringLiteral("GutterView"));
    // Clicks go through to whatever lies beneath the gutter.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Leaves a seventh of the width free on both sides: a gutter 35 wide gives a rectangle from 5 to
// 30.
QRect GutterView::numberRect(int top, int height) const
{
    return QRect(width() / 7, top, width() * 5 / 7, height);
}

void GutterView::paintEvent(QPaintEvent *event)
{
    if (!m_textView)
        return;
    // Resolving the theme's font asks the font configuration each time; a theme's font changes only
    // with the theme.
    if (m_fontThemeId != theme.id()) {
        // The font is kept by theme id, so a theme with another font needs another id to show
        // here. The spacing scales with the size: at 11 it is -1 pixel.
        m_font = theme.font();
        m_font.setLetterSpacing(QFont::AbsoluteSpacing, -theme.fontSize() / 11);
        m_fontThemeId = theme.id();
    }
    QPainter painter(this);
    painter.setFont(m_font);
    const std::set<qint64> selected = m_textView->selectedLines();
    const int tailIndent = qRound(theme.fontSize() / 11);
    const int rowHeight = m_textView->rowHeight();
    for (const VisibleLine &line : m_textView->visibleLines()) {
        // Uses the height of one row, not of the whole line, so the number of a taller line stays
        // beside its top.
        const QRect rect = numberRect(line.top, rowHeight);
        if (!rect.intersects(event->rect()))
            continue;
        painter.setPen(selected.count(line.line) ? theme.textColour() : defaultNumberColour());
        painter.drawText(rect.adjusted(0, 0, -tailIndent, 0), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(line.line + 1));
    }
}

void GutterView::invalidateLineNumbers(const std::optional<CharacterRange> &range)
{
    if (!range || !m_textView) {
        update();
        return;
    }
    CodeStorageDelegate *delegate = m_textView->codeStorageDelegate();
    const LineRange lines = delegate->lineMap.linesTouching(*range);
    for (const VisibleLine &line : m_textView->visibleLines()) {
        // An empty line range contains no line but still names a position, so the number there is
        // redrawn.
        if (lines.contains(line.line) || (lines.isEmpty() && line.line == lines.lower))
            update(QRect(0, line.top, width(), line.height));
    }
}
