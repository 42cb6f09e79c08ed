#pragma once

#include "ui/kit/AppearanceService.h"

#include <QAbstractButton>


// One tile of the appearance chooser: a painted miniature window of its mode over its title,
// outlined in the accent colour while selected. A checkable button, so it is clicked with the
// mouse or Space and read out with its checked state.
class AppearanceOptionView : public QAbstractButton {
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
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    AppearanceMode m_mode;
};
