#pragma once

#include "ui/kit/PaintedButton.h"

#include <QStringList>

#include <functional>

class QMenu;

// One column put into a field slot of the chart being edited: its name and a chevron in a
// bordered box. A click opens a menu of the slot's columns with the current one checked; a
// different choice goes to onChange. The chip never retitles itself: its host rebuilds it.
class FieldColumnChipView : public PaintedButton {
    Q_OBJECT
public:
    static constexpr int minimumMenuWidth = 130;

    FieldColumnChipView(const QString &currentTitle, const QStringList &availableItems,
                        std::function<void(const QString &)> onChange, QWidget *parent = nullptr);

    QString currentTitle() const { return m_currentTitle; }
    // Fills the column menu as the chip opens it; each item carries its column name as data.
    void fillMenu(QMenu &menu);
    // A choice from the menu: reported unless it is the current column.
    void menuItemSelected(const QString &name);
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter &painter, bool dark) override;
    QPainterPath focusRingPath() const override;

private:
    void openMenu();

    QString m_currentTitle;
    QStringList m_availableItems;
    std::function<void(const QString &)> m_onChange;
};
