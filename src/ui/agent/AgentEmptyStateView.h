#pragma once

#include "ui/agent/AgentPanelButton.h"

#include <QList>

#include <functional>

// A suggested prompt of an empty chat: a symbol and its one-line text.
struct AgentSuggestion {
    QString symbolName;
    QString text;
};

// A suggestion row: symbol and prompt, as wide as its content. Acts on mouse down, Space and Return.
class AgentSuggestionRowView : public AgentPanelButton {
    Q_OBJECT
public:
    AgentSuggestionRowView(const AgentSuggestion &suggestion, std::function<void()> action, QWidget *parent = nullptr);

    QString text() const { return m_suggestion.text; }
    QSize sizeHint() const override;

protected:
    void setHovering(bool hovering) override;
    void paintButton(QPainter &painter, bool dark) override;

private:
    QFont textFont() const;

    AgentSuggestion m_suggestion;
    std::function<void()> m_action;
};

// What an empty chat shows: a left-aligned column of suggested prompts over the composer. A click
// hands the prompt to the owner, which puts it into the composer; nothing is sent.
class AgentEmptyStateView : public QWidget {
    Q_OBJECT
public:
    explicit AgentEmptyStateView(const QList<AgentSuggestion> &suggestions, QWidget *parent = nullptr);

    std::function<void(const QString &)> onSuggestionSelected = [](const QString &) {};

    QList<AgentSuggestionRowView *> rows() const { return m_rows; }

    static QList<AgentSuggestion> notebookSuggestions();
    static QList<AgentSuggestion> tableChatSuggestions();

private:
    QList<AgentSuggestionRowView *> m_rows;
};
