#pragma once

#include "ui/kit/KeyboardShortcut.h"

#include <QList>
#include <QRectF>
#include <QWidget>

#include <optional>

// Where the text and the key badges of a tooltip go, and the size they give the tooltip.
struct TooltipLayout {
    struct Badge {
        QString text;
        QRectF frame;
    };
    QSizeF size;
    QRectF label;
    QList<Badge> badges;

    static constexpr qreal badgeHeight = 18;
    static constexpr qreal badgeMinimumWidth = 20;

    static TooltipLayout make(const QString &text, const std::optional<KeyboardShortcut> &shortcut);
    // The size of one badge showing the text.
    static QSizeF badgeSize(const QString &text);
    static QFont font();
};

// One line of white text on black, then the shortcut's key badges; the same in both appearances.
class TooltipContentView : public QWidget {
    Q_OBJECT
public:
    TooltipContentView(const QString &text, const std::optional<KeyboardShortcut> &shortcut, QWidget *parent = nullptr);

    const TooltipLayout &layout() const { return m_layout; }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    TooltipLayout m_layout;
};
