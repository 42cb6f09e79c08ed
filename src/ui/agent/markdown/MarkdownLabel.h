#pragma once

// The label every block of chat text is shown in: a document of our own filled by cursor
// inserts, wrapping at characters, selectable, copyable. Links open only through the
// interface environment's opener, and only web and mail addresses. The document loads nothing.

#include "ui/kit/SystemColors.h"

#include <QHash>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <optional>

class QTextCursor;
class QTextDocument;

class MarkdownLabel : public QWidget
{
    Q_OBJECT
public:
    // Fills the empty document for an appearance; run again when the appearance changes.
    using Renderer = std::function<void(QTextCursor &cursor, bool dark)>;

    explicit MarkdownLabel(QWidget *parent = nullptr);

    void setContent(Renderer renderer);
    // One block's inline markdown in the base font and colour.
    void setMarkdown(const QString &text, const QFont &font, SystemColor color);
    void setPlainText(const QString &text, const QFont &font, SystemColor color);
    // The same, filled in when the label first paints or its document is asked for: a long code
    // block lays out only the parts seen. Until then its height is reckoned from the lines'
    // lengths in the font, as wrapping at characters breaks them.
    void setDeferredPlainText(const QString &text, const QFont &font, SystemColor color);
    bool isDeferred() const { return m_deferred.has_value(); }

    QTextDocument *document() const;
    // The shown text with code chips as their code and line breaks as line feeds.
    QString text() const;
    QString selectedText() const;
    // Selects without laying a deferred text out; the selection holds when it is filled in.
    void select(int start, int end);
    int selectionStart() const { return std::min(m_selectionAnchor, m_selectionPosition); }
    int selectionEnd() const { return std::max(m_selectionAnchor, m_selectionPosition); }
    // The text position under a point, and the word round it.
    int positionAt(const QPoint &point) const;
    std::pair<int, int> wordAt(const QPoint &point) const;

    // The link under a point, as the renderer made it; empty over other text.
    QString linkAt(const QPoint &point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // A plain text not filled in yet: its lines' lengths and the font's measures.
    struct Deferred {
        QString text;
        QList<int> lineLengths;
        qreal characterWidth = 0;
        int lineHeight = 0;
        int longestLine = 0;
    };

    void render();
    void fillDocument();
    void renderDeferred() const;
    int deferredHeight(int width) const;
    void openLink(const QString &href);
    QString textBetween(int start, int end) const;
    void copySelection() const;

    static constexpr qsizetype maximumRememberedWidths = 8;

    QTextDocument *m_document;
    // Heights of the current content by width.
    mutable QHash<int, int> m_heightForWidth;
    Renderer m_renderer;
    mutable std::optional<Deferred> m_deferred;
    bool m_renderedDark = false;
    int m_selectionAnchor = 0;
    int m_selectionPosition = 0;
    bool m_selecting = false;
    QString m_pressedLink;
};
