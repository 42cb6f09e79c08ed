#pragma once

#include "ui/kit/PaintedButton.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

// A 32-pixel row button of the row detail panel's actions: a left-aligned title after an optional
// symbol, in one of four looks with a hover fill. The panel makes new buttons for a new state, so
// title, symbol, look and enabled state are fixed at creation.
class SidebarActionButton : public PaintedButton {
    Q_OBJECT
public:
    enum class Style { normal, primary, destructive, destructivePrimary };
    static constexpr int buttonHeight = 32;
    static constexpr int leadingInset = 10;
    static constexpr int trailingInset = 10;

    SidebarActionButton(const QString &title, const std::optional<QString> &systemImageName, Style style, bool enabled,
                        std::function<void()> handler, QWidget *parent = nullptr);

    Style style() const { return m_style; }
    QString baseTitle() const { return m_baseTitle; }
    std::optional<QString> systemImageName() const { return m_systemImageName; }

    // The title and symbol colour, and the plate, for a look and state in an appearance.
    static QColor foregroundColor(Style style, bool enabled, bool dark);
    static QColor backgroundColor(Style style, bool enabled, bool hovering, bool dark);
    // Where the title goes inside a plate of that width: the insets on both sides, never negative.
    static int titleWidth(int plateWidth, bool withSymbol);

    QSize sizeHint() const override;

protected:
    void paintButton(QPainter &painter, bool dark) override;

private:
    Style m_style;
    QString m_baseTitle;
    std::optional<QString> m_systemImageName;
    std::function<void()> m_handler;
};
