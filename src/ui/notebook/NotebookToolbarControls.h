#pragma once

#include "ui/kit/PaintedButton.h"

#include <QWidget>

// The faint backdrop of a toolbar over scrolled content: a tint with its top corners rounded.
// No blur is drawn on this platform.
class ToolbarBlurView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal fade READ fade WRITE setFade)
public:
    static constexpr int cornerRadius = 12;
    explicit ToolbarBlurView(QWidget *parent = nullptr);
    QColor tintColor() const;
    // How much of the tint shows, for fading it in and out.
    qreal fade() const { return m_fade; }
    void setFade(qreal fade);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_fade = 1;
};

// What the notebook tab's small buttons share: firing on the press (unless told otherwise) and a
// rounded fill the subclass picks, with the kit's ring following its corners.
class ToolbarPressButton : public PaintedButton {
    Q_OBJECT
public:
    explicit ToolbarPressButton(QWidget *parent = nullptr);
    virtual QColor fillColor(bool dark) const = 0;
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintButton(QPainter &painter, bool dark) override;
    QPainterPath focusRingPath() const override;
    // Paints what the button shows over its fill; the default draws its text, centred.
    virtual void paintContent(QPainter &painter, bool dark);

private:
    qreal m_cornerRadius = 6;
};

// A button without a fill of its own: the kit's hover background shows under the pointer.
class HoverFillButton : public ToolbarPressButton {
    Q_OBJECT
public:
    explicit HoverFillButton(QWidget *parent = nullptr);
    QColor fillColor(bool) const override { return Qt::transparent; }

protected:
    void paintContent(QPainter &, bool) override {}
    void setHovering(bool hovering) override;
};

// A classic toolbar button: the neutral fill at rest, a little stronger under the pointer. Its
// icon, spinner and label are child widgets laid out by the builder.
class ToolbarButtonView : public ToolbarPressButton {
    Q_OBJECT
public:
    explicit ToolbarButtonView(QWidget *parent = nullptr);
    QColor fillColor(bool dark) const override;

protected:
    void paintContent(QPainter &, bool) override {}
};

// A filled accent button with a white title: the toolbar's confirming "Publish" fires on the press;
// the popovers' call to action (PrimaryActionButton) fires on a full click.
class PrimaryToolbarButtonView : public ToolbarPressButton {
    Q_OBJECT
public:
    explicit PrimaryToolbarButtonView(const QString &title, QWidget *parent = nullptr);
    QColor fillColor(bool dark) const override;
    QColor titleColor() const;

protected:
    void paintContent(QPainter &painter, bool dark) override;
};

class PrimaryActionButton : public PrimaryToolbarButtonView {
    Q_OBJECT
public:
    explicit PrimaryActionButton(const QString &title, QWidget *parent = nullptr);
};
