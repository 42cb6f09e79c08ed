#pragma once

#include "model/ConnectionColor.h"
#include "model/DatabaseType.h"
#include "model/SSHConfiguration.h"
#include "platform/KeychainHelper.h"
#include "platform/ObjectStore.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

// One saved database connection. Secrets live in the Keychain under keychainId (the password)
// and keychainId + ".ssh.password" / ".ssh.keyPassphrase". Identity is the store id alone.
// Every setter emits its own signal and changed() only when the value really changes.
class Connection : public QObject {
    Q_OBJECT
public:
    Connection(DatabaseType databaseType, const std::optional<QString> &url, const QString &name,
               ConnectionColor color, const std::optional<ConnectionEnvironment> &environment = std::nullopt,
               const std::optional<QString> &defaultDatabase = std::nullopt, QObject *parent = nullptr);
    ~Connection() override;

    // The store's persistent identifier.
    QUuid id() const { return m_id; }

    QString name() const { return m_name; }
    DatabaseType databaseType() const { return m_databaseType; }
    ConnectionColor color() const { return m_color; }
    std::optional<ConnectionEnvironment> environment() const { return m_environment; }
    std::optional<QString> url() const { return m_url; }
    std::optional<QString> defaultDatabase() const { return m_defaultDatabase; }
    QDateTime createdAt() const { return m_createdAt; }
    QDateTime lastOpenedAt() const { return m_lastOpenedAt; }
    QDateTime updatedAt() const { return m_updatedAt; }
    std::optional<QString> hostname() const { return m_hostname; }
    std::optional<QString> port() const { return m_port; }
    std::optional<QString> username() const { return m_username; }
    std::optional<QString> sslMode() const { return m_sslMode; }
    std::optional<QString> sslKeyPath() const { return m_sslKeyPath; }
    std::optional<QString> sslCertPath() const { return m_sslCertPath; }
    std::optional<QString> sslRootCertPath() const { return m_sslRootCertPath; }
    QString keychainId() const { return m_keychainId; }
    std::optional<QString> containerName() const { return m_containerName; }
    std::optional<QString> containerId() const { return m_containerId; }
    bool sshEnabled() const { return m_sshEnabled; }
    std::optional<QString> sshHost() const { return m_sshHost; }
    std::optional<QString> sshPort() const { return m_sshPort; }
    std::optional<QString> sshUsername() const { return m_sshUsername; }
    QString sshAuthMethodRawValue() const { return m_sshAuthMethodRawValue; }
    std::optional<QString> sshPrivateKeyPath() const { return m_sshPrivateKeyPath; }

    void setName(const QString &value);
    void setDatabaseType(DatabaseType value);
    void setColor(ConnectionColor value);
    void setEnvironment(const std::optional<ConnectionEnvironment> &value);
    void setUrl(const std::optional<QString> &value);
    void setDefaultDatabase(const std::optional<QString> &value);
    void setCreatedAt(const QDateTime &value);
    void setLastOpenedAt(const QDateTime &value);
    void setUpdatedAt(const QDateTime &value);
    void setHostname(const std::optional<QString> &value);
    void setPort(const std::optional<QString> &value);
    void setUsername(const std::optional<QString> &value);
    void setSslMode(const std::optional<QString> &value);
    void setSslKeyPath(const std::optional<QString> &value);
    void setSslCertPath(const std::optional<QString> &value);
    void setSslRootCertPath(const std::optional<QString> &value);
    void setKeychainId(const QString &value);
    void setContainerName(const std::optional<QString> &value);
    void setContainerId(const std::optional<QString> &value);
    void setSshEnabled(bool value);
    void setSshHost(const std::optional<QString> &value);
    void setSshPort(const std::optional<QString> &value);
    void setSshUsername(const std::optional<QString> &value);
    void setSshAuthMethodRawValue(const QString &value);
    void setSshPrivateKeyPath(const std::optional<QString> &value);

    // Derived settings.
    SSHAuthMethod sshAuthMethod() const; // unknown raw text reads as sshAgent
    std::optional<SSHConfiguration> sshConfiguration() const;
    // hostname, port and username are all present (emptiness is not tested).
    bool isFieldBased() const;

