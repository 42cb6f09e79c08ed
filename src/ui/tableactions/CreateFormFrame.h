#pragma once

#include "services/ConnectionInstance.h"

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class CreateFormSubmitButton;
class QFrame;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// What the three create forms share: title, name field with its live message, the submit button
// with its spinner, the whole form disabled while a create runs, and the "Error" alert. The alert
// is drawn inside the form because the form lives in a popup, which any other window would close.
class CreateFormFrame : public QWidget {
    Q_OBJECT
public:
    ConnectionInstance *instance() const { return m_instance; }
    QLineEdit *nameField() const { return m_nameField; }
    QWidget *submitButton() const;
    QString title() const;
    // Shown in place of the field and button when the connection cannot create this kind of object.
    std::optional<QString> refusal() const { return m_refusal; }

    std::optional<QString> nameError() const { return m_nameError; }
    bool isValid() const;
    bool isSubmitting() const { return m_submitting; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    bool isShowingErrorAlert() const;
    QString errorAlertText() const;
    void closeErrorAlert();

    // Return and the button land here; does nothing while a create runs or the name is not valid.
    void submit();

    // Closes the presentation; by default the popup or window the form sits in.
    std::function<void()> onDismiss;

protected:
    struct Texts {
        QString title;
        QString placeholder;
        QString submit;
    };
    CreateFormFrame(ConnectionInstance *instance, const Texts &texts, std::optional<QString> refusal, QWidget *parent);

    // Where form-specific fields go, between the name block and the button.
    void addFormField(QWidget *field);
    virtual std::optional<QString> validate(const QString &text) const = 0;
    // Runs the create with the trimmed name; ends with endSubmitting, fail or nothing (the frame
    // then ends the submit itself).
    virtual void startCreate(const QString &name) = 0;

    void endSubmitting();
    void fail(const std::exception_ptr &error);
    void dismiss();
    // Awaits the create itself: true when it succeeded and the form is still there; a failure goes
    // to the form's alert.
    static QCoro::Task<bool> awaitCreate(QPointer<CreateFormFrame> form, QCoro::Task<void> creating);

    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void nameEdited(const QString &text);
    void setSubmitting(bool submitting);
    void showErrorAlert(const QString &message);

    QPointer<ConnectionInstance> m_instance;
    std::optional<QString> m_refusal;
    QVBoxLayout *m_layout = nullptr;
    QLabel *m_title = nullptr;
    QLineEdit *m_nameField = nullptr;
    QLabel *m_nameMessage = nullptr;
    CreateFormSubmitButton *m_submit = nullptr;
    QWidget *m_content = nullptr;
    QFrame *m_alert = nullptr;
    QLabel *m_alertMessage = nullptr;
    std::optional<QString> m_nameError;
    std::optional<QString> m_errorMessage;
    bool m_submitting = false;
};
