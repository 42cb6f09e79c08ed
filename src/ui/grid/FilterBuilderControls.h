#pragma once

#include "ui/kit/PaintedButton.h"

#include <QLineEdit>
#include <QWidget>

#include <functional>

// The filter bar's own small controls: 28 points high (the close button 24), 8-point corners,
// colours that follow the appearance, and nothing beyond reporting clicks, focus and drags.

// A button of the bar: a pointing hand while it can be clicked, and the pressed, hovered and
// disabled looks as opacities.
class FilterBuilderInteractiveControl : public PaintedButton {
    Q_OBJECT
public:
    explicit FilterBuilderInteractiveControl(QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;
    QPainterPath focusRingPath() const override;
    // The look for the current state; paint through it.
    qreal stateOpacity(qreal pressed, qreal hovered, qreal disabled) const;
    bool isHoveringEnabled() const { return isHovering() && isEnabled(); }
};

class FilterBuilderCloseButton : public FilterBuilderInteractiveControl {
    Q_OBJECT
public:
    explicit FilterBuilderCloseButton(QWidget *parent = nullptr);

protected:
    void paintButton(QPainter &painter, bool dark) override;
};

// The conjunction token: "where", "and" or "or".
class FilterBuilderTokenView : public QWidget {
    Q_OBJECT
public:
    FilterBuilderTokenView(int width, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// A title and a chevron; activating it opens the caller's menu.
class FilterBuilderMenuControl : public FilterBuilderInteractiveControl {
    Q_OBJECT
public:
    FilterBuilderMenuControl(int width, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    void setTitle(const QString &title);

protected:
    void paintButton(QPainter &painter, bool dark) override;

private:
    QString m_title;
};

// "Apply", "Add Filter" and "Clear filters".
class FilterBuilderButton : public FilterBuilderInteractiveControl {
    Q_OBJECT
public:
    enum class Style { primary, add, clear };
    FilterBuilderButton(Style style, const QString &title, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    // The width of the whole label.
    QSize sizeHint() const override;
    // Where the bar has less room: the label ends in "…" and its tooltip holds the whole text;
    // never narrower than the padding, symbol and "…".
    void setShownWidth(int width);
    int minimumShownWidth() const;
    bool isElided() const { return width() < sizeHint().width(); }

protected:
    void paintButton(QPainter &painter, bool dark) override;

private:
    QFont titleFont() const;
    // The padding and the symbol: all but the label.
    qreal chromeWidth() const;

    Style m_style;
    QString m_title;
};

// The value box: a bordered box around a plain line edit; a click anywhere in it focuses the text.
class FilterBuilderTextField : public QWidget {
    Q_OBJECT
public:
    explicit FilterBuilderTextField(QWidget *parent = nullptr);
    QLineEdit *textField() const { return m_textField; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QLineEdit *m_textField;
};

// An 8-point strip with a centred line; dragging it reports the horizontal movement.
class FilterBuilderDragDivider : public QWidget {
    Q_OBJECT
public:
    explicit FilterBuilderDragDivider(QWidget *parent = nullptr);
    std::function<void(qreal)> onDrag;
    std::function<void()> onDragEnd;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<qreal> m_lastX;
};
