/*
 * Wraps a single label in a layout without margins and passes the first text and later ones
 * through the same call, which also tells the outer layout that the height may have changed. It
 * also supplies the paragraph and heading fonts, the former shared with list rows.
 */
#include "ui/agent/markdown/MarkdownTextBlockView.h"

#include "ui/agent/markdown/MarkdownLabel.h"
#include "ui/kit/ViewStyle.h"

#include <QVBoxLayout>

MarkdownTextBlockView::MarkdownTextBlockView(const QString &markdown, const QFont &font, QWidget *parent)
    : QWidget(parent), m_textField(new MarkdownLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textField);
    setMarkdown(markdown, font);
}

void MarkdownTextBlockView::setMarkdown(const QString &markdown, const QFont &font)
{
    m_textField->setMarkdown(markdown, font, SystemColor::label);
    updateGeometry();
}

QFont MarkdownTextBlockView::paragraphFont()
{
    return ViewStyle::font(13);
}

QFont MarkdownTextBlockView::headingFont(int level)
{
    if (level == 1)
        return ViewStyle::font(24, QFont::Bold);
    return ViewStyle::font(level == 2 ? 20 : 16, QFont::DemiBold);
}
