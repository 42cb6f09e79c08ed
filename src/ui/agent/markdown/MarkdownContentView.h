#pragma once

// One markdown text as a column of block views. The text is handed over again and again while
// an answer streams: the blocks are compared with those shown, the views of the unchanged
// leading blocks are kept as they are, and the last view is updated in place when only it
// changed and kept its kind.

#include "ui/agent/markdown/MarkdownBlock.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;

class MarkdownContentView : public QWidget
{
    Q_OBJECT
public:
    explicit MarkdownContentView(QWidget *parent = nullptr);

    void setMarkdown(const QString &text);
    // The blocks' plain texts, one after another, separated by a blank line.
    QString plainText() const;

    const QList<MarkdownBlock> &currentBlocks() const { return m_currentBlocks; }
    const QList<QWidget *> &blockViews() const { return m_blockViews; }

    static QString plainText(const MarkdownBlock &block);
    static QWidget *makeBlockView(const MarkdownBlock &block);
    // Nothing happens when the view is not of the block's kind.
    static void updateBlockView(QWidget *view, const MarkdownBlock &block);

private:
    void addBlockView(QWidget *view);
    void removeLastBlockView();
    void removeAllBlockViews();

    QVBoxLayout *m_stack;
    QList<MarkdownBlock> m_currentBlocks;
    QList<QWidget *> m_blockViews;
};
