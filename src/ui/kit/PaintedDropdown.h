#pragma once

#include "ui/kit/PaintedButton.h"

#include <optional>

// The looks of the kit's dropdowns, one row each in PaintedDropdown.cpp.
enum class DropdownStyle {
    // The configuration panels' bordered field; its menu opens over it.
    configuration,
    // A block's small source button: no border, an icon before the title; its list opens below.
    sourceButton,
    // The chart editor's large source field: bordered, a smaller chevron; its list opens above.
    sourcePicker,
};

// The pop-up control of the kit: a field that shows what is chosen with a chevron at its end, and
// opens its list on a press, Space, Return or Alt+Down (arrows alone are the owner's, not a focus
// walk as in a row of buttons). Hover shows the hover plate while enabled; focus turns the field's
// border to the accent colour, in place of the kit's ring. A screen reader reads it as a combo box
// named by its label and what it shows ("X-axis: month"). A subclass says what it shows and opens
// its own list.
class PaintedDropdown : public PaintedButton {
    Q_OBJECT
public:
    DropdownStyle dropdownStyle() const { return m_style; }
    QString label() const { return m_label; }
    // What the control picks, spoken before what it shows.
    void setLabel(const QString &label);
    // The text the field shows.
    virtual QString shownText() const = 0;
    // The symbol or image shown before the text, if any.
    virtual std::optional<QString> iconName() const { return std::nullopt; }
    // The text stands in for a choice not made yet, and is drawn fainter.
    virtual bool showsPlaceholder() const { return false; }
    // Where the text starts: after the icon once one is shown.
    int labelLeading() const;
    // The field's border at rest; invalid for a style with none.
    QColor borderColor(bool dark) const;

    // The font of the text the field shows.
    QFont labelFont() const;

protected:
    PaintedDropdown(DropdownStyle style, QWidget *parent);

    // Opens the list, or closes it where a second press does; after a press or an opening key.
    virtual void openList() = 0;
    // After what the field shows or its icon changed (and once a subclass's constructor has them):
    // names it again for screen readers and repaints.
    void shownTextChanged();
    // Where a list of the given size opens, by the style: its top left on screen, for a list whose
    // visible frame stands shadowMargin inside its edges.
    QPoint listTopLeft(QSize listSize, int shadowMargin) const;
    // The chevron in its frame at the field's end; a subclass may show something else there.
    virtual void paintTrailing(QPainter &painter, const QRect &frame, bool dark);

    void paintButton(QPainter &painter, bool dark) final;
    QPainterPath focusRingPath() const final { return {}; }
    bool acceptsHover() const override { return isEnabled(); }
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    DropdownStyle m_style;
    QString m_label;
};
