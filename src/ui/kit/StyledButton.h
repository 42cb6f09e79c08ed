#pragma once

#include "ui/kit/ButtonStyle.h"

#include <QAbstractButton>

class QVariantAnimation;

// A push button drawn by one of the button styles: a label (symbol and text) and an action.
// Takes keyboard focus, shows it, and fires on Space like any button.
class StyledButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit StyledButton(ButtonStyle style, const QString &text = {}, QWidget *parent = nullptr);

    ButtonStyle buttonStyle() const { return m_style; }
    const ButtonStyleParameters &styleParameters() const { return m_parameters; }
    void setStyleParameters(const ButtonStyleParameters &parameters);
    QString symbolName() const { return m_symbolName; }
    void setSymbolName(const QString &symbolName);

    bool isHovering() const { return m_hovering; }
    // Current blend of the hover and press looks (0..1), for tests of the animations.
    qreal hoverProgress() const { return m_hover; }
    qreal pressProgress() const { return m_press; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QSizeF labelSize() const;
    void setHovering(bool hovering);
    void animate(QVariantAnimation *&animation, qreal &value, qreal target, int durationMs, bool easeOut);

    ButtonStyle m_style;
    ButtonStyleParameters m_parameters;
    QString m_symbolName;
    bool m_hovering = false;
    qreal m_hover = 0;
    qreal m_press = 0;
    QVariantAnimation *m_hoverAnimation = nullptr;
    QVariantAnimation *m_pressAnimation = nullptr;
};
