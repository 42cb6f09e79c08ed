/*
 * Fixes the font's pixel size and weight at construction and takes the text colour from the stored
 * role, then again on each palette change.
 */
#include "ui/charts/ChartEditorLabel.h"

#include "ui/kit/AppearanceService.h"

#include <QEvent>

ChartEditorLabel::ChartEditorLabel(const QString &text, int pixelSize, QFont::Weight weight, SystemColor role,
                                   QWidget *parent)
    : QLabel(text, parent), m_role(role)
{
    QFont font = this->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    setFont(font);
    applyColour();
}

void ChartEditorLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColour();
}

void ChartEditorLabel::applyColour()
{
    // The colour goes into a copy of the label's present palette, so entries other than WindowText
    // keep their values.
    const QColor colour = SystemColors::color(m_role, AppearanceService::isDarkFor(this));
    QPalette palette = this->palette();
    if (palette.color(QPalette::WindowText) == colour)
        return;
    palette.setColor(QPalette::WindowText, colour);
    // Setting the palette raises PaletteChange again; the equality test above ends it.
    setPalette(palette);
}
