/*
 * Stores, reads and removes application secrets through an exchangeable backend: libsecret on the
 * desktop or a hash in memory. The helper adds the fixed service name and logs failures in its
 * direct calls, while its asynchronous call runs on a one-thread pool and reports failures only in
 * the result. Each libsecret call first makes sure that the library loads, then builds the
 * attribute table, makes a blocking request and turns a GError into message text. The memory
 * backend guards its items and its planned failures with one mutex, since the worker and other
 * threads may reach it together.
 */
#include "platform/KeychainHelper.h"

#include "platform/Logging.h"
#include "platform/SecretServiceLibrary.h"

// glib uses "signals" as a name, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <QFuture>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

// GLib's functions by name, through libsecret (see secretServiceFunction).
template <typename Function>
Function *glibFunction(const char *name)
{
    return reinterpret_cast<Function *>(secretServiceFunction(name));
}
// Takes both the type and the lookup string from one name: TAVO_GLIB(g_error_free) becomes
// glibFunction<decltype(g_error_free)>("g_error_free"). decltype does not evaluate its operand, so
// this makes no link-time reference to the GLib symbol.
#define TAVO_GLIB(name) glibFunction<decltype(name)>(#name)

const SecretSchema *tavoSchema()
{
    // The attribute names must equal the keys that ItemAttributes inserts, and the entry with a
    // null name ends the list. With SECRET_SCHEMA_NONE the schema name takes part in matching, so
    // renaming it would leave items already stored unfound.
    static const SecretSchema schema = {
        "dev.tavo.Password",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Owns the GError that a libsecret call writes through &error and frees it on scope exit. Pass it
// by reference, as failureText does, because a copy would free the same error again.
struct ErrorHolder {
    GError *error = nullptr;
    ~ErrorHolder()
    {
        if (error)
            TAVO_GLIB(g_error_free)(error);
    }
    QString text() const
    {
        if (!error)
            return QStringLiteral("unknown error");
        return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(error->message)).arg(error->code);
    }
};

QString failureText(const ErrorHolder &holder)
{
    // Bus and transport errors mean no Secret Service is reachable: say so plainly. Their domains
    // by name (G_DBUS_ERROR and G_IO_ERROR are GIO's, which only libsecret loads).
    static const GQuark busErrors = TAVO_GLIB(g_quark_from_static_string)("g-dbus-error-quark");
    static const GQuark transportErrors = TAVO_GLIB(g_quark_from_static_string)("g-io-error-quark");
    // The domain alone decides, whatever the error code. A holder without an error takes the last
    // return and reads "refused the request: unknown error", which is what a store that fails
    // without details gives.
    if (holder.error && (holder.error->domain == busErrors || holder.error->domain == transportErrors))
        return QStringLiteral("The Secret Service is not available (no keyring such as GNOME Keyring is "
                              "running): %1")
            .arg(holder.text());
    return QStringLiteral("The Secret Service refused the request: %1").arg(holder.text());
}

// The attributes that name an item: its service and account, as libsecret's table.
class ItemAttributes {
public:
    // The table is made without destroy functions, so it borrows its keys and values: the keys are
    // literals and the values point into the two byte arrays held here.
    ItemAttributes(const QString &service, const QString &account)
        : m_service(service.toUtf8()), m_account(account.toUtf8()),
          m_table(TAVO_GLIB(g_hash_table_new)(TAVO_GLIB(g_str_hash), TAVO_GLIB(g_str_equal)))
    {
        TAVO_GLIB(g_hash_table_insert)(m_table, const_cast<char *>("service"), m_service.data());
        TAVO_GLIB(g_hash_table_insert)(m_table, const_cast<char *>("account"), m_account.data());
    }
    // Runs before the members are destroyed, so the table goes while the bytes it points to still
    // exist.
    ~ItemAttributes() { TAVO_GLIB(g_hash_table_unref)(m_table); }
    // A copied table pointer would be released twice and would still point into the first object's
    // byte arrays.
    ItemAttributes(const ItemAttributes &) = delete;
    ItemAttributes &operator=(const ItemAttributes &) = delete;

    GHashTable *table() const { return m_table; }

private:
    QByteArray m_service;
    QByteArray m_account;
    GHashTable *m_table;
};

// The reason no call can reach libsecret, when it cannot be loaded.
std::optional<QString> libraryFailure()
{
    // Backend calls ask this before anything else, because even building ItemAttributes already
    // needs GLib functions from the library.
    if (const std::optional<std::string> failure = loadSecretServiceLibrary())
        return QStringLiteral("The Secret Service library could not be loaded: %1").arg(QString::fromStdString(*failure));
    return std::nullopt;
}

} // namespace

