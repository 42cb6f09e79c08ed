#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class ApprovalOptionRowView;
class NotificationCenter;
class SidebarValueTextView;

// The card laid over the table chat's composer while a data-changing statement waits: the
// statement in syntax colours, where it would run, and two options. It opens on the run option, as
// the recommended one; Up and Down move the selection, Return decides by it, Escape declines and a
// click decides by the row clicked. A screen reader hears a group named by the question, holding two
// radio buttons, each deciding when activated; the keyboard focus rides on the selected one.
class WriteApprovalCardView : public QWidget {
    Q_OBJECT
public:
    static constexpr int runIndex = 0;
    static constexpr int declineIndex = 1;

    WriteApprovalCardView(const QString &query, const QString &targetText, NotificationCenter &notifications,
                          QWidget *parent = nullptr);

    // true: run the statement; false: do not.
    std::function<void(bool)> onDecision;

    QString query() const { return m_query; }
    QString question() const;
    int selectedRowIndex() const { return m_selectedRowIndex; }
    const QList<ApprovalOptionRowView *> &optionRows() const { return m_optionRows; }
    SidebarValueTextView *queryLabel() const { return m_queryLabel; }
    void updateColors();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void select(int index);
    void decide(bool run);

    QString m_query;
    QWidget *m_queryBlock = nullptr;
    SidebarValueTextView *m_queryLabel = nullptr;
    class QLabel *m_questionLabel = nullptr;
    QList<ApprovalOptionRowView *> m_optionRows;
    int m_selectedRowIndex = runIndex;
};
