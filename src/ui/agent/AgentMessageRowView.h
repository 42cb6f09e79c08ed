#pragma once

#include "model/StreamingPart.h"
#include "model/chat/AgentMessage.h"
#include "ui/agent/markdown/ThinkingBlockView.h"

#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class AssistantMessageActionBar;
class MarkdownContentView;
class MarkdownLabel;
class QGraphicsOpacityEffect;
class QVBoxLayout;
class QVariantAnimation;
class StreamingPartsView;
class UserMessageActionBar;

// One message of an agent conversation: a user message as a right-aligned accent bubble of plain
// text, an answer as full-width markdown, or the reply still streaming as a live column of parts.
// A stored message's action bar shows while the pointer is over the row or the keyboard is on one
// of its buttons, or always for the newest answer. The live row turns into the stored answer's row in place.
class AgentMessageRowView : public QWidget {
    Q_OBJECT
public:
    static constexpr int bubbleRadius = 14;
    static constexpr int bubbleHorizontalPadding = 12;
    static constexpr int bubbleVerticalPadding = 8;
    static constexpr qreal bubbleWidthShare = 0.8;
    static constexpr int actionBarSpace = 28;
    static constexpr int contentTopInset = 4;
    static constexpr int contentBottomInset = 6;
    static constexpr int userBarTrailingInset = 6;
    static constexpr int hoverFadeMilliseconds = 150;
    static constexpr int userLineSpacing = 4;

    // A stored message.
    AgentMessageRowView(AgentMessageRole role, const QString &content, const QDateTime &createdAt,
                        std::optional<AgentMessageFeedback> feedback, QWidget *parent = nullptr);
    // The live row of a reply in progress; its thinking blocks read the clock.
    static AgentMessageRowView *makeStreamingRow(ThinkingBlockView::Clock clock = {}, QWidget *parent = nullptr);

    std::function<void()> onRetry;
    std::function<void(std::optional<AgentMessageFeedback>)> onFeedbackChanged;

    AgentMessageRole role() const { return m_role; }
    bool isStreamingRow() const { return m_isStreamingRow; }
    bool isHovering() const { return m_isHovering; }
    bool actionBarAlwaysVisible() const { return m_actionBarAlwaysVisible; }

    // The role's bar, if it has one yet.
    QWidget *actionBar() const;
    qreal actionBarOpacity() const;
    UserMessageActionBar *userActionBar() const { return m_userActionBar; }
    AssistantMessageActionBar *assistantActionBar() const { return m_assistantActionBar; }
    MarkdownLabel *textView() const { return m_textView; }
    QWidget *containerView() const { return m_containerView; }
    MarkdownContentView *markdownContentView() const { return m_markdownContentView; }
    StreamingPartsView *streamingPartsView() const { return m_streamingPartsView; }

    void setActionBarAlwaysVisible(bool visible);
    // The live row becomes the row of the stored reply.
    void finishStreaming(const QString &content, const QDateTime &createdAt,
                         std::optional<AgentMessageFeedback> feedback);
    // The controller's full list of parts; none yet shows a running thinking block.
    void updateStreamingParts(const QList<StreamingPart> &parts);
    // Shows or hides the bar for where the pointer is now, without animation.
    void syncHoverState();

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct StreamingTag {};
    AgentMessageRowView(StreamingTag, ThinkingBlockView::Clock clock, QWidget *parent);

    void setupViews(ThinkingBlockView::Clock clock);
    void setUserText(const QString &text);
    void setupActionBar(const QDateTime &createdAt, std::optional<AgentMessageFeedback> feedback);
    void attachActionBar(QWidget *bar);
    void attachContentView(QWidget *view);
    void setActionBarOpacity(qreal opacity, bool animated);
    // The bubble's text size for a row width.
    QSize userTextSize(int rowWidth) const;
    void updateUserBubbleSize();
    void copyUserText() const;
    void copyAnswerText() const;

    AgentMessageRole m_role;
    MarkdownLabel *m_textView = nullptr;
    QWidget *m_containerView = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    MarkdownContentView *m_markdownContentView = nullptr;
    StreamingPartsView *m_streamingPartsView = nullptr;
    UserMessageActionBar *m_userActionBar = nullptr;
    AssistantMessageActionBar *m_assistantActionBar = nullptr;
    QGraphicsOpacityEffect *m_actionBarOpacity = nullptr;
    QVariantAnimation *m_actionBarFade = nullptr;
    qreal m_naturalTextWidth = 0;
    bool m_isHovering = false;
    // Tab or Backtab brought the keyboard onto one of the bar's buttons, and it is still there.
    bool m_isTabbedOnto = false;
    bool m_isStreamingRow = false;
    bool m_actionBarAlwaysVisible = false;
};
