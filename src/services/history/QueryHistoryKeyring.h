#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class KeychainHelper;

// The history secret of the running application, shared by every connection's history: 256
// random bits kept in the Keychain, made there on first use, read once off the interface thread
// and then kept in memory. Callers while a read is out share it; after a failed read the next
// caller reads again, and only the first failure is logged.
class QueryHistoryKeyring {
public:
    static inline const QString secretAccount = QStringLiteral("queryHistoryKey");

    // The keychain outlives the keyring.
    explicit QueryHistoryKeyring(const KeychainHelper &keychain);
    ~QueryHistoryKeyring();
    QueryHistoryKeyring(const QueryHistoryKeyring &) = delete;
    QueryHistoryKeyring &operator=(const QueryHistoryKeyring &) = delete;

    // SHA-256(keychainId + secret). None while the Keychain cannot be read or a new secret cannot be
    // stored there: a secret that is not kept would seal entries nobody can ever open, and a
    // failed read is not "no secret yet" (a new one would orphan every sealed entry).
    QCoro::Task<std::optional<QByteArray>> key(QString keychainId);
    // The same key without waiting, once the secret has been read; none before.
    std::optional<QByteArray> keyAtHand(const QString &keychainId) const;

private:
    struct State;
    // Resumes on the state alone, so a read that ends after the keyring is gone touches nothing else.
    static QCoro::Task<std::optional<QString>> secret(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
};
