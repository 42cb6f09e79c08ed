#pragma once

#include "model/DatabaseType.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class Connection;
class ObjectStore;
class QLabel;
class QLineEdit;

// The form that creates or edits a connection. Here it covers the SQLite file case: a name and
// the file; the other kinds and URI import come with the connection setup's own work.
class CreateConnectionForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int formWidth = 480;
    static constexpr int formHeight = 640;

    CreateConnectionForm(ObjectStore *store, std::optional<DatabaseType> presetType, const QUrl &sqliteFile,
                         QWidget *parent = nullptr);

    // The record to edit; none creates a new one.
    std::shared_ptr<Connection> connection() const { return m_connection; }
    void setConnection(std::shared_ptr<Connection> connection);
    // Called after the edited record is saved, to let go of its open connection.
    std::function<void()> onDisconnect;
    // Called after the record is saved: the record and whether an existing one was edited.
    std::function<void(std::shared_ptr<Connection>, bool)> onSavedConnection;
    std::function<void()> onClose;

    DatabaseType selectedType() const { return m_type; }
    QLineEdit *nameField() const { return m_name; }
    QString errorText() const;
    // Why the file cannot be a connection's database (missing, unreadable, not SQLite), or none.
    static std::optional<QString> sqliteFileProblem(const QString &path);

    // Validates, inserts and saves the record; false (with the error shown) when that fails.
    bool save();
    void cancel();

private:
    ObjectStore *m_store;
    std::shared_ptr<Connection> m_connection;
    QLabel *m_title = nullptr;
    DatabaseType m_type = DatabaseType::postgres;
    QUrl m_file;
    QLineEdit *m_name = nullptr;
    QLabel *m_path = nullptr;
    QLabel *m_error = nullptr;
};
