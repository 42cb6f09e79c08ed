#pragma once

// What the Stop left of an answer's tool calls, under the thinking block that lists them and
// outside its disclosure, so that it reads without opening anything: one rounded row a call, the
// stop symbol beside the outcome ("The query was stopped after 228 of 2000 statements"), wrapped
// to the row's width and never cut.

#include "ui/agent/markdown/ToolCallGroupView.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QVBoxLayout;

class StoppedToolCallLine : public QWidget
{
    Q_OBJECT
public:
    static constexpr int minimumLineHeight = ToolCallPill::pillHeight;

    explicit StoppedToolCallLine(const QString &outcome, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    // The pieces of the text on each drawn line at a width; together they are the whole text.
    QStringList shownLines(int width) const;
    QStringList shownLines() const { return shownLines(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QFont textFont();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

class StoppedToolCallsView : public QWidget
{
    Q_OBJECT
public:
    explicit StoppedToolCallsView(const QStringList &outcomes, QWidget *parent = nullptr);

    void setOutcomes(const QStringList &outcomes);
    const QList<StoppedToolCallLine *> &lines() const { return m_lines; }

private:
    QVBoxLayout *m_stack;
    QList<StoppedToolCallLine *> m_lines;
};
