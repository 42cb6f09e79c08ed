#pragma once

#include "ui/kit/SystemColors.h"

#include <QLabel>

// A line of the chart editor's own text (captions, the empty face's invitation, error lines) in
// one of the system label colours, coloured again when the appearance changes.
class ChartEditorLabel : public QLabel {
    Q_OBJECT
public:
    ChartEditorLabel(const QString &text, int pixelSize, QFont::Weight weight, SystemColor role,
                     QWidget *parent = nullptr);

    SystemColor colorRole() const { return m_role; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColour();

    SystemColor m_role;
};
