#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class ConnectionInstance;
class QLabel;
class QLineEdit;
class QPushButton;

// Creates a database by name. After a create it refreshes the connection's database list, calls
// onCreated with the name and then onDismiss; a failure stays on the form.
class CreateDatabaseForm : public QWidget {
    Q_OBJECT
public:
    explicit CreateDatabaseForm(ConnectionInstance *instance, QWidget *parent = nullptr);

    std::function<void(const QString &)> onCreated;
    std::function<void()> onDismiss;

    QLineEdit *nameField() const { return m_name; }
    QString errorText() const;
    void submit();

private:
    static QCoro::Task<> runCreate(QPointer<CreateDatabaseForm> self, QString name);

    QPointer<ConnectionInstance> m_instance;
    QLineEdit *m_name;
    QLabel *m_error;
    QPushButton *m_create;
    bool m_submitting = false;
};
