#pragma once

#include <QHash>
#include <QMutex>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;
template <typename T>
class QFuture;

// Outcome of a Keychain write or delete: a failure is returned so a form can say so.
struct KeychainResult {
    bool ok = true;
    QString errorMessage;
    explicit operator bool() const { return ok; }

    static KeychainResult success() { return {}; }
    static KeychainResult failure(const QString &message) { return {false, message}; }
};

// Outcome of a Keychain read. A failed read (locked keyring, no Secret Service, a time-out) is not
// an absent item: a caller that makes a secret when none exists must never replace one it could not read.
struct KeychainReadResult {
    enum class Status { found, absent, failed };
    Status status = Status::absent;
    QString value;
    QString errorMessage;

    bool isFound() const { return status == Status::found; }
    bool isAbsent() const { return status == Status::absent; }
    bool isFailure() const { return status == Status::failed; }
    // The value when found, none otherwise.
    std::optional<QString> secret() const { return isFound() ? std::optional<QString>(value) : std::nullopt; }

    static KeychainReadResult found(const QString &value) { return {Status::found, value, {}}; }
    static KeychainReadResult absent() { return {}; }
    static KeychainReadResult failure(const QString &message) { return {Status::failed, {}, message}; }
};

// Where secrets are kept. Implementations must never log a value.
class KeychainBackend {
public:
    virtual ~KeychainBackend() = default;
    // Reports failures in the result and logs nothing; the caller decides what to log.
    virtual KeychainReadResult read(const QString &service, const QString &account) = 0;
    virtual KeychainResult write(const QString &service, const QString &account, const QString &value) = 0;
    // Removing an item that does not exist succeeds.
    virtual KeychainResult remove(const QString &service, const QString &account) = 0;
    // Names the store in log lines.
    virtual QString storeName() const { return QStringLiteral("keychain"); }
};

// Secrets of the application under the service "Tavo", one item per account, in one backend.
// The application builds one over the Secret Service and hands it down; a test builds one over
// an in-memory backend of its own.
class KeychainHelper {
public:
    static inline const QString service = QStringLiteral("Tavo");

    // Over the Secret Service.
    KeychainHelper();
    explicit KeychainHelper(std::shared_ptr<KeychainBackend> backend);
    // Waits for the calls still queued on the keychain's thread.
    ~KeychainHelper();
    KeychainHelper(const KeychainHelper &) = delete;
    KeychainHelper &operator=(const KeychainHelper &) = delete;

    // None when there is no item or it cannot be read; a failed read is logged here.
    std::optional<QString> get(const QString &account) const;
    // Tells an absent item from a failed read; logs nothing.
    KeychainReadResult read(const QString &account) const;
    // True only when the item is there and readable.
    bool exists(const QString &account) const;
    KeychainResult set(const QString &value, const QString &account) const;
    KeychainResult remove(const QString &account) const;

    // The item's value; when there is no item (or an empty one) a value from make() is stored
    // first and returned. A failed read stores nothing; a failed store is a failed read. Logs nothing.
    // Runs on the keychain's own thread, one call at a time in the order asked: a Secret Service
    // that waits on its unlock prompt holds no caller, the interface least of all.
    QFuture<KeychainReadResult> readOrCreateAsync(const QString &account, std::function<QString()> make) const;

    KeychainBackend &backend() const { return *m_backend; }

private:
    std::shared_ptr<KeychainBackend> m_backend;
    // Declared after the backend so that its queued calls end before the backend goes.
    std::unique_ptr<QThreadPool> m_worker;
};

// The desktop's Secret Service (GNOME Keyring, KWallet...) through libsecret's synchronous calls.
// With no Secret Service running every call fails with a clear error; nothing falls back to a file.
class SecretServiceKeychainBackend : public KeychainBackend {
public:
    KeychainReadResult read(const QString &service, const QString &account) override;
    KeychainResult write(const QString &service, const QString &account, const QString &value) override;
    KeychainResult remove(const QString &service, const QString &account) override;
    QString storeName() const override { return QStringLiteral("Secret Service"); }
};

// Keeps secrets in memory only; for tests.
class InMemoryKeychainBackend : public KeychainBackend {
public:
    KeychainReadResult read(const QString &service, const QString &account) override;
    KeychainResult write(const QString &service, const QString &account, const QString &value) override;
    KeychainResult remove(const QString &service, const QString &account) override;

    // Makes the following writes and removes fail with this message (empty: succeed again).
    void setFailure(const QString &message);
    // Makes the next read fail with this message, as a locked keyring would; later reads succeed.
    void failNextRead(const QString &message);
    // Makes every following read fail with this message (empty: succeed again).
    void setReadFailure(const QString &message);
    int count() const;
    QString storeName() const override { return QStringLiteral("memory"); }

private:
    mutable QMutex m_mutex;
    QHash<QPair<QString, QString>, QString> m_items;
    QString m_failure;
    QString m_nextReadFailure;
    QString m_readFailure;
};
