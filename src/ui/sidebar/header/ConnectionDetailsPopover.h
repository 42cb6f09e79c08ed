#pragma once

#include "model/Connection.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ConnectionInstance;
class KeychainHelper;
class QAbstractButton;
class QLabel;
class QVBoxLayout;

// "Connection Details": where the open connection points (host and port; driver and version,
// database, user, environment), with Disconnect, Reconnect and Edit. It shows and calls only.
class ConnectionDetailsPopover : public QWidget {
    Q_OBJECT
public:
    ConnectionDetailsPopover(std::shared_ptr<Connection> connection, DatabaseType databaseType,
                             std::optional<ConnectionEnvironment> environment, std::optional<QString> version,
                             std::optional<QString> connectedDatabase, ConnectionInstance *instance,
                             const KeychainHelper &keychain, QWidget *parent = nullptr);

    std::function<void()> onDisconnect;
    std::function<void()> onReconnect;
    std::function<void()> onEdit;

    QAbstractButton *disconnectButton() const { return m_disconnect; }
    QAbstractButton *reconnectButton() const { return m_reconnect; }
    QAbstractButton *editButton() const { return m_edit; }

    // The rows shown now: label and value, in order ("Host", "Port", "Driver", ...).
    QList<std::pair<QString, QString>> rows() const;
    QString subtitle() const;

    static QString iconAsset(DatabaseType type);
    static QString tintHex(DatabaseType type);
    static QString driverName(DatabaseType type);

private:
    void rebuildRows();
    // The connection's address as shown, its password masked.
    QString displayText() const;
    QString hostValue() const;
    std::optional<QString> portValue() const;

    std::shared_ptr<Connection> m_connection;
    DatabaseType m_databaseType;
    std::optional<ConnectionEnvironment> m_environment;
    std::optional<QString> m_version;
    std::optional<QString> m_connectedDatabase;
    QPointer<ConnectionInstance> m_instance;
    const KeychainHelper &m_keychain;
    QLabel *m_subtitle;
    QWidget *m_serverBox;
    QWidget *m_connectionBox;
    QList<std::pair<QString, QString>> m_rows;
    QAbstractButton *m_disconnect;
    QAbstractButton *m_reconnect;
    QAbstractButton *m_edit;
};
