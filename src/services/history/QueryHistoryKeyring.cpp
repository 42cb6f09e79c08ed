/*
 * Derives a history key per keychain id from one secret kept in the system's key store. The first
 * request starts an asynchronous read, which creates the secret if needed; requests made meanwhile
 * await the same future. Once a secret is found, later calls reuse it, and keyAtHand can answer
 * without waiting.
 */
#include "services/history/QueryHistoryKeyring.h"

#include "platform/Crypto.h"
#include "platform/KeychainHelper.h"
#include "services/history/QueryHistoryService.h"

#include <QFuture>

#include <qcoro/qcorofuture.h>

#include <utility>

namespace {

// Mixing in the id gives each id its own 32-byte key from the same secret; the same pair always
// gives the same key.
QByteArray keyOf(const QString &keychainId, const QString &secret)
{
    return Crypto::sha256((keychainId + secret).toUtf8());
}

} // namespace

struct QueryHistoryKeyring::State {
    explicit State(const KeychainHelper &keychain) : keychain(keychain) { }

    // Held by reference, so the helper must outlive any read that is yet to be started.
    const KeychainHelper &keychain;
    // The read in flight, or the last one; a found secret stays here for the process.
    QFuture<KeychainReadResult> reading;
    bool failureLogged = false;
};

QueryHistoryKeyring::QueryHistoryKeyring(const KeychainHelper &keychain) : m_state(std::make_shared<State>(keychain)) { }

QueryHistoryKeyring::~QueryHistoryKeyring() = default;

QCoro::Task<std::optional<QString>> QueryHistoryKeyring::secret(std::shared_ptr<State> state)
{
    // A finished read that found nothing is not shared, so the next request tries again. The
    // result is looked at only once finished, as asking earlier would block.
    const bool shared = state->reading.isValid() && (!state->reading.isFinished() || state->reading.result().isFound());
    if (!shared) {
        // The 32 random bytes become 44 characters of Base64, which can be stored as text.
        state->reading = state->keychain.readOrCreateAsync(
            secretAccount, [] { return QString::fromLatin1(Crypto::randomBytes(32).toBase64()); });
    }
    // Copied before the suspension, since another request may replace the shared future while this
    // one waits.
    const QFuture<KeychainReadResult> reading = state->reading;
    const QString storeName = state->keychain.backend().storeName();
    const KeychainReadResult read = co_await reading;
    if (read.isFound())
        co_return read.value;
    // The flag is never reset, so repeated failures log one warning per keyring.
    if (!std::exchange(state->failureLogged, true)) {
        qCWarning(lcQueryHistory).noquote()
            << QStringLiteral("Could not read the query history key from the %1; the history is not used: %2")
                   .arg(storeName, read.errorMessage);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> QueryHistoryKeyring::key(QString keychainId)
{
    // The state is passed as a shared pointer, and nothing after the await touches the keyring, so
    // it may be destroyed meanwhile.
    auto reading = secret(m_state);
    const std::optional<QString> historySecret = co_await std::move(reading);
    if (!historySecret)
        co_return std::nullopt;
    co_return keyOf(keychainId, *historySecret);
}

// Never starts a read: it gives none until an earlier call to key has found the secret.
std::optional<QByteArray> QueryHistoryKeyring::keyAtHand(const QString &keychainId) const
{
    const QFuture<KeychainReadResult> &reading = m_state->reading;
    if (!reading.isValid() || !reading.isFinished() || !reading.result().isFound())
        return std::nullopt;
    return keyOf(keychainId, reading.result().value);
}
