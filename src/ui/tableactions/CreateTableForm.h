#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class ConnectionInstance;
class QLabel;
class QLineEdit;
class QPushButton;

// Creates a table or collection by name. After a create it calls onCreated with the name when
// set, and otherwise opens the new table's tab itself; then onDismiss closes it. A failure stays
// on the form.
class CreateTableForm : public QWidget {
    Q_OBJECT
public:
    explicit CreateTableForm(ConnectionInstance *instance, QWidget *parent = nullptr);

    std::function<void(const QString &)> onCreated;
    std::function<void()> onDismiss;

    QLineEdit *nameField() const { return m_name; }
    QPushButton *createButton() const { return m_create; }
    QString errorText() const;
    bool isSubmitting() const { return m_submitting; }
    void submit();

private:
    QCoro::Task<> runCreate(QString name);

    QPointer<ConnectionInstance> m_instance;
    QLineEdit *m_name;
    QLabel *m_error;
    QPushButton *m_create;
    bool m_submitting = false;
};
