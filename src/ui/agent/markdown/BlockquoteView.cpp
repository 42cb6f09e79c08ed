/*
 * Shows a markdown quote as an italic label beside a painted accent bar, and a horizontal rule as
 * a painted line one unit high. The label is a child widget that handles the text, while the bar
 * is painted by the quote view in the margin the layout keeps free. Both views look up the
 * appearance on each paint, so their colours are not stored.
 */
#include "ui/agent/markdown/BlockquoteView.h"

#include "ui/agent/markdown/MarkdownLabel.h"
#include "ui/agent/markdown/MarkdownTextBlockView.h"
#include "ui/kit/AppearanceService.h"
#include "ui/kit/SystemColors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int barWidth = 3;
constexpr int barInset = 2;
constexpr int barToText = 10;

} // namespace

BlockquoteView::BlockquoteView(const QString &text, QWidget *parent) : QWidget(parent), m_textField(new MarkdownLabel(this))
{
    auto *layout = new QHBoxLayout(this);
    // The left margin of 3 + 10 = 13 keeps the label clear of the bar.
    layout->setContentsMargins(barWidth + barToText, 0, 0, 0);
    layout->addWidget(m_textField);
    renderQuote(m_textField, text);
}

void BlockquoteView::setText(const QString &text)
{
    renderQuote(m_textField, text);
    // New text may need another height, so the parent layout is told to ask again.
    updateGeometry();
}

QFont BlockquoteView::quoteFont()
{
    QFont font = MarkdownTextBlockView::paragraphFont();
    font.setItalic(true);
    return font;
}

// Used for the first text and for later ones, so both get the same font and colour.
void BlockquoteView::renderQuote(MarkdownLabel *label, const QString &text)
{
    label->setMarkdown(text, quoteFont(), SystemColor::secondaryLabel);
}

QRect BlockquoteView::accentBarRect(const QSize &size)
{
    // A height of 20 gives a bar from 2 to 18; at 4 or less the bar has no height rather than a
    // negative one.
    return {0, barInset, barWidth, std::max(0, size.height() - 2 * barInset)};
}

void BlockquoteView::paintEvent(QPaintEvent *)
{
    const bool dark = AppearanceService::isDarkFor(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(accentBarRect(size())), 1.5, 1.5);
    painter.fillPath(bar, SystemColors::withOpacity(SystemColors::color(SystemColor::controlAccent, dark), 0.5));
}

HorizontalRuleView::HorizontalRuleView(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void HorizontalRuleView::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), SystemColors::color(SystemColor::separator, AppearanceService::isDarkFor(this)));
}
