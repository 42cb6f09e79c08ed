#pragma once

#include "services/agent/AgentRoundTypes.h"

#include "ui/agent/AgentPanelButton.h"

#include <functional>

// The table chat's approval chip: the approval mode's symbol and title. It acts on mouse down,
// Space and Return.
class AgentApprovalModeButton : public AgentPanelButton {
    Q_OBJECT
public:
    static constexpr int buttonHeight = 26;

    explicit AgentApprovalModeButton(QWidget *parent = nullptr);

    // Runs the menu; the hover look is re-read when it returns.
    std::function<void()> onPress;

    void setMode(AgentWriteApprovalMode mode);
    std::optional<AgentWriteApprovalMode> mode() const { return m_mode; }
    QString title() const;

    // The mode's title, menu description and symbol.
    static QString title(AgentWriteApprovalMode mode);
    static QString menuDescription(AgentWriteApprovalMode mode);
    static QString symbolName(AgentWriteApprovalMode mode);

protected:
    void setHovering(bool hovering) override;
    void paintButton(QPainter &painter, bool dark) override;

private:
    QFont labelFont() const;

    std::optional<AgentWriteApprovalMode> m_mode;
};
