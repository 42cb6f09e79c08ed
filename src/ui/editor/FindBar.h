#pragma once

#include <QWidget>

class CodeView;
class QLineEdit;
class QLabel;

// The find bar over the code view: Return finds the next match, Shift+Return the previous one,
// Escape closes it. A match becomes the selection.
class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(CodeView *codeView);
    void open();
    bool findNext(bool backwards = false);
    QLineEdit *field() const { return m_field; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CodeView *m_codeView;
    QLineEdit *m_field;
    QLabel *m_status;
};
