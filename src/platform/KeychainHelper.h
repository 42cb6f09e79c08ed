#pragma once

#include <QHash>
#include <QMutex>
#include <QPair>
#include <QString>

#include <memory>
#include <optional>

// Outcome of a Keychain write or delete: a failure is returned so a form can say so.
struct KeychainResult {
    bool ok = true;
    QString errorMessage;
    explicit operator bool() const { return ok; }

    static KeychainResult success() { return {}; }
    static KeychainResult failure(const QString &message) { return {false, message}; }
};

// Where secrets are kept. Implementations must never log a value.
class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;
    // None when there is no item or it cannot be read; a backend logs its own read failures.
    virtual std::optional<QString> read(const QString &service, const QString &account) = 0;
    virtual KeychainResult write(const QString &service, const QString &account, const QString &value) = 0;
    // Removing an item that does not exist succeeds.
    virtual KeychainResult remove(const QString &service, const QString &account) = 0;
    // Names the store in log lines.
    virtual QString storeName() const { return QStringLiteral("keychain"); }
};

// Secrets of the application under the service "Tavo", one item per account.
class KeychainHelper {
public:
    static inline const QString service = QStringLiteral("Tavo");

    static std::optional<QString> get(const QString &account);
    static KeychainResult set(const QString &value, const QString &account);
    static KeychainResult remove(const QString &account);

    // The default backend is the Secret Service; tests install an in-memory one.
    // setBackend(nullptr) goes back to the default.
    static void setBackend(std::shared_ptr<KeychainBackend> backend);
    static std::shared_ptr<KeychainBackend> backend();
};

// The desktop's Secret Service (GNOME Keyring, KWallet...) through libsecret's synchronous calls.
// With no Secret Service running every call fails with a clear error; nothing falls back to a file.
class SecretServiceKeychainBackend : public KeychainBackend {
public:
    std::optional<QString> read(const QString &service, const QString &account) override;
    KeychainResult write(const QString &service, const QString &account, const QString &value) override;
    KeychainResult remove(const QString &service, const QString &account) override;
    QString storeName() const override { return QStringLiteral("Secret Service"); }
};

// Keeps secrets in memory only; for tests.
class InMemoryKeychainBackend : public KeychainBackend {
public:
    std::optional<QString> read(const QString &service, const QString &account) override;
    KeychainResult write(const QString &service, const QString &account, const QString &value) override;
    KeychainResult remove(const QString &service, const QString &account) override;

    // Makes the following writes and removes fail with this message (empty: succeed again).
    void setFailure(const QString &message);
    int count() const;
    QString storeName() const override { return QStringLiteral("memory"); }

private:
    mutable QMutex m_mutex;
    QHash<QPair<QString, QString>, QString> m_items;
    QString m_failure;
};