KeychainHelper::KeychainHelper() : KeychainHelper(std::make_shared<SecretServiceKeychainBackend>()) { }

KeychainHelper::KeychainHelper(std::shared_ptr<KeychainBackend> backend)
    : m_backend(std::move(backend)), m_worker(std::make_unique<QThreadPool>())
{
    // One thread: calls on the same item keep the order they were asked in.
    m_worker->setMaxThreadCount(1);
}

// Defined here, where QThreadPool is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
KeychainHelper::~KeychainHelper() = default;

std::optional<QString> KeychainHelper::get(const QString &account) const
{
    const KeychainReadResult result = m_backend->read(service, account);
    // An absent item is an ordinary answer and is not logged. The three-argument arg() fills all
    // places in one pass, so an account containing "%2" is printed as it stands.
    if (result.isFailure())
        qCWarning(lcKeychain).noquote() << QStringLiteral("Keychain retrieve failed for '%1' in %2: %3")
                                               .arg(account, m_backend->storeName(), result.errorMessage);
    return result.secret();
}

KeychainReadResult KeychainHelper::read(const QString &account) const
{
    return m_backend->read(service, account);
}

bool KeychainHelper::exists(const QString &account) const
{
    return read(account).isFound();
}

KeychainResult KeychainHelper::set(const QString &value, const QString &account) const
{
    KeychainResult result = m_backend->write(service, account, value);
    if (!result)
        qCWarning(lcKeychain).noquote() << QStringLiteral("Keychain store failed for '%1' in %2: %3")
                                               .arg(account, m_backend->storeName(), result.errorMessage);
    return result;
}

KeychainResult KeychainHelper::remove(const QString &account) const
{
    KeychainResult result = m_backend->remove(service, account);
    if (!result)
        qCWarning(lcKeychain).noquote() << QStringLiteral("Keychain delete failed for '%1' in %2: %3")
                                               .arg(account, m_backend->storeName(), result.errorMessage);
    return result;
}

QFuture<KeychainReadResult> KeychainHelper::readOrCreateAsync(const QString &account, std::function<QString()> make) const
{
    // Capturing this is sound because destroying the pool waits for its tasks. The account is
    // copied and make is moved in, so neither depends on the caller's variables, and make runs on
    // the worker thread.
    return QtConcurrent::run(m_worker.get(), [this, account, make = std::move(make)] {
        const KeychainReadResult kept = read(account);
        // A failure also carries an empty value, so it has to be tested by status, or a locked
        // item would be overwritten. Read and store share one task: of two queued calls for a new
        // account, the first stores its value and the second finds it without calling make.
        if (kept.isFailure() || !kept.value.isEmpty())
            return kept;
        const QString created = make();
        const KeychainResult stored = m_backend->write(service, account, created);
        // The new value is not handed out when storing failed, since the caller would then rely on
        // a secret that no later read returns.
        if (!stored)
            return KeychainReadResult::failure(QStringLiteral("Could not store a new item: ") + stored.errorMessage);
        return KeychainReadResult::found(created);
    });
}

// Secret Service

KeychainReadResult SecretServiceKeychainBackend::read(const QString &service, const QString &account)
{
    if (const std::optional<QString> failure = libraryFailure())
        return KeychainReadResult::failure(*failure);
    // A plain lookup answers "no value" both for a missing item and for one that stayed locked;
    // searching locked items too tells the two apart.
    ErrorHolder holder;
    const ItemAttributes attributes(service, account);
    GList *items = secret_password_searchv_sync(tavoSchema(), attributes.table(),
                                                SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr,
                                                &holder.error);
    // Frees the list and its elements on every return below; a null list is simply an empty one.
    const auto freeItems = qScopeGuard([&items] { TAVO_GLIB(g_list_free_full)(items, releaseSecretServiceObject); });
    // Checked before the list, because a null list comes back both for an error and for no match.
    if (holder.error)
        return KeychainReadResult::failure(failureText(holder));
    if (!items)
        return KeychainReadResult::absent();

    ErrorHolder retrieveError;
    // Only the first match is used. The search was not asked to load secrets, so the value is
    // fetched from the item separately.
    SecretValue *value =
        secret_retrievable_retrieve_secret_sync(static_cast<SecretRetrievable *>(items->data), nullptr, &retrieveError.error);
    // No value and no error together are reported as a locked keyring, never as absent, so
    // readOrCreateAsync does not replace the item.
    if (retrieveError.error || !value) {
        if (value)
            secret_value_unref(value);
        return KeychainReadResult::failure(retrieveError.error ? failureText(retrieveError)
                                                               : QStringLiteral("The keyring holding the item is locked"));
    }
    gsize length = 0;
    const gchar *data = secret_value_get(value, &length);
    // QString::fromUtf8 would quietly put replacement characters in place of bad bytes and return
    // an altered secret, so such bytes become a failure. The data belongs to the value, hence the
    // copy into a QString before the unref.
    KeychainReadResult result = TAVO_GLIB(g_utf8_validate)(data, gssize(length), nullptr)
        ? KeychainReadResult::found(QString::fromUtf8(data, qsizetype(length)))
        : KeychainReadResult::failure(QStringLiteral("The item holds invalid UTF-8"));
    secret_value_unref(value);
    return result;
}

