#pragma once

#include <QAbstractButton>

// The header's small icon buttons: a symbol in a 24 by 20 frame over a rounded highlight shown
// on hover or while active, shrinking a little while pressed.
class SidebarHeaderIconButton : public QAbstractButton {
    Q_OBJECT
public:
    SidebarHeaderIconButton(const QString &symbolName, QWidget *parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    void setSymbolName(const QString &symbolName);
    bool isActive() const { return m_active; }
    void setActive(bool active);
    bool isHovering() const { return m_hovering; }
    // The refresh button's symbol: a cross while loading, a circular arrow otherwise.
    static QString refreshSymbol(bool isLoading);
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_symbolName;
    bool m_active = false;
    bool m_hovering = false;
};
