#pragma once

#include "services/notebook/MarkdownParser.h"

#include <QFont>
#include <QPointer>
#include <QSyntaxHighlighter>

#include <vector>

class QWidget;

// Styles a text block's markdown in the editor's layout, never in its content, so restyling adds
// no undo step and an edit restyles only the paragraphs it touched. Lines between a pair of code
// fences are set as code; the markers are hidden on every line but the active one. Lines are the
// markdown lines of the whole text, counted from 0.
class NotebookMarkdownHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    NotebookMarkdownHighlighter(QTextDocument *document, QWidget *appearanceSource);

    // -1: no line is active and every marker is hidden.
    qsizetype activeLine() const { return m_activeLine; }
    // Restyles only the paragraphs of the old and the new line.
    void setActiveLine(qsizetype line);
    // The markdown line of a position in the document.
    qsizetype lineIndexOfPosition(int position) const;
    // The markdown line a caret at the position stands on: at the very end of the text, the last
    // line that holds characters.
    qsizetype caretLineIndex(int position) const;
    const MarkdownCodeBlockTracker &codeBlockTracker() const { return m_tracker; }
    // Colours follow the appearance: restyles everything.
    void appearanceChanged();

    QFont baseFont() const { return m_baseFont; }
    static QTextCharFormat hiddenMarkerFormat();

protected:
    void highlightBlock(const QString &text) override;

private:
    // What a paragraph holds: its markdown lines, and which of them are fences.
    struct ParagraphLines {
        qsizetype count = 1;
        QList<qsizetype> fences;
    };
    static ParagraphLines linesOf(const QString &text);
    void documentChanged(int position, int removed, int added);
    // A position below 0 reads every paragraph.
    void rebuildLineIndex(QTextDocument *doc, int position, int added);
    QTextCharFormat format(const MarkdownStyle &style) const;
    QFont fontFor(MarkdownStyle::Font font) const;

    QPointer<QWidget> m_appearanceSource;
    QFont m_baseFont;
    MarkdownCodeBlockTracker m_tracker;
    // Per paragraph: the markdown line it starts at; one past the end: the line count.
    std::vector<qsizetype> m_firstLine;
    std::vector<ParagraphLines> m_paragraphs;
    qsizetype m_activeLine = -1;
    bool m_restyling = false;
};
