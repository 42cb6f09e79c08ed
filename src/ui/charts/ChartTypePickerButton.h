#pragma once

#include "model/notebook/ChartType.h"
#include "ui/kit/PaintedButton.h"

#include <QPointer>

#include <functional>

class ChartTypeMiniIcon;
class ChartTypePickerPopoverController;
class QLabel;

// The chart editor's type control: a 24-point pill with the current type's mini thumbnail, its
// label and a chevron; a click opens the type popover above it, a second click closes it.
class ChartTypePickerButton : public PaintedButton {
    Q_OBJECT
public:
    ChartTypePickerButton(ChartType selectedType, std::function<void(ChartType)> onSelect, QWidget *parent = nullptr);

    ChartType selectedType() const { return m_selectedType; }
    // Shows the type without reporting it.
    void setSelectedType(ChartType type);
    // The open popover, if any.
    ChartTypePickerPopoverController *popover() const;

protected:
    void paintButton(QPainter &painter, bool dark) override;
    QPainterPath focusRingPath() const override;

private:
    void togglePopover();
    void showPopover();
    void handleTypeSelected(ChartType type);

    std::function<void(ChartType)> m_onSelect;
    ChartTypeMiniIcon *m_iconView;
    QLabel *m_label;
    QLabel *m_chevron;
    QPointer<ChartTypePickerPopoverController> m_popover;
    ChartType m_selectedType;
};