KeychainResult SecretServiceKeychainBackend::write(const QString &service, const QString &account, const QString &value)
{
    if (const std::optional<QString> failure = libraryFailure())
        return KeychainResult::failure(*failure);
    const ItemAttributes attributes(service, account);
    const QByteArray label = QStringLiteral("%1 (%2)").arg(service, account).toUtf8();
    QByteArray secret = value.toUtf8();
    ErrorHolder holder;
    // An item with the same attributes in the default collection is updated, so writing twice
    // leaves one item.
    const gboolean stored = secret_password_storev_sync(tavoSchema(), attributes.table(), SECRET_COLLECTION_DEFAULT,
                                                        label.constData(), secret.constData(), nullptr, &holder.error);
    // Overwrites the UTF-8 copy once the call is done with it, ahead of the check so that a failed
    // store is covered too.
    secret.fill('\0');
    if (!stored)
        return KeychainResult::failure(failureText(holder));
    return KeychainResult::success();
}

KeychainResult SecretServiceKeychainBackend::remove(const QString &service, const QString &account)
{
    if (const std::optional<QString> failure = libraryFailure())
        return KeychainResult::failure(*failure);
    const ItemAttributes attributes(service, account);
    ErrorHolder holder;
    // FALSE without an error means there was no such item, which counts as removed.
    secret_password_clearv_sync(tavoSchema(), attributes.table(), nullptr, &holder.error);
    if (holder.error)
        return KeychainResult::failure(failureText(holder));
    return KeychainResult::success();
}

// In memory

KeychainReadResult InMemoryKeychainBackend::read(const QString &service, const QString &account)
{
    QMutexLocker lock(&m_mutex);
    // The one-time failure goes first and is cleared as it is returned. With "a" set for the next
    // read and "b" for every read, the reads give "a", "b", "b".
    if (!m_nextReadFailure.isEmpty())
        return KeychainReadResult::failure(std::exchange(m_nextReadFailure, QString()));
    if (!m_readFailure.isEmpty())
        return KeychainReadResult::failure(m_readFailure);
    const auto found = m_items.constFind({service, account});
    if (found == m_items.cend())
        return KeychainReadResult::absent();
    return KeychainReadResult::found(*found);
}

KeychainResult InMemoryKeychainBackend::write(const QString &service, const QString &account, const QString &value)
{
    QMutexLocker lock(&m_mutex);
    // Shared by write and remove but not consulted by read, so stored items stay readable while
    // changes fail.
    if (!m_failure.isEmpty())
        return KeychainResult::failure(m_failure);
    m_items.insert({service, account}, value);
    return KeychainResult::success();
}

KeychainResult InMemoryKeychainBackend::remove(const QString &service, const QString &account)
{
    QMutexLocker lock(&m_mutex);
    if (!m_failure.isEmpty())
        return KeychainResult::failure(m_failure);
    m_items.remove({service, account});
    return KeychainResult::success();
}

void InMemoryKeychainBackend::setFailure(const QString &message)
{
    QMutexLocker lock(&m_mutex);
    m_failure = message;
}

void InMemoryKeychainBackend::failNextRead(const QString &message)
{
    QMutexLocker lock(&m_mutex);
    // Holds one message, not a queue: a second call before any read replaces the first, and an
    // empty message cancels it.
    m_nextReadFailure = message;
}

void InMemoryKeychainBackend::setReadFailure(const QString &message)
{
    QMutexLocker lock(&m_mutex);
    m_readFailure = message;
}

int InMemoryKeychainBackend::count() const
{
    QMutexLocker lock(&m_mutex);
    // Counts the items of all services together.
    return int(m_items.size());
}
