#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class StyledButton;

// Edits a name in place: a pencil, a plain text field holding the old name and one button,
// "Cancel" while the text equals the old name and "Save" once it differs. Return commits,
// Escape cancels; the owner decides what a commit does.
class InlineRenameView : public QWidget {
    Q_OBJECT
public:
    InlineRenameView(const QString &initialText, std::function<void(const QString &)> onCommit,
                     std::function<void()> onCancel, QWidget *parent = nullptr);

    QLineEdit *textField() const { return m_field; }
    StyledButton *saveButton() const { return m_save; }
    StyledButton *cancelButton() const { return m_cancel; }
    bool hasChanges() const;
    bool isRenaming() const { return m_isRenaming; }
    void commit();
    // After a commit the owner turned down: editable again, with the text as typed.
    void resumeEditing();
    // The placeholder of an empty field.
    void setPlaceholderText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateButtons();

    QString m_initialText;
    std::function<void(const QString &)> m_onCommit;
    std::function<void()> m_onCancel;
    QLineEdit *m_field = nullptr;
    StyledButton *m_save = nullptr;
    StyledButton *m_cancel = nullptr;
    bool m_isRenaming = false;
};
