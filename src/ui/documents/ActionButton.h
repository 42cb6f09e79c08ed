#pragma once

#include <QAbstractButton>

#include <functional>

// An icon button of the hover action bar: a 10-point bold symbol in its tint inside the hover
// action button style, its tooltip shown while the pointer rests on it.
class ActionButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Tint { gray, red };

    ActionButton(const QString &systemName, std::function<void()> action, const QString &tooltipText, Tint tint,
                 QWidget *parent = nullptr);

    const QString &systemName() const { return m_systemName; }
    void setSystemName(const QString &systemName);
    QString tooltipText() const { return toolTip(); }
    void setTooltipText(const QString &tooltipText);
    Tint tint() const { return m_tint; }
    void setTint(Tint tint);
    QColor tintColor(bool dark) const;
    void setAction(std::function<void()> action) { m_action = std::move(action); }

    bool isHovering() const { return m_hovering; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_systemName;
    QString m_previousSystemName;
    std::function<void()> m_action;
    Tint m_tint;
    bool m_hovering = false;
    qreal m_swapProgress = 1;
    class QVariantAnimation *m_swapAnimation = nullptr;
};
