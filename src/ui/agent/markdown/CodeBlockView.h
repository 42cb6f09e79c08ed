#pragma once

// A fenced code block of an answer: a faintly tinted rounded box whose 32-point header names
// the language (or "code") and carries a copy button, over the code in a monospaced,
// selectable label that wraps at characters. No highlighting, no line numbers.

#include <QWidget>

class IconButton;
class MarkdownLabel;

class CodeBlockView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int headerHeight = 32;
    // How long the copy button shows the accent after a copy.
    static constexpr int copyFeedbackMilliseconds = 500;

    CodeBlockView(const QString &code, const QString &language, QWidget *parent = nullptr);

    // Replaces the texts only, for a block that grew while streaming.
    void update(const QString &code, const QString &language);
    using QWidget::update;

    const QString &currentCode() const { return m_currentCode; }
    QString languageText() const { return m_languageText; }
    IconButton *copyButton() const { return m_copyButton; }
    MarkdownLabel *codeTextField() const { return m_codeTextField; }

    // Puts the whole code, not the selection, on the clipboard and flashes the button.
    void copyCode();

    static QFont codeFont();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_languageText;
    IconButton *m_copyButton;
    MarkdownLabel *m_codeTextField;
    QString m_currentCode;
};
