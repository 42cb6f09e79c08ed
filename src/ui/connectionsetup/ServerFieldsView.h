#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class CreateConnectionFormModel;
struct CreateConnectionFormState;
class QFrame;
class QLineEdit;
class QPushButton;

// The field-by-field connection details of a server: host and port, database, user name,
// password, SSL mode (and, for PostgreSQL, the SSL files), with "Import from URI".
class ServerFieldsView : public QWidget {
    Q_OBJECT
public:
    QPushButton *importButton() const { return m_importButton; }
    // The import popover while it shows; null otherwise.
    QFrame *importPopover() const { return m_importPopover.data(); }
    void showImportPopover();

    std::function<void(const QString &uri)> onImportURI;

protected:
    ServerFieldsView(CreateConnectionFormModel *model, bool withSSLFiles, const QString &hostPlaceholder,
                     const QString &portPlaceholder, QWidget *parent);

private:
    QWidget *fileRow(CreateConnectionFormModel *model, QString CreateConnectionFormState::*member, const QString &label,
                     const QString &placeholder);

    QPushButton *m_importButton;
    QPointer<QFrame> m_importPopover;
};

class PostgreSQLFieldsView : public ServerFieldsView {
    Q_OBJECT
public:
    explicit PostgreSQLFieldsView(CreateConnectionFormModel *model, QWidget *parent = nullptr);
};

class MySQLFieldsView : public ServerFieldsView {
    Q_OBJECT
public:
    explicit MySQLFieldsView(CreateConnectionFormModel *model, QWidget *parent = nullptr);
};
