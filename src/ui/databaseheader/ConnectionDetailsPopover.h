#pragma once

#include "model/Connection.h"

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

// "Connection Details": the connection's kind, environment, server version and database, with
// Disconnect, Reconnect and Edit.
class ConnectionDetailsPopover : public QWidget {
    Q_OBJECT
public:
    struct Details {
        QString name;
        DatabaseType databaseType = DatabaseType::postgres;
        std::optional<ConnectionEnvironment> environment;
        std::optional<QString> version;
        std::optional<QString> connectedDatabase;
    };

    explicit ConnectionDetailsPopover(const Details &details, QWidget *parent = nullptr);

    std::function<void()> onDisconnect;
    std::function<void()> onReconnect;
    std::function<void()> onEdit;

    QPushButton *disconnectButton() const { return m_disconnect; }
    QPushButton *reconnectButton() const { return m_reconnect; }
    QPushButton *editButton() const { return m_edit; }

private:
    QPushButton *m_disconnect;
    QPushButton *m_reconnect;
    QPushButton *m_edit;
};
