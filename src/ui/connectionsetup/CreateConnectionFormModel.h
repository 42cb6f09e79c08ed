#pragma once

#include "model/ConnectionColor.h"
#include "model/DatabaseType.h"
#include "model/SSHConfiguration.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

struct ApplicationEnvironment;
class Connection;
class DatabaseService;
class KeychainHelper;
class ObjectStore;
class SSHTunnelService;

// What the connection form edits. Secrets live here and in the keyring only.
struct CreateConnectionFormState {
    std::optional<DatabaseType> selectedDatabaseType;
    QString uri;
    QString name;
    QString defaultDatabase;
    ConnectionColor color = ConnectionColor::blue;
    std::optional<ConnectionEnvironment> selectedEnvironment = ConnectionEnvironment::local;
    std::optional<QString> uriError;
    bool uriFieldIsFocused = false;
    bool nameFieldIsFocused = false;
    bool isTestingConnection = false;
    std::optional<bool> testSucceeded;
    std::optional<QUuid> currentTestID;
    QString hostname;
    QString port;
    QString username;
    QString password; // Convex: the connection text
    QString sslMode = QStringLiteral("prefer");
    QString sslKeyPath;
    QString sslCertPath;
    QString sslRootCertPath;
    bool sshEnabled = false;
    QString sshHost;
    QString sshPort;
    QString sshUsername;
    SSHAuthMethod sshAuthMethod = SSHAuthMethod::sshAgent;
    QString sshPassword;
    QString sshPrivateKeyPath;
    QString sshKeyPassphrase;
};

// The state, rules, load, URI assembly and import, test and save of the connection form, free of
// widgets; the form's views bind to it. Main thread only.
class CreateConnectionFormModel : public QObject {
    Q_OBJECT
public:
    using State = CreateConnectionFormState;

    struct Arguments {
        std::shared_ptr<Connection> connection;
        std::optional<DatabaseType> initialDatabaseType;
        QUrl fileURL;
    };

    // Saves into the environment's store, keeps secrets in its keychain and reports to its analytics.
    CreateConnectionFormModel(Arguments arguments, const ApplicationEnvironment &environment, QObject *parent = nullptr);
    ~CreateConnectionFormModel() override;

    const State &state() const { return m_state; }
    bool isEditing() const { return m_connection != nullptr; }
    std::shared_ptr<Connection> connection() const { return m_connection; }
    DatabaseService *databaseService() const { return m_databaseService; }
    const ApplicationEnvironment &environment() const { return m_environment; }

    // Writes one field; emits changed() when the value differs. The kind and the URI run their
    // rules (reset on a kind change, validation while the URI field has the focus).
    template <typename T>
    void set(T State::*field, T value)
    {
        if (m_state.*field == value)
            return;
        const std::optional<DatabaseType> oldType = m_state.selectedDatabaseType;
        m_state.*field = std::move(value);
        if constexpr (std::is_same_v<T, std::optional<DatabaseType>>)
            if (field == &State::selectedDatabaseType)
                databaseTypeChanged(oldType);
        if constexpr (std::is_same_v<T, QString>)
            if (field == &State::uri && m_state.uriFieldIsFocused && m_state.selectedDatabaseType)
                validateURI(m_state.uri, *m_state.selectedDatabaseType);
        emit changed();
    }

    // Derived values.
    bool supportsSSHTunnel() const;
    bool isSSHConfigurationValid() const;
    bool canConnect() const;
    std::optional<QString> connectionURI() const;
    std::optional<SSHConfiguration> makeSSHConfiguration() const;
    bool hasSSLFilePaths() const;
    QString title() const;

    // Run once, when the form first shows: loads the record and reports the opening.
    void appear();
    void loadConnection();
    void resetForm();

    // URI assembly and import.
    QString buildPostgreSQLURI() const;
    QString buildMySQLURI() const;
    void importPostgreSQLURI(const QString &text);
    void importMySQLURI(const QString &text);
    void fillFieldDefaults();
    // "+"/"-" and digits only, fitting 64 bits; anything else none.
    static std::optional<qint64> portNumber(const QString &text);

    // Why the file cannot be a connection's database (missing, unreadable, not SQLite), or none.
    static std::optional<QString> sqliteFileProblem(const QString &path);

    // MongoDB URI validation; sets or clears uriError.
    void validateURI(const QString &text, DatabaseType type);

    // The connection test: one at a time, its outcome shown for resultDisplayMilliseconds.
    QCoro::Task<void> testConnection();
    int resultDisplayMilliseconds = 2000;

    // Saves the record and its secrets. False, with saveError() set, when the store or the keyring
    // failed; nothing else is called then. On success onSavedConnection, then onClose, run.
    QCoro::Task<bool> saveConnection();
    QString saveError() const { return m_saveError; }
    // Why a saved secret could not be read (it is kept unless a new one is typed); empty when none.
    QString keyringNotice() const { return m_keyringNotice; }

    std::function<QCoro::Task<void>()> onDisconnect;
    std::function<void(std::shared_ptr<Connection>, bool)> onSavedConnection;
    std::function<void()> onClose;
    // Where the drivers of the connection test come from (tests give their own); the factory's by default.
    void setDriverFactory(std::function<std::unique_ptr<class DatabaseDriver>(DatabaseType)> factory);

signals:
    void changed();
    void saveFailed(const QString &message);

private:
    struct SecretRead {
        QString value;
        bool unreadable = false;
    };
    SecretRead readSecret(const QString &account);
    void databaseTypeChanged(const std::optional<DatabaseType> &oldType);
    void importURIComponents(const QString &text, bool mysql);
    void applyURIComponents(const QUrl &url);
    // The record fields the form owns (no secrets, no dates).
    void applyFields(Connection &connection, bool isNewRecord) const;
    void applySSHFields(Connection &connection) const;
    // Writes or deletes the three secrets of the record; the first failure's message, or empty.
    QString writeSecrets(const Connection &connection, bool isNewRecord) const;
    bool fail(const QString &message);
    void sendCreationAnalytics(DatabaseType type);
    QString mongoURIPassword() const;
    void beginConnectionTest(const QUuid &id, DatabaseType type);

    State m_state;
    std::shared_ptr<Connection> m_connection;
    const ApplicationEnvironment &m_environment;
    ObjectStore *m_store;
    const KeychainHelper &m_keychain;
    DatabaseService *m_databaseService;
    bool m_appeared = false;
    bool m_passwordUnreadable = false;
    bool m_sshPasswordUnreadable = false;
    bool m_sshKeyPassphraseUnreadable = false;
    bool m_saving = false;
    QString m_saveError;
    QString m_keyringNotice;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // Set when the form goes: a test still running stops its tunnel and pings no more.
    std::shared_ptr<bool> m_abandoned = std::make_shared<bool>(false);
};
