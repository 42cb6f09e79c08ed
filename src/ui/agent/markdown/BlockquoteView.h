#pragma once

// A quoted line of an answer, beside a thin rounded accent bar; and the 1-point rule of a
// thematic break. Both paint their colours for the appearance they are shown in.

#include <QWidget>

class MarkdownLabel;

class BlockquoteView : public QWidget
{
    Q_OBJECT
public:
    explicit BlockquoteView(const QString &text, QWidget *parent = nullptr);

    MarkdownLabel *textField() const { return m_textField; }
    void setText(const QString &text);

    // The quote's inline markdown in the italic system font and the secondary label colour.
    static void renderQuote(MarkdownLabel *label, const QString &text);
    static QFont quoteFont();
    // Where the bar sits in a view of the given size.
    static QRect accentBarRect(const QSize &size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MarkdownLabel *m_textField;
};

class HorizontalRuleView : public QWidget
{
    Q_OBJECT
public:
    explicit HorizontalRuleView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
