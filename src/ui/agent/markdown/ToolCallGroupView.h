#pragma once

// The tool calls of a thinking block: groups of one kind, each a symbol and title over a
// stack of rounded pills, one per call. A pill turns a spinner while its call runs and shows
// the tool's symbol once it is complete, beside the call's one-line description.

#include <QList>
#include <QString>
#include <QWidget>

class QVBoxLayout;
class Spinner;

class ToolCallPill : public QWidget
{
    Q_OBJECT
public:
    static constexpr int pillHeight = 24;
    // The row's metrics, which the line of a stopped call shares.
    static constexpr int inset = 8;
    static constexpr int iconSide = 13;
    static constexpr int iconToText = 5;
    static constexpr int symbolSize = 10;
    static constexpr qreal cornerRadius = 12;

    ToolCallPill(const QString &toolName, const QString &displayText, bool isComplete, QWidget *parent = nullptr);

    // Stops the spinner, shows the symbol and takes the final description.
    void complete(const QString &displayText);

    QString text() const { return m_text; }
    // "magnifyingglass" for a query, else the tool's own symbol.
    QString symbolName() const { return m_symbolName; }
    bool isComplete() const { return m_isComplete; }
    bool isSpinnerRunning() const;
    // The description as it fits the pill.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QFont labelFont();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QString m_symbolName;
    bool m_isComplete;
    Spinner *m_spinner;
};

class ToolCallGroupView : public QWidget
{
    Q_OBJECT
public:
    // Pills take at most this share of the group's width.
    static constexpr qreal pillWidthShare = 0.85;

    explicit ToolCallGroupView(const QString &groupKey, QWidget *parent = nullptr);

    void addPill(ToolCallPill *pill);
    QString title() const { return m_title; }
    QString symbolName() const { return m_symbolName; }

    static QFont titleFont();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int pillRoom() const;

    QString m_title;
    QString m_symbolName;
    QVBoxLayout *m_pillStack;
    QList<ToolCallPill *> m_pills;
};

struct ToolCallRow {
    QString id;
    ToolCallPill *pill = nullptr;
};

struct ToolCallGroup {
    // The grouping key of the group's tools.
    QString toolName;
    ToolCallGroupView *container = nullptr;
    QList<ToolCallRow> rows;
};
