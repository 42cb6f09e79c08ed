#pragma once

#include "ui/kit/PaintedButton.h"

#include <functional>

// The title of a collapsible section with its chevron after it. It keeps no state of its own: a
// click calls the handler, and the owner shows the other state with a new button.
class SidebarDisclosureButton : public PaintedButton {
    Q_OBJECT
public:
    static constexpr int buttonHeight = 32;

    SidebarDisclosureButton(const QString &title, bool isExpanded, std::function<void()> handler,
                            QWidget *parent = nullptr);

    bool isExpanded() const { return m_isExpanded; }
    QString chevronSymbolName() const;
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter &painter, bool dark) override;

private:
    std::function<void()> m_handler;
    bool m_isExpanded;
};
