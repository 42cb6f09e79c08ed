#pragma once

#include <QAbstractButton>
#include <QColor>

#include <optional>

// One row of a popover menu: an optional 16-point symbol and its text on a plate that highlights
// under the pointer or the keyboard focus. A disabled row is dimmed, still highlights, and ignores
// clicks and keys.
class HoverableMenuItem : public QAbstractButton {
    Q_OBJECT
public:
    HoverableMenuItem(const QString &title, std::optional<QColor> textColor, bool isItemEnabled,
                      std::function<void()> action, QWidget *parent = nullptr);

    // The symbol left of the text, in the secondary label colour; none by default.
    void setIconSymbol(const QString &symbolName);
    QString iconSymbol() const { return m_iconSymbol; }
    bool isItemEnabled() const { return m_itemEnabled; }
    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void run();
    int textLeft() const { return m_iconSymbol.isEmpty() ? 10 : 10 + 16 + 8; }

    std::function<void()> m_action;
    bool m_itemEnabled;
    std::optional<QColor> m_textColor;
    QString m_iconSymbol;
    bool m_hovering = false;
};
