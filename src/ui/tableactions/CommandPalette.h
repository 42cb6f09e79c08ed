#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class IconButton;

// The search row of the command palette: "Open quickly" field, a clear button while there is
// text, and Escape (clears the text first, then leaves when going back is allowed).
class CommandPalette : public QWidget {
    Q_OBJECT
public:
    explicit CommandPalette(bool isBackButtonEnabled, QWidget *parent = nullptr);

    std::function<void()> onBack;
    std::function<void(const QString &)> onSearchTextChanged;

    QLineEdit *searchField() const { return m_field; }
    IconButton *clearButton() const { return m_clear; }
    QString searchText() const;
    void setSearchText(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_isBackButtonEnabled;
    QLineEdit *m_field;
    IconButton *m_clear;
};
