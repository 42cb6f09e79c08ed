#pragma once

// One paragraph or heading of an answer: a single wrapping, selectable label.

#include <QWidget>

class MarkdownLabel;

class MarkdownTextBlockView : public QWidget
{
    Q_OBJECT
public:
    MarkdownTextBlockView(const QString &markdown, const QFont &font, QWidget *parent = nullptr);

    MarkdownLabel *textField() const { return m_textField; }
    // Renders the text again, for a block that grew while streaming.
    void setMarkdown(const QString &markdown, const QFont &font);

    // The system font at its size.
    static QFont paragraphFont();
    // Level 1: 24 bold; level 2: 20 semibold; any other: 16 semibold.
    static QFont headingFont(int level);

private:
    MarkdownLabel *m_textField;
};
