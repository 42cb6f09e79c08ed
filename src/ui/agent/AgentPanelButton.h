#pragma once

#include "ui/kit/PaintedButton.h"

// A small button of the chat panel: it fires on the mouse press, and re-tests where the pointer
// rests whenever it is shown or asks (after a menu it ran, say). Subclasses draw the look and
// decide when they take hover at all.
class AgentPanelButton : public PaintedButton {
    Q_OBJECT
protected:
    explicit AgentPanelButton(QWidget *parent = nullptr);

    void showEvent(QShowEvent *event) override;
};
