#pragma once

#include "ui/notebook/blocks/NotebookBaseItem.h"
#include "ui/notebook/text/TextBlockController.h"

#include <QPointer>

class NotebookMarkdownHighlighter;
class PassthroughScrollView;
class QLabel;
class QTextEdit;

// The card of a text block: a markdown editor styled as the user types. Code between fences is
// set in the monospaced font, markers show only on the caret's line. Every user edit goes to the
// block's text controller, which stores and saves it; showing a block never writes it.
class NotebookTextItem : public NotebookBaseItem {
    Q_OBJECT
public:
    static constexpr int horizontalInset = 16;
    static constexpr int verticalInset = 12;

    explicit NotebookTextItem(QWidget *parent = nullptr);

    void configure(NotebookBlock *block, TextBlockController *controller);

    QTextEdit *textView() const { return m_textView; }
    QLabel *placeholderField() const { return m_placeholder; }
    PassthroughScrollView *scrollView() const { return m_scrollView; }
    NotebookMarkdownHighlighter *highlighter() const { return m_highlighter; }
    TextBlockController *hostedController() const { return m_hostedController; }

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyParagraphSpacing();
    void textDidChange();
    void selectionDidChange();
    void updatePlaceholderVisibility();
    void updateEditorHeight();
    void applyColours();

    QPointer<TextBlockController> m_hostedController;
    PassthroughScrollView *m_scrollView;
    QWidget *m_page;
    QTextEdit *m_textView;
    QLabel *m_placeholder;
    NotebookMarkdownHighlighter *m_highlighter;
    bool m_isUpdatingText = false;
};
