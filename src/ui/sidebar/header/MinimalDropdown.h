#pragma once

#include "ui/kit/PaintedButton.h"

#include <functional>
#include <optional>

class QMenu;

// A compact pull-down: one line of text and an optional chevron, no bezel, highlighted only
// under the pointer. Its menu is built anew from menuContent on every click and opens on its checked
// item.
class MinimalDropdown : public PaintedButton {
    Q_OBJECT
public:
    MinimalDropdown(const QString &selectedValue, std::optional<QString> chevron,
                    std::function<void(QMenu *)> menuContent, QWidget *parent = nullptr);

    QString selectedValue() const { return m_selectedValue; }
    std::optional<QString> chevron() const { return m_chevron; }
    // The menu as a click would show it; the caller owns it.
    QMenu *makeMenu();
    // The label as drawn: the whole value, or its start and an ellipsis where the room is short
    // (the tooltip then tells the value whole).
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintButton(QPainter &painter, bool dark) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int textWidth() const;
    QRect textRect() const;

    QString m_selectedValue;
    std::optional<QString> m_chevron;
    std::function<void(QMenu *)> m_menuContent;
};
