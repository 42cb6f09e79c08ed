#pragma once

#include "model/QueryResult.h"
#include "ui/documents/DocumentColumnLayout.h"
#include "ui/documents/DocumentRowView.h"

#include <QPointer>
#include <QScrollArea>

#include <memory>
#include <vector>

class NotificationCenter;
class ConnectionInstance;
class DatabaseTab;

// The scrolling column of a loaded page's document cards. A card is built when it first comes into
// view and kept (with its fold, edit and pending state) until the next page; cards not built yet
// take an estimated height. An empty page shows the empty-collection message with "Refresh".
class DocumentListScrollView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int leadingPadding = 10;
    static constexpr int trailingPadding = 2;
    // Cards this far beyond the visible stretch are built ahead of being scrolled to.
    static constexpr int buildAhead = 200;

    DocumentListScrollView(std::shared_ptr<QueryResult> queryResult, ConnectionInstance *instance, DatabaseTab *tab,
                           DocumentRowView::Refresh onRefresh, NotificationCenter &notifications,
                           QWidget *parent = nullptr);

    qsizetype cardCount() const { return qsizetype(m_cards.size()); }
    // The card at that position, or nullptr while it has not been built.
    DocumentRowView *card(qsizetype index) const { return m_cards[size_t(index)]; }
    qsizetype builtCardCount() const;
    QWidget *emptyState() const { return m_emptyState; }
    const DocumentColumnLayout &columnLayout() const { return m_layout; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    NotificationCenter &m_notifications;
    void buildEmptyState();
    // Builds the cards the visible stretch meets, measures them and places every built card.
    void layoutCards();
    int cardWidth() const;
    static int estimatedHeight(const QueryResult &page, qint64 row);

    std::shared_ptr<QueryResult> m_queryResult;
    QPointer<ConnectionInstance> m_instance;
    QPointer<DatabaseTab> m_tab;
    DocumentRowView::Refresh m_onRefresh;
    DocumentColumnLayout m_layout;
    std::vector<QPointer<DocumentRowView>> m_cards;
    QWidget *m_column = nullptr;
    QWidget *m_emptyState = nullptr;
    bool m_layingOut = false;
};
