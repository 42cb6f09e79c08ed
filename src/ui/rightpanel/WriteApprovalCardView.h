#pragma once

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class ApprovalOptionRowView;
class HighlightedStatementWriter;
class NotificationCenter;
class QLabel;
class SidebarValueTextView;

// The card laid over the table chat's composer while a data-changing statement waits: the
// statement in syntax colours, where it would run, and two options. It opens on the run option, as
// the recommended one; Up and Down move the selection, Return decides by it, Escape declines and a
// click decides by the row clicked. A Return that repeats a held key, or comes before the card has
// been on screen for half a second, was meant for something else and decides nothing. A screen
// reader hears the question as a notification when the card shows, and a group named by the
// question holding two radio buttons, each deciding when activated; the keyboard focus rides on
// the selected one. A long statement comes in over several turns of the main loop, the options
// answering meanwhile; PageUp and PageDown scroll a statement longer than the card holds.
class WriteApprovalCardView : public QWidget {
    Q_OBJECT
public:
    static constexpr int runIndex = 0;
    static constexpr int declineIndex = 1;
    static constexpr int strayReturnMilliseconds = 500;

    WriteApprovalCardView(const QString &query, const QString &targetText, NotificationCenter &notifications,
                          QWidget *parent = nullptr);

    // true: run the statement; false: do not.
    std::function<void(bool)> onDecision;

    QString query() const { return m_query; }
    QString question() const;
    int selectedRowIndex() const { return m_selectedRowIndex; }
    const QList<ApprovalOptionRowView *> &optionRows() const { return m_optionRows; }
    SidebarValueTextView *queryLabel() const { return m_queryLabel; }
    QLabel *questionLabel() const { return m_questionLabel; }
    // Lays the card at the bottom of room, as wide as room and as tall as it needs, never taller
    // than room: a statement too long for it scrolls inside, under the question and over the options.
    void placeIn(const QRect &room);
    // Puts the options next after a widget in the window's Tab order.
    void placeInTabOrderAfter(QWidget *previous);
    void updateColors();
    // From the card's making, or a change of appearance, until its statement is all shown.
    bool isWritingStatement() const;
    // Replaceable for tests: the millisecond clock the stray Return is timed by.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

signals:
    void statementWritten();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void select(int index);
    void decide(bool run);

    QString m_query;
    QWidget *m_queryBlock = nullptr;
    SidebarValueTextView *m_queryLabel = nullptr;
    HighlightedStatementWriter *m_statementWriter = nullptr;
    QLabel *m_questionLabel = nullptr;
    QList<ApprovalOptionRowView *> m_optionRows;
    int m_selectedRowIndex = runIndex;
    std::function<qint64()> m_clock;
    // When the card last came on screen; none before it first has.
    std::optional<qint64> m_shownAt;
};
