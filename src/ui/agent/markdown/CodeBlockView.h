#pragma once

// A fenced code block of an answer: a faintly tinted rounded box whose 32-point header names
// the language (or "code") and carries a copy button, over the code in a monospaced,
// selectable label that wraps at characters. No highlighting, no line numbers. A long block's
// code is a column of such labels of a few hundred lines each; only the first is laid out at
// once, the others when they are first seen. Selection spans the column: a drag, a Shift+click
// or Select All in any piece selects across them, and Copy takes the whole of what is selected.

#include <QList>
#include <QStringList>
#include <QWidget>

class IconButton;
class MarkdownLabel;
class QVBoxLayout;

class CodeBlockView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int headerHeight = 32;
    // How long the copy button shows the accent after a copy.
    static constexpr int copyFeedbackMilliseconds = 500;
    static constexpr int linesPerPiece = 300;

    CodeBlockView(const QString &code, const QString &language, QWidget *parent = nullptr);

    // Replaces the texts only, for a block that grew while streaming.
    void update(const QString &code, const QString &language);
    using QWidget::update;

    const QString &currentCode() const { return m_currentCode; }
    QString languageText() const { return m_languageText; }
    IconButton *copyButton() const { return m_copyButton; }
    // The label of the first lines, the only one of a short block.
    MarkdownLabel *codeTextField() const { return m_pieces.first(); }
    const QList<MarkdownLabel *> &codePieces() const { return m_pieces; }

    // Puts the whole code, not the selection, on the clipboard and flashes the button.
    void copyCode();
    // The selected part of the code, across pieces.
    QString selectedCode() const;

    static QFont codeFont();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A place in the code: a piece and a position in its text.
    struct Mark {
        qsizetype piece = 0;
        int position = 0;
        auto operator<=>(const Mark &) const = default;
    };

    void setCode(const QString &code);
    // The mark under a point of this view; above the first piece or below the last, its end.
    Mark markAt(const QPoint &point) const;
    // Shows the selection from anchor to focus in every piece.
    void showSelection();
    bool handlePieceEvent(MarkdownLabel *piece, QEvent *event);
    void copySelection() const;

    QString m_languageText;
    IconButton *m_copyButton;
    QVBoxLayout *m_piecesColumn;
    QList<MarkdownLabel *> m_pieces;
    QStringList m_pieceTexts;
    QString m_currentCode;
    Mark m_anchor;
    Mark m_focus;
    bool m_selecting = false;
};