    // Addresses. connectionUri is what drivers connect with (password percent-encoded, default
    // database added to the URI path); connectionString is the copy text. Both read the Keychain.
    QString connectionUri(const KeychainHelper &keychain) const;
    QString connectionString(const KeychainHelper &keychain) const;
    // The copy text with the user name and password percent-encoded, so it parses back to them.
    QString encodedConnectionString(const KeychainHelper &keychain) const;
    // From the discrete fields; used when hostname, port and username are all non-empty.
    QString buildURL(const KeychainHelper &keychain, bool percentEncode) const;
    // Masked display text; none for Convex and for records with nothing to show.
    std::optional<QString> displayString(const KeychainHelper &keychain) const;
    QString maskedFieldURL(const KeychainHelper &keychain) const;
    // The URI with its password (an empty one too) replaced by "****".
    static QString maskedURL(const QString &text);
    // The path shown for an SQLite record's stored file reference.
    static QString sqliteFilePath(const QString &storedReference);
    // The path inside a protected path text, or none.
    static std::optional<QString> unwrapStoredPath(const QString &protectedText);
    // The reference the SQLite form stores: "bookmark:" + Base64(bookmark) + "|" + protected path.
    static QString makeStoredSQLiteReference(const QByteArray &bookmarkData, const QString &path);
    static QString wrapStoredPath(const QString &path);
    static inline const QString storedPathMarker = QStringLiteral("TavoGuardedFolders1998");

    // Ports: whole numbers 1 to 65535 only (an optional leading "+"); anything else is absent.
    static std::optional<int> parsePort(const QString &text);

    // Secrets. A present, non-empty password is stored under keychainId; absent or empty removes
    // it. A failed write or delete is returned so a form can say so.
    KeychainResult setPassword(const KeychainHelper &keychain, const std::optional<QString> &password);
    bool hasStoredPassword(const KeychainHelper &keychain) const;
    QString sshPasswordAccount() const { return m_keychainId + QStringLiteral(".ssh.password"); }
    QString sshKeyPassphraseAccount() const { return m_keychainId + QStringLiteral(".ssh.keyPassphrase"); }
    // Removes the password and both SSH secrets; a missing item is no error. The first failure
    // is returned (every removal is still attempted).
    KeychainResult deleteKeychainItems(const KeychainHelper &keychain) const;

    // Object store: model "Connection" with the 25 properties in order.
    static const StoreModel &storeModel();
    static inline const QString storeModelName = QStringLiteral("Connection");
    StoreRecord toStoreRecord() const;
    // Nothing when a required field is missing or holds an unknown raw value.
    static std::unique_ptr<Connection> fromStoreRecord(const StoreRecord &record, QObject *parent = nullptr);

    // Same record: same persistent identifier.
    bool isSameRecord(const Connection &other) const { return m_id == other.m_id; }

signals:
    void changed();
    void nameChanged();
    void databaseTypeChanged();
    void colorChanged();
    void environmentChanged();
    void urlChanged();
    void defaultDatabaseChanged();
    void createdAtChanged();
    void lastOpenedAtChanged();
    void updatedAtChanged();
    void hostnameChanged();
    void portChanged();
    void usernameChanged();
    void sslModeChanged();
    void sslKeyPathChanged();
    void sslCertPathChanged();
    void sslRootCertPathChanged();
    void keychainIdChanged();
    void containerNameChanged();
    void containerIdChanged();
    void sshEnabledChanged();
    void sshHostChanged();
    void sshPortChanged();
    void sshUsernameChanged();
    void sshAuthMethodRawValueChanged();
    void sshPrivateKeyPathChanged();

private:
    struct LoadTag { };
    Connection(LoadTag, const QUuid &id, QObject *parent);
    std::optional<QString> storedPassword(const KeychainHelper &keychain) const;
    QString storedUriWithPassword(const KeychainHelper &keychain) const;

    QUuid m_id;
    QString m_name;
    DatabaseType m_databaseType = DatabaseType::postgres;
    ConnectionColor m_color = ConnectionColor::blue;
    std::optional<ConnectionEnvironment> m_environment;
    std::optional<QString> m_url;
    std::optional<QString> m_defaultDatabase;
    QDateTime m_createdAt;
    QDateTime m_lastOpenedAt;
    QDateTime m_updatedAt;
    std::optional<QString> m_hostname;
    std::optional<QString> m_port;
    std::optional<QString> m_username;
    std::optional<QString> m_sslMode;
    std::optional<QString> m_sslKeyPath;
    std::optional<QString> m_sslCertPath;
    std::optional<QString> m_sslRootCertPath;
    QString m_keychainId;
    std::optional<QString> m_containerName;
    std::optional<QString> m_containerId;
    bool m_sshEnabled = false;
    std::optional<QString> m_sshHost;
    std::optional<QString> m_sshPort;
    std::optional<QString> m_sshUsername;
    QString m_sshAuthMethodRawValue = QStringLiteral("sshAgent");
    std::optional<QString> m_sshPrivateKeyPath;
};
