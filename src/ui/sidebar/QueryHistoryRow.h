#pragma once

#include "services/history/QueryHistoryService.h"

#include <QWidget>

#include <functional>

// One executed statement as a card: its kind as a coloured badge (with "Sanitized" and "Failed"
// where they apply), how long ago it ran, a preview of the statement, its table, duration, row
// count and source, and a failed run's error. A double click hands back the full statement.
class QueryHistoryRow : public QWidget {
    Q_OBJECT
public:
    struct Badge {
        QString symbol;
        QString text;
        friend bool operator==(const Badge &, const Badge &) = default;
    };

    QueryHistoryRow(const QueryHistoryEntryViewModel &entry, std::function<void(const QString &)> onReExecute,
                    QWidget *parent = nullptr);

    // What the card shows, in order.
    QList<Badge> badges() const;
    QStringList metadata() const;
    std::optional<QString> errorLine() const;
    static QString sourceLabel(QuerySource source);
    static Badge typeBadge(QueryType type);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QueryHistoryEntryViewModel m_entry;
    std::function<void(const QString &)> m_onReExecute;
};
