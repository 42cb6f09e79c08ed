#pragma once

#include <QLineEdit>

// The compact filter input: plain, padded, a 6-point rounded separator border, and a faint
// control-colour tint while it has the keyboard focus.
class FilterTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit FilterTextField(QWidget *parent = nullptr);
    // The background tint for the focus state.
    static QColor fill(bool focused, bool dark);

protected:
    void paintEvent(QPaintEvent *event) override;
};
