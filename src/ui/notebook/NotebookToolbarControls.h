#pragma once

#include <QAbstractButton>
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

// What the notebook tab's small buttons share: the pointer flag (dropped when hidden), firing on
// the press, Return, Enter and Space for keyboard use with a focus ring, and a rounded fill the
// subclass picks.
class ToolbarPressButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToolbarPressButton(QWidget *parent = nullptr);
    bool isHovering() const { return m_hovering; }
    virtual QColor fillColor(bool dark) const = 0;
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);
    // Sends on the press, as the toolbar's buttons do; off, a full click (press and release
    // inside) sends.
    void setFiresOnPress(bool firesOnPress) { m_firesOnPress = firesOnPress; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Paints what the button shows over its fill; the default draws its text, centred.
    virtual void paintContent(QPainter &painter, bool dark);
    // Runs after every change of the pointer flag; the default repaints.
    virtual void hoverChanged();

private:
    bool m_hovering = false;
    bool m_firesOnPress = true;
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
    void hoverChanged() override;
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
