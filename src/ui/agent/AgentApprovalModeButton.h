#pragma once

#include "services/agent/AgentRoundTypes.h"

#include <QWidget>

#include <functional>

// The table chat's approval chip: the approval mode's symbol and title. It acts on mouse down.
class AgentApprovalModeButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int buttonHeight = 26;

    explicit AgentApprovalModeButton(QWidget *parent = nullptr);

    // Runs the menu; the hover look is re-read when it returns.
    std::function<void()> onPress;

    void setMode(AgentWriteApprovalMode mode);
    std::optional<AgentWriteApprovalMode> mode() const { return m_mode; }
    QString title() const;
    bool isHovering() const { return m_hovering; }

    // The mode's title, menu description and symbol.
    static QString title(AgentWriteApprovalMode mode);
    static QString menuDescription(AgentWriteApprovalMode mode);
    static QString symbolName(AgentWriteApprovalMode mode);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHovering(bool hovering);
    QFont labelFont() const;

    std::optional<AgentWriteApprovalMode> m_mode;
    bool m_hovering = false;
};
