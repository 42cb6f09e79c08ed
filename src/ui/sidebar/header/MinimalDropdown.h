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
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintButton(QPainter &painter, bool dark) override;

private:
    QString m_selectedValue;
    std::optional<QString> m_chevron;
    std::function<void(QMenu *)> m_menuContent;
};
