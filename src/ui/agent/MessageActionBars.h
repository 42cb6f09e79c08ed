#pragma once

#include "model/chat/AgentMessage.h"
#include "ui/agent/AgentPanelButton.h"

#include <QDateTime>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QVariantAnimation;

// A 24-point icon button of a message's action bar: faint at rest, stronger under the pointer,
// strongest when selected (the chosen thumb). It acts on mouse down, Space and Return. After a
// copy it shows a check mark for 1.5 s.
class MessageActionBarButton : public AgentPanelButton {
    Q_OBJECT
public:
    // Runs the step after the pause; a QTimer unless a test's clock replaces it.
    using Scheduler = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
    static constexpr std::chrono::milliseconds copiedDuration{1500};
    static constexpr int side = 24;
    static constexpr int symbolSize = 11;

    MessageActionBarButton(const QString &symbolName, const QString &tooltip, QWidget *parent = nullptr);

    std::function<void()> onTap = [] {};
    Scheduler scheduler;

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // The symbol drawn now: the button's own, or the check mark after a copy.
    QString shownSymbolName() const { return m_showingCheck ? QStringLiteral("checkmark") : m_symbolName; }
    void showCopiedFeedback();

protected:
    void paintButton(QPainter &painter, bool dark) override;

private:
    void pop();

    QString m_symbolName;
    bool m_selected = false;
    bool m_showingCheck = false;
    qreal m_iconScale = 1;
    QVariantAnimation *m_pop;
};

// Under a user message: its time and a copy button. Hidden until its row is hovered.
class UserMessageActionBar : public QWidget {
    Q_OBJECT
public:
    explicit UserMessageActionBar(const QDateTime &timestamp, QWidget *parent = nullptr);

    std::function<void()> onCopy = [] {};

    QString timeText() const { return m_timeText; }
    MessageActionBarButton *copyButton() const { return m_copy; }

private:
    QString m_timeText;
    MessageActionBarButton *m_copy;
};

// Under an answer: thumbs up and down (the bar keeps the choice), copy and retry.
class AssistantMessageActionBar : public QWidget {
    Q_OBJECT
public:
    explicit AssistantMessageActionBar(QWidget *parent = nullptr);

    std::function<void()> onThumbsUp = [] {};
    std::function<void()> onThumbsDown = [] {};
    std::function<void()> onCopyText = [] {};
    std::function<void()> onRetry = [] {};

    std::optional<AgentMessageFeedback> currentFeedback() const { return m_currentFeedback; }
    void setCurrentFeedback(std::optional<AgentMessageFeedback> feedback) { m_currentFeedback = feedback; }
    void updateFeedbackButtons();

    MessageActionBarButton *thumbsUpButton() const { return m_thumbsUp; }
    MessageActionBarButton *thumbsDownButton() const { return m_thumbsDown; }
    MessageActionBarButton *copyButton() const { return m_copy; }
    MessageActionBarButton *retryButton() const { return m_retry; }

private:
    void toggle(AgentMessageFeedback feedback);

    MessageActionBarButton *m_thumbsUp;
    MessageActionBarButton *m_thumbsDown;
    MessageActionBarButton *m_copy;
    MessageActionBarButton *m_retry;
    std::optional<AgentMessageFeedback> m_currentFeedback;
};
