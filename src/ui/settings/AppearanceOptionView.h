#pragma once

#include "ui/kit/AppearanceService.h"
#include "ui/kit/PaintedButton.h"

// One tile of the appearance chooser: a painted miniature window of its mode over its title,
// outlined in the accent colour while selected. A checkable button, so it is clicked with the
// mouse, Space or Return and read out with its checked state.
class AppearanceOptionView : public PaintedButton {
    Q_OBJECT
public:
    AppearanceOptionView(const QString &title, AppearanceMode mode, QWidget *parent = nullptr);

    AppearanceMode mode() const { return m_mode; }
    QString title() const { return m_title; }
    bool isSelected() const { return isChecked(); }
    // Shows the stored choice; emits nothing.
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintButton(QPainter &painter, bool dark) override;

private:
    QString m_title;
    AppearanceMode m_mode;
};
