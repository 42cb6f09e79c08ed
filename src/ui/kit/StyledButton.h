#pragma once

#include "ui/kit/ButtonStyle.h"
#include "ui/kit/PaintedButton.h"

class QVariantAnimation;

// A push button drawn by one of the button styles: a label (symbol and text) and an action.
// Takes keyboard focus, shows it, and fires on Space and Return.
class StyledButton : public PaintedButton {
    Q_OBJECT
public:
    explicit StyledButton(ButtonStyle style, const QString &text = {}, QWidget *parent = nullptr);

    ButtonStyle buttonStyle() const { return m_style; }
    // Switches to another look; the font and size policy stay as they are.
    void setButtonStyle(ButtonStyle style);
    const ButtonStyleParameters &styleParameters() const { return m_parameters; }
    void setStyleParameters(const ButtonStyleParameters &parameters);
    QString symbolName() const { return m_symbolName; }
    void setSymbolName(const QString &symbolName);

    // Current blend of the hover and press looks (0..1), for tests of the animations.
    qreal hoverProgress() const { return m_hover; }
    qreal pressProgress() const { return m_press; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintButton(QPainter &painter, bool dark) override;
    QPainterPath focusRingPath() const override;
    bool hitButton(const QPoint &position) const override;

    // The label's frame and drawing, inside the padding; subclasses add to the symbol and text.
    virtual QSizeF labelSize() const;
    virtual void paintLabel(QPainter &painter, const QRectF &content, const QColor &foreground);
    virtual QColor labelColor(bool dark) const;
    // The symbol's side: the style's, else the font's pixel size.
    virtual int symbolSize() const;
    // Width of the symbol and text side by side.
    qreal symbolAndTextWidth() const;
    void setHovering(bool hovering) override;

private:
    void animate(QVariantAnimation *&animation, qreal &value, qreal target, int durationMs, bool easeOut);

    ButtonStyle m_style;
    ButtonStyleParameters m_parameters;
    QString m_symbolName;
    qreal m_hover = 0;
    qreal m_press = 0;
    QVariantAnimation *m_hoverAnimation = nullptr;
    QVariantAnimation *m_pressAnimation = nullptr;
};
