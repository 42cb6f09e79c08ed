#pragma once

#include "platform/CoalescedCall.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <memory>

class AgentChatController;
class AgentErrorBanner;
class AgentMessage;
class AgentMessageRowView;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// The scrolling list of one agent conversation: the current chat's stored messages as rows, the
// reply still being produced as one live row, and the conversation's last failure as a banner.
// It follows the controller's state only and keeps the newest content in view unless the user
// has scrolled up. A chat shown at once gets rows for its newest messages first, as many as fill
// the view; the older ones follow above them a few at a time. The host places view().
class AgentMessageListController : public QObject {
    Q_OBJECT
public:
    // The user counts as scrolled away once the visible bottom is this far above the end.
    static constexpr int nearBottomThreshold = 60;
    static constexpr int rowSpacing = 2;
    static constexpr int userRowSpacing = 6;
    static constexpr int sideInset = 12;
    static constexpr int topInset = 12;
    // Empty space under the last row.
    static constexpr int bottomSpace = 112;
    static constexpr int rowSlideDistance = 20;
    static constexpr int rowAppearMilliseconds = 300;
    static constexpr int bannerAppearMilliseconds = 250;
    // How long one pass of making the older rows may take.
    static constexpr int olderRowsPassMilliseconds = 5;

    explicit AgentMessageListController(AgentChatController &chatController, QObject *parent = nullptr);
    ~AgentMessageListController() override;

    // Built on first use.
    QWidget *view();

    AgentChatController &chatController() const { return *m_chatController; }
    QScrollArea *scrollView() const { return m_scrollView; }
    // The message rows in list order, then the live row and the banner where they are shown.
    QList<AgentMessageRowView *> messageRows() const { return m_rows; }
    // The messages in front of the first row whose rows are still to be made.
    qsizetype olderMessagesWithoutRows() const { return m_olderMessages.size(); }
    const QList<QUuid> &renderedMessageIds() const { return m_renderedMessageIds; }
    AgentMessageRowView *streamingRow() const { return m_streamingRow; }
    AgentMessageRowView *lastAssistantRow() const { return m_lastAssistantRow; }
    AgentErrorBanner *errorBanner() const { return m_errorBanner; }
    bool userScrolledAway() const { return m_userScrolledAway; }

private:
    void loadView();
    void observe();
    void renderMessages();
    void refreshStreamingRow();
    void updateErrorBanner();
    bool canAppend(const QList<QUuid> &ids) const;
    void rebuild(const QList<std::shared_ptr<AgentMessage>> &messages);
    void showNewestFirst(const QList<std::shared_ptr<AgentMessage>> &messages, bool animated);
    void makeOlderRows();
    void prependRow(AgentMessageRowView *row);
    AgentMessageRowView *makeRow(const std::shared_ptr<AgentMessage> &message);
    // Retry and feedback of the row act on the message with that id.
    void wireActions(AgentMessageRowView *row, const QUuid &id);
    void appendRow(AgentMessageRowView *row, bool animated);
    void appendView(QWidget *view);
    // Takes the view out of the column and deletes it.
    template <typename View>
    void removeArrangedView(View *&view);
    void removeStreamingRow();
    void clearStack();
    void makeNewestAnswer(AgentMessageRowView *row);

    bool isNearBottom(int threshold) const;
    void handleScroll();
    void scrollToBottomIfNeeded();
    void scrollToEnd();

    QPointer<AgentChatController> m_chatController;
    QPointer<QWidget> m_view;
    QScrollArea *m_scrollView = nullptr;
    QWidget *m_document = nullptr;
    QVBoxLayout *m_stack = nullptr;
    QList<AgentMessageRowView *> m_rows;
    AgentMessageRowView *m_streamingRow = nullptr;
    AgentErrorBanner *m_errorBanner = nullptr;
    // Every message shown, those still waiting for a row included.
    QList<QUuid> m_renderedMessageIds;
    // A shown message's content changed: its rows are made again.
    bool m_rowsOutdated = false;
    QList<std::shared_ptr<AgentMessage>> m_olderMessages;
    CoalescedCall m_olderRowsPass{[this] { makeOlderRows(); }};
    AgentMessageRowView *m_lastAssistantRow = nullptr; // one of m_rows
    bool m_userScrolledAway = false;
    bool m_suppressScrollTracking = false;
    bool m_keepingViewInPlace = false;
    // The changes of one main-loop turn give one pass of each.
    CoalescedCall m_messagesPass{[this] { renderMessages(); }};
    CoalescedCall m_streamingPass{[this] { refreshStreamingRow(); }};
    CoalescedCall m_errorPass{[this] { updateErrorBanner(); }};
    // Scroll tracking resumes on the next turn, after the scroll's own notifications were ignored.
    CoalescedCall m_scrollTrackingResume{[this] { m_suppressScrollTracking = false; }};
};
