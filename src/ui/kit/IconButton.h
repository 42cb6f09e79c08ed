#pragma once

#include "ui/kit/StyledButton.h"
#include "ui/kit/SystemColors.h"

#include <optional>

class Spinner;
class QVariantAnimation;

// The application's symbol button: a symbol (and optionally a text and a trailing hint) drawn by
// one of the button styles, with its hover plate, focus ring and press feedback. The tint
// follows the style unless a caller picks one; a spinner can stand in for the hint while work
// runs. A button without visible text is named for screen readers by its tooltip text.
class IconButton : public StyledButton {
    Q_OBJECT
public:
    IconButton(ButtonStyle style, const QString &symbolName, QWidget *parent = nullptr);

    // The tooltip, and the accessible name when the button shows no text.
    QString tooltipText() const { return toolTip(); }
    void setTooltipText(const QString &text);

    // Replaces the symbol in a short cross-fade.
    void crossFadeToSymbol(const QString &symbolName);
    // The symbol's side, when it differs from the style's.
    void setSymbolSize(int size);
    int symbolSize() const override;

    std::optional<ColorRole> tint() const { return m_tint; }
    void setTint(std::optional<ColorRole> tint);
    // The symbol and text colour while disabled, when it differs from the tint.
    void setDisabledTint(std::optional<ColorRole> tint);
    // The symbol and text colour in the given appearance: the caller's tint, else the style's.
    QColor tintColor(bool dark) const { return labelColor(dark); }
    void setSpinnerTint(std::optional<ColorRole> tint);

    // Selected, checked or held open: the style's active look.
    bool isActive() const { return styleParameters().isActive; }
    void setActive(bool active);

    // A hint after the text, such as the command's shortcut.
    QString accessoryText() const { return m_accessoryText; }
    void setAccessoryText(const QString &text);
    // A spinner in place of the hint while work runs.
    bool isSpinning() const;
    void setSpinning(bool spinning);

protected:
    QSizeF labelSize() const override;
    void paintLabel(QPainter &painter, const QRectF &content, const QColor &foreground) override;
    QColor labelColor(bool dark) const override;

private:
    QFont accessoryFont() const;
    qreal accessoryWidth() const;

    int m_symbolSize = 0;
    std::optional<ColorRole> m_tint;
    std::optional<ColorRole> m_disabledTint;
    std::optional<ColorRole> m_spinnerTint;
    QString m_accessoryText;
    Spinner *m_spinner = nullptr;
    QString m_previousSymbolName;
    qreal m_swapProgress = 1;
    QVariantAnimation *m_swapAnimation = nullptr;
};
