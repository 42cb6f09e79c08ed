#pragma once

#include <QWidget>

class QLineEdit;
class IconButton;
class SidebarViewModel;

// The sidebar's search field on its island: bound to the view model's search text, focused when
// shown, Escape clears it and then closes it, and a clear button while there is text.
class SearchInput : public QWidget {
    Q_OBJECT
public:
    explicit SearchInput(SidebarViewModel *viewModel, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }
    IconButton *clearButton() const { return m_clear; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void focusSoon();

    SidebarViewModel *m_viewModel;
    QLineEdit *m_field;
    IconButton *m_clear;
};
