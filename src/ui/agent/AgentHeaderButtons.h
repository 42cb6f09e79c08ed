#pragma once

#include "ui/agent/AgentPanelButton.h"

#include <functional>

// The small buttons of the agent header. They draw their own hover fill and act on mouse down,
// Space and Return.

// A symbol button: compose and close.
class AgentHeaderIconButton : public AgentPanelButton {
    Q_OBJECT
public:
    AgentHeaderIconButton(const QString &symbolName, int iconOffset, const QString &accessibleName,
                          QWidget *parent = nullptr);

    std::function<void()> action = [] {};

    bool isButtonEnabled() const { return m_enabled; }
    // Disabled: 45 % opacity, no hover fill, no clicks.
    void setButtonEnabled(bool enabled);
    void setButtonSize(int size);

protected:
    bool acceptsHover() const override { return m_enabled; }
    void paintButton(QPainter &painter, bool dark) override;

private:
    QString m_symbolName;
    int m_iconOffset;
    bool m_enabled = true;
};

// The mode button: a panel symbol with an up-down chevron; its width follows its content.
class AgentHeaderDropdownIconButton : public AgentPanelButton {
    Q_OBJECT
public:
    AgentHeaderDropdownIconButton(const QString &symbolName, QWidget *parent = nullptr);

    std::function<void()> action = [] {};

    QString symbolName() const { return m_symbolName; }
    void setSymbolName(const QString &symbolName);
    void setButtonSize(int size);

protected:
    void paintButton(QPainter &painter, bool dark) override;

private:
    QString m_symbolName;
};

// The title button: the chat's title (cut at 180 points) and a down chevron, at most 220 wide.
class AgentHeaderTextButton : public AgentPanelButton {
    Q_OBJECT
public:
    static constexpr int maximumTitleWidth = 180;
    static constexpr int maximumWidth = 220;

    explicit AgentHeaderTextButton(const QString &title, QWidget *parent = nullptr);

    std::function<void()> action = [] {};

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    // The title as drawn at the current width, with an ellipsis when cut.
    QString shownTitle() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void setHovering(bool hovering) override;
    void paintButton(QPainter &painter, bool dark) override;

private:
    QFont titleFont() const;
    qreal titleRoom() const;

    QString m_title;
};
