#pragma once

#include "ui/agent/AgentPanelButton.h"

#include <functional>

// The composer's round button: an upward arrow that sends, or a square that stops a streaming
// answer. It acts on mouse down, Space and Return, and only while active (enabled, or in stop mode):
// an idle one is disabled, so Tab passes it by.
class AgentSendButton : public AgentPanelButton {
    Q_OBJECT
public:
    enum class Mode { send, stop };
    static constexpr int side = 30;

    explicit AgentSendButton(QWidget *parent = nullptr);

    std::function<void()> action = [] {};

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    bool isButtonEnabled() const { return m_enabled; }
    // The composer writes the state and then refreshes the look.
    void setButtonEnabled(bool enabled) { m_enabled = enabled; }
    bool isActive() const { return m_enabled || m_mode == Mode::stop; }
    void refreshAppearance();

    // The symbol and its side for a mode.
    static QString symbolName(Mode mode);
    static int symbolSize(Mode mode);

protected:
    bool acceptsHover() const override { return isActive(); }
    void paintButton(QPainter &painter, bool dark) override;
    QPainterPath focusRingPath() const override;

private:
    void updateIcon();

    bool m_enabled = false;
    Mode m_mode = Mode::send;
};
