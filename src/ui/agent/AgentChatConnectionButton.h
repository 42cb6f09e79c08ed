#pragma once

#include "services/agent/AgentRoundTypes.h"

#include "ui/agent/AgentPanelButton.h"

#include <functional>

// The composer's connection chip: "Connection" while nothing is chosen, else the first chosen
// connection's kind icon and name (cut at 120 points). It acts on mouse down, Space and Return.
class AgentChatConnectionButton : public AgentPanelButton {
    Q_OBJECT
public:
    static constexpr int buttonHeight = 26;
    static constexpr int maximumNameWidth = 120;

    explicit AgentChatConnectionButton(QWidget *parent = nullptr);

    std::function<void()> onPress;

    void setConnections(const AgentConnections &connections);
    // The name shown, empty in the empty state.
    QString shownName() const { return m_name; }
    // The width of the state shown: the empty label + 6, or the name (at most 120) + 26.
    int preferredWidth() const { return m_preferredWidth; }
    // Zero wide while an owner that offers no choice collapses it; its state still follows.
    void setCollapsed(bool collapsed);

protected:
    void paintButton(QPainter &painter, bool dark) override;

private:
    QFont labelFont() const;
    void applyWidth();

    QString m_name;
    std::optional<DatabaseType> m_type;
    int m_preferredWidth = 0;
    bool m_collapsed = false;
};
