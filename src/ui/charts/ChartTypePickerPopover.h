#pragma once

#include "model/notebook/ChartType.h"
#include "ui/kit/PaintedButton.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class ChartTypeTileDrawingView;

// One titled row of the picker.
struct ChartTypeSection {
    QString title;
    QList<ChartType> types;
};
// Every chart type once, in the picker's five rows.
const QList<ChartTypeSection> &chartTypeSections();

// One chart type in the picker: a rounded card holding its thumbnail, with its label under it.
// The selected look is fixed for the tile's life.
class ChartTypeTileView : public PaintedButton {
    Q_OBJECT
public:
    static constexpr int tileWidth = 88;
    static constexpr int cardHeight = 52;

    ChartTypeTileView(ChartType type, bool isSelected, std::function<void()> action, QWidget *parent = nullptr);

    ChartType chartType() const { return m_chartType; }
    bool isSelected() const { return m_isSelected; }
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter &painter, bool dark) override;
    QPainterPath focusRingPath() const override;

private:
    QRectF cardRect() const;

    ChartType m_chartType;
    bool m_isSelected;
    std::function<void()> m_action;
    ChartTypeTileDrawingView *m_drawingView;
};

// The picker's popover: the sections' titles and tiles, the current type marked. Closes on a
// click outside or Escape; a choice goes to onSelect.
class ChartTypePickerPopoverController : public QWidget {
    Q_OBJECT
public:
    ChartTypePickerPopoverController(ChartType selectedType, std::function<void(ChartType)> onSelect,
                                     QWidget *parent = nullptr);

    ChartType selectedType() const { return m_selectedType; }
    QList<ChartTypeTileView *> tiles() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    ChartType m_selectedType;
    std::function<void(ChartType)> m_onSelect;
};
