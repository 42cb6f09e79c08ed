#pragma once

#include <QWidget>

class QLineEdit;
class SidebarViewModel;

// The sidebar's search field, bound to the view model's search text.
class SearchInput : public QWidget {
    Q_OBJECT
public:
    explicit SearchInput(SidebarViewModel *viewModel, QWidget *parent = nullptr);
    QLineEdit *field() const { return m_field; }

private:
    QLineEdit *m_field;
};
