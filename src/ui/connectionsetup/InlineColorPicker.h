#pragma once

#include "model/ConnectionColor.h"
#include "ui/kit/PaintedButton.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

// One swatch of the colour grid: a rounded square of the colour, ringed when selected, read out by
// the colour's name.
class ColorButton : public PaintedButton {
    Q_OBJECT
public:
    ColorButton(const QColor &color, const QString &name, bool isSelected, std::function<void()> action,
                QWidget *parent = nullptr);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintButton(QPainter &painter, bool dark) override;
    QPainterPath focusRingPath() const override;

private:
    QColor m_color;
    bool m_selected;
};

// "Choose a Color": the eighteen connection colours in rows of six.
class ColorPickerPopover : public QWidget {
    Q_OBJECT
public:
    ColorPickerPopover(std::optional<ConnectionColor> selectedColor, std::function<void(ConnectionColor)> onSelect,
                       QWidget *parent = nullptr);
    QList<ColorButton *> buttons() const { return m_buttons; }

private:
    QList<ColorButton *> m_buttons;
};

// The form's colour control: the colour's dot and name, opening the colour grid.
class InlineColorPicker : public PaintedButton {
    Q_OBJECT
public:
    explicit InlineColorPicker(QWidget *parent = nullptr);

    std::optional<ConnectionColor> selectedColor() const { return m_selected; }
    void setSelectedColor(std::optional<ConnectionColor> color);
    std::function<void(ConnectionColor)> onSelectedColorChange;

    bool isPickerPresented() const { return m_popup != nullptr; }
    QWidget *popup() const { return m_popup.data(); }
    void togglePicker();
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter &painter, bool dark) override;

private:
    QString label() const;

    std::optional<ConnectionColor> m_selected;
    QPointer<QWidget> m_popup;
};
